#pragma once
/// A pair of matching support zones, top (element 0) then bottom (element 1), and the list of
/// pairs that the support-zone computation returns and the zone fragmentation takes.
#include <array>
#include <vector>

#include "VELTORSupportZone.h"

using VELTORSupportZonePair = std::array<VELTORSupportZone, 2>;
using VELTORSupportZonePairList = std::vector<VELTORSupportZonePair>;
