#pragma once
/// The implementation of the support-zone computation: its settings, its working members and
/// their defaults, read by every step of the computation.
///
/// Construction: default settings; the instance number is taken from the process-wide instance
/// counter; the model tolerance is the process-wide isolated scaled tolerance of category 3;
/// the parallel mode is on unless `KIB_DISABLE_PPL` was set at the first construction in the
/// process (read once, thread-safely; later changes of the environment have no effect).
///
/// Destruction releases what the object owns: the bottom overlay polygon, the progress callback's
/// reference, and the zones of `m_ZonesById`. A mesh that a run makes is held only by the counted
/// references of the zones (`rpl::SharedPtr`): a step that replaces a zone's mesh or removes a
/// zone releases it with the zone, and no extra reference is kept anywhere.
///
/// Not copyable. See VELTORComputeSupportZone.h for the use, ownership and thread-safety of the
/// interface.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VELTORComputeSupportZone.h"
#include "math/VELMathBox.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"
#include "spatial/VELBRENPointsProjectionAlongCanonicalDirOpe.h"
#include "spatial/VELKIBRaster.h"

class VELPolyFace2D;
class VELPolyPolygon2D;
class VELKIBTaskComputeZoneQIN;
class VELPolyBody;
class VELTolerance;
class VELTORZoneTangencyCleaner;
struct BodyCheckReport_t;

/// The order of zone ids by reference point, lexicographically (x, then y, then z), then by unique
/// id when the three coordinates are equal. A coordinate that is not a number orders after every
/// number and equal to another one, so the order stays strict and a map keyed by it stays
/// searchable even for a mesh with non-finite coordinates.
struct ZoneIdOrder {
  bool operator()(const VELTORSupportZone::ZoneId& iA, const VELTORSupportZone::ZoneId& iB) const;
};

class VELTORComputeSupportZoneImplQIN final : public VELTORComputeSupportZone {
public:
  /// One vertical projection hit of an overlay cell's inner point on a zone.
  struct ExtendedZoneId_t {
    ExtendedZoneId_t(const VELTORSupportZone::ZoneId& iZoneId, std::int32_t iHitIndex, double iZ,
                     std::int32_t iElement)
        : m_ZoneId(iZoneId), m_HitIndex(iHitIndex), m_Z(iZ), m_Element(iElement) {}

    VELTORSupportZone::ZoneId m_ZoneId;  ///< the zone that was hit (a copy of its id)
    std::int32_t m_HitIndex;             ///< rank of the hit among the projector's hits, from 0
    double m_Z;                          ///< height of the hit
    std::int32_t m_Element;              ///< the projector's integer, carried along
  };
  /// Orders hits from the highest down; hits within m_ZTolerance of each other are equivalent.
  /// This is a strict order on any set of hits that are pairwise more than the tolerance apart,
  /// which is how the hit sets of the pairing are kept.
  using ExtendedZoneIdOrder_t = std::function<bool(const ExtendedZoneId_t&, const ExtendedZoneId_t&)>;

  /// Default z tolerance of the hit order, the hit cancellation distance.
  static constexpr double kDefaultZTolerance = 0.005;

  VELTORComputeSupportZoneImplQIN();
  ~VELTORComputeSupportZoneImplQIN() override;

  void SetProgressCallback(VELProgressCallback* iCallback) override;
  void SetNVTolerance(const VELTolerance* iTolerance) override { _NVTolerance = iTolerance; }
  const VELTolerance* GetNVTolerance() const override { return _NVTolerance; }
  void SetMinimumThinnessTolerance(double iTolerance) override;
  double GetMinimumThinnessTolerance() const override { return m_ThinnessTol; }
  void SetMinimumAreaTolerance(double iTolerance) override;
  double GetMinimumAreaTolerance() const override { return m_AreaTol; }
  void SetTangencyTolerance(double iTolerance) override { m_TangencyTol = iTolerance; }
  double GetTangencyTolerance() const override { return m_TangencyTol; }
  void SetCutterOffset(double iOffset) override { m_CutterOffset = iOffset; }
  double GetCutterOffset() const override { return m_CutterOffset; }
  void SetInputs(const std::vector<VELTORSupportZone>& iTopZones,
                 const std::vector<VELTORSupportZone>& iBottomZones) override;
  void GetInputs(std::vector<VELTORSupportZone>& oTopZones, std::vector<VELTORSupportZone>& oBottomZones) override;
  void SetHealingOptions(bool iHealInput, bool iHealOutput, double iHealTolerance,
                         const VELTolerance* iTolerance) override;
  void SetOptionalTolerance(double iTolerance) override {}
  void SetLimitedCheck(bool iLimitedCheck) override { m_LimitedCheck = iLimitedCheck; }
  bool GetLimitedCheck() const override { return m_LimitedCheck; }
  void SetSupportVolumeCheckConfig(double iTolerance, unsigned char iMergeFace) override;
  VELKIBErrorTypes Run() override;
  void GetResult(std::vector<VELTORSupportZonePair>& oResult) override;
  VELKIBErrorTypes CheckInputs() override;
  void SetSpy(VELKIBPerfo* iSpy) override { m_Spy = iSpy; }

  // Settings without a getter in the interface, for the steps of the computation.
  std::int32_t GetInstanceNumber() const { return m_InstanceNumber; }
  bool GetUseParallel() const { return m_UseParallel; }
  VELProgressCallback* GetProgressCallback() const { return m_ProgressCallback.Get(); }
  VELKIBPerfo* GetSpy() const { return m_Spy; }
  double GetZTolerance() const { return m_ZTolerance; }
  double GetSupportVolumeTolerance() const { return m_SupportVolumeTol; }
  unsigned char GetSupportVolumeMergeFace() const { return m_SupportVolumeMergeFace; }
  double GetHealTolerance() const { return m_HealTolerance; }
  bool GetHealInput() const { return m_HealInput; }
  bool GetHealOutput() const { return m_HealOutput; }
  const ExtendedZoneIdOrder_t& GetExtendedZoneIdOrder() const { return m_ExtendedZoneIdOrder; }

  // --- Input checks and repairs, saving of inputs and results -------------------------------
  /// 48 when an input list is empty; with iRepair, FixVerticalities first; then 47 when a zone
  /// of m_ZonesById faces the wrong way (bottom zones up, top zones down), else 0.
  VELKIBErrorTypes CheckInputsInternal(bool iRepair);
  /// Replaces every mesh of m_ZonesById by a copy without strictly vertical and undercut
  /// triangles, then removes the zones left without mesh or triangle (one line each). 0.
  VELKIBErrorTypes FixVerticalities();
  /// Passes every mesh of m_ZonesById through single precision (into a new mesh). 0, or the
  /// code of the first failing zone (zones before it are already rounded).
  VELKIBErrorTypes CopyInputMeshesTwoWayDoubleFloat();
  /// Writes the settings and the input zone meshes to the dump folder (see the .cpp).
  void SaveInputs();
  /// Writes the meshes of the result pairs when a result switch is set (see the .cpp).
  void SaveResult();
  /// Gives the zone a new mesh and its own zone id without checking the part id (zones made
  /// with the default id have part id -1). The zone's mesh reference is its only owner.
  static void ReplaceZoneMesh(VELTORSupportZone& ioZone, VELIPolyMesh* iMesh);
  /// The tests fill the zone map and the result pairs as a run does (tests/supportzone).
  friend struct VELTORComputeSupportZoneImplQINTestAccess;

  // ---- Overlay, raster, pairing, cutting and zone tasks of a run ---------------------------
  // The zone tasks of a run only read the zones, projections, raster and bottoms overlay; they
  // take m_Mutex to append pairs, to count themselves (and tell the progress) and for the whole
  // shrinking of a failed cutter. Lock order: m_Mutex, then the support-zone dump mutex (the
  // shrinking writes its dumps with m_Mutex held); no path takes them the other way round.
  /// A zone's mesh (borrowed) and its vertical points projector (owned; null until the run
  /// makes it).
  struct ZoneProjection_t {
    VELIPolyMesh* m_Mesh = nullptr;
    std::unique_ptr<VELBRENPointsProjectionAlongCanonicalDirOpe> m_Projection;
  };
  using ZoneProjections_t = std::map<VELTORSupportZone::ZoneId, ZoneProjection_t, ZoneIdOrder>;
  /// Pixel number of m_Raster -> unique ids of the zones whose bounding rectangle touches it.
  using ZidsByPixel_t = std::map<std::int32_t, std::set<std::int32_t>>;
  /// The hits of one overlay cell, highest first, any two more than m_ZTolerance apart (see
  /// InsertHit): a sorted vector, searched with lower_bound on m_ExtendedZoneIdOrder.
  using HitSet_t = std::vector<ExtendedZoneId_t>;
  /// A top hit and the bottom hit paired with it.
  using ExtendedZoneIdPair = std::pair<ExtendedZoneId_t, ExtendedZoneId_t>;
  /// Cells of an overlay ordered by face index (stable while the overlay lives).
  struct FaceIndexOrder {
    bool operator()(const VELPolyFace2D* iA, const VELPolyFace2D* iB) const;
  };
  using AllZoneFromFace_t = std::map<VELPolyFace2D*, HitSet_t, FaceIndexOrder>;
  using AllPts2dFromFace_t = std::map<VELPolyFace2D*, VELMathPoint2D, FaceIndexOrder>;
  /// One entry per cell that holds at least one pair, in ascending face index.
  using PairingResult_t = std::vector<std::pair<VELPolyFace2D*, std::deque<ExtendedZoneIdPair>>>;
  /// Orders pairs by their bottom hit only: bottom unique id, then bottom hit index.
  struct BottomHitOrder {
    bool operator()(const ExtendedZoneIdPair& iA, const ExtendedZoneIdPair& iB) const;
  };
  using ExtendedZoneIdPairAndCells_t = std::map<ExtendedZoneIdPair, std::vector<VELPolyFace2D*>, BottomHitOrder>;

  /// Refreshes m_ZoneProjections from m_ZonesById: one entry per zone holding its mesh, its
  /// projector dropped (made again by the run).
  void InitZoneProjections();
  /// Gives every entry of m_ZoneProjections that has a mesh and no projector a new vertical one.
  void CreateMissingProjections();
  /// Adds the border loops of each listed zone as one face of oPolygon (top zones' loops
  /// reversed), then overlays oPolygon on itself. 0; 1 for a zone without mesh (what was added
  /// stays); the overlay's code when it fails.
  VELKIBErrorTypes ComputeZonesOverlay(const std::deque<VELTORSupportZone::ZoneId>& iZones, VELPolyPolygon2D& oPolygon);
  /// Sets m_Raster over m_TrayBox2D (about sqrt(n) x sqrt(n) pixels for n projections) and fills
  /// oZidsByPixel with the pixels touched by each zone's bounding rectangle. Always 0; with no
  /// projection or an empty or flat tray the raster stays empty and the map empty.
  VELKIBErrorTypes RasterizeZonesOnTray(ZidsByPixel_t& oZidsByPixel);
  /// Inserts a hit into a hit set: the highest kept hit not more than m_ZTolerance above it is
  /// found by lower_bound; when it lies within m_ZTolerance the two cancel (the kept one is
  /// erased, the new one not inserted), otherwise the new hit is inserted in its place.
  void InsertHit(HitSet_t& ioHits, const ExtendedZoneId_t& iHit) const;
  /// The hits of the vertical line through iPoint on the zones registered in its pixel: bottom
  /// zones, zones of undefined type and the top zone iTopZoneID itself (other top zones are
  /// skipped). Lookups never insert.
  HitSet_t ProjectPointOnZones(const VELTORSupportZone::ZoneId& iTopZoneID, const VELMathPoint2D& iPoint,
                               const ZidsByPixel_t& iZidsByPixel) const;
  /// Pairs, from the highest hit down, each open top hit with the first bottom hit under it.
  static std::deque<ExtendedZoneIdPair> PairHitsOfCell(const HitSet_t& iHits);
  VELKIBErrorTypes AssociateFacesToZonesByInnerPointProjection(const VELTORSupportZone::ZoneId& iTopZoneID,
                                                               VELPolyPolygon2D* iPolygon,
                                                               const ZidsByPixel_t& iZidsByPixel,
                                                               AllZoneFromFace_t& oAllZoneFromFace,
                                                               AllPts2dFromFace_t& oAllPts2dFromFace,
                                                               const VELMathBox& iTopZone25DBox) const;
  /// The cells of the overlay under the top zone's box, each with the (top, bottom) pairs found
  /// by projecting its inner point. 0, or 1 for a null polygon.
  VELKIBErrorTypes SortAndMakePairsOfZonesInOverlayCells(const VELTORSupportZone::ZoneId& iTopZoneID,
                                                         VELPolyPolygon2D* iPolygon, const ZidsByPixel_t& iZidsByPixel,
                                                         const VELMathBox& iTopZone25DBox,
                                                         PairingResult_t& oPairingResult,
                                                         AllPts2dFromFace_t& oAllPts2dFromFace) const;
  /// Groups the cells of a pairing result by bottom hit, in result order.
  static void GroupCellsByZonePair(const PairingResult_t& iPairingResult, ExtendedZoneIdPairAndCells_t& oGroups);
  /// Sorts pairs by the centre of their top mesh's box (x, then y, then z), each centre computed
  /// once; a NaN coordinate orders after every number, so the order is total. Pairs whose top
  /// centres are equal are ordered by the centre of their bottom mesh's box the same way, so the
  /// order does not depend on which zone task finished first.
  static void SortResultPairs(std::vector<VELTORSupportZonePair>& ioPairs);

  /// Working state of a run, for the steps and their tests.
  const std::map<std::int32_t, VELTORSupportZone>& GetZonesById() const { return m_ZonesById; }
  /// Enters a zone into m_ZonesById (an id already present is left as it is) and its mesh into
  /// the input meshes.
  void EnterZone(const VELTORSupportZone& iZone);
  const ZoneProjections_t& GetZoneProjections() const { return m_ZoneProjections; }
  const VELKIBRaster& GetRaster() const { return m_Raster; }
  const VELMathBox2D& GetTrayBox2D() const { return m_TrayBox2D; }
  void SetTrayBox2D(const VELMathBox2D& iBox) { m_TrayBox2D = iBox; }
  VELPolyPolygon2D* GetBottomsOverlaidPolygon2D() const { return m_BottomsOverlaidPolygon2D.get(); }
  /// Clears the per-run state (zone map, input meshes, projections, both overlays' source, the
  /// raster) so that a second run starts clean; the result pairs are kept.
  void ClearRunState();
  /// Cuts the pairs a task found in the cells of its overlay and appends the checked ones to the
  /// result under m_Mutex (bottom meshes flipped first with orientation convention 0). 0; 1 for a
  /// missing overlay; 37 when a thin-face removal fails (nothing of the call reaches the result).
  /// iAllPts2dFromFace is accepted and not read.
  VELKIBErrorTypes CutZones(VELPolyPolygon2D* iOverlayPolygon, const PairingResult_t& iPairingResult,
                            AllPts2dFromFace_t& iAllPts2dFromFace);
  /// True when neither mesh has a non-manifold vertex (their positions go into the reports).
  static bool CheckManifold(const VELIPolyMesh& iTop, const VELIPolyMesh& iBottom, const std::string& iName,
                            BodyCheckReport_t& ioTopReport, BodyCheckReport_t& ioBottomReport);
  /// True when both meshes, each as a one-face body, pass the geometric check.
  static bool CheckIsVelBodyReady(VELIPolyMesh& iTop, VELIPolyMesh& iBottom, const std::string& iName,
                                  BodyCheckReport_t& ioTopReport, BodyCheckReport_t& ioBottomReport,
                                  const VELTolerance& iTolerance);
  /// True when the borders of the flipped meshes match and the volume built between them passes
  /// the geometric check; no volume is a failure. The meshes are flipped back on every path.
  static bool CheckIsMatchBorderAndVolume(VELIPolyMesh& ioTop, VELIPolyMesh& ioBottom, const std::string& iName,
                                          BodyCheckReport_t& ioReport, double iVolumeTolerance,
                                          unsigned char iMergeFace, const VELTolerance& iTolerance);
  /// The model tolerance of the checks of the current run: _NVTolerance, or the process-wide
  /// default when it is null (the run warns once).
  const VELTolerance& GetCheckTolerance() const;
  /// Whether the progress is told after iProcessed of iTotal tasks: every 5 tasks and at the last.
  static bool IsProgressReported(std::uint32_t iProcessed, std::uint32_t iTotal);

  /// Shrinks the polygon by the inward offset ioOffset (sag ioSag); each refused offset is
  /// retried 0.01 larger (sag half of it, at most 0.1) until one is accepted (true) or the offset
  /// exceeds half the diagonal of the polygon's box (false: nothing can remain). The offset and
  /// sag tried last stay in ioOffset and ioSag.
  static bool ReduceIntersection(VELPolyPolygon2D& ioIntersection, double& ioOffset, double& ioSag);
  /// Adds one isolated vertex per defect point of the report (its xy), in the report's order.
  static void AddCheckPointsToPolygon(const BodyCheckReport_t& iReport, VELPolyPolygon2D& ioPolygon,
                                      const VELIPolyMesh* iMesh);

private:
  struct CutterShrinkState;
  struct CutPairCheck;
  /// Copies the cut pieces and runs the checks on them, stopping at the first that fails.
  bool CheckCutPair(const rpl::SharedPtr<VELIPolyMesh>& iTopCut, const rpl::SharedPtr<VELIPolyMesh>& iBottomCut,
                    const std::string& iBaseName, CutPairCheck& oCheck) const;
  /// Appends the pair of new zones made of the cut pieces, both generated by the cutter.
  void MakeZonePair(const rpl::SharedPtr<VELIPolyMesh>& iTopCut, const rpl::SharedPtr<VELIPolyMesh>& iBottomCut,
                    const ExtendedZoneId_t& iTopHit, const ExtendedZoneId_t& iBottomHit,
                    std::shared_ptr<VELPolyPolygon2D> iCutter, std::vector<VELTORSupportZonePair>& ioNewPairs) const;
  /// Shrinks a cutter whose pieces failed a check and puts the faces left to the front of the
  /// queue. The caller holds m_Mutex.
  void ShrinkInvalidCutter(const VELPolyPolygon2D& iCutter, const VELIPolyMesh& iTopMesh,
                           const VELIPolyMesh& iBottomMesh, const VELIPolyMesh& iTopCut,
                           const VELIPolyMesh& iBottomCut, const CutPairCheck& iCheck, const std::string& iBaseName,
                           int iOrientation, CutterShrinkState& ioShrink,
                           std::deque<std::shared_ptr<VELPolyPolygon2D>>& ioCutters) const;
  /// Counts a finished zone task and tells the progress; under m_Mutex.
  void CountProcessedZone(bool iFailed);
  /// Enters every input top zone into m_ZonesById: split into pieces when it overlaps itself
  /// (unless the split is switched off), each piece or unsplit zone cleaned of tangencies with the
  /// bottom zones the cleaner holds.
  void EnterTopZones(VELTORZoneTangencyCleaner& ioCleaner);
  /// The top mesh cleaned of its tangencies with the bottom zones (the mesh itself when nothing is
  /// removed or when the cleaning gives nothing).
  rpl::SharedPtr<VELIPolyMesh> CleanTopZoneTangency(VELTORZoneTangencyCleaner& ioCleaner, VELIPolyMesh& iTopMesh);
  /// Heals the input zones, or warns when there is no model tolerance.
  void HealZones(std::vector<VELTORSupportZone>& ioTops, std::vector<VELTORSupportZone>& ioBottoms);
  /// The xy box of the meshes of m_ZonesById, inflated by 1 (empty without a mesh).
  VELMathBox2D ComputeTrayBox() const;

public:

private:
  bool IsHigherBeyondZTolerance(const ExtendedZoneId_t& iA, const ExtendedZoneId_t& iB) const;

  ExtendedZoneIdOrder_t m_ExtendedZoneIdOrder;
  /// Every bottom zone and top zone (or top-zone piece) of a run, by unique id.
  std::map<std::int32_t, VELTORSupportZone> m_ZonesById;
  VELKIBPerfo* m_Spy = nullptr;  ///< borrowed; null: no timers
  /// Guards m_ResultPairs and the progress step of the zone tasks.
  std::mutex m_Mutex;
  std::int32_t m_InstanceNumber;
  std::atomic<std::uint64_t> m_nbProcessedZones{0};
  std::vector<VELTORSupportZone> m_InputTopZones;
  std::vector<VELTORSupportZone> m_InputBottomZones;
  /// The meshes of the zones a run entered into m_ZonesById before its repairs; the repairs give
  /// zones new meshes owned by the zones alone.
  std::set<VELIPolyMesh*> m_InputMeshes;
  std::vector<VELTORSupportZonePair> m_ResultPairs;
  const VELTolerance* _NVTolerance;  ///< borrowed
  double m_ThinnessTol = 0.01;
  double m_AreaTol = 0.1;
  double m_TangencyTol = 0.1;
  double m_ZTolerance = kDefaultZTolerance;
  double m_CutterOffset = 0.0;
  std::unique_ptr<VELPolyPolygon2D> m_BottomsOverlaidPolygon2D;  ///< the 2D overlay of the bottom zones
  VELMathBox2D m_TrayBox2D;                                      ///< xy box of the run's zones, inflated
  bool m_UseParallel;
  rpl::SharedPtr<VELProgressCallback> m_ProgressCallback;  ///< one counted reference, or null
  bool m_LimitedCheck = false;
  double m_SupportVolumeTol = 0.001;
  unsigned char m_SupportVolumeMergeFace = 0;
  double m_HealTolerance = 0.1;
  bool m_HealInput = false;
  bool m_HealOutput = false;

  // ---- Overlay, raster, pairing, cutting and zone tasks of a run ---------------------------
  friend class VELKIBTaskComputeZoneQIN;
  ZoneProjections_t m_ZoneProjections;  ///< one entry per zone of the run, in zone-id order
  std::uint32_t m_NbTasks = 0;          ///< zone tasks of the current run, the progress total
  std::uint32_t m_NbFailedTasks = 0;    ///< dispatchings that failed; guarded by m_Mutex
  const VELTolerance* m_CheckTolerance = nullptr;  ///< borrowed; set at the start of each run
  VELKIBRaster m_Raster;                ///< the raster of the tray; empty until a run sets it
};
