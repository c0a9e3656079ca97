/*
 * Keeps positions and displacements as separate types: subtracting two points yields a
 * VELMathVector2D, and points move only by adding or subtracting such a vector. Distances go
 * through that difference and its norm.
 */
#pragma once
/// 2D point of doubles.
#include <cmath>

#include "math/VELMathVector2D.h"

class VELMathPoint2D {
public:
  double x = 0.0, y = 0.0;

  constexpr VELMathPoint2D() = default;
  constexpr VELMathPoint2D(double iX, double iY) : x(iX), y(iY) {}

  // Index 0 selects x and any other value selects y, with no range check.
  constexpr double operator[](int i) const { return i == 0 ? x : y; }
  constexpr double& operator[](int i) { return i == 0 ? x : y; }

  constexpr VELMathVector2D operator-(const VELMathPoint2D& p) const { return {x - p.x, y - p.y}; }
  constexpr VELMathPoint2D operator+(const VELMathVector2D& v) const { return {x + v.x, y + v.y}; }
  constexpr VELMathPoint2D operator-(const VELMathVector2D& v) const { return {x - v.x, y - v.y}; }
  constexpr VELMathPoint2D& operator+=(const VELMathVector2D& v) { x += v.x; y += v.y; return *this; }
  // Exact comparison with no tolerance, so points that differ only by rounding are unequal.
  constexpr bool operator==(const VELMathPoint2D&) const = default;
  /// Lexicographic order (x, then y), for ordered containers.
  constexpr auto operator<=>(const VELMathPoint2D&) const = default;

  constexpr VELMathVector2D ToVector() const { return {x, y}; }
  constexpr double SquareDistanceTo(const VELMathPoint2D& p) const { return (*this - p).SquareNorm(); }
  double DistanceTo(const VELMathPoint2D& p) const { return std::sqrt(SquareDistanceTo(p)); }
  // t is not clamped: from (0, 0) to (10, 20), t = 0.25 gives (2.5, 5) and t = 1.5 extrapolates to
  // (15, 30).
  constexpr VELMathPoint2D Lerp(const VELMathPoint2D& iOther, double t) const {
    return {x + (iOther.x - x) * t, y + (iOther.y - y) * t};
  }
};
