#pragma once
/// The distance analysis, the last stage of the stock: the simulated stock against a target
/// part, both ways.
///
/// Target to simulated: the target's surface sampled by dexels, each sample's signed distance to
/// the simulated mesh (positive: outside the stock, metal missing). Simulated to target: the
/// stock sampled from the layer store's polygons, each sample's signed distance to the target
/// (positive: outside the part, over-melted). Signs follow the distance operator's option 1.
///
/// State: whether the store keeps the differences of its interfaces (the stock's
///   m_KeepLayerDifferences): the stock is then sampled from them, else from each record's
///   polygon as a prism.
/// Units: mm. Thread-safety: one thread at a time per analysis record.
#include <cstdint>

#include "VELTORSPowderBedLayerManager.h"
#include "VELTORSPowderBedLayerStore.h"
#include "VELTORSPowderBedStock.h"
#include "mesh/VELIPolyMesh.h"
#include "scenario/VELBRENDistanceAnalysis.h"
#include "system/VELKIBErrorTypes.h"

class VELTORSPowderBedDistanceAnalysis {
public:
  /// Reads m_KeepLayerDifferences of the parameters.
  explicit VELTORSPowderBedDistanceAnalysis(const VELTORSPowderBedSimulatorParameters& iParameters)
      : m_KeepLayerDifferences(iParameters.m_KeepLayerDifferences != 0) {}

  /// Both maps of ioAnalysis (as its mode asks) for the layers m_FirstLayerID ..
  /// m_LastLayerID (0: up to iCurrentLayerID, written back into the record) of iManager, whose
  /// Z intervals are the records of iStore; iSimulated is the mesh published for the host (null
  /// before any). Codes: 1 (no simulated mesh, no Z interval in the layer range, no target
  /// mesh, no distance operator); 15 (tolerances whose smaller one is not a finite positive
  /// length); 21 (last layer below the first); 49 (a sampling that yields nothing); the
  /// distance run's own code. Whatever fails, both distance maps come out null. With
  /// KIB_PB_SAVE_TARGET set, the target and the simulated mesh are saved as OBJ files
  /// (VELTORSPowderBedSavePaths.h).
  VELKIBErrorTypes Run(VELBRENDistanceAnalysis& ioAnalysis, const VELTORSPowderBedLayerStore& iStore,
                       VELTORSPowderBedLayerManager& iManager, const VELIPolyMesh* iSimulated,
                       std::uint32_t iCurrentLayerID) const;

private:
  /// The steps of Run, which clears the maps when this fails.
  VELKIBErrorTypes RunSteps(VELBRENDistanceAnalysis& ioAnalysis, const VELTORSPowderBedLayerStore& iStore,
                            VELTORSPowderBedLayerManager& iManager, const VELIPolyMesh* iSimulated,
                            std::uint32_t iCurrentLayerID) const;

  bool m_KeepLayerDifferences;
};
