#pragma once
/// An affine 2D transformation p -> M p + T: a 2x2 matrix and a translation. A default
/// transformation is the identity. Points take the matrix and the translation, vectors only
/// the matrix; `A * B` applies B first. `T(p)` is `T * p`.
#include <cmath>

#include "math/VELMath2x2Matrix.h"
#include "math/VELMathPoint2D.h"

class VELMathTransformation2D {
public:
  VELMathTransformation2D() = default;
  VELMathTransformation2D(const VELMath2x2Matrix& iMatrix, const VELMathVector2D& iTranslation)
      : m_Matrix(iMatrix), m_Translation(iTranslation) {}

  const VELMath2x2Matrix& GetMatrix() const { return m_Matrix; }
  const VELMathVector2D& GetVector() const { return m_Translation; }

  VELMathPoint2D operator*(const VELMathPoint2D& iPoint) const {
    const VELMathVector2D v = m_Matrix * iPoint.ToVector() + m_Translation;
    return {v.x, v.y};
  }
  VELMathPoint2D operator()(const VELMathPoint2D& iPoint) const { return *this * iPoint; }
  VELMathVector2D operator*(const VELMathVector2D& iVector) const { return m_Matrix * iVector; }
  VELMathTransformation2D operator*(const VELMathTransformation2D& iOther) const {
    return {m_Matrix * iOther.m_Matrix, m_Matrix * iOther.m_Translation + m_Translation};
  }
  bool operator==(const VELMathTransformation2D& iOther) const {
    return m_Matrix == iOther.m_Matrix && m_Translation == iOther.m_Translation;
  }

  /// Writes the inverse and returns S_OK; a singular matrix returns E_FAIL, output unchanged.
  HRESULT ComputeInverse(VELMathTransformation2D& oInverse) const {
    VELMath2x2Matrix inverse;
    if (FAILED(m_Matrix.ComputeInverse(inverse))) return E_FAIL;
    oInverse = VELMathTransformation2D(inverse, -(inverse * m_Translation));
    return S_OK;
  }
  bool IsIdentity(double iTolerance = 0.0) const {
    return m_Matrix.IsIdentity(iTolerance) && std::fabs(m_Translation.x) <= iTolerance &&
           std::fabs(m_Translation.y) <= iTolerance;
  }

private:
  VELMath2x2Matrix m_Matrix;
  VELMathVector2D m_Translation;
};
