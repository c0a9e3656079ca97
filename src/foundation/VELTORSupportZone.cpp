/*
 * Ties a mesh to a zone identity made of a type, a part id, a process-wide number and a reference
 * point. Construction from a mesh, copy construction and SetInputs finish by placing that point at
 * the centre of the mesh's bounding box, while moves and assignments take the members over as they
 * are.
 */
#include "VELTORSupportZone.h"

#include <atomic>

#include "math/VELMathBox.h"
#include "stream/VELLogLines.h"

namespace {

// The process-wide zone-id counter; zone ids are made on the support-zone workers at once.
std::atomic<std::int32_t> g_ZoneIdCounter{0};

// fetch_add returns the old value, so the first id is 1. Relaxed order is enough because only
// uniqueness matters.
std::int32_t NextUniqueId() { return g_ZoneIdCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

// The part id of -1 marks an id that SetInputs refuses.
VELTORSupportZone::ZoneId::ZoneId()
    : m_TopOrBottom(static_cast<TopBottom>(2)), m_PartId(-1), m_UniqueId(NextUniqueId()), m_RefPt{0.0, 0.0, 0.0} {}

VELTORSupportZone::ZoneId::ZoneId(TopBottom iType, int iPartId)
    : m_TopOrBottom(iType), m_PartId(iPartId), m_UniqueId(NextUniqueId()), m_RefPt{0.0, 0.0, 0.0} {}

std::string VELTORSupportZone::ZoneId::GetTypeStr() const { return m_TopOrBottom == Bottom ? "Bottom" : "Top"; }

VELTORSupportZone::VELTORSupportZone() = default;

// The parent id keeps the reference point it was passed with; only m_ZoneId receives the mesh
// centre.
VELTORSupportZone::VELTORSupportZone(VELIPolyMesh* iMesh, const ZoneId& iZoneId)
    : m_Mesh(iMesh), m_ZoneId(iZoneId), m_ParentZoneId(iZoneId) {
  UpdateRefPt();
}

// A copy describes the mesh it holds: the members are copied as they are, then the reference
// point is set from the mesh.
VELTORSupportZone::VELTORSupportZone(const VELTORSupportZone& iOther)
    : m_Mesh(iOther.m_Mesh),
      m_ZoneId(iOther.m_ZoneId),
      m_ParentZoneId(iOther.m_ParentZoneId),
      m_PolygonGenerator(iOther.m_PolygonGenerator) {
  UpdateRefPt();
}

VELTORSupportZone::VELTORSupportZone(VELTORSupportZone&& ioOther) noexcept = default;
VELTORSupportZone::~VELTORSupportZone() = default;
VELTORSupportZone& VELTORSupportZone::operator=(const VELTORSupportZone& iOther) = default;
VELTORSupportZone& VELTORSupportZone::operator=(VELTORSupportZone&& ioOther) noexcept = default;

void VELTORSupportZone::SetPolyMesh(VELIPolyMesh* iMesh) {
  if (iMesh == m_Mesh.Get()) return;
  m_Mesh = rpl::SharedPtr<VELIPolyMesh>(iMesh);
}

VELKIBErrorTypes VELTORSupportZone::SetInputs(VELIPolyMesh* iMesh, const ZoneId& iZoneId) {
  // Tested before any member changes, so a refused call leaves the zone as it was.
  if (iZoneId.m_PartId < 0) {
    VEL_LOG_ERROR("VELTORSupportZone::SetInputs : Input ZoneId is invalid (PartId is negative) !");
    return eKIBInvalidInput;
  }
  SetPolyMesh(iMesh);
  m_ZoneId = iZoneId;
  UpdateRefPt();
  m_ParentZoneId = iZoneId;
  return eKIBNoError;
}

// Without a mesh the reference point is the origin.
void VELTORSupportZone::UpdateRefPt() {
  VELMathPoint center(0.0, 0.0, 0.0);
  if (m_Mesh) {
    VELMathBox box;
    m_Mesh->GetBoundingBox(box);
    box.GetBoxCenter(center);
  }
  m_ZoneId.SetRefPt({center.x, center.y, center.z});
}
