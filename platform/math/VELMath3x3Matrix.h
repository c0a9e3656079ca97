#pragma once
/// A 3x3 matrix of doubles, stored by rows: (i, j) is row i, column j. The product with a
/// vector is the column-vector product M v. A default matrix is the identity.
#include <cmath>

#include "math/VELMathVector.h"
#include "system/VELKIBErrorTypes.h"

class VELMath3x3Matrix {
public:
  constexpr VELMath3x3Matrix() = default;
  /// Nine coefficients, row by row.
  constexpr VELMath3x3Matrix(double i00, double i01, double i02, double i10, double i11, double i12, double i20,
                             double i21, double i22)
      : m{{i00, i01, i02}, {i10, i11, i12}, {i20, i21, i22}} {}
  /// The matrix whose columns are the three vectors.
  static constexpr VELMath3x3Matrix FromColumns(const VELMathVector& iC0, const VELMathVector& iC1,
                                                const VELMathVector& iC2) {
    return {iC0.x, iC1.x, iC2.x, iC0.y, iC1.y, iC2.y, iC0.z, iC1.z, iC2.z};
  }

  constexpr double operator()(int i, int j) const { return m[i][j]; }
  constexpr double& operator()(int i, int j) { return m[i][j]; }
  constexpr VELMathVector GetColumn(int j) const { return {m[0][j], m[1][j], m[2][j]}; }

  constexpr VELMathVector operator*(const VELMathVector& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  constexpr VELMath3x3Matrix operator*(const VELMath3x3Matrix& o) const {
    VELMath3x3Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
  }
  constexpr bool operator==(const VELMath3x3Matrix& o) const {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (m[i][j] != o.m[i][j]) return false;
    return true;
  }

  constexpr double Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  constexpr VELMath3x3Matrix Transpose() const {
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
  }
  /// True when every coefficient is within iTolerance of the identity's.
  bool IsIdentity(double iTolerance = 0.0) const {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (!(std::fabs(m[i][j] - (i == j ? 1.0 : 0.0)) <= iTolerance)) return false;
    return true;
  }

  /// Writes the inverse and returns S_OK; a singular matrix (zero determinant) or one whose
  /// inverse is not finite returns E_FAIL and leaves oInverse unchanged.
  HRESULT ComputeInverse(VELMath3x3Matrix& oInverse) const {
    const double det = Determinant();
    if (det == 0.0 || !std::isfinite(det)) return E_FAIL;
    VELMath3x3Matrix r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (!std::isfinite(r.m[i][j])) return E_FAIL;
    oInverse = r;
    return S_OK;
  }

private:
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};
