#pragma once
/// Cleans the outline of a 2D zone polygon and returns the result as a new polygon.
///
/// Loop by loop (faces walked with flag 1, loops in face order): points closer than the length
/// tolerance to their predecessor are dropped; nearly collinear points are removed (turns to the
/// positive side up to the angle line tolerance, to the negative side up to the smaller of it and
/// one degree); the tips of narrow spikes (turn below the spike-out tolerance) move to the middle
/// of their base unless that makes the outline cross itself or sweeps over a point of another
/// loop of the face. Then needle-like passages (wires: a loop turning back within one degree)
/// are cut out with strips of half-width 0.1 and an exact subtraction; on request zigzags of the
/// outline are smoothed at the end. A loop of four points or more never drops below three.
/// A wire edge of zero length is skipped: it has no direction to build a strip on.
///
/// Units: lengths in the polygon's unit, angles in radians.
/// Traces: "Spike angle=", "New point ", "Self intersect" and "Wire detected" lines, plain.
/// Failure: a failed Boolean or overlay step writes one error line and the run goes on with the
///   polygon that step left; Run always returns a polygon.
/// Ownership: Run returns a new polygon that belongs to the caller (delete it); the input is read.
/// Thread-safety: Run keeps no state; one object may serve several threads.
#include "VELTORExport.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELTOR_EXPORT VELTORSimplifyZone2DOper {
public:
  VELTORSimplifyZone2DOper();
  VELTORSimplifyZone2DOper(const VELTORSimplifyZone2DOper&) = default;
  VELTORSimplifyZone2DOper(VELTORSimplifyZone2DOper&&) = default;
  VELTORSimplifyZone2DOper& operator=(const VELTORSimplifyZone2DOper&) = default;
  VELTORSimplifyZone2DOper& operator=(VELTORSimplifyZone2DOper&&) = default;
  ~VELTORSimplifyZone2DOper() = default;

  double GetAngleLineTolerance() const { return m_AngleLineTolerance; }
  void SetAngleLineTolerance(double iTolerance) { m_AngleLineTolerance = iTolerance; }
  double GetAngleSpikeOutTolerance() const { return m_AngleSpikeOutTolerance; }
  void SetAngleSpikeOutTolerance(double iTolerance) { m_AngleSpikeOutTolerance = iTolerance; }
  double GetLengthTolerance() const { return m_LengthTolerance; }
  void SetLengthTolerance(double iTolerance) { m_LengthTolerance = iTolerance; }
  bool GetSmoothBorder() const { return m_SmoothBorder; }
  void SetSmoothBorder(bool iSmooth) { m_SmoothBorder = iSmooth; }

  /// The simplified polygon (new, owned by the caller). With iFirstLoopOnly the short-edge and
  /// collinear stages treat only the first loop of each face; the other stages treat every loop.
  VELPolyPolygon2D* Run(const VELPolyPolygon2D& iPolygon, bool iFirstLoopOnly) const;

private:
  double m_AngleLineTolerance;
  double m_AngleSpikeOutTolerance;
  double m_LengthTolerance = 0.1;
  bool m_SmoothBorder = false;
};

/// The Boolean and overlay steps of the simplifier.
namespace VELTORSimplifyZone2DOperTool {
/// Runs iOperation (a VELPolyBooleanOper2DBase::BooleanOperation) with iA as operand 0 and iB as
/// operand 1 (unless iB is iA) into oResult. iFlag keeps the pieces of wires in the result.
/// Returns 1 on success, 0 on failure (with one error line).
VELTOR_EXPORT int ApplyBooleanOperation(int iOperation, const VELPolyPolygon2D& iA, const VELPolyPolygon2D& iB,
                                        VELPolyPolygon2D& oResult, bool iFlag, int iArithmeticMode);
/// Overlays the polygon in place (crossings become vertices, faces rebuilt). False on failure,
/// with one error line.
VELTOR_EXPORT bool ApplyVELPolyPolygonOverlay2D(VELPolyPolygon2D& ioPolygon);
}  // namespace VELTORSimplifyZone2DOperTool
