// Exact point location in faces with holes, in polygons, and in point lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::testing;

namespace {

const VELPolyExactArithmetic kArithmetic(VELPolyExactArithmetic::eDouble);

struct LocationCase {
  const char* Name;
  VELMathPoint2D Point;
  int Expected;  // 1 inside, 0 on the border, -1 outside
};

// Against the annulus (0,0)-(10,10) minus (3,3)-(7,7). Rays to +x through vertices and along
// bars are the classic traps of crossing counts.
std::vector<LocationCase> AnnulusCases() {
  return {
      {"Inside", {1, 1}, 1},
      {"InsideRightOfTheHole", {8, 5}, 1},
      {"InsideOnTheHeightOfTheHolesBottomBar", {1, 3}, 1},
      {"InsideOnTheHeightOfTheHolesTopVertices", {1, 7}, 1},
      {"InsideJustBelowTheHole", {5, std::nextafter(3.0, 0.0)}, 1},
      {"InTheHole", {5, 5}, -1},
      {"InTheHoleJustAboveItsBottomBar", {5, std::nextafter(3.0, 4.0)}, -1},
      {"OnTheOuterBar", {5, 0}, 0},
      {"OnTheOuterVertex", {0, 0}, 0},
      {"OnTheOuterTopRightVertex", {10, 10}, 0},
      {"OnTheInnerBar", {3, 5}, 0},
      {"OnTheInnerVertex", {7, 7}, 0},
      {"OutsideLeftOnTheBottomBarsLine", {-1, 0}, -1},
      {"OutsideLeftOnTheHolesLine", {-1, 3}, -1},
      {"OutsideRight", {11, 5}, -1},
      {"OutsideOnTheLineOfABarBeyondItsEnd", {12, 0}, -1},
      {"OutsideJustBelow", {5, -std::numeric_limits<double>::denorm_min()}, -1},
  };
}

class AnnulusLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(AnnulusLocation, FaceAndPolygonAgree) {
  const LocationCase& c = GetParam();
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = AddSquareAnnulus(polygon);
  ASSERT_NE(face, nullptr);
  const VELPolyPointInPolygonOper2D locator(kArithmetic);
  EXPECT_EQ(locator.IsInsidePolygon(c.Point, polygon, face), c.Expected);
  EXPECT_EQ(locator.IsInsidePolygon(c.Point, polygon), c.Expected);
  // The inner loop's orientation does not matter (even-odd).
  VELPolyPolygon2D sameOrientation;
  VELPolyFace2D* other = AddFaceWithLoops(sameOrientation, {RectanglePoints(0, 0, 10, 10), RectanglePoints(3, 3, 7, 7)});
  EXPECT_EQ(locator.IsInsidePolygon(c.Point, sameOrientation, other), c.Expected);
  // Nor does a translation, where it is exact for the point too (an offset of one ulp near 3 is
  // lost when 2048 is subtracted).
  const VELMathPoint2D shifted(c.Point.x + 1024, c.Point.y - 2048);
  if (shifted.x - 1024 != c.Point.x || shifted.y + 2048 != c.Point.y) return;
  VELPolyPolygon2D moved;
  VELPolyFace2D* movedFace =
      AddFaceWithLoops(moved, {RectanglePoints(1024, -2048, 1034, -2038), RectanglePoints(1027, -2045, 1031, -2041, false)});
  EXPECT_EQ(locator.IsInsidePolygon(shifted, moved, movedFace), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AnnulusLocation, ::testing::ValuesIn(AnnulusCases()),
                         [](const ::testing::TestParamInfo<LocationCase>& i) { return std::string(i.param.Name); });

TEST(PointInPolygon, NearDegeneratePointsAgainstASlantedBar) {
  // Triangle (0,0), (3,1), (0,1): its bar from (0,0) to (3,1) holds (1.5, 0.5) exactly; one ulp
  // above is inside, one ulp below outside.
  const PointList triangle = {{0, 0}, {3, 1}, {0, 1}};
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = AddFaceWithLoops(polygon, {triangle});
  const VELPolyPointInPolygonOper2D locator(kArithmetic);
  const VELMathPoint2D on(1.5, 0.5), above(1.5, std::nextafter(0.5, 1.0)), below(1.5, std::nextafter(0.5, 0.0));
  EXPECT_EQ(locator.IsInsidePolygon(on, polygon, face), 0);
  EXPECT_EQ(locator.IsInsidePolygon(above, polygon, face), 1);
  EXPECT_EQ(locator.IsInsidePolygon(below, polygon, face), -1);
  EXPECT_EQ(VELPolyIsInsidePolygon(triangle.data(), 3, on, kArithmetic), 0);
  EXPECT_EQ(VELPolyIsInsidePolygon(triangle.data(), 3, above, kArithmetic), 1);
  EXPECT_EQ(VELPolyIsInsidePolygon(triangle.data(), 3, below, kArithmetic), -1);
  // Decimal inputs: the doubles nearest 0.1 and 0.3 are not on the line y = 3x (exactly, 3 x 0.1
  // is slightly above 0.3), so the point lies right of the bar (0,0)-(1,3), outside.
  const PointList steep = {{0, 0}, {1, 3}, {0, 3}};
  EXPECT_EQ(VELPolyIsInsidePolygon(steep.data(), 3, {0.1, 0.3}, kArithmetic), -1);
  EXPECT_EQ(VELPolyIsInsidePolygon(steep.data(), 3, {0.5, 1.5}, kArithmetic), 0);
}

TEST(PointInPolygon, PolygonFillIgnoresHoleFacesAndUnitesFaces) {
  VELPolyPolygon2D polygon;
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 10, 10)}), nullptr);
  VELPolyFace2D* hole = AddFaceWithLoops(polygon, {RectanglePoints(2, 2, 4, 4)}, true);
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(10, 0, 12, 2)}), nullptr);  // touches the first
  const VELPolyPointInPolygonOper2D locator(kArithmetic);
  EXPECT_EQ(locator.IsInsidePolygon({3, 3}, polygon), 1) << "a hole face is not part of the fill";
  EXPECT_EQ(locator.IsInsidePolygon({3, 3}, polygon, hole), 1) << "but a point can be located in it";
  EXPECT_EQ(locator.IsInsidePolygon({11, 1}, polygon), 1);
  EXPECT_EQ(locator.IsInsidePolygon({10, 1}, polygon), 0) << "on the border of a face";
  EXPECT_EQ(locator.IsInsidePolygon({20, 1}, polygon), -1);
  VELPolyPolygon2D other;
  ASSERT_NE(AddFaceWithLoops(other, {RectanglePoints(0, 0, 10, 10)}), nullptr);
  EXPECT_EQ(locator.IsInsidePolygon({3, 3}, polygon, nullptr), -1);
  EXPECT_EQ(locator.IsInsidePolygon({3, 3}, other, hole), -1) << "a face of another polygon";
  VELPolyFace2D* empty = nullptr;
  ASSERT_EQ(polygon.AddFace(static_cast<VELPolyLoop2D*>(nullptr), empty), S_OK);
  EXPECT_EQ(locator.IsInsidePolygon({3, 3}, polygon, empty), -1) << "a face without loop contains nothing";
  VELPolyPolygon2D nothing;
  EXPECT_EQ(locator.IsInsidePolygon({3, 3}, nothing), -1);
}

TEST(PointInPolygon, PointListsOfFewPointsAndTheBarIndex) {
  const PointList square = RectanglePoints(0, 0, 2, 2);  // sides 0: bottom, 1: right, 2: top, 3: left
  int bar = -1;
  EXPECT_EQ(VELPolyIsInsidePolygon(square.data(), 4, {1, 2}, kArithmetic, &bar), 0);
  EXPECT_EQ(bar, 2);
  EXPECT_EQ(VELPolyIsInsidePolygon(square.data(), 4, {0, 1}, kArithmetic, &bar), 0);
  EXPECT_EQ(bar, 3) << "the closing side";
  EXPECT_EQ(VELPolyIsInsidePolygon(square.data(), 4, {2, 0}, kArithmetic, &bar), 0);
  EXPECT_EQ(bar, 0) << "a corner: the first side holding it";
  EXPECT_EQ(VELPolyIsInsidePolygon(square.data(), 4, {1, 1}, kArithmetic), 1);

  const PointList segment = {{0, 0}, {2, 2}};
  EXPECT_EQ(VELPolyIsInsidePolygon(segment.data(), 2, {1, 1}, kArithmetic), 0);
  EXPECT_EQ(VELPolyIsInsidePolygon(segment.data(), 2, {1, 0}, kArithmetic), -1);
  const PointList single = {{4, 4}};
  EXPECT_EQ(VELPolyIsInsidePolygon(single.data(), 1, {4, 4}, kArithmetic), 0);
  EXPECT_EQ(VELPolyIsInsidePolygon(single.data(), 1, {4, 5}, kArithmetic), -1);
  EXPECT_EQ(VELPolyIsInsidePolygon(nullptr, 3, {0, 0}, kArithmetic), -1);
  EXPECT_EQ(VELPolyIsInsidePolygon(square.data(), 0, {0, 0}, kArithmetic), -1);
}

// ---- randomised test against an integer oracle --------------------------------------------

// Exact even-odd location on integer coordinates (|c| < 2^20: products fit 64 bits).
int OracleLocate(const std::vector<std::vector<std::int64_t>>& iLoops, std::int64_t iX, std::int64_t iY) {
  bool inside = false;
  for (const std::vector<std::int64_t>& loop : iLoops) {
    const std::size_t n = loop.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t ax = loop[2 * i], ay = loop[2 * i + 1];
      const std::int64_t bx = loop[2 * ((i + 1) % n)], by = loop[2 * ((i + 1) % n) + 1];
      const std::int64_t cross = (bx - ax) * (iY - ay) - (by - ay) * (iX - ax);
      if (cross == 0 && std::min(ax, bx) <= iX && iX <= std::max(ax, bx) && std::min(ay, by) <= iY &&
          iY <= std::max(ay, by)) {
        return 0;
      }
      if ((ay <= iY) != (by <= iY)) {
        // The bar spans the ray's height (half-open): the crossing is right of the point when the
        // point is left of the bar taken upwards.
        const bool upward = by > ay;
        if ((upward && cross > 0) || (!upward && cross < 0)) inside = !inside;
      }
    }
  }
  return inside ? 1 : -1;
}

TEST(PointInPolygon, RandomPointsOnAGridAgreeWithAnIntegerOracle) {
  // A star with a hole and a spike that touches the hole, on a small grid so that many query
  // points fall on bars, on vertices and on the rays through vertices.
  const std::vector<std::vector<std::int64_t>> loops = {
      {0, 0, 8, 2, 16, 0, 14, 8, 16, 16, 8, 14, 0, 16, 2, 8},
      {6, 6, 6, 10, 10, 10, 10, 6},
      {8, 2, 9, 5, 7, 5},  // a triangle hole hanging from the outer vertex (8, 2)
  };
  std::vector<PointList> points;
  for (const auto& loop : loops) {
    PointList list;
    for (std::size_t i = 0; i < loop.size(); i += 2) list.push_back({double(loop[i]), double(loop[i + 1])});
    points.push_back(list);
  }
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = AddFaceWithLoops(polygon, points);
  ASSERT_NE(face, nullptr);
  const VELPolyPointInPolygonOper2D locator(kArithmetic);

  const unsigned seed = 20261226u;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> coordinate(-2, 34);  // half-units over and around the box
  // The oracle works on the doubled grid so that half units stay integers.
  std::vector<std::vector<std::int64_t>> doubled = loops;
  for (auto& loop : doubled) {
    for (auto& c : loop) c *= 2;
  }
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 5000; ++i) {
    const std::int64_t x2 = coordinate(random), y2 = coordinate(random);
    const int expected = OracleLocate(doubled, x2, y2);
    const VELMathPoint2D p(x2 / 2.0, y2 / 2.0);
    ASSERT_EQ(locator.IsInsidePolygon(p, polygon, face), expected)
        << "seed " << seed << " point (" << p.x << ", " << p.y << ")";
    ++counts[expected + 1];
  }
  // The draw must exercise all three answers.
  EXPECT_GT(counts[0], 100);
  EXPECT_GT(counts[1], 100);
  EXPECT_GT(counts[2], 100);
}

}  // namespace
