/*
 * Finds whether two non-adjacent segments of a polyline come close, without comparing every pair.
 * Segments are cut into pieces and listed by the grid cells near them, and sorting that list puts
 * the segments of one cell side by side. Pairs sharing a cell then get the real test, an
 * intersection check followed by end point distances, and the first close pair ends the search.
 * The grid may propose pairs that are far apart but must not miss a close one, which the widening
 * of the boxes ensures.
 */
#include "offset2d/VELMfgSegmentProximity2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "exact/VELPolySegmentIntersector2D.h"

namespace VELMfg::internal {
namespace {

/// Largest number of pieces one segment is cut into; a segment longer than that many grid steps
/// gets longer pieces (and is listed in more cells), which only costs time.
constexpr double kMaxPiecesPerSegment = 1 << 20;

struct CellEntry {
  std::int64_t m_X;
  std::int64_t m_Y;
  std::uint32_t m_Segment;

  // Groups the entries by cell, then by ascending segment; HasClosePairInCell needs both.
  bool operator<(const CellEntry& iOther) const {
    return std::tie(m_X, m_Y, m_Segment) < std::tie(iOther.m_X, iOther.m_Y, iOther.m_Segment);
  }
  bool IsSameCell(const CellEntry& iOther) const { return m_X == iOther.m_X && m_Y == iOther.m_Y; }
};

double ComputeSquaredDistanceToSegment(const VELMathPoint2D& iPoint, const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  const VELMathVector2D ab = iB - iA;
  // Clamping picks the nearer end when the foot falls outside: for (7, 4) against (0, 0)-(4, 0), t
  // = 28 / 16 becomes 1 and the result is 9 + 16 = 25. A zero-length segment would divide by zero.
  const double t = std::clamp(((iPoint - iA) * ab) / ab.SquareNorm(), 0.0, 1.0);
  return iPoint.SquareDistanceTo(iA + ab * t);
}

class ProximityGrid {
public:
  ProximityGrid(const std::vector<VELMathPoint2D>& iVertices, bool iIsClosed, double iDistance)
      : m_Vertices(iVertices), m_NbSegments(iVertices.size() - 1), m_IsClosed(iIsClosed), m_Distance(iDistance),
        m_Intersector(VELPolyExactArithmetic()) {}

  bool HasClosePair() {
    ListCells();
    std::sort(m_Entries.begin(), m_Entries.end());
    for (std::size_t begin = 0; begin < m_Entries.size();) {
      std::size_t end = begin + 1;
      while (end < m_Entries.size() && m_Entries[end].IsSameCell(m_Entries[begin])) ++end;
      if (HasClosePairInCell(begin, end)) return true;
      begin = end;
    }
    return false;
  }

private:
  void ListCells() {
    double totalLength = 0.0;
    m_Origin = m_Vertices.front();
    for (std::size_t k = 0; k < m_NbSegments; ++k) {
      totalLength += m_Vertices[k].DistanceTo(m_Vertices[k + 1]);
      m_Origin = VELMathPoint2D(std::min(m_Origin.x, m_Vertices[k + 1].x), std::min(m_Origin.y, m_Vertices[k + 1].y));
    }
    // A step of at least the mean length keeps the pieces to about two per segment on average:
    // lengths 1, 1 and 10 with distance 2 give step 4 and 1 + 1 + 3 pieces.
    m_Step = std::max(m_Distance, totalLength / double(m_NbSegments));
    // Half the distance on each side is enough: the midpoint between two points within m_Distance
    // lies in both widened boxes, so both segments are listed in its cell.
    const double halfWidth = 0.5 * m_Distance;
    m_Entries.reserve(4 * m_NbSegments);
    for (std::size_t k = 0; k < m_NbSegments; ++k) {
      const VELMathPoint2D& a = m_Vertices[k];
      const VELMathPoint2D& b = m_Vertices[k + 1];
      const double pieces = std::clamp(std::ceil(a.DistanceTo(b) / m_Step), 1.0, kMaxPiecesPerSegment);
      const int nbPieces = int(pieces);
      for (int p = 0; p < nbPieces; ++p) {
        // Neighbouring pieces compute their common end from the same parameter, so no gap opens
        // between them.
        const VELMathPoint2D u = p == 0 ? a : a.Lerp(b, double(p) / pieces);
        const VELMathPoint2D v = p + 1 == nbPieces ? b : a.Lerp(b, double(p + 1) / pieces);
        const std::int64_t x0 = ToCell(std::min(u.x, v.x) - halfWidth - m_Origin.x);
        const std::int64_t x1 = ToCell(std::max(u.x, v.x) + halfWidth - m_Origin.x);
        const std::int64_t y0 = ToCell(std::min(u.y, v.y) - halfWidth - m_Origin.y);
        const std::int64_t y1 = ToCell(std::max(u.y, v.y) + halfWidth - m_Origin.y);
        for (std::int64_t x = x0; x <= x1; ++x) {
          for (std::int64_t y = y0; y <= y1; ++y) m_Entries.push_back({x, y, std::uint32_t(k)});
        }
      }
    }
  }

  std::int64_t ToCell(double iOffset) const { return std::int64_t(std::floor(iOffset / m_Step)); }

  bool AreAdjacent(std::size_t i, std::size_t j) const {  // i < j
    return j == i + 1 || (m_IsClosed && i == 0 && j + 1 == m_NbSegments);
  }

  bool HasClosePairInCell(std::size_t iBegin, std::size_t iEnd) const {
    for (std::size_t a = iBegin; a < iEnd; ++a) {
      // Several pieces of one segment can list it repeatedly in a cell; the sort makes these
      // repeats consecutive.
      if (a > iBegin && m_Entries[a].m_Segment == m_Entries[a - 1].m_Segment) continue;
      for (std::size_t b = a + 1; b < iEnd; ++b) {
        const std::size_t i = m_Entries[a].m_Segment, j = m_Entries[b].m_Segment;
        if (i == j || AreAdjacent(i, j)) continue;
        if (AreClose(i, j)) return true;
      }
    }
    return false;
  }

  bool AreClose(std::size_t i, std::size_t j) const {
    const VELMathPoint2D &a = m_Vertices[i], &b = m_Vertices[i + 1], &c = m_Vertices[j], &d = m_Vertices[j + 1];
    // Must precede the distances: crossing segments can have all four ends far apart, while for
    // disjoint ones the shortest distance is reached at an end point.
    if (m_Intersector.Intersect(a, b, c, d) != VELPolySegmentIntersector2D::eNoIntersection) return true;
    const double limit = m_Distance * m_Distance;
    return ComputeSquaredDistanceToSegment(a, c, d) <= limit || ComputeSquaredDistanceToSegment(b, c, d) <= limit ||
           ComputeSquaredDistanceToSegment(c, a, b) <= limit || ComputeSquaredDistanceToSegment(d, a, b) <= limit;
  }

  // Held by reference, so the vertices must outlive the grid.
  const std::vector<VELMathPoint2D>& m_Vertices;
  std::size_t m_NbSegments;
  bool m_IsClosed;
  double m_Distance;
  VELPolySegmentIntersector2D m_Intersector;
  VELMathPoint2D m_Origin;
  double m_Step = 0.0;
  std::vector<CellEntry> m_Entries;
};

}  // namespace

bool HasCloseNonAdjacentSegments(const std::vector<VELMathPoint2D>& iVertices, bool iIsClosed, double iDistance) {
  if (iVertices.size() < 4) return false;  // at most two segments: they are adjacent
  ProximityGrid grid(iVertices, iIsClosed, iDistance);
  return grid.HasClosePair();
}

}  // namespace VELMfg::internal
