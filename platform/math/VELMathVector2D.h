#pragma once
/// 2D vector of doubles.
#include <cmath>

class VELMathVector2D {
public:
  double x = 0.0, y = 0.0;

  constexpr VELMathVector2D() = default;
  constexpr VELMathVector2D(double iX, double iY) : x(iX), y(iY) {}

  constexpr double operator[](int i) const { return i == 0 ? x : y; }
  constexpr double& operator[](int i) { return i == 0 ? x : y; }

  constexpr VELMathVector2D operator+(const VELMathVector2D& v) const { return {x + v.x, y + v.y}; }
  constexpr VELMathVector2D operator-(const VELMathVector2D& v) const { return {x - v.x, y - v.y}; }
  constexpr VELMathVector2D operator-() const { return {-x, -y}; }
  constexpr VELMathVector2D operator*(double s) const { return {x * s, y * s}; }
  constexpr VELMathVector2D operator/(double s) const { return {x / s, y / s}; }
  constexpr bool operator==(const VELMathVector2D&) const = default;

  /// Dot product.
  constexpr double operator*(const VELMathVector2D& v) const { return x * v.x + y * v.y; }
  /// z component of the cross product (not an exact predicate: never branch on its sign).
  constexpr double operator^(const VELMathVector2D& v) const { return x * v.y - y * v.x; }

  constexpr double SquareNorm() const { return x * x + y * y; }
  double Norm() const { return std::sqrt(SquareNorm()); }

  /// Scales to unit length; returns false and leaves the vector unchanged when it is null.
  bool Normalize() {
    const double n = Norm();
    if (n == 0.0 || !std::isfinite(n)) return false;
    x /= n; y /= n;
    return true;
  }

  /// Signed angle from this vector to iOther in radians, within [-pi, pi], positive
  /// counter-clockwise; 0 when either vector is null.
  double GetAngleTo(const VELMathVector2D& iOther) const {
    const double c = *this ^ iOther;
    const double d = *this * iOther;
    if (c == 0.0 && d == 0.0) return 0.0;
    return std::atan2(c, d);
  }
};

constexpr VELMathVector2D operator*(double s, const VELMathVector2D& v) { return v * s; }
