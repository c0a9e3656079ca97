// The order of the result pairs of a support-zone run: by the centre of the top mesh's box.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "VELTORComputeSupportZoneImplQIN.h"
#include "math/VELMathBox.h"

namespace {

// -1, 0 or +1; a NaN orders after every number and equal to another NaN, so that the order of
// the centres is total.
int CompareCentreCoordinates(double iA, double iB) {
  const bool isNaNA = std::isnan(iA);
  const bool isNaNB = std::isnan(iB);
  if (isNaNA || isNaNB) return isNaNA == isNaNB ? 0 : (isNaNA ? 1 : -1);
  if (iA < iB) return -1;
  return iB < iA ? 1 : 0;
}

// The centre of the box of a zone's mesh; NaN coordinates when it has none.
VELMathPoint Centre(const VELTORSupportZone& iZone) {
  const double nan = std::nan("");
  VELMathPoint centre(nan, nan, nan);
  VELMathBox box;
  if (VELIPolyMesh* mesh = iZone.GetPolyMesh(); mesh && mesh->GetBoundingBox(box) >= 0) box.GetBoxCenter(centre);
  return centre;
}

// -1, 0 or +1 by x, then y, then z.
int ComparePoints(const VELMathPoint& iA, const VELMathPoint& iB) {
  for (int axis = 0; axis < 3; ++axis)
    if (const int comparison = CompareCentreCoordinates(iA[axis], iB[axis]); comparison != 0) return comparison;
  return 0;
}

}  // namespace

void VELTORComputeSupportZoneImplQIN::SortResultPairs(std::vector<VELTORSupportZonePair>& ioPairs) {
  std::vector<std::array<VELMathPoint, 2>> centres;
  centres.reserve(ioPairs.size());
  for (const VELTORSupportZonePair& pair : ioPairs) centres.push_back({Centre(pair[0]), Centre(pair[1])});
  std::vector<std::size_t> order(ioPairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&centres](std::size_t iA, std::size_t iB) {
    if (const int top = ComparePoints(centres[iA][0], centres[iB][0]); top != 0) return top < 0;
    return ComparePoints(centres[iA][1], centres[iB][1]) < 0;
  });
  std::vector<VELTORSupportZonePair> sorted;
  sorted.reserve(ioPairs.size());
  for (const std::size_t index : order) sorted.push_back(std::move(ioPairs[index]));
  ioPairs.swap(sorted);
}

