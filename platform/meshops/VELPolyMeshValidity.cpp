// The validity check of a triangle mesh: edge use and orientation by vertex ids, degenerate
// triangles and self-intersections by CGAL's exact predicates.
#include "meshops/VELPolyMeshValidity.h"

#include <CGAL/Box_intersection_d/Box_with_handle_d.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
struct Triangle {
  std::array<int, 3> m_Ids;
  std::array<Point3, 3> m_Points;
};
// Box ids come from the triangle's address: no shared counter, so checks on several threads
// do not race.
using Box = CGAL::Box_intersection_d::Box_with_handle_d<double, 3, const Triangle*,
                                                        CGAL::Box_intersection_d::ID_FROM_HANDLE>;

/// Edge use: (smaller id, larger id) -> (uses from smaller to larger, uses the other way).
using EdgeUses = std::map<std::pair<int, int>, std::pair<int, int>>;

/// Whether two non-degenerate triangles meet beyond the vertex ids they share.
bool DoTrianglesIntersect(const Triangle& iA, const Triangle& iB) {
  int sharedA[3], sharedB[3], nbShared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (iA.m_Ids[i] == iB.m_Ids[j]) {
        sharedA[nbShared] = i;
        sharedB[nbShared] = j;
        ++nbShared;
      }
  if (nbShared >= 3) return true;  // the same triangle twice
  if (nbShared == 2) {
    // One shared edge pq: they overlap when the third vertices are coplanar with it and on the
    // same side of it.
    const Point3& p = iA.m_Points[sharedA[0]];
    const Point3& q = iA.m_Points[sharedA[1]];
    const Point3& r = iA.m_Points[3 - sharedA[0] - sharedA[1]];
    const Point3& s = iB.m_Points[3 - sharedB[0] - sharedB[1]];
    return CGAL::coplanar(p, q, r, s) && CGAL::coplanar_orientation(p, q, r, s) == CGAL::POSITIVE;
  }
  const Kernel::Triangle_3 a(iA.m_Points[0], iA.m_Points[1], iA.m_Points[2]);
  const Kernel::Triangle_3 b(iB.m_Points[0], iB.m_Points[1], iB.m_Points[2]);
  if (nbShared == 1) {
    // One shared vertex: they meet elsewhere when the edge opposite it in one meets the other.
    const int i = sharedA[0], j = sharedB[0];
    const Kernel::Segment_3 oppositeA(iA.m_Points[(i + 1) % 3], iA.m_Points[(i + 2) % 3]);
    const Kernel::Segment_3 oppositeB(iB.m_Points[(j + 1) % 3], iB.m_Points[(j + 2) % 3]);
    return CGAL::do_intersect(a, oppositeB) || CGAL::do_intersect(b, oppositeA);
  }
  return CGAL::do_intersect(a, b);
}

}  // namespace

std::string VELPolyMeshValidityReport::Describe() const {
  std::ostringstream text;
  text << m_NbBoundaryEdges << " boundary edges, " << m_NbOverusedEdges << " edges used more than twice, "
       << m_NbMisorientedEdges << " edges used twice in one direction, " << m_NbDegenerateTriangles
       << " degenerate triangles, " << m_NbIntersectingPairs << " pairs of intersecting triangles (of "
       << m_NbTriangles << " triangles)";
  return text.str();
}

HRESULT VELPolyMeshValidity::Check(const VELIPolySurface& iSurface, VELPolyMeshValidityReport& oReport) {
  oReport = VELPolyMeshValidityReport();
  if (vel::testing::ShouldFail("VELPolyMeshValidity::Check")) {
    VEL_LOG_ERROR("the mesh could not be read");
    return E_FAIL;
  }
  std::vector<Triangle> triangles;
  triangles.reserve(static_cast<std::size_t>(iSurface.GetNbTriangles()));
  EdgeUses edges;
  for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t)) {
    Triangle triangle;
    if (FAILED(iSurface.GetTriangle(t, triangle.m_Ids.data()))) {
      VEL_LOG_ERROR("the mesh could not be read: triangle " << t);
      return E_FAIL;
    }
    for (int k = 0; k < 3; ++k) {
      VELMathPoint position;
      if (FAILED(iSurface.GetVertexPosition(triangle.m_Ids[k], position))) {
        VEL_LOG_ERROR("the mesh could not be read: vertex " << triangle.m_Ids[k] << " of triangle " << t);
        return E_FAIL;
      }
      triangle.m_Points[k] = Point3(position.x, position.y, position.z);
      const int from = triangle.m_Ids[k], to = triangle.m_Ids[(k + 1) % 3];
      if (from == to) continue;
      std::pair<int, int>& uses = edges[{std::min(from, to), std::max(from, to)}];
      (from < to ? uses.first : uses.second) += 1;
    }
    triangles.push_back(triangle);
  }
  VELPolyMeshValidityReport report;
  report.m_NbTriangles = static_cast<int>(triangles.size());
  for (const auto& [edge, uses] : edges) {
    const int total = uses.first + uses.second;
    if (total == 1) ++report.m_NbBoundaryEdges;
    else if (total > 2 && uses.first == uses.second) ++report.m_NbSharedEdges;
    else if (total > 2) ++report.m_NbOverusedEdges;
    else if (uses.first != 1) ++report.m_NbMisorientedEdges;
  }

  // Degenerate triangles are counted and left out of the intersection test, whose predicates
  // need a proper triangle.
  std::vector<Box> boxes;
  boxes.reserve(triangles.size());
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const Triangle& t = triangles[i];
    const bool repeated = t.m_Ids[0] == t.m_Ids[1] || t.m_Ids[1] == t.m_Ids[2] || t.m_Ids[0] == t.m_Ids[2];
    if (repeated || CGAL::collinear(t.m_Points[0], t.m_Points[1], t.m_Points[2])) {
      ++report.m_NbDegenerateTriangles;
      continue;
    }
    boxes.emplace_back(t.m_Points[0].bbox() + t.m_Points[1].bbox() + t.m_Points[2].bbox(), &t);
  }
  int intersecting = 0;
  CGAL::box_self_intersection_d<CGAL::Sequential_tag>(boxes.begin(), boxes.end(), [&](const Box& a, const Box& b) {
    if (DoTrianglesIntersect(*a.handle(), *b.handle())) ++intersecting;
  });
  report.m_NbIntersectingPairs = intersecting;
  oReport = report;
  return S_OK;
}
