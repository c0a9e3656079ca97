#pragma once
/// In-out record of `VELBRENStock::ComputeDistanceAnalysis`: compares the simulated stock with a
/// target part over a range of layers.
///
/// Inputs: the target mesh (borrowed), the non-melted and over-melted tolerances (mm), the first
///   and last layer ids (last 0: up to the stock's current layer, written back), the mode (0
///   target to simulated only, 1 simulated to target only, 2 both; other values compute
///   nothing), and two progress callables (either may be empty): the first is handed to the
///   simulated-to-target distance run, the second to the target-to-simulated run. A callable
///   receives the number of points done and the total.
/// Outputs: the two distance maps, each one counted reference held by the record.
/// The distance-map container is defined with the distance operators (distance/); a translation
/// unit that destroys a record must see its definition.
#include <cstdint>
#include <functional>

#include "system/VELPolyRefCounted.h"

class VELIPolyMesh;
template <class T>
class VELBRENDistanceMapPoints;

struct VELBRENDistanceAnalysis {
  using ProgressCallable = std::function<void(std::uint64_t iDone, std::uint64_t iTotal)>;

  VELIPolyMesh* m_TargetMesh = nullptr;
  double m_NonMeltedTolerance = 0.0;
  double m_OverMeltedTolerance = 0.0;
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> m_TargetToSimulatedSamples;
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> m_SimulatedToTargetSamples;
  std::uint32_t m_FirstLayerID = 0;
  std::uint32_t m_LastLayerID = 0;
  std::uint32_t m_Mode = 2;
  ProgressCallable m_SimulatedToTargetCallable;
  ProgressCallable m_TargetToSimulatedCallable;
};
