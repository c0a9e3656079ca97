#pragma once
// The example host's build job: a part defined in code, sliced into layers of hatches and
// contours, and the part's own closed triangle mesh (the target the simulation is compared with).
//
// The part: a cylinder of diameter D with a coaxial hole of diameter 0.4 D, standing on the build
// plate, whose top third is a wider flange of diameter 1.5 D (an overhang all around). Units: mm.
// Slicing: layer k (k = 0 ... n - 1) has its trajectories at height (k + 1) t and the laser melts
// the slab [k t, (k + 1) t]. The contours run on the part's outlines moved inwards by the laser
// radius (so the melted band ends on the outline); the hatches fill the region inside them at the
// given spacing, their direction turning by 90 degrees from layer to layer.
#include <string>

#include "mesh/VELPolyMeshImpl.h"
#include "scenario/VELKIBPowderBedScenario.h"
#include "system/VELPolyRefCounted.h"

namespace demo {

struct JobOptions {
  int m_NbLayers = 60;
  double m_Diameter = 4.0;
  double m_HatchSpacing = 0.1;
  double m_LayerThickness = 0.05;
  double m_LaserRadius = 0.05;
  int m_NbSides = 96;  // sides of the polygons that stand for the part's circles
  double m_SamplingPitch = 0.05;  // distance analysis: pitch of the surface samples
  std::string m_OutputFolder = "veltor-demo";
  int m_LayersPerMove = 0;  // layers the stock is moved by at a time; 0: a tenth of the job
};

struct BuildJob {
  rpl::SharedPtr<VELKIBPowderBedScenario> m_Scenario;
  rpl::SharedPtr<VELPolyMeshImpl> m_Target;  // closed, outward normals
  int m_NbHatchSegments = 0;
  int m_NbContours = 0;
};

/// Slices the part into a scenario and builds its target mesh.
BuildJob MakeBuildJob(const JobOptions& iOptions);

}  // namespace demo
