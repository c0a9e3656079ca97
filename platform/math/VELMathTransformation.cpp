/*
 * Derives affine maps from pairs of frames, inverts them, and converts them to and from a flat
 * coefficient array. Both operations that can fail invert into a local matrix first and assign
 * their output only on success.
 */
#include "math/VELMathTransformation.h"

#include <cmath>

HRESULT VELMathTransformation::ComputeBetween(const VELMathAxisSystem& iFrom, const VELMathAxisSystem& iTo,
                                              VELMathTransformation& oTransformation) {
  // p = Of + F c  ->  To + T c,  with c = F^-1 (p - Of):  M = T F^-1, t = To - M Of.
  VELMath3x3Matrix fromInverse;
  if (FAILED(iFrom.GetMatrix().ComputeInverse(fromInverse))) return E_FAIL;
  const VELMath3x3Matrix matrix = iTo.GetMatrix() * fromInverse;
  // With canonical directions and origins (1, 0, 0) and (5, 0, 0), the matrix is the identity and
  // the translation (4, 0, 0).
  oTransformation = VELMathTransformation(matrix, iTo.GetOrigin().ToVector() - matrix * iFrom.GetOrigin().ToVector());
  return S_OK;
}

VELMathTransformation::VELMathTransformation(const VELMathAxisSystem& iFrom, const VELMathAxisSystem& iTo) {
  // The members already hold the identity, which stays when ComputeBetween fails, since the
  // HRESULT is dropped here.
  ComputeBetween(iFrom, iTo, *this);
}

HRESULT VELMathTransformation::ComputeInverse(VELMathTransformation& oInverse) const {
  VELMath3x3Matrix inverse;
  if (FAILED(m_Matrix.ComputeInverse(inverse))) return E_FAIL;
  // Solving q = M p + T for p gives M^-1 q - M^-1 T: scale 2 with translation (4, 0, 0) inverts to
  // scale 0.5 with (-2, 0, 0).
  oInverse = VELMathTransformation(inverse, -(inverse * m_Translation));
  return S_OK;
}

bool VELMathTransformation::IsIdentity(double iTolerance) const {
  return m_Matrix.IsIdentity(iTolerance) && std::fabs(m_Translation.x) <= iTolerance &&
         std::fabs(m_Translation.y) <= iTolerance && std::fabs(m_Translation.z) <= iTolerance;
}

std::array<double, 12> VELMathTransformation::GetCoefficients() const {
  std::array<double, 12> c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[3 * i + j] = m_Matrix(i, j);
  for (int i = 0; i < 3; ++i) c[9 + i] = m_Translation[i];
  return c;
}

// Nothing is validated; a singular matrix is stored and surfaces only when ComputeInverse returns
// E_FAIL.
void VELMathTransformation::SetCoefficients(const std::array<double, 12>& iCoefficients) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_Matrix(i, j) = iCoefficients[3 * i + j];
  for (int i = 0; i < 3; ++i) m_Translation[i] = iCoefficients[9 + i];
}
