#pragma once
/// Turns the zones of the 2D machining offsets (contours of segments and true circular arcs)
/// into straight-barred geometry: `DiscretizeMFGContour` cuts every arc into chords within a sag,
/// `GetPolygon` makes one 2D polygon of the zones, one face per zone with its holes.
///
/// Units: those of the zones (mm for the stock); the sag is a length in the same unit.
/// Construction: borrows the caller's list of zones (not copied); the list must outlive the
///   operator's use.
/// DiscretizeMFGContour(sag): a new list with the same zones, contours and order, in which every
///   segment is copied and every arc A -> B (centre O, radius R, signed sweep t) becomes:
///   - the single chord A -> B when |t| < pi and sag >= R (1 - cos(t / 2));
///   - otherwise n = max(2, ceil(|t| / 2 / acos(1 - sag / R))) chords through the points
///     O + rot(A - O, i t / n), i = 1 .. n - 1, from exactly A to exactly B. The count uses the
///     absolute sweep, so clockwise arcs (hole contours) meet the sag like the others.
///   Within each contour the segments written carry the flag true, false, true, ... from the
///   contour's start. Throws std::runtime_error("Bad sag / Offset values") when an arc must be
///   cut and 1 - sag / R is not strictly between -1 and 1 (sag not positive, sag >= 2R, or NaN),
///   or when the chord count would not fit an int; nothing is caught, the list being built is
///   discarded. A list without arcs never throws.
/// GetPolygon(): a new polygon (the caller owns and deletes it), one face per zone: the outer
///   contour's loop bounds the face (not a hole face) and each hole contour's loop is added to
///   it as an inner loop. A contour gives one vertex per segment, at its first end point (an
///   arc, which DiscretizeMFGContour never leaves, gives its first end point and its middle).
///   A contour whose vertices or loop cannot be made (a non-finite point, fewer than 3 points)
///   is left out, with a plain line when the loop or the face fails, and the vertices made for
///   it are removed again; when a zone's outer contour is left out, its holes are left out too
///   (a hole without its outer contour would turn into material). Orientation label 1, also for
///   an empty list. Never null.
/// Thread-safety: const operations on distinct operators may run concurrently; the borrowed list
///   is only read.
#include <deque>
#include <stdexcept>

#include "VELTORExport.h"
#include "offset2d/VELMfgOffset2D.h"

class VELPolyPolygon2D;

class VELTOR_EXPORT VELTORSFromMFGToPolygonalToolsOpe {
public:
  explicit VELTORSFromMFGToPolygonalToolsOpe(const std::deque<VELMfg::OffsetZone2D>& iZones) : m_Zones(&iZones) {}

  std::deque<VELMfg::OffsetZone2D> DiscretizeMFGContour(double iSag) const;
  VELPolyPolygon2D* GetPolygon() const;

private:
  const std::deque<VELMfg::OffsetZone2D>* m_Zones;
};
