#pragma once
// The stages of a stock over a scenario, run as the stock's layer moves run them: the layer
// union and the interface mesher on one layer store, publishing through one publisher. For the
// tests and benchmarks of what the stages do between moves (the working mesh, the decimated
// slabs, the slab size), which the stock keeps to itself.
#include <algorithm>
#include <limits>
#include <utility>

#include "StockTestSupport.h"
#include "VELTORSPowderBedInterfaceMesher.h"
#include "VELTORSPowderBedLayerManager.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "VELTORSPowderBedMeshPublisher.h"

namespace vel::stocktest {

struct StagePipeline {
  rpl::SharedPtr<VELKIBPowderBedScenario> scenario;
  VELTORSPowderBedLayerManager manager;
  VELTORSPowderBedLayerStore store;
  VELTORSPowderBedLayerUnion layerUnion;
  VELTORSPowderBedInterfaceMesher mesher;
  VELTORSPowderBedMeshPublisher publisher;

  StagePipeline(rpl::SharedPtr<VELKIBPowderBedScenario> iScenario, const VELTORSPowderBedSimulatorParameters& iParameters)
      : scenario(std::move(iScenario)),
        manager(scenario.Get()),
        store(StoreOf(scenario.Get())),
        layerUnion(iParameters),
        mesher(iParameters) {
    manager.GetNbZIntervals();  // builds the manager's intervals, which the layer queries read
    mesher.Reset(store.size());
  }
  /// The smallest laser radius of the scenario's tools, as the stock gives it to the mesher.
  double LaserRadius() const {
    double radius = std::numeric_limits<double>::max();
    for (int tool = scenario->GetNbTools(); tool >= 1; --tool) {
      VELTORPBLaserTool* laser = nullptr;
      if (SUCCEEDED(scenario->GetTool(tool, laser)) && laser && laser->IsLaserTool())
        radius = std::min(radius, laser->GetRadius());
    }
    return radius;
  }
  /// What a layer move from layer iFrom to layer iTo does: the layers' sweeps united into their
  /// Z intervals, then the mesh rebuilt over those intervals (nothing without one).
  VELKIBErrorTypes Move(unsigned int iFrom, unsigned int iTo, const VELKIBMoveToolSettings& iSettings) {
    VELTORSPowderBedWorkMap work;
    for (unsigned int layer = iFrom; layer <= iTo; ++layer) {
      const VELTORSPowderBedComputationList list = ComputationsOfLayer(*scenario, layer);
      for (unsigned int z : manager.GetZIntervalIndicesOfLayer(layer))
        work[static_cast<int>(z)].insert(work[static_cast<int>(z)].end(), list.begin(), list.end());
    }
    if (work.empty()) return eKIBNoError;
    if (const VELKIBErrorTypes code = layerUnion.SweepAndUniteIntervals(iSettings, store, work); code != eKIBNoError)
      return code;
    return mesher.Rebuild(iSettings, store, static_cast<unsigned int>(work.begin()->first),
                          static_cast<unsigned int>(work.rbegin()->first), LaserRadius(), publisher);
  }
};

}  // namespace vel::stocktest
