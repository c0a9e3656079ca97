#pragma once
/// Internal step of VELMfg::Compute: the union of the capsules of many segments through Clipper's
/// integer union, with the true arcs and flanks recovered, for the contours the closed form
/// refuses (long polylines of segments shorter than the disc, paths that cross or come back on
/// themselves, many overlapping hatch segments).
///
/// BuildGridCapsuleUnion(segments, radius, chord tolerance, out contours):
///   1. The segments are read as chains (each segment starting where the one before it ends);
///      exactly collinear runs in one direction are merged and a chain is split where it turns
///      back on itself exactly. Each chain becomes one closed band around it, as Clipper's own
///      round offset of an open path builds it: the offset on the right of the path, a half
///      circle about the last vertex, the offset on the left back to the start, a half circle
///      about the first vertex; an isolated point becomes a disc. On the outer side of a corner
///      the band follows the arc about the vertex; on the inner side it meets the crossing point
///      of the two offset lines when both segments are long enough for it, else it passes
///      through the vertex itself. Its winding number is at least 1 exactly on the union of the
///      chain's capsules, so the positive-fill union of the bands is the sweep.
///   2. Every arc of a band is cut into chords that lie outside the circle, tangent to it,
///      within the chord tolerance of it (a turn smaller than one chord step is the crossing of
///      the two tangents): the chord region contains the true sweep and lies within the
///      tolerance of it. The bands are written on an integer grid, a power of two per unit,
///      centred on the input and as fine as Clipper's 64-bit range allows (never coarser than
///      1/16 of the tolerance), and united by Clipper 6.4 (positive fill, collinear points kept).
///      Clipper's cost of joining pieces of one output polygon grows with the polygon, at every
///      local minimum of its sweep: so chains are cut every 1024 segments (the union is the
///      same), the grid's axes are swapped when the chains have fewer local minima along x than
///      along y, and above 262144 band vertices the bands are united in strips (in parallel,
///      one Clipper object per strip, merged in strip order) whose results are then united.
///   3. Every band edge carries its support: the circle about an input vertex, or one flank
///      line of one segment. Each edge of Clipper's result lies along a band edge: a result
///      vertex that is a band vertex (found by hash) names it, else a grid of the band edges
///      finds the band edge through both ends of the result edge. Runs of result edges on one
///      support become one arc (centre, R, positive sweep) or one segment; where two runs meet,
///      the vertex is the true crossing of their supports nearest the grid's vertex (the tangent
///      point where a flank meets its own end circle, the crossing of the offset lines at the
///      inner corner of consecutive segments), and a convex corner cut by its two tangents gets
///      back its arc about the vertex. The chords can hide what is shorter than one of them,
///      and the recovery puts it back: a crossing beyond a flank's tangent point gets the arc
///      about the flank's end vertex; a piece whose true ends come in reverse order (a chord
///      poking out where its circle does not) is removed and its neighbours meet at their own
///      crossing; a piece start strictly inside another capsule gets the piece of that capsule's
///      boundary (an arc of a vertex's circle, or a flank) between the two.
///   4. Checks before success: every crossing exists and lies within the chords' reach of the
///      grid's vertex (two supports that do not meet mean the chords joined what the true
///      curves keep apart), no piece put back starts inside another capsule, every arc's sweep
///      agrees with its chords and every segment runs in its flank's direction, outer contours
///      have positive area and holes negative, and the true area agrees with the grid's within
///      the tolerance times the boundary's length. A hole that fails them is redone alone: the
///      capsules reaching a window about it (its box grown by twice the tolerance) are united
///      again at a sixteenth of the tolerance (itself repaired so, twice at most), and the local
///      union's holes inside the window replace it; the window grows to hold a local hole that
///      meets the failed one and leaves it. The repair gives up when the window meets another
///      hole of the union, takes more than 256 segments and an eighth of the input, or finds no
///      hole where the grid had one wider than the tolerance. Any other failure answers
///      eGridSweepUncertain and leaves oContours as it was.
///   Output: appended to oContours in the order and form VELMfg::Compute documents (zones by
///   their lowest extremity, each outer contour followed by its holes, each contour starting at
///   its lowest extremity, consecutive pieces of one circle or one line merged). The flanks and
///   arcs are the true ones (up to the double rounding of the crossings); only the topology is
///   decided on the chords: a gap or a neck of the true sweep narrower than the tolerance that
///   the chords close is caught by step 4 (a caller retries with a finer tolerance), and a hole
///   of the true sweep whose inscribed circle is smaller than the tolerance may be filled (the
///   result then stays within the tolerance of the true sweep).
/// Preconditions: iRadius finite and > 0; coordinates finite; no repeated segment and no disc
///   at a segment's end point (VELMfg::Compute removes them); iChordTolerance > 0.
/// Cost: about that of Clipper's round offset of the same paths (bench_offset2d): linear in the
///   band's vertices plus Clipper's sweep over their crossings, and linear memory.
/// Thread-safety: re-entrant, no shared state.
#include <cstddef>
#include <vector>

#include "offset2d/VELMfgCapsuleUnion2D.h"
#include "offset2d/VELMfgOffset2D.h"

namespace VELMfg::internal {

enum class GridSweepStatus {
  eGridSweepOk,
  eGridSweepUncertain,  ///< a check of step 4 failed: the chords cannot settle the topology
  eGridSweepOutOfRange, ///< the input spans too many tolerances for Clipper's integer range
};

/// Band vertices per strip of the two-stage union (a parameter for the tests of the strips).
constexpr std::size_t kStripVertices = 262144;

GridSweepStatus BuildGridCapsuleUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius,
                                      double iChordTolerance, OffsetContourList2D& oContours,
                                      std::size_t iStripVertices = kStripVertices);

}  // namespace VELMfg::internal
