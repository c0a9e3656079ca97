// The 2D overlays of a support-zone run: the overlay of the bottom zones' border loops, made once
// per run, and each zone task's copy of it with the task's top zone overlaid.
#include <string>

#include "VELKIBTaskComputeZoneQIN.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELLogLines.h"

namespace {

constexpr const char* kSource = "VELTORComputeSupportZoneImplQIN";

}  // namespace

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::ComputeZonesOverlay(
    const std::deque<VELTORSupportZone::ZoneId>& iZones, VELPolyPolygon2D& oPolygon) {
  const char* function = "VELTORComputeSupportZoneImplQIN::ComputeZonesOverlay";
  for (const VELTORSupportZone::ZoneId& zoneId : iZones) {
    const auto entry = m_ZonesById.find(zoneId.m_UniqueId);
    const VELIPolyMesh* mesh = entry == m_ZonesById.end() ? nullptr : entry->second.GetPolyMesh();
    if (!mesh) {
      VEL_LOG_ERROR_AT(function, kSource, __LINE__, "Error Null Pointer : (mesh)");
      return eKIBNullObject;
    }
    // A top zone faces down, so its loops turn the other way round in xy: reversed, its outer
    // border turns counter-clockwise like a bottom zone's.
    std::int64_t nbLoops = 0;
    if (VELTORComputeSupportZoneImplQINTool::BuildPolygon2DWithMeshLoops(
            *mesh, true, oPolygon, nbLoops, zoneId.m_TopOrBottom == VELTORSupportZone::ZoneId::Top, true) !=
        eKIBNoError)
      VEL_LOG_ERROR_AT(function, kSource, __LINE__,
                       "[FAILUREOF:BuildPolygon2DWithMeshLoops(*mesh, true, oPolygon, "
                       "nbHoles,ZoneID.m_TopOrBottom==VELTORSupportZone::ZoneId::Top,true)]");
  }
  if (const VELKIBErrorTypes code = VELTORComputeSupportZoneImplQINTool::ApplyVELPolyPolygonOverlay2D(oPolygon);
      code != eKIBNoError) {
    VEL_LOG_ERROR_AT(function, kSource, __LINE__, "[FAILUREOF:ApplyVELPolyPolygonOverlay2D(oPolygon)]");
    return code;
  }
  return eKIBNoError;
}

std::unique_ptr<VELPolyPolygon2D> VELKIBTaskComputeZoneQIN::MakeOverlay2D() {
  auto localOverlay = std::make_unique<VELPolyPolygon2D>();
  VELPolyCopyOper2D copier;
  if (copier.Run(*_THIS->m_BottomsOverlaidPolygon2D, *localOverlay) < 0)
    VEL_LOG_ERROR_AT("VELKIBTaskComputeZoneQIN::MakeOverlay2D", kSource, __LINE__,
                     "\n[FAILUREOF:poly2DCloner.Run(*_THIS->m_BottomsOverlaidPolygon2D, *LocalOverlay)]");
  // A failed overlay of the top zone leaves what was made: the task goes on with it.
  _THIS->ComputeZonesOverlay({_ZoneToDispatch}, *localOverlay);
  if (VELTORLoadSwitches::IsDumpOverlaySupportZoneSet())
    VELTORComputeSupportZoneImplQINTool::DEBUGDUMPOVERLAY(
        *localOverlay, "BottomsAndOneTopOverlaid" + std::to_string(_ZoneToDispatch.m_UniqueId));
  return localOverlay;
}
