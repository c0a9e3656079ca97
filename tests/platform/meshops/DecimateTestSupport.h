#pragma once
// What the decimation tests measure: an independent count of intersecting triangle pairs
// (CGAL's self-intersection test on a copy of the mesh) and a hash of a mesh's exact content.
#include <array>
#include <cstdint>

#include "mesh/VELIPolySurface.h"
#include "mesh/VELPolyMeshImpl.h"

namespace vel::fixtures {

/// The number of pairs of triangles of a closed or bordered manifold mesh that meet anywhere but
/// at the vertices and edge they share; -1 when the mesh does not fit a half-edge structure.
int CountIntersectingPairs(const VELIPolySurface& iMesh);

/// FNV-1a over the triangles' ids and vertex ids in id order and the bytes of every vertex
/// position: equal hashes, equal meshes to the bit.
std::uint64_t HashOf(const VELIPolySurface& iMesh);

/// The mesh cut in two slabs at the height iZ: [0] holds the triangles whose centroid lies below
/// iZ, [1] the others. Both hold every vertex of the mesh under the same id, so the slabs share
/// the vertices of the cut (their borders) and join again by id.
std::array<rpl::SharedPtr<VELPolyMeshImpl>, 2> SplitAtHeight(const VELIPolySurface& iMesh, double iZ);

/// The triangles of both slabs over one set of vertices, each id at the position its slab gives
/// it (a border vertex, in both, at the same one). Ids that no slab holds any more are absent.
rpl::SharedPtr<VELPolyMeshImpl> Join(const VELIPolySurface& iFirst, const VELIPolySurface& iSecond);

}  // namespace vel::fixtures
