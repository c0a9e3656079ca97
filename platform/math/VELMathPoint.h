#pragma once
/// 3D point of doubles (mm in the build-plate frame for the library's geometry), and its
/// single-precision twin VELMathPointf.
#include <cmath>

#include "math/VELMathVector.h"
#include "system/VELRawCollections.h"

class VELMathPoint {
public:
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr VELMathPoint() = default;
  constexpr VELMathPoint(double iX, double iY, double iZ) : x(iX), y(iY), z(iZ) {}

  constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr VELMathVector operator-(const VELMathPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
  constexpr VELMathPoint operator+(const VELMathVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  constexpr VELMathPoint operator-(const VELMathVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  constexpr VELMathPoint& operator+=(const VELMathVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  constexpr VELMathPoint& operator-=(const VELMathVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  constexpr bool operator==(const VELMathPoint&) const = default;
  /// Lexicographic order (x, then y, then z), for ordered containers.
  constexpr auto operator<=>(const VELMathPoint&) const = default;

  constexpr VELMathVector ToVector() const { return {x, y, z}; }
  constexpr double SquareDistanceTo(const VELMathPoint& p) const { return (*this - p).SquareNorm(); }
  double DistanceTo(const VELMathPoint& p) const { return std::sqrt(SquareDistanceTo(p)); }
  /// Point at parameter t on the segment from this point (t = 0) to iOther (t = 1).
  constexpr VELMathPoint Lerp(const VELMathPoint& iOther, double t) const {
    return {x + (iOther.x - x) * t, y + (iOther.y - y) * t, z + (iOther.z - z) * t};
  }
};

class VELMathPointf {
public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr VELMathPointf() = default;
  constexpr VELMathPointf(float iX, float iY, float iZ) : x(iX), y(iY), z(iZ) {}
  constexpr explicit VELMathPointf(const VELMathPoint& p)
      : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)) {}
  constexpr VELMathPoint ToDouble() const { return {x, y, z}; }
  constexpr bool operator==(const VELMathPointf&) const = default;
};

/// The host's lists of points (see system/VELRawCollections.h).
using VELListValVELMathPoint = VELListVal<VELMathPoint>;
using VELListValVELMathPointf = VELListVal<VELMathPointf>;
