#pragma once
/// VELTORSPowderBedStock: the simulated stock of a powder-bed build.
///
/// Life: created from a VELTORSPowderBedSimulatorParameters record (VELCreatePowderBedStock or
///   the constructor; one reference, owned by the creator), bound to a scenario by
///   `InitializeStock`, advanced by `MoveTool`, read by `ExportAsMesh` and
///   `ComputeDistanceAnalysis`. The operations of the stock live in several translation units
///   (VELTORSPowderBedStock*.cpp), all on the members declared here.
///
/// State: initialised when `InitializeStock` last succeeded (`IsInitialized`): then the stock
///   has a scenario (borrowed, no counted reference), a layer manager over it, one LayerRecord
///   per Z interval (index = Z-interval index of the manager) and number of Z intervals + 1 cap
///   lists. A failed initialisation leaves the stock uninitialised: no scenario, no manager, no
///   records, no cap lists, no meshes, m_MaxCoord -1. Every initialisation, successful or not,
///   starts from that state: positions, records, cap lists, the working mesh and the simulated
///   mesh of an earlier scenario are all dropped, so the first move after it builds anew.
///
/// Exact arithmetic: the process-wide mode (`GetExactArithmeticMode`, an atomic written by every
///   constructor, last writer wins) is read by `InitializeStock`, which replaces m_ExactArithmetic
///   by one of that mode (0: grid sized by SetMaxCoord(m_MaxCoord); 2: plain doubles). It serves
///   GridPolygon and the ComputeSymmetricDifferenceWith* members only: the layer unions run on
///   the integer Boolean backend and the mesh interfaces on the exact overlay, neither of which
///   reads it.
///
/// Layer step (VELTORSPowderBedStockUnion.cpp): `ComputeSweepsAndUnionInLayer` sweeps every
///   {laser tool, trajectory} of one Z interval by the laser radius and unites the sweeps with
///   the interval's stored polygon (a region melted by an earlier move stays melted).
///   `ComputeSweepsAndUnionInZIntervals` runs it over the Z intervals of a move.
///
/// Units: mm. Results: VELKIBErrorTypes (0 success); each operation lists its codes.
/// Thread-safety: one host thread at a time per stock. Inside a move, the layer steps of
///   distinct Z intervals may run at once: each writes only its own LayerRecord and reads the
///   parameters, the scenario and m_ExactArithmetic, which nobody changes during a move.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "VELTORExport.h"
#include "VELTORInterval1D.h"
#include "VELTORSPowderBedMeshPublisher.h"
#include "VELTORSPowderBedStock.h"
#include "VELKIBPolySymmetricDiffOperator.h"
#include "boolean2d/VELPolyPolygonWNBuilder2D.h"
#include "boolean2d/VELPolyRegionUnion2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELIPolyMesh.h"
#include "offset2d/VELMfgOffset2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "scenario/VELKIBPowderBedScenario.h"
#include "system/VELPolyRefCounted.h"

class VELTORSPowderBedLayerManager;

class VELTOR_EXPORT VELTORSPowderBedStock : public VELBRENStock {
public:
  using PolygonOwner = std::unique_ptr<VELPolyPolygon2D>;

  /// One Z interval of the stock.
  struct LayerRecord {
    /// Low and high Z, copied from the layer manager.
    VELTORAbstractInterval1D<double> m_ZInterval{0.0, 0.0};
    /// Union of every laser sweep that melted this interval so far; null until computed.
    PolygonOwner m_UnionPolygon;
    /// Bounding box of m_UnionPolygon (empty without one).
    VELMathBox2D m_Box;
    /// Symmetric difference stored for the interface above this interval (watertight rebuild).
    std::shared_ptr<VELPolyPolygon2D> m_InterfaceAbove;
    /// Top cap of the layer stack, stored on the last record only.
    std::shared_ptr<VELPolyPolygon2D> m_TopCap;
    /// Wall triangles of this interval in the working mesh.
    std::vector<std::uint32_t> m_WallTriangles;
  };

  /// One unit of sweep work: a laser tool and a trajectory, both owned by the scenario (or, for
  /// point moves, by the move that generated them).
  struct ComputationOnZInterval {
    VELTORPBLaserTool* m_Tool = nullptr;
    VELTORPowderBedTrajectory* m_Trajectory = nullptr;
  };
  using ComputationList = std::vector<ComputationOnZInterval>;
  /// The work of one move: Z-interval index -> its computations, walked in ascending index.
  using WorkMap = std::map<int, ComputationList>;

  /// A region as the layer step carries it from the sweeps through the unions: the 2D Boolean's
  /// region (points, and faces as loops of point indices, the outer loop first), so that the
  /// unions take it as it is. Each face's outer loop turns counter-clockwise and its holes
  /// clockwise; the faces of a region never overlap one another. A few hundred bytes for a
  /// laser sweep, where a 2D polygon reserves its cells by the thousand: a layer of 10^5 sweeps
  /// stays small until its union is made a polygon.
  using Region2D = vel::boolean2d::Region2D;
  using RegionOwner = std::unique_ptr<Region2D>;

  /// Unites ioB into ioA as UniteRegions does (the stock's union binds its union counter).
  using UnionFunction = std::function<VELKIBErrorTypes(RegionOwner& ioA, RegionOwner& ioB)>;

  /// Grids (mm, powers of two: about 1e-12, 1e-10 and 1.5e-8) of the retried layer unions.
  static constexpr double kUnionRetryGrids[] = {0x1p-40, 0x1p-33, 0x1p-26};
  static constexpr int kUnionAttempts = 1 + static_cast<int>(std::size(kUnionRetryGrids));

  explicit VELTORSPowderBedStock(const VELTORSPowderBedSimulatorParameters& iParameters =
                                     VELTORSPowderBedSimulatorParameters());
  ~VELTORSPowderBedStock() override;

  // ---- the host's interface -------------------------------------------------------------
  /// VELKIBNewStockSettings::ePowderBedStock (0).
  VELKIBNewStockSettings::StockKind GetStockKind() const override;
  /// Binds the stock to the settings' scenario:
  /// 1. positions reset to 0, layer records, cap lists and both meshes dropped;
  /// 2. the scenario's coordinate range (CheckScenarioRange); a warning line for every laser
  ///    tool whose slab has zero height (its trajectories melt nothing);
  /// 3. scenario box and m_MaxCoord (ComputeMaxCoordOnScenario): 1 without a scenario, 5 when no
  ///    powder-bed trajectory with a laser tool gives a point;
  /// 4. m_ExactArithmetic of the process-wide mode (mode 0: SetMaxCoord(m_MaxCoord));
  /// 5. a new layer manager, built; one record per Z interval with its bounds; cap lists.
  /// Codes: 0; 1 (no scenario, or a host error (VELError) in step 5); 5 (empty box); 15 (a
  /// position outside the coordinate range of VELKIBPowderBedScenario.h, a NaN or infinite
  /// height, or a slab whose lower offset lies above its upper one, with one error line); 49
  /// (any other exception of the layer manager, with an error line). On any failure the stock
  /// is left uninitialised (see the class comment); no exception leaves the call.
  VELKIBErrorTypes InitializeStock(VELKIBNewStockSettings& iSettings) override;
  VELKIBErrorTypes MoveTool(VELKIBMoveToolSettings& iSettings) override;
  VELKIBErrorTypes ExportAsMesh(VELKIBMeshExporterSettings& ioSettings) override;
  /// Not supported: returns 2, the record untouched.
  VELKIBErrorTypes ComputeMassProperties(VELBRENMassProperties& oProperties) override;
  /// See VELTORSPowderBedStockDistance.cpp. On any failure both distance maps of ioAnalysis are
  /// null. With KIB_PB_SAVE_TARGET set, the target and the simulated mesh are saved as OBJ files
  /// where MoveTool saves its files (VELTORSPowderBedSavePaths.h).
  VELKIBErrorTypes ComputeDistanceAnalysis(VELBRENDistanceAnalysis& ioAnalysis) override;
  /// The scenario position reached by the last move.
  int GetCurrentScenarioPosition() const override;

  /// The process-wide exact-arithmetic mode: 0 before any stock exists, then 2 or 0 as the last
  /// constructed stock's m_UseExactMode2 says.
  static int GetExactArithmeticMode();

  bool IsInitialized() const { return m_Scenario != nullptr && m_LayerManager != nullptr; }
  const VELTORSPowderBedSimulatorParameters& GetParameters() const { return m_Parameters; }
  /// The records of the Z intervals (borrowed; valid until the next initialisation).
  const std::vector<LayerRecord>& GetLayerRecords() const { return m_LayerRecords; }

  // ---- laser sweep (VELTORSPowderBedStockSweep.cpp) ---------------------------------------
  /// The melted region of one trajectory: its points (relative to its plane's origin) swept by a
  /// disc of the tool's radius R, through the machining offsets, arcs cut into chords within
  /// the sag. Sag: mode 0 (iSettings' discretisation mode) (1 - cos(pi / N)) R with N the
  /// settings' points on a circle, any other mode the settings' tolerance; then at most R.
  /// Contour (type 0): one offset contour p0 -> p1, p1 -> p1, p1 -> p2, ... (the zero-length
  /// segment keeps a two-point contour a capsule). Hatch (type 1): one contour per point pair,
  /// each giving one zone; an unpaired last point is ignored with a warning line.
  /// oPolygon: a new polygon (orientation 1), or null on failure.
  /// Codes: 0; 1 (no tool, or no polygon made); 21 (fewer than 2 points, or a hatch segment
  /// giving more than one zone); 6 (an offset failed: radius not finite and positive, sag NaN,
  /// non-finite point; or a type other than 0 and 1); 15 (a finite point whose sweep reaches
  /// beyond the coordinate range of VELKIBPowderBedScenario.h, error line). Throws
  /// std::runtime_error("Bad sag / Offset values") when an arc must be cut and the sag cannot cut it (sag 0 in tolerance mode).
  /// Thread-safety: const, re-entrant.
  VELKIBErrorTypes ComputeSweepOnTrajectory_MFG(const VELKIBMoveToolSettings& iSettings,
                                                const VELTORPowderBedTrajectory& iTrajectory,
                                                const VELTORPBLaserTool* iTool, PolygonOwner& oPolygon) const;
  /// N = ceil(pi / acos(1 - tolerance / R)), the number of points of a regular polygon that
  /// meets the settings' tolerance on a circle of radius R (mode not consulted). 49 when
  /// 1 - tolerance / R is not strictly between -1 and 1 (NaN included) or N does not fit an int.
  VELKIBErrorTypes ComputeNbDiscretizationPointsOnCircle(const VELKIBMoveToolSettings& iSettings, double iRadius,
                                                         int& oNbPoints) const;
  /// The circle of centre iCentre and radius R as a regular polygon of N points (N from the
  /// tolerance in tolerance mode, the settings' points in mode 0; raised to even), point i at
  /// angle 2 pi i / N. oPoints receives the points, oPolygon a new one-face polygon of
  /// orientation 1. Codes: 0; 49 (bad tolerance, N < 3, a face not built); oPolygon null then.
  VELKIBErrorTypes DiscretizeCircle(const VELKIBMoveToolSettings& iSettings, VELMathPoint2D&& iCentre, double iRadius,
                                    PolygonOwner& oPolygon, std::vector<VELMathPoint2D>& oPoints) const;

  // ---- layer union (VELTORSPowderBedStockUnion.cpp) ---------------------------------------
  /// Sweeps the computations of Z interval iZ and unites them with the interval's stored
  /// polygon:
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
  /// Codes: 0; 1 (uninitialised stock, or iZ outside the records); the sweep's codes (1, 6,
  /// 21); 49 (a union failed, or any exception in a sweep or a union, with an error line). On
  /// any failure the record keeps what it held before the call. Without computations (or with
  /// sweeps that cover nothing) the record is unchanged.
  /// The unions run on the Boolean's region-level integer union, on Region2D: the Boolean
  /// operator would choose that backend for them too (nobody observes them), but needs a 2D
  /// polygon per operand, and a polygon per sweep reserves tens of kilobytes of cells (a layer
  /// of 10^4 hatch segments, bench_stock: 364 MB resident and 0.85 s on one thread with
  /// polygons, 57 MB and 0.42 s with regions).
  /// Thread-safety: calls for distinct iZ may run at once (each writes only record iZ).
  VELKIBErrorTypes ComputeSweepsAndUnionInLayer(const VELKIBMoveToolSettings& iSettings, int iZ,
                                                const ComputationList& iComputations);
  /// The sweep-and-union step of a move: ComputeSweepsAndUnionInLayer for every entry of the
  /// work map, in parallel when m_ParallelZIntervals (oneTBB), else in ascending index. Once an
  /// entry failed, entries that have not started yet are skipped. Returns 0, or the code of the
  /// failing entry of lowest index among those that ran.
  VELKIBErrorTypes ComputeSweepsAndUnionInZIntervals(const VELKIBMoveToolSettings& iSettings, const WorkMap& iWork);

  /// Unites ioB into ioA with the 2D Boolean's region-level integer union
  /// (boolean2d/VELPolyRegionUnion2D.h): a null side gives the other (moved into ioA); on
  /// success ioB is deleted (null), ioA holds the union and ioCounter is counted up. The faces
  /// of an operand must not overlap one another (true of a contour's sweep and of every
  /// union). A union the Boolean fails to build is tried again with both operands' points on
  /// each grid of kUnionRetryGrids in turn (rounded to the nearest grid point; the operands
  /// themselves are not changed), so up to kUnionAttempts calls. Codes: 0; 49 (the union
  /// refused, or failed on every grid, error line; both operands unchanged). Failure seam: the
  /// union's, "vel::boolean2d::UniteRegions2D" (kUnionAttempts failures make a union fail).
  VELKIBErrorTypes UniteRegions(RegionOwner& ioA, RegionOwner& ioB, std::atomic<int>& ioCounter) const;
  /// The same on polygons: the union is a new polygon in ioA, orientation 1 (outer loops
  /// counter-clockwise), or 2 with the loops reversed when ioA's label was 2.
  VELKIBErrorTypes UnitePolygons(PolygonOwner& ioA, PolygonOwner& ioB, std::atomic<int>& ioCounter) const;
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
  static int FillHolesCoveredBySweeps(Region2D& ioRegion, const std::vector<SweptSegment>& iSegments);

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

  /// Snaps every vertex of ioPolygon to the stock's exact-arithmetic grid (Normalize), from the
  /// highest vertex index down. Codes: 0; 1 (no exact arithmetic: uninitialised stock); 49 (a
  /// vertex could not be read or moved).
  VELKIBErrorTypes GridPolygon(VELPolyPolygon2D& ioPolygon) const;


  // ---- watertight layer-stack mesh (VELTORSPowderBedStock_Watertight.cpp) ------------------
  /// Mesh vertices of an interface found by their (x, y) position (exact), by vertex id.
  using ExistingVertices = std::map<std::pair<double, double>, int>;
  /// Gives every vertex of ioObserver's vertex map a mesh vertex at height iHeight: the id the
  /// other observer of the interface already has for it, else (with iExisting) the mesh vertex
  /// at the same position, else a new one; ioOther gets the same id for the vertices it shares.
  /// Vertices are visited in ascending polygon index. Codes: 0; 1 (null observer or mesh);
  /// 49 (a vertex without position, or a failed addition, with an error line).
  static VELKIBErrorTypes BuildBoundaryVertices(double iHeight, VELKIBPolyBoundaryEdgeObserver* ioObserver,
                                                VELIPolyMesh* ioMesh, VELKIBPolyBoundaryEdgeObserver* ioOther,
                                                const ExistingVertices* iExisting = nullptr);
  /// Triangulates every filled face of the operator's result (exact constrained triangulation,
  /// no new point) into ioMesh with the mesh ids of the observers' vertex maps: faces of A only
  /// face up, faces of B only face down. The ids of the triangles made go to ioTriangles.
  /// Codes: 0; 1 (no result or mesh); 15 (a vertex without mesh id); 49 (triangulation failed).
  VELKIBErrorTypes BuildWatertightCapPolygon(const VELKIBPolySymmetricDiffOperator& iOperator, VELIPolyMesh* ioMesh,
                                             std::vector<std::uint32_t>& ioTriangles) const;
  /// The walls of one Z interval: for every boundary bar of its polygon, in ascending bar index,
  /// the strip between the bar's pieces on the interface below (iBelow) and above (iAbove),
  /// facing out of the polygon's fill. The ids of the triangles made go to ioTriangles.
  /// Codes: 0; 1 (null argument); 21 (bar maps of different sizes, or pieces that do not
  /// chain); 49 (a bar or vertex missing from a map, or unreadable).
  VELKIBErrorTypes BuildWatertightVerticalFacesBetweenLayers(VELKIBPolyBoundaryEdgeObserver* iBelow,
                                                             VELKIBPolyBoundaryEdgeObserver* iAbove, VELIPolyMesh* ioMesh,
                                                             std::vector<std::uint32_t>& ioTriangles) const;

private:
  friend struct VELTORSPowderBedStockTestAccess;

  // ---- move tool (VELTORSPowderBedStock_MoveTool.cpp) ---------------------------------------
  /// Layer move: every trajectory of the layer ids the layer manager knows from the current
  /// layer up to the settings' last layer, swept, united, told to the callbacks, then the mesh
  /// rebuilt over the touched Z intervals. Codes: 0; 1 (no scenario); the layer step's and the
  /// rebuild's codes.
  /// Layer range: a move starts at the layer the previous layer move reached (`m_CurrentLayerID`,
  /// the target it was given), not after it. That one layer is swept again on purpose: a point
  /// move in between may have built only part of it (point moves leave `m_CurrentLayerID` as it
  /// is), and its union is idempotent, so sweeping it again completes it without changing what
  /// was already there. No other layer is swept twice: the layers below it belong to earlier
  /// moves and are never revisited.
  virtual VELKIBErrorTypes MoveToolUpToLayerID(VELKIBMoveToolSettings& iSettings);
  /// Point move: the trajectories the scenario generates from the current position to the
  /// target point. Codes: 0; 1 (no scenario, generation failed); 15 (negative target point);
  /// the layer step's and the rebuild's codes.
  virtual VELKIBErrorTypes MoveToolUpToPointID(VELKIBMoveToolSettings& iSettings);
  /// The layer ids of the manager's Z intervals within [iFrom, iTo], ascending.
  std::vector<unsigned int> GetKnownLayerIDs(unsigned int iFrom, unsigned int iTo) const;
  /// A warning line for every Z interval of the work whose sweeps melted nothing (naming its
  /// first layer), the loop report line and the first callback of every Z interval iZMin ..
  /// iZMax with a polygon; oStop tells whether a callback asked to stop.
  VELKIBErrorTypes ReportAndNotify(const VELKIBMoveToolSettings& iSettings, const WorkMap& iWork, unsigned int iZMin,
                                   unsigned int iZMax, bool& oStop);
  /// ComputeWatertight3DMesh over iZMin .. iZMax and the mesh report lines.
  VELKIBErrorTypes RebuildMeshAndReport(const VELKIBMoveToolSettings& iSettings, unsigned int iZMin, unsigned int iZMax,
                                        const char* iFunction);

  // ---- watertight layer-stack mesh (VELTORSPowderBedStock_Watertight.cpp) ------------------
  /// Rebuilds the working mesh over Z intervals iFirst .. iLast: caps of interfaces iFirst - 1
  /// .. iLast, walls of intervals iFirst - 1 .. iLast + 1 (the neighbours' rims lie on rebuilt
  /// interfaces), the validity check of the working mesh, then the published mesh = the
  /// working mesh decimated within the chordal deviation of the laser discretisation, checked
  /// again (VELTORSPowderBedMeshPublisher). The published mesh only ever is a mesh that passed the check: when either check fails,
  /// the code is 49 with one error line giving the counts, and the mesh exported before stays. Codes: 0 (also when a callback stops the rebuild: the published mesh is then the undecimated
  /// working mesh when it passes the check, else the mesh exported before, with a warning); 1 (not initialised, mesh not made); 4 (range outside the Z intervals); the
  /// symmetric difference's and the steps' codes; 49 (a check failed; or removal, deviation or
  /// decimation failed, the published mesh then the undecimated working mesh).
  /// The symmetric differences of the interfaces run in parallel (m_ParallelZIntervals), the
  /// mesh is built from them in interface order: the same bytes whatever the thread count.
  /// The decimated copy is kept as slabs of Z intervals (VELTORSPowderBedSlabDecimator.h): only
  /// the slabs within two intervals of the rebuilt range are decimated again. While the slabs
  /// decimate, the callbacks' `OnWatertightInterface` is called again, with the top polygon of
  /// the range, at least every VELPolyDecimateOper::kProgressPeriodSeconds; a stop asked there
  /// stops the decimation at once and publishes the checked undecimated working mesh (code 0,
  /// the stop line written).
  VELKIBErrorTypes ComputeWatertight3DMesh(const VELKIBMoveToolSettings& iSettings, unsigned int iFirst,
                                           unsigned int iLast);
  /// d = (1 - cos(2 pi / N)) r / 2 with r the smallest laser radius and N the points on a circle
  /// (from the settings' mode), raised to even. Codes: 0; 49 (no usable N or d, error line).
  VELKIBErrorTypes ComputeChordalDeviation(const VELKIBMoveToolSettings& iSettings, double& oDeviation) const;
  /// The mesh vertices at height iHeight among the corners of the listed triangles (the walls
  /// and the cap that meet an interface hold all of its vertices).
  static ExistingVertices CollectVerticesAtHeight(const VELIPolyMesh& iMesh, double iHeight,
                                                  std::initializer_list<const std::vector<std::uint32_t>*> iLists);

  // ---- symmetric differences of two layer polygons (VELTORSPowderBedStock_SymmetricDifference.cpp)
  // The layer-differences stage (VELTORSPowderBedLayerDifferences.h) does the work with the
  // stock's arithmetic; these answer 1 before an initialisation.
  /// Feeds the polygon (vertices, face loops as flag-1 bars, wires as flag-0 bars) into the
  /// operator as iOperand and sets its orientation from the label. 0 or the first failing
  /// addition's (negative) result.
  int CopyPolygonInBooleanOperator(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon,
                                   int iOperand) const;
  /// Adds the polygon's vertices (not merged) and its face loops (winding 1) to the builder.
  /// 0, or 49 when an addition failed.
  VELKIBErrorTypes AddPolygonToOverlay(VELPolyPolygonWNBuilder2D& ioBuilder, const VELPolyPolygon2D& iPolygon) const;
  /// (A minus B) united with (B minus A), in a new polygon for the caller. Codes: 0; 1 (not
  /// initialised); 49 (a copy or a Boolean failed); a failed feed's code.
  VELKIBErrorTypes ComputeSymmetricDifferenceWithBoolean(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iA,
                                                         const VELPolyPolygon2D& iB, VELPolyPolygon2D*& oResult) const;
  /// oFirst: B minus A reversed, oSecond: A minus B; each a new polygon for the caller, or null
  /// when it has no face. Codes as above.
  VELKIBErrorTypes ComputeSymmetricDifferenceWithBoolean2(int iLayerID, const VELMathBox2D& iBox,
                                                          const VELPolyPolygon2D& iA, const VELPolyPolygon2D& iB,
                                                          VELPolyPolygon2D*& oFirst, VELPolyPolygon2D*& oSecond) const;
  /// The region covered exactly once (winding number 1), in a new polygon for the caller.
  VELKIBErrorTypes ComputeSymmetricDifferenceWithOverlay(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iA,
                                                         const VELPolyPolygon2D& iB, VELPolyPolygon2D*& oResult) const;
  /// With B reversed: oFirst where the winding number is -1 (B minus A), oSecond where it is 1
  /// (A minus B); null for a part without face.
  VELKIBErrorTypes ComputeSymmetricDifferenceWithOverlay2(int iLayerID, const VELMathBox2D& iBox,
                                                          const VELPolyPolygon2D& iA, const VELPolyPolygon2D& iB,
                                                          VELPolyPolygon2D*& oFirst, VELPolyPolygon2D*& oSecond) const;

  /// The coordinate range of every powder-bed trajectory with a laser tool (see
  /// VELKIBPowderBedScenario.h): 0, or 15 with one error line naming the trajectory; warns once
  /// per laser tool of zero slab height.
  static VELKIBErrorTypes CheckScenarioRange(const VELKIBPowderBedScenario& iScenario);
  /// Box of every powder-bed trajectory point (with a laser tool) grown by half the laser radius
  /// and then by m_BoxInflation; m_MaxCoord = its largest absolute coordinate. Codes: 0; 1 (no
  /// scenario, plain line); 5 (empty box, plain line).
  VELKIBErrorTypes ComputeMaxCoordOnScenario();
  /// The sweep as discretised machining zones (see ComputeSweepOnTrajectory_MFG for the codes).
  VELKIBErrorTypes ComputeSweepZones(const VELKIBMoveToolSettings& iSettings, const VELTORPowderBedTrajectory& iTrajectory,
                                     const VELTORPBLaserTool* iTool, std::deque<VELMfg::OffsetZone2D>& oZones) const;
  /// The steps of ComputeDistanceAnalysis, which clears the maps when this fails.
  VELKIBErrorTypes RunDistanceAnalysis(VELBRENDistanceAnalysis& ioAnalysis);
  /// Forgets the scenario, the manager, the records, the cap lists and both meshes; m_MaxCoord -1.
  void ResetToUninitialized();

  VELKIBPowderBedScenario* m_Scenario = nullptr;  ///< borrowed; null until initialised
  std::uint32_t m_CurrentScenarioPosition = 0;
  std::uint32_t m_CurrentLayerID = 0;
  std::uint32_t m_LastZIntervalID = 0;
  std::unique_ptr<VELTORSPowderBedLayerManager> m_LayerManager;
  std::vector<LayerRecord> m_LayerRecords;  ///< one per Z interval
  /// The simulated watertight mesh handed to the host (VELTORSPowderBedMeshPublisher.h), null
  /// until a rebuild published one.
  VELTORSPowderBedMeshPublisher m_Publisher;
  /// The undecimated mesh the incremental rebuild works on (its triangle ids are those of the
  /// cap and wall lists); the published mesh is its decimated copy for the host. Null until the first rebuild.
  rpl::SharedPtr<VELIPolyMesh> m_WorkingMesh;
  /// Z intervals whose walls or caps changed since the decimated slabs were last published
  /// (first > last when none): a rebuild that fails or stops leaves its range here for the
  /// next one to decimate.
  int m_StaleFirst = std::numeric_limits<int>::max();
  int m_StaleLast = -1;
  /// Z intervals per slab of the decimated copy (VELTORSPowderBedSlabDecimator.h); the benchmark
  /// that chose it sets others through its friend access.
  int m_IntervalsPerSlab = VELTORSPowderBedSlabDecimator::kIntervalsPerSlab;
  /// True while the working mesh is one that passed the validity check unchanged since: the
  /// next rebuild then checks only the triangles near what it changed.
  bool m_WorkingMeshChecked = false;
  /// One list per horizontal interface of the layer stack: number of Z intervals + 1 lists.
  std::vector<std::vector<std::uint32_t>> m_CapTriangles;
  std::unique_ptr<VELPolyExactArithmetic> m_ExactArithmetic;
  float m_MaxCoord = -1.0f;  ///< largest absolute coordinate of the inflated scenario box
  VELTORSPowderBedSimulatorParameters m_Parameters;

  static std::atomic<int> s_ExactArithmeticMode;
};
