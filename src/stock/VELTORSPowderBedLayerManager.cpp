/*
 * Turns the laser slabs of a scenario into one ascending stack of Z intervals and answers queries
 * between layers and intervals in both directions. ComputeZIntervals fills the interval vector,
 * then a map from layer id to pointers into that vector, and sets the built flag last. The
 * non-const queries trigger this build themselves, while the const ones read whatever is there, so
 * a caller that needs their answers must run a building query first. GetZIntervalOfLayer stands
 * apart: it asks the scenario directly and uses none of the built state.
 */
#include "VELTORSPowderBedLayerManager.h"

#include <algorithm>
#include <limits>

#include "VELTOROverlay1D.h"
#include "VELTORSPowderBedReportLines.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

constexpr double kMinZIntervalLength = 0.001;  // mm: thinner overlaps of slabs are noise

// The tool of trajectory iIndex when the trajectory is a powder-bed one melted by a laser tool.
VELTORPBLaserTool* GetLaserToolOfPowderBedTrajectory(const VELKIBPowderBedScenario& iScenario, int iIndex,
                                                     VELTORPowderBedTrajectory*& oTrajectory) {
  // Cleared first so that the null test below holds even if the lookup writes nothing. A null
  // return can still leave oTrajectory set, when only the tool check failed, so callers must test
  // the returned tool.
  oTrajectory = nullptr;
  iScenario.GetTrajectory(iIndex, oTrajectory);
  if (!oTrajectory || !oTrajectory->IsPowderBedTrajectory()) return nullptr;
  VELTORPBLaserTool* tool = nullptr;
  iScenario.GetTool(iScenario.GetToolIdOfTrajectory(iIndex), tool);
  if (!tool || !tool->IsLaserTool()) return nullptr;
  return tool;
}

}  // namespace

VELTORSPowderBedLayerManager::VELTORSPowderBedLayerManager(VELKIBPowderBedScenario* iScenario) : m_Scenario(iScenario) {}

VELTORSPowderBedLayerManager::~VELTORSPowderBedLayerManager() = default;

void VELTORSPowderBedLayerManager::ComputeZIntervals() {
  if (!m_Scenario) return;
  VELTOROverlay1D<unsigned int, double> overlay;
  const int nbTrajectories = m_Scenario->GetNbTrajectories();
  // Trajectory indices of the scenario are 1-based and include the count itself, unlike the
  // 0-based Z interval indices.
  for (int i = 1; i <= nbTrajectories; ++i) {
    VELTORPowderBedTrajectory* trajectory = nullptr;
    const VELTORPBLaserTool* tool = GetLaserToolOfPowderBedTrajectory(*m_Scenario, i, trajectory);
    if (!tool) continue;
    const double z = trajectory->GetZ();
    // Each slab enters with its single layer id and the overlay merges the ids where slabs
    // overlap: layer 1 on [0, 0.06] and layer 2 on [0.04, 0.10] give [0, 0.04] with 1, [0.04,
    // 0.06] with 1 and 2, and [0.06, 0.10] with 2.
    overlay.m_Input.emplace_back(tool->GetLowerZOffset() + z, tool->GetUpperZOffset() + z,
                                 std::vector<unsigned int>{trajectory->GetLayerID()});
  }
  // Works on the local overlay, so an exception here leaves the members as they were.
  overlay.ComputeIntervals();
  // A stretch that no slab covers, kMinZIntervalLength or longer, is an empty layer of the
  // stack: it becomes a Z interval without layer id, so that nothing is melted across it.
  // Shorter gaps, and those left by removed short intervals, are closed as before.
  std::vector<ZInterval> gaps;
  // Compares each interval with its lower neighbour: [0, 0.05] followed by [0.08, 0.13] gives the
  // gap [0.05, 0.08]. Gaps are collected apart because inserting into m_Output here would shift
  // the indices being walked.
  for (std::size_t i = 1; i < overlay.m_Output.size(); ++i) {
    const double low = overlay.m_Output[i - 1].m_High, high = overlay.m_Output[i].m_Low;
    if (high - low >= kMinZIntervalLength) gaps.emplace_back(low, high, std::vector<unsigned int>{});
  }
  overlay.m_Output.insert(overlay.m_Output.end(), gaps.begin(), gaps.end());
  // The gaps were appended at the end; ascending order must be restored before short intervals are
  // removed and each remaining gap is closed against the next interval.
  std::stable_sort(overlay.m_Output.begin(), overlay.m_Output.end(),
                   [](const ZInterval& a, const ZInterval& b) { return a.m_Low < b.m_Low; });
  overlay.RemoveShortIntervals(kMinZIntervalLength);
  m_ZIntervals = std::move(overlay.m_Output);
  m_LayerToZIntervals.clear();
  for (const ZInterval& interval : m_ZIntervals) {
    // The map stores addresses of elements of m_ZIntervals, so it is filled only after the vector
    // has its final content. Any later insertion, removal or reordering there would invalidate
    // these pointers.
    for (unsigned int id : interval.m_Ids) m_LayerToZIntervals[id].push_back(&interval);
  }
  m_IsBuilt = true;
}

// No laser or powder-bed check is made here, so the range can be wider than the layer's built
// intervals.
unsigned int VELTORSPowderBedLayerManager::GetZIntervalOfLayer(unsigned int iLayerID, Interval& oInterval) const {
  if (!m_Scenario) return 1;
  VELTORPBTrajectoriesByTool trajectories;
  const int code = m_Scenario->GetTrajectoriesOfLayer(iLayerID, trajectories);
  // On failure oInterval keeps the caller's value.
  if (code != 0) return static_cast<unsigned int>(code);
  constexpr double kLargest = std::numeric_limits<double>::max();
  oInterval = Interval(kLargest, -kLargest);
  for (const auto& [tool, list] : trajectories) {
    if (!tool) continue;
    double zMin = kLargest, zMax = -kLargest;
    for (const VELTORPowderBedTrajectory* trajectory : list) {
      if (!trajectory) continue;
      zMin = std::min(zMin, trajectory->GetZ());
      zMax = std::max(zMax, trajectory->GetZ());
    }
    // With offsets -0.05 and 0.01 and heights 0.2 and 0.3, the range is [0.15, 0.31]. A tool
    // without trajectories leaves zMin and zMax at the extreme values, which do not change the
    // result.
    oInterval.m_Low = std::min(oInterval.m_Low, tool->GetLowerZOffset() + zMin);
    oInterval.m_High = std::max(oInterval.m_High, tool->GetUpperZOffset() + zMax);
  }
  return 0;
}

VELTORSPowderBedLayerManager::ZIntervalRange VELTORSPowderBedLayerManager::GetZIntervalsOfLayers(
    const std::unordered_set<unsigned int>& iLayerIDs) const {
  // Being a set, it also keeps an interval shared by several requested layers from being copied
  // twice.
  std::set<const ZInterval*> held;  // ascending addresses: ascending interval order
  for (unsigned int id : iLayerIDs) {
    const auto found = m_LayerToZIntervals.find(id);
    if (found != m_LayerToZIntervals.end()) held.insert(found->second.begin(), found->second.end());
  }
  ZIntervalRange range;
  range.m_Storage.reserve(held.size());
  for (const ZInterval* interval : held) range.m_Storage.push_back(*interval);
  // Taken once the storage is complete, since a growing vector may move its elements.
  range.m_First = range.m_Storage.data();
  range.m_Last = range.m_Storage.data() + range.m_Storage.size();
  range.m_Scenario = m_Scenario.Get();
  range.m_Manager = this;
  return range;
}

VELTORSPowderBedLayerManager::ZIntervalRange VELTORSPowderBedLayerManager::GetAllZIntervals() {
  if (!m_IsBuilt) ComputeZIntervals();
  ZIntervalRange range;
  range.m_First = m_ZIntervals.data();
  range.m_Last = m_ZIntervals.data() + m_ZIntervals.size();
  range.m_Scenario = m_Scenario.Get();
  range.m_Manager = this;
  return range;
}

std::set<unsigned int> VELTORSPowderBedLayerManager::GetZIntervalIndicesOfLayer(unsigned int iLayerID) const {
  std::set<unsigned int> indices;
  // Scans the vector instead of the layer map because the map holds addresses, not indices.
  for (std::size_t i = 0; i < m_ZIntervals.size(); ++i) {
    const std::vector<unsigned int>& ids = m_ZIntervals[i].m_Ids;
    if (std::find(ids.begin(), ids.end(), iLayerID) != ids.end()) indices.insert(static_cast<unsigned int>(i));
  }
  return indices;
}

std::vector<VELTORSPowderBedLayerManager::Interval> VELTORSPowderBedLayerManager::GetZIntervalsOfLayer(
    unsigned int iLayerID) const {
  std::vector<Interval> intervals;
  for (unsigned int index : GetZIntervalIndicesOfLayer(iLayerID)) intervals.push_back(GetZInterval(static_cast<int>(index)));
  return intervals;
}

VELTORSPowderBedLayerManager::Interval VELTORSPowderBedLayerManager::GetZInterval(int iIndex) const {
  if (iIndex < 0 || static_cast<std::size_t>(iIndex) >= m_ZIntervals.size()) {
    VEL_LOG_ERROR("Z interval index " << iIndex << " out of range [0, " << m_ZIntervals.size() << ")");
    return Interval(0.0, 0.0);
  }
  const ZInterval& interval = m_ZIntervals[static_cast<std::size_t>(iIndex)];
  return Interval(interval.m_Low, interval.m_High);
}

int VELTORSPowderBedLayerManager::GetZIntervalIndex(const Interval& iInterval) const {
  for (std::size_t i = 0; i < m_ZIntervals.size(); ++i) {
    // Exact comparison of doubles: pass bounds obtained from this manager, as recomputed ones may
    // differ in the last bit and give -1.
    if (m_ZIntervals[i].m_Low == iInterval.m_Low && m_ZIntervals[i].m_High == iInterval.m_High) return static_cast<int>(i);
  }
  return -1;
}

std::uint64_t VELTORSPowderBedLayerManager::GetNbZIntervals() {
  if (!m_IsBuilt) ComputeZIntervals();
  return m_ZIntervals.size();
}

unsigned int VELTORSPowderBedLayerManager::GetPowderBedTrajectoriesFromZInterval(
    const Interval& iInterval, VELTORPBTrajectoriesByTool& oTrajectories) {
  if (!m_IsBuilt) ComputeZIntervals();
  // A layer often spans several intervals; the set makes it queried once, so its trajectories are
  // not appended twice.
  std::set<unsigned int> layerIDs;
  for (const ZInterval& interval : m_ZIntervals) {
    const Interval bounds(interval.m_Low, interval.m_High);
    if (bounds == iInterval) {
      layerIDs.insert(interval.m_Ids.begin(), interval.m_Ids.end());
    } else if (iInterval.Intersects(bounds, true)) {
      // All trajectories of the layer are gathered, even if the requested interval meets only part
      // of its slab.
      layerIDs.insert(interval.m_Ids.begin(), interval.m_Ids.end());
      vel::stock::WritePlainLine("VELTORSPowderBedLayerManager::GetPowderBedTrajectoriesFromZInterval::<lambda_1>::operator ()", " warning : I inter J != I");
    }
  }
  if (!m_Scenario) return 0;
  unsigned int result = 0;
  for (unsigned int layerID : layerIDs) {
    VELTORPBTrajectoriesByTool ofLayer;
    if (m_Scenario->GetTrajectoriesOfLayer(layerID, ofLayer) != 0) {
      result = 1;
      continue;
    }
    for (const auto& [tool, list] : ofLayer) {
      if (!tool || !tool->IsLaserTool()) {
        result = 1;
        continue;
      }
      for (VELTORPowderBedTrajectory* trajectory : list) {
        if (!trajectory || !trajectory->IsPowderBedTrajectory()) {
          result = 1;
          continue;
        }
        // Appends to what the caller's map already holds; pass an empty map to get this interval's
        // trajectories alone.
        oTrajectories[tool].push_back(trajectory);
      }
    }
  }
  return result;
}
