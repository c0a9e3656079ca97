/*
 * Creates distance-map containers in double or float, either empty or sized to a point list and
 * then filled through the flat coordinate array.
 */
#include "distance/VELBRENDistanceMapPoints.h"

rpl::SharedPtr<VELBRENDistanceMapPoints<double>> VELBRENCreateDistanceMapPointsContainer() {
  return rpl::MakeShared<VELBRENDistanceMapPoints<double>>();
}

rpl::SharedPtr<VELBRENDistanceMapPoints<float>> VELBRENCreateDistanceMapPointsContainerf() {
  return rpl::MakeShared<VELBRENDistanceMapPoints<float>>();
}

template <class T>
rpl::SharedPtr<VELBRENDistanceMapPoints<T>> VELBRENBuildDistanceMapPoints(const std::vector<VELMathPoint>& iPoints) {
  rpl::SharedPtr<VELBRENDistanceMapPoints<T>> container = rpl::MakeShared<VELBRENDistanceMapPoints<T>>();
  // Must precede GetPointsData, since Resize swaps in new storage; it also sets the distances to
  // NaN, which the copy leaves alone.
  if (container->Resize(iPoints.size()) != S_OK) return nullptr;
  // Null for an empty list, but then the loop never runs.
  T* coordinates = container->GetPointsData();
  for (std::size_t i = 0; i < iPoints.size(); ++i) {
    coordinates[3 * i] = static_cast<T>(iPoints[i].x);
    coordinates[3 * i + 1] = static_cast<T>(iPoints[i].y);
    coordinates[3 * i + 2] = static_cast<T>(iPoints[i].z);
  }
  return container;
}

// The template body is defined in this source file, so callers elsewhere link to these
// instantiations; another T needs its own line.
template rpl::SharedPtr<VELBRENDistanceMapPoints<double>> VELBRENBuildDistanceMapPoints<double>(const std::vector<VELMathPoint>&);
template rpl::SharedPtr<VELBRENDistanceMapPoints<float>> VELBRENBuildDistanceMapPoints<float>(const std::vector<VELMathPoint>&);
