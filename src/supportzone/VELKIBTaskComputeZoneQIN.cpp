/*
 * Runs the dispatching of one zone as a task and records its outcome. Run times the work, turns
 * exceptions into an error code and reports the result to the shared object behind _THIS. The work
 * itself looks up the zone's mesh there, takes its bounding box, pairs zones in the cells of an
 * overlay and then cuts them. Pairing must come before cutting, which consumes its results; the
 * first step that fails ends the sequence with its code.
 */
#include "VELKIBTaskComputeZoneQIN.h"

#include <exception>

#include "VELKIBTimeMeasure.h"
#include "VELTORLoadSwitches.h"
#include "math/VELMathBox.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

constexpr const char* kSource = "VELTORComputeSupportZoneImplQIN";
constexpr const char* kDispatchingFunction = "VELKIBTaskComputeZoneQIN::ComputeZoneDispatching";

}  // namespace

void VELKIBTaskComputeZoneQIN::Run() {
  vel::log::WritePlain(vel::log::Format([this](std::ostream& oStream) {
    oStream << "<hr><H1>fComputeZoneDispatching" << _ZoneToDispatch.m_UniqueId << ".</H1>\n";
  }));
  VELKIBTimeMeasure stopwatch;
  stopwatch.Start();
  // No exception leaves a task: a throwing step is a failed dispatching of this zone only.
  try {
    m_DispatchingCode = ComputeZoneDispatching();
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__, "unexpected exception: " << iError.what());
    m_DispatchingCode = eKIBGeometryFailed;
  } catch (...) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__, "unexpected exception");
    m_DispatchingCode = eKIBGeometryFailed;
  }
  // Placed after the handlers, so failed dispatchings are timed too.
  stopwatch.Stop();
  vel::log::WritePerfoStepTime("ThreadRun", stopwatch.GetWallTime(), "ComputeZoneDispatching()");
  // Reached on the failure paths as well, so the zone is counted either way; the argument is true
  // for a failed one. The code must be set before this call.
  _THIS->CountProcessedZone(m_DispatchingCode != eKIBNoError);
}

VELKIBErrorTypes VELKIBTaskComputeZoneQIN::ComputeZoneDispatching() {
  // find does not insert, unlike operator[], so an unknown id leaves the shared map unchanged. A
  // missing entry and a null mesh end in the same error.
  const auto zoneEntry = _THIS->m_ZonesById.find(_ZoneToDispatch.m_UniqueId);
  VELIPolyMesh* topZoneMesh = zoneEntry == _THIS->m_ZonesById.end() ? nullptr : zoneEntry->second.GetPolyMesh();
  if (!topZoneMesh) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__, "Error Null Pointer : (TopZoneMesh)");
    return eKIBNullObject;
  }
  VELMathBox topZone3DBox;
  // The injected failure is tested first and skips GetBoundingBox when it fires, so the box is
  // then never read.
  if (vel::testing::ShouldFail(kDispatchingFunction) || topZoneMesh->GetBoundingBox(topZone3DBox) < 0) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__, "[FAILUREOF:TopZoneMesh->GetBoundingBox(TopZone3DBox)]");
    return eKIBHostFailure;
  }
  if (topZone3DBox.IsEmpty()) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__, "[FAILUREOF:TopZone3DBox.GetLowLimit(Low)]");
    return eKIBHostFailure;
  }
  // Owned here and lent as a raw pointer to both steps below; it is freed on every return, so
  // neither step may keep the pointer.
  const std::unique_ptr<VELPolyPolygon2D> localOverlay = MakeOverlay2D();
  VELTORComputeSupportZoneImplQIN::PairingResult_t pairingResult;
  VELTORComputeSupportZoneImplQIN::AllPts2dFromFace_t allPts2dFromFace;
  if (const VELKIBErrorTypes code = _THIS->SortAndMakePairsOfZonesInOverlayCells(
          _ZoneToDispatch, localOverlay.get(), *_ZidsByPixel, topZone3DBox, pairingResult, allPts2dFromFace);
      code != eKIBNoError) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__,
                     "[FAILUREOF:_THIS->SortAndMakePairsOfZonesInOverlayCells( _ZoneToDispatch, LocalOverlay, "
                     "_ZidsByPixel, TopZone3DBox, PairingResult, AllPts2dFromFace)]");
    return code;
  }
  // Takes the same overlay as the pairing, along with the pairs and face points passed to that
  // step.
  if (const VELKIBErrorTypes code = _THIS->CutZones(localOverlay.get(), pairingResult, allPts2dFromFace);
      code != eKIBNoError) {
    VEL_LOG_ERROR_AT(kDispatchingFunction, kSource, __LINE__,
                     "[FAILUREOF:_THIS->CutZones(LocalOverlay, PairingResult, AllPts2dFromFace)]");
    return code;
  }
  return eKIBNoError;
}
