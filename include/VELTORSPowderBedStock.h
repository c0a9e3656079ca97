#pragma once
/// The powder-bed stock's parameter record and its factory.
///
/// `VELCreatePowderBedStock(parameters)` returns a new simulated stock (the implementation
/// `VELTORSPowderBedStock`) as the host's stock interface `VELBRENStock`, holding one reference
/// that belongs to the caller (destroy it with `delete` or `Release`); null when the allocation
/// fails. The stock keeps a copy of the parameters.
///
/// Parameters (`VELTORSPowderBedSimulatorParameters`, a plain record; defaults in brackets):
///   m_BooleanCounterFlag [1]   no effect on any result.
///   m_KeepLayerDifferences [1] the watertight rebuild drops the stored layer differences of the
///                              rebuilt range first; the distance analysis samples the stock
///                              from the stored differences.
///   m_Flag2 [0]                not read.
///   m_UseExactMode2 [1]        set: every stock constructed from the record sets the
///                              process-wide exact-arithmetic mode to 2 (plain doubles); clear:
///                              to 0 (a fixed grid sized on the scenario). The stock constructed
///                              last decides the mode of every stock initialised afterwards.
///                              The mode governs only the grid of GridPolygon and the stock's
///                              own symmetric-difference members; the layer unions (integer
///                              Boolean backend) and the interfaces of the mesh (exact overlay)
///                              never read it.
///   m_BoxInflation [0.01]      margin (mm) added on every side of the scenario box, whose
///                              largest coordinate sizes the grid of mode 0. The layer unions
///                              and their boxes do not read it.
///   m_ParallelZIntervals [1]   the Z intervals of a move are processed in parallel.
///   m_ParallelSweeps [1]       the laser sweeps of one Z interval are computed in parallel.
///   m_ParallelBoxes [1]        the boxes of those sweeps are computed in parallel.
///   m_Flag19, m_Flag20 [1]     not read.
///   m_Text [empty]             not read.
/// The switches change only how the work is scheduled, never a result: serial and parallel
/// runs give the same polygons.
/// What a simulation guarantees:
///   - the mesh `ExportAsMesh` hands out bounds a solid: closed, every edge used by two
///     triangles running it in opposite directions (2k triangles, k each way, where bodies touch
///     along it), no degenerate triangle and no two triangles intersecting (exact predicates);
///     a move whose rebuilt or decimated mesh fails that check returns 49 with one error line
///     giving the counts, and the mesh exported before stays;
///   - the scenario's positions lie within the coordinate range of VELKIBPowderBedScenario.h, or
///     `InitializeStock` refuses it with 15 and one error line;
///   - Z intervals: the slabs of the trajectories (z + the tool's offsets) are cut into Z
///     intervals; a stretch of 0.001 mm or more that no slab covers is an empty interval where
///     nothing is melted (the stack may then come out as several bodies, and a warning names the
///     layers around it), a shorter one is closed by the interval below; a layer whose
///     trajectories give no sweep melts nothing, with a warning naming it.
/// Default construction reads the environment variable `ReplayPurify` each time a default
/// record is built: when it is set (any value), m_ParallelZIntervals, m_ParallelSweeps,
/// m_ParallelBoxes and m_Flag19 are cleared (m_Flag20 stays 1).
#include <cstdint>
#include <string>

#include "VELTORExport.h"
#include "scenario/VELBRENStock.h"

struct VELTOR_EXPORT VELTORSPowderBedSimulatorParameters {
  std::uint8_t m_BooleanCounterFlag = 1;
  std::uint8_t m_KeepLayerDifferences = 1;
  std::uint8_t m_Flag2 = 0;
  std::uint8_t m_UseExactMode2 = 1;
  double m_BoxInflation = 0.01;
  std::uint8_t m_ParallelZIntervals = 1;
  std::uint8_t m_ParallelSweeps = 1;
  std::uint8_t m_ParallelBoxes = 1;
  std::uint8_t m_Flag19 = 1;
  std::uint8_t m_Flag20 = 1;
  std::string m_Text;

  /// The defaults above, with the `ReplayPurify` rule.
  VELTORSPowderBedSimulatorParameters();
};

/// A new powder-bed stock (one reference, owned by the caller), or null.
VELTOR_EXPORT VELBRENStock* VELCreatePowderBedStock(const VELTORSPowderBedSimulatorParameters& iParameters);
