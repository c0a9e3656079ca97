/*
 * Turns the job options into laser paths and a triangle mesh of the same part. MakeBuildJob first
 * reduces the options to one PartShape, and both halves take their radii and first flange layer
 * from it, so the paths and the mesh describe one geometry. The layer loop feeds hatches and
 * contours to a builder, whose scenario is taken once the last layer is in; the mesh is stitched
 * from vertex rings that neighbouring surfaces share.
 */
#include "DemoBuildJob.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "scenario/VELTORPowderBedScenarioBuilder.h"

namespace demo {

namespace {

using vel::scenario::Region2D;

struct PartShape {
  double m_HoleRadius;
  double m_Radius;
  double m_FlangeRadius;
  int m_FirstFlangeLayer;  // == number of layers when the part has no flange
};

PartShape ShapeOf(const JobOptions& iOptions) {
  // Integer division leaves the flange out of very short parts: 60 layers give 20 flange layers
  // and a first flange layer of 40, while 2 layers give 0 and a first flange layer of 2, which no
  // layer index reaches.
  const int flangeLayers = iOptions.m_NbLayers / 3;
  return {0.2 * iOptions.m_Diameter, 0.5 * iOptions.m_Diameter, 0.75 * iOptions.m_Diameter,
          iOptions.m_NbLayers - flangeLayers};
}

Region2D Reversed(Region2D iRegion) { return {iRegion.rbegin(), iRegion.rend()}; }

// Ring of the target mesh: iNbSides vertices at radius iRadius and height iZ.
std::vector<int> AddRing(VELPolyMeshImpl& ioMesh, double iRadius, double iZ, int iNbSides) {
  std::vector<int> ids(static_cast<std::size_t>(iNbSides));
  for (int i = 0; i < iNbSides; ++i) {
    // Each ring starts at angle 0 and takes equal steps, so index i means the same direction in
    // all rings of one side count. AddAnnulus and AddWall join vertices by index and depend on
    // this.
    const double angle = 2.0 * std::numbers::pi * i / iNbSides;
    ioMesh.AddVertex(VELMathPoint(iRadius * std::cos(angle), iRadius * std::sin(angle), iZ), ids[std::size_t(i)]);
  }
  return ids;
}

// Flat annulus between two rings of one height, facing down (iUp false) or up.
void AddAnnulus(VELPolyMeshImpl& ioMesh, const std::vector<int>& iInner, const std::vector<int>& iOuter, bool iUp) {
  const std::size_t n = iInner.size();
  int id = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Wraps the last vertex to the first (with 96 sides, 95 joins 0); otherwise the band would
    // keep a gap.
    const std::size_t j = (i + 1) % n;
    if (iUp) {
      // Inner i, outer i, outer j runs counterclockwise seen from above, so the normal points up.
      // The other branch reverses the winding.
      ioMesh.AddTriangle(iInner[i], iOuter[i], iOuter[j], id);
      ioMesh.AddTriangle(iInner[i], iOuter[j], iInner[j], id);
    } else {
      ioMesh.AddTriangle(iInner[i], iInner[j], iOuter[j], id);
      ioMesh.AddTriangle(iInner[i], iOuter[j], iOuter[i], id);
    }
  }
}

// Vertical band between a lower and an upper ring of one radius, facing away from the axis
// (iOutward) or towards it.
void AddWall(VELPolyMeshImpl& ioMesh, const std::vector<int>& iLower, const std::vector<int>& iUpper, bool iOutward) {
  const std::size_t n = iLower.size();
  int id = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    if (iOutward) {
      // At angle 0, i to j heads along +y and lower to upper along +z; their cross product is +x,
      // away from the axis.
      ioMesh.AddTriangle(iLower[i], iLower[j], iUpper[j], id);
      ioMesh.AddTriangle(iLower[i], iUpper[j], iUpper[i], id);
    } else {
      ioMesh.AddTriangle(iLower[i], iUpper[j], iLower[j], id);
      ioMesh.AddTriangle(iLower[i], iUpper[i], iUpper[j], id);
    }
  }
}

rpl::SharedPtr<VELPolyMeshImpl> MakeTargetMesh(const JobOptions& iOptions, const PartShape& iShape) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  const int n = iOptions.m_NbSides;
  const double t = iOptions.m_LayerThickness;
  const double zTop = iOptions.m_NbLayers * t;
  const double zFlange = iShape.m_FirstFlangeLayer * t;
  const bool hasFlange = iShape.m_FirstFlangeLayer < iOptions.m_NbLayers;

  // Surfaces that meet reuse the ids of one ring instead of adding vertices at the same place, so
  // each edge belongs to two triangles and the mesh is closed.
  const auto holeBottom = AddRing(*mesh, iShape.m_HoleRadius, 0.0, n);
  const auto holeTop = AddRing(*mesh, iShape.m_HoleRadius, zTop, n);
  const auto outerBottom = AddRing(*mesh, iShape.m_Radius, 0.0, n);
  AddAnnulus(*mesh, holeBottom, outerBottom, false);
  AddWall(*mesh, holeBottom, holeTop, false);
  if (hasFlange) {
    const auto outerLedge = AddRing(*mesh, iShape.m_Radius, zFlange, n);
    const auto flangeLedge = AddRing(*mesh, iShape.m_FlangeRadius, zFlange, n);
    const auto flangeTop = AddRing(*mesh, iShape.m_FlangeRadius, zTop, n);
    AddWall(*mesh, outerBottom, outerLedge, true);
    AddAnnulus(*mesh, outerLedge, flangeLedge, false);
    AddWall(*mesh, flangeLedge, flangeTop, true);
    AddAnnulus(*mesh, holeTop, flangeTop, true);
  } else {
    const auto outerTop = AddRing(*mesh, iShape.m_Radius, zTop, n);
    AddWall(*mesh, outerBottom, outerTop, true);
    AddAnnulus(*mesh, holeTop, outerTop, true);
  }
  return mesh;
}

}  // namespace

BuildJob MakeBuildJob(const JobOptions& iOptions) {
  const PartShape shape = ShapeOf(iOptions);
  vel::scenario::ScenarioBuilder builder;
  const double t = iOptions.m_LayerThickness;
  const double laser = iOptions.m_LaserRadius;
  const int tool = builder.AddTool(laser, -t, 0.0);

  BuildJob job;
  for (int k = 0; k < iOptions.m_NbLayers; ++k) {
    // Layer IDs start at 1, while k starts at 0.
    const unsigned int layerID = static_cast<unsigned int>(k + 1);
    const double z = (k + 1) * t;
    // With the defaults the contour radius is 1.95 up to k = 39 and 2.95 from k = 40, for part
    // radii of 2 and 3.
    const double outer = (k >= shape.m_FirstFlangeLayer ? shape.m_FlangeRadius : shape.m_Radius) - laser;
    const Region2D outline = vel::scenario::CircleRegion(0.0, 0.0, outer, iOptions.m_NbSides);
    // The hole's path moves outwards, into the metal: 0.8 becomes 0.85. Reversing it makes it run
    // opposite to the outline.
    const Region2D hole = Reversed(vel::scenario::CircleRegion(0.0, 0.0, shape.m_HoleRadius + laser, iOptions.m_NbSides));
    const double angle = (k % 2 == 0) ? 0.0 : 0.5 * std::numbers::pi;
    const auto hatches = vel::scenario::HatchSegments({outline, hole}, iOptions.m_HatchSpacing, angle);
    builder.AddHatchSegments(layerID, z, tool, hatches);
    builder.AddContour(layerID, z, tool, outline);
    builder.AddContour(layerID, z, tool, hole);
    job.m_NbHatchSegments += static_cast<int>(hatches.size());
    job.m_NbContours += 2;
  }
  job.m_Scenario = builder.GetScenario();
  job.m_Target = MakeTargetMesh(iOptions, shape);
  return job;
}

}  // namespace demo
