// The validity check of a triangle mesh: edge use and orientation by vertex ids; degenerate
// triangles, duplicates and self-intersections on the mesh's triangle soup with the body
// self-intersector's exact pair tests.
#include "meshops/VELPolyMeshValidity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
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
using EdgeUses = decltype(VELPolyMeshCensus::m_EdgeUses);

/// A position as a key: 0.0 and -0.0 are one (as in the body soup).
std::tuple<double, double, double> KeyOf(const VELMathPoint& iPoint) {
  return {iPoint.x + 0.0, iPoint.y + 0.0, iPoint.z + 0.0};
}

/// A closed shell thinner than this on average (twice its volume over its area, in mm) encloses no
/// volume a build can hold: a sheet folded onto itself, such as walls built around a slit narrower
/// than the 2D grid. Real shells are layers of tens of micrometres; a nanometre is far below them.
constexpr double kEmptyShellThickness = 1e-6;

int FindRoot(std::vector<int>& ioParent, int iIndex) {
  while (ioParent[iIndex] != iIndex) iIndex = ioParent[iIndex] = ioParent[ioParent[iIndex]];
  return iIndex;
}

/// The shells of the triangles read (triangles joined through edges used by exactly two
/// triangles, by vertex id, so that bodies touching along an edge stay apart) whose mean thickness
/// is under kEmptyShellThickness. An edge missing from iEdges was not judged (after a change: it
/// leaves the change's box), so its shell may go on beyond the triangles read and is not
/// measured. Volume and area are summed about the shell's first corner, so that far coordinates
/// do not swamp a thin shell's volume.
int CountEmptyShells(const std::vector<std::array<int, 3>>& iIds, const std::vector<std::array<VELMathPoint, 3>>& iPoints,
                     const EdgeUses& iEdges) {
  std::vector<int> parent(iIds.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<char> reachesOut(iIds.size(), 0);
  std::map<std::pair<int, int>, int> firstUser;
  for (std::size_t t = 0; t < iIds.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const int a = iIds[t][k], b = iIds[t][(k + 1) % 3];
      const std::pair<int, int> edge(std::min(a, b), std::max(a, b));
      const auto uses = iEdges.find(edge);
      if (a != b && uses == iEdges.end()) reachesOut[t] = 1;
      if (a == b || uses == iEdges.end() || uses->second.first + uses->second.second != 2) continue;
      const auto [at, isNew] = firstUser.emplace(edge, static_cast<int>(t));
      if (!isNew) parent[FindRoot(parent, static_cast<int>(t))] = FindRoot(parent, at->second);
    }
  }
  std::map<int, std::pair<double, double>> volumeAndArea;  // by root: six times the volume, twice the area
  std::map<int, VELMathPoint> origin;
  std::map<int, bool> open;  // by root: a triangle reaches beyond those read
  for (std::size_t t = 0; t < iIds.size(); ++t) {
    const int root = FindRoot(parent, static_cast<int>(t));
    const VELMathPoint& o = origin.emplace(root, iPoints[t][0]).first->second;
    const VELMathVector a = iPoints[t][0] - o, b = iPoints[t][1] - o, c = iPoints[t][2] - o;
    std::pair<double, double>& sums = volumeAndArea[root];
    sums.first += a * (b ^ c);
    sums.second += ((iPoints[t][1] - iPoints[t][0]) ^ (iPoints[t][2] - iPoints[t][0])).Norm();
    if (reachesOut[t]) open[root] = true;
  }
  int empty = 0;
  for (const auto& [root, sums] : volumeAndArea) {
    if (open.count(root) != 0) continue;
    const double volume = std::abs(sums.first) / 6.0, area = sums.second / 2.0;
    if (2.0 * volume < kEmptyShellThickness * area) ++empty;
  }
  return empty;
}

VELMathBox BoxOf(const std::array<VELMathPoint, 3>& iPoints) {
  VELMathBox box;
  for (const VELMathPoint& p : iPoints) box.AddInside(p);
  return box;
}

}  // namespace

std::string VELPolyMeshValidityReport::Describe() const {
  std::ostringstream text;
  text << m_NbBoundaryEdges << " boundary edges, " << m_NbOverusedEdges << " edges used more than twice, "
       << m_NbMisorientedEdges << " edges used twice in one direction, " << m_NbDegenerateTriangles
       << " degenerate triangles, " << m_NbIntersectingPairs << " pairs of intersecting triangles (of "
       << m_NbTriangles << " triangles)";
  if (m_NbEmptyShells > 0) text << ", " << m_NbEmptyShells << " closed shells enclosing no volume";
  return text.str();
}

HRESULT VELPolyMeshValidity::TakeCensus(const VELIPolySurface& iSurface, VELPolyMeshCensus& oCensus,
                                        const VELPolyMeshValidityChange* iChange) {
  oCensus = VELPolyMeshCensus();
  VELPolyMeshCensus census;
  // The triangles read, with their corners and positions: every live one, or after a change
  // the added ones and the nearby ones whose boxes meet the change's box.
  auto read = [&](int iTriangle) {
    std::array<int, 3> ids;
    std::array<VELMathPoint, 3> points;
    if (FAILED(iSurface.GetTriangle(iTriangle, ids.data()))) {
      VEL_LOG_ERROR("the mesh could not be read: triangle " << iTriangle);
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (FAILED(iSurface.GetVertexPosition(ids[k], points[k])) || !std::isfinite(points[k].x) ||
          !std::isfinite(points[k].y) || !std::isfinite(points[k].z)) {
        VEL_LOG_ERROR("the mesh could not be read: vertex " << ids[k] << " of triangle " << iTriangle);
        return false;
      }
    }
    census.m_Triangles.push_back(iTriangle);
    census.m_Corners.push_back(ids);
    census.m_Points.push_back(points);
    return true;
  };
  VELMathBox changed;
  if (!iChange) {
    for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t))
      if (!read(t)) return E_FAIL;
  } else {
    auto sortedIds = [](std::vector<int> iIds) {
      std::sort(iIds.begin(), iIds.end());
      iIds.erase(std::unique(iIds.begin(), iIds.end()), iIds.end());
      return iIds;
    };
    const std::vector<int> added = sortedIds(iChange->m_AddedTriangles);
    changed = iChange->m_RemovedBox;
    for (int t : added) {
      if (!iSurface.IsTriangle(t)) {
        VEL_LOG_ERROR("the mesh could not be read: the added triangle " << t << " is not in the mesh");
        return E_FAIL;
      }
      if (!read(t)) return E_FAIL;
      changed.AddInside(BoxOf(census.m_Points.back()));
    }
    for (int t : sortedIds(iChange->m_NearbyTriangles)) {
      if (std::binary_search(added.begin(), added.end(), t)) continue;
      if (!iSurface.IsTriangle(t)) {
        VEL_LOG_ERROR("the mesh could not be read: the nearby triangle " << t << " is not in the mesh");
        return E_FAIL;
      }
      if (!read(t)) return E_FAIL;
      if (changed.IsIntersecting(BoxOf(census.m_Points.back()))) continue;
      census.m_Triangles.pop_back();
      census.m_Corners.pop_back();
      census.m_Points.pop_back();
    }
    // In ascending id, as the whole census.
    std::vector<std::size_t> order(census.m_Triangles.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return census.m_Triangles[a] < census.m_Triangles[b]; });
    VELPolyMeshCensus byId;
    for (std::size_t i : order) {
      byId.m_Triangles.push_back(census.m_Triangles[i]);
      byId.m_Corners.push_back(census.m_Corners[i]);
      byId.m_Points.push_back(census.m_Points[i]);
    }
    census = std::move(byId);
  }

  // Edge uses (after a change, of the edges with both ends in its box: every triangle using one
  // meets the box, so all its uses were read), then the soup of the triangles read, vertices
  // identified by position; degenerate triangles are listed and left out, the pair tests need
  // proper triangles.
  vel::meshops::TriangleSoup& soup = census.m_Soup;
  std::map<std::tuple<double, double, double>, int> soupVertex;
  for (std::size_t i = 0; i < census.m_Triangles.size(); ++i) {
    const int t = census.m_Triangles[i];
    const std::array<int, 3>& ids = census.m_Corners[i];
    const std::array<VELMathPoint, 3>& points = census.m_Points[i];
    for (int k = 0; k < 3; ++k) {
      const int from = ids[k], to = ids[(k + 1) % 3];
      if (from == to) continue;
      if (iChange && !(changed.IsInside(points[k]) && changed.IsInside(points[(k + 1) % 3]))) continue;
      std::pair<int, int>& uses = census.m_EdgeUses[{std::min(from, to), std::max(from, to)}];
      (from < to ? uses.first : uses.second) += 1;
    }
    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2] ||
        vel::meshops::IsExactlyDegenerate(points[0], points[1], points[2])) {
      census.m_DegenerateTriangles.push_back(t);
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

  // Two triangles on the same three positions overlap wholly: the self-intersector leaves such
  // duplicates to its caller, so they are paired here, each repeat with the first of its kind.
  std::vector<std::pair<std::array<int, 3>, int>> sorted;
  sorted.reserve(soup.m_Triangles.size());
  for (std::size_t i = 0; i < soup.m_Triangles.size(); ++i) {
    std::array<int, 3> corners = soup.m_Triangles[i];
    std::sort(corners.begin(), corners.end());
    sorted.emplace_back(corners, static_cast<int>(i));
  }
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1, first = 0; i < sorted.size(); ++i) {
    if (sorted[i].first != sorted[i - 1].first) {
      first = i;
      continue;
    }
    census.m_DuplicatePairs.push_back({sorted[first].second, sorted[i].second});
  }
  std::sort(census.m_DuplicatePairs.begin(), census.m_DuplicatePairs.end());
  oCensus = std::move(census);
  return S_OK;
}

HRESULT VELPolyMeshValidity::Check(const VELIPolySurface& iSurface, VELPolyMeshValidityReport& oReport) {
  return Check(iSurface, oReport, nullptr);
}

HRESULT VELPolyMeshValidity::Check(const VELIPolySurface& iSurface, VELPolyMeshValidityReport& oReport,
                                   const VELPolyMeshValidityChange* iChange) {
  oReport = VELPolyMeshValidityReport();
  if (vel::testing::ShouldFail("VELPolyMeshValidity::Check")) {
    VEL_LOG_ERROR("the mesh could not be read");
    return E_FAIL;
  }
  VELPolyMeshCensus census;
  if (FAILED(TakeCensus(iSurface, census, iChange))) return E_FAIL;
  VELPolyMeshValidityReport report;
  report.m_NbTriangles = iChange ? iSurface.GetNbTriangles() : static_cast<int>(census.m_Triangles.size());
  report.m_NbDegenerateTriangles = static_cast<int>(census.m_DegenerateTriangles.size());
  for (const auto& [edge, uses] : census.m_EdgeUses) {
    const int total = uses.first + uses.second;
    if (total == 1) ++report.m_NbBoundaryEdges;
    else if (total > 2 && uses.first == uses.second) ++report.m_NbSharedEdges;
    else if (total > 2) ++report.m_NbOverusedEdges;
    else if (uses.first != 1) ++report.m_NbMisorientedEdges;
  }
  std::vector<std::array<int, 2>> pairs;
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(census.m_Soup, false, pairs))) {
    VEL_LOG_ERROR("the self-intersection test failed");
    return E_FAIL;
  }
  report.m_NbIntersectingPairs = static_cast<int>(pairs.size() + census.m_DuplicatePairs.size());
  // Thickness means something only for closed shells; an open mesh is invalid already.
  if (report.m_NbBoundaryEdges == 0)
    report.m_NbEmptyShells = CountEmptyShells(census.m_Corners, census.m_Points, census.m_EdgeUses);
  oReport = report;
  return S_OK;
}
