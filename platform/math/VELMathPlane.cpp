/*
 * Builds planes and intersects them with lines. Both constructors pass their normal through
 * UnitOrNull, so it is either unit length or null, which is what IsDegenerate tests and what lets
 * Intersect use it without rescaling.
 */
#include "math/VELMathPlane.h"

#include <cmath>

namespace {
VELMathVector UnitOrNull(VELMathVector iVector) {
  if (!iVector.Normalize()) return {};
  return iVector;
}
}  // namespace

VELMathPlane::VELMathPlane(const VELMathPoint& iOrigin, const VELMathVector& iFirstDirection,
                           const VELMathVector& iSecondDirection)
    : m_Origin(iOrigin), m_First(iFirstDirection), m_Second(iSecondDirection),
      m_Normal(UnitOrNull(iFirstDirection ^ iSecondDirection)) {}

VELMathPlane::VELMathPlane(const VELMathPoint& iOrigin, const VELMathVector& iNormal)
    : m_Origin(iOrigin), m_Normal(UnitOrNull(iNormal)) {
  // Without this reset the member defaults, X and Y, would remain beside a null normal.
  if (IsDegenerate()) {
    m_First = m_Second = VELMathVector();
    return;
  }
  // The axis least aligned with the normal gives a well-conditioned first direction.
  const VELMathVector axis = std::fabs(m_Normal.x) < 0.9 ? VELMathVector(1.0, 0.0, 0.0) : VELMathVector(0.0, 1.0, 0.0);
  // Subtracts the axis's part along the normal, leaving an in-plane direction. Normal (0, 0, 1)
  // gives first (1, 0, 0) and second (0, 1, 0).
  m_First = UnitOrNull(axis - m_Normal * (axis * m_Normal));
  m_Second = m_Normal ^ m_First;
}

VELMathPlane VELMathPlane::GetCanonical(int iCanonical) {
  const VELMathVector x(1.0, 0.0, 0.0), y(0.0, 1.0, 0.0), z(0.0, 0.0, 1.0);
  switch (iCanonical) {
    case eVELMathPlaneYZ: return VELMathPlane(VELMathPoint(), y, z);
    case eVELMathPlaneZX: return VELMathPlane(VELMathPoint(), z, x);
    default: return VELMathPlane(VELMathPoint(), x, y);
  }
}

HRESULT VELMathPlane::Intersect(const VELMathLine& iLine, double& oParameter, double& oU, double& oV,
                                double iTolerance) const {
  if (IsDegenerate() || iLine.IsDegenerate()) return E_FAIL;
  const VELMathVector& direction = iLine.GetDirection();
  const double along = direction * m_Normal;
  // Scaling by the direction's length makes the test independent of it; the negated form also
  // rejects NaN.
  if (!(std::fabs(along) > iTolerance * direction.Norm())) return E_FAIL;
  const double t = ((m_Origin - iLine.GetOrigin()) * m_Normal) / along;
  // Plane parameters through the dual basis of (U, V) in the plane: w = uU + vV.
  const VELMathVector w = iLine.EvalPoint(t) - m_Origin;
  const VELMathVector n = m_First ^ m_Second;
  const double nn = n * n;
  // Dividing by nn allows directions that are neither unit nor orthogonal. With U = (2, 0, 0), V =
  // (0, 1, 0) and w = (4, 3, 0), n is (0, 0, 2), so u = 8 / 4 = 2 and v = 12 / 4 = 3.
  const double u = ((w ^ m_Second) * n) / nn;
  const double v = ((m_First ^ w) * n) / nn;
  if (!std::isfinite(t) || !std::isfinite(u) || !std::isfinite(v)) return E_FAIL;
  oParameter = t;
  oU = u;
  oV = v;
  return S_OK;
}
