/*
 * Checks the values of the default tolerance, the scaled ones for categories 1 to 5, and how a
 * category outside that range is refused: the lookup function returns null, while the constructor
 * throws.
 */
#include <gtest/gtest.h>

#include "math/VELTolerance.h"

TEST(Tolerance, DefaultValues) {
  const VELTolerance& tolerance = VELGetDefaultTolerance();
  EXPECT_EQ(tolerance.GetScaleCategory(), 3);
  EXPECT_DOUBLE_EQ(tolerance.GetLength(), 0.001);
  EXPECT_DOUBLE_EQ(tolerance.GetSquareLength(), 1e-6);
  EXPECT_DOUBLE_EQ(tolerance.GetAngle(), 1e-6);
  EXPECT_DOUBLE_EQ(tolerance.GetMaxLength(), 1e4);
  EXPECT_EQ(&VELGetDefaultTolerance(), &tolerance);  // one process-wide object
}

TEST(Tolerance, IsolatedScaledCategories) {
  const VELTolerance* three = GetIsolatedScaledVELTolerance(3);
  ASSERT_NE(three, nullptr);
  // The lookup for category 3 has the default's values but is a separate object, and asking again
  // returns the same address.
  EXPECT_NE(three, &VELGetDefaultTolerance());
  EXPECT_EQ(three->GetScaleCategory(), 3);
  EXPECT_EQ(three->GetLength(), VELGetDefaultTolerance().GetLength());
  EXPECT_EQ(GetIsolatedScaledVELTolerance(3), three);
  // The loop stops at 4 because c + 1 must stay within the last category, 5; each step up makes
  // the length ten times larger.
  for (int c = 1; c < 5; ++c) {
    EXPECT_DOUBLE_EQ(GetIsolatedScaledVELTolerance(c + 1)->GetLength(), 10 * GetIsolatedScaledVELTolerance(c)->GetLength());
  }
  EXPECT_EQ(GetIsolatedScaledVELTolerance(0), nullptr);
  EXPECT_EQ(GetIsolatedScaledVELTolerance(6), nullptr);
  EXPECT_EQ(GetIsolatedScaledVELTolerance(-3), nullptr);
}

TEST(Tolerance, OutOfRangeCategoryThrowsToleranceError) {
  EXPECT_THROW(VELTolerance(0), VELToleranceError);
  EXPECT_THROW(VELTolerance(6), VELToleranceError);
  EXPECT_NO_THROW(VELTolerance(1));
}
