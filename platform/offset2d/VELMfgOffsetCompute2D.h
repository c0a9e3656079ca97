#pragma once
/// The full sweep of a contour of segments by a disc, as closed contours of segments and true
/// circular arcs, and their grouping into zones.
///
/// Compute(contour, parameters, out contours) computes the region swept by a disc of radius
/// m_Distance whose centre runs along every segment of the contour: the union of the capsules
/// of its segments (a zero-length segment p -> p gives the disc at p). The contour need not be
/// connected, and may be closed (a closed polyline gives a zone with a hole).
/// Units/frame: the contour's; the result is in the same frame and unit.
/// Parameters (HomogeneousOffsetParameters, filled in this order):
///   m_Tolerance, m_SquaredTolerance: the chordal tolerance with which the caller will cut the
///     arcs, and its square; finite and >= 0. The sweep is exact and does not depend on them.
///   m_Side: 0 = both sides (the full sweep); the only side supported.
///   m_EndCap: 1 = round ends; the only end supported.
///   m_Distance: the disc's radius R; finite and > 0.
///   m_Join: 2 = round joins; the only join supported.
/// Outputs: oContours is cleared, then receives, zone by zone, each outer contour
///   (counter-clockwise) followed by its holes (clockwise). Each contour is closed (every
///   object's extremity2 is the next one's extremity1, the last one's the first one's) and made
///   of segments and arcs; consecutive pieces of one circle are one arc, consecutive pieces of
///   one line one segment. Zones are ordered by their lowest (x, then y) extremity, holes of a
///   zone likewise, and every contour of the general case and of the polyline closed form starts
///   at its lowest extremity, so
///   the output does not depend on the machine or the thread.
///   The sweep of one segment p -> q (p != q), with or without zero-length segments at p or q,
///   is given in closed form: the segment p - Rn -> q - Rn (n the left unit normal of p -> q),
///   the half circle about q (sweep +pi), the segment q + Rn -> p + Rn and the half circle about
///   p (sweep +pi). Only zero-length segments at one point give one arc of sweep 2 pi starting
///   at p + (R, 0). A contour that is one polyline (each segment starting where the one before
///   ended, zero-length segments and repeated segments left out) whose capsules meet only where
///   consecutive segments join is given in closed form too: one zone, whose outer contour is the
///   offset chains on the two sides joined by the half circles about the end points (an open
///   polyline), or the outer offset chain with the inner one as its hole (a closed polyline, whose
///   first point is its last); a corner is an arc about the vertex on the outer side of the turn
///   and the crossing point of the two offset lines on the inner side. It applies when every two
///   segments that do not follow each other are farther apart than 2R (plus a margin of about
///   1e-6 R), and each offset segment keeps a piece of its own between the inner trims
///   R tan(turn / 2) of its two corners; collinear runs are merged first, and a path that turns
///   back on itself never qualifies. Anything else is the union of the capsules through Clipper's
///   integer union (VELMfgGridSweep2D.h): the bands around each chain of segments, their arcs
///   cut into chords outside the circles within a chord tolerance (the sag m_Tolerance, kept
///   within 1e-4 R to 1e-2 R; 1e-3 R when it is 0), united on an integer grid, then every result
///   edge traced back to the circle or flank it lies on, so that the output has the true flanks,
///   true arcs and their true crossings. Checks on the result (every crossing exists, every arc
///   and segment runs the way its chords do, areas and orientations) catch what the chords
///   cannot settle; then, for up to 4000 segments, the exact union of the capsules answers (CGAL
///   general polygon sets on circle-segment traits, exact rationals, rounded to double at the
///   end; its straight flanks lie within R * 1e-9, plus a few units of rounding, inside the true
///   flanks), and beyond, the grid union is run again with the tolerance divided by 16 (twice
///   at most), Compute failing if it still cannot settle. The topology of the result is
///   the true sweep's except for features narrower than the chord tolerance: a hole of the
///   true sweep whose inscribed circle is smaller than the tolerance may be filled (the result
///   stays within the tolerance of the true sweep); a gap or neck the chords close is caught by
///   the checks. The exact union's kernel is plain exact rationals (VELMfgCapsuleUnion2D.cpp
///   says why).
/// Result: 0 (eMfgOk), or a non-zero ComputeResult; on failure oContours is empty and one
///   error line says why. Failure seam: "VELMfg::Compute" (fails as eMfgInternalFailure).
/// Thread-safety: re-entrant; safe to call from parallel loops on distinct outputs (no state is
///   shared between calls).
/// Cost: closed forms O(1) (about 0.7 us per hatch segment, 8 times faster than Clipper's round
///   offset of the same segment), and O(n log n) for a simple polyline of n segments (a proximity
///   grid; a few microseconds per segment); the grid union costs about what Clipper's round
///   offset of the same paths costs, with linear memory (bench_offset2d, SweepLadder: 10^3 to
///   10^6 short contour segments or overlapping hatches); the exact union is arrangement work,
///   about 0.2 to 0.5 ms per segment.
///
/// MakeZones(contours) groups a list as Compute writes it: each counter-clockwise contour
/// (positive ComputeSignedArea) starts a zone; each clockwise contour becomes a hole of the
/// last zone started. A clockwise contour before any zone, and an empty contour, are dropped.
#include <cstdint>

#include "offset2d/VELMfgOffset2D.h"

namespace VELMfg {

struct HomogeneousOffsetParameters {
  double m_Tolerance = 0.0;
  double m_SquaredTolerance = 0.0;
  std::int16_t m_Side = 0;
  std::int16_t m_EndCap = 1;
  double m_Distance = 0.0;
  std::int16_t m_Join = 2;

  HomogeneousOffsetParameters() = default;
  HomogeneousOffsetParameters(double iTolerance, double iSquaredTolerance, std::int16_t iSide,
                              std::int16_t iEndCap, double iDistance, std::int16_t iJoin)
      : m_Tolerance(iTolerance), m_SquaredTolerance(iSquaredTolerance), m_Side(iSide), m_EndCap(iEndCap),
        m_Distance(iDistance), m_Join(iJoin) {}
};

enum ComputeResult : int {
  eMfgOk = 0,
  eMfgEmptyContour = 1,      ///< the contour holds no object
  eMfgBadParameters = 2,     ///< radius not finite or not > 0, tolerance negative or not finite
  eMfgUnsupported = 3,       ///< side, end or join value not supported, or an arc in the input
  eMfgNonFiniteInput = 4,    ///< a coordinate is not finite
  eMfgInternalFailure = 5,   ///< the exact union failed (its exception is caught and logged)
};

int Compute(const OffsetContour2D& iContour, const HomogeneousOffsetParameters& iParameters,
            OffsetContourList2D& oContours);

OffsetZoneList2D MakeZones(const OffsetContourList2D& iContours);

}  // namespace VELMfg
