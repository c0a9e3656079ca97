#pragma once
/// Inverts the orientation of a polygon in place: every loop is reversed (VELPolyPolygon2D::
/// ReverseLoop: same first vertex, the others in reverse order) and the orientation label 1
/// becomes 2 and 2 becomes 1 (other values are kept). Wires, bars, vertices, faces, hole flags
/// and layers do not change; no observer is told (no bar or vertex changes). Inverting twice
/// gives back the original loops. Returns S_OK.
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyInvertOrientationOper2D {
public:
  HRESULT Run(VELPolyPolygon2D& ioPolygon) const;
};
