// The validity check of a triangle mesh: edge use and orientation by vertex ids; degenerate
// triangles, duplicates and self-intersections on the mesh's triangle soup with the body
// self-intersector's exact pair tests.
#include "meshops/VELPolyMeshValidity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

/// Edge use: (smaller id, larger id) -> (uses from smaller to larger, uses the other way).
using EdgeUses = std::map<std::pair<int, int>, std::pair<int, int>>;

/// A position as a key: 0.0 and -0.0 are one (as in the body soup).
std::tuple<double, double, double> KeyOf(const VELMathPoint& iPoint) {
  return {iPoint.x + 0.0, iPoint.y + 0.0, iPoint.z + 0.0};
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
  VELPolyMeshValidityReport report;
  EdgeUses edges;
  // The soup of the live triangles, vertices identified by position; degenerate triangles are
  // counted and left out, the pair tests need proper triangles.
  vel::meshops::TriangleSoup soup;
  std::map<std::tuple<double, double, double>, int> soupVertex;
  for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t)) {
    std::array<int, 3> ids;
    std::array<VELMathPoint, 3> points;
    if (FAILED(iSurface.GetTriangle(t, ids.data()))) {
      VEL_LOG_ERROR("the mesh could not be read: triangle " << t);
      return E_FAIL;
    }
    for (int k = 0; k < 3; ++k) {
      if (FAILED(iSurface.GetVertexPosition(ids[k], points[k])) || !std::isfinite(points[k].x) ||
          !std::isfinite(points[k].y) || !std::isfinite(points[k].z)) {
        VEL_LOG_ERROR("the mesh could not be read: vertex " << ids[k] << " of triangle " << t);
        return E_FAIL;
      }
      const int from = ids[k], to = ids[(k + 1) % 3];
      if (from == to) continue;
      std::pair<int, int>& uses = edges[{std::min(from, to), std::max(from, to)}];
      (from < to ? uses.first : uses.second) += 1;
    }
    ++report.m_NbTriangles;
    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2] ||
        vel::meshops::IsExactlyDegenerate(points[0], points[1], points[2])) {
      ++report.m_NbDegenerateTriangles;
      continue;
    }
    std::array<int, 3> corners;
    for (int k = 0; k < 3; ++k) {
      const auto [at, isNew] = soupVertex.emplace(KeyOf(points[k]), static_cast<int>(soup.m_Positions.size()));
      if (isNew) soup.m_Positions.push_back(points[k]);
      corners[k] = at->second;
    }
    soup.m_Triangles.push_back(corners);
    soup.m_FaceOfTriangle.push_back(0);
    soup.m_IdOfTriangle.push_back(t);
  }
  for (const auto& [edge, uses] : edges) {
    const int total = uses.first + uses.second;
    if (total == 1) ++report.m_NbBoundaryEdges;
    else if (total > 2 && uses.first == uses.second) ++report.m_NbSharedEdges;
    else if (total > 2) ++report.m_NbOverusedEdges;
    else if (uses.first != 1) ++report.m_NbMisorientedEdges;
  }

  // Two triangles on the same three positions overlap wholly: the self-intersector leaves such
  // duplicates to its caller, so they are counted here, one pair per repeat.
  std::vector<std::array<int, 3>> sorted = soup.m_Triangles;
  for (std::array<int, 3>& corners : sorted) std::sort(corners.begin(), corners.end());
  std::sort(sorted.begin(), sorted.end());
  int duplicates = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i) duplicates += sorted[i] == sorted[i - 1];
  std::vector<std::array<int, 2>> pairs;
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(soup, false, pairs))) {
    VEL_LOG_ERROR("the self-intersection test failed");
    return E_FAIL;
  }
  report.m_NbIntersectingPairs = static_cast<int>(pairs.size()) + duplicates;
  oReport = report;
  return S_OK;
}
