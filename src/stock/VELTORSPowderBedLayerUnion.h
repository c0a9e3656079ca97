#pragma once
/// The layer union, the second stage of the stock: the sweeps of a Z interval's computations
/// (VELTORSPowderBedTrajectorySweeper.h) united with one another and with the region the
/// interval's record already holds (a region melted by an earlier move stays melted). It writes
/// only the melted polygon and box of the records it is given.
///
/// The unions run on the Boolean's region-level integer union, on Region2D: the Boolean
/// operator would choose that backend for them too (nobody observes them), but needs a 2D
/// polygon per operand, and a polygon per sweep reserves tens of kilobytes of cells (a layer
/// of 10^4 hatch segments, bench_stock: 364 MB resident and 0.85 s on one thread with
/// polygons, 57 MB and 0.42 s with regions).
///
/// State: the parallel switches of the stock's parameters (m_ParallelZIntervals,
///   m_ParallelSweeps, m_ParallelBoxes), which change only how the work is scheduled, never a
///   result.
/// Units: mm. Results: VELKIBErrorTypes (0 success).
/// Thread-safety: const. Calls on distinct records may run at once (each writes only its record);
///   a call reads the settings and the computations' tools and trajectories, which nobody
///   changes during it.
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "VELTORSPowderBedLayerStore.h"
#include "VELTORSPowderBedStock.h"
#include "boolean2d/VELPolyRegionUnion2D.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "scenario/VELKIBMoveToolSettings.h"
#include "system/VELKIBErrorTypes.h"

class VELTORSPowderBedLayerUnion {
public:
  using PolygonOwner = std::unique_ptr<VELPolyPolygon2D>;
  /// A region as the layer step carries it from the sweeps through the unions: the 2D Boolean's
  /// region (points, and faces as loops of point indices, the outer loop first), so that the
  /// unions take it as it is. Each face's outer loop turns counter-clockwise and its holes
  /// clockwise; the faces of a region never overlap one another. A few hundred bytes for a
  /// laser sweep, where a 2D polygon reserves its cells by the thousand: a layer of 10^5 sweeps
  /// stays small until its union is made a polygon.
  using Region2D = vel::boolean2d::Region2D;
  using RegionOwner = std::unique_ptr<Region2D>;
  /// Unites ioB into ioA as UniteRegions does (the layer step binds its union counter).
  using UnionFunction = std::function<VELKIBErrorTypes(RegionOwner& ioA, RegionOwner& ioB)>;

  /// Grids (mm, powers of two: about 1e-12, 1e-10 and 1.5e-8) of the retried layer unions.
  static constexpr double kUnionRetryGrids[] = {0x1p-40, 0x1p-33, 0x1p-26};
  static constexpr int kUnionAttempts = 1 + static_cast<int>(std::size(kUnionRetryGrids));

  explicit VELTORSPowderBedLayerUnion(const VELTORSPowderBedSimulatorParameters& iParameters)
      : m_Parameters(iParameters) {}

  /// Sweeps the computations of Z interval iZ and unites them with the record's polygon:
  /// 1. the computation list: contours as they are, hatches split into one two-point contour per
  ///    point pair (an unpaired last point ignored with a warning line); computations with a
  ///    null tool or trajectory, and other types, left out;
  /// 2. the sweeps (in parallel when m_ParallelSweeps), each into its own slot; the first
  ///    failure stops the others from starting;
  /// 3. their boxes, and the recursive union (fUnionReduction) of the new sweeps, both in
  ///    parallel when m_ParallelBoxes; then the union of that with the stored polygon, whose
  ///    holes that one of the call's swept segments covers are filled (FillHolesCoveredBySweeps);
  /// 4. the record's polygon and box replaced by the result.
  /// Writes "ZLayer #z : Nb boolean union already done : n" on the host output after step 3.
  /// Codes: 0; 1 (iZ outside the store); the sweep's codes (1, 6, 21); 49 (a union failed, or
  /// any exception in a sweep or a union, with an error line). On any failure the record keeps
  /// what it held before the call. Without computations (or with sweeps that cover nothing) the
  /// record is unchanged.
  VELKIBErrorTypes SweepAndUniteLayer(const VELKIBMoveToolSettings& iSettings, VELTORSPowderBedLayerStore& ioStore,
                                      int iZ, const VELTORSPowderBedComputationList& iComputations) const;
  /// The sweep-and-union step of a move: SweepAndUniteLayer for every entry of the work map, in
  /// parallel when m_ParallelZIntervals (oneTBB), else in ascending index. Once an entry failed,
  /// entries that have not started yet are skipped. Returns 0, or the code of the failing entry
  /// of lowest index among those that ran.
  VELKIBErrorTypes SweepAndUniteIntervals(const VELKIBMoveToolSettings& iSettings, VELTORSPowderBedLayerStore& ioStore,
                                          const VELTORSPowderBedWorkMap& iWork) const;

  /// Unites ioB into ioA with the 2D Boolean's region-level integer union
  /// (boolean2d/VELPolyRegionUnion2D.h): a null side gives the other (moved into ioA); on
  /// success ioB is deleted (null), ioA holds the union and ioCounter is counted up. The faces
  /// of an operand must not overlap one another (true of a contour's sweep and of every
  /// union). A union the Boolean fails to build is tried again with both operands' points on
  /// each grid of kUnionRetryGrids in turn (rounded to the nearest grid point; the operands
  /// themselves are not changed), so up to kUnionAttempts calls. Codes: 0; 49 (the union
  /// refused, or failed on every grid, error line; both operands unchanged). Failure seam: the
  /// union's, "vel::boolean2d::UniteRegions2D" (kUnionAttempts failures make a union fail).
  static VELKIBErrorTypes UniteRegions(RegionOwner& ioA, RegionOwner& ioB, std::atomic<int>& ioCounter);
  /// The same on polygons: the union is a new polygon in ioA, orientation 1 (outer loops
  /// counter-clockwise), or 2 with the loops reversed when ioA's label was 2.
  static VELKIBErrorTypes UnitePolygons(PolygonOwner& ioA, PolygonOwner& ioB, std::atomic<int>& ioCounter);
  /// The loops of the polygon's faces as a region (consecutive equal positions taken once, loops
  /// left with fewer than 3 points dropped), and back: one vertex per point, one face per face.
  static Region2D BuildRegion(const VELPolyPolygon2D& iPolygon);
  static PolygonOwner BuildPolygon(const Region2D& iRegion);

  /// A piece of a trajectory as the laser truly sweeps it: the disc of radius m_Radius moved
  /// from m_A to m_B (a point when they are equal), in the plate's frame. Convex.
  struct SweptSegment {
    VELMathPoint2D m_A;
    VELMathPoint2D m_B;
    double m_Radius = 0.0;
  };
  /// Fills the holes of ioRegion that one swept segment of iSegments covers: a hole all of
  /// whose corners lie inside one segment's sweep lies inside it (the sweep is convex), so the
  /// laser melted it; it is left only by the chords that stand for the sweeps' arcs, inside the
  /// circles by up to the sag, where three sweeps nearly meet (a pocket of nanometres, whose walls
  /// close a sheet enclosing no volume). Inside is decided with a margin far above the rounding
  /// of the distance (squared distance under R^2 (1 - 1e-9)): a corner so close to the circle
  /// that the rounding could matter counts as outside, and its hole stays. A hole with another
  /// face inside its box stays too (filling it would cover that face). Returns the number of
  /// holes filled; the loops left keep their order.
  /// Holes whose mean width (twice the area over the perimeter) is below kThinHoleWidth are
  /// filled too: the slits left where two sweeps touch along a line (hatches one laser diameter
  /// apart), whose sides the unions round apart by a few grid steps; no unmelted gap is that
  /// thin, and the difference with a neighbouring layer would hold them as pieces of no width.
  static int FillHolesCoveredBySweeps(Region2D& ioRegion, const std::vector<SweptSegment>& iSegments);
  /// Mean width (mm) under which a hole of a layer's union is filled: a nanometre, far above
  /// the coarsest grid of the unions (kUnionRetryGrids) and far below a laser's sag.
  static constexpr double kThinHoleWidth = 1e-6;

  /// Recursive union of ioRegions (consumed: every slot is null afterwards) whose boxes are
  /// iBoxes (same size), within [iXMin, iXMax] x [iYMin, iYMax]: the regions lying wholly on one
  /// side of the centre line along the axis that fewer boxes cross are united first, half by
  /// half, those crossing it last; from depth 256 on the recursion stops and folds the rest in
  /// list order. oResult: the union, or null when there was no region or a union failed.
  /// Returns 0 when a region was produced and no union failed; 1 when there was no region;
  /// else the first failing union's code (the low half's before the high half's).
  /// iFlag: the two halves of a level of 64 regions or more are reduced at the same time
  /// (oneTBB); iUnion must then be safe to call concurrently on distinct operands. The result
  /// does not depend on it: each half is reduced as in the serial order, and united in the
  /// same order.
  static int fUnionReduction(double iXMin, double iXMax, double iYMin, double iYMax, std::vector<RegionOwner>& ioRegions,
                             std::vector<VELMathBox2D>& ioBoxes, RegionOwner& oResult, int iDepth, bool iFlag,
                             const UnionFunction& iUnion);

private:
  VELTORSPowderBedSimulatorParameters m_Parameters;
};
