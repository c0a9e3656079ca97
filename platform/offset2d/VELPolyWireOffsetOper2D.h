#pragma once
/// One-sided offset of the wires of a VELPolyPolygon2D: for each wire, the chain parallel to it
/// at a distance, on one side, as a wire of a new polygon.
///
/// Sides and directions: with d = iDistance, side 1 gives the chain at distance d on the left of
/// the wire (d < 0: at |d| on its right), running in the wire's direction; side 0 gives the
/// chain at distance d on the right of the wire (d < 0: on its left), running against the wire's
/// direction. So the chain of side 1 followed by the chain of side 0 (same wire, both with
/// d >= 0) goes along one side and back along the other: joined, they bound a band around the
/// wire and never a bow-tie.
///
/// The chain is the part of the boundary of the wire's band (the points within |d| of it, with
/// butt ends) that lies beside the wire on the side asked, from the offset of the wire's first
/// vertex to the offset of its last: convex corners are arcs drawn as chords within the sag
/// (> 0) of the true arc; concave corners are cut where the offsets of their bars meet; where a
/// tight turn would make the parallel chain cross itself, the band's boundary cuts the loop
/// away. A side that lies inside the band (a turn on that side tighter than 2 |d|, such as a
/// hairpin) has no chain: the wire gives nothing on that side. A wire whose band touches itself
/// gives the boundary piece between those two end points, which may then run beside other parts
/// of the wire. d = 0 gives a copy of the wire's points (reversed for side 0).
///
/// Units/frame: the polygon's; computed on a 1 nm grid as VELPolyOffsetOper2D (|coordinates|
/// and |d| up to 1e9).
///
/// Result polygon (new, owned by the caller): one wire per input wire whose chain has two points
/// or more, in the input's wire order; nothing else (faces, isolated vertices and the input's
/// loops are not read). Its orientation label is the input's. A polygon without wires gives an
/// empty polygon: not a failure. The input is only read.
///
/// Results of Run: S_OK with a new polygon; on failure a negative code, a null result and one
/// error line: E_INVALIDARG (side not 0 or 1, distance or sag not finite, sag not > 0, |d|
/// beyond 1e9), E_FAIL (a coordinate not finite or out of range, the computation threw, or the
/// failure seam "VELPolyWireOffsetOper2D::Run" is armed), E_OUTOFMEMORY.
///
/// Thread-safety: one operator per thread; operators on other threads may read the same polygon.
/// Cost: O(n log n) per wire of n vertices.
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELSoftwareConfiguration.h"

class VELPolyWireOffsetOper2D {
public:
  /// iPolygon is read by Run (not owned; it must outlive the operator). iTolerance (null: the
  /// default) and iConfiguration (may be null) are kept for the host's signature and change
  /// nothing in the result.
  explicit VELPolyWireOffsetOper2D(const VELPolyPolygon2D& iPolygon, const VELTolerance* iTolerance = nullptr,
                                   VELSoftwareConfiguration* iConfiguration = nullptr);
  VELPolyWireOffsetOper2D(const VELPolyWireOffsetOper2D&) = delete;
  VELPolyWireOffsetOper2D& operator=(const VELPolyWireOffsetOper2D&) = delete;

  /// iSide 1 or 0 (above); oResult: a new polygon (S_OK) or null.
  HRESULT Run(int iSide, double iDistance, double iSag, VELPolyPolygon2D*& oResult);

private:
  const VELPolyPolygon2D& m_Polygon;
  const VELTolerance* m_Tolerance;
  [[maybe_unused]] VELSoftwareConfiguration* m_Configuration;  // kept for the interface, read by nobody yet
};
