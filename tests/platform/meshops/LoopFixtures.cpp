/*
 * Builds regular polygons as loops of points, moves loops to a height and measures their signed
 * area; a loop does not repeat its first point at the end.
 */
#include "LoopFixtures.h"

#include <cmath>
#include <numbers>

namespace vel::fixtures {

Loop RegularLoop(int iSides, double iRadius, double iZ, bool iClockwise) {
  Loop loop;
  for (int k = 0; k < iSides; ++k) {
    const double angle = 2.0 * std::numbers::pi * k / iSides * (iClockwise ? -1.0 : 1.0);
    loop.emplace_back(iRadius * std::cos(angle), iRadius * std::sin(angle), iZ);
  }
  return loop;
}

Loop AtHeight(Loop iLoop, double iZ) {
  for (VELMathPoint& p : iLoop) p.z = iZ;
  return iLoop;
}

double LoopArea(const Loop& iLoop) {
  double twice = 0.0;
  for (std::size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint& p = iLoop[k];
    // The modulo pairs the last point with the first, so the closing side counts too.
    const VELMathPoint& q = iLoop[(k + 1) % iLoop.size()];
    twice += p.x * q.y - q.x * p.y;
  }
  return twice / 2.0;
}

}  // namespace vel::fixtures
