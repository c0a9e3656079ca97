#pragma once
// Closed 3D loops for the walls, tubes and sections of the body tests.
#include <vector>

#include "math/VELMathPoint.h"

namespace vel::fixtures {

using Loop = std::vector<VELMathPoint>;

/// A regular n-gon of the given circumradius at height z, counter-clockwise seen from above (or
/// clockwise), starting on the x axis.
Loop RegularLoop(int iSides, double iRadius, double iZ, bool iClockwise = false);

/// The loop moved to height z.
Loop AtHeight(Loop iLoop, double iZ);

/// The loop's area in xy by the shoelace formula (positive counter-clockwise from above).
double LoopArea(const Loop& iLoop);

}  // namespace vel::fixtures
