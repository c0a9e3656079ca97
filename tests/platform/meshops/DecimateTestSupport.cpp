/*
 * Measures meshes for the decimation tests, and cuts a mesh in two and puts it back together.
 * Vertex ids link the last two functions: SplitAtHeight keeps them equal in both slabs, and Join
 * relies on that to close the cut without comparing positions. A slab may change in between as
 * long as its vertices keep their ids. Id 0 is no element: it both starts and ends the GetNext
 * walks.
 */
#include "DecimateTestSupport.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace vel::fixtures {

int CountIntersectingPairs(const VELIPolySurface& iMesh) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
  Mesh mesh;
  // One slot more than the highest id, so ids index directly; slot 0 and the gaps keep an invalid
  // index.
  std::vector<Mesh::Vertex_index> byId(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1);
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    byId[v] = mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z));
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int ids[3];
    iMesh.GetTriangle(t, ids);
    // CGAL refuses a face that would break the manifold, such as a third triangle on one edge; -1
    // keeps that apart from a count of 0.
    if (mesh.add_face(byId[ids[0]], byId[ids[1]], byId[ids[2]]) == Mesh::null_face()) return -1;
  }
  std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
  CGAL::Polygon_mesh_processing::self_intersections(mesh, std::back_inserter(pairs));
  return static_cast<int>(pairs.size());
}

std::uint64_t HashOf(const VELIPolySurface& iMesh) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* iBytes, std::size_t iSize) {
    const auto* bytes = static_cast<const unsigned char*>(iBytes);
    for (std::size_t k = 0; k < iSize; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
  };
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    iMesh.GetTriangle(t, ids);
    mix(&t, sizeof t);
    mix(ids.data(), sizeof ids);
  }
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    // Only the coordinates are hashed, not the point object, and by their bytes: 0.0 and -0.0 give
    // different hashes.
    const double xyz[3] = {p.x, p.y, p.z};
    mix(&v, sizeof v);
    mix(xyz, sizeof xyz);
  }
  return hash;
}

std::array<rpl::SharedPtr<VELPolyMeshImpl>, 2> SplitAtHeight(const VELIPolySurface& iMesh, double iZ) {
  std::array<rpl::SharedPtr<VELPolyMeshImpl>, 2> slabs{VELPolyMeshImpl::New(), VELPolyMeshImpl::New()};
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    // An absent id gets a filler at the origin, so the ids after it do not shift: with 1 and 3 in
    // use, 2 is still added.
    VELMathPoint p(0, 0, 0);
    if (iMesh.IsVertex(v)) iMesh.GetVertexPosition(v, p);
    for (auto& slab : slabs) {
      int id = 0;
      slab->AddVertex(p, id);
    }
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    iMesh.GetTriangle(t, ids);
    double z = 0;
    for (int id : ids) {
      VELMathPoint p;
      iMesh.GetVertexPosition(id, p);
      z += p.z / 3;
    }
    int id = 0;
    // A centroid exactly at iZ goes to the upper slab: corner heights 0, 0 and 3 give 1, which is
    // not below an iZ of 1.
    slabs[z < iZ ? 0 : 1]->AddTriangle(ids[0], ids[1], ids[2], id);
  }
  return slabs;
}

rpl::SharedPtr<VELPolyMeshImpl> Join(const VELIPolySurface& iFirst, const VELIPolySurface& iSecond) {
  const int last = std::max(iFirst.GetMaxVertexIndex(), iSecond.GetMaxVertexIndex());
  // Each id at the position of the first slab whose triangles use it.
  std::vector<const VELIPolySurface*> owner(static_cast<std::size_t>(last) + 1, nullptr);
  // Triangles decide ownership, not IsVertex, because a slab from SplitAtHeight also holds
  // vertices that only the other slab uses.
  for (const VELIPolySurface* slab : {&iFirst, &iSecond})
    for (int t = slab->GetNextTriangle(0); t != 0; t = slab->GetNextTriangle(t)) {
      std::array<int, 3> ids{};
      slab->GetTriangle(t, ids);
      for (int id : ids)
        if (!owner[static_cast<std::size_t>(id)]) owner[static_cast<std::size_t>(id)] = slab;
    }
  rpl::SharedPtr<VELPolyMeshImpl> joined = VELPolyMeshImpl::New();
  std::vector<int> unused;
  for (int v = 1; v <= last; ++v) {
    VELMathPoint p(0, 0, 0);
    if (owner[static_cast<std::size_t>(v)]) owner[static_cast<std::size_t>(v)]->GetVertexPosition(v, p);
    int id = 0;
    joined->AddVertex(p, id);
    if (!owner[static_cast<std::size_t>(v)]) unused.push_back(id);
  }
  for (const VELIPolySurface* slab : {&iFirst, &iSecond})
    for (int t = slab->GetNextTriangle(0); t != 0; t = slab->GetNextTriangle(t)) {
      std::array<int, 3> ids{};
      slab->GetTriangle(t, ids);
      int id = 0;
      joined->AddTriangle(ids[0], ids[1], ids[2], id);
    }
  // No triangle uses these fillers, so no face depends on them; they had to stay while vertices
  // were added, to keep later ids in step.
  for (int v : unused) joined->RemoveVertex(v);
  return joined;
}

}  // namespace vel::fixtures
