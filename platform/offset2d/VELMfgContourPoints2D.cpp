/*
 * Turns a contour into polygon vertices: each object gives its first extremity, arcs add points
 * along their curve, and an object's end is left to its successor.
 */
#include "offset2d/VELMfgContourPoints2D.h"

#include <algorithm>
#include <cmath>

namespace VELMfg {

std::vector<VELMathPoint2D> DiscretiseContour(const OffsetContour2D& iContour, double iSag) {
  std::vector<VELMathPoint2D> outline;
  for (const auto& object : iContour) {
    outline.push_back(object->extremity1());
    if (object->type() != eOffsetArc) continue;
    const auto& arc = static_cast<const OffsetArc2D&>(*object);
    // The largest angle of a chord within the sag: 2 acos(1 - sag / r).
    const double step = 2.0 * std::acos(1.0 - std::min(iSag / arc.radius(), 1.0));
    // For a step of 60 degrees, a 90 degree arc takes 2 chords of 45. A zero step would divide by
    // zero, so it gives one chord.
    const int n = step > 0.0 ? std::max(1, static_cast<int>(std::ceil(std::abs(arc.sweep()) / step))) : 1;
    const VELMathVector2D u = arc.extremity1() - arc.center();
    for (int i = 1; i < n; ++i) {
      const double a = arc.sweep() * i / n;
      outline.push_back(arc.center() + VELMathVector2D(u.x * std::cos(a) - u.y * std::sin(a),
                                                       u.y * std::cos(a) + u.x * std::sin(a)));
    }
  }
  return outline;
}

}  // namespace VELMfg
