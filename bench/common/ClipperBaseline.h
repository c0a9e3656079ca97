// The Clipper baseline that several benchmark programs time against the library: Clipper 6.4's
// own round offset on the same 1 nm grid as the library's integer paths. Clipper's headers stay
// in ClipperBaseline.cpp.
#pragma once

#include <span>
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::bench {

/// Scale of the baseline's integer grid: 1 nm in mm.
constexpr double kClipperScale = 1e6;

/// How the paths of the baseline are read: closed polygons, or open paths with round ends (the
/// sweep of a disc along them).
enum class ClipperPaths { eClosed, eOpenRoundEnds };

/// Offsets iPaths (mm) by iDistance with round joins, arcs cut into chords within iSag (mm), all
/// paths in one run (so overlapping results are united), and returns the signed area of the
/// result in mm².
double ComputeClipperRoundOffsetArea(std::span<const std::vector<VELMathPoint2D>> iPaths, ClipperPaths iKind,
                                     double iDistance, double iSag);

}  // namespace vel::bench
