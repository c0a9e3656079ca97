// Clipper 6.4 offsets on a 1 nm grid, with the provenance of the result vertices recovered
// afterwards: Clipper does not tell where an output point comes from, so each result vertex is
// matched with the input vertex whose offset it is (a point at distance |d| from the vertex: on
// its arc or at the end of one of its flanks), else with the vertex whose bars' offset lines
// meet there (a miter or a concave corner), else with the bar on whose offset flank it lies (a
// crossing made by the union of the offset). Matching tolerances are a few grid units: Clipper
// rounds its input and output to the grid.
#include "offset2d/VELPolyOffsetEngine2D.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace vel::offset2d {
namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

/// Matching tolerance, in grid units: input and output rounding, twice.
constexpr double kMatchGridUnits = 2.0;
/// Relative part of the matching tolerance, for large distances.
constexpr double kMatchRelative = 1e-9;
/// Bars whose offset band covers more cells of the bar grid than this are not put in cells but
/// checked for every query (a few long bars among many short ones).
constexpr double kMaxCellsPerBar = 64.0;
/// Smallest cell of the matching grids, in grid units (for offsets by nearly 0).
constexpr double kMinCellGridUnits = 1e3;

IntPoint ToGrid(const VELMathPoint2D& p) {
  return IntPoint(ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale)));
}
VELMathPoint2D FromGrid(const IntPoint& p) { return {double(p.X) / kClipperScale, double(p.Y) / kClipperScale}; }

bool IsInRange(const VELMathPoint2D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate;
}

struct InputVertex {
  VELMathPoint2D m_Position;
  int m_Id = -1;
  VELMathPoint2D m_Previous, m_Next;
  bool m_HasBars = false;
};

struct InputBar {
  VELMathPoint2D m_Start, m_End;
  int m_StartId = -1, m_EndId = -1;
};

/// A cell of a uniform grid of square cells, by its column and row, and its hash.
using CellKey = std::pair<long long, long long>;
struct CellHash {
  std::size_t operator()(const CellKey& k) const noexcept {
    return std::hash<long long>()(k.first) * 0x9E3779B97F4A7C15ull ^ std::hash<long long>()(k.second);
  }
};

/// The cell of side iCell that holds p.
CellKey CellOf(const VELMathPoint2D& p, double iCell) {
  return {static_cast<long long>(std::floor(p.x / iCell)), static_cast<long long>(std::floor(p.y / iCell))};
}

/// Points with the id of their input vertex in a uniform grid of cells, for the neighbourhood
/// queries of the matching. A query visits the cells row by row and each cell's points in
/// insertion order: the visiting order, and so every tie-break, is fixed.
class PointGrid {
public:
  struct Entry {
    VELMathPoint2D m_Position;
    int m_Id;
  };

  explicit PointGrid(double iCell) : m_Cell(iCell) {}

  void Add(const VELMathPoint2D& iPosition, int iId) { m_Cells[Key(iPosition)].push_back({iPosition, iId}); }

  template <class F>
  void ForEachWithin(const VELMathPoint2D& iPoint, double iRadius, F&& iVisit) const {
    const auto [x0, y0] = Key({iPoint.x - iRadius, iPoint.y - iRadius});
    const auto [x1, y1] = Key({iPoint.x + iRadius, iPoint.y + iRadius});
    for (long long x = x0; x <= x1; ++x) {
      for (long long y = y0; y <= y1; ++y) {
        const auto it = m_Cells.find({x, y});
        if (it == m_Cells.end()) continue;
        for (const Entry& e : it->second) {
          if (e.m_Position.DistanceTo(iPoint) <= iRadius) iVisit(e);
        }
      }
    }
  }

private:
  CellKey Key(const VELMathPoint2D& p) const { return CellOf(p, m_Cell); }

  double m_Cell;
  std::unordered_map<CellKey, std::vector<Entry>, CellHash> m_Cells;
};

/// The points where Clipper puts the corner of v when they are not on its arc, for an offset by
/// d (> 0: on the right of the bars, outwards for a counter-clockwise loop; < 0: on their left):
/// the meeting point of the offset lines of its two bars (a mitre, or a concave corner), and the
/// two ends of a square, which cuts the corner at |d| from v across the bisector of the bars'
/// normals, on the offset lines of the two bars.
void AddCornerPoints(const InputVertex& v, double d, PointGrid& ioGrid) {
  VELMathVector2D a = v.m_Position - v.m_Previous, b = v.m_Next - v.m_Position;
  if (!a.Normalize() || !b.Normalize()) return;
  const VELMathVector2D n1(a.y, -a.x), n2(b.y, -b.x);
  const double c = 1.0 + n1 * n2;
  if (c < 1e-12) return;  // the bars turn back: no meeting point, no bisector
  ioGrid.Add(v.m_Position + (n1 + n2) * (d / c), v.m_Id);
  VELMathVector2D bisector = n1 + n2;
  if (!bisector.Normalize()) return;
  // On bar 1's offset line, v + d n1 + t a, at distance |d| across the bisector from v.
  if (const double ab = a * bisector; std::abs(ab) > 1e-12) {
    ioGrid.Add(v.m_Position + n1 * d + a * (d * (1.0 - n1 * bisector) / ab), v.m_Id);
  }
  if (const double bb = b * bisector; std::abs(bb) > 1e-12) {
    ioGrid.Add(v.m_Position + n2 * d + b * (d * (1.0 - n2 * bisector) / bb), v.m_Id);
  }
}

class ProvenanceMatcher {
public:
  ProvenanceMatcher(std::vector<InputVertex> iVertices, std::vector<InputBar> iBars, double iDistance)
      : m_Bars(std::move(iBars)), m_Distance(std::abs(iDistance)),
        m_Tolerance(kMatchGridUnits / kClipperScale + kMatchRelative * std::abs(iDistance)),
        m_Vertices(std::max(m_Distance, kMinCellGridUnits / kClipperScale)),
        m_Corners(std::max(m_Distance, kMinCellGridUnits / kClipperScale)),
        m_BarCell(std::max(m_Distance, kMinCellGridUnits / kClipperScale)) {
    IndexBars();
    for (const InputVertex& v : iVertices) m_Vertices.Add(v.m_Position, v.m_Id);
    for (const InputVertex& v : iVertices) {
      if (!v.m_HasBars) continue;
      AddCornerPoints(v, iDistance, m_Corners);
      AddCornerPoints(v, -iDistance, m_Corners);  // a face's holes run the other way
    }
  }

  void Match(ResultVertex2D& ioVertex) const {
    const VELMathPoint2D& r = ioVertex.m_Position;
    // 1. A point of the vertex's arc or the end of one of its flanks.
    double bestError = m_Tolerance;
    m_Vertices.ForEachWithin(r, m_Distance + m_Tolerance, [&](const PointGrid::Entry& v) {
      const double error = std::abs(v.m_Position.DistanceTo(r) - m_Distance);
      if (error < bestError) {
        bestError = error;
        ioVertex.m_Origin = v.m_Id;
      }
    });
    if (ioVertex.m_Origin >= 0) return;
    // 2. A mitre, a concave corner or the end of a square.
    bestError = m_Tolerance;
    m_Corners.ForEachWithin(r, m_Tolerance, [&](const PointGrid::Entry& c) {
      const double error = c.m_Position.DistanceTo(r);
      if (error < bestError) {
        bestError = error;
        ioVertex.m_Origin = c.m_Id;
      }
    });
  }

  /// The bar on whose offset flank the vertex lies (for vertices without an origin).
  void MatchBar(ResultVertex2D& ioVertex) const {
    const VELMathPoint2D& r = ioVertex.m_Position;
    double bestError = m_Tolerance;
    std::vector<std::size_t> candidates = m_LongBars;
    if (const auto it = m_BarCells.find(Key(r)); it != m_BarCells.end()) {
      candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    std::sort(candidates.begin(), candidates.end());  // bar order decides ties
    for (std::size_t b : candidates) {
      const InputBar& bar = m_Bars[b];
      const VELMathVector2D ab = bar.m_End - bar.m_Start;
      const double l2 = ab.SquareNorm();
      if (l2 == 0.0) continue;
      const double t = ((r - bar.m_Start) * ab) / l2;
      if (t < 0.0 || t > 1.0) continue;
      const double error = std::abs((bar.m_Start + ab * t).DistanceTo(r) - m_Distance);
      if (error < bestError) {
        bestError = error;
        ioVertex.m_BarStart = bar.m_StartId;
        ioVertex.m_BarEnd = bar.m_EndId;
        ioVertex.m_BarParameter = t;
      }
    }
  }

private:
  CellKey Key(const VELMathPoint2D& p) const { return CellOf(p, m_BarCell); }

  /// Each bar goes into the cells its offset band (its box grown by |d|) covers; a bar covering
  /// more than kMaxCellsPerBar cells is checked for every query instead.
  void IndexBars() {
    const double grow = m_Distance + m_Tolerance;
    for (std::size_t b = 0; b < m_Bars.size(); ++b) {
      const InputBar& bar = m_Bars[b];
      const auto [x0, y0] = Key({std::min(bar.m_Start.x, bar.m_End.x) - grow, std::min(bar.m_Start.y, bar.m_End.y) - grow});
      const auto [x1, y1] = Key({std::max(bar.m_Start.x, bar.m_End.x) + grow, std::max(bar.m_Start.y, bar.m_End.y) + grow});
      if (double(x1 - x0 + 1) * double(y1 - y0 + 1) > kMaxCellsPerBar) {
        m_LongBars.push_back(b);
        continue;
      }
      for (long long x = x0; x <= x1; ++x) {
        for (long long y = y0; y <= y1; ++y) m_BarCells[{x, y}].push_back(b);
      }
    }
  }

  std::vector<InputBar> m_Bars;
  double m_Distance;
  double m_Tolerance;
  PointGrid m_Vertices;
  PointGrid m_Corners;
  double m_BarCell;
  std::unordered_map<CellKey, std::vector<std::size_t>, CellHash> m_BarCells;
  std::vector<std::size_t> m_LongBars;
};

/// Input vertices and bars of closed loops (iClosed) or open chains.
void CollectInput(const std::vector<InputLoop2D>& iLoops, bool iClosed, std::vector<InputVertex>& oVertices,
                  std::vector<InputBar>& oBars) {
  for (const InputLoop2D& loop : iLoops) {
    const std::size_t n = loop.m_Points.size();
    for (std::size_t i = 0; i < n; ++i) {
      InputVertex v;
      v.m_Position = loop.m_Points[i];
      v.m_Id = loop.m_Ids[i];
      const bool hasPrevious = iClosed || i > 0, hasNext = iClosed || i + 1 < n;
      v.m_HasBars = n >= 3 && hasPrevious && hasNext;
      v.m_Previous = loop.m_Points[(i + n - 1) % n];
      v.m_Next = loop.m_Points[(i + 1) % n];
      oVertices.push_back(v);
      if (hasNext && n >= 2) oBars.push_back({loop.m_Points[i], loop.m_Points[(i + 1) % n], loop.m_Ids[i], loop.m_Ids[(i + 1) % n]});
    }
  }
}

bool LowerFirst(const std::vector<ResultVertex2D>& a, const std::vector<ResultVertex2D>& b) {
  return a.front().m_Position < b.front().m_Position;
}

/// A loop from a Clipper path: oriented (counter-clockwise unless iHole), starting at its
/// lowest vertex, cleaned when asked; empty when fewer than 3 vertices remain.
std::vector<ResultVertex2D> ConvertPath(Path iPath, bool iHole, double iCleanDistance) {
  if (iCleanDistance > 0.0) ClipperLib::CleanPolygon(iPath, iCleanDistance * kClipperScale);
  if (iPath.size() < 3 || ClipperLib::Area(iPath) == 0.0) return {};
  if ((ClipperLib::Area(iPath) > 0.0) == iHole) std::reverse(iPath.begin(), iPath.end());
  std::vector<ResultVertex2D> loop;
  loop.reserve(iPath.size());
  for (const IntPoint& p : iPath) loop.push_back({FromGrid(p)});
  const auto lowest = std::min_element(loop.begin(), loop.end(), [](const ResultVertex2D& a, const ResultVertex2D& b) {
    return a.m_Position < b.m_Position;
  });
  std::rotate(loop.begin(), lowest, loop.end());
  return loop;
}

void CollectFaces(const ClipperLib::PolyNode& iNode, double iCleanDistance, std::vector<ResultFace2D>& oFaces) {
  for (const ClipperLib::PolyNode* outer : iNode.Childs) {
    ResultFace2D face;
    std::vector<ResultVertex2D> loop = ConvertPath(outer->Contour, false, iCleanDistance);
    if (!loop.empty()) {
      face.push_back(std::move(loop));
      for (const ClipperLib::PolyNode* hole : outer->Childs) {
        std::vector<ResultVertex2D> holeLoop = ConvertPath(hole->Contour, true, iCleanDistance);
        if (!holeLoop.empty()) face.push_back(std::move(holeLoop));
      }
      std::sort(face.begin() + 1, face.end(), LowerFirst);
      oFaces.push_back(std::move(face));
    }
    for (const ClipperLib::PolyNode* hole : outer->Childs) CollectFaces(*hole, iCleanDistance, oFaces);
  }
}

void MatchProvenance(const ProvenanceMatcher& iMatcher, std::vector<ResultFace2D>& ioFaces) {
  std::vector<ResultVertex2D*> unmatched;
  for (ResultFace2D& face : ioFaces) {
    for (auto& loop : face) {
      for (ResultVertex2D& v : loop) {
        iMatcher.Match(v);
        if (v.m_Origin < 0) unmatched.push_back(&v);
      }
    }
  }
  for (ResultVertex2D* v : unmatched) iMatcher.MatchBar(*v);
}

void SortFaces(std::vector<ResultFace2D>& ioFaces) {
  std::sort(ioFaces.begin(), ioFaces.end(),
            [](const ResultFace2D& a, const ResultFace2D& b) { return LowerFirst(a.front(), b.front()); });
}

Path ToPath(const InputLoop2D& iLoop) {
  Path path;
  path.reserve(iLoop.m_Points.size());
  for (const VELMathPoint2D& p : iLoop.m_Points) path.push_back(ToGrid(p));
  return path;
}

bool AreInRange(const std::vector<InputLoop2D>& iLoops) {
  for (const InputLoop2D& loop : iLoops) {
    if (loop.m_Points.size() != loop.m_Ids.size()) return false;
    for (const VELMathPoint2D& p : loop.m_Points) {
      if (!IsInRange(p)) return false;
    }
  }
  return true;
}

}  // namespace

int OffsetFaces(const std::vector<InputFace2D>& iFaces, double iDistance, const OffsetSettings2D& iSettings,
                std::vector<ResultFace2D>& oFaces) {
  oFaces.clear();
  if (!std::isfinite(iDistance) || std::abs(iDistance) > kMaxCoordinate || !(iSettings.m_ArcTolerance > 0.0) ||
      !(iSettings.m_MiterLimit >= 1.0) || !(iSettings.m_CleanDistance >= 0.0)) {
    return eOffsetBadSettings;
  }
  std::vector<InputLoop2D> allLoops;
  for (const InputFace2D& face : iFaces) allLoops.insert(allLoops.end(), face.begin(), face.end());
  if (!AreInRange(allLoops)) return eOffsetCoordinateRange;
  try {
    // Each face read even-odd, with outer loops positive and holes negative as Clipper wants.
    Paths region;
    for (const InputFace2D& face : iFaces) {
      Paths loops;
      for (const InputLoop2D& loop : face) loops.push_back(ToPath(loop));
      // A union rather than SimplifyPolygons: strictly simple output costs O(n^2) in Clipper 6.4,
      // and the offset needs no more than a simple region.
      Paths simple;
      ClipperLib::Clipper evenOdd;
      evenOdd.AddPaths(loops, ClipperLib::ptSubject, true);
      evenOdd.Execute(ClipperLib::ctUnion, simple, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
      region.insert(region.end(), simple.begin(), simple.end());
    }
    ClipperLib::ClipperOffset offset(iSettings.m_MiterLimit, iSettings.m_ArcTolerance * kClipperScale);
    const ClipperLib::JoinType join = iSettings.m_Join == eMiterJoin    ? ClipperLib::jtMiter
                                      : iSettings.m_Join == eSquareJoin ? ClipperLib::jtSquare
                                                                        : ClipperLib::jtRound;
    offset.AddPaths(region, join, ClipperLib::etClosedPolygon);
    ClipperLib::PolyTree tree;
    offset.Execute(tree, iDistance * kClipperScale);
    CollectFaces(tree, iSettings.m_CleanDistance, oFaces);
  } catch (...) {
    oFaces.clear();
    return eOffsetInternal;
  }
  std::vector<InputVertex> vertices;
  std::vector<InputBar> bars;
  CollectInput(allLoops, true, vertices, bars);
  MatchProvenance(ProvenanceMatcher(std::move(vertices), std::move(bars), iDistance), oFaces);
  SortFaces(oFaces);
  return eOffsetOk;
}

int SweepChains(const std::vector<InputLoop2D>& iChains, double iDistance, double iArcTolerance,
                std::vector<ResultFace2D>& oFaces) {
  oFaces.clear();
  if (!std::isfinite(iDistance) || !(iDistance > 0.0) || iDistance > kMaxCoordinate || !(iArcTolerance > 0.0)) {
    return eOffsetBadSettings;
  }
  if (!AreInRange(iChains)) return eOffsetCoordinateRange;
  try {
    ClipperLib::ClipperOffset offset(2.0, iArcTolerance * kClipperScale);
    for (const InputLoop2D& chain : iChains) {
      if (!chain.m_Points.empty()) offset.AddPath(ToPath(chain), ClipperLib::jtRound, ClipperLib::etOpenRound);
    }
    ClipperLib::PolyTree tree;
    offset.Execute(tree, iDistance * kClipperScale);
    CollectFaces(tree, 0.0, oFaces);
  } catch (...) {
    oFaces.clear();
    return eOffsetInternal;
  }
  std::vector<InputVertex> vertices;
  std::vector<InputBar> bars;
  CollectInput(iChains, false, vertices, bars);
  MatchProvenance(ProvenanceMatcher(std::move(vertices), std::move(bars), iDistance), oFaces);
  SortFaces(oFaces);
  return eOffsetOk;
}

namespace {

/// Index of the point of iPath nearest to iTarget (ties: the first).
std::size_t FindNearest(const Path& iPath, const VELMathPoint2D& iTarget, double& oDistance) {
  std::size_t best = 0;
  oDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < iPath.size(); ++i) {
    const double distance = FromGrid(iPath[i]).DistanceTo(iTarget);
    if (distance < oDistance) {
      oDistance = distance;
      best = i;
    }
  }
  return best;
}

/// The unit left normal of the chain's first (iFromStart) or last bar of non-zero length.
bool FindEndNormal(const std::vector<VELMathPoint2D>& iPoints, bool iFromStart, VELMathVector2D& oNormal) {
  const std::size_t n = iPoints.size();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const std::size_t a = iFromStart ? k : n - 2 - k;
    VELMathVector2D direction = iPoints[a + 1] - iPoints[a];
    if (direction.Normalize()) {
      oNormal = VELMathVector2D(-direction.y, direction.x);
      return true;
    }
  }
  return false;
}

}  // namespace

int OffsetChainOneSide(const InputLoop2D& iChain, double iDistance, double iArcTolerance,
                       std::vector<VELMathPoint2D>& oChain) {
  oChain.clear();
  if (!std::isfinite(iDistance) || std::abs(iDistance) > kMaxCoordinate || !(iArcTolerance > 0.0)) {
    return eOffsetBadSettings;
  }
  if (!AreInRange({iChain})) return eOffsetCoordinateRange;
  const std::vector<VELMathPoint2D>& points = iChain.m_Points;
  VELMathVector2D startNormal, endNormal;
  if (!FindEndNormal(points, true, startNormal) || !FindEndNormal(points, false, endNormal)) return eOffsetOk;
  if (iDistance == 0.0) {
    oChain = points;
    return eOffsetOk;
  }
  try {
    ClipperLib::ClipperOffset offset(2.0, iArcTolerance * kClipperScale);
    offset.AddPath(ToPath(iChain), ClipperLib::jtRound, ClipperLib::etOpenButt);
    Paths band;
    offset.Execute(band, std::abs(iDistance) * kClipperScale);
    if (band.empty()) return eOffsetOk;
    // Outer loops of Clipper's result run counter-clockwise and holes clockwise: the band lies
    // on the left of every loop. Beside the chain on its right, the band is on the left of the
    // chain's direction: walk the loop forward; on its left, walk it backward.
    const VELMathPoint2D first = points.front() + startNormal * iDistance;
    const VELMathPoint2D last = points.back() + endNormal * iDistance;
    std::size_t bestPath = 0, start = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t p = 0; p < band.size(); ++p) {
      double distance = 0.0;
      const std::size_t i = FindNearest(band[p], first, distance);
      if (distance < bestDistance) {
        bestDistance = distance;
        bestPath = p;
        start = i;
      }
    }
    const Path& loop = band[bestPath];
    double ignored = 0.0;
    const std::size_t end = FindNearest(loop, last, ignored);
    // The corners of the other side's butt ends, where they are vertices of the loop: a walk
    // that reaches one went round an end of the band, because this side lies inside the band
    // (a turn tighter than 2 |d|): no chain.
    const std::size_t n = loop.size();
    const double cornerTolerance = 2.0 * kMatchGridUnits / kClipperScale;
    auto findCorner = [&](const VELMathPoint2D& iCorner) {
      double distance = 0.0;
      const std::size_t i = FindNearest(loop, iCorner, distance);
      return distance <= cornerTolerance ? i : n;
    };
    const std::size_t otherFirst = findCorner(points.front() - startNormal * iDistance);
    const std::size_t otherLast = findCorner(points.back() - endNormal * iDistance);
    const std::size_t step = iDistance > 0.0 ? n - 1 : 1;  // backward or forward, modulo n
    for (std::size_t i = start;; i = (i + step) % n) {
      if (i == otherFirst || i == otherLast) {
        oChain.clear();
        break;
      }
      oChain.push_back(FromGrid(loop[i]));
      if (i == end || oChain.size() > n) break;
    }
    if (oChain.size() < 2) oChain.clear();
  } catch (...) {
    oChain.clear();
    return eOffsetInternal;
  }
  return eOffsetOk;
}

}  // namespace vel::offset2d
