#pragma once
/// The Z intervals of a powder-bed scenario: every laser trajectory melts the slab
/// [z + tool lower offset, z + tool upper offset] (z its plane's height); the slabs of all
/// trajectories are overlaid in 1D, so that each Z interval carries the ids of the layers whose
/// slabs cover it. Gaps: a stretch of 0.001 mm or more between slabs, covered by none, is a Z
/// interval of its own without layer id (an empty layer of the stack, where nothing is melted);
/// then intervals shorter than 0.001 mm are removed and every remaining gap, shorter than
/// 0.001 mm, is closed by raising the interval below it to the next one.
///
/// Build: lazy, by the first building query (`GetAllZIntervals`, `GetNbZIntervals`,
///   `GetPowderBedTrajectoriesFromZInterval`); it takes the trajectories whose manufacturing mode
///   is 1 and additive type 0, with a laser tool (VELTORPBLaserTool::IsLaserTool). It succeeds
///   once; later changes of the scenario are not seen. Without a scenario nothing is built (count
///   0) and every building query tries again. The overlay's std::runtime_error
///   ("unable to match interval end points !!!", for a tool whose lower offset is above its upper
///   offset) passes to the caller of the query, the manager staying unbuilt.
/// Units: mm. Intervals are ascending and contiguous once built; indices are 0-based.
/// Ownership: holds one counted reference on the scenario (may be null) for its lifetime
///   (rpl::SharedPtr).
/// Thread-safety: none; the lazy build mutates the manager: one thread at a time.
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VELTORInterval1D.h"
#include "scenario/VELKIBPowderBedScenario.h"

class VELTORSPowderBedLayerManager {
public:
  using ZInterval = VELTORDecoratedInterval1D<unsigned int, double>;
  using Interval = VELTORAbstractInterval1D<double>;

  /// A run of Z intervals: [m_First, m_Last). For `GetZIntervalsOfLayers` the intervals are
  /// copies held in m_Storage; for `GetAllZIntervals` they are the manager's own (valid while the
  /// manager lives) and m_Storage is empty. Move-only, so the pointers stay valid.
  struct ZIntervalRange {
    std::uint64_t m_Cursor = 0;
    const ZInterval* m_First = nullptr;
    const ZInterval* m_Last = nullptr;
    std::vector<ZInterval> m_Storage;
    VELKIBPowderBedScenario* m_Scenario = nullptr;
    const VELTORSPowderBedLayerManager* m_Manager = nullptr;

    ZIntervalRange() = default;
    ZIntervalRange(ZIntervalRange&&) noexcept = default;
    ZIntervalRange& operator=(ZIntervalRange&&) noexcept = default;
    ZIntervalRange(const ZIntervalRange&) = delete;
    ZIntervalRange& operator=(const ZIntervalRange&) = delete;
    std::size_t size() const { return static_cast<std::size_t>(m_Last - m_First); }
    const ZInterval* begin() const { return m_First; }
    const ZInterval* end() const { return m_Last; }
  };

  explicit VELTORSPowderBedLayerManager(VELKIBPowderBedScenario* iScenario);
  virtual ~VELTORSPowderBedLayerManager();
  VELTORSPowderBedLayerManager(const VELTORSPowderBedLayerManager&) = delete;
  VELTORSPowderBedLayerManager& operator=(const VELTORSPowderBedLayerManager&) = delete;

  /// Z range of layer iLayerID from its trajectories (every tool entry of the scenario's
  /// `GetTrajectoriesOfLayer`), without the built intervals: 1 without a scenario, else the
  /// scenario's code; on 0, oInterval is [min(lower + z), max(upper + z)], or [largest double,
  /// lowest double] (empty) for a layer without trajectories. Does not build.
  virtual unsigned int GetZIntervalOfLayer(unsigned int iLayerID, Interval& oInterval) const;
  /// Copies of the intervals holding at least one of the layers, each once, in ascending order.
  /// Does not build (empty before the build).
  virtual ZIntervalRange GetZIntervalsOfLayers(const std::unordered_set<unsigned int>& iLayerIDs) const;
  /// The manager's intervals, not copied. Builds.
  virtual ZIntervalRange GetAllZIntervals();
  /// Indices of the intervals whose ids hold iLayerID. Does not build (empty before the build).
  virtual std::set<unsigned int> GetZIntervalIndicesOfLayer(unsigned int iLayerID) const;
  /// Bounds of the intervals of `GetZIntervalIndicesOfLayer`, in ascending index order.
  virtual std::vector<Interval> GetZIntervalsOfLayer(unsigned int iLayerID) const;
  /// Bounds of interval iIndex; an index outside [0, count) gives [0, 0] and an error line.
  /// Does not build.
  virtual Interval GetZInterval(int iIndex) const;
  /// Index of the first interval with both bounds equal to iInterval's, or -1. Does not build.
  virtual int GetZIntervalIndex(const Interval& iInterval) const;
  /// Number of intervals. Builds.
  virtual std::uint64_t GetNbZIntervals();
  /// The powder-bed trajectories of the layers of the intervals met by iInterval (those equal to
  /// it, and those it intersects strictly, each of the latter announced by a warning line),
  /// grouped by laser tool: for each gathered layer id in ascending order, the scenario's
  /// `GetTrajectoriesOfLayer`, keeping the laser tools and the powder-bed trajectories. Returns
  /// 0, or 1 when a layer query failed or a tool or a trajectory was missing or failed its checks
  /// (those are left out and the walk goes on). Builds.
  virtual unsigned int GetPowderBedTrajectoriesFromZInterval(const Interval& iInterval,
                                                             VELTORPBTrajectoriesByTool& oTrajectories);

  bool IsBuilt() const { return m_IsBuilt; }

private:
  void ComputeZIntervals();

  std::vector<ZInterval> m_ZIntervals;
  std::unordered_map<unsigned int, std::vector<const ZInterval*>> m_LayerToZIntervals;
  bool m_IsBuilt = false;
  rpl::SharedPtr<VELKIBPowderBedScenario> m_Scenario;
};
