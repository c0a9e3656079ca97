#include "VELTORWalkedBackFaces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <unordered_map>

#include "offset2d/VELMfgContourPoints2D.h"
#include "offset2d/VELMfgOffsetCompute2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"

namespace VELTORWireSupportCommon {

namespace {

// A closed point list without its consecutive repeats (the last points equal to the first
// included).
std::vector<VELMathPoint2D> WithoutRepeats(const std::vector<VELMathPoint2D>& iPoints) {
  std::vector<VELMathPoint2D> kept;
  for (const VELMathPoint2D& p : iPoints)
    if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
  while (kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
  return kept;
}

// Adds a loop through the points of a closed list, repeats dropped; no loop (S_FALSE) when
// fewer than three are left.
HRESULT AddLoopOfPoints(VELPolyPolygon2D& ioPolygon, const std::vector<VELMathPoint2D>& iPoints, VELPolyLoop2D*& oLoop) {
  oLoop = nullptr;
  const std::vector<VELMathPoint2D> kept = WithoutRepeats(iPoints);
  if (kept.size() < 3) return S_FALSE;
  std::vector<VELPolyVertex2D*> vertices;
  vertices.reserve(kept.size());
  for (const VELMathPoint2D& p : kept) {
    VELPolyVertex2D* v = nullptr;
    const HRESULT hr = ioPolygon.AddVertex(p, v);
    if (hr != S_OK) return hr;
    vertices.push_back(v);
  }
  return ioPolygon.AddLoop(vertices, oLoop);
}

// The squared distance from iPoint to the bar and the parameter of its projection (clamped).
double SquareDistanceToBar(const VELMathPoint2D& iPoint, const VELPolyBar2D* iBar, double& oParameter) {
  const VELMathPoint2D& s = iBar->GetStartVertex()->GetPosition();
  const VELMathPoint2D& e = iBar->GetEndVertex()->GetPosition();
  const VELMathVector2D se = e - s;
  const double length2 = se.SquareNorm();
  oParameter = length2 > 0.0 ? std::clamp(((iPoint - s) * se) / length2, 0.0, 1.0) : 0.0;
  return iPoint.SquareDistanceTo(s.Lerp(e, oParameter));
}

// Bars registered in the cells of a square grid that their boxes, grown by the reach, meet. The
// cell side is the larger of the reach and the mean bar length, so that a bar meets few cells.
class BarGrid {
public:
  BarGrid(const std::vector<const VELPolyBar2D*>& iBars, double iReach) : m_Reach(iReach) {
    double total = 0.0;
    for (const VELPolyBar2D* bar : iBars)
      total += bar->GetStartVertex()->GetPosition().DistanceTo(bar->GetEndVertex()->GetPosition());
    m_Cell = std::max(iReach, total / static_cast<double>(std::max<std::size_t>(1, iBars.size())));
    if (!(m_Cell > 0.0) || !std::isfinite(m_Cell)) return;
    for (std::size_t i = 0; i < iBars.size(); ++i) {
      const VELMathPoint2D& s = iBars[i]->GetStartVertex()->GetPosition();
      const VELMathPoint2D& e = iBars[i]->GetEndVertex()->GetPosition();
      const std::int64_t x0 = CellOf(std::min(s.x, e.x) - iReach), x1 = CellOf(std::max(s.x, e.x) + iReach);
      const std::int64_t y0 = CellOf(std::min(s.y, e.y) - iReach), y1 = CellOf(std::max(s.y, e.y) + iReach);
      for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) m_Cells[Key(x, y)].push_back(static_cast<int>(i));
    }
  }
  /// The bars of the point's cell, in bar order; null when none (or no grid).
  const std::vector<int>* Candidates(const VELMathPoint2D& iPoint) const {
    if (m_Cells.empty()) return nullptr;
    const auto it = m_Cells.find(Key(CellOf(iPoint.x), CellOf(iPoint.y)));
    return it == m_Cells.end() ? nullptr : &it->second;
  }
  double GetReach() const { return m_Reach; }

private:
  std::int64_t CellOf(double iCoordinate) const { return static_cast<std::int64_t>(std::floor(iCoordinate / m_Cell)); }
  static std::uint64_t Key(std::int64_t iX, std::int64_t iY) {
    return (static_cast<std::uint64_t>(iX) << 32) ^ static_cast<std::uint64_t>(iY & 0xffffffff);
  }
  double m_Reach = 0.0;
  double m_Cell = 0.0;
  std::unordered_map<std::uint64_t, std::vector<int>> m_Cells;
};

}  // namespace

bool IsWalkedBackLoop(const std::vector<VELMathPoint2D>& iPoints) {
  const std::vector<VELMathPoint2D> kept = WithoutRepeats(iPoints);
  if (kept.size() < 2) return false;
  // Count each undirected segment +1 when walked from its lower end, -1 from its upper end.
  std::map<std::pair<VELMathPoint2D, VELMathPoint2D>, int> balance;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const VELMathPoint2D& a = kept[i];
    const VELMathPoint2D& b = kept[(i + 1) % kept.size()];
    if (a < b) ++balance[{a, b}];
    else --balance[{b, a}];
  }
  for (const auto& [segment, count] : balance)
    if (count != 0) return false;
  return true;
}

bool IsWalkedBackFace(const VELPolyFace2D& iFace) {
  if (iFace.IsHole() || !iFace.GetOuterLoop()) return false;
  std::unordered_map<const VELPolyBar2D*, int> balance;
  VELPolyFaceLoopIter2D loops(&iFace);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    VELPolyLoopBarIter2D uses(loop);
    for (VELPolyBarUse2D* use = uses.Current(); use; use = uses.Next()) balance[use->GetBar()] += use->IsReversed() ? -1 : 1;
  }
  if (balance.empty()) return false;
  for (const auto& [bar, count] : balance)
    if (count != 0) return false;
  return true;
}

void MergeRepeatedVertices(VELPolyPolygon2D& ioPolygon, VELPolyFace2D& ioFace) {
  // Collect first: merging edits the loops being walked.
  std::vector<VELPolyVertex2D*> vertices;
  VELPolyFaceLoopIter2D loops(&ioFace);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    VELPolyLoopVertexIter2D walk(loop);
    for (VELPolyVertex2D* v = walk.Current(); v; v = walk.Next()) vertices.push_back(v);
  }
  std::map<VELMathPoint2D, VELPolyVertex2D*> firstAt;
  std::set<VELPolyVertex2D*> merged;
  for (VELPolyVertex2D* v : vertices) {
    if (merged.count(v)) continue;
    auto [it, isNew] = firstAt.emplace(v->GetPosition(), v);
    if (isNew || it->second == v) continue;
    // A walked-back loop never joins two vertices of one position by a bar: the merge only
    // moves bars (and merges those that become parallel).
    if (ioPolygon.MergeVertices(it->second, v) == S_OK) merged.insert(v);
  }
}

std::vector<VELPolyFace2D*> CollectWalkedBackFaces(const VELPolyPolygon2D& iPolygon) {
  std::vector<VELPolyFace2D*> faces;
  VELPolyFaceIter2D walk(iPolygon, 1);
  for (VELPolyFace2D* face = walk.Current(); face; face = walk.Next())
    if (IsWalkedBackFace(*face)) faces.push_back(face);
  return faces;
}

HRESULT BuildBandAroundFaces(const std::vector<VELPolyFace2D*>& iFaces, double iDistance, double iSag,
                             VELPolyPolygon2D& ioResult, std::map<int, BandVertexOrigin>& oOrigins) {
  // The distinct bars of the faces, in the order met.
  std::vector<const VELPolyBar2D*> bars;
  std::set<const VELPolyBar2D*> seen;
  for (VELPolyFace2D* face : iFaces) {
    VELPolyFaceLoopIter2D loops(face);
    for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
      VELPolyLoopBarIter2D uses(loop);
      for (VELPolyBarUse2D* use = uses.Current(); use; use = uses.Next())
        if (seen.insert(use->GetBar()).second) bars.push_back(use->GetBar());
    }
  }
  if (bars.empty()) return S_OK;
  VELMfg::OffsetContour2D contour;
  for (const VELPolyBar2D* bar : bars)
    contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, false, bar->GetStartVertex()->GetPosition(),
                                              bar->GetEndVertex()->GetPosition(), false));
  const VELMfg::HomogeneousOffsetParameters parameters(iSag, iSag * iSag, 0, 1, iDistance, 2);
  VELMfg::OffsetContourList2D contours;
  const int code = VELMfg::Compute(contour, parameters, contours);
  if (code != VELMfg::eMfgOk) {
    VEL_LOG_ERROR("The band around a walked-back polyline failed: sweep code " << code << ", " << bars.size()
                                                                                 << " bars, distance " << iDistance);
    return E_FAIL;
  }
  for (const VELMfg::OffsetZone2D& zone : VELMfg::MakeZones(contours)) {
    VELPolyLoop2D* outer = nullptr;
    HRESULT hr = AddLoopOfPoints(ioResult, VELMfg::DiscretiseContour(zone, iSag), outer);
    if (FAILED(hr)) return hr;
    if (!outer) continue;
    VELPolyFace2D* face = nullptr;
    if (FAILED(hr = ioResult.AddFace(outer, face))) return hr;
    for (const VELMfg::OffsetContour2D& hole : zone.holes()) {
      VELPolyLoop2D* inner = nullptr;
      if (FAILED(hr = AddLoopOfPoints(ioResult, VELMfg::DiscretiseContour(hole, iSag), inner))) return hr;
      if (inner && FAILED(hr = ioResult.FaceAddLoop(face, inner))) return hr;
    }
  }
  // Origin of every band vertex: its projection on the nearest bar (the first of equally near).
  // Every band vertex lies within the distance (plus the sag) of its nearest bar, so a grid of
  // the bars' boxes grown by that reach gives, in the vertex's cell, every bar that can be the
  // nearest, in bar order: the same answer as a scan of all bars.
  const BarGrid grid(bars, iDistance + 2.0 * iSag);
  VELPolyVertexIter2D vertices(ioResult);
  for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) {
    const VELMathPoint2D& p = v->GetPosition();
    const std::vector<int>* candidates = grid.Candidates(p);
    BandVertexOrigin best;
    double bestDistance = INFINITY;
    const auto consider = [&](int iBar) {
      const VELPolyBar2D* bar = bars[static_cast<std::size_t>(iBar)];
      double t = 0.0;
      const double d = SquareDistanceToBar(p, bar, t);
      if (d < bestDistance) {
        bestDistance = d;
        best = {bar->GetStartVertex(), bar->GetEndVertex(), t};
      }
    };
    if (candidates)
      for (int bar : *candidates) consider(bar);
    if (!candidates || !(std::sqrt(bestDistance) <= grid.GetReach())) {
      bestDistance = INFINITY;
      for (int bar = 0; bar < static_cast<int>(bars.size()); ++bar) consider(bar);
    }
    oOrigins[v->GetIndex()] = best;
  }
  return S_OK;
}

}  // namespace VELTORWireSupportCommon
