#pragma once
/// VELTORSPowderBedStock: the simulated stock of a powder-bed build.
///
/// Life: created from a VELTORSPowderBedSimulatorParameters record (VELCreatePowderBedStock or
///   the constructor; one reference, owned by the creator), bound to a scenario by
///   `InitializeStock`, advanced by `MoveTool`, read by `ExportAsMesh` and
///   `ComputeDistanceAnalysis`. The stock is a facade over a pipeline of stages, each with its
///   own header, that read and write the layer store (VELTORSPowderBedLayerStore.h) in one
///   direction: the trajectory sweeper (a trajectory to a region), the layer union (the regions
///   to the layer's region), the interface mesher (the differences of successive layers to caps
///   and walls), the mesh publisher (decimation and export) and the distance analysis.
///
/// State: initialised when `InitializeStock` last succeeded (`IsInitialized`): then the stock
///   has a scenario (borrowed, no counted reference), a layer manager over it, one LayerRecord
///   per Z interval (index = Z-interval index of the manager), and its interface mesher number of
///   Z intervals + 1 cap lists. A failed initialisation leaves the stock uninitialised: no scenario, no manager, no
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
/// Layer step (VELTORSPowderBedLayerUnion.h): `ComputeSweepsAndUnionInLayer` sweeps every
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
#include "VELTORSPowderBedInterfaceMesher.h"
#include "VELTORSPowderBedLayerStore.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "VELTORSPowderBedMeshPublisher.h"
#include "VELTORSPowderBedTrajectorySweeper.h"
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

  using LayerRecord = VELTORSPowderBedLayerRecord;
  using ComputationOnZInterval = VELTORSPowderBedComputation;
  using ComputationList = VELTORSPowderBedComputationList;
  using WorkMap = VELTORSPowderBedWorkMap;
  using Region2D = VELTORSPowderBedLayerUnion::Region2D;
  using RegionOwner = VELTORSPowderBedLayerUnion::RegionOwner;
  using UnionFunction = VELTORSPowderBedLayerUnion::UnionFunction;
  /// Mesh vertices of an interface found by their (x, y) position (exact), by vertex id.
  using ExistingVertices = VELTORSPowderBedInterfaceMesher::ExistingVertices;

  explicit VELTORSPowderBedStock(const VELTORSPowderBedSimulatorParameters& iParameters =
                                     VELTORSPowderBedSimulatorParameters());
  ~VELTORSPowderBedStock() override;

  // ---- the host's interface -------------------------------------------------------------
  /// VELKIBNewStockSettings::ePowderBedStock (0).
  VELKIBNewStockSettings::StockKind GetStockKind() const override;
  /// Binds the stock to the settings' scenario:
  /// 1. positions reset to 0, layer records, cap lists and both meshes dropped;
  /// 2. the scenario's coordinate range (VELTORSPowderBedScenarioBounds::CheckRange); a warning
  ///    line for every laser tool whose slab has zero height (its trajectories melt nothing);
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
  /// VELTORSPowderBedDistanceAnalysis::Run on the stock's records, layer manager, published mesh
  /// and current layer; 1 with an error line before an initialisation. On any failure both
  /// distance maps of ioAnalysis are null.
  VELKIBErrorTypes ComputeDistanceAnalysis(VELBRENDistanceAnalysis& ioAnalysis) override;
  /// The scenario position reached by the last move.
  int GetCurrentScenarioPosition() const override;

  /// The process-wide exact-arithmetic mode: 0 before any stock exists, then 2 or 0 as the last
  /// constructed stock's m_UseExactMode2 says.
  static int GetExactArithmeticMode();


  // ---- the stages' steps under the names the host links against ----------------------------
  /// VELTORSPowderBedTrajectorySweeper::SweepToPolygon with iSettings.
  VELKIBErrorTypes ComputeSweepOnTrajectory_MFG(const VELKIBMoveToolSettings& iSettings,
                                                const VELTORPowderBedTrajectory& iTrajectory,
                                                const VELTORPBLaserTool* iTool, PolygonOwner& oPolygon) const;
  /// VELTORSPowderBedTrajectorySweeper::ComputeNbPointsOnCircle with iSettings.
  VELKIBErrorTypes ComputeNbDiscretizationPointsOnCircle(const VELKIBMoveToolSettings& iSettings, double iRadius,
                                                         int& oNbPoints) const;
  /// VELTORSPowderBedTrajectorySweeper::DiscretizeCircle with iSettings.
  VELKIBErrorTypes DiscretizeCircle(const VELKIBMoveToolSettings& iSettings, VELMathPoint2D&& iCentre, double iRadius,
                                    PolygonOwner& oPolygon, std::vector<VELMathPoint2D>& oPoints) const;
  /// VELTORSPowderBedLayerUnion::BuildRegion.
  static Region2D BuildRegion(const VELPolyPolygon2D& iPolygon);
  /// VELTORSPowderBedInterfaceMesher::BuildBoundaryVertices.
  static VELKIBErrorTypes BuildBoundaryVertices(double iHeight, VELKIBPolyBoundaryEdgeObserver* ioObserver,
                                                VELIPolyMesh* ioMesh, VELKIBPolyBoundaryEdgeObserver* ioOther,
                                                const ExistingVertices* iExisting = nullptr);
  /// VELTORSPowderBedInterfaceMesher::BuildCap.
  VELKIBErrorTypes BuildWatertightCapPolygon(const VELKIBPolySymmetricDiffOperator& iOperator, VELIPolyMesh* ioMesh,
                                             std::vector<std::uint32_t>& ioTriangles) const;
  /// VELTORSPowderBedInterfaceMesher::BuildWalls.
  VELKIBErrorTypes BuildWatertightVerticalFacesBetweenLayers(VELKIBPolyBoundaryEdgeObserver* iBelow,
                                                             VELKIBPolyBoundaryEdgeObserver* iAbove, VELIPolyMesh* ioMesh,
                                                             std::vector<std::uint32_t>& ioTriangles) const;

private:
  bool IsInitialized() const { return m_Scenario != nullptr && m_LayerManager != nullptr; }

  // ---- layer union (VELTORSPowderBedLayerUnion.h) ------------------------------------------
  /// VELTORSPowderBedLayerUnion::SweepAndUniteLayer on the stock's records (code 1 before an
  /// initialisation). Calls for distinct iZ may run at once (each writes only record iZ).
  VELKIBErrorTypes ComputeSweepsAndUnionInLayer(const VELKIBMoveToolSettings& iSettings, int iZ,
                                                const ComputationList& iComputations);
  /// VELTORSPowderBedLayerUnion::SweepAndUniteIntervals on the stock's records.
  VELKIBErrorTypes ComputeSweepsAndUnionInZIntervals(const VELKIBMoveToolSettings& iSettings, const WorkMap& iWork);
  /// VELTORSPowderBedLayerUnion::fUnionReduction.
  static int fUnionReduction(double iXMin, double iXMax, double iYMin, double iYMax, std::vector<RegionOwner>& ioRegions,
                             std::vector<VELMathBox2D>& ioBoxes, RegionOwner& oResult, int iDepth, bool iFlag,
                             const UnionFunction& iUnion);
  /// VELTORSPowderBedLayerDifferences::SnapToGrid with the stock's arithmetic (1 before an
  /// initialisation).
  VELKIBErrorTypes GridPolygon(VELPolyPolygon2D& ioPolygon) const;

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

  // ---- interface mesher (VELTORSPowderBedInterfaceMesher.h) --------------------------------
  /// VELTORSPowderBedInterfaceMesher::Rebuild on the stock's records with the smallest laser
  /// radius of the scenario, publishing through the stock's publisher. Codes: 1 before an
  /// initialisation; else the rebuild's.
  VELKIBErrorTypes ComputeWatertight3DMesh(const VELKIBMoveToolSettings& iSettings, unsigned int iFirst,
                                           unsigned int iLast);
  /// The smallest radius of the scenario's laser tools (the largest double without one).
  double ComputeSmallestLaserRadius() const;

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

  /// VELTORSPowderBedScenarioBounds::ComputeMaxCoord of the scenario and m_BoxInflation into
  /// m_MaxCoord.
  VELKIBErrorTypes ComputeMaxCoordOnScenario();
  /// VELTORSPowderBedTrajectorySweeper::SweepToZones with iSettings.
  VELKIBErrorTypes ComputeSweepZones(const VELKIBMoveToolSettings& iSettings, const VELTORPowderBedTrajectory& iTrajectory,
                                     const VELTORPBLaserTool* iTool, std::deque<VELMfg::OffsetZone2D>& oZones) const;
  /// Forgets the scenario, the manager, the records, the mesher's state and both meshes;
  /// m_MaxCoord -1.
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
  /// The stages that hold state of their own (the sweeper holds only a move's settings).
  VELTORSPowderBedLayerUnion m_Union;
  VELTORSPowderBedInterfaceMesher m_Mesher;
  std::unique_ptr<VELPolyExactArithmetic> m_ExactArithmetic;
  float m_MaxCoord = -1.0f;  ///< largest absolute coordinate of the inflated scenario box
  VELTORSPowderBedSimulatorParameters m_Parameters;

  static std::atomic<int> s_ExactArithmeticMode;
};
