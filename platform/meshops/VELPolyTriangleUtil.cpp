/*
 * Measures a triangle from its three corner positions, reading no mesh and keeping no state. One
 * pass yields the bar lengths, the height over the longest bar with its opposite corner, and the
 * corner cosines; the smallest height is read from that pass. Non-finite corners give zero
 * measures.
 */
#include "meshops/VELPolyTriangleUtil.h"

#include <cmath>

namespace {

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

/// The cosine of the angle between two bars leaving one corner; 1 when one has zero length.
double CosineBetween(const VELMathVector& iU, double iLengthU, const VELMathVector& iV, double iLengthV) {
  if (iLengthU == 0.0 || iLengthV == 0.0) return 1.0;
  const double cosine = (iU.x * iV.x + iU.y * iV.y + iU.z * iV.z) / (iLengthU * iLengthV);
  // Rounding can push the quotient slightly beyond 1 in size, where an arc cosine would give NaN.
  return std::fmax(-1.0, std::fmin(1.0, cosine));
}

}  // namespace

double VELPolyTriangleUtil::ComputeArea(const VELMathPoint& iP, const VELMathPoint& iQ, const VELMathPoint& iR) {
  if (!IsFinite(iP) || !IsFinite(iQ) || !IsFinite(iR)) return 0.0;
  const VELMathVector u = iQ - iP, v = iR - iP;
  const double cx = u.y * v.z - u.z * v.y, cy = u.z * v.x - u.x * v.z, cz = u.x * v.y - u.y * v.x;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

HRESULT VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(const VELMathPoint& iP, const VELMathPoint& iQ,
                                                              const VELMathPoint& iR, double oBarLengths[3],
                                                              double& oHeight, int& oVertex, double oCosines[3]) {
  // Set before the corners are tested, so a refused call still leaves defined outputs;
  // ComputeSmallestHeight relies on this.
  oHeight = 0.0;
  oVertex = 0;
  for (int k = 0; k < 3; ++k) oBarLengths[k] = 0.0, oCosines[k] = 1.0;
  if (!IsFinite(iP) || !IsFinite(iQ) || !IsFinite(iR)) return E_INVALIDARG;
  const VELMathPoint corners[3] = {iP, iQ, iR};
  VELMathVector bars[3];
  for (int k = 0; k < 3; ++k) {
    bars[k] = corners[(k + 1) % 3] - corners[k];
    oBarLengths[k] = bars[k].Norm();
  }
  int longest = 0;
  for (int k = 1; k < 3; ++k)
    if (oBarLengths[k] > oBarLengths[longest]) longest = k;
  // Bar k joins corners k and k + 1: the corner opposite it is k + 2.
  oVertex = (longest + 2) % 3;
  // Twice the area over the longest bar: corners (0,0,0), (3,0,0), (0,4,0) have bars 3, 5, 4, so
  // oVertex is 0 and the height 12 / 5 = 2.4. Coincident corners keep height 0.
  if (oBarLengths[longest] > 0.0) oHeight = 2.0 * ComputeArea(iP, iQ, iR) / oBarLengths[longest];
  for (int k = 0; k < 3; ++k) {
    // At corner k: the bar leaving it (k) and the reversed bar arriving at it (k + 2).
    const VELMathVector arriving = bars[(k + 2) % 3];
    // Without the reversal the cosine would have the wrong sign.
    oCosines[k] = CosineBetween(bars[k], oBarLengths[k], VELMathVector(-arriving.x, -arriving.y, -arriving.z),
                                oBarLengths[(k + 2) % 3]);
  }
  return S_OK;
}

double VELPolyTriangleUtil::ComputeSmallestHeight(const VELMathPoint& iP, const VELMathPoint& iQ,
                                                  const VELMathPoint& iR) {
  double lengths[3], cosines[3], height = 0.0;
  int vertex = 0;
  // The area is fixed, so the height over the longest bar is the smallest.
  GetBarLengthsAndHeightAndCosines(iP, iQ, iR, lengths, height, vertex, cosines);
  return height;
}
