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
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "VELTORComputeSupportZone.h"
#include "math/VELMathBox2D.h"

class VELPolyPolygon2D;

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
};
