#pragma once
/// Internal step of VELMfg::Compute: the sweep of a polyline whose capsules meet only where
/// consecutive segments join, in closed form.
///
/// ExtractSweepPolyline(segments, out polyline): reads the segments as one chain (each starts
///   exactly where the one before it ends; none of zero length) and merges the runs of exactly
///   collinear segments that go on in the same direction. The polyline is closed when the chain
///   ends at its first point; a closed polyline then starts at its lowest vertex (x, then y).
///   False when the segments are no such chain, when the chain turns back on itself along a line
///   (a turn of exactly pi), or when a closed polyline keeps fewer than three segments.
///
/// BuildPolylineSweep(segments, radius, out contours): when the closed form applies, appends the
///   sweep to oContours and answers true; otherwise answers false and leaves oContours as it was.
///   It applies when the segments make a polyline (above) and
///   - every two segments that are not adjacent lie farther apart than 2R plus the margin
///     (kInteractionMarginRelative R plus kInteractionMarginUlps units of rounding of the largest
///     coordinate or R), so that no capsule meets one that is not its neighbour;
///   - at every corner, the offset lines on the inner side meet within both offset segments: the
///     trims R tan(turn / 2) that a segment loses at its two ends on one side add up to less than
///     its length less the margin, so that each offset segment keeps a piece of its own.
///   The sweep is then one zone. An open polyline gives one counter-clockwise contour: the offset
///   chain on the right of the path from its start to its end, the half circle about the last
///   vertex, the chain on the left back to the start and the half circle about the first vertex.
///   A closed polyline gives its outer chain (counter-clockwise) followed by its inner chain (a
///   hole, clockwise). On a chain, a corner on the outer side of the turn is the arc of radius R
///   about the vertex from the end of one offset segment to the start of the next (positive sweep
///   on the outer contour), and a corner on the inner side is the crossing point of the two offset
///   lines. Contours start at their lowest extremity, like the exact union's. The construction
///   does not depend on the direction in which the path is given: each segment's normal is
///   computed from its lower end point to its upper one, so the reversed path gives the same
///   numbers.
///   A last check refuses (false) a result that is not finite or whose areas do not have the
///   expected signs (outer positive, hole negative and smaller).
/// Preconditions: iRadius finite and > 0; coordinates finite.
/// Cost: O(n log n) for n segments (the proximity grid's sort), a few microseconds per segment.
/// Thread-safety: re-entrant, no shared state.
#include <vector>

#include "math/VELMathPoint2D.h"
#include "offset2d/VELMfgCapsuleUnion2D.h"
#include "offset2d/VELMfgOffset2D.h"

namespace VELMfg::internal {

/// Relative part (of R) of the margin by which the closed form keeps away from the cases it
/// leaves to the exact union: far above the rounding of the distances it compares, far below
/// any gap a laser path is drawn with.
constexpr double kInteractionMarginRelative = 1e-6;
/// Units of rounding of the largest coordinate (or of R) added to the margin.
constexpr double kInteractionMarginUlps = 256.0;

struct SweepPolyline2D {
  std::vector<VELMathPoint2D> m_Vertices;  ///< a closed polyline repeats its first vertex last
  bool m_IsClosed = false;
};

bool ExtractSweepPolyline(const std::vector<SweptSegment2D>& iSegments, SweepPolyline2D& oPolyline);

bool BuildPolylineSweep(const std::vector<SweptSegment2D>& iSegments, double iRadius, OffsetContourList2D& oContours);

}  // namespace VELMfg::internal
