/*
 * Turns a scale category into its length through a table, and hands out shared constant
 * tolerances, each built on first use.
 */
#include "math/VELTolerance.h"

#include <array>
#include <cmath>
#include <string>

VELTolerance::VELTolerance(int iScaleCategory) : m_ScaleCategory(iScaleCategory), m_Length(0.0) {
  if (iScaleCategory < kMinScaleCategory || iScaleCategory > kMaxScaleCategory) {
    throw VELToleranceError("tolerance scale category " + std::to_string(iScaleCategory) + " is outside 1..5");
  }
  static constexpr double kLengths[] = {1.0e-5, 1.0e-4, 1.0e-3, 1.0e-2, 1.0e-1};
  // The range check above keeps this index within the table: category 3 reads entry 2, 1.0e-3.
  m_Length = kLengths[iScaleCategory - kMinScaleCategory];
}

const VELTolerance& VELGetDefaultTolerance() {
  static const VELTolerance tolerance(VELTolerance::kDefaultScaleCategory);
  return tolerance;
}

const VELTolerance* GetIsolatedScaledVELTolerance(int iScaleCategory) {
  // A function-local static is initialised once, even under concurrent first calls, so returned
  // pointers into the array stay valid afterwards.
  static const std::array<VELTolerance, 5> tolerances{VELTolerance(1), VELTolerance(2), VELTolerance(3),
                                                      VELTolerance(4), VELTolerance(5)};
  if (iScaleCategory < VELTolerance::kMinScaleCategory || iScaleCategory > VELTolerance::kMaxScaleCategory)
    return nullptr;
  return &tolerances[iScaleCategory - VELTolerance::kMinScaleCategory];
}
