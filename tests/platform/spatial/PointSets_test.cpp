// The point k-d tree and the 3D vertex partition against brute-force oracles, and refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "fixtures/MeshFixtures.h"
#include "spatial/VEL3DPointSetKDTree.h"
#include "spatial/VELPolySpatialPartitionOper.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

double SquaredDistance(const VELMathPoint& a, const VELMathPoint& b) {
  const VELMathVector d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

/// Points on a coarse lattice (many exact ties) plus random ones.
std::vector<VELMathPoint> LatticeAndRandomPoints(unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  std::vector<VELMathPoint> points;
  // The pattern repeats after 147 numbers (49 pairs of x and y, times 3 heights), so 300 points
  // hold each lattice place at least twice. Point 10 is (0, -1, 1), and so is point 157.
  for (int i = 0; i < 300; ++i) points.push_back({double(i % 7 - 3) * 0.5, double(i / 7 % 7 - 3) * 0.5, double(i % 3)});
  for (int i = 0; i < 700; ++i) points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
  return points;
}

TEST(PointSetKDTree, NearestAndWithinAgreeWithBruteForce) {
  const std::vector<VELMathPoint> points = LatticeAndRandomPoints(3);
  // The leaf size must not change an answer. 5000 exceeds the 1000 points, 1 asks for the finest
  // split.
  for (int leaf : {1, 10, 5000}) {
    SCOPED_TRACE(leaf);
    VEL3DPointSetKDTree tree(points, leaf);
    ASSERT_TRUE(tree.IsValid());
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coordinate(-2.5, 2.5);
    for (int q = 0; q < 500; ++q) {
      // Every fourth query sits exactly on a point. For q = 148 the same place is also held by
      // point 1, so the expected answer is 1 and not 148.
      const VELMathPoint query = q % 4 == 0 ? points[q] : VELMathPoint{coordinate(rng), coordinate(rng), coordinate(rng)};
      // The strict comparison keeps the first of several equally near points, so FindNearest has
      // to break ties towards the lowest number.
      int best = 0;
      for (int i = 1; i < static_cast<int>(points.size()); ++i)
        if (SquaredDistance(points[i], query) < SquaredDistance(points[best], query)) best = i;
      EXPECT_EQ(tree.FindNearest(query), best);
      std::vector<int> within, expected;
      // The limit is inclusive: 0.25 is 0.5 squared, exactly the gap between lattice neighbours in
      // x or y. Comparing whole vectors also demands ascending numbers without repeats.
      tree.FindWithin(query, 0.5, within);
      for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (SquaredDistance(points[i], query) <= 0.25) expected.push_back(i);
      EXPECT_EQ(within, expected);
    }
  }
}

TEST(PointSetKDTree, EmptyAndNonFinite) {
  VEL3DPointSetKDTree empty({}, 10);
  EXPECT_EQ(empty.FindNearest({0, 0, 0}), -1);
  VELRPLOutputCapture capture;
  VEL3DPointSetKDTree bad({{0, 0, 0}, {std::nan(""), 0, 0}}, 10);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(bad.FindNearest({0, 0, 0}), -1);
  // Points are counted from 0 in the message, so the NaN in the second one is reported as point 1.
  EXPECT_NE(capture.GetText().find("point 1"), std::string::npos);
}

TEST(SpatialPartition, GetVerticesAgreesWithBruteForceAndSeesVerticesOutsideTheBox) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(12);
  std::vector<int> ids;
  grid->GetVertexIds(ids);
  VELMathBox box({2, 2, -1}, {9, 9, 1});  // smaller than the grid: outer vertices go to border cells
  VELPolySpatialPartitionOper partition;
  ASSERT_EQ(partition.Init(box, 20, 20, 20), 0);
  ASSERT_EQ(partition.AddVertices(*grid, ids), 0);
  for (int v : ids) {
    VELMathPoint p;
    grid->GetVertexPosition(v, p);
    for (double distance : {0.0, 1.0, 1.5}) {
      std::vector<int> found, expected;
      // The last argument leaves vertex v out of its own answer, which the oracle mirrors with w
      // != v. The found numbers must also come in the order of GetVertexIds.
      partition.GetVertices(p, distance, found, v);
      for (int w : ids) {
        VELMathPoint q;
        grid->GetVertexPosition(w, q);
        if (w != v && SquaredDistance(p, q) <= distance * distance) expected.push_back(w);
      }
      EXPECT_EQ(found, expected) << "vertex " << v << " distance " << distance;
    }
  }
}

TEST(SpatialPartition, RefusesBadGridsAndVertices) {
  VELRPLOutputCapture capture;
  VELPolySpatialPartitionOper partition;
  EXPECT_EQ(partition.Init(VELMathBox(), 20, 20, 20), eKIBInvalidInput);
  EXPECT_EQ(partition.Init(VELMathBox({0, 0, 0}, {1, 1, 1}), 0, 20, 20), eKIBInvalidInput);
  EXPECT_EQ(partition.Init(VELMathBox({0, 0, 0}, {HUGE_VAL, 1, 1}), 2, 2, 2), eKIBInvalidInput);
  EXPECT_EQ(partition.AddVertex(1, {0, 0, 0}), eKIBInvalidInput);  // before Init
  ASSERT_EQ(partition.Init(VELMathBox({0, 0, 0}, {1, 1, 0}), 4, 4, 4), 0);  // a flat box is fine
  EXPECT_EQ(partition.AddVertex(1, {std::nan(""), 0, 0}), eKIBInvalidInput);
  // Vertex number 0 is refused although its position is good.
  EXPECT_EQ(partition.AddVertex(0, {0, 0, 0}), eKIBInvalidInput);
  const std::string text = capture.GetText();
  // Three refused Init calls and three refused AddVertex calls write one line each; the accepted
  // flat box writes none.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
  ASSERT_EQ(partition.AddVertex(7, {0.5, 0.5, 0}), 0);
  std::vector<int> found;
  // The query lies above the flat box by exactly the search distance, so both the outside position
  // and the inclusive limit are exercised.
  partition.GetVertices({0.5, 0.5, 0.0001}, 0.0001, found);
  EXPECT_EQ(found, std::vector<int>{7});
}

}  // namespace
