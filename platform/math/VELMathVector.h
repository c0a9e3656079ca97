#pragma once
/// 3D vector of doubles, in the frame of whatever it measures (the build-plate frame, in mm,
/// for the library's geometry).
#include <cmath>

class VELMathVector {
public:
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr VELMathVector() = default;
  constexpr VELMathVector(double iX, double iY, double iZ) : x(iX), y(iY), z(iZ) {}

  constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr VELMathVector operator+(const VELMathVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  constexpr VELMathVector operator-(const VELMathVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  constexpr VELMathVector operator-() const { return {-x, -y, -z}; }
  constexpr VELMathVector operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr VELMathVector operator/(double s) const { return {x / s, y / s, z / s}; }
  constexpr VELMathVector& operator+=(const VELMathVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  constexpr VELMathVector& operator-=(const VELMathVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  constexpr VELMathVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const VELMathVector&) const = default;

  /// Dot product.
  constexpr double operator*(const VELMathVector& v) const { return x * v.x + y * v.y + z * v.z; }
  /// Cross product.
  constexpr VELMathVector operator^(const VELMathVector& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  constexpr double Dot(const VELMathVector& v) const { return *this * v; }
  constexpr VELMathVector Cross(const VELMathVector& v) const { return *this ^ v; }

  constexpr double SquareNorm() const { return x * x + y * y + z * z; }
  double Norm() const { return std::sqrt(SquareNorm()); }

  /// Scales the vector to unit length; returns false and leaves it unchanged when it is null.
  bool Normalize() {
    const double n = Norm();
    if (n == 0.0 || !std::isfinite(n)) return false;
    x /= n; y /= n; z /= n;
    return true;
  }

  /// Unsigned angle to iOther, in radians within [0, pi]; 0 when either vector is null.
  double GetAngleTo(const VELMathVector& iOther) const {
    const double c = (*this ^ iOther).Norm();
    const double d = *this * iOther;
    if (c == 0.0 && d == 0.0) return 0.0;
    return std::atan2(c, d);
  }
};

constexpr VELMathVector operator*(double s, const VELMathVector& v) { return v * s; }
