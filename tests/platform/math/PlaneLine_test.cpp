/*
 * Checks intersection, projection, frames and distances for planes and lines, and the angle
 * helpers. Parameters are measured in the direction vectors as they were given, so the expected
 * values depend on the lengths of those vectors as well as on the geometry. A plane built from a
 * normal is the exception: its frame has unit length. Failing intersections must leave their
 * outputs alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/VELMathConstants.h"
#include "math/VELMathLine.h"
#include "math/VELMathPlane.h"
#include "math/VELTolerance.h"

namespace {
// The near-parallel cases below are written as multiples of this value, so they stay on their side
// of the limit if the default length changes.
const double kTol = VELGetDefaultTolerance().GetLength();
}

// A vertical line through (x, y) meets a triangle's plane at the point of the plane above (x, y):
// the lifting of new vertices onto the triangle they come from.
TEST(MathPlane, VerticalLineMeetsATrianglePlane) {
  const VELMathPoint p0(0, 0, 1), p1(4, 0, 3), p2(0, 2, 2);
  // The edges (4, 0, 2) and (0, 2, 1) serve as directions without being normalized. At x = 1, y =
  // 0.5 this gives u = 1/4 and v = 0.5/2 = 0.25, and the height 1 + 0.25 * 2 + 0.25 * 1 = 1.75.
  const VELMathPlane plane(p0, p1 - p0, p2 - p0);
  const VELMathLine line(VELMathPoint(1, 0.5, 0), VELMathVector(0, 0, 1));
  double t = 0, u = 0, v = 0;
  ASSERT_EQ(plane.Intersect(line, t, u, v, kTol), S_OK);
  const VELMathPoint onLine = line.EvalPoint(t);
  const VELMathPoint onPlane = plane.EvalPoint(u, v);
  EXPECT_NEAR(onLine.z, 1.75, 1e-12);  // the plane is z = 1 + x/2 + y/2
  EXPECT_NEAR(u, 0.25, 1e-12);
  EXPECT_NEAR(v, 0.25, 1e-12);
  EXPECT_NEAR(onPlane.DistanceTo(onLine), 0.0, 1e-12);
}

TEST(MathPlane, ParallelAndDegenerateCasesFailWithoutTouchingOutputs) {
  const VELMathPlane plane(VELMathPoint(0, 0, 5), VELMathVector(0, 0, 1));
  struct Case { const char* name; VELMathPlane plane; VELMathLine line; };
  // A line lying in the plane meets it everywhere, but has no single parameter to return, so it
  // fails like a parallel one. In the last case the line is good and the plane is not: both its
  // directions run along x and span no surface.
  const Case cases[] = {
      {"parallel", plane, VELMathLine(VELMathPoint(0, 0, 0), VELMathVector(1, 1, 0))},
      {"in the plane", plane, VELMathLine(VELMathPoint(0, 0, 5), VELMathVector(0, 1, 0))},
      {"nearly parallel", plane, VELMathLine(VELMathPoint(0, 0, 0), VELMathVector(1, 0, 0.5 * kTol))},
      {"null direction", plane, VELMathLine(VELMathPoint(0, 0, 0), VELMathVector())},
      {"degenerate plane", VELMathPlane(VELMathPoint(), VELMathVector(1, 0, 0), VELMathVector(3, 0, 0)),
       VELMathLine(VELMathPoint(0, 0, 1), VELMathVector(0, 0, 1))},
  };
  for (const Case& c : cases) {
    // Three different start values reveal a write to any one of the outputs, which zeros could
    // hide.
    double t = 7, u = 8, v = 9;
    EXPECT_EQ(c.plane.Intersect(c.line, t, u, v, kTol), E_FAIL) << c.name;
    EXPECT_EQ(t, 7) << c.name;
    EXPECT_EQ(u, 8) << c.name;
    EXPECT_EQ(v, 9) << c.name;
  }
  // Just steeper than the tolerance: intersects, far away.
  double t = 0, u = 0, v = 0;
  // The line climbs 2 * kTol per unit of t and the plane is at height 5, so with a tolerance of
  // 0.001 they meet at t = 5 / 0.002 = 2500.
  EXPECT_EQ(plane.Intersect(VELMathLine(VELMathPoint(0, 0, 0), VELMathVector(1, 0, 2 * kTol)), t, u, v, kTol), S_OK);
  EXPECT_NEAR(t, 5.0 / (2 * kTol), 1e-6);
}

TEST(MathPlane, FromANormalGivesAnOrthonormalFrame) {
  // The normals run along an axis, obliquely, and close to the x axis without being on it; the
  // oblique one is far from unit length.
  for (const VELMathVector& n : {VELMathVector(0, 0, 1), VELMathVector(1, 0, 0), VELMathVector(1, 2, -3),
                                 VELMathVector(0.95, 0.1, 0.0)}) {
    const VELMathPlane plane(VELMathPoint(1, 2, 3), n);
    VELMathVector d1, d2;
    plane.GetDirections(d1, d2);
    VELMathVector unit = n;
    unit.Normalize();
    EXPECT_NEAR(d1.Norm(), 1.0, 1e-15);
    EXPECT_NEAR(d2.Norm(), 1.0, 1e-15);
    EXPECT_NEAR(d1 * d2, 0.0, 1e-15);
    // The order of the directions matters here: swapping d1 and d2 would pass the length and dot
    // product checks above but turn the cross product against the normal.
    EXPECT_NEAR(((d1 ^ d2) - unit).Norm(), 0.0, 1e-15);
    EXPECT_NEAR((plane.GetNormal() - unit).Norm(), 0.0, 1e-15);
  }
  EXPECT_TRUE(VELMathPlane(VELMathPoint(), VELMathVector()).IsDegenerate());
}

TEST(MathPlane, ProjectAndCanonicalPlanes) {
  // The normal points down and has length 4. The point at z = 10 lies 8 above the plane, on the
  // side away from the normal, so its distance is -8; without normalization it would be -32.
  const VELMathPlane plane(VELMathPoint(0, 0, 2), VELMathVector(0, 0, -4));
  EXPECT_EQ(plane.Project(VELMathPoint(3, 4, 10)), VELMathPoint(3, 4, 2));
  EXPECT_EQ(plane.GetSignedDistance(VELMathPoint(3, 4, 10)), -8.0);
  EXPECT_EQ(VELMathPlane::GetCanonical(eVELMathPlaneXY).GetNormal(), VELMathVector(0, 0, 1));
  EXPECT_EQ(VELMathPlane::GetCanonical(eVELMathPlaneYZ).GetNormal(), VELMathVector(1, 0, 0));
  // The name order gives the sign: z cross x is +y, while x cross z would be -y.
  EXPECT_EQ(VELMathPlane::GetCanonical(eVELMathPlaneZX).GetNormal(), VELMathVector(0, 1, 0));
  EXPECT_EQ(VELMathPlane().GetNormal(), VELMathVector(0, 0, 1));
}

TEST(MathLine, DistancesAndNearestParameters) {
  // The direction keeps its length of 2, so parameter 1.5 is the point x = 3.
  const VELMathLine line(VELMathPoint(0, 0, 0), VELMathVector(2, 0, 0));
  EXPECT_EQ(line.EvalPoint(1.5), VELMathPoint(3, 0, 0));
  EXPECT_DOUBLE_EQ(line.DistanceTo(VELMathPoint(5, 3, 4)), 5.0);
  EXPECT_DOUBLE_EQ(VELMathLine().DistanceTo(VELMathPoint(0, 3, 4)), 5.0);

  double s = 0, t = 0;
  const VELMathLine skew(VELMathPoint(1, -1, 2), VELMathVector(0, 1, 0));
  // The nearest points are (1, 0, 0) and (1, 0, 2). The first output belongs to the line called
  // on, 1 / 2 = 0.5, and the second to the argument, 1.
  EXPECT_DOUBLE_EQ(line.DistanceTo(skew, s, t), 2.0);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(t, 1.0);
  const VELMathLine parallel(VELMathPoint(3, 1, 0), VELMathVector(-1, 0, 0));
  // Parallel lines have endless nearest pairs, so one is fixed: s is 0, the origin of the line
  // called on, and t is the matching point, 3 - t = 0.
  EXPECT_DOUBLE_EQ(line.DistanceTo(parallel, s, t), 1.0);
  EXPECT_EQ(s, 0.0);
  EXPECT_DOUBLE_EQ(t, 3.0);
}

TEST(MathConstants, AngleHelpers) {
  EXPECT_DOUBLE_EQ(180.0 * VELDegreeToRadian, VELMathPi);
  EXPECT_DOUBLE_EQ(VELMathPi * VELRadianToDegree, 180.0);
  // Whole turns are added or removed: -90 degrees becomes 270 here, and the signed form below
  // takes 270 back to -90.
  EXPECT_NEAR(VELMathNormalizeAngle(-VELMathHalfPi), 1.5 * VELMathPi, 1e-15);
  EXPECT_NEAR(VELMathNormalizeAngle(5 * VELMathPi), VELMathPi, 1e-14);
  EXPECT_NEAR(VELMathNormalizeSignedAngle(1.5 * VELMathPi), -VELMathHalfPi, 1e-15);
  EXPECT_LT(VELFunctionSquareEpsilon(), VELFunctionEpsilon());
  EXPECT_LT(VELFunctionEpsilon(), VELGetDefaultTolerance().GetLength());
}
