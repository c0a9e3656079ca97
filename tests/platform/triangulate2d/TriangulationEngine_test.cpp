// The constrained triangulation engine: no new points, counter-clockwise triangles covering the
// face read even-odd, and the regulariser's flips.
#include <gtest/gtest.h>

#include <algorithm>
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

// The refinement: a half disk whose arc has points 2.5e-3 apart and whose chord is a bar that
// may not be split. Without new points the co-circular arc points make flat triangles; refined,
// none is thinner than the bound, the region is the same, and the chord keeps its two points.
namespace {

struct RefinedShape {
  Shape m_Shape;
  std::vector<std::vector<char>> m_Splittable;
  double m_Area = 0.0;
};

RefinedShape DenseHalfDisk() {
  RefinedShape half;
  std::vector<VELMathPoint2D> points;
  const int chords = 628;  // of 2.5e-3 on the half circle of radius 0.5
  for (int k = 0; k <= chords; ++k) {
    const double angle = std::acos(-1.0) * k / chords;
    points.push_back({0.5 * std::cos(angle), 0.5 * std::sin(angle)});
  }
  AddLoop(half.m_Shape, points);
  half.m_Splittable.assign(1, std::vector<char>(points.size(), 1));
  half.m_Splittable[0].back() = 0;  // the chord, from the last point back to the first
  for (std::size_t k = 0; k < points.size(); ++k)
    half.m_Area += 0.5 * (points[k].x * points[(k + 1) % points.size()].y - points[k].y * points[(k + 1) % points.size()].x);
  return half;
}

VELMathPoint2D RefinedPoint(const Shape& iShape, const std::vector<VELMathPoint2D>& iAdded, int iIndex) {
  const auto index = static_cast<std::size_t>(iIndex);
  return index < iShape.m_Points.size() ? iShape.m_Points[index] : iAdded[index - iShape.m_Points.size()];
}

double SmallestHeight(const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& c) {
  const double longest = std::max({std::hypot(b.x - a.x, b.y - a.y), std::hypot(c.x - b.x, c.y - b.y),
                                   std::hypot(a.x - c.x, a.y - c.y)});
  return std::fabs((b - a) ^ (c - a)) / longest;
}

TEST(TriangulationEngineRefined, DenseArcGetsNoThinTriangleAndKeepsItsRegionAndFixedBar) {
  const RefinedShape half = DenseHalfDisk();
  const double bound = 1e-3;
  RefinementOptions options;
  options.m_MinHeight = bound;
  std::vector<VELMathPoint2D> added;
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoopsRefined(half.m_Shape.m_Points, half.m_Shape.m_Loops, half.m_Splittable, options, added,
                                    triangles),
            eTriangulationOk);
  EXPECT_FALSE(added.empty());
  double area = 0.0;
  int thin = 0;
  for (const auto& t : triangles) {
    const VELMathPoint2D a = RefinedPoint(half.m_Shape, added, t[0]);
    const VELMathPoint2D b = RefinedPoint(half.m_Shape, added, t[1]);
    const VELMathPoint2D c = RefinedPoint(half.m_Shape, added, t[2]);
    EXPECT_GT((b - a) ^ (c - a), 0.0) << "counter-clockwise and not flat";
    area += 0.5 * ((b - a) ^ (c - a));
    if (SmallestHeight(a, b, c) < bound) ++thin;
  }
  EXPECT_EQ(thin, 0);
  EXPECT_NEAR(area, half.m_Area, 1e-12);
  // No point on the chord: no added point has y = 0, and the chord is an edge of a triangle.
  for (const auto& p : added) EXPECT_GT(p.y, 0.0);
  const int first = half.m_Shape.m_Loops[0].front(), last = half.m_Shape.m_Loops[0].back();
  const bool chordKept = std::any_of(triangles.begin(), triangles.end(), [&](const auto& t) {
    for (int k = 0; k < 3; ++k)
      if (t[k] == last && t[(k + 1) % 3] == first) return true;
    return false;
  });
  EXPECT_TRUE(chordKept);
  // Deterministic.
  std::vector<VELMathPoint2D> addedAgain;
  std::vector<std::array<int, 3>> trianglesAgain;
  TriangulateLoopsRefined(half.m_Shape.m_Points, half.m_Shape.m_Loops, half.m_Splittable, options, addedAgain,
                          trianglesAgain);
  EXPECT_EQ(trianglesAgain, triangles);
  ASSERT_EQ(addedAgain.size(), added.size());
  for (std::size_t k = 0; k < added.size(); ++k) EXPECT_TRUE(addedAgain[k] == added[k]);
}

TEST(TriangulationEngineRefined, WithoutBoundOrBudgetItIsThePlainTriangulation) {
  const RefinedShape half = DenseHalfDisk();
  std::vector<std::array<int, 3>> plain;
  ASSERT_EQ(TriangulateLoops(half.m_Shape.m_Points, half.m_Shape.m_Loops, TriangulationOptions(), plain),
            eTriangulationOk);
  std::vector<VELMathPoint2D> added;
  std::vector<std::array<int, 3>> triangles;
  ASSERT_EQ(TriangulateLoopsRefined(half.m_Shape.m_Points, half.m_Shape.m_Loops, half.m_Splittable,
                                    RefinementOptions(), added, triangles),
            eTriangulationOk);
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(triangles, plain);
  // A budget bounds the points added; the region stays the loops'.
  RefinementOptions budget;
  budget.m_MinHeight = 1e-3;
  budget.m_MaxNewPoints = 5;
  ASSERT_EQ(TriangulateLoopsRefined(half.m_Shape.m_Points, half.m_Shape.m_Loops, half.m_Splittable, budget, added,
                                    triangles),
            eTriangulationOk);
  EXPECT_LE(added.size(), 5u);
  double area = 0.0;
  for (const auto& t : triangles) {
    const VELMathPoint2D a = RefinedPoint(half.m_Shape, added, t[0]);
    area += 0.5 * ((RefinedPoint(half.m_Shape, added, t[1]) - a) ^ (RefinedPoint(half.m_Shape, added, t[2]) - a));
  }
  EXPECT_NEAR(area, half.m_Area, 1e-12);
  // Bad loops get the plain triangulation's codes.
  Shape crossing;
  AddLoop(crossing, {{0, 0}, {1, 1}, {1, 0}, {0, 1}});
  EXPECT_EQ(TriangulateLoopsRefined(crossing.m_Points, crossing.m_Loops, {}, budget, added, triangles),
            eTriangulationCrossingBars);
  EXPECT_TRUE(triangles.empty());
  EXPECT_TRUE(added.empty());
}

}  // namespace
