// The 2D spatial partition and its triangle-pixel iterator, against an exact integer oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "polygon2d/VELPolySpatialPartition2D.h"

namespace {

using Cell = std::pair<int, int>;  // (row, column): the iterator's order is row-major

// The cell size is the longer side divided by the requested count, 16 / 8 = 2, and the shorter
// side takes as many cells as cover it. An index is row * columns + column, so column 3 of row 2
// is 2 * 8 + 3 = 19. The box of row 2 ends at y = 6, beyond the partition's own 5.
TEST(SpatialPartition, CellsAreSquareAlongTheLongerSide) {
  const VELPolySpatialPartition2D partition(VELMathBox2D(0, 0, 16, 5), 8, 0.25);
  EXPECT_EQ(partition.GetCellSize(), 2.0);
  EXPECT_EQ(partition.GetNbCellsX(), 8);
  EXPECT_EQ(partition.GetNbCellsY(), 3) << "5 / 2 rounded up";
  EXPECT_EQ(partition.GetNbCells(), 24);
  EXPECT_EQ(partition.GetTolerance(), 0.25);
  EXPECT_EQ(partition.GetCellIndex(3, 2), 19);
  EXPECT_EQ(partition.GetCellBox(1, 2), VELMathBox2D(2, 4, 4, 6));

  // Here y is the longer side: 10 / 5 gives cells of size 2, and the width of 1 fits in one
  // column.
  const VELPolySpatialPartition2D tall(VELMathBox2D(0, 0, 1, 10), 5, 0.0);
  EXPECT_EQ(tall.GetNbCellsX(), 1);
  EXPECT_EQ(tall.GetNbCellsY(), 5);
  const VELPolySpatialPartition2D none(VELMathBox2D(0, 0, 4, 4), 0, 0.0);
  EXPECT_EQ(none.GetNbCells(), 1) << "at least one cell";
}

// Cells are half-open for points: (-0.5 + 1) / 0.5 = 1 puts -0.5 in column 1, not 0. The high
// corner (1, 1) would give 4 and is clamped to 3. The largest double below zero must give column 1
// although adding 1 to it rounds to 1, so a plain division would answer 2. A NaN coordinate goes
// to cell 0 without disturbing the other axis.
TEST(SpatialPartition, APointBelongsToTheCellOfItsLowSidesAndOutsidePointsAreClamped) {
  const VELPolySpatialPartition2D partition(VELMathBox2D(-1, -1, 1, 1), 4, 0.0);  // cell size 0.5
  struct PointCase {
    VELMathPoint2D Point;
    int Column, Row;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const PointCase& c : {PointCase{{-1, -1}, 0, 0}, PointCase{{-0.5, -0.5}, 1, 1}, PointCase{{0, 0}, 2, 2},
                             PointCase{{std::nextafter(0.0, -1.0), 0.5}, 1, 3}, PointCase{{1, 1}, 3, 3},
                             PointCase{{-7, 0.25}, 0, 2}, PointCase{{7, -7}, 3, 0}, PointCase{{nan, 0.9}, 0, 3}}) {
    // Starting at -1, which no cell has, reveals an output that was never written.
    int column = -1, row = -1;
    partition.GetCellOfPoint(c.Point, column, row);
    EXPECT_EQ(column, c.Column) << c.Point.x << ", " << c.Point.y;
    EXPECT_EQ(row, c.Row) << c.Point.x << ", " << c.Point.y;
  }
  int cl, rl, ch, rh;
  // The outputs are low column, low row, high column, high row, both ends included. Without a
  // margin, 0.8 / 0.5 and 1.2 / 0.5 give cells 1 to 2. A margin of 0.5 widens the box to
  // -0.7..0.7, hence 0 to 3.
  partition.GetCellRange(VELMathBox2D(-0.2, -0.2, 0.2, 0.2), 0.0, cl, rl, ch, rh);
  EXPECT_EQ((std::array<int, 4>{cl, rl, ch, rh}), (std::array<int, 4>{1, 1, 2, 2}));
  partition.GetCellRange(VELMathBox2D(-0.2, -0.2, 0.2, 0.2), 0.5, cl, rl, ch, rh);
  EXPECT_EQ((std::array<int, 4>{cl, rl, ch, rh}), (std::array<int, 4>{0, 0, 3, 3}));
  // A box starting on a cell bound touches the closed cell below the bound too.
  partition.GetCellRange(VELMathBox2D(0, 0.5, 0.2, 0.7), 0.0, cl, rl, ch, rh);
  // As a point, x = 0 belongs to column 2 and y = 0.5 to row 3, yet the range starts one lower on
  // both axes. Ranges treat cells as closed so that shapes meeting exactly on a bound get a common
  // cell.
  EXPECT_EQ((std::array<int, 4>{cl, rl, ch, rh}), (std::array<int, 4>{1, 2, 2, 3}));
}

// An empty, an infinite and a single-point box have no usable side to divide. They yield one cell
// of size 0, and the iterator must give that cell for a finite triangle without dividing by the
// size.
TEST(SpatialPartition, DegenerateBoxesGiveOneCell) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const VELMathBox2D& box : {VELMathBox2D(), VELMathBox2D(0, 0, inf, 1), VELMathBox2D(2, 3, 2, 3)}) {
    const VELPolySpatialPartition2D partition(box, 100, 0.0);
    EXPECT_EQ(partition.GetNbCells(), 1);
    EXPECT_EQ(partition.GetCellSize(), 0.0);
    const VELPolySpatialPartitionTrianglePixelIter2D pixels(partition, {0, 0}, {5, 0}, {0, 5});
    ASSERT_EQ(pixels.GetNbCells(), 1);
    EXPECT_EQ(pixels.GetCellIndex(), 0);
  }
  // The opposite case: a sound partition and a corner that is not finite. Such a triangle covers
  // no cell at all, so the iterator starts at its end.
  const VELPolySpatialPartition2D partition(VELMathBox2D(0, 0, 1, 1), 4, 0.0);
  const VELPolySpatialPartitionTrianglePixelIter2D notFinite(partition, {0, 0}, {std::nan(""), 0}, {0, 1});
  EXPECT_TRUE(notFinite.IsAtEnd());
}

// ---- exact oracle ----------------------------------------------------------------------------

using I64 = std::int64_t;
// Integer coordinates keep the oracle free of rounding. With bounds of 2^20, coordinate
// differences stay near 2^21 and their products near 2^42, far inside 64 bits.
struct P {
  I64 x, y;
};

int Sign(I64 v) { return (v > 0) - (v < 0); }
// Gives 1 when c lies left of the line from a to b, -1 when right and 0 when collinear: (0,0),
// (1,0), (0,1) gives 1.
int Orient(P a, P b, P c) { return Sign((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)); }
// Being collinear is not enough, so q must also lie within the segment's box. When a equals b,
// Orient is 0 for any q and the box test alone leaves just q equal to a, so point-like segments
// work too.
bool OnSegment(P a, P b, P q) {
  return Orient(a, b, q) == 0 && std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
         q.y <= std::max(a.y, b.y);
}
// Strictly opposite signs on both sides mean a true crossing. Touching ends and collinear overlaps
// give a zero sign and are caught by the four end tests instead.
bool SegmentsMeet(P a, P b, P c, P d) {
  const int o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return OnSegment(a, b, c) || OnSegment(a, b, d) || OnSegment(c, d, a) || OnSegment(c, d, b);
}
// Closed triangle (possibly degenerate) against a closed rectangle.
bool TriangleMeetsRectangle(const std::array<P, 3>& t, I64 x0, I64 y0, I64 x1, I64 y1) {
  // Two closed shapes meet if a triangle vertex is in the rectangle, a rectangle corner is in the
  // triangle, or two sides meet. The cheap vertex test comes first.
  for (const P& p : t) {
    if (x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1) return true;
  }
  const std::array<P, 4> corners = {P{x0, y0}, P{x1, y0}, P{x1, y1}, P{x0, y1}};
  const int area = Orient(t[0], t[1], t[2]);
  // A flat triangle must skip the corner test: with area 0 each product is 0 and any corner would
  // count as inside. Its sides are still compared below.
  if (area != 0) {
    for (const P& c : corners) {
      const int a = Orient(t[0], t[1], c), b = Orient(t[1], t[2], c), d = Orient(t[2], t[0], c);
      // Multiplying by the area's sign makes the test the same for both turning directions.
      if (a * area >= 0 && b * area >= 0 && d * area >= 0) return true;
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 4; ++k) {
      if (SegmentsMeet(t[i], t[(i + 1) % 3], corners[k], corners[(k + 1) % 4])) return true;
    }
  }
  return false;
}

// The cells of the grid over (0,0)-(16,8) with `cells` cells along x (integer cell bounds),
// outer cells stretched to cover everything beyond the box.
std::vector<Cell> OracleCells(const VELPolySpatialPartition2D& iPartition, const std::array<P, 3>& iTriangle) {
  const I64 far = 1 << 20;
  // The cast loses nothing for the counts used, since 16 divided by 1, 2, 4, 8 or 16 is whole.
  const I64 size = static_cast<I64>(iPartition.GetCellSize());
  std::vector<Cell> cells;
  // Rows outside and columns inside repeat the iterator's order, as the results are compared as
  // sequences. A cell given twice or out of order therefore fails as well as a wrong one.
  for (int row = 0; row < iPartition.GetNbCellsY(); ++row) {
    for (int column = 0; column < iPartition.GetNbCellsX(); ++column) {
      const I64 x0 = column == 0 ? -far : column * size;
      const I64 x1 = column == iPartition.GetNbCellsX() - 1 ? far : (column + 1) * size;
      const I64 y0 = row == 0 ? -far : row * size;
      const I64 y1 = row == iPartition.GetNbCellsY() - 1 ? far : (row + 1) * size;
      if (TriangleMeetsRectangle(iTriangle, x0, y0, x1, y1)) cells.push_back({row, column});
    }
  }
  return cells;
}

// Leaves the iterator at its end, and Reset lets it be walked whatever its position was.
std::vector<Cell> IteratedCells(VELPolySpatialPartitionTrianglePixelIter2D& ioPixels) {
  std::vector<Cell> cells;
  for (ioPixels.Reset(); !ioPixels.IsAtEnd(); ioPixels.Next()) cells.push_back({ioPixels.GetRow(), ioPixels.GetColumn()});
  return cells;
}

TEST(SpatialPartitionTrianglePixels, CoverExactlyTheCellsTheClosedTriangleMeets) {
  const unsigned seed = 4242u;
  std::mt19937 random(seed);
  // The range goes beyond the 16 by 8 box on all sides, so the stretched outer cells are exercised
  // too.
  std::uniform_int_distribution<int> coordinate(-3, 19);
  std::uniform_int_distribution<int> coin(0, 3);
  int nonTrivial = 0;
  for (unsigned cellsAlongX : {1u, 2u, 4u, 8u, 16u}) {
    const VELPolySpatialPartition2D partition(VELMathBox2D(0, 0, 16, 8), cellsAlongX, 0.0);
    for (int i = 0; i < 400; ++i) {
      std::array<P, 3> t;
      for (P& p : t) p = {coordinate(random), coordinate(random)};
      // Integer division drops halves, so the midpoint may miss the segment: (0,0) and (3,2) give
      // (1,1), which is off the line. That leaves thin triangles among the flat ones.
      if (coin(random) == 0) t[2] = {(t[0].x + t[1].x) / 2, (t[0].y + t[1].y) / 2};  // often collinear
      if (coin(random) == 0) t[1] = t[0];                                          // a segment or a point
      VELPolySpatialPartitionTrianglePixelIter2D pixels(
          partition, {double(t[0].x), double(t[0].y)}, {double(t[1].x), double(t[1].y)}, {double(t[2].x), double(t[2].y)});
      const std::vector<Cell> got = IteratedCells(pixels);
      ASSERT_EQ(got, OracleCells(partition, t))
          << "seed " << seed << " cells " << cellsAlongX << " triangle (" << t[0].x << "," << t[0].y << ") (" << t[1].x
          << "," << t[1].y << ") (" << t[2].x << "," << t[2].y << ")";
      // Read after the walk has ended, so this must be the total count and not the cells still to
      // come.
      EXPECT_EQ(pixels.GetNbCells(), static_cast<int>(got.size()));
      // Counts draws covering several cells but not the whole grid. With one cell along x the grid
      // has a single cell and adds nothing here.
      nonTrivial += got.size() > 1 && static_cast<int>(got.size()) < partition.GetNbCells() ? 1 : 0;
    }
  }
  EXPECT_GT(nonTrivial, 500) << "the draw must cover partial coverings";
}

// A search that compares only triangles found in the same cell would miss a touching pair without
// a common cell, so sharing must hold for any cell size.
TEST(SpatialPartitionTrianglePixels, TouchingTrianglesShareACellWhateverTheCellCount) {
  // Pairs meeting at one point only: a shared vertex, a vertex on the other's bar, and a
  // vertex exactly on a cell bound.
  struct Pair {
    std::array<VELMathPoint2D, 3> A, B;
  };
  const std::vector<Pair> pairs = {
      {{{{0, 0}, {4, 0}, {4, 4}}}, {{{4, 4}, {8, 4}, {8, 8}}}},
      {{{{0, 0}, {8, 0}, {0, 8}}}, {{{4, 4}, {12, 4}, {12, 12}}}},
      {{{{1, 1}, {2, 1}, {1, 2}}}, {{{2, 1}, {9, 0.5}, {9, 7.5}}}},
      {{{{0.5, 0.5}, {4, 0.5}, {0.5, 4}}}, {{{4, 0.5}, {4, 7}, {15, 7}}}},
  };
  // Counts such as 3 and 7 give sizes like 16 / 3 that a double can't hold exactly, so cell bounds
  // are rounded. With 16 cells the size is 1 and contact points such as (4, 4) fall exactly on
  // bounds.
  for (unsigned cells : {1u, 3u, 7u, 16u, 100u, 1000u}) {
    const VELPolySpatialPartition2D partition(VELMathBox2D(0, 0, 16, 8), cells, 0.0);
    for (const Pair& pair : pairs) {
      VELPolySpatialPartitionTrianglePixelIter2D a(partition, pair.A[0], pair.A[1], pair.A[2]);
      VELPolySpatialPartitionTrianglePixelIter2D b(partition, pair.B[0], pair.B[1], pair.B[2]);
      std::set<int> cellsOfA;
      for (; !a.IsAtEnd(); a.Next()) cellsOfA.insert(a.GetCellIndex());
      bool shared = false;
      for (; !b.IsAtEnd(); b.Next()) shared = shared || cellsOfA.count(b.GetCellIndex()) > 0;
      EXPECT_TRUE(shared) << cells << " cells";
    }
  }
}

// Cells have size 1. The triangle's box 5.25..5.75 lies in cell 5, and a margin of 0.5 makes it
// 4.75..6.25, which reaches cells 4 to 6 on both axes. The cell at (6, 6) is about 0.71 from the
// slanted side but still counts, so the margin is not a plain distance to the triangle.
TEST(SpatialPartitionTrianglePixels, AMarginAddsTheNearbyCells) {
  const VELPolySpatialPartition2D partition(VELMathBox2D(0, 0, 16, 16), 16, 0.0);
  VELPolySpatialPartitionTrianglePixelIter2D tight(partition, {5.25, 5.25}, {5.75, 5.25}, {5.25, 5.75});
  ASSERT_EQ(tight.GetNbCells(), 1);
  EXPECT_EQ(tight.GetCellIndex(), partition.GetCellIndex(5, 5));
  VELPolySpatialPartitionTrianglePixelIter2D grown(partition, {5.25, 5.25}, {5.75, 5.25}, {5.25, 5.75}, 0.5);
  std::set<int> cells;
  for (; !grown.IsAtEnd(); grown.Next()) cells.insert(grown.GetCellIndex());
  EXPECT_EQ(cells.size(), 9u) << "the eight neighbours lie within 0.5 of the triangle's box";
  EXPECT_TRUE(cells.count(partition.GetCellIndex(5, 5)));
}

}  // namespace
