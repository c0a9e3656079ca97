// The trajectory sweeper: the laser sweep of a trajectory through the machining offsets, and the
// circle helpers.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include "VELTORSFromMFGToPolygonalToolsOpe.h"
#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedStockSweepRegion.h"
#include "VELTORSPowderBedTrajectorySweeper.h"
#include "offset2d/VELMfgOffsetCompute2D.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

constexpr const char* kSweepName = "VELTORSPowderBedStock::ComputeSweepOnTrajectory_MFG";

// Sag of the chords that cut the sweep's arcs: from the number of points on a circle in mode 0,
// the tolerance otherwise; never above the radius. A NaN stays NaN (the offset then refuses it).
double ComputeSag(const VELKIBMoveToolSettings& iSettings, double iRadius) {
  double sag = iSettings.GetDiscretizationTolerance();
  // A chord spanning 2 pi / N of a circle lies at most R (1 - cos(pi / N)) from its arc. With N =
  // 12 and R = 0.05 that is 0.0341 * 0.05, about 0.0017. N = 0 makes the angle infinite and the
  // sag NaN.
  if (iSettings.GetDiscretizationMode() == 0)
    sag = (1.0 - std::cos(std::numbers::pi / iSettings.GetNbPointsOnCircle())) * iRadius;
  // The order of the comparison matters: a NaN sag makes it false and is returned as it is,
  // whereas sag < iRadius ? sag : iRadius would hide it behind the radius.
  return iRadius < sag ? iRadius : sag;
}

// N = ceil(pi / acos(1 - tolerance / R)); false when the tolerance cannot give one (NaN fails).
bool ComputePointsOnCircle(double iTolerance, double iRadius, int& oNbPoints) {
  // The sag formula solved for N: a tolerance of 0.01 on a radius of 0.1 gives x = 0.9, acos(x) =
  // 0.451 and pi / 0.451 = 6.97, hence 7 points.
  const double x = 1.0 - iTolerance / iRadius;
  // A zero tolerance gives x = 1, whose acos is 0 and would make the count infinite; a tolerance
  // of twice the radius or more gives x <= -1.
  if (!(x > -1.0 && x < 1.0)) return false;
  const double count = std::ceil(std::numbers::pi / std::acos(x));
  // Tested before the cast, because converting a double outside the int range is undefined. The
  // bound stops one short of the largest int, which is odd, so DiscretizeCircle can still raise an
  // odd count to even.
  if (!(count <= static_cast<double>(std::numeric_limits<int>::max() - 1))) return false;
  oNbPoints = static_cast<int>(count);
  return true;
}

}  // namespace

VELKIBErrorTypes VELTORSPowderBedTrajectorySweeper::SweepToPolygon(const VELTORPowderBedTrajectory& iTrajectory,
                                                                   const VELTORPBLaserTool* iTool,
                                                                   PolygonOwner& oPolygon) const {
  // Emptied before anything can fail, so an error code never leaves a polygon of an earlier sweep
  // behind.
  oPolygon.reset();
  VELMfg::OffsetZoneList2D zones;
  if (const VELKIBErrorTypes code = SweepToZones(iTrajectory, iTool, zones); code != eKIBNoError)
    return code;
  // SweepToZones has already cut the arcs into chords, so the zones are converted as they stand.
  // The owner takes the raw pointer at once.
  oPolygon.reset(VELTORSFromMFGToPolygonalToolsOpe(zones).GetPolygon());
  return oPolygon ? eKIBNoError : eKIBNullObject;
}

namespace {

// The machining offsets of a trajectory (see VELTORSPowderBedTrajectorySweeper.h): each list of zones
// the offsets give (one for a contour, one per point pair for a hatch) goes to iOnZones with
// the sag, in order. Codes as SweepToZones.
template <class OnZones>
VELKIBErrorTypes ComputeOffsetZones(const VELKIBMoveToolSettings& iSettings, const VELTORPowderBedTrajectory& iTrajectory,
                                    const VELTORPBLaserTool* iTool, OnZones&& iOnZones) {
  if (!iTool) return eKIBNullObject;
  const std::vector<VELMathPoint2D>& points = iTrajectory.GetPoints();
  const std::size_t nbPoints = points.size();
  if (nbPoints < 2) {
    VEL_LOG_ERROR(kSweepName << "Not enough points in trajectory");
    return eKIBTooFewPoints;
  }
  const VELMathPoint& origin = iTrajectory.GetPlaneOrigin();
  // Moves a point from the plane's origin to absolute coordinates. The range check and the offsets
  // both go through it, so they see the same positions.
  auto at = [&](std::size_t k) { return VELMathPoint2D(origin.x + points[k].x, origin.y + points[k].y); };

  const double radius = iTool->GetRadius();
  // Finite positions beyond the coordinate range would overflow the engines' predicates; the
  // non-finite ones are the offsets' to refuse.
  const double reach = std::isfinite(radius) ? std::fabs(radius) : 0.0;
  // All the points are checked before the first offset, so a trajectory refused here has given
  // iOnZones nothing. The unpaired last point of a hatch is checked as well, although it is not
  // swept.
  for (std::size_t k = 0; k < nbPoints; ++k) {
    const VELMathPoint2D p = at(k);
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y);
    // The second test does not need a finite point: a radius beyond the range is refused by
    // itself.
    if ((finite && std::max(std::fabs(p.x), std::fabs(p.y)) + reach > kVELPowderBedMaxCoordinate) ||
        reach > kVELPowderBedMaxCoordinate) {
      VEL_LOG_ERROR("point (" << p.x << ", " << p.y << ") swept by radius " << radius << " beyond +-"
                              << kVELPowderBedMaxCoordinate << " mm");
      return eKIBInvalidInput;
    }
  }
  const double sag = ComputeSag(iSettings, radius);
  const VELMfg::HomogeneousOffsetParameters parameters(sag, sag * sag, 0, 1, radius, 2);

  switch (iTrajectory.GetType()) {
    case VELTORPowderBedTrajectory::eContour: {
      VELMfg::OffsetContour2D contour;
      contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, true, at(0), at(1), false));
      bool flag = true;
      // Starting at 1 rather than 2 is what adds the zero-length p1 -> p1. Three points give p0 ->
      // p1, p1 -> p1, p1 -> p2, with flags true, true, false.
      for (std::size_t k = 1; k < nbPoints; ++k) {
        // Each segment starts from the previous one's stored end, which keeps the chain connected.
        contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, flag, contour.back()->extremity2(), at(k), false));
        flag = !flag;
      }
      VELMfg::OffsetContourList2D offsets;
      if (VELMfg::Compute(contour, parameters, offsets) != VELMfg::eMfgOk) return eKIBOffsetFailed;
      iOnZones(VELMfg::MakeZones(offsets), sag);
      break;
    }
    case VELTORPowderBedTrajectory::eHatch: {
      if (nbPoints % 2 != 0)
        VEL_LOG_WARNING(kSweepName << " : hatch trajectory of layer " << iTrajectory.GetLayerID() << " has "
                                   << nbPoints << " points; its unpaired last point is ignored");
      // Five points give the pairs (0, 1) and (2, 3); point 4 fails k + 1 < nbPoints and is left
      // out.
      for (std::size_t k = 0; k + 1 < nbPoints; k += 2) {
        VELMfg::OffsetContour2D contour;
        contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, true, at(k), at(k + 1), false));
        VELMfg::OffsetContourList2D offsets;
        // Zones of earlier pairs have already gone to iOnZones when a later pair fails, so callers
        // must not use their output after an error code.
        if (const int code = VELMfg::Compute(contour, parameters, offsets); code != VELMfg::eMfgOk) {
          VEL_LOG_ERROR(kSweepName << " Mfg Offset VELMfg::Compute Err" << code);
          return eKIBOffsetFailed;
        }
        const VELMfg::OffsetZoneList2D zones = VELMfg::MakeZones(offsets);
        // Only a surplus is refused: an empty list goes on to iOnZones and adds nothing.
        if (zones.size() > 1) return eKIBTooFewPoints;
        iOnZones(zones, sag);
      }
      break;
    }
    default:
      vel::stock::WritePlainLine("Uusupported Trajectory Type");
      VEL_LOG_ERROR(kSweepName << "Unsupported Trajectory Type");
      return eKIBOffsetFailed;
  }
  return eKIBNoError;
}

// Appends to oPoints the first end point of every chord that DiscretizeMFGContour writes for
// the contour: a segment's first end point; an arc's start, then its chord points.
void AppendChordStarts(const VELMfg::OffsetContour2D& iContour, double iSag, std::vector<VELMathPoint2D>& oPoints,
                       std::vector<VELMathPoint2D>& ioScratch) {
  oPoints.clear();
  for (const auto& object : iContour) {
    // The contour is a closed loop, so each object's end is the next one's start. Adding
    // extremity2 too would double the corners: four segments of a square must give four points.
    oPoints.push_back(object->extremity1());
    if (object->type() == VELMfg::eOffsetSegment) continue;
    const auto* arc = dynamic_cast<const VELMfg::OffsetArc2D*>(object.get());
    // When no chord points are given, the arc's start stays alone and a single chord runs from it
    // to the next object's start.
    if (arc && vel::stock::ComputeArcChordPoints(*arc, iSag, ioScratch))
      oPoints.insert(oPoints.end(), ioScratch.begin(), ioScratch.end());
  }
}

}  // namespace

VELKIBErrorTypes VELTORSPowderBedTrajectorySweeper::SweepToZones(const VELTORPowderBedTrajectory& iTrajectory,
                                                                 const VELTORPBLaserTool* iTool,
                                                                 VELMfg::OffsetZoneList2D& oZones) const {
  oZones.clear();
  return ComputeOffsetZones(m_Settings, iTrajectory, iTool, [&](const VELMfg::OffsetZoneList2D& iZones, double iSag) {
    VELMfg::OffsetZoneList2D pieces = VELTORSFromMFGToPolygonalToolsOpe(iZones).DiscretizeMFGContour(iSag);
    // Appended, not assigned: a hatch calls this once per point pair, and an assignment would keep
    // the last pair only.
    for (VELMfg::OffsetZone2D& zone : pieces) oZones.push_back(std::move(zone));
  });
}

VELKIBErrorTypes VELTORSPowderBedTrajectorySweeper::SweepToRegion(const VELTORPowderBedTrajectory& iTrajectory,
                                                                  const VELTORPBLaserTool* iTool,
                                                                  vel::boolean2d::Region2D& oRegion) const {
  using vel::stock::AppendLoop;
  oRegion = vel::boolean2d::Region2D();
  std::vector<VELMathPoint2D> points, scratch;
  return ComputeOffsetZones(m_Settings, iTrajectory, iTool, [&](const VELMfg::OffsetZoneList2D& iZones, double iSag) {
    for (const VELMfg::OffsetZone2D& zone : iZones) {
      std::vector<std::vector<int>> face;
      AppendChordStarts(zone, iSag, points, scratch);
      if (!AppendLoop(points, face, oRegion)) continue;  // its holes go with it
      for (const VELMfg::OffsetContour2D& hole : zone.holes()) {
        AppendChordStarts(hole, iSag, points, scratch);
        // The answer is deliberately not needed: a hole that gives no loop does not discard the
        // face.
        AppendLoop(points, face, oRegion);
      }
      // Stored only once its holes are in, since the face is moved away here.
      oRegion.m_Faces.push_back(std::move(face));
    }
  });
}

VELKIBErrorTypes VELTORSPowderBedTrajectorySweeper::ComputeNbPointsOnCircle(double iRadius, int& oNbPoints) const {
  // On failure oNbPoints keeps the value the caller gave it.
  return ComputePointsOnCircle(m_Settings.GetDiscretizationTolerance(), iRadius, oNbPoints) ? eKIBNoError
                                                                                          : eKIBGeometryFailed;
}

VELKIBErrorTypes VELTORSPowderBedTrajectorySweeper::DiscretizeCircle(const VELMathPoint2D& iCentre, double iRadius,
                                                                    PolygonOwner& oPolygon,
                                                                    std::vector<VELMathPoint2D>& oPoints) const {
  oPolygon.reset();
  // Copied because iCentre may refer to an element of oPoints, which the resize and the loop below
  // overwrite.
  const VELMathPoint2D centre = iCentre;
  int n = 0;
  if (m_Settings.GetDiscretizationMode() != 0) {
    if (!ComputePointsOnCircle(m_Settings.GetDiscretizationTolerance(), iRadius, n)) {
      VEL_LOG_ERROR("VELTORSPowderBedStock::ComputeNbDiscretizationPointsOnCircle");
      return eKIBGeometryFailed;
    }
  } else {
    n = m_Settings.GetNbPointsOnCircle();
  }
  // Mode 0 takes the settings' count unchecked, so both limits are needed here; the largest int is
  // odd and would overflow in the next step.
  if (n < 3 || n == std::numeric_limits<int>::max()) return eKIBGeometryFailed;
  // Raising 7 to 8 shortens the chords, so the tolerance is still met.
  n += n % 2;
  oPoints.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The product is a double before the division, so no integer division occurs. For n = 8 the
    // angles run from 0 to 315 degrees; the first point is not repeated.
    const double angle = 2.0 * std::numbers::pi * i / n;
    oPoints[static_cast<std::size_t>(i)] =
        VELMathPoint2D(centre.x + iRadius * std::cos(angle), centre.y + iRadius * std::sin(angle));
  }
  VELPolyBuildSimplePolygonOper2D builder;
  if (FAILED(builder.Run(n, oPoints.data(), 0, nullptr))) {
    VEL_LOG_ERROR("VELPolyPolygon2D::AddOuterHoleFace");
    return eKIBGeometryFailed;
  }
  oPolygon.reset(builder.ReleasePolygon());
  if (!oPolygon) return eKIBNullObject;
  oPolygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return eKIBNoError;
}
