/*
 * Failures are armed under an operator's name, and each ShouldFail call with that name uses one up
 * until none are left. RunOperator stands for an operator that asks this question first and
 * returns an error code if the answer is yes. The tests cover counting down, separate names,
 * arming again and arming for a scope.
 */
#include <gtest/gtest.h>

#include "testing/FailureInjection.h"

namespace {

// An operator with a seam, as the platform's operators have.
int RunOperator() {
  if (vel::testing::ShouldFail("VELPolyBooleanOper2D::Run")) return 37;
  return 0;
}

// Armed counts are kept outside the test object, so they are cleared after each test to keep
// leftovers from failing the next one.
class FailureInjection : public ::testing::Test {
protected:
  void TearDown() override { vel::testing::ClearFailures(); }
};

}  // namespace

TEST_F(FailureInjection, NextNCallsFailThenSucceed) {
  EXPECT_EQ(RunOperator(), 0);
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 2);
  EXPECT_EQ(vel::testing::GetRemainingFailures("VELPolyBooleanOper2D::Run"), 2);
  EXPECT_EQ(RunOperator(), 37);
  EXPECT_EQ(RunOperator(), 37);
  EXPECT_EQ(RunOperator(), 0);
  EXPECT_EQ(RunOperator(), 0);
  // The calls made after the count ran out do not push it below zero.
  EXPECT_EQ(vel::testing::GetRemainingFailures("VELPolyBooleanOper2D::Run"), 0);
}

TEST_F(FailureInjection, NamesAreIndependent) {
  vel::testing::InjectFailures("Other::Run", 1);
  EXPECT_EQ(RunOperator(), 0);
  EXPECT_TRUE(vel::testing::ShouldFail("Other::Run"));
  EXPECT_FALSE(vel::testing::ShouldFail("Other::Run"));
  // This name was never armed, and a query for it simply answers false.
  EXPECT_FALSE(vel::testing::ShouldFail("VELPolyBooleanOper2D::Run2"));
}

TEST_F(FailureInjection, RearmDisarmAndClear) {
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 5);
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 1);  // replaces the count
  EXPECT_EQ(RunOperator(), 37);
  EXPECT_EQ(RunOperator(), 0);
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 3);
  // Arming with 0 removes the three failures set just before, and the negative count below also
  // leaves nothing armed.
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 0);
  EXPECT_EQ(RunOperator(), 0);
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", -2);
  EXPECT_EQ(RunOperator(), 0);
  vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 3);
  vel::testing::InjectFailures("Other::Run", 3);
  vel::testing::ClearFailures();
  EXPECT_EQ(RunOperator(), 0);
  EXPECT_FALSE(vel::testing::ShouldFail("Other::Run"));
}

TEST_F(FailureInjection, ScopedArming) {
  {
    // One of the ten failures is used inside the block; the other nine are dropped when the object
    // goes out of scope.
    vel::testing::ScopedFailures scoped("VELPolyBooleanOper2D::Run", 10);
    EXPECT_EQ(RunOperator(), 37);
  }
  EXPECT_EQ(RunOperator(), 0);
}
