/*
 * Builds input contours and parameters for the machining offset tests and measures what comes
 * back. Points go through BuildTrajectoryContour into a contour for the offset computation; a
 * resulting contour is cut into points by DiscretiseContour, and HausdorffToSweep compares those
 * points with the path they came from. That comparison rests on DistanceToPolyline, used open for
 * the path and closed for the outlines. The remaining helpers inspect contours directly, object by
 * object, with exact comparison of extremities. No state is kept between calls.
 */
#include "MfgOffsetTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "offset2d/VELMfgContourPoints2D.h"

namespace vel::testing::mfg {

// Needs at least two points, since the first two are read unconditionally. Points p0, p1, p2 give
// p0-p1 (true), p1-p1 (true), p1-p2 (false).
VELMfg::OffsetContour2D BuildTrajectoryContour(const std::vector<VELMathPoint2D>& iPoints) {
  VELMfg::OffsetContour2D contour;
  contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, true, iPoints[0], iPoints[1], false));
  bool flag = true;
  for (std::size_t k = 1; k < iPoints.size(); ++k) {
    contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, flag, contour.back()->extremity2(), iPoints[k], false));
    flag = !flag;
  }
  return contour;
}

VELMfg::HomogeneousOffsetParameters StockParameters(double iRadius, double iSag) {
  return VELMfg::HomogeneousOffsetParameters(iSag, iSag * iSag, 0, 1, iRadius, 2);
}

std::vector<VELMathPoint2D> DiscretiseContour(const VELMfg::OffsetContour2D& iContour, double iSag) {
  return VELMfg::DiscretiseContour(iContour, iSag);
}

namespace {

double DistanceToSegment(const VELMathPoint2D& p, const VELMathPoint2D& a, const VELMathPoint2D& b) {
  const VELMathVector2D ab = b - a;
  const double l2 = ab.SquareNorm();
  // Clamping keeps the foot point on the segment: for a = (0, 0), b = (2, 0), p = (3, 1), 6 / 4
  // becomes 1 and the distance is measured to b. A zero-length segment takes t = 0, which avoids
  // dividing by zero.
  const double t = l2 == 0.0 ? 0.0 : std::clamp(((p - a) * ab) / l2, 0.0, 1.0);
  return p.DistanceTo(a + ab * t);
}

}  // namespace

// An empty polyline gives infinity, the neutral value for the minimum.
double DistanceToPolyline(const VELMathPoint2D& iPoint, const std::vector<VELMathPoint2D>& iPolyline, bool iClosed) {
  double best = std::numeric_limits<double>::infinity();
  if (iPolyline.size() == 1) return iPoint.DistanceTo(iPolyline[0]);
  for (std::size_t i = 0; i + 1 < iPolyline.size(); ++i) {
    best = std::min(best, DistanceToSegment(iPoint, iPolyline[i], iPolyline[i + 1]));
  }
  // With two points the closing segment would repeat the one already measured.
  if (iClosed && iPolyline.size() > 2) best = std::min(best, DistanceToSegment(iPoint, iPolyline.back(), iPolyline[0]));
  return best;
}

double HausdorffToSweep(const std::vector<std::vector<VELMathPoint2D>>& iOutlines, const std::vector<VELMathPoint2D>& iPath,
                        double iRadius) {
  double worst = 0.0;
  // Outline -> sweep boundary: chord points, including midpoints of chords.
  for (const auto& outline : iOutlines) {
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const VELMathPoint2D& a = outline[i];
      const VELMathPoint2D& b = outline[(i + 1) % outline.size()];
      // The midpoint is where a chord strays furthest from its arc, so testing vertices alone
      // would miss the sag.
      for (const VELMathPoint2D& p : {a, a.Lerp(b, 0.5)}) {
        worst = std::max(worst, std::abs(DistanceToPolyline(p, iPath, false) - iRadius));
      }
    }
  }
  // Sweep boundary -> outlines: candidate points on the flanks and on the circles about the
  // path's vertices, kept when they lie on the boundary of the sweep.
  std::vector<VELMathPoint2D> candidates;
  constexpr int kSamples = 200;
  for (std::size_t i = 0; i + 1 < iPath.size(); ++i) {
    VELMathVector2D d = iPath[i + 1] - iPath[i];
    // A zero-length step has no normal; the circles about the vertices below cover it.
    if (!d.Normalize()) continue;
    // Left normal scaled to the radius: d = (1, 0) gives (0, R).
    const VELMathVector2D n(-d.y * iRadius, d.x * iRadius);
    for (int k = 0; k <= kSamples; ++k) {
      const VELMathPoint2D c = iPath[i].Lerp(iPath[i + 1], double(k) / kSamples);
      candidates.push_back(c + n);
      candidates.push_back(c - n);
    }
  }
  for (const VELMathPoint2D& v : iPath) {
    for (int k = 0; k < 4 * kSamples; ++k) {
      const double a = 2.0 * std::numbers::pi * k / (4 * kSamples);
      candidates.push_back(v + VELMathVector2D(std::cos(a), std::sin(a)) * iRadius);
    }
  }
  for (const VELMathPoint2D& p : candidates) {
    // The relative margin keeps boundary points that rounding puts just under R. On the path (0,
    // 0), (10, 0), (10, 5) with R = 0.5, the flank point (10, 0.5) lies on the second leg, at
    // distance 0, and is dropped.
    if (DistanceToPolyline(p, iPath, false) < iRadius * (1.0 - 1e-9)) continue;  // inside the sweep
    double best = std::numeric_limits<double>::infinity();
    for (const auto& outline : iOutlines) best = std::min(best, DistanceToPolyline(p, outline, true));
    worst = std::max(worst, best);
  }
  return worst;
}

// A single object passes when it ends at its own start, as a full circle does; an empty contour
// fails.
bool IsClosedChain(const VELMfg::OffsetContour2D& iContour) {
  for (std::size_t i = 0; i < iContour.size(); ++i) {
    if (iContour[i].extremity2() != iContour[(i + 1) % iContour.size()].extremity1()) return false;
  }
  return !iContour.empty();
}

void ExpectSameContours(const VELMfg::OffsetContourList2D& a, const VELMfg::OffsetContourList2D& b) {
  // ASSERT leaves this helper, not the calling test, and protects the indexing below from unequal
  // sizes.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size());
    for (std::size_t k = 0; k < a[i].size(); ++k) {
      EXPECT_EQ(a[i][k].type(), b[i][k].type());
      EXPECT_EQ(a[i][k].extremity1(), b[i][k].extremity1());
      EXPECT_EQ(a[i][k].extremity2(), b[i][k].extremity2());
    }
  }
}

bool HasMergedPieces(const VELMfg::OffsetContour2D& iContour) {
  const std::size_t n = iContour.size();
  // A lone object would otherwise be compared with itself through the modulo and be reported as
  // unmerged.
  if (n < 2) return true;
  for (std::size_t i = 0; i < n; ++i) {
    const VELMfg::OffsetObject2D& a = iContour[i];
    const VELMfg::OffsetObject2D& b = iContour[(i + 1) % n];
    if (a.type() != b.type()) continue;
    if (a.type() == VELMfg::eOffsetArc) {
      const auto& x = static_cast<const VELMfg::OffsetArc2D&>(a);
      const auto& y = static_cast<const VELMfg::OffsetArc2D&>(b);
      if (x.center() == y.center() && x.radius() == y.radius() && (x.sweep() > 0) == (y.sweep() > 0)) return false;
    } else {
      const VELMathVector2D u = a.extremity2() - a.extremity1();
      const VELMathVector2D v = b.extremity2() - b.extremity1();
      // The cross product is bounded relative to both lengths, so the test is on the angle,
      // whatever the scale. The positive dot product lets a reversal of direction pass as two
      // distinct pieces.
      if (std::abs(u ^ v) <= 1e-12 * u.Norm() * v.Norm() && u * v > 0) return false;
    }
  }
  return true;
}

}  // namespace vel::testing::mfg
