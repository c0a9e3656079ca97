#pragma once
/// A 2x2 matrix of doubles, stored by rows; the product with a vector is M v. A default matrix
/// is the identity. Built from an angle and a type: type 2 (`eVELMathRotation`) is the rotation
/// by the angle in radians, counter-clockwise; type 1 (`eVELMathScaling`) the uniform scaling by
/// the value; any other type gives the identity.
#include <cmath>

#include "math/VELMathVector2D.h"
#include "system/VELKIBErrorTypes.h"

enum VELMathTransformationType : int { eVELMathIdentity = 0, eVELMathScaling = 1, eVELMathRotation = 2 };

class VELMath2x2Matrix {
public:
  constexpr VELMath2x2Matrix() = default;
  constexpr VELMath2x2Matrix(double i00, double i01, double i10, double i11) : m{{i00, i01}, {i10, i11}} {}
  VELMath2x2Matrix(double iValue, int iType) {
    if (iType == eVELMathRotation) {
      const double c = std::cos(iValue), s = std::sin(iValue);
      *this = VELMath2x2Matrix(c, -s, s, c);
    } else if (iType == eVELMathScaling) {
      *this = VELMath2x2Matrix(iValue, 0.0, 0.0, iValue);
    }
  }

  constexpr double operator()(int i, int j) const { return m[i][j]; }
  constexpr double& operator()(int i, int j) { return m[i][j]; }
  constexpr VELMathVector2D operator*(const VELMathVector2D& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y, m[1][0] * v.x + m[1][1] * v.y};
  }
  constexpr VELMath2x2Matrix operator*(const VELMath2x2Matrix& o) const {
    return {m[0][0] * o.m[0][0] + m[0][1] * o.m[1][0], m[0][0] * o.m[0][1] + m[0][1] * o.m[1][1],
            m[1][0] * o.m[0][0] + m[1][1] * o.m[1][0], m[1][0] * o.m[0][1] + m[1][1] * o.m[1][1]};
  }
  constexpr bool operator==(const VELMath2x2Matrix& o) const {
    return m[0][0] == o.m[0][0] && m[0][1] == o.m[0][1] && m[1][0] == o.m[1][0] && m[1][1] == o.m[1][1];
  }
  constexpr double Determinant() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
  bool IsIdentity(double iTolerance = 0.0) const {
    return std::fabs(m[0][0] - 1.0) <= iTolerance && std::fabs(m[0][1]) <= iTolerance &&
           std::fabs(m[1][0]) <= iTolerance && std::fabs(m[1][1] - 1.0) <= iTolerance;
  }
  /// Writes the inverse and returns S_OK; a singular matrix returns E_FAIL, output unchanged.
  HRESULT ComputeInverse(VELMath2x2Matrix& oInverse) const {
    const double det = Determinant();
    if (det == 0.0 || !std::isfinite(det)) return E_FAIL;
    const VELMath2x2Matrix r(m[1][1] / det, -m[0][1] / det, -m[1][0] / det, m[0][0] / det);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        if (!std::isfinite(r.m[i][j])) return E_FAIL;
    oInverse = r;
    return S_OK;
  }

private:
  double m[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
};
