// The run of a support-zone computation: preparation of the zones, the shared 2D data, one task
// per top zone on the thread pool, and the final sort of the result pairs.
#include <algorithm>
#include <string>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <numeric>

#include "VELKIBTaskComputeZoneQIN.h"
#include "VELKIBTimeMeasure.h"
#include "VELPolyThreadPool.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"
#include "VELTORSplitOverlapingByPropagationOper.h"
#include "VELTORSupportZoneChecks.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZoneSaving.h"
#include "VELTORZoneTangencyCleaner.h"
#include "body/VELPolyBody.h"
#include "math/VELMathBox.h"
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELKIBPerfo.h"
#include "stream/VELLogLines.h"
#include "stream/VELProgressCallback.h"
#include "testing/FailureInjection.h"

namespace {

constexpr const char* kSource = "VELTORComputeSupportZoneImplQIN";
constexpr const char* kRunFunction = "VELTORComputeSupportZoneImplQIN::Run";
constexpr const char* kTimerCategory = "Run";
// The pool has this many workers whatever the machine.
constexpr unsigned kNbWorkers = 8;
// Area ratio under which the split of a self-overlapping top zone drops a piece.
constexpr double kSplitFilterAreaRatio = 0.001;
// Progress is told every this many finished tasks, and at the last one.
constexpr std::uint32_t kProgressStep = 5;
// Category of the process-wide tolerance the checks fall back on without a model tolerance.
constexpr int kFallbackToleranceCategory = 3;

using VELTORComputeSupportZoneImplQINTool::DUMPPOLY;

// Starts a timer of the spy (when there is one) and stops it when the scope ends, or earlier.
class ScopedRunTimer {
public:
  ScopedRunTimer(VELKIBPerfo* iSpy, const char* iName) : m_Spy(iSpy), m_Name(iName) {
    if (m_Spy) m_Spy->StartTimer(kTimerCategory, m_Name, 0);
  }
  ~ScopedRunTimer() { Stop(); }
  ScopedRunTimer(const ScopedRunTimer&) = delete;
  ScopedRunTimer& operator=(const ScopedRunTimer&) = delete;
  void Stop() {
    if (m_Spy && !m_Stopped) m_Spy->StopTimer(kTimerCategory, m_Name);
    m_Stopped = true;
  }

private:
  VELKIBPerfo* m_Spy;
  const char* m_Name;
  bool m_Stopped = false;
};

}  // namespace

bool VELTORComputeSupportZoneImplQIN::IsProgressReported(std::uint32_t iProcessed, std::uint32_t iTotal) {
  return iProcessed % kProgressStep == 0 || iProcessed == iTotal;
}

void VELTORComputeSupportZoneImplQIN::CountProcessedZone(bool iFailed) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (iFailed) ++m_NbFailedTasks;
  const std::uint32_t processed = static_cast<std::uint32_t>(m_nbProcessedZones.fetch_add(1) + 1);
  if (m_ProgressCallback && IsProgressReported(processed, m_NbTasks)) {
    const double progress = m_NbTasks == 0 ? 1.0 : static_cast<double>(processed) / static_cast<double>(m_NbTasks);
    m_ProgressCallback->SetProgress(progress, 100.0);
  }
}

void VELTORComputeSupportZoneImplQIN::EnterTopZones(VELTORZoneTangencyCleaner& ioCleaner) {
  VELTORSplitOverlapingByPropagationOper splitOperator;
  splitOperator.SetFilterAreaRatio(kSplitFilterAreaRatio);
  for (VELTORSupportZone& zone : m_InputTopZones) {
    VELIPolyMesh* mesh = zone.GetPolyMesh();
    if (!VELTORLoadSwitches::IsSplitTopOverlapOn() || !mesh) {
      // Unsplit; a zone without mesh is entered as it is and dropped by the checks.
      EnterZone(zone);
      continue;
    }
    VELKIBTimeMeasure stopwatch;
    stopwatch.Start();
    const std::vector<rpl::SharedPtr<VELIPolyMesh>> pieces = splitOperator.Run(*mesh, false);
    stopwatch.Stop();
    vel::log::WritePerfoStepTime("TopSplit", stopwatch.GetWallTime(),
                                 "auto newMesh = SplitOverlaping.Run(*Zone.GetPolyMesh())");
    const std::int32_t uniqueId = zone.GetZoneId().m_UniqueId;
    if (pieces.size() < 2) {
      const rpl::SharedPtr<VELIPolyMesh> cleaned = CleanTopZoneTangency(ioCleaner, *mesh);
      if (cleaned.Get() != mesh) {
        VEL_LOG_INFO("[1]Some tangency as been removed of top zone " << uniqueId);
        DUMPPOLY(*mesh, "TangencyCleanBefore" + std::to_string(uniqueId) + ".poly");
        DUMPPOLY(*cleaned, "TangencyClean" + std::to_string(uniqueId) + ".poly");
        zone.SetPolyMesh(cleaned.Get());
      }
      EnterZone(zone);
      continue;
    }
    VEL_LOG_INFO("Cut top zone " << uniqueId << " into " << pieces.size() << "sub zone:");
    for (const rpl::SharedPtr<VELIPolyMesh>& piece : pieces) {
      if (!piece) continue;
      VELTORSupportZone pieceZone(piece.Get(),
                                  VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, zone.GetZoneId().m_PartId));
      const rpl::SharedPtr<VELIPolyMesh> cleaned = CleanTopZoneTangency(ioCleaner, *piece);
      if (cleaned.Get() != piece.Get()) {
        VEL_LOG_INFO("[0]Some tangency as been removed of top zone " << pieceZone.GetZoneId().m_UniqueId);
        pieceZone.SetPolyMesh(cleaned.Get());
      }
      VELTORComputeSupportZoneImplQINTool::FixNonManifold(pieceZone.GetPolyMesh());
      EnterZone(pieceZone);
      VEL_LOG_INFO("SubZone " << pieceZone.GetZoneId().m_UniqueId);
      VELTORComputeSupportZoneImplQINTool::DUMPPOLYMESH(
          *pieceZone.GetPolyMesh(), "SubZone" + std::to_string(pieceZone.GetZoneId().m_UniqueId) + ".obj");
    }
  }
}

rpl::SharedPtr<VELIPolyMesh> VELTORComputeSupportZoneImplQIN::CleanTopZoneTangency(VELTORZoneTangencyCleaner& ioCleaner,
                                                                                   VELIPolyMesh& iTopMesh) {
  ioCleaner.SetTopZone(iTopMesh);
  rpl::SharedPtr<VELIPolyMesh> cleaned = ioCleaner.Run();
  // No result keeps the zone's own mesh.
  if (!cleaned || cleaned->GetNbTriangles() == 0) return rpl::SharedPtr<VELIPolyMesh>(&iTopMesh);
  return cleaned;
}

VELMathBox2D VELTORComputeSupportZoneImplQIN::ComputeTrayBox() const {
  VELMathBox trayBox;
  for (const auto& [uniqueId, zone] : m_ZonesById) {
    VELIPolyMesh* mesh = zone.GetPolyMesh();
    if (!mesh) continue;
    VELMathBox box;
    if (mesh->GetBoundingBox(box) < 0) VEL_LOG_ERROR_AT(kRunFunction, kSource, __LINE__, "GetBoundingBox failed");
    trayBox.AddInside(box);
  }
  if (trayBox.IsEmpty()) return VELMathBox2D();
  VELMathBox2D box2D(trayBox.GetLow().x, trayBox.GetLow().y, trayBox.GetHigh().x, trayBox.GetHigh().y);
  box2D.Inflate(1.0);
  return box2D;
}

void VELTORComputeSupportZoneImplQIN::HealZones(std::vector<VELTORSupportZone>& ioTops,
                                                std::vector<VELTORSupportZone>& ioBottoms) {
  if (!_NVTolerance) {
    VEL_LOG_WARNING_AT(kRunFunction, kSource, __LINE__, "Cannot heal input because _NVTolerance is nullptr");
    return;
  }
  ApplyHealer(m_HealTolerance, *_NVTolerance, ioTops);
  ApplyHealer(m_HealTolerance, *_NVTolerance, ioBottoms);
}

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::CheckInputs() { return CheckInputsInternal(false); }

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::Run() {
  if (!m_BottomsOverlaidPolygon2D) {
    VEL_LOG_ERROR_AT(kRunFunction, kSource, __LINE__, "Error Null Pointer : (m_BottomsOverlaidPolygon2D)");
    return eKIBNullObject;
  }
  // A second run keeps the pairs of the first but none of its working state: otherwise the first
  // run's pieces would be dispatched again and its bottoms overlaid twice.
  ClearRunState();
  m_CheckTolerance = _NVTolerance;
  if (!m_CheckTolerance) {
    m_CheckTolerance = GetIsolatedScaledVELTolerance(kFallbackToleranceCategory);
    VEL_LOG_WARNING_AT(kRunFunction, kSource, __LINE__,
                       "No model tolerance: the cut-zone checks use the default isolated scaled tolerance");
  }

  if (VELTORLoadSwitches::IsSaveSupportZoneSet()) SaveInputs();
  if (m_HealInput) HealZones(m_InputTopZones, m_InputBottomZones);
  for (std::vector<VELTORSupportZone>* zones : {&m_InputTopZones, &m_InputBottomZones}) {
    for (VELTORSupportZone& zone : *zones) {
      const rpl::SharedPtr<VELIPolyMesh> checked =
          VELTORComputeSupportZoneImplQINTool::CheckInputMesh(zone.GetPolyMesh(), zone.GetZoneId());
      if (checked && checked.Get() != zone.GetPolyMesh()) zone.SetPolyMesh(checked.Get());
    }
  }

  {
    rpl::SharedPtr<VELPolyBody> bottomBody = VELPolyBody::NewNative(false);
    for (const VELTORSupportZone& zone : m_InputBottomZones) {
      EnterZone(zone);
      if (VELIPolyMesh* mesh = zone.GetPolyMesh()) bottomBody->MakeFace(*mesh);
    }
    VELTORZoneTangencyCleaner cleaner;
    cleaner.SetTangencyTolerance(m_TangencyTol);
    vel::log::WritePlain("SetTangencyTolerance " + VELTORComputeSupportZoneImplQINTool::FormatFixedSixDecimals(m_TangencyTol) +
                         "\n");
    cleaner.SetBotZone(*bottomBody);
    EnterTopZones(cleaner);
  }

  ScopedRunTimer totalTime(m_Spy, "TotalTime");
  {
    ScopedRunTimer checkTime(m_Spy, "CheckInputs");
    if (const VELKIBErrorTypes code = CheckInputsInternal(true); code != eKIBNoError) {
      VEL_LOG_ERROR_AT(kRunFunction, kSource, __LINE__, "[FAILUREOF:CheckInputsInternal(true)]");
      return code;
    }
  }
  if (const VELKIBErrorTypes code = CopyInputMeshesTwoWayDoubleFloat(); code != eKIBNoError) {
    VEL_LOG_ERROR_AT(kRunFunction, kSource, __LINE__, "[FAILUREOF:CopyInputMeshesTwoWayDoubleFloat()]");
    return code;
  }

  m_TrayBox2D = ComputeTrayBox();
  InitZoneProjections();
  {
    ScopedRunTimer overlayTime(m_Spy, "ComputeZonesOverlay");
    std::deque<VELTORSupportZone::ZoneId> allBottoms;
    for (const auto& [uniqueId, zone] : m_ZonesById)
      if (zone.GetZoneId().m_TopOrBottom == VELTORSupportZone::ZoneId::Bottom) allBottoms.push_back(zone.GetZoneId());
    if (ComputeZonesOverlay(allBottoms, *m_BottomsOverlaidPolygon2D) != eKIBNoError)
      VEL_LOG_ERROR_AT(kRunFunction, kSource, __LINE__,
                       "[FAILUREOF:ComputeZonesOverlay(AllBottoms, *m_BottomsOverlaidPolygon2D)]");
  }
  if (VELTORLoadSwitches::IsDumpOverlaySupportZoneSet())
    VELTORComputeSupportZoneImplQINTool::DEBUGDUMPOVERLAY(*m_BottomsOverlaidPolygon2D, "BottomsOverlaid");

  ZidsByPixel_t zidsByPixel;
  ScopedRunTimer rasterTime(m_Spy, "RasterizeZonesOnTray");
  CreateMissingProjections();
  const VELKIBErrorTypes rasterCode = RasterizeZonesOnTray(zidsByPixel);
  rasterTime.Stop();
  if (const VELKIBErrorTypes code = rasterCode; code != eKIBNoError) {
    VEL_LOG_ERROR_AT("VELTORComputeSupportZoneImplQIN::WarmUpZonePairing", kSource, __LINE__,
                     "[FAILUREOF:RasterizeZonesOnTray(oZidsByPixel)]");
    VEL_LOG_ERROR_AT(kRunFunction, kSource, __LINE__, "[FAILUREOF:WarmUpZonePairing(ZidsByPixel)]");
    return code;
  }

  m_nbProcessedZones = 0;
  m_NbFailedTasks = 0;
  // One task per top zone, in ascending unique id. With an empty raster (no zone on the tray) no
  // cell can be paired: no task is made.
  std::vector<std::unique_ptr<VELKIBTaskComputeZoneQIN>> tasks;
  if (!m_Raster.IsEmpty())
    for (const auto& [uniqueId, zone] : m_ZonesById)
      if (zone.GetZoneId().m_TopOrBottom == VELTORSupportZone::ZoneId::Top)
        tasks.push_back(std::make_unique<VELKIBTaskComputeZoneQIN>(zone.GetZoneId(), this, &zidsByPixel));
  m_NbTasks = static_cast<std::uint32_t>(tasks.size());
  {
    ScopedRunTimer taskTime(m_Spy, "ZoneTasks");
    VELPolyThreadPool pool(kNbWorkers);
    // The tasks read the settings, m_ZonesById (find only), m_ZoneProjections, m_Raster, the
    // bottoms overlay and zidsByPixel, which nothing changes until the pool is done; each writes
    // its own local overlay, pairing and cuts, and appends to m_ResultPairs and counts itself
    // only under m_Mutex, so no two writes collide. The final sort makes the order independent of
    // which task finished first.
    for (const auto& task : tasks) pool.AddTask(task.get());
    if (m_UseParallel) {
      pool.Start();
    } else {
      pool.RunTasksSequentially();
    }
    pool.WaitForTasks();
  }
  tasks.clear();
  vel::log::WritePlain("VELTORComputeSupportZoneImplQIN::Run : nbProcessedZones = " +
                       std::to_string(static_cast<std::uint32_t>(m_nbProcessedZones.load())) + "\n");
  if (m_NbFailedTasks > 0)
    VEL_LOG_WARNING_AT(kRunFunction, kSource, __LINE__,
                       m_NbFailedTasks << " of " << m_NbTasks << " zone dispatchings failed");
  SortResultPairs(m_ResultPairs);
  if (m_HealOutput) {
    if (_NVTolerance) {
      ApplyHealer(m_HealTolerance, *_NVTolerance, m_ResultPairs);
    } else {
      VEL_LOG_WARNING_AT(kRunFunction, kSource, __LINE__, "Cannot heal input because _NVTolerance is nullptr");
    }
  }
  if (VELTORLoadSwitches::IsSaveSupportZoneResultSet()) SaveResult();
  return eKIBNoError;
}
