#pragma once
/// An affine 3D transformation p -> M p + T: a 3x3 matrix M and a translation vector T. A
/// default transformation is the identity. Points take the matrix and the translation
/// (`operator*(VELMathPoint)`), vectors only the matrix (`operator*(VELMathVector)`).
/// `A * B` applies B first, then A.
///
/// Coefficients (`GetCoefficients`, `SetCoefficients`): 12 doubles, the matrix row by row
/// (M00 M01 M02 M10 M11 M12 M20 M21 M22), then the translation (Tx Ty Tz).
///
/// Between two axis systems: `VELMathTransformation(iFrom, iTo)` carries iFrom onto iTo: the
/// point of coordinates (a, b, c) in iFrom goes to the point of the same coordinates in iTo.
/// So VELMathTransformation(A1, A0) is the inverse of VELMathTransformation(A0, A1). When iFrom's
/// directions are linearly dependent the constructor gives the identity; `ComputeBetween`
/// reports that case as E_FAIL.
#include <array>

#include "math/VELMath3x3Matrix.h"
#include "math/VELMathPlane.h"
#include "math/VELMathPoint.h"

/// A frame: an origin and three directions (not necessarily orthonormal). The default frame is
/// the canonical one: origin (0,0,0), directions X, Y, Z. From a plane: its origin, its two
/// directions and its unit normal.
class VELMathAxisSystem {
public:
  VELMathAxisSystem() = default;
  VELMathAxisSystem(const VELMathPoint& iOrigin, const VELMathVector& iFirst, const VELMathVector& iSecond,
                    const VELMathVector& iThird)
      : m_Origin(iOrigin), m_Directions{iFirst, iSecond, iThird} {}
  explicit VELMathAxisSystem(const VELMathPlane& iPlane)
      : VELMathAxisSystem(iPlane.GetOrigin(), iPlane.GetFirstDirection(), iPlane.GetSecondDirection(),
                          iPlane.GetNormal()) {}

  const VELMathPoint& GetOrigin() const { return m_Origin; }
  /// Direction i (0, 1 or 2).
  const VELMathVector& GetDirection(int i) const { return m_Directions[i]; }
  /// The matrix whose columns are the three directions.
  VELMath3x3Matrix GetMatrix() const {
    return VELMath3x3Matrix::FromColumns(m_Directions[0], m_Directions[1], m_Directions[2]);
  }

private:
  VELMathPoint m_Origin;
  std::array<VELMathVector, 3> m_Directions{VELMathVector(1.0, 0.0, 0.0), VELMathVector(0.0, 1.0, 0.0),
                                            VELMathVector(0.0, 0.0, 1.0)};
};

class VELMathTransformation {
public:
  VELMathTransformation() = default;
  VELMathTransformation(const VELMath3x3Matrix& iMatrix, const VELMathVector& iTranslation)
      : m_Matrix(iMatrix), m_Translation(iTranslation) {}
  VELMathTransformation(const VELMathAxisSystem& iFrom, const VELMathAxisSystem& iTo);
  /// The transformation carrying iFrom onto iTo; E_FAIL (output unchanged) when iFrom is
  /// degenerate.
  static HRESULT ComputeBetween(const VELMathAxisSystem& iFrom, const VELMathAxisSystem& iTo,
                                VELMathTransformation& oTransformation);

  const VELMath3x3Matrix& GetMatrix() const { return m_Matrix; }
  const VELMathVector& GetVector() const { return m_Translation; }
  void SetMatrix(const VELMath3x3Matrix& iMatrix) { m_Matrix = iMatrix; }
  void SetVector(const VELMathVector& iTranslation) { m_Translation = iTranslation; }

  VELMathPoint operator*(const VELMathPoint& iPoint) const {
    const VELMathVector v = m_Matrix * iPoint.ToVector() + m_Translation;
    return {v.x, v.y, v.z};
  }
  VELMathVector operator*(const VELMathVector& iVector) const { return m_Matrix * iVector; }
  VELMathTransformation operator*(const VELMathTransformation& iOther) const {
    return {m_Matrix * iOther.m_Matrix, m_Matrix * iOther.m_Translation + m_Translation};
  }
  bool operator==(const VELMathTransformation& iOther) const {
    return m_Matrix == iOther.m_Matrix && m_Translation == iOther.m_Translation;
  }

  /// Writes the inverse and returns S_OK; a singular matrix returns E_FAIL, output unchanged.
  HRESULT ComputeInverse(VELMathTransformation& oInverse) const;
  /// True when every matrix coefficient and translation component is within iTolerance of the
  /// identity's (exactly the identity with the default 0).
  bool IsIdentity(double iTolerance = 0.0) const;

  std::array<double, 12> GetCoefficients() const;
  void SetCoefficients(const std::array<double, 12>& iCoefficients);

private:
  VELMath3x3Matrix m_Matrix;
  VELMathVector m_Translation;
};
