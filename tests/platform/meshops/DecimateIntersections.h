#pragma once
// An independent count of intersecting triangle pairs (CGAL's self-intersection test on a copy of
// the mesh), for the decimation tests.
#include "mesh/VELIPolySurface.h"

namespace vel::fixtures {

/// The number of pairs of triangles of a closed or bordered manifold mesh that meet anywhere but
/// at the vertices and edge they share; -1 when the mesh does not fit a half-edge structure.
int CountIntersectingPairs(const VELIPolySurface& iMesh);

}  // namespace vel::fixtures
