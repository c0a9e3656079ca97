/*
 * Checks 3D and 2D affine maps: applying them, inverting them, reading their coefficients and
 * building them between axis systems. A map multiplies by its matrix first and adds its vector
 * afterwards. Maps that should undo each other are composed and compared with the identity, and
 * singular input must fail without changing the output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/VELMathConstants.h"
#include "math/VELMathTransformation.h"
#include "math/VELMathTransformation2D.h"

namespace {

void ExpectNear(const VELMathPoint& iA, const VELMathPoint& iB, double iTol) {
  EXPECT_NEAR(iA.x, iB.x, iTol);
  EXPECT_NEAR(iA.y, iB.y, iTol);
  EXPECT_NEAR(iA.z, iB.z, iTol);
}

// A rotation about an oblique axis, a non-uniform scale and a translation: a general affine map.
VELMathTransformation General() {
  const double c = std::cos(0.7), s = std::sin(0.7);
  const VELMath3x3Matrix rotation(c, -s, 0, s, c, 0, 0, 0, 1);
  const VELMath3x3Matrix tilt(1, 0, 0, 0, std::cos(0.3), -std::sin(0.3), 0, std::sin(0.3), std::cos(0.3));
  const VELMath3x3Matrix scale(2, 0, 0, 0, 0.5, 0, 0, 0, 3);
  // The rightmost factor acts first: scale, then tilt about x, then turn about z. The rotations
  // have determinant 1, so the product has 2 * 0.5 * 3 = 3 and can be inverted.
  return {rotation * tilt * scale, VELMathVector(10, -4, 2.5)};
}

}  // namespace

TEST(MathTransformation, PointsTakeTheTranslationVectorsDoNot) {
  // The matrix is a quarter turn about z, taking (1, 0, 0) to (0, 1, 0). The point then moves by
  // (1, 2, 3) to (1, 3, 3); the vector stays where the turn left it.
  const VELMathTransformation t(VELMath3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), VELMathVector(1, 2, 3));
  EXPECT_EQ(t * VELMathPoint(1, 0, 0), VELMathPoint(1, 3, 3));
  EXPECT_EQ(t * VELMathVector(1, 0, 0), VELMathVector(0, 1, 0));
  EXPECT_TRUE(VELMathTransformation().IsIdentity());
  EXPECT_FALSE(t.IsIdentity());
}

TEST(MathTransformation, InverseUndoesTheTransformation) {
  const VELMathTransformation t = General();
  VELMathTransformation inverse;
  ASSERT_EQ(t.ComputeInverse(inverse), S_OK);
  // Both orders are checked, since a wrong translation part could show in just one of them.
  EXPECT_TRUE((t * inverse).IsIdentity(1e-12));
  EXPECT_TRUE((inverse * t).IsIdentity(1e-12));
  // Coordinates reach 1e3 here, so rounding errors are larger and the tolerance is wider than for
  // the identity checks.
  for (const VELMathPoint& p : {VELMathPoint(0, 0, 0), VELMathPoint(1, -2, 3), VELMathPoint(1e3, 5e2, -7e2)})
    ExpectNear(inverse * (t * p), p, 1e-9);
}

TEST(MathTransformation, SingularMatrixHasNoInverse) {
  // The zero row drops z, so points that differ only in height land together and no inverse can
  // separate them.
  const VELMathTransformation flat(VELMath3x3Matrix(1, 0, 0, 0, 1, 0, 0, 0, 0), VELMathVector(1, 1, 1));
  VELMathTransformation untouched(VELMath3x3Matrix(), VELMathVector(7, 7, 7));
  EXPECT_EQ(flat.ComputeInverse(untouched), E_FAIL);
  EXPECT_EQ(untouched.GetVector(), VELMathVector(7, 7, 7));
  VELMath3x3Matrix m;
  // The second row is twice the first, so the determinant is 0 although no row is zero.
  EXPECT_EQ(VELMath3x3Matrix(1, 2, 3, 2, 4, 6, 0, 0, 1).ComputeInverse(m), E_FAIL);
}

TEST(MathTransformation, CoefficientsRoundTripInTheirOrder) {
  const VELMathTransformation t = General();
  const auto c = t.GetCoefficients();
  // The matrix comes first, row by row, and the vector takes places 9 to 11. Entries off the
  // diagonal are compared because a transposed order would swap places 1 and 3.
  EXPECT_EQ(c[1], t.GetMatrix()(0, 1));
  EXPECT_EQ(c[3], t.GetMatrix()(1, 0));
  EXPECT_EQ(c[9], 10.0);
  EXPECT_EQ(c[11], 2.5);
  VELMathTransformation back;
  back.SetCoefficients(c);
  EXPECT_EQ(back, t);
}

// T(A0, A1) carries the canonical frame onto a plane's frame; T(A1, A0) flattens the plane back:
// points of the plane land at height 0 and a point at distance d along the normal at height d.
TEST(MathTransformation, BetweenAxisSystems) {
  // The two directions are neither of unit length nor perpendicular (their dot product is 0.5), so
  // the map must handle a skewed frame, not just a rotation.
  const VELMathPlane plane(VELMathPoint(5, -3, 2), VELMathVector(1, 1, 0), VELMathVector(0, 0.5, 2));
  const VELMathAxisSystem a0;
  const VELMathAxisSystem a1(plane);
  const VELMathTransformation back(a0, a1), flat(a1, a0);
  ExpectNear(back * VELMathPoint(0, 0, 0), plane.GetOrigin(), 1e-12);
  ExpectNear(back * VELMathPoint(2, -1, 0), plane.EvalPoint(2, -1), 1e-12);
  // The normal has unit length, so the height 1.65 is a true distance, while 0.5 and 3 come back
  // as the plane's own parameters.
  const VELMathPoint above = plane.EvalPoint(0.5, 3) + plane.GetNormal() * 1.65;
  const VELMathPoint flattened = flat * above;
  EXPECT_NEAR(flattened.z, 1.65, 1e-12);
  EXPECT_NEAR(flattened.x, 0.5, 1e-12);
  EXPECT_NEAR(flattened.y, 3.0, 1e-12);
  EXPECT_TRUE((back * flat).IsIdentity(1e-12));

  // The first two axes are both along x, so this system spans no space and cannot be inverted.
  const VELMathAxisSystem degenerate(VELMathPoint(), VELMathVector(1, 0, 0), VELMathVector(2, 0, 0), VELMathVector(0, 0, 1));
  VELMathTransformation out(VELMath3x3Matrix(), VELMathVector(7, 7, 7));
  EXPECT_EQ(VELMathTransformation::ComputeBetween(degenerate, a0, out), E_FAIL);
  EXPECT_EQ(out.GetVector(), VELMathVector(7, 7, 7));
  // A constructor has no result code to return, so where ComputeBetween fails it gives the
  // identity.
  EXPECT_TRUE(VELMathTransformation(degenerate, a0).IsIdentity());
}

TEST(MathTransformation2D, RotationAndTranslation) {
  // A quarter turn takes (1, 0) to (0, 1), and the shift then gives (10, 1). The cosine of the
  // rounded half pi is not exactly 0, hence the small tolerances.
  const VELMathTransformation2D t(VELMath2x2Matrix(VELMathHalfPi, eVELMathRotation), VELMathVector2D(10, 0));
  const VELMathPoint2D p = t(VELMathPoint2D(1, 0));
  EXPECT_NEAR(p.x, 10.0, 1e-15);
  EXPECT_NEAR(p.y, 1.0, 1e-15);
  VELMathTransformation2D inverse;
  ASSERT_EQ(t.ComputeInverse(inverse), S_OK);
  const VELMathPoint2D q = inverse(p);
  EXPECT_NEAR(q.x, 1.0, 1e-15);
  EXPECT_NEAR(q.y, 0.0, 1e-15);
  EXPECT_TRUE(VELMathTransformation2D(VELMath2x2Matrix(0.0, eVELMathRotation), VELMathVector2D()).IsIdentity());
  EXPECT_EQ(VELMath2x2Matrix(3.0, eVELMathScaling) * VELMathVector2D(1, 2), VELMathVector2D(3, 6));
  // A kind that is not known gives the default matrix, and the value 1.0 is ignored.
  EXPECT_EQ(VELMath2x2Matrix(1.0, 99), VELMath2x2Matrix());
  VELMathTransformation2D untouched;
  EXPECT_EQ(VELMathTransformation2D(VELMath2x2Matrix(0.0, eVELMathScaling), VELMathVector2D(1, 1)).ComputeInverse(untouched),
            E_FAIL);
  EXPECT_TRUE(untouched.IsIdentity());
}

TEST(MathMatrix, DeterminantSign) {
  EXPECT_EQ(VELMath3x3Matrix().Determinant(), 1.0);
  // Swapping x and y keeps volumes but reverses orientation, which gives the minus sign.
  EXPECT_EQ(VELMath3x3Matrix(0, 1, 0, 1, 0, 0, 0, 0, 1).Determinant(), -1.0);  // a mirror
  EXPECT_EQ(VELMath3x3Matrix(2, 0, 0, 0, 3, 0, 0, 0, 4).Determinant(), 24.0);
}
