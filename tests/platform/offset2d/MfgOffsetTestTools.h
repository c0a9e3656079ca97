#pragma once
// Shared helpers of the machining offset tests: contours built like the stock builds them,
// discretisation of results, and distances to the analytic sweep.
#include <vector>

#include "math/VELMathPoint2D.h"
#include "offset2d/VELMfgOffset2D.h"
#include "offset2d/VELMfgOffsetCompute2D.h"

namespace vel::testing::mfg {

/// The contour the stock writes for a trajectory: p0 -> p1, then p1 -> p1 (zero length), then
/// p1 -> p2, ..., with the flag alternating from true.
VELMfg::OffsetContour2D BuildTrajectoryContour(const std::vector<VELMathPoint2D>& iPoints);

/// Parameters as the stock fills them: sag, sag^2, 0, 1, R, 2.
VELMfg::HomogeneousOffsetParameters StockParameters(double iRadius, double iSag);

/// The closed outline of a contour, every arc cut into chords that stay within iSag of it.
std::vector<VELMathPoint2D> DiscretiseContour(const VELMfg::OffsetContour2D& iContour, double iSag);

/// Distance from a point to a polyline (open) or to a closed outline.
double DistanceToPolyline(const VELMathPoint2D& iPoint, const std::vector<VELMathPoint2D>& iPolyline, bool iClosed);

/// Two-sided Hausdorff distance between the boundary of the exact sweep of iPath by a disc of
/// iRadius and the discretised outlines: outline points are compared with the sweep boundary
/// through |distance to path - R|, and points sampled on the sweep boundary with the outlines.
double HausdorffToSweep(const std::vector<std::vector<VELMathPoint2D>>& iOutlines, const std::vector<VELMathPoint2D>& iPath,
                        double iRadius);

/// Checks that two results hold the same contours: same objects, types and extremities, in order.
void ExpectSameContours(const VELMfg::OffsetContourList2D& a, const VELMfg::OffsetContourList2D& b);

/// True when no two consecutive objects (cyclically) lie on one circle or on one line.
bool HasMergedPieces(const VELMfg::OffsetContour2D& iContour);

/// True when every object ends where the next one starts (exactly) and the last ends at the first.
bool IsClosedChain(const VELMfg::OffsetContour2D& iContour);

}  // namespace vel::testing::mfg
