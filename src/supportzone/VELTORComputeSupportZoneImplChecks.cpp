// Preparation and checks of the zones of a run: healing, removal of strictly vertical and
// undercut triangles and of empty zones, the orientation check, and the passage of every mesh's
// coordinates through single precision.
#include <string>

#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELKIBMeshUtilities.h"
#include "meshops/VELPolyBodyHealingWithOverlay.h"
#include "stream/VELLogLines.h"
#include "stream/VELSoftwareConfiguration.h"

namespace {

using VELTORComputeSupportZoneImplQINTool::DUMPPOLY;

// The healer's contact mode.
constexpr int kHealingContactMode = 1;

// The zone's facing direction for the mesh utilities: 1 for a bottom zone (faces up), -1 for a
// top zone (faces down).
int FacingDirection(const VELTORSupportZone& iZone) {
  // Every kind other than Bottom takes the top direction, -1.
  return iZone.GetZoneId().m_TopOrBottom == VELTORSupportZone::ZoneId::Bottom ? 1 : -1;
}

// The options receive the address of iTolerance. Both callers pass on their own reference
// parameter, so the tolerance outlives the healer they build from these options.
VELPolyBodyHealingWithOverlaySurfacicOptions BuildHealingOptions(double iHealTolerance, const VELTolerance& iTolerance) {
  VELPolyBodyHealingWithOverlaySurfacicOptions options;
  options.m_Flags |= VELPolyBodyHealingWithOverlaySurfacicOptions::eOrientSurfaces;
  options.m_StitchBorders = true;
  options.SetNVTolerance(&iTolerance);
  options.SetHealingTolerance(iHealTolerance);
  options.SetSoftwareConfiguration(rpl::MakeShared<VELSoftwareConfiguration>());
  options.SetContactMode(kHealingContactMode);
  return options;
}

// Heals the zone's mesh in place; a failed healing or one without result leaves it as it was.
void HealZone(VELPolyBodyHealingWithOverlay& ioHealer, VELTORSupportZone& ioZone) {
  VELIPolyMesh* mesh = ioZone.GetPolyMesh();
  if (!mesh) return;
  const rpl::SharedPtr<VELPolyBody> body = VELTORComputeSupportZoneImplQINTool::MakeBodyFromMesh(*mesh);
  if (!body || ioHealer.Run(*body, nullptr, 0) != S_OK) return;
  const rpl::SharedPtr<VELPolyBody> healed = ioHealer.GetResult();
  if (!healed) return;
  const rpl::SharedPtr<VELIPolyMesh> healedMesh = VELTORComputeSupportZoneImplQINTool::MakeMeshFromBody(*healed);
  // A healed mesh without triangles is refused as well, so healing cannot turn a filled zone into
  // an empty one.
  if (healedMesh && healedMesh->GetNbTriangles() > 0) ioZone.SetPolyMesh(healedMesh.Get());
}

}  // namespace

void VELTORComputeSupportZone::ApplyHealer(double iHealTolerance, const VELTolerance& iTolerance,
                                           std::vector<VELTORSupportZone>& ioZones) {
  // One healer, built once, serves all zones in turn, so each is healed with the same options; a
  // zone that fails does not stop the ones after it.
  VELPolyBodyHealingWithOverlay healer(BuildHealingOptions(iHealTolerance, iTolerance));
  for (VELTORSupportZone& zone : ioZones) HealZone(healer, zone);
}

void VELTORComputeSupportZone::ApplyHealer(double iHealTolerance, const VELTolerance& iTolerance,
                                           std::vector<VELTORSupportZonePair>& ioPairs) {
  VELPolyBodyHealingWithOverlay healer(BuildHealingOptions(iHealTolerance, iTolerance));
  for (VELTORSupportZonePair& pair : ioPairs) {
    // Index 0 is the top zone and index 1 the bottom one. They are healed independently, so a pair
    // may end up with one healed mesh and one unchanged mesh.
    HealZone(healer, pair[0]);
    HealZone(healer, pair[1]);
  }
}

void VELTORComputeSupportZoneImplQIN::ReplaceZoneMesh(VELTORSupportZone& ioZone, VELIPolyMesh* iMesh) {
  // The constructor takes the id as it is (part id -1 included), copies it into the parent id
  // and sets the reference point from the new mesh, as the checked setter would.
  VELTORSupportZone replaced(iMesh, ioZone.GetZoneId());
  // The freshly built zone does not know the cutter polygon of the old one, so it is carried over
  // before the old zone is overwritten. The parent id is not carried over: it becomes the zone's
  // own id.
  std::shared_ptr<VELPolyPolygon2D> polygon = ioZone.GetPolygonGenerator();
  replaced.SetPolygonGenerator(polygon);
  ioZone = std::move(replaced);
}

// Works in two passes over m_ZonesById: the first swaps each mesh for its filtered copy, the
// second erases the zones left without triangles. The second must come last, because a zone can
// become empty through the filtering itself.
VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::FixVerticalities() {
  for (auto& [uniqueId, zone] : m_ZonesById) {
    VELIPolyMesh* mesh = zone.GetPolyMesh();
    if (!mesh) continue;
    const rpl::SharedPtr<VELIPolyMesh> kept =
        VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles(mesh, FacingDirection(zone));
    // Without a copy the zone keeps its present mesh; the second pass still decides whether the
    // zone stays.
    if (!kept) continue;
    // Both dumps come before the replacement: mesh is only borrowed from the zone and may be gone
    // once the zone is overwritten.
    DUMPPOLY(*mesh, "CutTriangleBefore" + std::to_string(uniqueId) + ".poly");
    DUMPPOLY(*kept, "CutTriangleAfter" + std::to_string(uniqueId) + ".poly");
    ReplaceZoneMesh(zone, kept.Get());
  }
  for (auto zone = m_ZonesById.begin(); zone != m_ZonesById.end();) {
    const VELIPolyMesh* mesh = zone->second.GetPolyMesh();
    // A zone with a null mesh is erased just like one with 0 triangles.
    if (mesh && mesh->GetNbTriangles() > 0) {
      ++zone;
      continue;
    }
    // The message reads through the iterator, so it has to be written before the erase invalidates
    // it.
    VEL_LOG_INFO("Removing Empty Parts From Inputs " << zone->second.GetZoneId().GetTypeStr()
                                                     << " Zone Id : " << zone->first);
    // Erase returns the following entry, which is why the loop header has no increment; the
    // iterators to other entries stay valid.
    zone = m_ZonesById.erase(zone);
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::CheckInputsInternal(bool iRepair) {
  // Either list being empty is enough to refuse the run, before any repair or check is made.
  if (m_InputTopZones.empty() || m_InputBottomZones.empty()) {
    VEL_LOG_ERROR("m_InputTopZones or m_InputBottomZones empty !!! ");
    return eKIBNoZones;
  }
  // The repair runs first so that the orientation check sees the filtered meshes. Its code can be
  // dropped because FixVerticalities has no return other than eKIBNoError.
  if (iRepair) FixVerticalities();
  int nbProblemFound = 0;
  const auto checkZone = [&nbProblemFound](std::int32_t iUniqueId, const VELTORSupportZone& iZone) {
    const VELIPolyMesh* mesh = iZone.GetPolyMesh();
    // A zone without a mesh counts as no problem here, whereas CopyInputMeshesTwoWayDoubleFloat
    // stops with eKIBNullObject on one.
    if (!mesh) return;
    const int problems = VELKIBMeshUtilities::CheckMeshNormalZOrientations(mesh, FacingDirection(iZone));
    if (problems == 0) return;
    constexpr const char* kStep = "VELTORComputeSupportZoneImplQIN::CheckInputsInternal::<lambda>";
    if (problems > 0) {
      VEL_LOG_ERROR_AT(kStep, __FILE__, __LINE__,
                       "CheckInPuts : Found a Problem in " << iZone.GetZoneId().GetTypeStr() << " Zone " << iUniqueId);
      nbProblemFound += problems;
    } else {
      // A failed check is one problem; adding its negative status would cancel real problems.
      VEL_LOG_ERROR_AT(kStep, __FILE__, __LINE__,
                       "CheckInPuts : Cannot check the orientation of " << iZone.GetZoneId().GetTypeStr() << " Zone "
                                                                        << iUniqueId << " (status " << problems << ")");
      nbProblemFound += 1;
    }
  };
  // All zones are checked before the verdict, so the log names each faulty one. For example,
  // results of 0, 3 and -1 give 0 + 3 + 1 = 4 problems and the code eKIBInvalidInputs.
  for (const auto& [uniqueId, zone] : m_ZonesById) checkZone(uniqueId, zone);
  if (nbProblemFound < 1) return eKIBNoError;
  VEL_LOG_ERROR("INVALID INPUTS NbProblemFound=" << nbProblemFound);
  return eKIBInvalidInputs;
}

// Replaces each zone's mesh by a double-precision copy whose coordinates were rounded to float and
// back; 0.1, for instance, becomes about 0.1000000015. An error ends the loop at once: zones
// already visited keep their rounded meshes and the others keep their old ones.
VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::CopyInputMeshesTwoWayDoubleFloat() {
  // With the switch off the meshes stay as they are and the step still counts as a success.
  if (!VELTORLoadSwitches::IsTwoWayDoubleFloatOn()) {
    VEL_LOG_INFO("TORDisableTwoWayDoubleFloat != 0 : Two way double/float is disabled.");
    return eKIBNoError;
  }
  for (auto& [uniqueId, zone] : m_ZonesById) {
    VELIPolyMesh* mesh = zone.GetPolyMesh();
    if (!mesh) {
      VEL_LOG_NULLPOINTER("mesh");
      return eKIBNullObject;
    }
    // The rounding is done on a separate mesh, so the zone keeps its own until both the copy and
    // the rounding have succeeded.
    const rpl::SharedPtr<VELIPolyMesh> newmesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
    if (!newmesh) {
      VEL_LOG_NULLPOINTER("newmesh");
      return eKIBNullObject;
    }
    // Only a negative status is a failure of the copy; zero and positive values go on.
    if (VELPolyMeshCopier::Copy(*mesh, *newmesh, nullptr, nullptr, true) < 0) {
      VEL_LOG_FAILUREOF("VELPolyMeshCopier::Copy(*mesh, *newmesh)");
      return eKIBHostFailure;
    }
    if (const int code = VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(newmesh.Get()); code != 0) {
      VEL_LOG_FAILUREOF("VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(newmesh)");
      return static_cast<VELKIBErrorTypes>(code);
    }
    // The map entry is overwritten in place with the same zone id, so its key still matches and
    // the iteration stays valid.
    ReplaceZoneMesh(zone, newmesh.Get());
  }
  return eKIBNoError;
}
