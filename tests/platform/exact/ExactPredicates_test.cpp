#include <gtest/gtest.h>

#include "exact/VELMathExactPredicates.h"
#include "exact/VELPolyExactArithmetic.h"
#include "exact/VELPolySegmentIntersector2D.h"

TEST(ExactPredicates, OrientationOfASimpleTriangle) {
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  EXPECT_EQ(arithmetic.Orientation2D({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_EQ(VELExpSignOfDeterminant(0, 0, 1, 0, 0, 0, 0, 1), 1);
  const VELPolySegmentIntersector2D intersector(arithmetic);
  VELMathPoint2D point;
  EXPECT_EQ(intersector.Intersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, point), VELPolySegmentIntersector2D::eCrossing);
  EXPECT_EQ(point, VELMathPoint2D(1, 1));
}
