#pragma once
// Shared helpers of the stock tests: parameters, settings, layer stores, polygon text.
#include <sstream>
#include <string>
#include <vector>

#include "VELTORSPowderBedLayerManager.h"
#include "VELTORSPowderBedLayerStore.h"
#include "VELTORSPowderBedStockImpl.h"
#include "mesh/VELPolyMeshImpl.h"
#include "scenario/VELKIBMeshExporterSettings.h"
#include "polygon2d/VELPolyPolygonIO2D.h"

namespace vel::stocktest {

/// Parameters with every parallel switch set as given (the ReplayPurify rule bypassed).
inline VELTORSPowderBedSimulatorParameters Parameters(bool iZIntervals, bool iSweeps, bool iBoxes) {
  VELTORSPowderBedSimulatorParameters parameters;
  parameters.m_ParallelZIntervals = iZIntervals;
  parameters.m_ParallelSweeps = iSweeps;
  parameters.m_ParallelBoxes = iBoxes;
  return parameters;
}

/// Tolerance-mode settings (chordal tolerance iSag, mm).
inline VELKIBMoveToolSettings ToleranceSettings(double iSag) {
  VELKIBMoveToolSettings settings;
  settings.SetDiscretizationMode(1);
  settings.SetDiscretizationTolerance(iSag);
  return settings;
}

inline std::string PolygonText(const VELPolyPolygon2D* iPolygon) {
  if (!iPolygon) return "null";
  std::ostringstream text;
  VELPolyPolygonIO2D().Write(*iPolygon, text);
  return text.str();
}

/// A layer store of one empty record per Z interval of the scenario's layer manager.
inline VELTORSPowderBedLayerStore StoreOf(VELKIBPowderBedScenario* iScenario) {
  VELTORSPowderBedLayerManager manager(iScenario);
  return MakeLayerStore(manager);
}

/// Every computation of layer iLayerID in the scenario, in tool then trajectory order.
inline VELTORSPowderBedComputationList ComputationsOfLayer(const VELKIBPowderBedScenario& iScenario,
                                                                 unsigned int iLayerID) {
  VELTORPBTrajectoriesByTool byTool;
  iScenario.GetTrajectoriesOfLayer(iLayerID, byTool);
  VELTORSPowderBedComputationList list;
  for (const auto& [tool, trajectories] : byTool)
    for (VELTORPowderBedTrajectory* trajectory : trajectories) list.push_back({tool, trajectory});
  return list;
}

/// What the host reads: the stock's mesh exported into a new mesh, or null when the export
/// failed or gave no triangle (nothing simulated yet).
inline rpl::SharedPtr<VELIPolyMesh> ExportedMesh(VELTORSPowderBedStock& iStock) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  VELKIBMeshExporterSettings settings(mesh.Get());
  if (iStock.ExportAsMesh(settings) != eKIBNoError || mesh->GetNbTriangles() == 0) return nullptr;
  return mesh;
}

/// The mesh as text, every vertex position in hexadecimal floating point, then every triangle:
/// equal texts are equal meshes, byte for byte.
inline std::string MeshText(const VELIPolySurface& iMesh) {
  std::ostringstream text;
  text << std::hexfloat;
  for (int v = 0; v < iMesh.GetMaxVertexIndex(); ++v) {
    VELMathPoint p;
    if (SUCCEEDED(iMesh.GetVertexPosition(v, p))) text << "v " << v << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  for (int t = 0; t < iMesh.GetMaxTriangleIndex(); ++t) {
    int corners[3];
    if (SUCCEEDED(iMesh.GetTriangle(t, corners)))
      text << "t " << t << ' ' << corners[0] << ' ' << corners[1] << ' ' << corners[2] << '\n';
  }
  return text.str();
}

inline int CountOccurrences(const std::string& iText, const std::string& iPattern) {
  int count = 0;
  for (std::size_t at = iText.find(iPattern); at != std::string::npos; at = iText.find(iPattern, at + 1)) ++count;
  return count;
}

}  // namespace vel::stocktest
