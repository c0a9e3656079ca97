#pragma once
/// Builds powder-bed scenarios for hosts, tests and benchmarks: layers of hatches and contours
/// over given 2D regions, melted by one or more laser tools.
///
/// Units: mm. Regions are simple polygons given by their vertices, counter-clockwise, without
/// repeating the first vertex. A layer at height z puts its trajectories in the plane of origin
/// (0, 0, z), so their 2D points are absolute x, y.
#include <utility>
#include <vector>

#include "math/VELMathPoint2D.h"
#include "scenario/VELKIBPowderBedScenario.h"

namespace vel::scenario {

using Region2D = std::vector<VELMathPoint2D>;
using Segment2D = std::pair<VELMathPoint2D, VELMathPoint2D>;

/// The rectangle [x0, x1] x [y0, y1], counter-clockwise from (x0, y0).
Region2D RectangleRegion(double iX0, double iY0, double iX1, double iY1);
/// A regular polygon of iNbSides vertices on the circle of centre (iCx, iCy) and radius iRadius.
Region2D CircleRegion(double iCx, double iCy, double iRadius, int iNbSides);

/// Hatch segments of a region: lines at angle iAngle (radians, from the x axis), iSpacing apart,
/// the first at iSpacing / 2 from the region's lowest extent across them, clipped to the region
/// (even-odd along each line). Consecutive lines run in opposite directions.
std::vector<Segment2D> HatchSegments(const Region2D& iRegion, double iSpacing, double iAngle);
/// The same for a region bounded by several loops (an outline and its holes, in any
/// orientation), read even-odd: a point is inside when a line from it crosses the loops an odd
/// number of times.
std::vector<Segment2D> HatchSegments(const std::vector<Region2D>& iLoops, double iSpacing, double iAngle);

class ScenarioBuilder {
public:
  ScenarioBuilder();

  /// Adds a laser tool; returns its id.
  int AddTool(double iRadius, double iLowerZOffset, double iUpperZOffset);
  /// Adds the closed outline of iRegion as one contour (the first vertex is repeated at the end).
  void AddContour(unsigned int iLayerID, double iZ, int iToolID, const Region2D& iRegion);
  /// Adds a contour through the given points as they are (open or closed).
  void AddPolyline(unsigned int iLayerID, double iZ, int iToolID, std::vector<VELMathPoint2D> iPoints);
  /// Adds the hatches of iRegion: one hatch trajectory holding every segment, or, when
  /// iSegmentsPerTrajectory > 0, hatch trajectories of at most that many segments each.
  void AddHatches(unsigned int iLayerID, double iZ, int iToolID, const Region2D& iRegion, double iSpacing,
                  double iAngle, int iSegmentsPerTrajectory = 0);
  /// Adds a hatch trajectory of the given segments.
  void AddHatchSegments(unsigned int iLayerID, double iZ, int iToolID, const std::vector<Segment2D>& iSegments);
  /// Adds iNbLayers layers with ids iFirstLayerID, iFirstLayerID + 1, ... at heights
  /// iZ0 + k * iThickness over the same region: hatches (angle turning by 90 degrees from layer
  /// to layer when iAlternateAngle) and, when iWithContour, the region's outline.
  void AddLayers(unsigned int iFirstLayerID, int iNbLayers, double iZ0, double iThickness, int iToolID,
                 const Region2D& iRegion, double iSpacing, bool iWithContour, bool iAlternateAngle = true);

  /// The scenario built so far (the builder keeps its own reference and may go on adding).
  rpl::SharedPtr<VELKIBPowderBedScenario> GetScenario() const { return m_Scenario; }
  VELKIBPowderBedScenario& operator*() const { return *m_Scenario; }
  VELKIBPowderBedScenario* operator->() const { return m_Scenario.Get(); }

private:
  void AddTrajectory(unsigned int iLayerID, double iZ, int iToolID, int iType, std::vector<VELMathPoint2D> iPoints);

  rpl::SharedPtr<VELKIBPowderBedScenario> m_Scenario;
};

}  // namespace vel::scenario
