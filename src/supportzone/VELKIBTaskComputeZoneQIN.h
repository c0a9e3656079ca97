#pragma once
/// One zone task of a support-zone run: the dispatching of one top zone (or top-zone piece). It
/// overlays the top zone on the bottoms overlay, pairs it cell by cell with the bottom zones
/// under it and cuts the pairs, which appends them to the computation's result.
///
/// Ownership: the run owns its tasks; a task borrows the computation and the run's
/// zone-ids-by-pixel map, which outlive it.
/// Thread-safety: tasks of one run run on several workers at once. They only read the
/// computation's zones, projections, raster and bottoms overlay (filled before the first task
/// starts) and write the result and the progress under the computation's mutex. No exception
/// leaves `Run`: a throwing step counts as a failed dispatching.
#include <memory>

#include "VELPolyThreadPoolTask.h"
#include "VELTORComputeSupportZoneImplQIN.h"

class VELKIBTaskComputeZoneQIN final : public VELPolyThreadPoolTask {
public:
  VELKIBTaskComputeZoneQIN(const VELTORSupportZone::ZoneId& iZoneToDispatch, VELTORComputeSupportZoneImplQIN* iThis,
                           const VELTORComputeSupportZoneImplQIN::ZidsByPixel_t* iZidsByPixel)
      : _ZoneToDispatch(iZoneToDispatch), _THIS(iThis), _ZidsByPixel(iZidsByPixel) {}

  /// Dispatches the zone, writes its timing line, counts it as processed and tells the progress.
  void Run() override;
  /// The work of the task's top zone: 0, 1 when the zone has no mesh, 37 when its box cannot be
  /// read, or the code of the failed pairing or cutting.
  VELKIBErrorTypes ComputeZoneDispatching();
  /// A new polygon owned by the caller: the bottoms overlay with the top zone's loops overlaid.
  std::unique_ptr<VELPolyPolygon2D> MakeOverlay2D();

  /// The code of the last dispatching (0 before any).
  VELKIBErrorTypes GetDispatchingCode() const { return m_DispatchingCode; }

private:
  VELTORSupportZone::ZoneId _ZoneToDispatch;
  VELTORComputeSupportZoneImplQIN* _THIS;
  const VELTORComputeSupportZoneImplQIN::ZidsByPixel_t* _ZidsByPixel;
  VELKIBErrorTypes m_DispatchingCode = eKIBNoError;
};
