#pragma once
/// Internal entry point of VELMfg::Compute, for tests and benchmarks that compare its two ways of
/// sweeping a polyline; not part of the platform's interface.
#include "offset2d/VELMfgOffsetCompute2D.h"

namespace VELMfg::internal {

/// How Compute sweeps a contour that is not a single segment.
enum class SweepMethod {
  eClosedFormFirst,  ///< the closed form of a simple polyline where it applies, else the grid union, else the
                     ///< exact union (Compute)
  eGridUnion,        ///< the grid union, else the exact union (no closed form)
  eExactUnion,       ///< always the exact union of the capsules
};

/// Compute with a chosen method; the same contract, codes and log lines as Compute.
int ComputeSweep(const OffsetContour2D& iContour, const HomogeneousOffsetParameters& iParameters, SweepMethod iMethod,
                 OffsetContourList2D& oContours);

}  // namespace VELMfg::internal
