#pragma once
/// Heights of the vertices that a 2D Boolean or overlay makes where bars cross.
#include <map>
#include <unordered_map>

#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonObserver2D.h"

namespace VELTORWireSupportCommon {

inline double HeightOf(const std::map<int, double>& iMapZ, const VELPolyVertex2D* iVertex) {
  const auto it = iMapZ.find(iVertex->GetIndex());
  return it == iMapZ.end() ? 0.0 : it->second;
}

/// Interpolates heights at the crossings a Boolean makes: each split of an operand bar gives the
/// new vertex the height along the bar as fed (its two operand ends); a vertex split from
/// several bars gets the average. Merged operand vertices are recorded so that vertex maps can
/// name the vertex kept.
class CrossingHeightObserver : public VELPolyPolygonObserver2D {
public:
  explicit CrossingHeightObserver(const std::map<int, double>& iOperandHeights) : m_OperandHeights(iOperandHeights) {}

  HRESULT PrepareToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex) override {
    auto it = m_FedEnds.find(iBar);
    if (it == m_FedEnds.end()) it = m_FedEnds.emplace(iBar, Ends{iBar->GetStartVertex(), iBar->GetEndVertex()}).first;
    m_Pending = it->second;
    if (m_OperandHeights.count(iNewVertex->GetIndex())) return S_OK;
    const VELMathPoint2D& s = it->second.m_Start->GetPosition();
    const VELMathPoint2D& e = it->second.m_End->GetPosition();
    const double length = s.DistanceTo(e);
    const double t = length > 0.0 ? s.DistanceTo(iNewVertex->GetPosition()) / length : 0.0;
    const double zs = HeightOf(m_OperandHeights, it->second.m_Start);
    const double ze = HeightOf(m_OperandHeights, it->second.m_End);
    Sum& sum = m_Crossings[iNewVertex->GetIndex()];
    sum.m_Total += zs + (ze - zs) * t;
    ++sum.m_Count;
    return S_OK;
  }
  HRESULT ReactToSplitBar(VELPolyBar2D*, VELPolyVertex2D*, VELPolyBar2D* iNewBar) override {
    m_FedEnds[iNewBar] = m_Pending;
    return S_OK;
  }
  HRESULT PrepareToMergeVertices(VELPolyVertex2D* iKept, VELPolyVertex2D* iRemoved) override {
    m_MergedInto[iRemoved->GetIndex()] = iKept->GetIndex();
    return S_OK;
  }

  void AddCrossingHeights(std::map<int, double>& ioHeights) const {
    for (const auto& [index, sum] : m_Crossings) ioHeights[index] = sum.m_Total / sum.m_Count;
  }
  /// The vertex kept for an operator vertex (itself when it was not merged).
  int Kept(int iIndex) const {
    for (auto it = m_MergedInto.find(iIndex); it != m_MergedInto.end(); it = m_MergedInto.find(iIndex)) iIndex = it->second;
    return iIndex;
  }

private:
  struct Ends {
    VELPolyVertex2D* m_Start = nullptr;
    VELPolyVertex2D* m_End = nullptr;
  };
  struct Sum {
    double m_Total = 0.0;
    int m_Count = 0;
  };
  const std::map<int, double>& m_OperandHeights;
  std::unordered_map<const VELPolyBar2D*, Ends> m_FedEnds;
  Ends m_Pending;
  std::map<int, Sum> m_Crossings;
  std::map<int, int> m_MergedInto;
};

}  // namespace VELTORWireSupportCommon
