/*
 * Finds mesh defects by turning a body into a triangle soup with shared vertex indices and running
 * seven rules over it. FullCheck and VELPolyIsVELBodyReady both enter through CheckRules, which
 * turns standard exceptions into a failure code, and ApplyRules does the work. The rules share the
 * skipped flags, one sorted list of edge uses and a union-find over triangle corners, so their
 * order matters. Defects are gathered locally, then stored and sent to the observers once the last
 * rule has run; only progress is reported on the way.
 */
#include "meshops/VELPolyBodyGeoChecker.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using vel::meshops::TriangleSoup;

// Divisor of the progress fraction: after rule 3 observers hear 3/7. It must equal the number of
// the last rule, or the final fraction is not 1.
constexpr int kNbRules = 7;

// Compares vertex indices, so it finds equal corners but not three distinct collinear ones; such a
// triangle still takes part in the edge and vertex rules.
bool HasRepeatedCorner(const std::array<int, 3>& iTriangle) {
  return iTriangle[0] == iTriangle[1] || iTriangle[1] == iTriangle[2] || iTriangle[0] == iTriangle[2];
}

/// One directed use of an edge by a triangle: the edge's vertices (smaller first), the triangle
/// and whether the triangle runs from the smaller to the larger vertex.
struct EdgeUse {
  int m_Low, m_High, m_Triangle;
  bool m_Forward;
};

// Lists three uses per kept triangle, sorted so that all uses of one edge are adjacent. Corners
// (5, 2, 9) give 2-5 backward, 2-9 forward and 5-9 backward.
std::vector<EdgeUse> SortedEdgeUses(const TriangleSoup& iSoup, const std::vector<char>& iSkipped) {
  std::vector<EdgeUse> uses;
  uses.reserve(3 * iSoup.m_Triangles.size());
  for (int t = 0; t < static_cast<int>(iSoup.m_Triangles.size()); ++t) {
    const std::array<int, 3>& c = iSoup.m_Triangles[t];
    if (iSkipped[t]) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      uses.push_back({std::min(a, b), std::max(a, b), t, a < b});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    // A kept triangle has three distinct vertices and uses an edge once, so this key has no ties
    // and the order is fully determined. The lowest triangle comes first and supplies the face of
    // an edge defect.
    return std::tie(x.m_Low, x.m_High, x.m_Triangle) < std::tie(y.m_Low, y.m_High, y.m_Triangle);
  });
  return uses;
}

VELMathPoint2D Xy(const VELMathPoint& iPoint) { return VELMathPoint2D(iPoint.x, iPoint.y); }

/// Union-find over triangle corners, for the fans around each vertex.
int FindRoot(std::vector<int>& ioParent, int iItem) {
  while (ioParent[iItem] != iItem) {
    // Path halving: each visited item is linked to its grandparent, which shortens later searches
    // without changing any root.
    ioParent[iItem] = ioParent[ioParent[iItem]];
    iItem = ioParent[iItem];
  }
  return iItem;
}

}  // namespace

const char* VELPolyBodyGeoChecker::GetDefectName(int iCode) {
  switch (iCode) {
    case eDegenerateTriangle: return "DegenerateTriangle";
    case eDuplicateTriangle: return "DuplicateTriangle";
    case eNonManifoldEdge: return "NonManifoldEdge";
    case eInconsistentOrientation: return "InconsistentOrientation";
    case eNonManifoldVertex: return "NonManifoldVertex";
    case eSelfIntersection: return "SelfIntersection";
    case eOpenSolid: return "OpenSolid";
    default: return "Unknown";
  }
}

void VELPolyBodyGeoChecker::RegisterObserver(VELPolyBodyGeoCheckerObserver* iObserver) {
  // Repeats are not filtered: an observer registered twice hears everything twice.
  if (iObserver) m_Observers.push_back(iObserver);
}

// One observer gets all its calls for a defect before the next observer is told. The xy box is the
// same for all of them and is computed once.
void VELPolyBodyGeoChecker::Notify(const Defect& iDefect) const {
  VELMathPoint2D low(0, 0), high(0, 0);
  if (!iDefect.m_Points.empty()) {
    low = high = Xy(iDefect.m_Points.front());
    for (const VELMathPoint& p : iDefect.m_Points) {
      low = VELMathPoint2D(std::min(low.x, p.x), std::min(low.y, p.y));
      high = VELMathPoint2D(std::max(high.x, p.x), std::max(high.y, p.y));
    }
  }
  for (VELPolyBodyGeoCheckerObserver* observer : m_Observers) {
    switch (iDefect.m_Code) {
      case eNonManifoldEdge:
      case eInconsistentOrientation:
      case eOpenSolid:
        observer->ReportEdgeDefect(iDefect.m_Face, iDefect.m_Code);
        observer->ReportEdgePoints(iDefect.m_Points);
        // Relies on edge defects carrying exactly two points, as ApplyRules builds them; a new
        // edge rule must do the same.
        observer->ReportEdge2D(Xy(iDefect.m_Points[0]), Xy(iDefect.m_Points[1]));
        break;
      case eNonManifoldVertex:
        observer->ReportVertexDefect(iDefect.m_Face, iDefect.m_Code);
        observer->ReportVertexPoints(iDefect.m_Points);
        observer->ReportVertex2D(Xy(iDefect.m_Points[0]), Xy(iDefect.m_Points[0]));
        break;
      // Takes the triangle rules 1, 2 and 6; for a self-intersection the box spans the six corners
      // of both triangles.
      default:
        observer->ReportTriangleDefect(iDefect.m_Face, iDefect.m_Code);
        observer->ReportTrianglePoints(iDefect.m_Points);
        observer->ReportTriangleBox2D(low, high);
        break;
    }
  }
}

HRESULT VELPolyBodyGeoChecker::FullCheck(const VELPolyBody& iBody, double iHeightTolerance,
                                         const VELTolerance& iTolerance) {
  return CheckRules(iBody, iHeightTolerance, iTolerance, true);
}

// With iGeometricRules false, rules 1 and 6 are left out and the exact topological ones remain.
HRESULT VELPolyBodyGeoChecker::CheckRules(const VELPolyBody& iBody, double iHeightTolerance,
                                          const VELTolerance& iTolerance, bool iGeometricRules) {
  try {
    return ApplyRules(iBody, iHeightTolerance, iTolerance, iGeometricRules);
  } catch (const std::exception& iError) {
    // Observers are called after m_Defects is filled, so an exception from one of them would
    // otherwise leave a full list beside a failure code.
    m_Defects.clear();
    VEL_LOG_ERROR("VELPolyBodyGeoChecker: the check failed: " << iError.what());
    return eGeometryFailure;
  }
}

HRESULT VELPolyBodyGeoChecker::ApplyRules(const VELPolyBody& iBody, double iHeightTolerance,
                                          const VELTolerance& iTolerance, bool iGeometricRules) {
  m_Defects.clear();
  // NaN has to be caught here: it fails the `>= 0.0` test below and would silently select the
  // model tolerance.
  if (std::isnan(iHeightTolerance)) {
    VEL_LOG_ERROR("VELPolyBodyGeoChecker: the height tolerance is not a number");
    return E_INVALIDARG;
  }
  const double height = iHeightTolerance >= 0.0 ? iHeightTolerance : iTolerance.GetLength();
  TriangleSoup soup;
  if (FAILED(vel::meshops::BuildTriangleSoup(iBody, soup))) {
    VEL_LOG_ERROR("VELPolyBodyGeoChecker: a vertex coordinate is not finite");
    return E_INVALIDARG;
  }
  const int n = static_cast<int>(soup.m_Triangles.size());
  auto faceOf = [&](int iTriangle) { return iBody.GetFace(soup.m_FaceOfTriangle[iTriangle]); };
  auto cornersOf = [&](int iTriangle) {
    const std::array<int, 3>& c = soup.m_Triangles[iTriangle];
    return std::vector<VELMathPoint>{soup.m_Positions[c[0]], soup.m_Positions[c[1]], soup.m_Positions[c[2]]};
  };
  std::vector<Defect> defects;
  // Called after a rule's place in the order even when that rule is left out, so the fraction
  // reaches 1 at each level.
  auto progress = [&](int iRule) {
    for (VELPolyBodyGeoCheckerObserver* observer : m_Observers) observer->OnProgress(double(iRule) / kNbRules);
  };

  // 1. Degenerate triangles.
  if (iGeometricRules) {
    for (int t = 0; t < n; ++t) {
      const std::array<int, 3>& c = soup.m_Triangles[t];
      const VELMathPoint &p = soup.m_Positions[c[0]], &q = soup.m_Positions[c[1]], &r = soup.m_Positions[c[2]];
      // Both tests are needed: the exact one catches collinear corners whatever the height
      // tolerance, even 0, and the other catches thin but valid triangles. A height equal to the
      // tolerance passes.
      if (vel::meshops::IsExactlyDegenerate(p, q, r) || VELPolyTriangleUtil::ComputeSmallestHeight(p, q, r) < height)
        defects.push_back({eDegenerateTriangle, faceOf(t), cornersOf(t)});
    }
  }
  progress(1);

  // 2. Duplicate triangles: same vertex set as an earlier triangle. They and the triangles with
  // a repeated corner take no part in the edge and vertex rules.
  std::vector<char> skipped(static_cast<std::size_t>(n), 0);
  // Done even without the geometric rules, since a repeated corner would give an edge from a
  // vertex to itself.
  for (int t = 0; t < n; ++t) skipped[t] = HasRepeatedCorner(soup.m_Triangles[t]) ? 1 : 0;
  {
    std::vector<std::pair<std::array<int, 3>, int>> keys;
    keys.reserve(n);
    for (int t = 0; t < n; ++t) {
      std::array<int, 3> key = soup.m_Triangles[t];
      // Sorting the corners removes order and orientation: (7, 3, 5) and (5, 3, 7) both become (3,
      // 5, 7).
      std::sort(key.begin(), key.end());
      keys.emplace_back(key, t);
    }
    // Equal keys are ordered by triangle index, so the first of each run is the earliest and is
    // kept. If triangles 2, 6 and 9 share a key, 6 and 9 are reported.
    std::sort(keys.begin(), keys.end());
    std::vector<int> duplicates;
    for (std::size_t k = 1; k < keys.size(); ++k)
      if (keys[k].first == keys[k - 1].first) duplicates.push_back(keys[k].second);
    // The list is in key order here; sorting restores triangle order for the report.
    std::sort(duplicates.begin(), duplicates.end());
    for (int t : duplicates) skipped[t] = 1;
    for (int t : duplicates) defects.push_back({eDuplicateTriangle, faceOf(t), cornersOf(t)});
  }
  progress(2);

  // 3, 4 and 7 read the edges; 5 joins corners across the edges at each vertex.
  const std::vector<EdgeUse> uses = SortedEdgeUses(soup, skipped);
  std::vector<Defect> nonManifoldEdges, flippedEdges, openEdges;
  // Corner k of triangle t has the number 3 * t + k and starts as its own fan.
  std::vector<int> cornerParent(3 * static_cast<std::size_t>(n));
  std::iota(cornerParent.begin(), cornerParent.end(), 0);
  // The vertex must belong to the triangle, because anything not found at corner 0 or 1 counts as
  // corner 2. A vertex at corner 1 of triangle 4 gives 13.
  auto cornerOf = [&](int iTriangle, int iVertex) {
    const std::array<int, 3>& c = soup.m_Triangles[iTriangle];
    return 3 * iTriangle + (c[0] == iVertex ? 0 : c[1] == iVertex ? 1 : 2);
  };
  const bool isSolid = Poly::IsSolid(iBody) || iBody.GetNbVolumes() > 0;
  for (std::size_t begin = 0; begin < uses.size();) {
    // [begin, end) covers the uses of one edge, and its length is the number of triangles holding
    // that edge.
    std::size_t end = begin + 1;
    while (end < uses.size() && uses[end].m_Low == uses[begin].m_Low && uses[end].m_High == uses[begin].m_High) ++end;
    const EdgeUse& first = uses[begin];
    const std::vector<VELMathPoint> ends{soup.m_Positions[first.m_Low], soup.m_Positions[first.m_High]};
    const std::size_t count = end - begin;
    if (count > 2) nonManifoldEdges.push_back({eNonManifoldEdge, faceOf(first.m_Triangle), ends});
    // Consistently oriented neighbours run through their common edge in opposite directions, one 2
    // to 5 and the other 5 to 2. Equal flags mean that one is flipped.
    if (count == 2 && uses[begin].m_Forward == uses[begin + 1].m_Forward)
      flippedEdges.push_back({eInconsistentOrientation, faceOf(first.m_Triangle), ends});
    if (count == 1 && isSolid) openEdges.push_back({eOpenSolid, faceOf(first.m_Triangle), ends});
    // Joins each further triangle to the first at both ends of the edge, which is enough to put
    // them all in one fan there, also when more than two hold the edge.
    for (std::size_t u = begin + 1; u < end; ++u) {
      for (int vertex : {first.m_Low, first.m_High}) {
        const int a = FindRoot(cornerParent, cornerOf(uses[begin].m_Triangle, vertex));
        const int b = FindRoot(cornerParent, cornerOf(uses[u].m_Triangle, vertex));
        // Linking the larger root below the smaller keeps parents from ever exceeding their
        // children, so no cycle can form.
        if (a != b) cornerParent[std::max(a, b)] = std::min(a, b);
      }
    }
    begin = end;
  }
  // One pass found the defects of three rules; separate lists let them be appended in rule order,
  // with the open edges held back until after rule 6.
  defects.insert(defects.end(), nonManifoldEdges.begin(), nonManifoldEdges.end());
  progress(3);
  defects.insert(defects.end(), flippedEdges.begin(), flippedEdges.end());
  progress(4);

  // 5. Non-manifold vertices: more than one fan of corners around the vertex.
  {
    std::vector<int> firstRoot(soup.m_Positions.size(), -1), firstTriangle(soup.m_Positions.size(), -1);
    std::vector<char> reported(soup.m_Positions.size(), 0);
    for (int t = 0; t < n; ++t) {
      const std::array<int, 3>& c = soup.m_Triangles[t];
      if (skipped[t]) continue;
      for (int k = 0; k < 3; ++k) {
        const int root = FindRoot(cornerParent, 3 * t + k);
        // A second root at the same vertex means a second fan. If triangles 0 and 3 meet only at a
        // vertex, as corners 2 and 9, no edge joined them and the vertex is marked.
        if (firstRoot[c[k]] < 0) firstRoot[c[k]] = root, firstTriangle[c[k]] = t;
        else if (firstRoot[c[k]] != root) reported[c[k]] = 1;
      }
    }
    // Walking the vertices and not the corners reports each one once, in vertex order, with the
    // face of the first triangle that uses it.
    for (std::size_t v = 0; v < soup.m_Positions.size(); ++v)
      if (reported[v]) defects.push_back({eNonManifoldVertex, faceOf(firstTriangle[v]), {soup.m_Positions[v]}});
  }
  progress(5);

  // 6. Self-intersections.
  if (iGeometricRules) {
    std::vector<std::array<int, 2>> pairs;
    if (vel::testing::ShouldFail("VELPolyBodyGeoChecker::FullCheck") ||
        FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(soup, false, pairs))) {
      VEL_LOG_ERROR("VELPolyBodyGeoChecker: the self-intersection test failed on " << n << " triangles");
      // Leaves before m_Defects is assigned, so what rules 1 to 5 found is dropped. Observers have
      // heard progress up to 5/7 but get no defect and no EndCheck.
      return eGeometryFailure;
    }
    for (const std::array<int, 2>& pair : pairs) {
      std::vector<VELMathPoint> points = cornersOf(pair[0]);
      const std::vector<VELMathPoint> second = cornersOf(pair[1]);
      // Points 0 to 2 are the first triangle's corners and 3 to 5 the second's.
      points.insert(points.end(), second.begin(), second.end());
      defects.push_back({eSelfIntersection, faceOf(pair[0]), points});
    }
  }
  progress(6);

  // 7. Borders of a solid.
  defects.insert(defects.end(), openEdges.begin(), openEdges.end());
  progress(7);

  // Stored before the notifications, so an observer that calls GetDefects sees the complete list.
  m_Defects = std::move(defects);
  for (const Defect& defect : m_Defects) Notify(defect);
  // Sent only after all observers have heard all defects, and with 0 when there are none.
  for (VELPolyBodyGeoCheckerObserver* observer : m_Observers) observer->EndCheck(static_cast<int>(m_Defects.size()));
  return m_Defects.empty() ? S_OK : eDefectsFound;
}

HRESULT VELPolyIsVELBodyReady(const VELPolyBody& iBody, const VELTolerance& iTolerance, int iLevel,
                              VELPolyBodyGeoCheckerObserver* iObserver, VELPolyBodyGeoCheckerObserver* iProgress) {
  // The progress observer hears only OnProgress: a forwarding observer keeps the defects from it.
  class ProgressOnly final : public VELPolyBodyGeoCheckerObserver {
  public:
    explicit ProgressOnly(VELPolyBodyGeoCheckerObserver* iTarget) : m_Target(iTarget) {}
    void OnProgress(double iFraction) override { m_Target->OnProgress(iFraction); }

  private:
    VELPolyBodyGeoCheckerObserver* m_Target;
  };
  VELPolyBodyGeoChecker checker;
  checker.RegisterObserver(iObserver);
  ProgressOnly progress(iProgress);
  // ProgressOnly calls its target without a check, so it is registered only for a non-null one.
  // The checker borrows this local object, which lives until the check returns.
  if (iProgress) checker.RegisterObserver(&progress);
  // Calls CheckRules directly, as a friend, because FullCheck always includes the geometric rules.
  // The height -1.0 selects the tolerance's length.
  return checker.CheckRules(iBody, -1.0, iTolerance, iLevel >= 1);
}
