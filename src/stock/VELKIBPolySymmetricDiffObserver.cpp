/*
 * Keeps, for each key bar, the set of bars to follow while a 2D polygon is edited. The relation is
 * held both ways, from key to bars and from bar to keys, and Follow and Unfollow change both sides
 * together, so a callback finds the keys concerned without scanning the sets. Splits, bar merges,
 * removals and vertex merges are turned into calls to these two. An optional vertex map is
 * redirected when vertices merge.
 */
#include "VELKIBPolySymmetricDiffObserver.h"
#include "VELTORSPowderBedReportLines.h"

#include <algorithm>

#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutput.h"

VELKIBPolySymmetricDiffObserver::VELKIBPolySymmetricDiffObserver(bool iVerbose, InputToCopyVertexMap* ioVertexMap)
    : m_Verbose(iVerbose), m_VertexMap(ioVertexMap) {}

VELKIBPolySymmetricDiffObserver::~VELKIBPolySymmetricDiffObserver() = default;

void VELKIBPolySymmetricDiffObserver::Reserve(std::size_t iNbKeys) {
  m_BarsToFollow.reserve(iNbKeys);
  m_KeysOfBar.reserve(iNbKeys);
}

// The reverse entry is added only when the bar is new to the set, so a key appears at most once in
// a bar's list; Unfollow relies on this when it erases a single entry.
void VELKIBPolySymmetricDiffObserver::Follow(VELPolyBar2D* iKey, VELPolyBar2D* iBar) {
  if (m_BarsToFollow[iKey].insert(iBar).second) m_KeysOfBar[iBar].push_back(iKey);
}

void VELKIBPolySymmetricDiffObserver::Unfollow(VELPolyBar2D* iKey, VELPolyBar2D* iBar) {
  const auto set = m_BarsToFollow.find(iKey);
  if (set == m_BarsToFollow.end() || set->second.erase(iBar) == 0) return;
  const auto keys = m_KeysOfBar.find(iBar);
  if (keys == m_KeysOfBar.end()) return;
  std::vector<VELPolyBar2D*>& list = keys->second;
  list.erase(std::find(list.begin(), list.end(), iKey));
  // Empty lists are dropped, so a bar found in m_KeysOfBar has at least one key. A key whose set
  // becomes empty keeps its entry in m_BarsToFollow.
  if (list.empty()) m_KeysOfBar.erase(keys);
}

void VELKIBPolySymmetricDiffObserver::Trace(const char* iCallback) const {
  if (m_Verbose) vel::stock::WritePlainLine("Passage dans ", iCallback);
}

HRESULT VELKIBPolySymmetricDiffObserver::PrepareToRemoveBar(VELPolyBar2D* iBar) {
  Trace("VELKIBPolySymmetricDiffObserver::PrepareToRemoveBar");
  const auto keys = m_KeysOfBar.find(iBar);
  if (keys == m_KeysOfBar.end()) return S_OK;
  // A copy is needed because Unfollow shrinks this very list and erases it once it is empty.
  const std::vector<VELPolyBar2D*> holders = keys->second;
  for (VELPolyBar2D* key : holders) Unfollow(key, iBar);
  return S_OK;
}

HRESULT VELKIBPolySymmetricDiffObserver::ReactToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D*, VELPolyBar2D* iNewBar) {
  Trace("VELKIBPolySymmetricDiffObserver::ReactToSplitBar");
  const auto keys = m_KeysOfBar.find(iBar);
  if (keys == m_KeysOfBar.end()) return S_OK;
  const std::vector<VELPolyBar2D*> holders = keys->second;
  // The split bar stays followed and the new one joins it: a set {b} becomes {b, n}.
  for (VELPolyBar2D* key : holders) Follow(key, iNewBar);
  return S_OK;
}

HRESULT VELKIBPolySymmetricDiffObserver::PrepareToMergeBars(VELPolyBar2D* iKept, VELPolyBar2D* iRemoved) {
  Trace("VELKIBPolySymmetricDiffObserver::PrepareToMergeBars");
  const auto keys = m_KeysOfBar.find(iRemoved);
  if (keys == m_KeysOfBar.end()) return S_OK;
  const std::vector<VELPolyBar2D*> holders = keys->second;
  for (VELPolyBar2D* key : holders) {
    Unfollow(key, iRemoved);
    // If the key already follows the kept bar, this adds nothing: {kept, removed} becomes {kept}.
    Follow(key, iKept);
  }
  return S_OK;
}

HRESULT VELKIBPolySymmetricDiffObserver::PrepareToMergeVertices(VELPolyVertex2D* iKept, VELPolyVertex2D* iRemoved) {
  Trace("VELKIBPolySymmetricDiffObserver::PrepareToMergeVertices");
  if (m_VertexMap) {
    // The reverse index is built once, at the first vertex merge, and then updated here, so the
    // vertex map must be filled before that.
    if (!m_OperandVerticesBuilt) {
      for (const auto& [operand, result] : *m_VertexMap) m_OperandVertices[result].push_back(operand);
      m_OperandVerticesBuilt = true;
    }
    const auto moved = m_OperandVertices.find(iRemoved);
    if (moved != m_OperandVertices.end()) {
      // The list is moved out and its entry erased before the lookup of iKept, which may insert,
      // so no iterator is held across that insertion.
      std::vector<const VELPolyVertex2D*> operands = std::move(moved->second);
      m_OperandVertices.erase(moved);
      std::vector<const VELPolyVertex2D*>& kept = m_OperandVertices[iKept];
      for (const VELPolyVertex2D* operand : operands) {
        (*m_VertexMap)[operand] = iKept;
        kept.push_back(operand);
      }
    }
  }
  // Bars joining the two vertices collapse: in each set holding some, the first (set order) goes.
  std::vector<VELPolyBar2D*> collapsing;
  for (VELPolyVertexBarIter2D bars(iRemoved); VELPolyBar2D* bar = bars.Current(); bars.Next())
    if (bar->GetOtherVertex(iRemoved) == iKept) collapsing.push_back(bar);
  if (collapsing.empty()) return S_OK;
  std::vector<VELPolyBar2D*> keys;
  for (VELPolyBar2D* bar : collapsing) {
    const auto holders = m_KeysOfBar.find(bar);
    if (holders != m_KeysOfBar.end()) keys.insert(keys.end(), holders->second.begin(), holders->second.end());
  }
  // A key that follows several collapsing bars is collected once for each. Removing duplicates
  // makes it lose one bar per merge: with c1 and c2 both collapsing, a set {c1, c2, d} becomes
  // {c2, d}.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (VELPolyBar2D* key : keys) {
    const VELKIBPolyBoundaryEdgeObserver::BarSet& set = m_BarsToFollow[key];
    const auto first = std::find_if(set.begin(), set.end(), [&](VELPolyBar2D* bar) {
      return std::find(collapsing.begin(), collapsing.end(), bar) != collapsing.end();
    });
    if (first != set.end()) Unfollow(key, *first);
  }
  return S_OK;
}
