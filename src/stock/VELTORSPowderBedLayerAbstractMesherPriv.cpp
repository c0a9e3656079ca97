/*
 * Fills the inside of a triangle with points on a square lattice and appends those within the Z
 * range to the caller's list. The longest edge serves as base, and the foot of the opposite corner
 * splits the triangle into two right-angled parts, sampled one after the other in columns across
 * the base. Points on the edges are left out.
 */
#include "VELTORSPowderBedLayerAbstractMesherPriv.h"
#include "VELTORSPowderBedReportLines.h"

#include <cmath>

#include "stream/VELRPLOutput.h"

namespace {

/// Below this distance along the base edge, the foot of the third corner counts as one end.
constexpr double kFootAtEndTolerance = 0.0001;  // mm

}  // namespace

void VELTORSPowderBedLayerAbstractMesherPriv::SampleTriangleInteriorP(const VELMathPoint& iP0, const VELMathPoint& iP1,
                                                                      const VELMathPoint& iP2,
                                                                      std::vector<VELMathPoint>& ioPoints) const {
  const double step = GetStep();
  if (!std::isfinite(step) || step <= 0.0) return;  // no lattice without a positive step
  const VELMathPoint corners[3] = {iP0, iP1, iP2};
  int base = 0;
  double longest = -1.0;
  for (int k = 0; k < 3; ++k) {
    const double length = corners[k].SquareDistanceTo(corners[(k + 1) % 3]);
    if (length > longest) longest = length, base = k;
  }
  const VELMathPoint& a = corners[base];
  const VELMathPoint& b = corners[(base + 1) % 3];
  const VELMathPoint& q = corners[(base + 2) % 3];
  const VELMathVector u = b - a, w = q - a;
  const VELMathVector n = u ^ w;
  // The norm is twice the area: triangles below step squared get no point, and the negated test
  // also rejects NaN.
  if (!(n.Norm() >= step * step)) return;
  VELMathVector e1 = u, e2 = n ^ u, e3 = n;
  e1.Normalize();
  e2.Normalize();
  e3.Normalize();
  // The frame is orthonormal: the coordinates of w are its dot products with the axes.
  const double lambda1 = w * e1, lambda2 = w * e2;
  const double length = u.Norm();
  // On the longest edge the foot falls between the two ends, so only degenerate or badly rounded
  // input gets here.
  if (lambda1 < 0.0 || lambda1 > length) {
    vel::stock::WritePlainLine("VELTORSPowderBedLayerAbstractMesherPriv::SampleTriangleInteriorP", " : bad lambda !!!");
    return;
  }
  auto keep = [&](double s, double t) {
    const VELMathPoint p = a + e1 * s + e2 * t;
    if (IsInZRange(p.z)) ioPoints.push_back(p);
  };
  if (lambda1 > kFootAtEndTolerance) {
    for (long long i = 1; static_cast<double>(i) * step < lambda1; ++i) {
      const double s = static_cast<double>(i) * step;
      for (long long j = 1; static_cast<double>(j) * step < (lambda2 / lambda1) * s; ++j) keep(s, static_cast<double>(j) * step);
    }
  }
  // Columns restart at the foot itself (i = 0), which the first part excludes. With length 4,
  // lambda1 2, lambda2 2 and step 1, the whole triangle gives one point, (2, 1).
  if (lambda1 < length - kFootAtEndTolerance) {
    for (long long i = 0; lambda1 + static_cast<double>(i) * step < length; ++i) {
      const double s = lambda1 + static_cast<double>(i) * step;
      for (long long j = 1; static_cast<double>(j) * step < lambda2 * (length - s) / (length - lambda1); ++j) {
        keep(s, static_cast<double>(j) * step);
      }
    }
  }
}
