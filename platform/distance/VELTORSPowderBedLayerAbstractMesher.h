#pragma once
/// Base of the samplers that turn a shape into points for a distance map: a sampling step and a
/// z range, and three ways to ask for the samples.
///
/// Units/frame: the step and the z range are lengths in the shape's unit (mm for the stock), z
///   along the build axis.
/// Slots: `Sample` returns the sample points; `SampleForDistanceMapDouble` and
///   `SampleForDistanceMapFloat` return them in a new distance-map container (distances NaN,
///   one reference held by the returned handle, which belongs to the caller), or null when the
///   sampler could not sample (each sampler says when, and writes one error line).
/// Ownership: samplers are created by factories that return a unique owner.
/// Thread-safety: each sampler says; the base holds only its two constant values.
#include <memory>
#include <utility>
#include <vector>

#include "distance/VELBRENDistanceMapPoints.h"
#include "math/VELMathPoint.h"

class VELTORSPowderBedLayerAbstractMesher {
public:
  using ZRange = std::pair<double, double>;

  VELTORSPowderBedLayerAbstractMesher(double iStep, const ZRange& iZRange) : m_Step(iStep), m_ZRange(iZRange) {}
  virtual ~VELTORSPowderBedLayerAbstractMesher() = default;
  VELTORSPowderBedLayerAbstractMesher(const VELTORSPowderBedLayerAbstractMesher&) = delete;
  VELTORSPowderBedLayerAbstractMesher& operator=(const VELTORSPowderBedLayerAbstractMesher&) = delete;

  virtual std::vector<VELMathPoint> Sample() = 0;
  virtual rpl::SharedPtr<VELBRENDistanceMapPoints<double>> SampleForDistanceMapDouble() = 0;
  virtual rpl::SharedPtr<VELBRENDistanceMapPoints<float>> SampleForDistanceMapFloat() = 0;

  double GetStep() const { return m_Step; }
  const ZRange& GetZRange() const { return m_ZRange; }
  /// True when z lies in the closed z range.
  bool IsInZRange(double iZ) const { return iZ >= m_ZRange.first && iZ <= m_ZRange.second; }

private:
  double m_Step;
  ZRange m_ZRange;
};
