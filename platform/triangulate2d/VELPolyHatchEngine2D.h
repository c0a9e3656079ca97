#pragma once
/// Internal engine of the hatch operator: the pieces of a family of parallel lines inside faces
/// given as loops of points (read even-odd), on plain data.
///
/// Frame of a line family: u = (cos a, sin a) along the lines, v = (-sin a, cos a) across;
/// a point p has coordinates s = (p - o).u and t = (p - o).v about the family's origin o, and
/// line k is t = k * spacing (k any integer, the product computed in double).
/// Rule for a point on a line: a loop vertex whose t equals a line's t counts as lying above the
/// line (on the side t > c): the line is read as passing infinitely little below the vertex, at
/// t = c - 0, and the dashes are the pieces of that line inside the region. So a bar crosses
/// line c when exactly one of its ends has t >= c; a vertex that the boundary passes through
/// makes one crossing, a vertex touching the line makes none (or a piece of zero length, which
/// is never a dash), and a bar lying on the line gives a dash when the region lies below it.
/// With iIncludeBoundary the dashes are the pieces of the line in the closed region: the same
/// rule read from above (t = c + 0) is added, so that bars lying on the line with the region
/// above them give dashes too, and touching pieces are merged.
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::hatch2d {

struct LineFamily2D {
  double m_Angle = 0.0;         ///< radians, from the x axis
  VELMathPoint2D m_Origin;      ///< a point of line 0
  double m_Shift = 0.0;         ///< shift along the lines from line k to k + 1 (moves no dash of a continuous line)
  double m_Spacing = 0.0;       ///< distance from line k to line k + 1, > 0
};

struct Dash2D {
  VELMathPoint2D m_Start;       ///< the end with the smaller s
  VELMathPoint2D m_End;
  long long m_Line = 0;         ///< k
};

using Loop2D = std::vector<VELMathPoint2D>;
using Face2D = std::vector<Loop2D>;

enum HatchResult : int {
  eHatchOk = 0,
  eHatchBadFamily = 1,          ///< spacing not > 0 or not finite, angle or origin not finite
  eHatchTooManyLines = 2,       ///< more than kMaxHatchLines lines would cross one face
  eHatchNonFinite = 3,          ///< a loop point is not finite
};

/// Lines per face beyond which the run is refused (a spacing far too small for the face).
constexpr long long kMaxHatchLines = 100'000'000;

/// Appends to ioDashes the dashes of the family in each face, face by face, lines in increasing
/// k, dashes in increasing s.
int ComputeDashes(const std::vector<Face2D>& iFaces, const LineFamily2D& iFamily, bool iIncludeBoundary,
                  std::vector<Dash2D>& ioDashes);

}  // namespace vel::hatch2d
