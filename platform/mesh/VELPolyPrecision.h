#pragma once
/// Numeric precision of the coordinates of polyhedral objects (meshes, bodies, OBJ reading).
namespace Poly {

/// 0: coordinates are rounded to single precision when they are stored; 1: full double
/// precision. Any other value counts as double precision.
enum Precision : int {
  ePrecisionFloat = 0,
  ePrecisionDouble = 1,
};

/// iValue rounded to the nearest single-precision value, as a double.
///
/// The float goes through a volatile: GCC 12.2 at -O2 vectorizes the double -> float -> double
/// round trip of neighbouring values (x and y of a point) and drops the rounding, so a plain
/// static_cast<double>(static_cast<float>(v)) may come back unrounded.
inline double RoundToSinglePrecision(double iValue) {
  volatile float rounded = static_cast<float>(iValue);
  return rounded;
}

}  // namespace Poly
