// The constrained triangulation engine: no new points, counter-clockwise triangles covering the
// face read even-odd, and the regulariser's flips.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "fixtures/PolygonFixtures.h"
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

namespace {

using namespace vel::triangulate2d;

struct Shape {
  std::vector<VELMathPoint2D> m_Points;
  std::vector<std::vector<int>> m_Loops;
};

/// Appends a loop of points; counter-clockwise unless iClockwise.
void AddLoop(Shape& ioShape, const std::vector<VELMathPoint2D>& iPoints, bool iClockwise = false) {
  std::vector<int> loop;
  for (const auto& p : iPoints) {
    loop.push_back(int(ioShape.m_Points.size()));
    ioShape.m_Points.push_back(p);
  }
  if (iClockwise) std::reverse(loop.begin(), loop.end());
  ioShape.m_Loops.push_back(loop);
}

using vel::testing::SquarePoints;

double TwiceArea(const Shape& iShape, const std::array<int, 3>& t) {
  const auto& a = iShape.m_Points[t[0]];
  return (iShape.m_Points[t[1]] - a) ^ (iShape.m_Points[t[2]] - a);
}

/// Area, orientation, no new point, and every point of the loops used.
void ExpectValidTriangulation(const Shape& iShape, const std::vector<std::array<int, 3>>& iTriangles, double iArea) {
  double area = 0.0;
  std::set<int> used;
  for (const auto& t : iTriangles) {
    EXPECT_GT(TwiceArea(iShape, t), 0.0) << "counter-clockwise and not flat";
    area += 0.5 * TwiceArea(iShape, t);
    for (int i : t) {
      EXPECT_GE(i, 0);
      EXPECT_LT(i, int(iShape.m_Points.size()));
      used.insert(i);
    }
  }
  EXPECT_NEAR(area, iArea, 1e-12 * std::max(1.0, iArea));
  EXPECT_EQ(used.size(), iShape.m_Points.size());
}

TEST(TriangulationEngine, RingHasTheAreaBetweenItsLoops) {
  Shape ring;
  AddLoop(ring, SquarePoints(0, 0, 10));
  AddLoop(ring, SquarePoints(3, 3, 4), true);
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoops(ring.m_Points, ring.m_Loops, {}, triangles), eTriangulationOk);
  EXPECT_EQ(triangles.size(), 8u);  // n + 2h - 2 for 8 points and one hole
  ExpectValidTriangulation(ring, triangles, 100.0 - 16.0);
}

TEST(TriangulationEngine, FaceWithManyHoles) {
  Shape face;
  AddLoop(face, SquarePoints(0, 0, 100));
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) AddLoop(face, SquarePoints(2 + 11.0 * i, 2 + 11.0 * j, 5), (i + j) % 2 == 0);
  }
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoops(face.m_Points, face.m_Loops, {}, triangles), eTriangulationOk);
  EXPECT_EQ(triangles.size(), face.m_Points.size() + 2 * 81 - 2);
  ExpectValidTriangulation(face, triangles, 10000.0 - 81 * 25.0);
}

TEST(TriangulationEngine, CollinearBoundaryPointsAreKept) {
  Shape face;
  AddLoop(face, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {0, 2}, {0, 1}});
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoops(face.m_Points, face.m_Loops, {}, triangles), eTriangulationOk);
  EXPECT_EQ(triangles.size(), 6u);
  ExpectValidTriangulation(face, triangles, 6.0);
}

TEST(TriangulationEngine, BadLoopsAreRefused) {
  struct Case {
    const char* m_Name;
    Shape m_Shape;
    int m_Code;
  };
  Shape crossing;  // a bow tie: its bars cross
  AddLoop(crossing, {{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  Shape duplicate;
  AddLoop(duplicate, {{0, 0}, {1, 0}, {1, 1}, {0, 0}});
  Shape flat;
  AddLoop(flat, {{0, 0}, {1, 0}, {2, 0}});
  Shape infinite;
  AddLoop(infinite, {{0, 0}, {INFINITY, 0}, {1, 1}});
  const Case cases[] = {{"Crossing", crossing, eTriangulationCrossingBars},
                        {"Duplicate", duplicate, eTriangulationDuplicatePoint},
                        {"Flat", flat, eTriangulationEmpty},
                        {"Infinite", infinite, eTriangulationNonFinite}};
  for (const Case& c : cases) {
    std::vector<std::array<int, 3>> triangles(1);
    EXPECT_EQ(TriangulateLoops(c.m_Shape.m_Points, c.m_Shape.m_Loops, {}, triangles), c.m_Code) << c.m_Name;
    EXPECT_TRUE(triangles.empty()) << c.m_Name;
  }
}

/// The diagonal of a convex quad, for each answer of the flip function.
TEST(TriangulationEngine, FlipFunctionIsHonoured) {
  Shape quad;  // nearly a square: the Delaunay diagonal is 0-2
  AddLoop(quad, {{0, 0}, {10, 0}, {10.5, 10}, {0, 10}});
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoops(quad.m_Points, quad.m_Loops, {}, triangles), eTriangulationOk);
  auto hasBar = [&](int a, int b) {
    for (const auto& t : triangles) {
      for (int k = 0; k < 3; ++k) {
        if ((t[k] == a && t[(k + 1) % 3] == b) || (t[k] == b && t[(k + 1) % 3] == a)) return true;
      }
    }
    return false;
  };
  const bool delaunayIs02 = hasBar(0, 2);
  for (int answer : {1, 0, -1}) {
    int calls = 0;
    const FlipFunction flip = [&](int a, int b, int c, int d) {
      ++calls;
      // (a, b, c) and (b, a, d) counter-clockwise.
      EXPECT_GT((quad.m_Points[b] - quad.m_Points[a]) ^ (quad.m_Points[c] - quad.m_Points[a]), 0.0);
      EXPECT_GT((quad.m_Points[a] - quad.m_Points[b]) ^ (quad.m_Points[d] - quad.m_Points[b]), 0.0);
      return calls == 1 ? answer : -1;  // only the first question flips
    };
    TriangulationOptions options;
    options.m_Flip = &flip;
    ASSERT_EQ(TriangulateLoops(quad.m_Points, quad.m_Loops, options, triangles), eTriangulationOk);
    EXPECT_GE(calls, 1);
    ExpectValidTriangulation(quad, triangles, 0.5 * (10 * 10 + 10.5 * 10));
    EXPECT_EQ(hasBar(0, 2), answer == 1 ? !delaunayIs02 : delaunayIs02) << "answer " << answer;
  }
  // With the Delaunay option, a flip asked once and then left to no opinion is undone.
  int calls = 0;
  const FlipFunction once = [&](int, int, int, int) { return ++calls == 1 ? 1 : 0; };
  TriangulationOptions options;
  options.m_Flip = &once;
  options.m_DelaunayOnNoOpinion = true;
  ASSERT_EQ(TriangulateLoops(quad.m_Points, quad.m_Loops, options, triangles), eTriangulationOk);
  EXPECT_EQ(hasBar(0, 2), delaunayIs02);
}

TEST(TriangulationEngine, FlipFunctionThatAlwaysFlipsEnds) {
  Shape face;
  AddLoop(face, {{0, 0}, {4, 0}, {5, 2}, {4, 4}, {0, 4}, {-1, 2}});
  const FlipFunction always = [](int, int, int, int) { return 1; };
  TriangulationOptions options;
  options.m_Flip = &always;
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoops(face.m_Points, face.m_Loops, options, triangles), eTriangulationOk);
  EXPECT_EQ(triangles.size(), 4u);
  ExpectValidTriangulation(face, triangles, 20.0);
}

}  // namespace
