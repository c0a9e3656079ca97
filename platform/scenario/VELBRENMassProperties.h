#pragma once
/// Mass properties of a stock (`VELBRENStock::ComputeMassProperties`): volume in mm3, outer
/// area in mm2 and centre of gravity in the build-plate frame. A stock that does not support the
/// computation leaves the record untouched.
#include "math/VELMathPoint.h"

struct VELBRENMassProperties {
  double m_Volume = 0.0;
  double m_Area = 0.0;
  VELMathPoint m_CenterOfGravity;
};
