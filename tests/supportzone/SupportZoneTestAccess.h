#pragma once
// Reaches the working members of the support-zone computation from its tests, which fill the
// zone map as a run does before its checks.
#include <map>
#include <vector>

#include "VELTORComputeSupportZoneImplQIN.h"

struct VELTORComputeSupportZoneImplQINTestAccess {
  static std::map<std::int32_t, VELTORSupportZone>& ZonesById(VELTORComputeSupportZoneImplQIN& ioComputation) {
    return ioComputation.m_ZonesById;
  }
  static std::vector<VELTORSupportZonePair>& ResultPairs(VELTORComputeSupportZoneImplQIN& ioComputation) {
    return ioComputation.m_ResultPairs;
  }
  /// Enters a copy of the zone under its unique id, as a run does.
  static void AddZone(VELTORComputeSupportZoneImplQIN& ioComputation, const VELTORSupportZone& iZone) {
    ioComputation.m_ZonesById.emplace(iZone.GetZoneId().m_UniqueId, iZone);
  }
};
