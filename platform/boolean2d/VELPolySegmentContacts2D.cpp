// Exact contacts between the segments of a result, found through a uniform grid of boxes.
#include "boolean2d/VELPolySegmentContacts2D.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Gmpq.h>
#include <CGAL/Interval_nt.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vel::boolean2d {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// Strictly between a and b on the line through them (r already known collinear with them).
bool IsStrictlyInside(const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& r) {
  if (a.x != b.x) return (a.x < r.x && r.x < b.x) || (b.x < r.x && r.x < a.x);
  return (a.y < r.y && r.y < b.y) || (b.y < r.y && r.y < a.y);
}

// Up to this many segments every pair is tested (fewer than 500 box tests): cheaper than the grid.
constexpr size_t kFewSegments = 32;
// Up to this many, the boxes sorted along x and scanned (see below); beyond, a uniform grid.
constexpr size_t kSortedSweepSegments = 256;

struct Box {
  double m_MinX, m_MinY, m_MaxX, m_MaxY;
};

inline bool Apart(const Box& a, const Box& b) {
  return a.m_MaxX < b.m_MinX || b.m_MaxX < a.m_MinX || a.m_MaxY < b.m_MinY || b.m_MaxY < a.m_MinY;
}

// Shewchuk's first filter for the turn p, q, r: the rounded determinant's sign is right when its
// magnitude exceeds (3 + 16 eps) eps times the sum of the products' magnitudes (no underflow
// here: the sum is checked to be well above the smallest normal). +1 or -1 when that decides,
// 0 when it does not (the exact predicate must).
inline int QuickOrientation(const VELMathPoint2D& p, const VELMathPoint2D& q, const VELMathPoint2D& r) {
  constexpr double kEpsilon = 0x1p-53;
  constexpr double kBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  const double left = (p.x - r.x) * (q.y - r.y), right = (p.y - r.y) * (q.x - r.x);
  const double determinant = left - right, sum = std::abs(left) + std::abs(right);
  if (sum > 1e-280 && sum < 1e280) {
    if (determinant > kBound * sum) return 1;
    if (-determinant > kBound * sum) return -1;
  }
  return 0;
}

// True when both ends of segment (c, d) lie strictly on one side of the line through (a, b), as
// the filter alone decides: then the segments cannot meet at all (nor share an end, whose turn
// is zero). False means only "maybe".
inline bool SurelyApart(const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& c, const VELMathPoint2D& d) {
  const int first = QuickOrientation(a, b, c);
  return first != 0 && first == QuickOrientation(a, b, d);
}

// A static filter for the turns among points that all lie in one box: every coordinate
// difference is at most the box's larger side D, so the rounding of the determinant above is
// at most (3 + 16 eps) eps (|left| + |right|) <= 6.0001 eps D^2 (Shewchuk). The bound held is
// 8 eps D^2; +inf (no turn decided) where D^2 comes near under- or overflow, whose errors that
// bound does not cover.
struct StaticTurnFilter {
  double m_Bound = INFINITY;
  explicit StaticTurnFilter(const Box& iBox) {
    const double side = std::max(iBox.m_MaxX - iBox.m_MinX, iBox.m_MaxY - iBox.m_MinY) * (1 + 0x1p-50);
    if (side > 1e-120 && side < 1e120) m_Bound = 8 * 0x1p-53 * side * side;
  }
  // +1 or -1 when the rounded determinant decides the turn p, q, r alone, else 0.
  int Turn(const VELMathPoint2D& p, const VELMathPoint2D& q, const VELMathPoint2D& r) const {
    const double determinant = (p.x - r.x) * (q.y - r.y) - (p.y - r.y) * (q.x - r.x);
    return determinant > m_Bound ? 1 : (determinant < -m_Bound ? -1 : 0);
  }
};

}  // namespace

int Orientation2D(const VELMathPoint2D& p, const VELMathPoint2D& q, const VELMathPoint2D& r) {
  const int quick = QuickOrientation(p, q, r);
  if (quick != 0) return quick;
  return int(CGAL::orientation(Kernel::Point_2(p.x, p.y), Kernel::Point_2(q.x, q.y), Kernel::Point_2(r.x, r.y)));
}

void FindSegmentContacts2D(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::pair<int, int>>& iSegments,
                           bool iStopAtFirst, SegmentContacts2D& oContacts) {
  oContacts = SegmentContacts2D();
  const size_t n = iSegments.size();
  if (n < 2) return;
  // Scratch tables of plain values, written before they are read: not zeroed first.
  const std::unique_ptr<Box[]> boxes = std::make_unique_for_overwrite<Box[]>(n);
  Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (size_t s = 0; s < n; ++s) {
    const VELMathPoint2D& a = iPoints[size_t(iSegments[s].first)];
    const VELMathPoint2D& b = iPoints[size_t(iSegments[s].second)];
    boxes[s] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    all = {std::min(all.m_MinX, boxes[s].m_MinX), std::min(all.m_MinY, boxes[s].m_MinY),
           std::max(all.m_MaxX, boxes[s].m_MaxX), std::max(all.m_MaxY, boxes[s].m_MaxY)};
  }
  bool stop = false;
  const auto test = [&](size_t s, size_t t) {
    if (Apart(boxes[s], boxes[t])) return;
    const int ends[2][2] = {{iSegments[s].first, iSegments[s].second}, {iSegments[t].first, iSegments[t].second}};
    const bool sharedStart = ends[1][0] == ends[0][0] || ends[1][0] == ends[0][1];
    const bool sharedEnd = ends[1][1] == ends[0][0] || ends[1][1] == ends[0][1];
    if (sharedStart && sharedEnd) {
      oContacts.m_Duplicates.emplace_back(int(s), int(t));
      stop = iStopAtFirst;
      return;
    }
    const VELMathPoint2D* p[2][2] = {{&iPoints[size_t(ends[0][0])], &iPoints[size_t(ends[0][1])]},
                                     {&iPoints[size_t(ends[1][0])], &iPoints[size_t(ends[1][1])]}};
    if (sharedStart || sharedEnd) {
      // Neighbours along a loop (the common pair): they meet elsewhere only when collinear,
      // each free end then possibly inside the other segment.
      const int free1 = sharedStart ? 1 : 0;
      const int shared0 = ends[0][0] == ends[1][1 - free1] ? 0 : 1;
      if (Orientation2D(*p[0][0], *p[0][1], *p[1][free1]) != 0) return;
      const VELMathPoint2D& free0 = *p[0][1 - shared0];
      if (IsStrictlyInside(*p[0][0], *p[0][1], *p[1][free1])) oContacts.m_Splits.emplace_back(int(s), ends[1][free1]);
      if (IsStrictlyInside(*p[1][0], *p[1][1], free0)) oContacts.m_Splits.emplace_back(int(t), ends[0][1 - shared0]);
      stop = iStopAtFirst && !oContacts.m_Splits.empty();
      return;
    }
    int o[2][2];  // o[k][e]: end e of segment 1-k against the line of segment k
    for (int k = 0; k < 2; ++k) {
      for (int e = 0; e < 2; ++e) o[k][e] = Orientation2D(*p[k][0], *p[k][1], *p[1 - k][e]);
      if (o[k][0] * o[k][1] > 0) return;  // one segment wholly on one side of the other's line
    }
    bool found = false;
    const size_t segment[2] = {s, t};
    for (int k = 0; k < 2; ++k)
      for (int e = 0; e < 2; ++e) {
        const int end = ends[1 - k][e];
        if (o[k][e] != 0) continue;
        if (!IsStrictlyInside(*p[k][0], *p[k][1], *p[1 - k][e])) continue;
        oContacts.m_Splits.emplace_back(int(segment[k]), end);
        found = true;
      }
    if (!found && o[0][0] * o[0][1] < 0 && o[1][0] * o[1][1] < 0) {
      oContacts.m_Crossing = true;
      found = true;
    }
    stop = found && iStopAtFirst;
  };
  const auto finish = [&] {
    std::sort(oContacts.m_Splits.begin(), oContacts.m_Splits.end());
    oContacts.m_Splits.erase(std::unique(oContacts.m_Splits.begin(), oContacts.m_Splits.end()), oContacts.m_Splits.end());
  };
  if (n <= kFewSegments) {  // a small loop (a laser sweep's outline): every pair, no grid to build
    for (size_t s = 0; s < n && !stop; ++s)
      for (size_t t = s + 1; t < n && !stop; ++t) test(s, t);
    finish();
    return;
  }
  if (n <= kSortedSweepSegments) {
    // A few hundred segments (a small Boolean's result): the boxes split into two bands at
    // mid-height (a box reaching both lies in both), each band's boxes ordered by their low x
    // once, then each against the later ones until their low x passes its high x. Cheaper here
    // than building cells; the bands halve the boxes met along x on a polygon around a centre
    // (a star's long bars near its left and right sides lie in one band) while few boxes reach
    // both. A pair of boxes that both reach both bands is tested in the lower one only; a pair is
    // tested as (lower index, higher index), as the grid does. Each band's boxes are copied in
    // x order behind a sentinel (low x +inf), so that the inner loop reads one array front to
    // back and stops on the x test alone.
    const double middle = all.m_MinY + (all.m_MaxY - all.m_MinY) / 2;
    struct Key {
      double m_MinX;
      uint32_t m_Segment;
    };
    const size_t nbKeys = 2 * n;  // the lower band from the front, the upper one from the back
    const std::unique_ptr<Key[]> keys = std::make_unique_for_overwrite<Key[]>(nbKeys);
    size_t nbLower = 0, firstUpper = nbKeys;
    for (size_t s = 0; s < n; ++s) {
      if (boxes[s].m_MinY <= middle) keys[nbLower++] = {boxes[s].m_MinX, uint32_t(s)};
      if (boxes[s].m_MaxY > middle) keys[--firstUpper] = {boxes[s].m_MinX, uint32_t(s)};
    }
    struct Entry {
      Box m_Box;
      uint32_t m_Segment;
    };
    // Each band followed by a sentinel.
    const std::unique_ptr<Entry[]> sorted = std::make_unique_for_overwrite<Entry[]>(nbLower + (nbKeys - firstUpper) + 2);
    const StaticTurnFilter filter(all);
    const size_t bandBegin[2] = {0, firstUpper}, bandEnd[2] = {nbLower, nbKeys};
    for (size_t band = 0; band < 2 && !stop; ++band) {
      Key* const begin = &keys[bandBegin[band]];
      Key* const end = &keys[0] + bandEnd[band];
      std::sort(begin, end, [](const Key& a, const Key& b) { return a.m_MinX < b.m_MinX; });
      Entry* const first = &sorted[band == 0 ? 0 : nbLower + 1];
      const size_t count = bandEnd[band] - bandBegin[band];
      for (size_t i = 0; i < count; ++i) first[i] = {boxes[begin[i].m_Segment], begin[i].m_Segment};
      first[count].m_Box.m_MinX = INFINITY;
      for (size_t i = 0; i + 1 < count && !stop; ++i) {
        const Box box = first[i].m_Box;
        const size_t s = first[i].m_Segment;
        // In the upper band, a box reaching below the middle met the lower band's boxes there.
        const bool skipLowerReaching = band == 1 && box.m_MinY <= middle;
        const int s0 = iSegments[s].first, s1 = iSegments[s].second;
        for (const Entry* other = &first[i + 1]; other->m_Box.m_MinX <= box.m_MaxX; ++other) {
          if (other->m_Box.m_MaxY < box.m_MinY || box.m_MaxY < other->m_Box.m_MinY) continue;
          if (skipLowerReaching && other->m_Box.m_MinY <= middle) continue;  // tested in the lower band
          const size_t t = other->m_Segment;
          const int t0 = iSegments[t].first, t1 = iSegments[t].second;
          // Neighbours along a loop share one end: they meet elsewhere only when collinear, so
          // a decided turn of the other segment's free end against this one's line drops the
          // pair. Others are dropped when one lies wholly on one side of the other's line. The
          // static filter decides first (every point lies in the box of all), then the one per
          // turn; what neither decides goes to the exact test.
          const VELMathPoint2D &a = iPoints[size_t(s0)], &b = iPoints[size_t(s1)];
          const bool sharesStart = t0 == s0 || t0 == s1, sharesEnd = t1 == s0 || t1 == s1;
          if (sharesStart != sharesEnd) {
            const VELMathPoint2D& free = iPoints[size_t(sharesStart ? t1 : t0)];
            if (filter.Turn(a, b, free) != 0 || QuickOrientation(a, b, free) != 0) continue;
          } else if (!sharesStart) {
            const VELMathPoint2D &c = iPoints[size_t(t0)], &d = iPoints[size_t(t1)];
            const int side = filter.Turn(a, b, c);
            if (side != 0 && side == filter.Turn(a, b, d)) continue;
            if (SurelyApart(a, b, c, d)) continue;
          }
          test(std::min(s, t), std::max(s, t));
          if (stop) break;
        }
      }
    }
    finish();
    return;
  }
  // About two cells per segment, square cells over the box of all segments.
  const double width = std::max(all.m_MaxX - all.m_MinX, 0.0), height = std::max(all.m_MaxY - all.m_MinY, 0.0);
  const double target = 2.0 * double(n);
  const double cell = std::max({std::sqrt(width * height / target), width / target, height / target, 1e-300});
  const int64_t columns = std::max<int64_t>(1, std::min<int64_t>(int64_t(width / cell) + 1, int64_t(target)));
  const int64_t rows = std::max<int64_t>(1, std::min<int64_t>(int64_t(height / cell) + 1, int64_t(target)));
  const double inverse = 1.0 / cell;
  const auto column = [&](double x) { return std::clamp<int64_t>(int64_t((x - all.m_MinX) * inverse), 0, columns - 1); };
  const auto row = [&](double y) { return std::clamp<int64_t>(int64_t((y - all.m_MinY) * inverse), 0, rows - 1); };
  // The cells each segment passes through, listed segment by segment: per column of its box,
  // the rows between its heights at the column's sides, widened by a margin that covers the
  // rounding of those heights and of the column sides (a few ulps of the coordinates, times the
  // slope for the sides), so that rounding only adds cells, never drops one.
  const auto ulp = [](double v) { return std::nextafter(v, INFINITY) - v; };
  const double xUncertainty = 8 * ulp(std::max({std::abs(all.m_MinX), std::abs(all.m_MaxX), width}));
  const double yUncertainty = 8 * ulp(std::max({std::abs(all.m_MinY), std::abs(all.m_MaxY), height}));
  std::vector<uint32_t> firstCellOf(n + 1, 0), cellsOf;
  cellsOf.reserve(8 * n);  // segments of a Boolean's result pass through a few cells each
  for (size_t s = 0; s < n; ++s) {
    const Box& box = boxes[s];
    const int64_t c0 = column(box.m_MinX), c1 = column(box.m_MaxX);
    if (c0 == c1) {
      for (int64_t r = row(box.m_MinY), r1 = row(box.m_MaxY); r <= r1; ++r) cellsOf.push_back(uint32_t(r * columns + c0));
    } else {
      const VELMathPoint2D& a = iPoints[size_t(iSegments[s].first)];
      const VELMathPoint2D& b = iPoints[size_t(iSegments[s].second)];
      const double slope = (b.y - a.y) / (b.x - a.x);
      const double margin = 1e-6 * cell + yUncertainty + std::abs(slope) * xUncertainty;
      double y0 = a.y + (box.m_MinX - a.x) * slope;
      for (int64_t c = c0; c <= c1; ++c) {
        const double x1 = std::min(box.m_MaxX, all.m_MinX + double(c + 1) * cell);
        const double y1 = a.y + (x1 - a.x) * slope;
        const int64_t r1 = row(std::min(box.m_MaxY, std::max(y0, y1) + margin));
        for (int64_t r = row(std::max(box.m_MinY, std::min(y0, y1) - margin)); r <= r1; ++r)
          cellsOf.push_back(uint32_t(r * columns + c));
        y0 = y1;
      }
    }
    firstCellOf[s + 1] = uint32_t(cellsOf.size());
  }
  // The same entries by cell (counting sort: one flat table, no node per entry).
  std::vector<uint32_t> start(size_t(columns * rows) + 1, 0);
  for (uint32_t c : cellsOf) ++start[size_t(c) + 1];
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<uint32_t> entries(cellsOf.size()), at(start.begin(), start.end() - 1);
  for (size_t s = 0; s < n; ++s)
    for (uint32_t k = firstCellOf[s]; k < firstCellOf[s + 1]; ++k) entries[at[size_t(cellsOf[k])]++] = uint32_t(s);
  // Each segment against the later segments sharing one of its cells, each pair once (the
  // stamp remembers the last segment a partner was tested with). A cell lists its segments in
  // increasing order and segments come in that order, so the later ones of a cell are those
  // after the cell's cursor, which then steps past the segment.
  std::copy(start.begin(), start.end() - 1, at.begin());
  std::vector<uint32_t> stamp(n, uint32_t(-1));
  for (size_t s = 0; s < n && !stop; ++s)
    for (uint32_t k = firstCellOf[s]; k < firstCellOf[s + 1] && !stop; ++k) {
      const size_t c = cellsOf[k];
      // A segment lists a cell at most once: its cursor points at the segment itself.
      for (uint32_t i = ++at[c]; i < start[c + 1] && !stop; ++i) {
        const uint32_t t = entries[i];
        if (stamp[t] == uint32_t(s)) continue;
        stamp[t] = uint32_t(s);
        if (Apart(boxes[s], boxes[t])) continue;
        test(s, t);
      }
    }
  finish();
}

bool HasCoincidentPoints2D(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iIndices) {
  std::vector<VELMathPoint2D> positions;
  positions.reserve(iIndices.size());
  for (int i : iIndices) positions.push_back(iPoints[size_t(i)]);
  std::sort(positions.begin(), positions.end());
  return std::adjacent_find(positions.begin(), positions.end()) != positions.end();
}

int LoopOrientation2D(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iLoop) {
  {
    // A static filter first: each of the 2n products and 2n sums rounds with a relative error
    // of at most 2^-52 in any rounding mode, so the computed sum lies within about
    // (2n + 2) 2^-52 of the exact one, times the summed magnitudes of the products; the bound
    // below is (2n + 4) 2^-52 of the computed magnitudes. Only far from under- and overflow.
    double twiceArea = 0, magnitude = 0;
    for (size_t k = 0; k < iLoop.size(); ++k) {
      const VELMathPoint2D& s = iPoints[size_t(iLoop[k])];
      const VELMathPoint2D& t = iPoints[size_t(iLoop[k + 1 < iLoop.size() ? k + 1 : 0])];
      const double left = s.x * t.y, right = t.x * s.y;
      twiceArea += left - right;
      magnitude += std::abs(left) + std::abs(right);
    }
    if (magnitude > 1e-250 && magnitude < 1e250) {
      const double bound = (4.0 * double(iLoop.size()) + 8.0) * 0x1p-53 * magnitude;
      if (twiceArea > bound) return 1;
      if (twiceArea < -bound) return -1;
    }
  }
  {
    using Interval = CGAL::Interval_nt<false>;
    CGAL::Protect_FPU_rounding<true> protection;
    Interval area(0);
    for (size_t k = 0; k < iLoop.size(); ++k) {
      const VELMathPoint2D& s = iPoints[size_t(iLoop[k])];
      const VELMathPoint2D& t = iPoints[size_t(iLoop[(k + 1) % iLoop.size()])];
      area += Interval(s.x) * Interval(t.y) - Interval(t.x) * Interval(s.y);
    }
    if (area.inf() > 0) return 1;
    if (area.sup() < 0) return -1;
  }
  CGAL::Gmpq area(0);
  for (size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& s = iPoints[size_t(iLoop[k])];
    const VELMathPoint2D& t = iPoints[size_t(iLoop[(k + 1) % iLoop.size()])];
    area += CGAL::Gmpq(s.x) * CGAL::Gmpq(t.y) - CGAL::Gmpq(t.x) * CGAL::Gmpq(s.y);
  }
  return CGAL::sign(area);
}

}  // namespace vel::boolean2d
