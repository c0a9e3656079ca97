#pragma once
/// The trajectory sweeper, the first stage of the stock: the region a laser melts along one
/// trajectory, swept by the disc of the tool's radius through the machining offsets, its arcs
/// cut into chords within a sag taken from the move's settings.
///
/// Sag: mode 0 (the settings' discretisation mode) (1 - cos(pi / N)) R with N the settings'
///   points on a circle, any other mode the settings' tolerance; then at most R.
/// Contour (type 0): one offset contour p0 -> p1, p1 -> p1, p1 -> p2, ... (the zero-length
///   segment keeps a two-point contour a capsule). Hatch (type 1): one contour per point pair,
///   each giving one zone; an unpaired last point is ignored with a warning line.
/// Codes of the sweeps: 0; 1 (no tool, or no polygon made); 21 (fewer than 2 points, or a hatch
///   segment giving more than one zone); 6 (an offset failed: radius not finite and positive,
///   sag NaN, non-finite point; or a type other than 0 and 1); 15 (a finite point whose sweep
///   reaches beyond the coordinate range of VELKIBPowderBedScenario.h, error line). They throw
///   std::runtime_error("Bad sag / Offset values") when an arc must be cut and the sag cannot cut
///   it (sag 0 in tolerance mode).
///
/// State: the settings it sweeps with (borrowed: they must outlive the sweeper).
/// Units: mm. Thread-safety: const, re-entrant (several threads may sweep with one sweeper).
#include <memory>
#include <vector>

#include "boolean2d/VELPolyRegionUnion2D.h"
#include "math/VELMathPoint2D.h"
#include "offset2d/VELMfgOffset2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "scenario/VELKIBMoveToolSettings.h"
#include "scenario/VELKIBPowderBedScenario.h"
#include "system/VELKIBErrorTypes.h"

class VELTORSPowderBedTrajectorySweeper {
public:
  using PolygonOwner = std::unique_ptr<VELPolyPolygon2D>;

  explicit VELTORSPowderBedTrajectorySweeper(const VELKIBMoveToolSettings& iSettings) : m_Settings(iSettings) {}

  /// The sweep of the trajectory's points (relative to its plane's origin) as a new polygon
  /// (orientation 1) in oPolygon, or null on failure.
  VELKIBErrorTypes SweepToPolygon(const VELTORPowderBedTrajectory& iTrajectory, const VELTORPBLaserTool* iTool,
                                  PolygonOwner& oPolygon) const;
  /// The sweep as discretised machining zones.
  VELKIBErrorTypes SweepToZones(const VELTORPowderBedTrajectory& iTrajectory, const VELTORPBLaserTool* iTool,
                                VELMfg::OffsetZoneList2D& oZones) const;
  /// The sweep as a region: the same region as the discretised zones give (a face per zone, the
  /// first end point of each chord; a zone whose outer contour gives no loop left out with its
  /// holes), computed without building the discretised zones. Same codes, lines and exceptions.
  VELKIBErrorTypes SweepToRegion(const VELTORPowderBedTrajectory& iTrajectory, const VELTORPBLaserTool* iTool,
                                 vel::boolean2d::Region2D& oRegion) const;

  /// N = ceil(pi / acos(1 - tolerance / R)), the number of points of a regular polygon that
  /// meets the settings' tolerance on a circle of radius R (mode not consulted). 49 when
  /// 1 - tolerance / R is not strictly between -1 and 1 (NaN included) or N does not fit an int.
  VELKIBErrorTypes ComputeNbPointsOnCircle(double iRadius, int& oNbPoints) const;
  /// The circle of centre iCentre and radius R as a regular polygon of N points (N from the
  /// tolerance in tolerance mode, the settings' points in mode 0; raised to even), point i at
  /// angle 2 pi i / N. oPoints receives the points, oPolygon a new one-face polygon of
  /// orientation 1. Codes: 0; 49 (bad tolerance, N < 3, a face not built); oPolygon null then.
  VELKIBErrorTypes DiscretizeCircle(const VELMathPoint2D& iCentre, double iRadius, PolygonOwner& oPolygon,
                                    std::vector<VELMathPoint2D>& oPoints) const;

private:
  const VELKIBMoveToolSettings& m_Settings;
};
