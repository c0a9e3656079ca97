#pragma once
/// Follows, while the Boolean operator edits the result polygon, what became of every operator
/// bar fed for an operand boundary bar: the sets of result bars lying on it ("bars to follow").
///
/// Callbacks (every one returns S_OK; with the verbose flag each first writes "Passage dans "
/// and its qualified name on the host output):
/// - PrepareToRemoveBar(bar): the bar leaves every set holding it;
/// - ReactToSplitBar(bar, vertex, newBar): every set holding the bar gets the new bar too;
/// - PrepareToMergeBars(kept, removed): in every set holding the removed bar, it is replaced by
///   the kept one;
/// - PrepareToMergeVertices(kept, removed): the attached operand-vertex map (when given) sends
///   every operand vertex of the removed vertex to the kept one; then in every set the first bar
///   (in the set's order) joining the kept and the removed vertex leaves the set (it collapses).
/// A reverse index (result bar -> sets holding it, result vertex -> operand vertices) keeps
/// each callback proportional to what it changes.
#include <unordered_map>
#include <vector>

#include "VELKIBPolySymmetricDiffOperator.h"
#include "polygon2d/VELPolyPolygonObserver2D.h"

class VELKIBPolySymmetricDiffObserver : public VELPolyPolygonObserver2D {
public:
  using BarsToFollow = VELKIBPolySymmetricDiffOperator::BarsToFollow;
  using InputToCopyVertexMap = VELKIBPolySymmetricDiffOperator::InputToCopyVertexMap;

  /// ioVertexMap may be null (the map is then not kept up to date).
  VELKIBPolySymmetricDiffObserver(bool iVerbose, InputToCopyVertexMap* ioVertexMap);
  ~VELKIBPolySymmetricDiffObserver() override;

  /// Starts following iBar: the set of key iKey gets iBar (the set is made when missing).
  void Follow(VELPolyBar2D* iKey, VELPolyBar2D* iBar);
  void Reserve(std::size_t iNbKeys);
  const BarsToFollow& GetBarsToFollow() const { return m_BarsToFollow; }

  HRESULT PrepareToRemoveBar(VELPolyBar2D* iBar) override;
  HRESULT PrepareToMergeVertices(VELPolyVertex2D* iKept, VELPolyVertex2D* iRemoved) override;
  HRESULT ReactToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex, VELPolyBar2D* iNewBar) override;
  HRESULT PrepareToMergeBars(VELPolyBar2D* iKept, VELPolyBar2D* iRemoved) override;

private:
  void Unfollow(VELPolyBar2D* iKey, VELPolyBar2D* iBar);
  void Trace(const char* iCallback) const;

  bool m_Verbose;
  BarsToFollow m_BarsToFollow;
  /// Result bar -> keys of the sets holding it.
  std::unordered_map<VELPolyBar2D*, std::vector<VELPolyBar2D*>> m_KeysOfBar;
  InputToCopyVertexMap* m_VertexMap;
  /// Result vertex -> the operand vertices mapped to it; built at the first vertex merge.
  std::unordered_map<VELPolyVertex2D*, std::vector<const VELPolyVertex2D*>> m_OperandVertices;
  bool m_OperandVerticesBuilt = false;
};
