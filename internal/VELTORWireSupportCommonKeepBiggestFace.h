#pragma once
/// Keeps only the largest face of a 2D polygon.
#include "polygon2d/VELPolyPolygon2D.h"

namespace VELTORWireSupportCommon {

/// Loops whose 2D box has both sides below this are dropped from the kept face (polygon unit).
constexpr double kTinyLoopSize = 0.001;

/// With two faces or more (faces that are not holes): keeps the face of largest area (Poly::GetArea;
/// the first met wins a tie) with its loops and their vertices, and removes every other vertex
/// (with its bars), loop and face, wires and hole faces included; then removes from the kept face
/// each loop whose box has its larger side below kTinyLoopSize, with its vertices. Observers of the
/// polygon hear every removal. With fewer than two faces nothing changes.
void KeepBiggestFace(VELPolyPolygon2D& ioPolygon);

}  // namespace VELTORWireSupportCommon
