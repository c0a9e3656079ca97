// Exact predicates on doubles against a rational oracle, on the inputs where naive double
// arithmetic gives wrong signs; the grid of the fixed-grid mode; the segment intersector.
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact/VELMathExactPredicates.h"
#include "exact/VELPolyExactArithmetic.h"
#include "exact/VELPolySegmentIntersector2D.h"

namespace {

using Rational = boost::multiprecision::cpp_rational;
using BigInt = boost::multiprecision::cpp_int;

// The exact value of a finite double.
Rational Exact(double iValue) {
  if (iValue == 0.0) return Rational(0);
  int exponent = 0;
  const double mantissa = std::frexp(iValue, &exponent);  // iValue = mantissa * 2^exponent
  // frexp gives a magnitude in [0.5, 1), and a double has at most 53 significant bits, so scaling
  // by 2^53 yields a whole number that fits in 64 bits and nothing is lost in the cast.
  const std::int64_t integer = static_cast<std::int64_t>(std::ldexp(mantissa, 53));
  Rational value = Rational(BigInt(integer));
  exponent -= 53;
  // The shift count must not be negative, so the power is built from the magnitude and then
  // multiplied or divided in. For 3.0 the mantissa is 0.75 and the exponent 2, which becomes -51:
  // 0.75 * 2^53 / 2^51 = 3.
  const BigInt power = BigInt(1) << std::abs(exponent);
  return exponent >= 0 ? value * Rational(power) : value / Rational(power);
}

int Sign(const Rational& iValue) { return iValue > 0 ? 1 : (iValue < 0 ? -1 : 0); }

// Sign of the cross product (b - a) x (c - a): 1 for a counter-clockwise turn, -1 for a clockwise
// one, 0 for collinear points. The coordinates are converted before subtracting, so not even the
// differences are rounded.
int OracleOrientation(const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& c) {
  const Rational ax = Exact(a.x), ay = Exact(a.y);
  return Sign((Exact(b.x) - ax) * (Exact(c.y) - ay) - (Exact(b.y) - ay) * (Exact(c.x) - ax));
}

// The same formula in plain doubles, where both the differences and the products round. The tests
// count its wrong signs to show that their inputs are hard enough to be worth checking.
int NaiveOrientation(const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& c) {
  const double det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

const VELPolyExactArithmetic kDouble(VELPolyExactArithmetic::eDouble);

TEST(ExactPredicates, OrientationOnTheClassicNearCollinearGrid) {
  // p = (0.5 + i u, 0.5 + j u), q = (12, 12), r = (24, 24), u = 2^-53: the grid of Kettner et al.
  // ("Classroom examples of robustness problems"), where the naive determinant errs often.
  const double u = std::ldexp(1.0, -53);
  // Both points lie on y = x, and the determinant reduces to 12 (p.y - p.x) = 12 (j - i) u. The
  // right sign is therefore that of j - i, and it is 0 just on the diagonal i == j.
  const VELMathPoint2D q(12, 12), r(24, 24);
  int naiveWrong = 0, checked = 0;
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      // Doubles in [0.5, 1) are spaced exactly u apart, so each grid point is represented without
      // rounding.
      const VELMathPoint2D p(0.5 + i * u, 0.5 + j * u);
      const int expected = OracleOrientation(p, q, r);
      ASSERT_EQ(kDouble.Orientation2D(p, q, r), expected) << i << ", " << j;
      ASSERT_EQ(VELPolyExactOrientation2D(p, q, r), expected);
      // The orientation is invariant under the even permutations and flips under the odd ones.
      ASSERT_EQ(kDouble.Orientation2D(q, r, p), expected);
      ASSERT_EQ(kDouble.Orientation2D(q, p, r), -expected);
      // Collinearity has to agree with a zero orientation, not with a tolerance around it.
      ASSERT_EQ(kDouble.AreColinear(p, q, r), expected == 0);
      naiveWrong += NaiveOrientation(p, q, r) != expected ? 1 : 0;
      ++checked;
    }
  }
  // With 64 x 64 = 4096 points, more than 409 must defeat the naive formula. Otherwise the
  // assertions above could pass without exact arithmetic.
  EXPECT_GT(naiveWrong, checked / 10) << "the grid must probe where doubles fail";
}

TEST(ExactPredicates, PointsWithinOneUlpOfALine) {
  // The seed is fixed and printed with the case number, so a failing input can be found again.
  const unsigned seed = 7u;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  std::uniform_real_distribution<double> parameter(0.0, 1.0);
  int zeros = 0, naiveWrong = 0;
  for (int i = 0; i < 3000; ++i) {
    const VELMathPoint2D a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
    const double t = parameter(random);
    VELMathPoint2D c(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));  // on the line up to rounding
    // The two offsets run through all nine combinations as i advances: i = 0 gives (-1, -1), i = 4
    // gives (0, 0), i = 8 gives (1, 1).
    const int dx = i % 3 - 1, dy = (i / 3) % 3 - 1;                // then moved by -1, 0 or +1 ulp
    // The sign of dx picks the direction of the step. The test for zero is needed, because 0 *
    // infinity is NaN and nextafter would then return NaN.
    if (dx) c.x = std::nextafter(c.x, dx * std::numeric_limits<double>::infinity());
    if (dy) c.y = std::nextafter(c.y, dy * std::numeric_limits<double>::infinity());
    const int expected = OracleOrientation(a, b, c);
    ASSERT_EQ(kDouble.Orientation2D(a, b, c), expected) << "seed " << seed << " case " << i;
    zeros += expected == 0 ? 1 : 0;
    naiveWrong += NaiveOrientation(a, b, c) != expected ? 1 : 0;
  }
  EXPECT_GT(naiveWrong, 0) << "vacuity guard: some cases defeat the naive sign";
  // Exactly collinear points (the oracle says 0) must answer 0 too: build them on purpose.
  const VELMathPoint2D a(0.1, 0.2), b(0.1 + 0.5, 0.2 + 0.25);
  // These coordinates are exact in binary, so the determinant 3 * 0.5 - 1 * 1.5 is truly 0.
  EXPECT_EQ(kDouble.Orientation2D({0, 0}, {3, 1}, {1.5, 0.5}), 0);
  EXPECT_EQ(kDouble.Orientation2D(a, a, b), 0) << "coincident points are collinear";
  EXPECT_EQ(kDouble.Orientation2D({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_EQ(kDouble.Orientation2D({0, 0}, {0, 1}, {1, 0}), -1);
  (void)zeros;
}

TEST(ExactPredicates, InCircleOnNearlyCocircularPoints) {
  // Points on the unit circle rounded to doubles, and a fourth one moved by ulps around it.
  auto oracle = [](const VELMathPoint2D& a, const VELMathPoint2D& b, const VELMathPoint2D& c, const VELMathPoint2D& d) {
    // Moving d to the origin turns the test into a 3 x 3 determinant with rows (x, y, x² + y²). It
    // is positive when d lies inside the circle through a counter-clockwise a, b, c. For (0,0),
    // (1,0), (1,1) and d = (0.5,0.5) it comes to 0.25 + 0 + 0.25 = 0.5, hence 1.
    const Rational ax = Exact(a.x) - Exact(d.x), ay = Exact(a.y) - Exact(d.y);
    const Rational bx = Exact(b.x) - Exact(d.x), by = Exact(b.y) - Exact(d.y);
    const Rational cx = Exact(c.x) - Exact(d.x), cy = Exact(c.y) - Exact(d.y);
    const Rational a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return Sign(ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx));
  };
  const double pi = std::acos(-1.0);
  int checked = 0, signs[3] = {0, 0, 0};
  for (int k = 0; k < 200; ++k) {
    const double t = 0.013 * k;
    // The angles t, t + 2 and t + 4 radians stay within one turn, so a, b, c run counter-clockwise
    // and a positive sign means inside.
    const VELMathPoint2D a(std::cos(t), std::sin(t)), b(std::cos(t + 2.0), std::sin(t + 2.0)),
        c(std::cos(t + 4.0), std::sin(t + 4.0));
    for (int step = -2; step <= 2; ++step) {
      VELMathPoint2D d(std::cos(t + pi), std::sin(t + pi));
      // Moves only x, by |step| doubles, to the right for a positive step and to the left for a
      // negative one. Step 0 keeps the rounded point as it is.
      for (int s = 0; s < std::abs(step); ++s) d.x = std::nextafter(d.x, step > 0 ? 2.0 : -2.0);
      const int expected = oracle(a, b, c, d);
      ASSERT_EQ(kDouble.InCircle(a, b, c, d), expected) << k << " " << step;
      // Signs -1, 0 and 1 are counted at indices 0, 1 and 2.
      ++signs[expected + 1];
      ++checked;
    }
  }
  // Both strict answers must turn up, otherwise a predicate with a constant sign could pass the
  // loop. Zero is covered by the exact cases below.
  EXPECT_GT(signs[0], 0);
  EXPECT_GT(signs[2], 0);
  // Exactly cocircular: the corners of a square; collinear with d on the line.
  EXPECT_EQ(kDouble.InCircle({0, 0}, {1, 0}, {1, 1}, {0, 1}), 0);
  EXPECT_EQ(kDouble.InCircle({0, 0}, {1, 0}, {1, 1}, {0.5, 0.5}), 1) << "inside a counter-clockwise circle";
  EXPECT_EQ(kDouble.InCircle({0, 0}, {1, 1}, {1, 0}, {0.5, 0.5}), -1) << "the clockwise circle flips the sign";
  // With no circle through collinear points, the determinant still vanishes here because every y
  // is 0.
  EXPECT_EQ(kDouble.InCircle({0, 0}, {1, 0}, {2, 0}, {3, 0}), 0);
}

TEST(ExactPredicates, SignOfDeterminantNearZero) {
  const unsigned seed = 11u;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(-1.0e3, 1.0e3);
  std::uniform_real_distribution<double> scale(0.1, 10.0);
  int naiveWrong = 0, zeros = 0;
  for (int i = 0; i < 3000; ++i) {
    // (c - a, d - b) nearly parallel to (g - e, h - f): the second is the first scaled, plus ulps.
    const double a = value(random), b = value(random), e = value(random), f = value(random);
    const double c = value(random), d = value(random), s = scale(random);
    // Before rounding, (g - e, h - f) is s times (c - a, d - b), which makes the determinant zero.
    // What remains is rounding error, so its sign is decided in the last bits.
    double g = e + s * (c - a), h = f + s * (d - b);
    // The two nudges have periods 3 and 5, so over 15 cases each occurs alone, together with the
    // other (i = 7) and not at all (i = 0).
    if (i % 3 == 1) g = std::nextafter(g, 1e300);
    if (i % 5 == 2) h = std::nextafter(h, -1e300);
    const int expected =
        Sign((Exact(c) - Exact(a)) * (Exact(h) - Exact(f)) - (Exact(d) - Exact(b)) * (Exact(g) - Exact(e)));
    // The arguments are four points in x, y pairs, and the result is the sign of (c - a)(h - f) -
    // (d - b)(g - e).
    ASSERT_EQ(VELExpSignOfDeterminant(a, b, c, d, e, f, g, h), expected) << "seed " << seed << " case " << i;
    const double naive = (c - a) * (h - f) - (d - b) * (g - e);
    naiveWrong += (naive > 0 ? 1 : (naive < 0 ? -1 : 0)) != expected ? 1 : 0;
    zeros += expected == 0 ? 1 : 0;
  }
  EXPECT_GT(naiveWrong, 0);
  // Exact zeros, extreme magnitudes, and arguments that are not finite.
  EXPECT_EQ(VELExpSignOfDeterminant(0, 0, 1, 2, 0, 0, 2, 4), 0);
  // The true product is 1e600, which a double can only hold as infinity. In the next case it is
  // -1e-600, which would round to zero and lose its sign.
  EXPECT_EQ(VELExpSignOfDeterminant(0, 0, 1e300, 0, 0, 0, 0, 1e300), 1) << "products beyond the double range";
  EXPECT_EQ(VELExpSignOfDeterminant(0, 0, 1e-300, 0, 0, 0, 0, -1e-300), -1) << "products below the double range";
  // A NaN or infinite argument is expected to give 0, the same answer as a true zero, so callers
  // cannot tell the two apart from the result.
  EXPECT_EQ(VELExpSignOfDeterminant(0, 0, std::nan(""), 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(VELExpSignOfDeterminant(0, 0, 1, 0, 0, 0, 0, std::numeric_limits<double>::infinity()), 0);
  (void)zeros;
}

TEST(ExactPredicates, SignOfAreaOfNearlyFlatPolygons) {
  const unsigned seed = 13u;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> along(0.0, 100.0);
  std::uniform_int_distribution<int> wiggle(-1, 1);
  int signs[3] = {0, 0, 0};
  for (int i = 0; i < 500; ++i) {
    // Points on the line y = 0.1 x (rounded), a few moved by one ulp: the area is tiny or zero.
    const int n = 3 + i % 9;
    std::vector<VELMathPoint2D> points;
    for (int k = 0; k < n; ++k) {
      // The x values are not sorted, so the outline runs back and forth along the line and the
      // signed contributions largely cancel.
      const double x = along(random);
      double y = 0.1 * x;
      if (const int w = wiggle(random)) y = std::nextafter(y, w * 1e300);
      points.push_back({x, y});
    }
    // All four points satisfy y = x / 2 exactly, so every seventh case is sure to have area 0 and
    // signs[1] cannot stay empty.
    if (i % 7 == 0) points = {{0, 0}, {1, 0.5}, {2, 1}, {3, 1.5}};  // exactly flat
    // Shoelace sum, equal to twice the signed area. Leaving out the halving does not change the
    // sign.
    Rational twice = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const VELMathPoint2D& p = points[k];
      // The modulo adds the closing edge from the last vertex back to the first.
      const VELMathPoint2D& q = points[(k + 1) % points.size()];
      twice += Exact(p.x) * Exact(q.y) - Exact(q.x) * Exact(p.y);
    }
    const int expected = Sign(twice);
    ASSERT_EQ(kDouble.SignOfArea(points.data(), points.size()), expected) << "seed " << seed << " case " << i;
    ++signs[expected + 1];
  }
  EXPECT_GT(signs[0], 0);
  EXPECT_GT(signs[1], 0);
  EXPECT_GT(signs[2], 0);
  const VELMathPoint2D two[] = {{0, 0}, {1, 1}};
  // Fewer than three points enclose nothing, and a null array must give 0 even when the count says
  // 5.
  EXPECT_EQ(kDouble.SignOfArea(two, 2), 0);
  EXPECT_EQ(kDouble.SignOfArea(nullptr, 5), 0);
}

TEST(ExactPredicates, OrientationAndCollinearityIn3D) {
  const unsigned seed = 17u;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  // Exact sign of ((b - a) x (c - a)) . (d - a), expanded along the row of b - a. It is 0 when the
  // four points are coplanar.
  auto det3 = [](const VELMathPoint& a, const VELMathPoint& b, const VELMathPoint& c, const VELMathPoint& d) {
    const Rational bx = Exact(b.x) - Exact(a.x), by = Exact(b.y) - Exact(a.y), bz = Exact(b.z) - Exact(a.z);
    const Rational cx = Exact(c.x) - Exact(a.x), cy = Exact(c.y) - Exact(a.y), cz = Exact(c.z) - Exact(a.z);
    const Rational dx = Exact(d.x) - Exact(a.x), dy = Exact(d.y) - Exact(a.y), dz = Exact(d.z) - Exact(a.z);
    return Sign(bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) + bz * (cx * dy - cy * dx));
  };
  int zeros = 0;
  for (int i = 0; i < 1000; ++i) {
    // Four points on the plane z = 0.3 x + 0.7 y (rounded), the last one moved by an ulp.
    auto onPlane = [&] {
      // x and y are drawn in separate initializers, which fixes their order, so the same seed
      // gives the same points.
      const double x = coordinate(random), y = coordinate(random);
      return VELMathPoint(x, y, 0.3 * x + 0.7 * y);
    };
    const VELMathPoint a = onPlane(), b = onPlane(), c = onPlane();
    VELMathPoint d = onPlane();
    // Remainder 0 leaves d as rounded, 1 moves it up and 2 moves it down. Even the unmoved points
    // are seldom exactly coplanar, because z was rounded for each of them.
    if (i % 3) d.z = std::nextafter(d.z, i % 3 == 1 ? 1e300 : -1e300);
    const int expected = det3(a, b, c, d);
    ASSERT_EQ(kDouble.Orientation3D(a, b, c, d), expected) << "seed " << seed << " case " << i;
    zeros += expected == 0 ? 1 : 0;
  }
  EXPECT_EQ(kDouble.Orientation3D({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1) << "d on the side of (b-a)x(c-a)";
  // d lies well outside the triangle but in its plane z = 0, so the answer is still 0.
  EXPECT_EQ(kDouble.Orientation3D({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 7, 0}), 0);
  EXPECT_TRUE(kDouble.AreColinear(VELMathPoint(0, 0, 0), VELMathPoint(1, 2, 3), VELMathPoint(2, 4, 6)));
  EXPECT_FALSE(kDouble.AreColinear(VELMathPoint(0, 0, 0), VELMathPoint(0.1, 0.2, 0.3), VELMathPoint(1, 2, 3)))
      << "the doubles nearest 0.1, 0.2 and 0.3 are not proportional to 1, 2, 3";
  // With a NaN, collinearity is answered with false while Orientation3D below gives 0. A zero
  // orientation alone is thus no proof that the points are degenerate.
  EXPECT_FALSE(kDouble.AreColinear(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, std::nan("")), VELMathPoint(2, 2, 2)));
  EXPECT_EQ(kDouble.Orientation3D({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::nan("")}), 0);
  (void)zeros;
}

TEST(ExactPredicates, NonFiniteInputsGiveZero) {
  const double inf = std::numeric_limits<double>::infinity();
  // Without the non-finite coordinate, each of these three inputs would be an ordinary one, so the
  // 0 is owed to that coordinate alone.
  EXPECT_EQ(kDouble.Orientation2D({0, 0}, {inf, 0}, {0, 1}), 0);
  EXPECT_EQ(kDouble.InCircle({0, 0}, {1, 0}, {0, 1}, {std::nan(""), 0}), 0);
  const VELMathPoint2D points[] = {{0, 0}, {1, 0}, {0, inf}};
  EXPECT_EQ(kDouble.SignOfArea(points, 3), 0);
}

// ---- the grid of mode 0 -------------------------------------------------------------------

TEST(ExactArithmeticGrid, StepIsAPowerOfTwoWithHeadroom) {
  VELPolyExactArithmetic grid(VELPolyExactArithmetic::eGrid);
  EXPECT_EQ(grid.GetMode(), VELPolyExactArithmetic::eGrid);
  EXPECT_EQ(grid.GetMaxCoord(), VELPolyExactArithmetic::kDefaultMaxCoord);
  // The smallest power of two not below 4e4 is 65536 = 2^16, so the default step is 2^-24.
  EXPECT_EQ(grid.GetGridStep(), std::ldexp(1.0, 16 - 40)) << "4e4 lies below 2^16";
  struct StepCase {
    double MaxCoord;
    int Exponent;  // of the smallest power of two not below 4 x MaxCoord
  };
  // Worked exponents: 100 gives 400, up to 512 = 2^9; 128 gives 512 itself, which is not raised
  // further; 128.5 gives 514, up to 2^10; 0.25 gives 1 = 2^0; 3e5 gives 1.2e6, above 2^20 =
  // 1048576, so 2^21.
  for (const StepCase& c : {StepCase{100, 9}, StepCase{128, 9}, StepCase{128.5, 10}, StepCase{0.25, 0}, StepCase{3e5, 21}}) {
    ASSERT_EQ(grid.SetMaxCoord(c.MaxCoord), S_OK);
    EXPECT_EQ(grid.GetGridStep(), std::ldexp(1.0, c.Exponent - VELPolyExactArithmetic::kGridBits)) << c.MaxCoord;
    const double step = grid.GetGridStep();
    // Coordinates up to the headroom land on an integer grid of at most 2^kGridBits steps.
    const double reach = VELPolyExactArithmetic::kGridHeadroom * c.MaxCoord;
    EXPECT_LE(std::fabs(grid.Normalize(reach) / step), std::ldexp(1.0, VELPolyExactArithmetic::kGridBits));
    const unsigned seed = 3u;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> coordinate(-reach, reach);
    for (int i = 0; i < 200; ++i) {
      const double x = coordinate(random);
      const double snapped = grid.Normalize(x);
      // fmod is exact, so a remainder of 0 proves that the snapped value is a whole multiple of
      // the step.
      ASSERT_EQ(std::fmod(snapped, step), 0.0) << x;
      // At most half a step away means rounding to the nearest grid line, where truncation could
      // be off by almost a full step.
      ASSERT_LE(std::fabs(snapped - x), step / 2) << x;
      ASSERT_EQ(grid.Normalize(snapped), snapped) << "snapping is idempotent";
    }
  }
  // In steps, 0.5 goes to 0 and 1.5 to 2. Rounding halves away from zero would turn the first into
  // 1.
  EXPECT_EQ(grid.Normalize(VELMathPoint2D(0.5 * grid.GetGridStep(), 1.5 * grid.GetGridStep())),
            VELMathPoint2D(0.0, 2 * grid.GetGridStep()))
      << "ties go to even";
  const double huge = 1e300;
  EXPECT_EQ(grid.Normalize(huge), huge) << "far beyond the grid a double is already a multiple of the step";
  EXPECT_TRUE(std::isnan(grid.Normalize(std::nan(""))));
}

TEST(ExactArithmeticGrid, RefusedMaximaKeepThePreviousGrid) {
  VELPolyExactArithmetic grid(VELPolyExactArithmetic::eGrid);
  ASSERT_EQ(grid.SetMaxCoord(100), S_OK);
  const double step = grid.GetGridStep();
  // The last two values are positive and finite, yet fail for range: four times the largest double
  // overflows, and the step for the smallest subnormal would be too small for a double to hold.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()}) {
    EXPECT_EQ(grid.SetMaxCoord(bad), E_INVALIDARG) << bad;
    // A refused call must leave the maximum and the step as they were, so the two always belong
    // together.
    EXPECT_EQ(grid.GetMaxCoord(), 100);
    EXPECT_EQ(grid.GetGridStep(), step);
  }
  const VELPolyExactArithmetic plain(VELPolyExactArithmetic::eDouble);
  // In double mode a step of 0 means that there is no grid, and Normalize returns its input
  // unchanged.
  EXPECT_EQ(plain.GetGridStep(), 0.0);
  EXPECT_EQ(plain.Normalize(0.1), 0.1);
  // The mode changes no predicate.
  const VELMathPoint2D p(0.5 + std::ldexp(1.0, -52), 0.5), q(12, 12), r(24, 24);
  EXPECT_EQ(grid.Orientation2D(p, q, r), plain.Orientation2D(p, q, r));
}

// ---- segment intersection -----------------------------------------------------------------

struct SegmentCase {
  // Becomes the suffix of the test name, so it must be unique in the table and made of letters and
  // digits.
  const char* Name;
  // The first segment runs from S1 to S2, the second from S3 to S4. Equal ends make a segment that
  // is a single point.
  VELMathPoint2D S1, S2, S3, S4;
  int Expected;
  VELMathPoint2D Point;  // where they meet (unused when they do not)
};

std::vector<SegmentCase> SegmentCases() {
  using I = VELPolySegmentIntersector2D;
  // The double next above 1. Used for both coordinates, it keeps an end on the line of the other
  // segment but just past its end, so a tolerance would wrongly report a touch.
  const double above = std::nextafter(1.0, 2.0);
  // For an overlap, the expected point is the first shared one on the way from S1 to S2. Going
  // from (4,0) to (0,0) against x in [2, 6], the shared part is [2, 4] and (4,0) is met first.
  return {
      {"Crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, I::eCrossing, {1, 1}},
      {"Disjoint", {0, 0}, {1, 0}, {0, 1}, {1, 1}, I::eNoIntersection, {}},
      {"LinesCrossBeyondTheSegments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, I::eNoIntersection, {}},
      {"TJunction", {0, 0}, {2, 0}, {1, 0}, {1, 5}, I::eTouching, {1, 0}},
      {"TJunctionTheOtherWay", {1, 0}, {1, 5}, {0, 0}, {2, 0}, I::eTouching, {1, 0}},
      {"SharedEnd", {0, 0}, {1, 1}, {1, 1}, {2, 0}, I::eTouching, {1, 1}},
      {"EndOneUlpAboveTheOtherSegment", {0, 0}, {2, 0}, {1, std::ldexp(1.0, -1074)}, {1, 5}, I::eNoIntersection, {}},
      {"EndOneUlpBeyondTheOtherEnd", {0, 0}, {1, 1}, {above, above}, {2, 0}, I::eNoIntersection, {}},
      {"CollinearOverlap", {0, 0}, {4, 0}, {2, 0}, {6, 0}, I::eOverlapping, {2, 0}},
      {"CollinearOverlapReversed", {4, 0}, {0, 0}, {2, 0}, {6, 0}, I::eOverlapping, {4, 0}},  // first along s1 -> s2
      {"CollinearContained", {0, 0}, {6, 6}, {2, 2}, {1, 1}, I::eOverlapping, {1, 1}},
      {"CollinearTouchingAtOneEnd", {0, 0}, {2, 0}, {2, 0}, {3, 0}, I::eTouching, {2, 0}},
      {"CollinearApart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, I::eNoIntersection, {}},
      {"Parallel", {0, 0}, {1, 0}, {0, 1e-300}, {1, 1e-300}, I::eNoIntersection, {}},
      {"PointOnSegment", {1, 1}, {1, 1}, {0, 0}, {2, 2}, I::eTouching, {1, 1}},
      {"PointOffSegment", {1, 1}, {1, 1}, {0, 0}, {2, 2.5}, I::eNoIntersection, {}},
      {"TwoEqualPoints", {3, 4}, {3, 4}, {3, 4}, {3, 4}, I::eTouching, {3, 4}},
      {"TwoDifferentPoints", {3, 4}, {3, 4}, {3, 5}, {3, 5}, I::eNoIntersection, {}},
  };
}

// Needs no state of its own; the type only carries the table row into the test.
class SegmentIntersection : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentIntersection, ClassifiesAndLocatesTheMeeting) {
  const SegmentCase& c = GetParam();
  const VELPolySegmentIntersector2D intersector(kDouble);
  // A position that no row of the table uses, so a write to the output shows up when the segments
  // do not meet.
  VELMathPoint2D point(-99, -99);
  // The overload without an output point must classify exactly like the one with it.
  EXPECT_EQ(intersector.Intersect(c.S1, c.S2, c.S3, c.S4), c.Expected);
  EXPECT_EQ(intersector.Intersect(c.S1, c.S2, c.S3, c.S4, point), c.Expected);
  if (c.Expected == VELPolySegmentIntersector2D::eNoIntersection) {
    EXPECT_EQ(point, VELMathPoint2D(-99, -99)) << "unchanged when they do not meet";
  } else {
    EXPECT_EQ(point, c.Point);
  }
  // The kind of meeting does not depend on the order of the two segments.
  EXPECT_EQ(intersector.Intersect(c.S3, c.S4, c.S1, c.S2), c.Expected);
}

// Each row becomes a separate test named after its Name, so a failure identifies the case
// directly.
INSTANTIATE_TEST_SUITE_P(Table, SegmentIntersection, ::testing::ValuesIn(SegmentCases()),
                         [](const ::testing::TestParamInfo<SegmentCase>& i) { return std::string(i.param.Name); });

// True when d is a nearest double of the exact value x.
bool IsNearest(double iRounded, const Rational& iExact) {
  // The error is computed in rationals, so the check adds no rounding of its own.
  const Rational error = abs(Exact(iRounded) - iExact);
  const Rational below = abs(Exact(std::nextafter(iRounded, -1e308)) - iExact);
  const Rational above = abs(Exact(std::nextafter(iRounded, 1e308)) - iExact);
  // The error grows steadily on moving away from the exact value, so beating the two neighbours is
  // enough. Equality accepts either double when the exact value lies halfway.
  return error <= below && error <= above;
}

TEST(SegmentIntersectionRounding, CrossingPointsAreTheNearestDoubles) {
  const unsigned seed = 19u;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  const VELPolySegmentIntersector2D intersector(kDouble);
  int crossings = 0;
  for (int i = 0; i < 2000; ++i) {
    const VELMathPoint2D a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
    const VELMathPoint2D c(coordinate(random), coordinate(random)), d(coordinate(random), coordinate(random));
    VELMathPoint2D point;
    // Pairs that miss each other are skipped, as only a proper crossing has a single computed
    // point to compare.
    if (intersector.Intersect(a, b, c, d, point) != VELPolySegmentIntersector2D::eCrossing) continue;
    ++crossings;
    // Exact crossing: a + t (b - a), t = cross(c - a, d - c) / cross(b - a, d - c).
    const Rational ax = Exact(a.x), ay = Exact(a.y), ux = Exact(b.x) - ax, uy = Exact(b.y) - ay;
    const Rational vx = Exact(d.x) - Exact(c.x), vy = Exact(d.y) - Exact(c.y);
    const Rational wx = Exact(c.x) - ax, wy = Exact(c.y) - ay;
    // The divisor is nonzero because crossing segments are not parallel. For (0,0)-(2,2) and
    // (0,2)-(2,0), u = (2,2), v = (2,-2) and w = (0,2), so t = -4 / -8 = 0.5 and the point is
    // (1,1).
    const Rational t = (wx * vy - wy * vx) / (ux * vy - uy * vx);
    ASSERT_TRUE(IsNearest(point.x, ax + t * ux)) << "seed " << seed << " case " << i;
    ASSERT_TRUE(IsNearest(point.y, ay + t * uy)) << "seed " << seed << " case " << i;
  }
  // Guards against a loop that skips nearly everything: more than 200 of the 2000 random pairs
  // must really cross.
  EXPECT_GT(crossings, 200);
}

}  // namespace
