#pragma once
// Layer polygons built in code for the tests of the symmetric difference and the watertight
// mesh: faces given as loops of points (outer loop first, holes after), orientation label 1.
#include <memory>
#include <vector>

#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace vel::stocktest {

using Loop = std::vector<VELMathPoint2D>;
/// One face: its outer loop, then its holes.
using Face = std::vector<Loop>;

/// A new polygon with the faces as given (each loop's vertices are its own; outer loops
/// counter-clockwise and holes clockwise as the caller gives them). Label 1.
std::unique_ptr<VELPolyPolygon2D> PolygonFrom(const std::vector<Face>& iFaces);

/// The axis-aligned square [x, x + side] x [y, y + side], counter-clockwise.
Loop Square(double iX, double iY, double iSide);
/// The loop reversed (for holes).
Loop Reversed(Loop iLoop);
/// A square face, or a square ring (outer square with a square hole).
std::unique_ptr<VELPolyPolygon2D> SquarePolygon(double iX, double iY, double iSide);
std::unique_ptr<VELPolyPolygon2D> RingPolygon(double iX, double iY, double iSide, double iHoleX, double iHoleY,
                                              double iHoleSide);

/// Sum of the areas of the faces that are not holes (Poly::GetArea).
double FilledArea(const VELPolyPolygon2D& iPolygon);

}  // namespace vel::stocktest
