// The union of capsules through Clipper's integer union, with the true supports recovered (see
// the header for the method and its checks).
#include "offset2d/VELMfgGridSweep2D.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "exact/VELPolyExactArithmetic.h"

namespace VELMfg::internal {
namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;

constexpr double kPi = std::numbers::pi;
/// Grid coordinates stay within this bound where possible: Clipper's fast 64-bit range.
constexpr double kFastRange = 536870912.0;  // 2^29
/// Hard bound of the grid coordinates: beyond it doubles no longer hold the grid exactly.
constexpr double kFullRange = 1125899906842624.0;  // 2^50
/// The grid unit is at most this part of the chord tolerance.
constexpr double kUnitsPerTolerance = 16.0;
/// Distance (grid units) within which a result vertex lies on the band edge it follows: Clipper
/// rounds a crossing to the nearest grid point, less than 0.71 units off the two edges, and the
/// two-stage union rounds twice.
constexpr long double kOnEdgeUnits = 2.5L;
/// Relative size below which a crossing that misses by rounding alone is taken as a touching.
constexpr double kTouchRelative = 1e-10;

/// Levels of hidden pieces put back between two pieces of a result contour.
constexpr int kHiddenDepth = 4;
/// Segments per chain: longer chains are cut (the union is the same), so that bands stay local.
constexpr std::size_t kChainSegments = 1024;
/// Turn (radians) below which the flanks of consecutive segments are one line.
constexpr double kMergeTurn = 1e-12;

enum SupportKind : std::uint8_t { eNoSupport = 0, eCircleSupport = 1, eFlankSupport = 2 };

/// What a band edge lies on: the circle about centre m_Id, or a flank (m_Id = 2 segment + side,
/// side 1 for the left flank).
struct Support {
  std::uint32_t m_Id = 0;
  SupportKind m_Kind = eNoSupport;
  bool operator==(const Support&) const = default;
};

Support CircleSupport(std::uint32_t iCentre) { return {iCentre, eCircleSupport}; }
Support FlankSupport(std::uint32_t iSegment, bool iIsLeft) { return {2 * iSegment + (iIsLeft ? 1u : 0u), eFlankSupport}; }

/// A segment of a chain. Its direction is computed from its lower end point to its upper one and
/// negated when it runs the other way, so that a reversed path gives the same numbers.
struct SegmentRecord {
  VELMathPoint2D m_Start, m_End;
  VELMathVector2D m_Direction, m_Normal;  ///< unit direction and its left normal
  bool m_IsReversed = false;              ///< runs from its upper end point to its lower one
  double m_Length = 0.0;
  std::uint32_t m_StartCentre = 0, m_EndCentre = 0;
};

/// The geometry the bands are built from and the supports refer to.
struct Geometry {
  std::vector<VELMathPoint2D> m_Centres;  ///< distinct, sorted
  std::vector<SegmentRecord> m_Segments;
  std::vector<std::vector<std::uint32_t>> m_Chains;  ///< consecutive segment indices
  std::vector<std::uint32_t> m_Discs;                 ///< centres of isolated points
  double m_Radius = 0.0;

  std::uint32_t CentreOf(const VELMathPoint2D& iPoint) const {
    return std::uint32_t(std::lower_bound(m_Centres.begin(), m_Centres.end(), iPoint) - m_Centres.begin());
  }
  /// A point on the flank line and the direction in which the boundary runs along it.
  void GetFlank(std::uint32_t iFlank, VELMathPoint2D& oPoint, VELMathVector2D& oDirection) const {
    const SegmentRecord& s = m_Segments[iFlank / 2];
    const bool isLeft = (iFlank & 1u) != 0;
    // From the lower end point, with the normal of the lower-to-upper direction.
    const VELMathPoint2D& low = s.m_IsReversed ? s.m_End : s.m_Start;
    const VELMathVector2D upNormal = s.m_IsReversed ? -s.m_Normal : s.m_Normal;
    oPoint = low + upNormal * (isLeft != s.m_IsReversed ? m_Radius : -m_Radius);
    oDirection = isLeft ? -s.m_Direction : s.m_Direction;
  }
};

/// Reads the segments as chains: collinear runs in one direction merged, split where a chain
/// turns back exactly along itself.
Geometry BuildGeometry(const std::vector<SweptSegment2D>& iSegments, double iRadius) {
  Geometry g;
  g.m_Radius = iRadius;
  std::vector<std::vector<VELMathPoint2D>> chains;
  std::vector<VELMathPoint2D> discs;
  bool isOpen = false;  // the last chain may be extended
  for (const SweptSegment2D& s : iSegments) {
    if (s.m_Start == s.m_End) {
      discs.push_back(s.m_Start);
      isOpen = false;
      continue;
    }
    if (isOpen && chains.back().back() == s.m_Start && chains.back().size() <= kChainSegments) {
      std::vector<VELMathPoint2D>& chain = chains.back();
      const VELMathPoint2D& before = chain[chain.size() - 2];
      if (VELPolyExactOrientation2D(before, s.m_Start, s.m_End) != 0) {
        chain.push_back(s.m_End);
        continue;
      }
      // Collinear: the two products of the dot product have one sign, so its sign is exact.
      if ((s.m_Start - before) * (s.m_End - s.m_Start) > 0.0) {
        chain.back() = s.m_End;
        continue;
      }
    }
    chains.push_back({s.m_Start, s.m_End});
    isOpen = true;
  }
  for (const auto& chain : chains) g.m_Centres.insert(g.m_Centres.end(), chain.begin(), chain.end());
  g.m_Centres.insert(g.m_Centres.end(), discs.begin(), discs.end());
  std::sort(g.m_Centres.begin(), g.m_Centres.end());
  g.m_Centres.erase(std::unique(g.m_Centres.begin(), g.m_Centres.end()), g.m_Centres.end());
  for (const VELMathPoint2D& d : discs) g.m_Discs.push_back(g.CentreOf(d));
  for (const auto& chain : chains) {
    std::vector<std::uint32_t> indices;
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
      SegmentRecord r;
      r.m_Start = chain[k];
      r.m_End = chain[k + 1];
      r.m_IsReversed = r.m_End < r.m_Start;
      r.m_Direction = r.m_IsReversed ? r.m_Start - r.m_End : r.m_End - r.m_Start;
      r.m_Length = r.m_Direction.Norm();
      r.m_Direction = r.m_Direction / r.m_Length;
      if (r.m_IsReversed) r.m_Direction = -r.m_Direction;
      r.m_Normal = VELMathVector2D(-r.m_Direction.y, r.m_Direction.x);
      r.m_StartCentre = g.CentreOf(r.m_Start);
      r.m_EndCentre = g.CentreOf(r.m_End);
      indices.push_back(std::uint32_t(g.m_Segments.size()));
      g.m_Segments.push_back(r);
    }
    g.m_Chains.push_back(std::move(indices));
  }
  return g;
}

/// The grid: world = origin + grid / scale.
/// The grid: world = origin + grid / scale, with the grid's axes swapped when m_IsTransposed
/// (Clipper then sweeps along the world's x; the swap mirrors, so orientations flip).
struct Grid {
  VELMathPoint2D m_Origin;
  double m_Scale = 1.0;
  bool m_IsTransposed = false;
  IntPoint ToGrid(const VELMathPoint2D& p) const {
    const cInt x = cInt(std::llround((p.x - m_Origin.x) * m_Scale)), y = cInt(std::llround((p.y - m_Origin.y) * m_Scale));
    return m_IsTransposed ? IntPoint(y, x) : IntPoint(x, y);
  }
  VELMathPoint2D ToWorld(const IntPoint& p) const {
    const cInt x = m_IsTransposed ? p.Y : p.X, y = m_IsTransposed ? p.X : p.Y;
    return {m_Origin.x + double(x) / m_Scale, m_Origin.y + double(y) / m_Scale};
  }
};

/// Clipper's union joins an output polygon's pieces at every local minimum of its sweep, at a
/// cost that grows with the polygon: it sweeps along the axis on which the chains have fewer
/// local minima (a serpentine of wavy rows has one per wave along y, two per row along x).
bool ShouldTranspose(const Geometry& iGeometry) {
  std::size_t minimaY = 0, minimaX = 0;
  for (const std::vector<std::uint32_t>& chain : iGeometry.m_Chains) {
    for (std::size_t j = 1; j < chain.size(); ++j) {
      const VELMathPoint2D& before = iGeometry.m_Segments[chain[j - 1]].m_Start;
      const VELMathPoint2D& v = iGeometry.m_Segments[chain[j]].m_Start;
      const VELMathPoint2D& after = iGeometry.m_Segments[chain[j]].m_End;
      minimaY += v.y < before.y && v.y < after.y;
      minimaX += v.x < before.x && v.x < after.x;
    }
  }
  return 2 * minimaX < minimaY;
}

bool ChooseGrid(const Geometry& iGeometry, double iTolerance, Grid& oGrid) {
  double minX = iGeometry.m_Centres.front().x, maxX = minX;
  double minY = iGeometry.m_Centres.front().y, maxY = minY;
  for (const VELMathPoint2D& c : iGeometry.m_Centres) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  oGrid.m_Origin = VELMathPoint2D(0.5 * (minX + maxX), 0.5 * (minY + maxY));
  // Half the extent plus the disc, with room for the chords outside the circles.
  const double extent = 0.5 * std::max(maxX - minX, maxY - minY) + 2.0 * iGeometry.m_Radius;
  if (!std::isfinite(extent)) return false;
  const auto powerOfTwoBelow = [](double x) { return std::exp2(std::floor(std::log2(x))); };
  double scale = powerOfTwoBelow(kFastRange / extent);
  if (scale * iTolerance < kUnitsPerTolerance) {
    scale = std::exp2(std::ceil(std::log2(kUnitsPerTolerance / iTolerance)));
    if (scale * extent > kFullRange) return false;
  }
  oGrid.m_Scale = scale;
  return true;
}

/// The bands, one closed path per chain or disc, with the support of each edge (the edge from
/// vertex k to vertex k + 1, the last one closing the path).
struct Bands {
  ClipperLib::Paths m_Paths;
  std::vector<std::vector<Support>> m_Supports;
};

class BandBuilder {
public:
  BandBuilder(const Geometry& iGeometry, const Grid& iGrid, double iTolerance)
      : m_G(iGeometry), m_Grid(iGrid), m_R(iGeometry.m_Radius) {
    // A chord tangent to the circle at both ends of a step of 2h lies R (1 / cos h - 1) off it.
    const double h = std::min(std::acos(1.0 / (1.0 + iTolerance / m_R)), kPi / 8.0);
    m_Step = 2.0 * h;
  }

  double GetStep() const { return m_Step; }

  void Build(Bands& oBands) {
    for (const std::vector<std::uint32_t>& chain : m_G.m_Chains) {
      BeginBand(oBands);
      BuildChain(chain);
    }
    for (const std::uint32_t centre : m_G.m_Discs) {
      BeginBand(oBands);
      const VELMathPoint2D& c = m_G.m_Centres[centre];
      const int n = std::max(4, int(std::ceil(2.0 * kPi / m_Step)));
      const double h = kPi / n, r = m_R / std::cos(h);
      for (int k = 0; k < n; ++k) {
        const double a = (2 * k + 1) * h;
        Emit(c + VELMathVector2D(r * std::cos(a), r * std::sin(a)), CircleSupport(centre));
      }
    }
  }

private:
  void BeginBand(Bands& oBands) {
    oBands.m_Paths.emplace_back();
    oBands.m_Supports.emplace_back();
    m_Path = &oBands.m_Paths.back();
    m_Supports = &oBands.m_Supports.back();
  }

  void Emit(const VELMathPoint2D& iPoint, Support iOut) {
    m_Path->push_back(m_Grid.ToGrid(iPoint));
    m_Supports->push_back(iOut);
  }

  /// The arc about a centre from direction iFrom, counter-clockwise by iSweep, as the outer
  /// vertices of its chords: the first lies on the tangent at the start (the flank that arrives
  /// there), the last on the tangent at the end, whose outgoing edge (support iAfter) runs along
  /// the flank that leaves. A turn within one chord step is the crossing of the two tangents.
  void EmitArc(std::uint32_t iCentre, const VELMathVector2D& iFrom, double iSweep, Support iAfter) {
    const VELMathPoint2D& c = m_G.m_Centres[iCentre];
    const Support on = CircleSupport(iCentre);
    const int n = std::max(1, int(std::ceil(iSweep / m_Step)));
    const double h = iSweep / (2 * n), r = m_R / std::cos(h);
    const double c2 = std::cos(2 * h), s2 = std::sin(2 * h);
    VELMathVector2D u(iFrom.x * std::cos(h) - iFrom.y * std::sin(h), iFrom.x * std::sin(h) + iFrom.y * std::cos(h));
    for (int k = 0; k < n; ++k) {
      Emit(c + u * r, k + 1 == n ? iAfter : on);
      u = VELMathVector2D(u.x * c2 - u.y * s2, u.x * s2 + u.y * c2);
    }
  }

  /// The corner at a vertex between two offsets (normals iIn, then iOut, on the side walked).
  void EmitCorner(std::uint32_t iCentre, const VELMathVector2D& iIn, const VELMathVector2D& iOut, bool iIsConvex,
                  double iLengthIn, double iLengthOut, Support iAfter) {
    const VELMathPoint2D& v = m_G.m_Centres[iCentre];
    const double turn = std::abs(iIn.GetAngleTo(iOut));
    VELMathVector2D bisector = iIn + iOut;
    const bool hasBisector = bisector.Normalize();
    if (iIsConvex) {
      EmitArc(iCentre, iIn, turn, iAfter);
      return;
    }
    const double trim = m_R * std::tan(0.5 * turn);
    if (turn < 1.0 && hasBisector && trim <= 0.5 * std::min(iLengthIn, iLengthOut)) {
      Emit(v + bisector * (m_R / std::cos(0.5 * turn)), iAfter);  // the offset lines' crossing
      return;
    }
    Emit(v + iIn * m_R, {});
    Emit(v, {});
    Emit(v + iOut * m_R, iAfter);
  }

  void BuildChain(const std::vector<std::uint32_t>& iChain) {
    const std::size_t m = iChain.size();
    const auto seg = [&](std::size_t j) -> const SegmentRecord& { return m_G.m_Segments[iChain[j]]; };
    // The right side, forward (from the end of the half circle about the first vertex).
    for (std::size_t j = 1; j < m; ++j) {
      const SegmentRecord &a = seg(j - 1), &b = seg(j);
      EmitCorner(a.m_EndCentre, -a.m_Normal, -b.m_Normal, VELPolyExactOrientation2D(a.m_Start, a.m_End, b.m_End) > 0,
                 a.m_Length, b.m_Length, FlankSupport(iChain[j], false));
    }
    // The half circle about the last vertex.
    const SegmentRecord& last = seg(m - 1);
    EmitArc(last.m_EndCentre, -last.m_Normal, kPi, FlankSupport(iChain[m - 1], true));
    // The left side, backward.
    for (std::size_t j = m - 1; j >= 1; --j) {
      const SegmentRecord &a = seg(j), &b = seg(j - 1);
      EmitCorner(a.m_StartCentre, a.m_Normal, b.m_Normal, VELPolyExactOrientation2D(a.m_End, a.m_Start, b.m_Start) > 0,
                 a.m_Length, b.m_Length, FlankSupport(iChain[j - 1], true));
    }
    // The half circle about the first vertex, back to the band's first point.
    EmitArc(seg(0).m_StartCentre, seg(0).m_Normal, kPi, FlankSupport(iChain[0], false));
  }

  const Geometry& m_G;
  const Grid& m_Grid;
  double m_R;
  double m_Step = 0.0;
  ClipperLib::Path* m_Path = nullptr;
  std::vector<Support>* m_Supports = nullptr;
};

/// Is p within kOnEdgeUnits of the grid segment a -> b?
bool IsOnEdge(const IntPoint& a, const IntPoint& b, const IntPoint& p) {
  const __int128 dx = b.X - a.X, dy = b.Y - a.Y, px = p.X - a.X, py = p.Y - a.Y;
  const long double length = std::sqrt(static_cast<long double>(dx * dx + dy * dy));
  if (length == 0.0L) return std::hypot(static_cast<long double>(px), static_cast<long double>(py)) <= kOnEdgeUnits;
  const long double cross = static_cast<long double>(dx * py - dy * px);
  if (std::abs(cross) > kOnEdgeUnits * length) return false;
  const long double along = static_cast<long double>(dx * px + dy * py) / length;
  return along >= -kOnEdgeUnits && along <= length + kOnEdgeUnits;
}

std::uint64_t HashPoint(const IntPoint& p) {
  // splitmix64 of the two coordinates: grid points in regular steps must not cluster.
  std::uint64_t h = std::uint64_t(p.X) * 0x9E3779B97F4A7C15ull + std::uint64_t(p.Y);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

/// Band vertices by grid point (open addressing; several vertices may share a point).
class VertexIndex {
public:
  explicit VertexIndex(const Bands& iBands) : m_Bands(iBands) {
    std::size_t n = 0;
    for (const auto& path : iBands.m_Paths) n += path.size();
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    m_Mask = capacity - 1;
    m_Slots.assign(capacity, 0);
    for (std::uint32_t b = 0; b < iBands.m_Paths.size(); ++b) {
      for (std::uint32_t k = 0; k < iBands.m_Paths[b].size(); ++k) {
        std::size_t slot = HashPoint(iBands.m_Paths[b][k]) & m_Mask;
        while (m_Slots[slot] != 0) slot = (slot + 1) & m_Mask;
        m_Slots[slot] = ((std::uint64_t(b) << 32) | k) + 1;
      }
    }
  }

  /// Calls iVisit(band, k) for every band vertex at p, until it answers true.
  template <class Visit>
  bool Find(const IntPoint& p, Visit&& iVisit) const {
    for (std::size_t slot = HashPoint(p) & m_Mask; m_Slots[slot] != 0; slot = (slot + 1) & m_Mask) {
      const std::uint64_t v = m_Slots[slot] - 1;
      const std::uint32_t b = std::uint32_t(v >> 32), k = std::uint32_t(v);
      if (m_Bands.m_Paths[b][k] == p && iVisit(b, k)) return true;
    }
    return false;
  }

private:
  const Bands& m_Bands;
  std::vector<std::uint64_t> m_Slots;
  std::size_t m_Mask = 0;
};

/// The supports of the edges of Clipper's result.
class SupportFinder {
public:
  SupportFinder(const Bands& iBands, double iCellSize) : m_Bands(iBands), m_Index(iBands), m_CellSize(iCellSize) {}

  /// The support of the result edge p -> q from the band vertices at its ends; false when both
  /// ends are crossings.
  bool FindByVertices(const IntPoint& p, const IntPoint& q, Support& oSupport) const {
    const bool fromP = m_Index.Find(p, [&](std::uint32_t b, std::uint32_t k) {
      const ClipperLib::Path& path = m_Bands.m_Paths[b];
      const std::size_t n = path.size();
      std::size_t last = k, next = (k + 1) % n;
      for (std::size_t guard = 0; path[next] == p && guard < n; ++guard) last = next, next = (next + 1) % n;
      if (!IsOnEdge(p, path[next], q)) return false;
      oSupport = m_Bands.m_Supports[b][last];
      return true;
    });
    if (fromP) return true;
    return m_Index.Find(q, [&](std::uint32_t b, std::uint32_t k) {
      const ClipperLib::Path& path = m_Bands.m_Paths[b];
      const std::size_t n = path.size();
      std::size_t before = (k + n - 1) % n;
      for (std::size_t guard = 0; path[before] == q && guard < n; ++guard) before = (before + n - 1) % n;
      if (!IsOnEdge(path[before], q, p)) return false;
      oSupport = m_Bands.m_Supports[b][before];
      return true;
    });
  }

  /// Supports of result edges whose two ends are crossings: the band edge through both ends,
  /// looked up in a grid of the band edges near them.
  void FindByEdges(const std::vector<std::pair<IntPoint, IntPoint>>& iEdges, std::vector<Support>& oSupports,
                   std::vector<bool>& oFound) const {
    oSupports.assign(iEdges.size(), {});
    oFound.assign(iEdges.size(), false);
    if (iEdges.empty()) return;
    std::unordered_set<std::uint64_t> cells;
    for (const auto& e : iEdges) cells.insert(CellKey(CellOf(e.first.X), CellOf(e.first.Y)));
    // (cell, band, vertex) of every band edge whose widened box meets a queried cell.
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> candidates;
    for (std::uint32_t b = 0; b < m_Bands.m_Paths.size(); ++b) {
      const ClipperLib::Path& path = m_Bands.m_Paths[b];
      for (std::uint32_t k = 0; k < path.size(); ++k) {
        const IntPoint &a = path[k], &c = path[(k + 1) % path.size()];
        const std::int64_t x0 = CellOf(std::min(a.X, c.X) - 2), x1 = CellOf(std::max(a.X, c.X) + 2);
        const std::int64_t y0 = CellOf(std::min(a.Y, c.Y) - 2), y1 = CellOf(std::max(a.Y, c.Y) + 2);
        for (std::int64_t x = x0; x <= x1; ++x) {
          for (std::int64_t y = y0; y <= y1; ++y) {
            const std::uint64_t key = CellKey(x, y);
            if (cells.count(key)) candidates.emplace_back(key, b, k);
          }
        }
      }
    }
    std::sort(candidates.begin(), candidates.end());
    for (std::size_t i = 0; i < iEdges.size(); ++i) {
      const auto& [p, q] = iEdges[i];
      const std::uint64_t key = CellKey(CellOf(p.X), CellOf(p.Y));
      auto it = std::lower_bound(candidates.begin(), candidates.end(), std::make_tuple(key, 0u, 0u));
      for (; it != candidates.end() && std::get<0>(*it) == key; ++it) {
        const ClipperLib::Path& path = m_Bands.m_Paths[std::get<1>(*it)];
        const std::uint32_t k = std::get<2>(*it);
        const IntPoint &a = path[k], &c = path[(k + 1) % path.size()];
        if (IsOnEdge(a, c, p) && IsOnEdge(a, c, q)) {
          oSupports[i] = m_Bands.m_Supports[std::get<1>(*it)][k];
          oFound[i] = true;
          break;
        }
      }
    }
  }

private:
  std::int64_t CellOf(cInt v) const { return std::int64_t(std::floor(double(v) / m_CellSize)); }
  static std::uint64_t CellKey(std::int64_t x, std::int64_t y) {
    return (std::uint64_t(x) << 32) ^ (std::uint64_t(y) & 0xFFFFFFFFull);
  }

  const Bands& m_Bands;
  VertexIndex m_Index;
  double m_CellSize;
};

/// Nearest of two candidate points to q.
VELMathPoint2D Nearest(const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& q) {
  return a.SquareDistanceTo(q) <= b.SquareDistanceTo(q) ? a : b;
}

/// A piece of a result contour: a support, its start, and the result edges it spans (for the
/// arcs' check).
struct Piece {
  Support m_Support;
  VELMathPoint2D m_Start;
  std::size_t m_First = 0, m_Count = 0;  ///< result edges; 0 for an arc put back at a corner
};

/// The count of result edges from the first edge of a to the last edge of b, along a contour
/// of n edges.
std::size_t SpanEdges(const Piece& a, const Piece& b, std::size_t n) {
  const std::size_t span = (b.m_First + b.m_Count + n - a.m_First) % n;
  return span == 0 ? n : span;
}

/// The capsules (segments and isolated discs) by cells of side 2R, to find the capsules that
/// cover a point.
class CapsuleGrid {
public:
  explicit CapsuleGrid(const Geometry& iGeometry) : m_Cell(2.0 * iGeometry.m_Radius) {
    const double r = iGeometry.m_Radius;
    for (std::uint32_t k = 0; k < iGeometry.m_Segments.size(); ++k) {
      const SegmentRecord& s = iGeometry.m_Segments[k];
      AddBox(std::min(s.m_Start.x, s.m_End.x) - r, std::max(s.m_Start.x, s.m_End.x) + r, std::min(s.m_Start.y, s.m_End.y) - r,
             std::max(s.m_Start.y, s.m_End.y) + r, 2 * k);
    }
    for (const std::uint32_t centre : iGeometry.m_Discs) {
      const VELMathPoint2D& c = iGeometry.m_Centres[centre];
      AddBox(c.x - r, c.x + r, c.y - r, c.y + r, 2 * centre + 1);
    }
    std::sort(m_Entries.begin(), m_Entries.end());
  }

  /// Calls iVisit(segment index, or disc centre index, is disc) for every capsule whose box
  /// holds the cell of p.
  template <class Visit>
  void ForEachNear(const VELMathPoint2D& p, Visit&& iVisit) const {
    const std::uint64_t key = Key(CellOf(p.x), CellOf(p.y));
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), std::make_pair(key, std::uint32_t(0)));
    for (; it != m_Entries.end() && it->first == key; ++it) iVisit(it->second / 2, (it->second & 1u) != 0);
  }

private:
  std::int64_t CellOf(double v) const { return std::int64_t(std::floor(v / m_Cell)); }
  static std::uint64_t Key(std::int64_t x, std::int64_t y) { return (std::uint64_t(x) << 32) ^ (std::uint64_t(y) & 0xFFFFFFFFull); }
  void AddBox(double x0, double x1, double y0, double y1, std::uint32_t iValue) {
    for (std::int64_t x = CellOf(x0); x <= CellOf(x1); ++x) {
      for (std::int64_t y = CellOf(y0); y <= CellOf(y1); ++y) m_Entries.emplace_back(Key(x, y), iValue);
    }
  }

  double m_Cell;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> m_Entries;
};

class Reconstructor {
public:
  Reconstructor(const Geometry& iGeometry, const Grid& iGrid, double iTolerance, double iStep)
      : m_G(iGeometry), m_Grid(iGrid), m_Capsules(iGeometry), m_R(iGeometry.m_Radius),
        m_Step(iStep) {
    const double unit = 1.0 / iGrid.m_Scale;
    m_LengthSlack = 4.0 * (iTolerance + 2.0 * unit);
    m_JunctionReach = 4.0 * std::sqrt(iTolerance * m_R) + 16.0 * unit + 4.0 * iTolerance;
  }

  bool IsSameSupport(const Support& a, const Support& b) const {
    if (a == b) return true;
    if (a.m_Kind != eFlankSupport || b.m_Kind != eFlankSupport) return false;
    const SegmentRecord &s = m_G.m_Segments[a.m_Id / 2], &t = m_G.m_Segments[b.m_Id / 2];
    if (VELPolyExactOrientation2D(s.m_Start, s.m_End, t.m_Start) != 0 ||
        VELPolyExactOrientation2D(s.m_Start, s.m_End, t.m_End) != 0) {
      // Consecutive segments that turn by less than kMergeTurn, or flanks on one line to
      // rounding (of segments that nearly coincide): one line to double precision.
      SharedCorner corner;
      if (FindSharedCorner(a, b, corner)) return std::abs(corner.m_NormalIn.GetAngleTo(corner.m_NormalOut)) <= kMergeTurn;
      VELMathPoint2D pa, pb;
      VELMathVector2D da, db;
      m_G.GetFlank(a.m_Id, pa, da);
      m_G.GetFlank(b.m_Id, pb, db);
      return std::abs(da.GetAngleTo(db)) <= kMergeTurn && std::abs((pb - pa) ^ da) <= kTouchRelative * m_R;
    }
    VELMathPoint2D p;
    VELMathVector2D da, db;
    m_G.GetFlank(a.m_Id, p, da);
    m_G.GetFlank(b.m_Id, p, db);
    return da * db > 0.0;  // parallel directions: no cancellation in the sign
  }

  /// One result contour (grid points and the support of each edge) as segments and arcs; false
  /// when a check fails.
  bool Convert(const ClipperLib::Path& iPath, const std::vector<Support>& iSupports, OffsetContour2D& oContour) {
    const std::size_t n = iPath.size();
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < n; ++i) {
      if (iSupports[i].m_Kind == eNoSupport) return false;
      if (!IsSameSupport(iSupports[(i + n - 1) % n], iSupports[i])) starts.push_back(i);
    }
    if (starts.empty()) {
      if (iSupports[0].m_Kind != eCircleSupport) return false;
      const VELMathPoint2D& c = m_G.m_Centres[iSupports[0].m_Id];
      const VELMathPoint2D start(c.x + m_R, c.y);
      oContour.push_back(OffsetArc2D(c, m_R, 2.0 * kPi, start, start));
      return true;
    }
    std::vector<Piece> pieces;
    for (std::size_t r = 0; r < starts.size(); ++r) {
      const std::size_t i = starts[r], next = starts[(r + 1) % starts.size()];
      const Support& before = iSupports[(i + n - 1) % n];
      const Support& after = iSupports[i];
      const VELMathPoint2D q = m_Grid.ToWorld(iPath[i]);
      std::uint32_t corner = 0;
      VELMathPoint2D tangentIn, tangentOut;
      if (IsConvexCorner(before, after, corner, tangentIn, tangentOut)) {
        pieces.push_back({CircleSupport(corner), tangentIn, 0, 0});
        pieces.push_back({after, tangentOut, i, (next + n - i) % n == 0 ? n : (next + n - i) % n});
        continue;
      }
      VELMathPoint2D junction;
      if (!Cross(before, after, q, junction)) return false;
      if (junction.DistanceTo(q) > m_JunctionReach) return false;
      const std::size_t edges = (next + n - i) % n == 0 ? n : (next + n - i) % n;
      // A flank ends at the tangent points of its end circles. The chords' first edge runs on
      // along the flank's line, so an arc shorter than it leaves no edge of its own: where the
      // crossing lies beyond the tangent point, the arc about the flank's end vertex is put back.
      Support endCircle, startCircle;
      VELMathPoint2D endTangent, startTangent;
      const bool overruns = OverrunsFlank(before, junction, true, endCircle, endTangent);
      const bool precedes = OverrunsFlank(after, junction, false, startCircle, startTangent);
      if (!overruns && !precedes) {
        pieces.push_back({after, junction, i, edges});
        continue;
      }
      VELMathPoint2D point;
      if (overruns) pieces.push_back({endCircle, endTangent, 0, 0});
      if (precedes && !(overruns && endCircle == startCircle)) {
        if (!Cross(overruns ? endCircle : before, startCircle, q, point)) return false;
        pieces.push_back({startCircle, point, 0, 0});
      }
      if (precedes) {
        pieces.push_back({after, startTangent, i, edges});
      } else {
        if (!Cross(endCircle, after, q, point)) return false;
        pieces.push_back({after, point, i, edges});
      }
    }
    if (!RemoveReversedPieces(pieces, iPath)) return false;
    if (!PutBackHiddenArcs(pieces)) return false;
    // Objects from each piece's start to the next one's; a piece that has shrunk to nothing
    // is dropped and the next one starts where it started.
    const std::size_t count = pieces.size();
    std::vector<bool> isKept(count, true);
    for (std::size_t p = 0; p < count; ++p) {
      const Piece& piece = pieces[p];
      const VELMathPoint2D& end = pieces[(p + 1) % count].m_Start;
      if (piece.m_Support.m_Kind == eFlankSupport) {
        VELMathPoint2D on;
        VELMathVector2D direction;
        m_G.GetFlank(piece.m_Support.m_Id, on, direction);
        const double along = (end - piece.m_Start) * direction;
        if (along < -m_LengthSlack) return false;
        isKept[p] = along > kTouchRelative * m_R;
      } else {
        isKept[p] = piece.m_Start.DistanceTo(end) > kTouchRelative * m_R || piece.m_Count == n;
      }
    }
    // Kept pieces, each starting where the first of the dropped pieces before it started; then
    // the neighbours that a dropped piece separated, if on one support, become one piece.
    std::size_t anchor = count;
    for (std::size_t p = 0; p < count; ++p) {
      if (isKept[p]) anchor = p;
    }
    if (anchor == count) return false;
    std::vector<Piece> merged;
    for (std::size_t j = 1; j <= count; ++j) {
      const std::size_t p = (anchor + j) % count;
      if (!isKept[p]) continue;
      Piece piece = pieces[p];
      const std::size_t before = (p + count - 1) % count;
      if (!isKept[before]) {
        std::size_t q = before;
        while (!isKept[q]) q = (q + count - 1) % count;
        piece.m_Start = pieces[(q + 1) % count].m_Start;
      }
      if (!merged.empty() && IsSameSupport(merged.back().m_Support, piece.m_Support) &&
          (merged.back().m_Count == 0) == (piece.m_Count == 0)) {
        merged.back().m_Count = SpanEdges(merged.back(), piece, n);
        continue;
      }
      merged.push_back(piece);
    }
    if (merged.size() > 1 && IsSameSupport(merged.back().m_Support, merged.front().m_Support) &&
        (merged.back().m_Count == 0) == (merged.front().m_Count == 0)) {
      merged.back().m_Count = SpanEdges(merged.back(), merged.front(), n);
      merged.front() = merged.back();
      merged.pop_back();
    }
    // Start at the lowest start point.
    std::size_t first = 0;
    for (std::size_t k = 1; k < merged.size(); ++k) {
      if (merged[k].m_Start < merged[first].m_Start) first = k;
    }
    for (std::size_t j = 0; j < merged.size(); ++j) {
      const Piece& piece = merged[(first + j) % merged.size()];
      const VELMathPoint2D& start = piece.m_Start;
      const VELMathPoint2D& end = merged[(first + j + 1) % merged.size()].m_Start;
      if (piece.m_Support.m_Kind == eFlankSupport) {
        oContour.push_back(OffsetSegment2D(nullptr, nullptr, false, start, end, false));
        continue;
      }
      const VELMathPoint2D& c = m_G.m_Centres[piece.m_Support.m_Id];
      const double estimate = EstimateSweep(piece, end, iPath);
      double sweep = (start - c).GetAngleTo(end - c);
      if (sweep < 0.0) sweep += 2.0 * kPi;
      if (start == end) sweep = merged.size() == 1 ? 2.0 * kPi : 0.0;
      if (std::abs(sweep - estimate) > std::abs(sweep - 2.0 * kPi - estimate)) sweep -= 2.0 * kPi;
      if (sweep < 0.0 || std::abs(sweep - estimate) > 4.0 * m_Step + 1e-9) return false;
      oContour.push_back(OffsetArc2D(c, m_R, sweep, start, end));
    }
    return true;
  }

private:
  /// Signed extent of a piece that ends at iEnd: the length along its flank, or the sweep about
  /// its circle nearest the chords' own (negative when its true ends come in reverse order).
  double ComputeExtent(const Piece& iPiece, const VELMathPoint2D& iEnd, const ClipperLib::Path& iPath) const {
    if (iPiece.m_Support.m_Kind == eFlankSupport) {
      VELMathPoint2D on;
      VELMathVector2D direction;
      m_G.GetFlank(iPiece.m_Support.m_Id, on, direction);
      return (iEnd - iPiece.m_Start) * direction;
    }
    const VELMathPoint2D& c = m_G.m_Centres[iPiece.m_Support.m_Id];
    const double estimate = EstimateSweep(iPiece, iEnd, iPath);
    const double raw = (iPiece.m_Start - c).GetAngleTo(iEnd - c);
    double best = raw;
    for (const double candidate : {raw - 2.0 * kPi, raw + 2.0 * kPi}) {
      if (std::abs(candidate - estimate) < std::abs(best - estimate)) best = candidate;
    }
    return best;
  }

  /// The sweep of an arc piece along the chords of the result (from its true start to its end
  /// for an arc put back at a corner).
  double EstimateSweep(const Piece& iPiece, const VELMathPoint2D& iEnd, const ClipperLib::Path& iPath) const {
    const VELMathPoint2D& c = m_G.m_Centres[iPiece.m_Support.m_Id];
    if (iPiece.m_Count == 0) return (iPiece.m_Start - c).GetAngleTo(iEnd - c);
    double estimate = 0.0;
    const std::size_t n = iPath.size();
    for (std::size_t e = 0; e < iPiece.m_Count; ++e) {
      const VELMathPoint2D a = m_Grid.ToWorld(iPath[(iPiece.m_First + e) % n]);
      const VELMathPoint2D b = m_Grid.ToWorld(iPath[(iPiece.m_First + e + 1) % n]);
      estimate += (a - c).GetAngleTo(b - c);
    }
    return estimate;
  }

  /// A piece whose true ends come in reverse order lies on a support that the true boundary
  /// does not reach there: a chord poked out where its circle does not. It is removed and its
  /// neighbours meet at the true crossing of their supports, as long as it is reversed by no
  /// more than the chords' reach; false when that fails.
  bool RemoveReversedPieces(std::vector<Piece>& ioPieces, const ClipperLib::Path& iPath) const {
    const std::size_t count = ioPieces.size();
    if (count < 2) return true;
    const std::size_t n = iPath.size();
    std::vector<std::size_t> next(count), previous(count);
    for (std::size_t p = 0; p < count; ++p) next[p] = (p + 1) % count, previous[p] = (p + count - 1) % count;
    std::vector<bool> isAlive(count, true);
    std::vector<std::size_t> pending(count);
    for (std::size_t p = 0; p < count; ++p) pending[p] = count - 1 - p;
    std::size_t alive = count;
    bool removed = false;
    while (!pending.empty() && alive > 1) {
      const std::size_t p = pending.back();
      pending.pop_back();
      if (!isAlive[p]) continue;
      const Piece& piece = ioPieces[p];
      const double extent = ComputeExtent(piece, ioPieces[next[p]].m_Start, iPath);
      const bool isFlank = piece.m_Support.m_Kind == eFlankSupport;
      if (extent >= -kTouchRelative * (isFlank ? m_R : 1.0)) continue;  // rounding of a vanishing piece
      // Near a tangency the chords' crossing slides along the curves by up to the junction reach.
      if (extent < (isFlank ? -m_JunctionReach : -2.0 * m_Step) || piece.m_Count == 0) return false;
      const std::size_t before = previous[p], after = next[p];
      isAlive[p] = false;
      --alive;
      removed = true;
      next[before] = after, previous[after] = before;
      if (ioPieces[before].m_Count != 0) ioPieces[before].m_Count = SpanEdges(ioPieces[before], piece, n);
      if (before == after) break;
      if (IsSameSupport(ioPieces[before].m_Support, ioPieces[after].m_Support)) {
        if (ioPieces[before].m_Count == 0 || ioPieces[after].m_Count == 0) return false;
        ioPieces[before].m_Count = SpanEdges(ioPieces[before], ioPieces[after], n);
        isAlive[after] = false;
        --alive;
        next[before] = next[after], previous[next[after]] = before;
      } else {
        std::uint32_t centre = 0;
        VELMathPoint2D in, out, junction;
        if (IsConvexCorner(ioPieces[before].m_Support, ioPieces[after].m_Support, centre, in, out)) return false;
        if (!Cross(ioPieces[before].m_Support, ioPieces[after].m_Support, piece.m_Start, junction)) return false;
        if (junction.DistanceTo(piece.m_Start) > m_JunctionReach) return false;
        ioPieces[after].m_Start = junction;
        pending.push_back(after);
      }
      pending.push_back(before);
      pending.push_back(previous[before]);
    }
    if (!removed) return true;
    std::vector<Piece> kept;
    for (std::size_t p = 0; p < count; ++p) {
      if (isAlive[p]) kept.push_back(ioPieces[p]);
    }
    ioPieces = std::move(kept);
    return true;
  }

  /// A support of a capsule that holds iPoint strictly inside (by more than the rounding of the
  /// crossings), if any: the circle of a vertex whose disc holds it, or the flank, on its side,
  /// of a segment whose rectangle holds it.
  bool FindCovering(const VELMathPoint2D& iPoint, Support& oSupport) const {
    const double limit = m_R * (1.0 - 1e3 * kTouchRelative);
    bool found = false;
    m_Capsules.ForEachNear(iPoint, [&](std::uint32_t iIndex, bool iIsDisc) {
      if (found) return;
      if (iIsDisc) {
        if (iPoint.DistanceTo(m_G.m_Centres[iIndex]) < limit) found = true, oSupport = CircleSupport(iIndex);
        return;
      }
      const SegmentRecord& s = m_G.m_Segments[iIndex];
      const double t = (iPoint - s.m_Start) * s.m_Direction;
      if (t <= 0.0 || t >= s.m_Length) {
        const std::uint32_t end = t <= 0.0 ? s.m_StartCentre : s.m_EndCentre;
        if (iPoint.DistanceTo(m_G.m_Centres[end]) < limit) found = true, oSupport = CircleSupport(end);
        return;
      }
      const double side = (iPoint - s.m_Start) * s.m_Normal;
      if (std::abs(side) < limit) found = true, oSupport = FlankSupport(iIndex, side > 0.0);
    });
    return found;
  }

  /// Every piece starts on the boundary of the sweep: a start strictly inside another capsule
  /// means that a piece of that capsule's boundary too short for the chords to show lies between
  /// the two pieces there; it is put back between the crossings of its support with theirs, and
  /// so on for the new crossings, up to kHiddenDepth levels.
  bool PutBackHiddenArcs(std::vector<Piece>& ioPieces) const {
    const std::size_t count = ioPieces.size();
    if (count < 2) return true;
    std::vector<Piece> result;
    result.reserve(count);
    bool changed = false;
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t before = result.size();
      Piece moved = ioPieces[p];
      if (!Resolve(ioPieces[(p + count - 1) % count].m_Support, moved.m_Support, ioPieces[p].m_Start, kHiddenDepth, result,
                   moved.m_Start))
        return false;
      changed |= result.size() != before;
      result.push_back(moved);
    }
    if (changed) ioPieces = std::move(result);
    return true;
  }

  /// The pieces hidden at iStart between supports iBefore and iAfter, appended to ioPieces;
  /// oAfterStart is where iAfter's piece then starts.
  bool Resolve(const Support& iBefore, const Support& iAfter, const VELMathPoint2D& iStart, int iDepth,
               std::vector<Piece>& ioPieces, VELMathPoint2D& oAfterStart) const {
    Support hidden;
    if (!FindCovering(iStart, hidden)) {
      oAfterStart = iStart;
      return true;
    }
    if (iDepth == 0 || hidden == iBefore || hidden == iAfter) return false;
    VELMathPoint2D in, out, hiddenStart;
    if (!Cross(iBefore, hidden, iStart, in) || !Cross(hidden, iAfter, iStart, out)) return false;
    if (!Resolve(iBefore, hidden, in, iDepth - 1, ioPieces, hiddenStart)) return false;
    ioPieces.push_back({hidden, hiddenStart, 0, 0});
    return Resolve(hidden, iAfter, out, iDepth - 1, ioPieces, oAfterStart);
  }

  /// Does iPoint lie beyond the end (iAtEnd) or before the start of the flank iSupport, as the
  /// boundary walks it? Then oCircle is the circle about that end vertex and oTangent the flank's
  /// tangent point on it.
  bool OverrunsFlank(const Support& iSupport, const VELMathPoint2D& iPoint, bool iAtEnd, Support& oCircle,
                     VELMathPoint2D& oTangent) const {
    if (iSupport.m_Kind != eFlankSupport) return false;
    const SegmentRecord& s = m_G.m_Segments[iSupport.m_Id / 2];
    const bool isLeft = (iSupport.m_Id & 1u) != 0;
    // The right flank is walked forward, the left one backward.
    const std::uint32_t centre = isLeft == iAtEnd ? s.m_StartCentre : s.m_EndCentre;
    const VELMathVector2D direction = isLeft ? -s.m_Direction : s.m_Direction;
    oTangent = m_G.m_Centres[centre] + s.m_Normal * (isLeft ? m_R : -m_R);
    const double along = (iPoint - oTangent) * direction;
    if (iAtEnd ? along <= kTouchRelative * m_R : along >= -kTouchRelative * m_R) return false;
    oCircle = CircleSupport(centre);
    return true;
  }

  /// Two flanks on one side of consecutive segments, in the order the boundary walks them: the
  /// shared vertex, the far ends, and the two offset points at the vertex.
  struct SharedCorner {
    std::uint32_t m_Centre = 0;
    VELMathPoint2D m_FarA, m_FarB, m_In, m_Out;
    VELMathVector2D m_NormalIn, m_NormalOut;  ///< offset directions, towards the flanks
  };

  bool FindSharedCorner(const Support& a, const Support& b, SharedCorner& oCorner) const {
    if (a.m_Kind != eFlankSupport || b.m_Kind != eFlankSupport) return false;
    const SegmentRecord &s = m_G.m_Segments[a.m_Id / 2], &t = m_G.m_Segments[b.m_Id / 2];
    const bool leftA = (a.m_Id & 1u) != 0, leftB = (b.m_Id & 1u) != 0;
    if (!leftA && !leftB && s.m_EndCentre == t.m_StartCentre) {
      oCorner.m_FarA = s.m_Start, oCorner.m_FarB = t.m_End, oCorner.m_Centre = s.m_EndCentre;
    } else if (leftA && leftB && s.m_StartCentre == t.m_EndCentre) {
      oCorner.m_FarA = s.m_End, oCorner.m_FarB = t.m_Start, oCorner.m_Centre = s.m_StartCentre;
    } else {
      return false;
    }
    const VELMathPoint2D& v = m_G.m_Centres[oCorner.m_Centre];
    oCorner.m_NormalIn = leftA ? s.m_Normal : -s.m_Normal;
    oCorner.m_NormalOut = leftB ? t.m_Normal : -t.m_Normal;
    oCorner.m_In = v + oCorner.m_NormalIn * m_R;
    oCorner.m_Out = v + oCorner.m_NormalOut * m_R;
    return true;
  }

  /// Two flanks of consecutive segments meeting at a corner that turns towards the region: the
  /// arc about the vertex joins their tangent points.
  bool IsConvexCorner(const Support& a, const Support& b, std::uint32_t& oCentre, VELMathPoint2D& oIn,
                      VELMathPoint2D& oOut) const {
    SharedCorner corner;
    if (!FindSharedCorner(a, b, corner)) return false;
    if (VELPolyExactOrientation2D(corner.m_FarA, m_G.m_Centres[corner.m_Centre], corner.m_FarB) <= 0) return false;
    oCentre = corner.m_Centre, oIn = corner.m_In, oOut = corner.m_Out;
    return true;
  }

  /// The true crossing of two supports nearest q.
  bool Cross(const Support& a, const Support& b, const VELMathPoint2D& q, VELMathPoint2D& oPoint) const {
    if (a.m_Kind == eCircleSupport && b.m_Kind == eCircleSupport) {
      return CrossCircles(m_G.m_Centres[a.m_Id], m_G.m_Centres[b.m_Id], q, oPoint);
    }
    if (a.m_Kind == eFlankSupport && b.m_Kind == eFlankSupport) {
      // The inner corner of consecutive segments: the offset lines cross at
      // v + R (n1 + n2) / (1 + n1.n2), which stays well defined as the turn vanishes.
      SharedCorner corner;
      if (FindSharedCorner(a, b, corner)) {
        const double cosine = corner.m_NormalIn * corner.m_NormalOut;
        if (!(1.0 + cosine > kTouchRelative)) return false;  // turned back: the lines do not cross
        oPoint = m_G.m_Centres[corner.m_Centre] + (corner.m_NormalIn + corner.m_NormalOut) * (m_R / (1.0 + cosine));
        return true;
      }
      return CrossFlanks(a.m_Id, b.m_Id, q, oPoint);
    }
    const Support& flank = a.m_Kind == eFlankSupport ? a : b;
    const std::uint32_t centre = (a.m_Kind == eCircleSupport ? a : b).m_Id;
    const SegmentRecord& s = m_G.m_Segments[flank.m_Id / 2];
    const double side = (flank.m_Id & 1u) != 0 ? m_R : -m_R;
    // A flank meets its own end circles at their tangent points.
    if (centre == s.m_StartCentre || centre == s.m_EndCentre) {
      oPoint = m_G.m_Centres[centre] + s.m_Normal * side;
      return true;
    }
    VELMathPoint2D on;
    VELMathVector2D direction;
    m_G.GetFlank(flank.m_Id, on, direction);
    const VELMathPoint2D& c = m_G.m_Centres[centre];
    const VELMathVector2D w = on - c;
    const double half = w * direction;
    double discriminant = half * half - (w.SquareNorm() - m_R * m_R);
    if (discriminant < 0.0) {
      if (discriminant < -2.0 * kTouchRelative * m_R * m_R) return false;
      discriminant = 0.0;
    }
    const double root = std::sqrt(discriminant);
    oPoint = Nearest(on + direction * (-half - root), on + direction * (-half + root), q);
    return true;
  }

  bool CrossCircles(const VELMathPoint2D& c1, const VELMathPoint2D& c2, const VELMathPoint2D& q,
                    VELMathPoint2D& oPoint) const {
    const VELMathVector2D d = c2 - c1;
    const double distance = d.Norm();
    if (!(distance > 0.0) || distance > 2.0 * m_R * (1.0 + kTouchRelative)) return false;
    const double h = std::sqrt(std::max(0.0, m_R * m_R - 0.25 * distance * distance));
    const VELMathPoint2D middle = c1 + d * 0.5;
    const VELMathVector2D perpendicular = VELMathVector2D(-d.y, d.x) * (h / distance);
    oPoint = Nearest(middle + perpendicular, middle - perpendicular, q);
    return true;
  }

  bool CrossFlanks(std::uint32_t a, std::uint32_t b, const VELMathPoint2D& q, VELMathPoint2D& oPoint) const {
    VELMathPoint2D pa, pb;
    VELMathVector2D da, db;
    m_G.GetFlank(a, pa, da);
    m_G.GetFlank(b, pb, db);
    const double denominator = da ^ db;
    if (std::abs(denominator) < 1e-15) {
      // Parallel lines: they meet only if they are one line to rounding (flanks of segments
      // that nearly coincide); the boundary then passes from one to the other nearest q.
      if (!(da * db > 0.0) || std::abs((pb - pa) ^ da) > kTouchRelative * m_R) return false;
      oPoint = pa + da * ((q - pa) * da);
      return true;
    }
    oPoint = pa + da * (((pb - pa) ^ db) / denominator);
    return std::isfinite(oPoint.x) && std::isfinite(oPoint.y);
  }

  const Geometry& m_G;
  const Grid& m_Grid;
  CapsuleGrid m_Capsules;
  double m_R, m_Step;
  double m_LengthSlack = 0.0, m_JunctionReach = 0.0;
};


/// The positive-fill union of the bands. Above iStripVertices band vertices, the bands are
/// grouped into strips by the height of their middle, each strip is united on its own, and the
/// strips' results are united: the result is the same region, but Clipper never grows one
/// output polygon through as many joins (its cost of joining grows with the polygon's size, so
/// one pass over a long serpentine contour is quadratic in its rows). Result edges then lie
/// within two roundings of the band edges, which the support finder allows for.
void UniteBands(const Bands& iBands, bool iIsMirrored, std::size_t iStripVertices, ClipperLib::PolyTree& oTree) {
  std::size_t total = 0;
  for (const ClipperLib::Path& path : iBands.m_Paths) total += path.size();
  // Mirrored bands run clockwise: their winding is at most -1 on the sweep. Every result,
  // whatever the fill, has its outer contours counter-clockwise in the grid.
  const auto fill = iIsMirrored ? ClipperLib::pftNegative : ClipperLib::pftPositive;
  const auto unite = [fill](const auto& iAdd, ClipperLib::PolyTree& oResult) {
    ClipperLib::Clipper clipper;
    clipper.PreserveCollinear(true);
    iAdd(clipper);
    clipper.Execute(ClipperLib::ctUnion, oResult, fill, fill);
  };
  if (total <= iStripVertices) {
    unite([&](ClipperLib::Clipper& c) { for (const auto& path : iBands.m_Paths) c.AddPath(path, ClipperLib::ptSubject, true); },
          oTree);
    return;
  }
  // Bands by the height of their middle (ties by index), cut into strips of about
  // iStripVertices vertices.
  std::vector<std::pair<cInt, std::uint32_t>> order;
  order.reserve(iBands.m_Paths.size());
  for (std::uint32_t b = 0; b < iBands.m_Paths.size(); ++b) {
    const auto [low, high] = std::minmax_element(iBands.m_Paths[b].begin(), iBands.m_Paths[b].end(),
                                                 [](const IntPoint& p, const IntPoint& q) { return p.Y < q.Y; });
    order.emplace_back(low->Y / 2 + high->Y / 2, b);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::size_t> stripStarts = {0};
  for (std::size_t k = 0, count = 0; k < order.size(); ++k) {
    count += iBands.m_Paths[order[k].second].size();
    if (count >= iStripVertices && k + 1 < order.size()) stripStarts.push_back(k + 1), count = 0;
  }
  stripStarts.push_back(order.size());
  const std::size_t strips = stripStarts.size() - 1;
  std::vector<ClipperLib::Paths> results(strips);
  // Reads iBands and order (const); writes only results[s] for the strips s of its range, each
  // united by its own Clipper object: no two tasks write the same slot.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strips), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t s = r.begin(); s != r.end(); ++s) {
      ClipperLib::PolyTree strip;
      unite(
          [&](ClipperLib::Clipper& c) {
            for (std::size_t k = stripStarts[s]; k < stripStarts[s + 1]; ++k)
              c.AddPath(iBands.m_Paths[order[k].second], ClipperLib::ptSubject, true);
          },
          strip);
      for (const ClipperLib::PolyNode* node = strip.GetFirst(); node; node = node->GetNext()) {
        results[s].push_back(node->Contour);
        if (iIsMirrored) std::reverse(results[s].back().begin(), results[s].back().end());
      }
    }
  });
  unite([&](ClipperLib::Clipper& c) { for (const auto& paths : results) c.AddPaths(paths, ClipperLib::ptSubject, true); },
        oTree);
}

double ComputeLength(const OffsetContour2D& iContour) {
  double length = 0.0;
  for (const auto& object : iContour) {
    if (object->type() == eOffsetArc) {
      const auto& arc = static_cast<const OffsetArc2D&>(*object);
      length += std::abs(arc.sweep()) * arc.radius();
    } else {
      length += object->extremity1().DistanceTo(object->extremity2());
    }
  }
  return length;
}

VELMathPoint2D FirstExtremity(const OffsetContour2D& iContour) {
  return iContour.empty() ? VELMathPoint2D() : iContour[0].extremity1();
}


/// Axis-aligned box of world points.
struct Box {
  VELMathPoint2D m_Low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  VELMathPoint2D m_High{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  void Add(const VELMathPoint2D& p) {
    m_Low = {std::min(m_Low.x, p.x), std::min(m_Low.y, p.y)};
    m_High = {std::max(m_High.x, p.x), std::max(m_High.y, p.y)};
  }
  bool Contains(const Box& b) const {
    return b.m_Low.x >= m_Low.x && b.m_Low.y >= m_Low.y && b.m_High.x <= m_High.x && b.m_High.y <= m_High.y;
  }
  bool Contains(const VELMathPoint2D& p) const {
    return p.x >= m_Low.x && p.y >= m_Low.y && p.x <= m_High.x && p.y <= m_High.y;
  }
  bool Meets(const Box& b) const {
    return b.m_Low.x <= m_High.x && b.m_Low.y <= m_High.y && m_Low.x <= b.m_High.x && m_Low.y <= b.m_High.y;
  }
  Box Grown(double d) const { return {{m_Low.x - d, m_Low.y - d}, {m_High.x + d, m_High.y + d}}; }
  double Diagonal() const { return m_Low.DistanceTo(m_High); }
};

/// The box of a contour of segments and arcs (an arc's extreme points along the axes included).
Box ComputeBox(const OffsetContour2D& iContour) {
  Box box;
  for (const auto& object : iContour) {
    box.Add(object->extremity1());
    box.Add(object->extremity2());
    if (object->type() != eOffsetArc) continue;
    const auto& arc = static_cast<const OffsetArc2D&>(*object);
    const VELMathPoint2D& c = arc.center();
    const double sweep = arc.sweep(), r = arc.radius();
    const double start = std::atan2(arc.extremity1().y - c.y, arc.extremity1().x - c.x);
    const double low = sweep >= 0.0 ? start : start + sweep, span = std::abs(sweep);
    for (int k = 0; k < 4; ++k) {
      double along = k * kPi / 2.0 - low;
      along -= 2.0 * kPi * std::floor(along / (2.0 * kPi));
      if (along <= span) box.Add({c.x + r * std::cos(k * kPi / 2.0), c.y + r * std::sin(k * kPi / 2.0)});
    }
  }
  return box;
}

/// Times a hole the chords cannot settle is redone on its own, each time at a finer tolerance.
constexpr int kLocalRepairDepth = 2;
/// Each local repair divides the tolerance by this factor.
constexpr double kLocalRefinement = 16.0;
/// A local repair takes at most kLocalSegments segments or this share of the input's (else the
/// caller refines everywhere, at no greater cost).
constexpr std::size_t kLocalShare = 8;
constexpr std::size_t kLocalSegments = 256;
/// Times the window of a local repair may grow to hold a hole that leaves it.
constexpr int kWindowGrowths = 4;

GridSweepStatus BuildUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius, double iChordTolerance,
                           OffsetContourList2D& oContours, std::size_t iStripVertices, int iRepairDepth);

/// A hole of the grid union that the checks cannot settle, redone alone: the capsules that
/// reach a window about it (its box grown by twice the tolerance) are united again at a finer
/// tolerance, and the holes of that union inside the window replace it. Inside the window the
/// local union is the whole union, so its holes there are the true ones. A local hole that meets
/// the failed one but leaves the window (the finer chords open a neck the coarser ones closed)
/// grows the window to hold it, a few times at most. False (the caller then refines everywhere)
/// when the window meets another hole of the grid union (that hole would come back twice), when
/// it would take a large share of the input, when the local union fails, when the window stops
/// growing before the hole fits, or when no local hole is found where the grid had one wider
/// than the tolerance (the finer chords open it to the local union's outside, which may or may
/// not be the whole union's).
bool RepairHole(const std::vector<SweptSegment2D>& iSegments, double iRadius, double iChordTolerance,
                std::size_t iStripVertices, int iRepairDepth, const Box& iHole, const std::vector<Box>& iOtherHoles,
                std::vector<OffsetContour2D>& oHoles) {
  if (iRepairDepth <= 0) return false;
  Box window = iHole.Grown(2.0 * iChordTolerance);
  for (int round = 0; round < kWindowGrowths; ++round) {
    for (const Box& other : iOtherHoles) {
      if (window.Meets(other)) return false;
    }
    std::vector<SweptSegment2D> near;
    for (const SweptSegment2D& s : iSegments) {
      Box reach;
      reach.Add(s.m_Start);
      reach.Add(s.m_End);
      if (reach.Grown(iRadius).Meets(window)) near.push_back(s);
    }
    if (near.size() > kLocalSegments && near.size() * kLocalShare > iSegments.size()) return false;
    OffsetContourList2D local;
    if (BuildUnion(near, iRadius, iChordTolerance / kLocalRefinement, local, iStripVertices, iRepairDepth - 1) !=
        GridSweepStatus::eGridSweepOk) {
      return false;
    }
    std::vector<OffsetContour2D> holes;
    bool isMet = false, isInside = true;
    Box grown = window;
    for (OffsetContour2D& contour : local) {
      if (!(contour.ComputeSignedArea() < 0.0)) continue;
      const Box box = ComputeBox(contour);
      if (window.Contains(box)) {
        isMet = isMet || box.Meets(iHole);
        holes.push_back(std::move(contour));
      } else if (box.Meets(iHole)) {
        isInside = false;
        grown.Add(box.m_Low);
        grown.Add(box.m_High);
      }
    }
    if (!isInside) {
      window = grown.Grown(2.0 * iChordTolerance);
      continue;
    }
    if (!isMet && !(iHole.Diagonal() <= iChordTolerance)) return false;
    for (OffsetContour2D& hole : holes) oHoles.push_back(std::move(hole));
    return true;
  }
  return false;
}

GridSweepStatus BuildUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius, double iChordTolerance,
                           OffsetContourList2D& oContours, std::size_t iStripVertices, int iRepairDepth) {
  if (iSegments.empty()) return GridSweepStatus::eGridSweepOk;
  const Geometry geometry = BuildGeometry(iSegments, iRadius);
  Grid grid;
  if (!ChooseGrid(geometry, iChordTolerance, grid)) return GridSweepStatus::eGridSweepOutOfRange;
  grid.m_IsTransposed = ShouldTranspose(geometry);

  Bands bands;
  BandBuilder builder(geometry, grid, iChordTolerance);
  builder.Build(bands);

  ClipperLib::PolyTree tree;
  UniteBands(bands, grid.m_IsTransposed, iStripVertices, tree);

  // The supports of every result edge: from the band vertices first, then from the band edges.
  std::vector<const ClipperLib::PolyNode*> nodes;
  std::vector<ClipperLib::Path> paths;
  for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
    nodes.push_back(node);
    paths.push_back(node->Contour);
    if (grid.m_IsTransposed) std::reverse(paths.back().begin(), paths.back().end());
  }
  const double cellSize = std::max(16.0, 4.0 * iRadius * grid.m_Scale * builder.GetStep());
  SupportFinder finder(bands, cellSize);
  std::vector<std::vector<Support>> supports(nodes.size());
  std::vector<std::pair<IntPoint, IntPoint>> crossingEdges;
  std::vector<std::pair<std::size_t, std::size_t>> crossingSlots;
  double gridArea = 0.0;
  for (std::size_t c = 0; c < nodes.size(); ++c) {
    const ClipperLib::Path& path = paths[c];
    gridArea += grid.m_IsTransposed ? -ClipperLib::Area(path) : ClipperLib::Area(path);
    supports[c].resize(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
      const IntPoint &p = path[i], &q = path[(i + 1) % path.size()];
      if (!finder.FindByVertices(p, q, supports[c][i])) {
        crossingEdges.emplace_back(p, q);
        crossingSlots.emplace_back(c, i);
      }
    }
  }
  std::vector<Support> found;
  std::vector<bool> isFound;
  finder.FindByEdges(crossingEdges, found, isFound);
  std::vector<bool> isUnsupported(nodes.size(), false);
  for (std::size_t e = 0; e < crossingEdges.size(); ++e) {
    if (isFound[e]) {
      supports[crossingSlots[e].first][crossingSlots[e].second] = found[e];
    } else {
      isUnsupported[crossingSlots[e].first] = true;
    }
  }
  gridArea /= grid.m_Scale * grid.m_Scale;

  // Contours with their true supports, zone by zone.
  Reconstructor reconstructor(geometry, grid, iChordTolerance, builder.GetStep());
  struct Zone {
    OffsetContour2D m_Outer;
    std::vector<OffsetContour2D> m_Holes;
  };
  std::vector<Zone> zones;
  std::unordered_map<const ClipperLib::PolyNode*, std::size_t> zoneOf;
  double trueArea = 0.0, boundaryLength = 0.0;
  // Holes the checks cannot settle (with their parent zone), left for a local repair; their grid
  // area leaves the area check, which their repair makes on its own.
  std::vector<std::pair<std::size_t, const ClipperLib::PolyNode*>> unsettled;
  for (std::size_t c = 0; c < nodes.size(); ++c) {
    OffsetContour2D contour;
    const bool isHole = nodes[c]->IsHole();
    const bool isConverted =
        !isUnsupported[c] && paths[c].size() >= 2 && reconstructor.Convert(paths[c], supports[c], contour);
    const double area = isConverted ? contour.ComputeSignedArea() : 0.0;
    if (!isConverted || !std::isfinite(area) || (isHole ? area >= 0.0 : area <= 0.0)) {
      if (!isHole || iRepairDepth <= 0) return GridSweepStatus::eGridSweepUncertain;
      unsettled.emplace_back(c, nodes[c]->Parent);
      const double gridPart = grid.m_IsTransposed ? -ClipperLib::Area(paths[c]) : ClipperLib::Area(paths[c]);
      gridArea -= gridPart / (grid.m_Scale * grid.m_Scale);
      continue;
    }
    trueArea += area;
    boundaryLength += ComputeLength(contour);
    if (!isHole) {
      zoneOf.emplace(nodes[c], zones.size());
      zones.push_back({std::move(contour), {}});
    } else {
      // A hole's parent is an outer contour, met before it in the tree's walk.
      const auto parent = zoneOf.find(nodes[c]->Parent);
      if (parent == zoneOf.end()) return GridSweepStatus::eGridSweepUncertain;
      zones[parent->second].m_Holes.push_back(std::move(contour));
    }
  }
  // Each unsettled hole redone alone, in the order of the tree's walk.
  if (!unsettled.empty()) {
    std::vector<Box> holeBoxes(nodes.size());
    for (std::size_t c = 0; c < nodes.size(); ++c) {
      if (!nodes[c]->IsHole()) continue;
      for (const IntPoint& p : paths[c]) holeBoxes[c].Add(grid.ToWorld(p));
    }
    for (const auto& [c, parentNode] : unsettled) {
      const auto parent = zoneOf.find(parentNode);
      if (parent == zoneOf.end()) return GridSweepStatus::eGridSweepUncertain;
      std::vector<Box> others;
      for (std::size_t h = 0; h < nodes.size(); ++h) {
        if (h != c && nodes[h]->IsHole()) others.push_back(holeBoxes[h]);
      }
      std::vector<OffsetContour2D> holes;
      if (!RepairHole(iSegments, iRadius, iChordTolerance, iStripVertices, iRepairDepth, holeBoxes[c], others, holes)) {
        return GridSweepStatus::eGridSweepUncertain;
      }
      for (OffsetContour2D& hole : holes) zones[parent->second].m_Holes.push_back(std::move(hole));
    }
  }
  // The chords lie outside the true curves, within the tolerance (and the grid's rounding).
  const double unit = 1.0 / grid.m_Scale;
  if (std::abs(gridArea - trueArea) > boundaryLength * (iChordTolerance + 4.0 * unit) + 1e-12 * std::abs(trueArea)) {
    return GridSweepStatus::eGridSweepUncertain;
  }
  for (Zone& zone : zones) {
    std::sort(zone.m_Holes.begin(), zone.m_Holes.end(), [](const OffsetContour2D& a, const OffsetContour2D& b) {
      return FirstExtremity(a) < FirstExtremity(b);
    });
  }
  std::sort(zones.begin(), zones.end(),
            [](const Zone& a, const Zone& b) { return FirstExtremity(a.m_Outer) < FirstExtremity(b.m_Outer); });
  for (Zone& zone : zones) {
    oContours.push_back(std::move(zone.m_Outer));
    for (OffsetContour2D& hole : zone.m_Holes) oContours.push_back(std::move(hole));
  }
  return GridSweepStatus::eGridSweepOk;
}

}  // namespace

GridSweepStatus BuildGridCapsuleUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius,
                                      double iChordTolerance, OffsetContourList2D& oContours,
                                      std::size_t iStripVertices) {
  return BuildUnion(iSegments, iRadius, iChordTolerance, oContours, iStripVertices, kLocalRepairDepth);
}

}  // namespace VELMfg::internal
