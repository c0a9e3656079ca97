#pragma once
// Loops, sheets and boxes for the tests of the builders that close or cut support walls, and the
// check every solid they return must pass.
#include <string>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "mesh/VELPolyMeshImpl.h"

namespace vel::wirefixtures {

using Loop = std::vector<VELMathPoint>;

/// The square [-h, h]^2 at height z, counter-clockwise seen from above (or clockwise), with
/// iPointsPerSide points per side (corners included once).
Loop SquareLoop(double iHalfSide, double iZ, bool iClockwise = false, int iPointsPerSide = 1);
/// The loop with every point's z set by z = z0 + slope * x.
Loop OnPlane(Loop iLoop, double iZ0, double iSlope);
/// A square sheet [-h, h]^2 on the plane z = z0 + slope * x, split into n x n cells, facing up (or
/// down).
rpl::SharedPtr<VELPolyMeshImpl> Sheet(double iHalfSide, double iZ0, double iSlope = 0.0, bool iDown = false,
                                      int iCells = 1);
/// The closed box [low, high] with outward normals.
rpl::SharedPtr<VELPolyMeshImpl> Box(const VELMathPoint& iLow, const VELMathPoint& iHigh);
/// A new body (not solid) with one face per mesh.
rpl::SharedPtr<VELPolyBody> BodyOf(const std::vector<rpl::SharedPtr<VELPolyMeshImpl>>& iMeshes);
/// The signed volume of all faces of the body (positive for outward normals).
double BodyVolume(const VELPolyBody& iBody);
/// The signed area in xy of a closed loop (positive counter-clockwise from above).
double LoopArea(const Loop& iLoop);
/// Distance in xy from p to the boundary of the square [cx - h, cx + h] x [cy - h, cy + h]:
/// positive outside, negative inside.
double SignedSquareDistance(const VELMathPoint& iPoint, double iCx, double iCy, double iHalfSide);
/// The positions of the surface's live vertices, in ascending id.
std::vector<VELMathPoint> SurfaceVertices(const VELIPolySurface& iSurface);
/// The total area of the surface's triangles.
double SurfaceArea(const VELIPolySurface& iSurface);
/// Empty when the body is typed solid, every face is closed and consistently oriented, and the
/// geometric checker finds no defect; else what is wrong, in words.
std::string DescribeSolidDefect(const VELPolyBody& iBody);

}  // namespace vel::wirefixtures
