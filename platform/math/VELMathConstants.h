#pragma once
/// Mathematical constants and angle helpers. Angles are in radians unless a name says degrees.
///
/// - `VELFunctionEpsilon()`: 1e-10, the threshold below which a length (mm) computed by a
///   function is taken as zero: degenerate segments, null heights. `VELFunctionSquareEpsilon()`
///   is its square, 1e-20, for squared lengths. Both are far below the model tolerance
///   (VELTolerance, 0.001 mm by default): they detect degeneracy, not closeness.
/// - `VELMathInfinite`: 1e30, larger than any model quantity; the start value of "no upper
///   bound" intervals. It is finite, so arithmetic and printing on it stay ordinary.
#include <cmath>

constexpr double VELMathPi = 3.14159265358979323846;
constexpr double VELMath2Pi = 2.0 * VELMathPi;
constexpr double VELMathHalfPi = 0.5 * VELMathPi;
constexpr double VELDegreeToRadian = VELMathPi / 180.0;
constexpr double VELRadianToDegree = 180.0 / VELMathPi;
constexpr double VELMathInfinite = 1.0e30;

constexpr double VELFunctionEpsilon() { return 1.0e-10; }
constexpr double VELFunctionSquareEpsilon() { return 1.0e-20; }

constexpr double VELMathDegreesToRadians(double iDegrees) { return iDegrees * VELDegreeToRadian; }
constexpr double VELMathRadiansToDegrees(double iRadians) { return iRadians * VELRadianToDegree; }

/// The angle brought into [0, 2 pi); a non-finite angle is returned unchanged.
inline double VELMathNormalizeAngle(double iAngle) {
  if (!std::isfinite(iAngle)) return iAngle;
  double a = std::fmod(iAngle, VELMath2Pi);
  if (a < 0.0) a += VELMath2Pi;
  return a >= VELMath2Pi ? 0.0 : a;
}

/// The angle brought into (-pi, pi]; a non-finite angle is returned unchanged.
inline double VELMathNormalizeSignedAngle(double iAngle) {
  const double a = VELMathNormalizeAngle(iAngle);
  return a > VELMathPi ? a - VELMath2Pi : a;
}
