// Pairing of zones in the cells of a task's overlay: each cell's inner point is projected
// vertically onto the zones registered in its pixel, the hits are kept from the highest down,
// and each top hit is paired with the first bottom hit under it.
#include <algorithm>
#include <iterator>

#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORSupportZonePolygonTools.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELLogLines.h"

namespace {

// Distance, in the plane, within which a projector meets a triangle near the inner point.
constexpr double kProjectionTolerance = 0.01;

constexpr const char* kSource = "VELTORComputeSupportZoneImplQIN";

}  // namespace

bool VELTORComputeSupportZoneImplQIN::BottomHitOrder::operator()(const ExtendedZoneIdPair& iA,
                                                                 const ExtendedZoneIdPair& iB) const {
  if (iA.second.m_ZoneId.m_UniqueId != iB.second.m_ZoneId.m_UniqueId)
    return iA.second.m_ZoneId.m_UniqueId < iB.second.m_ZoneId.m_UniqueId;
  return iA.second.m_HitIndex < iB.second.m_HitIndex;
}

void VELTORComputeSupportZoneImplQIN::InsertHit(HitSet_t& ioHits, const ExtendedZoneId_t& iHit) const {
  // The kept hits are sorted from the highest down and pairwise more than m_ZTolerance apart, so
  // the order "more than the tolerance higher" partitions them: lower_bound gives the highest
  // kept hit that is not more than the tolerance above the new one.
  const auto kept = std::lower_bound(ioHits.begin(), ioHits.end(), iHit, m_ExtendedZoneIdOrder);
  if (kept != ioHits.end() && !m_ExtendedZoneIdOrder(iHit, *kept)) {
    // Within the tolerance of each other: the two hits cancel.
    ioHits.erase(kept);
    return;
  }
  ioHits.insert(kept, iHit);
}

VELTORComputeSupportZoneImplQIN::HitSet_t VELTORComputeSupportZoneImplQIN::ProjectPointOnZones(
    const VELTORSupportZone::ZoneId& iTopZoneID, const VELMathPoint2D& iPoint,
    const ZidsByPixel_t& iZidsByPixel) const {
  HitSet_t hits;
  const int pixel = m_Raster.GetPixelImpactedByVertex(iPoint);
  const auto pixelEntry = iZidsByPixel.find(pixel);
  if (pixelEntry == iZidsByPixel.end()) return hits;
  std::vector<VELBRENProjectionHit> projected;
  for (const std::int32_t uniqueId : pixelEntry->second) {
    const auto zoneEntry = m_ZonesById.find(uniqueId);
    if (zoneEntry == m_ZonesById.end()) continue;
    const VELTORSupportZone::ZoneId zoneId = zoneEntry->second.GetZoneId();
    if (zoneId.m_TopOrBottom == VELTORSupportZone::ZoneId::Top && uniqueId != iTopZoneID.m_UniqueId) continue;
    const auto projection = m_ZoneProjections.find(zoneId);
    if (projection == m_ZoneProjections.end() || !projection->second.m_Projection) continue;
    if (!projection->second.m_Projection->Project(iPoint, projected, kProjectionTolerance, true)) continue;
    for (std::size_t k = 0; k < projected.size(); ++k)
      InsertHit(hits, ExtendedZoneId_t(zoneId, static_cast<std::int32_t>(k), projected[k].m_Height,
                                       projected[k].m_Element));
  }
  return hits;
}

std::deque<VELTORComputeSupportZoneImplQIN::ExtendedZoneIdPair> VELTORComputeSupportZoneImplQIN::PairHitsOfCell(
    const HitSet_t& iHits) {
  std::deque<ExtendedZoneIdPair> pairs;
  const ExtendedZoneId_t* openTop = nullptr;
  for (const ExtendedZoneId_t& hit : iHits) {
    if (!openTop && hit.m_ZoneId.m_TopOrBottom == VELTORSupportZone::ZoneId::Top) {
      openTop = &hit;
    } else if (openTop && hit.m_ZoneId.m_TopOrBottom == VELTORSupportZone::ZoneId::Bottom) {
      pairs.emplace_back(*openTop, hit);
      openTop = nullptr;
    }
    // Anything else is skipped: a further top while one is open, a bottom with no top open, a
    // zone of undefined type.
  }
  return pairs;
}

void VELTORComputeSupportZoneImplQIN::GroupCellsByZonePair(const PairingResult_t& iPairingResult,
                                                           ExtendedZoneIdPairAndCells_t& oGroups) {
  for (const auto& [cell, pairs] : iPairingResult)
    for (const ExtendedZoneIdPair& pair : pairs) oGroups.try_emplace(pair).first->second.push_back(cell);
}

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::AssociateFacesToZonesByInnerPointProjection(
    const VELTORSupportZone::ZoneId& iTopZoneID, VELPolyPolygon2D* iPolygon, const ZidsByPixel_t& iZidsByPixel,
    AllZoneFromFace_t& oAllZoneFromFace, AllPts2dFromFace_t& oAllPts2dFromFace,
    const VELMathBox& iTopZone25DBox) const {
  for (VELPolyFace2D* cell : VELTORComputeSupportZoneImplQINTool::CellsInBox(iTopZone25DBox, *iPolygon)) {
    const auto [found, innerPoint] = VELTORComputeSupportZoneImplQINTool::InnerPointOfFace(*iPolygon, *cell);
    HitSet_t hits;
    if (found) {
      hits = ProjectPointOnZones(iTopZoneID, innerPoint, iZidsByPixel);
    } else {
      VEL_LOG_INFO("Face" << static_cast<const void*>(cell) << " Will not have z association. TopID = "
                          << static_cast<std::uint32_t>(iTopZoneID.m_UniqueId));
    }
    oAllZoneFromFace[cell] = std::move(hits);
    oAllPts2dFromFace[cell] = innerPoint;
  }
  VEL_LOG_INFO("Total nb of Overlay Cells initially selected for Top Zone " << iTopZoneID.m_UniqueId << " : "
                                                                             << oAllZoneFromFace.size());
  return eKIBNoError;
}

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::SortAndMakePairsOfZonesInOverlayCells(
    const VELTORSupportZone::ZoneId& iTopZoneID, VELPolyPolygon2D* iPolygon, const ZidsByPixel_t& iZidsByPixel,
    const VELMathBox& iTopZone25DBox, PairingResult_t& oPairingResult, AllPts2dFromFace_t& oAllPts2dFromFace) const {
  const char* function = "VELTORComputeSupportZoneImplQIN::SortAndMakePairsOfZonesInOverlayCells";
  if (!iPolygon) {
    VEL_LOG_ERROR_AT(function, kSource, __LINE__, "Error Null Pointer : (iPolygon)");
    return eKIBNullObject;
  }
  AllZoneFromFace_t allZoneFromFace;
  if (const VELKIBErrorTypes code = AssociateFacesToZonesByInnerPointProjection(
          iTopZoneID, iPolygon, iZidsByPixel, allZoneFromFace, oAllPts2dFromFace, iTopZone25DBox);
      code != eKIBNoError) {
    VEL_LOG_ERROR_AT(function, kSource, __LINE__,
                     "[FAILUREOF:AssociateFacesToZonesByInnerPointProjection( iTopZoneID, iPolygon, ZidsByPixel, "
                     "AllZoneFromFace, oAllPts2dFromFace, iTopZone25DBox)]");
    return code;
  }
  for (const auto& [cell, hits] : allZoneFromFace) {
    std::deque<ExtendedZoneIdPair> pairs = PairHitsOfCell(hits);
    if (!pairs.empty()) oPairingResult.emplace_back(cell, std::move(pairs));
  }
  VEL_LOG_INFO("Total nb of Overlay Cells that actually covers current Top Zone " << iTopZoneID.m_UniqueId << " : "
                                                                                   << oPairingResult.size());
  return eKIBNoError;
}
