// The validity check of a triangle mesh: edge use and orientation by vertex ids; degenerate
// triangles, duplicates and self-intersections on the mesh's triangle soup with the body
// self-intersector's exact pair tests.
#include "meshops/VELPolyMeshValidity.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

/// One use of an edge by a triangle: the edge as (smaller id, larger id) packed in one key.
struct EdgeUse {
  std::uint64_t m_Key = 0;
  int m_Triangle = 0;      ///< index of the triangle in reading order
  bool m_Forward = false;  ///< run from the smaller id to the larger
  bool m_Judged = true;    ///< its uses are all read (after a change: both ends in the change's box)
  bool operator<(const EdgeUse& iOther) const {
    return m_Key != iOther.m_Key ? m_Key < iOther.m_Key : m_Triangle < iOther.m_Triangle;
  }
};

std::uint64_t EdgeKey(int iA, int iB) {
  const auto low = static_cast<std::uint32_t>(std::min(iA, iB)), high = static_cast<std::uint32_t>(std::max(iA, iB));
  return (static_cast<std::uint64_t>(low) << 32) | high;
}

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
/// triangles, by vertex id, so that bodies touching along an edge stay apart) whose mean
/// thickness is under kEmptyShellThickness. iUses: every edge use, sorted; a shell with an edge
/// not judged may go on beyond the triangles read and is not measured. Volume and area are summed
/// about the shell's first corner, so that far coordinates do not swamp a thin shell's volume.
int CountEmptyShells(const std::vector<std::array<VELMathPoint, 3>>& iPoints, const std::vector<EdgeUse>& iUses) {
  const int n = static_cast<int>(iPoints.size());
  std::vector<int> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<char> reachesOut(static_cast<std::size_t>(n), 0);
  for (std::size_t i = 0; i < iUses.size();) {
    std::size_t j = i;
    while (j < iUses.size() && iUses[j].m_Key == iUses[i].m_Key) ++j;
    if (!iUses[i].m_Judged) {
      for (std::size_t k = i; k < j; ++k) reachesOut[static_cast<std::size_t>(iUses[k].m_Triangle)] = 1;
    } else if (j - i == 2) {
      parent[FindRoot(parent, iUses[i + 1].m_Triangle)] = FindRoot(parent, iUses[i].m_Triangle);
    }
    i = j;
  }
  for (int t = 0; t < n; ++t)
    if (reachesOut[static_cast<std::size_t>(t)]) reachesOut[static_cast<std::size_t>(FindRoot(parent, t))] = 1;
  // By root: six times the volume and twice the area; the origin is the root's first corner met.
  std::vector<double> six(static_cast<std::size_t>(n), 0.0), twiceArea(static_cast<std::size_t>(n), 0.0);
  std::vector<int> originOf(static_cast<std::size_t>(n), -1);
  for (int t = 0; t < n; ++t) {
    const int root = FindRoot(parent, t);
    if (originOf[root] < 0) originOf[root] = t;
    const VELMathPoint& o = iPoints[originOf[root]][0];
    const VELMathVector a = iPoints[t][0] - o, b = iPoints[t][1] - o, c = iPoints[t][2] - o;
    six[root] += a * (b ^ c);
    twiceArea[root] += ((iPoints[t][1] - iPoints[t][0]) ^ (iPoints[t][2] - iPoints[t][0])).Norm();
  }
  int empty = 0;
  for (int root = 0; root < n; ++root) {
    if (originOf[root] < 0 || reachesOut[static_cast<std::size_t>(root)]) continue;
    const double volume = std::abs(six[root]) / 6.0, area = twiceArea[root] / 2.0;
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
  VELPolyMeshValidityReport report;
  // The triangles read: every live one in id order, or after a change the added ones and the
  // nearby ones whose boxes meet the change's box.
  std::vector<int> triangleIds;
  std::vector<std::array<int, 3>> ids;
  std::vector<std::array<VELMathPoint, 3>> points;
  auto read = [&](int iTriangle) {
    std::array<int, 3> corners;
    std::array<VELMathPoint, 3> at;
    if (FAILED(iSurface.GetTriangle(iTriangle, corners.data()))) {
      VEL_LOG_ERROR("the mesh could not be read: triangle " << iTriangle);
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (FAILED(iSurface.GetVertexPosition(corners[k], at[k])) || !std::isfinite(at[k].x) || !std::isfinite(at[k].y) ||
          !std::isfinite(at[k].z)) {
        VEL_LOG_ERROR("the mesh could not be read: vertex " << corners[k] << " of triangle " << iTriangle);
        return false;
      }
    }
    triangleIds.push_back(iTriangle);
    ids.push_back(corners);
    points.push_back(at);
    return true;
  };
  VELMathBox changed;
  if (!iChange) {
    for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t))
      if (!read(t)) return E_FAIL;
    report.m_NbTriangles = static_cast<int>(ids.size());
  } else {
    std::vector<int> added = iChange->m_AddedTriangles;
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    changed = iChange->m_RemovedBox;
    for (int t : added) {
      if (!iSurface.IsTriangle(t) || !read(t)) {
        VEL_LOG_ERROR("the mesh could not be read: the added triangle " << t << " is not in the mesh");
        return E_FAIL;
      }
      changed.AddInside(BoxOf(points.back()));
    }
    std::vector<int> nearby = iChange->m_NearbyTriangles;
    std::sort(nearby.begin(), nearby.end());
    nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());
    for (int t : nearby) {
      if (std::binary_search(added.begin(), added.end(), t)) continue;
      if (!iSurface.IsTriangle(t)) {
        VEL_LOG_ERROR("the mesh could not be read: the nearby triangle " << t << " is not in the mesh");
        return E_FAIL;
      }
      if (!read(t)) return E_FAIL;
      if (!changed.IsIntersecting(BoxOf(points.back()))) {
        triangleIds.pop_back();
        ids.pop_back();
        points.pop_back();
      }
    }
    report.m_NbTriangles = iSurface.GetNbTriangles();
  }

  // Edge use by vertex id. After a change only the edges with both ends in the change's box are
  // judged: every triangle using one meets the box, so all its uses were read.
  std::vector<EdgeUse> uses;
  uses.reserve(3 * ids.size());
  for (std::size_t t = 0; t < ids.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const int from = ids[t][k], to = ids[t][(k + 1) % 3];
      if (from == to) continue;
      const bool judged = !iChange || (changed.IsInside(points[t][k]) && changed.IsInside(points[t][(k + 1) % 3]));
      uses.push_back({EdgeKey(from, to), static_cast<int>(t), from < to, judged});
    }
  }
  std::sort(uses.begin(), uses.end());
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    int forward = 0;
    for (; j < uses.size() && uses[j].m_Key == uses[i].m_Key; ++j) forward += uses[j].m_Forward ? 1 : 0;
    const int total = static_cast<int>(j - i), backward = total - forward;
    if (!uses[i].m_Judged) {
      // kept its uses since the mesh passed
    } else if (total == 1) {
      ++report.m_NbBoundaryEdges;
    } else if (total > 2 && forward == backward) {
      ++report.m_NbSharedEdges;
    } else if (total > 2) {
      ++report.m_NbOverusedEdges;
    } else if (forward != 1) {
      ++report.m_NbMisorientedEdges;
    }
    i = j;
  }

  // The soup of the triangles read, vertices identified by position; degenerate triangles are
  // counted and left out, the pair tests need proper triangles.
  vel::meshops::TriangleSoup soup;
  std::map<std::tuple<double, double, double>, int> soupVertex;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::array<int, 3>& corners = ids[i];
    const std::array<VELMathPoint, 3>& at = points[i];
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2] ||
        vel::meshops::IsExactlyDegenerate(at[0], at[1], at[2])) {
      ++report.m_NbDegenerateTriangles;
      continue;
    }
    std::array<int, 3> soupCorners;
    for (int k = 0; k < 3; ++k) {
      const auto [found, isNew] = soupVertex.emplace(KeyOf(at[k]), static_cast<int>(soup.m_Positions.size()));
      if (isNew) soup.m_Positions.push_back(at[k]);
      soupCorners[k] = found->second;
    }
    soup.m_Triangles.push_back(soupCorners);
    soup.m_FaceOfTriangle.push_back(0);
    soup.m_IdOfTriangle.push_back(triangleIds[i]);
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
  // Thickness means something only for closed shells; an open mesh is invalid already.
  if (report.m_NbBoundaryEdges == 0) report.m_NbEmptyShells = CountEmptyShells(points, uses);
  oReport = report;
  return S_OK;
}
