// The 3D grid base: cells of points inside, outside and on cell faces, the cells near a point
// against a brute-force oracle, the visit query, flat boxes and refused grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "spatial/VELPolyBaseSpatialPartitionOper.h"
#include "stream/VELRPLOutputCapture.h"
#include "system/VELKIBErrorTypes.h"

namespace {

/// A point pool on the grid, as the callers build one: each cell that receives a point owns the
/// list of its point numbers; cells are made on first use.
class PointPool : public VELPolyBaseSpatialPartitionOper {
public:
  struct Cell : VELPolySpatialPartitionCell {
    std::vector<int> m_Points;
  };
  /// False when the point lies outside the box (it is not registered).
  bool Add(int iNumber, const VELMathPoint& iPoint) {
    const int cell = GetCellIndex(iPoint);
    if (cell < 0) return false;
    if (!GetCell(cell)) {
      m_Owned.push_back(std::make_unique<Cell>());
      SetCell(cell, m_Owned.back().get());
    }
    static_cast<Cell*>(GetCell(cell))->m_Points.push_back(iNumber);
    return true;
  }
  std::vector<int> Near(const VELMathPoint& iPoint, double iDistance) const {
    std::vector<VELPolySpatialPartitionCell*> cells;
    GetCellsNear(iPoint, iDistance, cells);
    std::vector<int> numbers;
    for (VELPolySpatialPartitionCell* cell : cells)
      for (int n : static_cast<Cell*>(cell)->m_Points) numbers.push_back(n);
    return numbers;
  }
  bool IsCellToVisit(const VELPolySpatialPartitionCell& iCell) const override {
    return !m_SkipSingles || static_cast<const Cell&>(iCell).m_Points.size() > 1;
  }
  bool m_SkipSingles = false;

private:
  std::vector<std::unique_ptr<Cell>> m_Owned;
};

TEST(BaseSpatialPartition, CellOfAPoint) {
  PointPool pool;
  ASSERT_EQ(pool.Init(VELMathBox({0, 0, 0}, {10, 20, 30}), 10, 10, 10), eKIBNoError);
  struct Case {
    VELMathPoint m_Point;
    int m_Cell, m_Clamped;
  } cases[] = {
      {{0, 0, 0}, 0, 0},
      {{1, 0, 0}, 1, 1},            // on a shared face: the upper cell
      {{0.99, 1.99, 2.99}, 0, 0},
      {{10, 20, 30}, 999, 999},     // the upper corner: the last cell
      {{5.5, 0, 0}, 5, 5},
      {{0, 2, 0}, 10, 10},
      {{0, 0, 3}, 100, 100},
      {{-0.1, 0, 0}, -1, 0},        // outside: no cell, or the nearest border cell
      {{11, 25, 31}, -1, 999},
      {{NAN, 0, 0}, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pool.GetCellIndex(c.m_Point), c.m_Cell) << c.m_Point.x << " " << c.m_Point.y << " " << c.m_Point.z;
    EXPECT_EQ(pool.GetClampedCellIndex(c.m_Point), c.m_Clamped) << c.m_Point.x;
  }
  const VELMathBox box = pool.GetCellBox(pool.GetCellNumber(3, 4, 5));
  EXPECT_EQ(box.GetLow(), VELMathPoint(3, 8, 15));
  EXPECT_EQ(box.GetHigh(), VELMathPoint(4, 10, 18));
}

// Every point within the distance is in a listed cell, whatever the distance and the point.
TEST(BaseSpatialPartition, CellsNearHoldEveryPointWithinTheDistance) {
  PointPool pool;
  ASSERT_EQ(pool.Init(VELMathBox({-1, -1, -1}, {1, 1, 1}), 10, 10, 10), eKIBNoError);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::vector<VELMathPoint> points;
  for (int k = 0; k < 2000; ++k) {
    points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    ASSERT_TRUE(pool.Add(k, points.back()));
  }
  for (double distance : {0.0, 0.001, 0.05, 0.2, 0.7}) {
    for (int q = 0; q < 50; ++q) {
      const VELMathPoint query(coordinate(random) * 1.2, coordinate(random) * 1.2, coordinate(random) * 1.2);
      std::vector<int> near = pool.Near(query, distance);
      std::sort(near.begin(), near.end());
      for (int k = 0; k < static_cast<int>(points.size()); ++k)
        if (points[k].SquareDistanceTo(query) <= distance * distance) {
          EXPECT_TRUE(std::binary_search(near.begin(), near.end(), k)) << k << " at " << distance;
        }
    }
    // A query at a point finds it at distance 0.
    const std::vector<int> atPoint = pool.Near(points[3], 0.0);
    EXPECT_NE(std::find(atPoint.begin(), atPoint.end(), 3), atPoint.end());
  }
}

TEST(BaseSpatialPartition, TheVisitQueryLeavesCellsOut) {
  PointPool pool;
  ASSERT_EQ(pool.Init(VELMathBox({0, 0, 0}, {4, 4, 4}), 4, 4, 4), eKIBNoError);
  pool.Add(1, {0.5, 0.5, 0.5});
  pool.Add(2, {1.5, 0.5, 0.5});
  pool.Add(3, {1.6, 0.5, 0.5});
  EXPECT_EQ(pool.Near({1, 0.5, 0.5}, 1.0), (std::vector<int>{1, 2, 3}));
  pool.m_SkipSingles = true;
  EXPECT_EQ(pool.Near({1, 0.5, 0.5}, 1.0), (std::vector<int>{2, 3}));
}

TEST(BaseSpatialPartition, FlatBoxesAndRefusedGrids) {
  PointPool flat;
  ASSERT_EQ(flat.Init(VELMathBox({0, 0, 2}, {4, 4, 2}), 4, 4, 4), eKIBNoError);
  EXPECT_TRUE(flat.Add(1, {1, 1, 2}));
  EXPECT_EQ(flat.Near({1, 1, 2.5}, 0.5), (std::vector<int>{1}));
  struct Case {
    VELMathBox m_Box;
    int m_X, m_Y, m_Z;
  } refused[] = {{VELMathBox(), 2, 2, 2},
                 {VELMathBox({0, 0, 0}, {1, 1, 1}), 0, 2, 2},
                 {VELMathBox({0, 0, 0}, {1, 1, 1}), 1 << 10, 1 << 10, 1 << 10},
                 {VELMathBox({0, 0, 0}, {INFINITY, 1, 1}), 2, 2, 2}};
  for (const Case& c : refused) {
    VELRPLOutputCapture capture;
    PointPool pool;
    EXPECT_EQ(pool.Init(c.m_Box, c.m_X, c.m_Y, c.m_Z), eKIBInvalidInput);
    EXPECT_FALSE(pool.IsInitialized());
    EXPECT_FALSE(pool.Add(1, {0.5, 0.5, 0.5}));
    EXPECT_TRUE(pool.Near({0.5, 0.5, 0.5}, 1.0).empty());
    EXPECT_NE(capture.GetText().find("eKIBInvalidInput"), std::string::npos);
  }
}

TEST(BaseSpatialPartition, PrintsACellOnOneLine) {
  PointPool pool;
  ASSERT_EQ(pool.Init(VELMathBox({0, 0, 0}, {2, 2, 2}), 2, 2, 2), eKIBNoError);
  VELRPLOutputCapture capture;
  pool.PrintCell(pool.GetCellNumber(1, 0, 1));
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("partition cell 5 (1, 0, 1) box (1, 0, 1) - (2, 1, 2) empty"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
