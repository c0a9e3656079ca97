#pragma once
// The box of a pattern's points, shared by the anchor and perforation patterns: minima start at
// the largest finite double and maxima at its negative; the corners are kept as found (an empty
// pattern gives the inverted box from (DBL_MAX, DBL_MAX) to (-DBL_MAX, -DBL_MAX)), not empty.
#include <cfloat>
#include <vector>

#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"

namespace VELTORSupportPatternBox {

inline VELMathBox2D Compute(const std::vector<VELMathPoint2D>& iPattern) {
  double minX = DBL_MAX, minY = DBL_MAX;
  double maxX = -DBL_MAX, maxY = -DBL_MAX;
  for (const VELMathPoint2D& point : iPattern) {
    if (point.x < minX) minX = point.x;
    if (point.y < minY) minY = point.y;
    if (point.x > maxX) maxX = point.x;
    if (point.y > maxY) maxY = point.y;
  }
  return VELMathBox2D::FromCornersAsGiven(VELMathPoint2D(minX, minY), VELMathPoint2D(maxX, maxY));
}

}  // namespace VELTORSupportPatternBox
