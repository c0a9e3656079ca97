/*
 * Copies the mesh into a CGAL half-edge mesh, vertices first and then the triangles that refer to
 * them, and lets CGAL list the intersecting face pairs, so the count shares no code with the
 * decimation it checks.
 */
#include "DecimateIntersections.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <iterator>
#include <utility>
#include <vector>

namespace vel::fixtures {

int CountIntersectingPairs(const VELIPolySurface& iMesh) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
  Mesh mesh;
  // Indexed directly by vertex id. Ids start at 1, so the highest one needs the extra slot.
  std::vector<Mesh::Vertex_index> byId(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1);
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    byId[v] = mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z));
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int ids[3];
    iMesh.GetTriangle(t, ids);
    // CGAL refuses a face that would break the manifold structure, such as a third triangle on one
    // edge.
    if (mesh.add_face(byId[ids[0]], byId[ids[1]], byId[ids[2]]) == Mesh::null_face()) return -1;
  }
  std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
  CGAL::Polygon_mesh_processing::self_intersections(mesh, std::back_inserter(pairs));
  return static_cast<int>(pairs.size());
}

}  // namespace vel::fixtures
