#pragma once
/// The decimated copy of the stock's working mesh, kept as slabs of consecutive Z intervals.
///
/// The working mesh is cut, along its triangles, into slabs: slab s holds the walls of Z
/// intervals s*kIntervalsPerSlab .. (s+1)*kIntervalsPerSlab - 1 and the caps above them (the
/// bottom cap with slab 0). A vertex used by two slabs is frozen (it neither moves nor goes) and
/// so is every border edge, so each slab decimates on its own and the slabs join exactly, by
/// working vertex id: the joined mesh is closed wherever the working mesh is. A move
/// re-decimates only the slabs it marks stale; the others are taken as they were, which makes a
/// move cost what it rebuilt, not what the stack holds.
///
/// Slab size: a slab must be large enough for the decimation to merge the walls of consecutive
/// layers over the same outline (frozen borders every few layers leave more triangles) and small
/// enough that a one-layer move re-decimates little (a move re-decimates the one or two slabs
/// its rebuilt range reaches). Measured (bench_stock SimulationLadderSlabSize: 96 moves of one
/// layer on a 4 mm cylinder with a hole, 178k working triangles, a loaded machine), whole job /
/// exported triangles: 2 intervals 26.5 s / 186k, 4: 37.8 s / 139k, 8: 51.8 s / 72k, 16: 88.2 s /
/// 39k, 32: 177.5 s / 23k. Past 4, each doubling costs a move 1.4 to 2 times more and halves
/// the triangles. The rule: the largest size whose per-layer job takes at most twice the
/// smallest size's, so kIntervalsPerSlab = 8 (1.95 times the time of 2, 2.6 times fewer
/// triangles; time x triangles within 8 % of its least, at 16).
///
/// Stale slabs decimate in parallel (oneTBB), each task on its own mesh and its own operator,
/// writing only its own slot; the join runs in slab order on one thread, so the result has the
/// same bytes whatever the thread count.
/// Thread-safety: one thread calls at a time. Units: mm.
#include <array>
#include <optional>
#include <vector>

#include "mesh/VELIPolyMesh.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELProgressCallback.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELTORSPowderBedSlabDecimator {
public:
  static constexpr int kIntervalsPerSlab = 8;

  /// Decimates the stale slabs of iWorking within iDeviation and joins all slabs into oJoined.
  /// iSlabTriangles: the working triangle ids of each slab (together every triangle once);
  /// iStale: per slab, whether its triangles changed since the last call (ignored, all redone,
  /// when the slab count changed or a kept slab next to a stale one has frozen vertices that
  /// moved or stopped being shared); slabs more than two away from every stale slab are not
  /// read, so a move costs what it rebuilt, whatever the stack holds. iProgress (may be
  /// null) hears from the decimations, under a lock; when it asks to stop, every decimation
  /// stops, oStopped is set, the slabs are forgotten and 0 is returned with oJoined null.
  /// oChange: when some slabs were kept, what the join changed against the previous call's
  /// joined mesh (the triangles of the redone slabs added, their former triangles' box removed),
  /// for the caller's check; empty when every slab was redone. The caller must forget the slabs
  /// (`Forget`) when the joined mesh fails its check, so kept slabs always come from a joined
  /// mesh that passed it.
  /// Codes: 0; 49 (a decimation failed, with its line; oJoined null, the slabs forgotten).
  VELKIBErrorTypes Run(const VELIPolyMesh& iWorking, const std::vector<std::vector<std::uint32_t>>& iSlabTriangles,
                       const std::vector<bool>& iStale, double iDeviation, VELProgressCallback* iProgress,
                       bool& oStopped, rpl::SharedPtr<VELPolyMeshImpl>& oJoined,
                       std::optional<VELPolyMeshValidityChange>& oChange);
  /// Forgets every slab: the next call decimates them all.
  void Forget() { m_Slabs.clear(); }
  /// Number of slabs the last call decimated (not taken as they were).
  int GetNbDecimatedSlabs() const { return m_NbDecimated; }

private:
  struct Slab {
    std::vector<VELMathPoint> m_Positions;     ///< surviving vertices, in slab order
    std::vector<int> m_WorkingIds;             ///< their working vertex ids
    std::vector<bool> m_Frozen;                ///< shared with another slab
    std::vector<std::array<int, 3>> m_Triangles;  ///< indices into m_Positions
    VELMathBox m_Box;                             ///< box of the triangles' corners
  };
  std::vector<Slab> m_Slabs;
  int m_NbDecimated = 0;
};
