#pragma once
/// The layer store of the stock: one record per Z interval of the layer manager, and the work a
/// move hands to the layer union. The stages of the stock read and write it in one direction:
/// the layer union writes each record's melted polygon and box; the interface mesher reads the
/// polygons and writes the record's interface polygons and wall triangles; the distance analysis
/// reads the polygons and interfaces. Units: mm.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "VELTORInterval1D.h"
#include "boolean2d/VELPolyRegionUnion2D.h"
#include "math/VELMathBox2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "scenario/VELKIBPowderBedScenario.h"

/// One Z interval of the stock.
struct VELTORSPowderBedLayerRecord {
  /// Low and high Z, copied from the layer manager.
  VELTORAbstractInterval1D<double> m_ZInterval{0.0, 0.0};
  /// Union of every laser sweep that melted this interval so far; null until computed.
  std::unique_ptr<VELPolyPolygon2D> m_UnionPolygon;
  /// Bounding box of m_UnionPolygon (empty without one).
  VELMathBox2D m_Box;
  /// Symmetric difference stored for the interface above this interval (watertight rebuild).
  std::shared_ptr<VELPolyPolygon2D> m_InterfaceAbove;
  /// Top cap of the layer stack, stored on the last record only.
  std::shared_ptr<VELPolyPolygon2D> m_TopCap;
  /// Wall triangles of this interval in the working mesh.
  std::vector<std::uint32_t> m_WallTriangles;
};

/// The records of the Z intervals, index = Z-interval index of the layer manager.
using VELTORSPowderBedLayerStore = std::vector<VELTORSPowderBedLayerRecord>;

class VELTORSPowderBedLayerManager;
/// One empty record per Z interval of the manager (built by the call), with the interval's
/// bounds. May throw what the manager's build throws.
VELTORSPowderBedLayerStore MakeLayerStore(VELTORSPowderBedLayerManager& ioManager);

/// One unit of sweep work: a laser tool and a trajectory, both owned by the scenario (or, for
/// point moves, by the move that generated them).
struct VELTORSPowderBedComputation {
  VELTORPBLaserTool* m_Tool = nullptr;
  VELTORPowderBedTrajectory* m_Trajectory = nullptr;
};
using VELTORSPowderBedComputationList = std::vector<VELTORSPowderBedComputation>;
/// The work of one move: Z-interval index -> its computations, walked in ascending index.
using VELTORSPowderBedWorkMap = std::map<int, VELTORSPowderBedComputationList>;
