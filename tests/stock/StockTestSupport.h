#pragma once
// Shared helpers of the stock tests: access to the stock's members, settings, polygon text.
#include <sstream>
#include <string>
#include <vector>

#include "VELTORSPowderBedStockImpl.h"
#include "mesh/VELPolyMeshImpl.h"
#include "scenario/VELKIBMeshExporterSettings.h"
#include "polygon2d/VELPolyPolygonIO2D.h"

struct VELTORSPowderBedStockTestAccess {
  static std::vector<VELTORSPowderBedStock::LayerRecord>& Records(VELTORSPowderBedStock& iStock) {
    return iStock.m_LayerRecords;
  }
  static std::vector<std::vector<std::uint32_t>>& CapTriangles(VELTORSPowderBedStock& iStock) {
    return iStock.m_CapTriangles;
  }
  static const VELPolyExactArithmetic* ExactArithmetic(const VELTORSPowderBedStock& iStock) {
    return iStock.m_ExactArithmetic.get();
  }
  static float MaxCoord(const VELTORSPowderBedStock& iStock) { return iStock.m_MaxCoord; }
  static const rpl::SharedPtr<VELIPolyMesh>& Mesh(const VELTORSPowderBedStock& iStock) {
    return iStock.m_Publisher.GetMesh();
  }
  static void SetMesh(VELTORSPowderBedStock& iStock, rpl::SharedPtr<VELIPolyMesh> iMesh) {
    iStock.m_Publisher.SetMesh(std::move(iMesh));
  }
  static bool HasLayerManager(const VELTORSPowderBedStock& iStock) { return iStock.m_LayerManager != nullptr; }
  static void SetPositions(VELTORSPowderBedStock& iStock, std::uint32_t iPosition, std::uint32_t iLayer,
                           std::uint32_t iZInterval) {
    iStock.m_CurrentScenarioPosition = iPosition;
    iStock.m_CurrentLayerID = iLayer;
    iStock.m_LastZIntervalID = iZInterval;
  }
  static int NbDecimatedSlabs(const VELTORSPowderBedStock& iStock) { return iStock.m_Publisher.GetNbDecimatedSlabs(); }
  static std::uint32_t CurrentLayerID(const VELTORSPowderBedStock& iStock) { return iStock.m_CurrentLayerID; }
  static std::uint32_t LastZIntervalID(const VELTORSPowderBedStock& iStock) { return iStock.m_LastZIntervalID; }
  // Watertight mesh.
  static rpl::SharedPtr<VELIPolyMesh>& WorkingMesh(VELTORSPowderBedStock& iStock) { return iStock.m_WorkingMesh; }
  static VELKIBErrorTypes Watertight(VELTORSPowderBedStock& iStock, const VELKIBMoveToolSettings& iSettings,
                                     unsigned int iFirst, unsigned int iLast) {
    return iStock.ComputeWatertight3DMesh(iSettings, iFirst, iLast);
  }
};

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

/// Every computation of layer iLayerID in the scenario, in tool then trajectory order.
inline VELTORSPowderBedStock::ComputationList ComputationsOfLayer(const VELKIBPowderBedScenario& iScenario,
                                                                 unsigned int iLayerID) {
  VELTORPBTrajectoriesByTool byTool;
  iScenario.GetTrajectoriesOfLayer(iLayerID, byTool);
  VELTORSPowderBedStock::ComputationList list;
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

inline int CountOccurrences(const std::string& iText, const std::string& iPattern) {
  int count = 0;
  for (std::size_t at = iText.find(iPattern); at != std::string::npos; at = iText.find(iPattern, at + 1)) ++count;
  return count;
}

}  // namespace vel::stocktest
