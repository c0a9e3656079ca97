// The move tool of the stock: the layer-by-layer and point-by-point drivers, the warning
// callbacks and the report lines of a move.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VELTORSPowderBedLayerManager.h"
#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedSavePaths.h"
#include "VELTORSPowderBedStockImpl.h"
#include "mesh/VELPolyFileOBJ.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "system/VELGetEnv.h"

namespace {

using vel::stock::ReportClock;
using vel::stock::WriteReportLine;

// Advances the stock to a target layer or point and brings its mesh up to date. MoveTool checks
// the settings and picks a driver; the driver collects {tool, trajectory} pairs in a work map
// keyed by Z-interval index and widens a TouchedRange as it goes. It then sweeps and unites, tells
// the callbacks, stores the new position and rebuilds the mesh over the touched range, in that
// order. A failed sweep returns before the position is stored, so the next move starts from the
// same place. A stop asked for by a callback skips the rebuild but keeps the new position.
constexpr const char* kLayerMoveName = "VELTORSPowderBedStock::MoveToolUpToLayerID";
constexpr const char* kPointMoveName = "VELTORSPowderBedStock::MoveToolUpToPointID";

/// The touched Z intervals of a move: the smallest and largest index met.
struct TouchedRange {
  // The start values are reversed so that the first Add sets both ends: Add(4) gives 4..4, then
  // Add(2) gives 2..4. Index 3 then lies in the range although it was not added, so users of the
  // range must expect intervals without work.
  unsigned int m_Min = std::numeric_limits<unsigned int>::max();
  unsigned int m_Max = 0;
  void Add(unsigned int iZ) {
    m_Min = std::min(m_Min, iZ);
    m_Max = std::max(m_Max, iZ);
  }
  // Holds only until the first Add. Index 0 alone gives 0..0, which is not empty, so testing m_Max
  // against 0 would not do.
  bool IsEmpty() const { return m_Min > m_Max; }
};

/// Releases the trajectories a point move generated, whatever the outcome of the move.
struct GeneratedTrajectories {
  std::vector<VELTORPowderBedTrajectory*> m_Trajectories;
  std::vector<VELTORPBLaserTool*> m_Tools;
  // Runs on every way out of the point move, early returns included. Only the trajectories are
  // released; the tools are left alone.
  ~GeneratedTrajectories() {
    for (VELTORPowderBedTrajectory* trajectory : m_Trajectories)
      if (trajectory) trajectory->Release();
  }
};

/// Mode 0 needs at least one point on a circle, any other mode a finite positive tolerance.
bool AreDiscretizationSettingsValid(const VELKIBMoveToolSettings& iSettings) {
  if (iSettings.GetDiscretizationMode() == 0) return iSettings.GetNbPointsOnCircle() >= 1;
  const double tolerance = iSettings.GetDiscretizationTolerance();
  // Infinity would pass the comparison with zero, hence the separate finiteness test, which also
  // refuses NaN.
  return std::isfinite(tolerance) && tolerance > 0.0;
}

}  // namespace

VELKIBErrorTypes VELTORSPowderBedStock::MoveTool(VELKIBMoveToolSettings& iSettings) {
  // Written before the settings are checked, so the report shows the tolerance even of a move that
  // is refused.
  WriteReportLine("TOL_TOOL_DISCR=", iSettings.GetDiscretizationTolerance());
  if (VELGetEnv("KIB_PB_SAVE_SCENARIO") && m_Scenario) {
    const std::string path = vel::stock::SavePath("VELTORSPowderBedStock_Scenario.kibc");
    if (FAILED(m_Scenario->SaveScenario(path))) VEL_LOG_WARNING("the scenario could not be saved to " << path);
  }
  // Started after the optional scenario save, so TIME_TOTAL does not include writing that file.
  ReportClock clock;
  VELKIBErrorTypes code = eKIBNoError;
  if (!AreDiscretizationSettingsValid(iSettings)) {
    VEL_LOG_ERROR("invalid discretisation settings: mode " << iSettings.GetDiscretizationMode() << ", "
                                                          << iSettings.GetNbPointsOnCircle() << " points, tolerance "
                                                          << iSettings.GetDiscretizationTolerance());
    // Sets the code instead of returning, so that a refused move still gets its TIME_TOTAL line.
    code = eKIBGeometryFailed;
  } else if (iSettings.GetTargetLayerID() >= 0) {
    // A target layer id of 0 or more selects the layer move, even if a target point is set too; a
    // negative id means a point move.
    code = MoveToolUpToLayerID(iSettings);
  } else {
    code = MoveToolUpToPointID(iSettings);
  }
  WriteReportLine("TIME_TOTAL=", clock.Seconds());
  return code;
}

std::vector<unsigned int> VELTORSPowderBedStock::GetKnownLayerIDs(unsigned int iFrom, unsigned int iTo) const {
  // The set lists a layer once however many intervals it spans, and sorts the ids. Intervals with
  // ids {1}, {1, 2} and {2, 3} asked for 2 to 3 give 2, 3; both bounds are included.
  std::set<unsigned int> ids;
  if (!m_LayerManager) return {};
  for (const VELTORSPowderBedLayerManager::ZInterval& interval : m_LayerManager->GetAllZIntervals())
    for (unsigned int id : interval.m_Ids)
      if (id >= iFrom && id <= iTo) ids.insert(id);
  return {ids.begin(), ids.end()};
}

VELKIBErrorTypes VELTORSPowderBedStock::ReportAndNotify(const VELKIBMoveToolSettings& iSettings, const WorkMap& iWork,
                                                       unsigned int iZMin, unsigned int iZMax, bool& oStop) {
  // A Z interval given work whose sweeps melted nothing stays empty: said once per move.
  for (const auto& entry : iWork) {
    // Plain names, not a structured binding: the log macro's lambda captures z, which C++20
    // compilers before clang 16 refuse for a binding.
    const auto z = entry.first;
    const auto& computations = entry.second;
    if (computations.empty() || z < 0 || static_cast<std::size_t>(z) >= m_LayerRecords.size()) continue;
    const VELPolyPolygon2D* polygon = m_LayerRecords[z].m_UnionPolygon.get();
    // The test reads the stored union, not this move's sweeps, so an interval already filled by an
    // earlier move gives no warning when this move adds nothing to it.
    if (polygon && polygon->GetNbFaces(1) > 0) continue;
    std::set<unsigned int> layers;
    for (const ComputationOnZInterval& computation : computations)
      if (computation.m_Trajectory) layers.insert(computation.m_Trajectory->GetLayerID());
    // The set is sorted, so its first element is the smallest layer id; 0 is printed when no
    // computation has a trajectory.
    VEL_LOG_WARNING("layer " << (layers.empty() ? 0u : *layers.begin()) << " melts nothing in Z interval " << z << " ["
                             << m_LayerRecords[z].m_ZInterval.m_Low << ", " << m_LayerRecords[z].m_ZInterval.m_High
                             << "]: its trajectories give no sweep, the stock stays empty there");
  }
  // The interval whose union polygon has the most loops.
  int maxLoops = 0;
  // Holds a Z-interval index, not a layer id. The strict comparison below keeps the first interval
  // met on a tie, and both values stay 0 when no polygon has a loop.
  int maxLayer = 0;
  for (const auto& [z, computations] : iWork) {
    if (z < 0 || static_cast<std::size_t>(z) >= m_LayerRecords.size()) continue;
    const VELPolyPolygon2D* polygon = m_LayerRecords[z].m_UnionPolygon.get();
    if (polygon && polygon->GetNbLoops() > maxLoops) {
      maxLoops = polygon->GetNbLoops();
      maxLayer = z;
    }
  }
  vel::stock::WritePlainLine("Max number of loops : ", maxLoops, " in layer ", maxLayer);
  oStop = false;
  // Unlike the loops above, this one walks the whole range, so an interval without work in this
  // move is also reported if it has a polygon. A stop takes effect between intervals: the
  // remaining callbacks of the current one are still told.
  for (unsigned int z = iZMin; z <= iZMax && !oStop; ++z) {
    if (z >= m_LayerRecords.size() || !m_LayerRecords[z].m_UnionPolygon) continue;
    const LayerRecord& record = m_LayerRecords[z];
    // A local pair whose address goes to the callbacks, so it is valid only during the call; a
    // callback that needs the bounds later must copy them.
    const std::pair<double, double> range(record.m_ZInterval.m_Low, record.m_ZInterval.m_High);
    for (auto callback = iSettings.callbacks_begin(); callback != iSettings.callbacks_end(); ++callback) {
      // Each callback gets its own flag, so a later one cannot cancel a stop that an earlier one
      // asked for.
      bool stopThis = false;
      (*callback)->OnLayerPolygon(record.m_UnionPolygon.get(), &range, stopThis);
      oStop = oStop || stopThis;
    }
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedStock::RebuildMeshAndReport(const VELKIBMoveToolSettings& iSettings,
                                                            unsigned int iZMin, unsigned int iZMax,
                                                            const char* iFunction) {
  ReportClock clock;
  const VELKIBErrorTypes code = ComputeWatertight3DMesh(iSettings, iZMin, iZMax);
  if (code != eKIBNoError) {
    VEL_LOG_ERROR_AT(iFunction, __FILE__, __LINE__, "VELTORSPowderBedStock::ComputeWatertight3DMesh");
    return code;
  }
  // A rebuild that publishes no mesh is still a success; there is just nothing to count in the
  // report.
  if (!m_Publisher.GetMesh()) return eKIBNoError;
  std::size_t horizontal = 0;
  // Sums the caps of all interfaces, not only those of the touched range, to match the working
  // mesh counted below, which covers the whole stock.
  for (const std::vector<std::uint32_t>& caps : m_Mesher.GetCapTriangles()) horizontal += caps.size();
  const int working = m_Mesher.GetWorkingMesh() ? m_Mesher.GetWorkingMesh()->GetNbTriangles() : 0;
  WriteReportLine("TIME_MESHCOMPUTATION=", clock.Seconds());
  WriteReportLine("NBTRI_SIMUMESH=", m_Publisher.GetMesh()->GetNbTriangles());
  WriteReportLine("NBVER_SIMUMESH=", m_Publisher.GetMesh()->GetNbVertices());
  WriteReportLine("NBHORIZONTALTRI_SIMUMESH=", horizontal);
  // Walls are what remains of the working mesh without its caps: 500 triangles with 120 in caps
  // leave 380. The published mesh may have been decimated, so its NBTRI_SIMUMESH need not equal
  // the sum of the two counts.
  WriteReportLine("NBVERTICALTRI_SIMUMESH=", working - static_cast<int>(horizontal));
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedStock::MoveToolUpToLayerID(VELKIBMoveToolSettings& iSettings) {
  if (!m_Scenario || !m_LayerManager) return eKIBNullObject;
  // The last layer to add bounds the work, while the target layer id is what gets stored as the
  // position; the two come from separate settings.
  const int last = iSettings.GetLastLayerIDToAdd();
  WorkMap work;
  TouchedRange touched;
  // Only the layer ids the manager knows are visited: a far target costs nothing.
  const std::vector<unsigned int> layers =
      last < 0 ? std::vector<unsigned int>() : GetKnownLayerIDs(m_CurrentLayerID, static_cast<unsigned int>(last));
  for (unsigned int layer : layers) {
    const std::set<unsigned int> indices = m_LayerManager->GetZIntervalIndicesOfLayer(layer);
    if (indices.empty()) continue;
    VELTORPBTrajectoriesByTool byTool;
    m_Scenario->GetTrajectoriesOfLayer(layer, byTool);
    for (unsigned int z : indices) {
      touched.Add(z);
      // A layer that spans several intervals puts its trajectories in the list of each one. With
      // indices {2, 3}, both lists receive all its pairs, so each interval can be swept without
      // looking at its neighbours.
      ComputationList& list = work[static_cast<int>(z)];
      for (const auto& [tool, trajectories] : byTool)
        for (VELTORPowderBedTrajectory* trajectory : trajectories) list.push_back({tool, trajectory});
    }
  }
  auto setPositions = [&](unsigned int iLastZ) {
    // Stores the targets asked for, not the last layer found: with target layer 10 and known
    // layers up to 7, m_CurrentLayerID becomes 10.
    m_CurrentScenarioPosition = static_cast<std::uint32_t>(iSettings.GetTargetPointID());
    m_CurrentLayerID = static_cast<std::uint32_t>(iSettings.GetTargetLayerID());
    m_LastZIntervalID = iLastZ;
  };
  // With nothing to sweep the position still moves, but no callback is told and the mesh stays as
  // it is. A move back ends here too: from layer 8 to a last layer of 5 the range 8..5 holds no
  // id, and no material is taken away.
  if (last < 0 || m_CurrentLayerID > static_cast<unsigned int>(last) || touched.IsEmpty()) {
    setPositions(touched.IsEmpty() ? 0 : touched.m_Max);
    return eKIBNoError;
  }
  VEL_LOG_INFO("Zinter Min=" << touched.m_Min);
  VEL_LOG_INFO("Zinter Max=" << touched.m_Max);

  ReportClock clock;
  const VELKIBErrorTypes swept = ComputeSweepsAndUnionInZIntervals(iSettings, work);
  if (swept != eKIBNoError) {
    vel::stock::WritePlainLine(kLayerMoveName, " : error in ComputeSweepsAndUnionInLayer !!!");
    return swept;
  }
  WriteReportLine("TIME_SWEEPANDUNION=", clock.Seconds());
  bool stop = false;
  ReportAndNotify(iSettings, work, touched.m_Min, touched.m_Max, stop);
  // Stored before the stop test and the rebuild because the polygons are already united by now;
  // the layers count as reached even if the mesh step is skipped or fails.
  setPositions(touched.m_Max);
  if (stop) {
    vel::stock::WritePlainLine(kLayerMoveName, " : a callback request to stop computation. So I stop to compute. Now.");
    return eKIBNoError;
  }
  const VELKIBErrorTypes code = RebuildMeshAndReport(iSettings, touched.m_Min, touched.m_Max, kLayerMoveName);
  if (code != eKIBNoError) return code;
  if (m_Publisher.GetMesh() && VELGetEnv("KIB_PB_SAVE_SIMU")) {
    const std::string path = vel::stock::SavePath("VELTORSPowderBedStock_Simu.obj");
    VELPolyFileOBJ file;
    file.Write(path);
    // A failed save only warns, since the move itself has already succeeded.
    if (FAILED(file.Put(*m_Publisher.GetMesh()))) VEL_LOG_WARNING("the simulated mesh could not be saved to " << path);
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedStock::MoveToolUpToPointID(VELKIBMoveToolSettings& iSettings) {
  if (!m_Scenario || !m_LayerManager) return eKIBNullObject;
  // Must come before the casts to unsigned below, which would turn -1 into the largest point id.
  if (iSettings.GetTargetPointID() < 0) {
    VEL_LOG_ERROR("target point id " << iSettings.GetTargetPointID() << " is negative");
    return eKIBInvalidInput;
  }
  // Declared before the work map, which holds plain pointers to these trajectories: locals are
  // destroyed in reverse order, so the map goes first and the trajectories are released after it.
  GeneratedTrajectories generated;
  if (m_Scenario->GenerateTrajectoriesFrom(m_CurrentScenarioPosition, static_cast<unsigned int>(iSettings.GetTargetPointID()),
                                           generated.m_Trajectories, generated.m_Tools, 0, 0) != 0) {
    vel::stock::WritePlainLine(kPointMoveName, " error in GenerateTrajectoriesFrom  !!!");
    // Trajectories generated before the failure are still released, by the destructor of
    // generated.
    return eKIBNullObject;
  }
  WorkMap work;
  TouchedRange touched;
  for (std::size_t i = 0; i < generated.m_Trajectories.size(); ++i) {
    VELTORPowderBedTrajectory* trajectory = generated.m_Trajectories[i];
    // Tools and trajectories are matched by index. If the tool list is shorter, the trajectory
    // gets a null tool and is skipped on the next line.
    VELTORPBLaserTool* tool = i < generated.m_Tools.size() ? generated.m_Tools[i] : nullptr;
    if (!trajectory || !trajectory->IsPowderBedTrajectory() || !tool || !tool->IsLaserTool()) continue;
    for (unsigned int z : m_LayerManager->GetZIntervalIndicesOfLayer(trajectory->GetLayerID())) {
      work[static_cast<int>(z)].push_back({tool, trajectory});
      touched.Add(z);
    }
  }
  ReportClock clock;
  // Called even when no trajectory touched an interval, so the report of an empty move has the
  // same timing line as any other.
  const VELKIBErrorTypes swept = ComputeSweepsAndUnionInZIntervals(iSettings, work);
  if (swept != eKIBNoError) {
    vel::stock::WritePlainLine(kPointMoveName, " : error in ComputeSweepsAndUnionInLayer !!!");
    return swept;
  }
  WriteReportLine("TIME_SWEEPANDUNION=", clock.Seconds());
  bool stop = false;
  if (!touched.IsEmpty()) ReportAndNotify(iSettings, work, touched.m_Min, touched.m_Max, stop);
  else vel::stock::WritePlainLine("Max number of loops : ", 0, " in layer ", 0);
  // The next point move generates its trajectories from this position, so it must be stored even
  // when nothing was melted.
  m_CurrentScenarioPosition = static_cast<std::uint32_t>(iSettings.GetTargetPointID());
  m_LastZIntervalID = touched.IsEmpty() ? 0 : touched.m_Max;
  if (stop) {
    vel::stock::WritePlainLine(kPointMoveName, " : a callback request to stop computation. So I stop to compute. Now.");
    return eKIBNoError;
  }
  // An empty range still has its reversed start values, which must not reach the rebuild as
  // interval bounds.
  if (touched.IsEmpty()) return eKIBNoError;
  return RebuildMeshAndReport(iSettings, touched.m_Min, touched.m_Max, kPointMoveName);
}
