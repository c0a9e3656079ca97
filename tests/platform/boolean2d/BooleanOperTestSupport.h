#pragma once
// Small fixtures of the Boolean operator's tests: operands fed as squares or point lists, an
// observer that records the events on the result polygon, and checks of the result's shape.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boolean2d/VELPolyBooleanOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace booltest {

using Points = std::vector<VELMathPoint2D>;

inline Points Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

/// Feeds one closed loop as a face of the operand (a new face unless iSameFace).
inline void FeedLoop(VELPolyBooleanOper2D& ioOperator, int iOperand, const Points& iPoints, bool iSameFace = false,
                     std::vector<VELPolyBar2D*>* oBars = nullptr) {
  if (!iSameFace) ioOperator.BeginFace(iOperand);
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : iPoints) {
    VELPolyVertex2D* v = nullptr;
    ioOperator.AddVertex(iOperand, p, v);
    vertices.push_back(v);
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    VELPolyBar2D* bar = nullptr;
    ioOperator.AddBar(iOperand, vertices[i], vertices[(i + 1) % vertices.size()], 1, bar);
    if (oBars) oBars->push_back(bar);
  }
}

/// Counts every event of the result polygon and follows each fed bar to the result bars lying
/// on it (the way the library's callers track boundary pieces).
class EventRecorder : public VELPolyPolygonObserver2D {
public:
  void Follow(VELPolyBar2D* iBar) { m_Pieces[iBar].insert(iBar); }

  HRESULT PrepareToRemoveBar(VELPolyBar2D* iBar) override {
    ++m_Removals;
    for (auto& [bar, pieces] : m_Pieces) pieces.erase(iBar);
    return S_OK;
  }
  HRESULT ReactToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D*, VELPolyBar2D* iNewBar) override {
    ++m_Splits;
    for (auto& [bar, pieces] : m_Pieces)
      if (pieces.count(iBar)) pieces.insert(iNewBar);
    return S_OK;
  }
  HRESULT PrepareToMergeBars(VELPolyBar2D* iKept, VELPolyBar2D* iRemoved) override {
    ++m_BarMerges;
    for (auto& [bar, pieces] : m_Pieces)
      if (pieces.erase(iRemoved)) pieces.insert(iKept);
    return S_OK;
  }
  HRESULT PrepareToMergeVertices(VELPolyVertex2D*, VELPolyVertex2D*) override {
    ++m_VertexMerges;
    return S_OK;
  }
  HRESULT PrepareToRemoveVertex(VELPolyVertex2D*) override {
    ++m_VertexRemovals;
    return S_OK;
  }

  int m_Removals = 0, m_Splits = 0, m_BarMerges = 0, m_VertexMerges = 0, m_VertexRemovals = 0;
  std::map<VELPolyBar2D*, std::set<VELPolyBar2D*>> m_Pieces;
};

class CrossingRecorder : public VELPolyPolygonSplitBarsObserver2D {
public:
  HRESULT ReactToSplitBars(VELPolyBar2D* iA, VELPolyBar2D* iB, VELPolyVertex2D* iVertex) override {
    m_Crossings.push_back({iA, iB, iVertex});
    return S_OK;
  }
  struct Crossing {
    VELPolyBar2D* A;
    VELPolyBar2D* B;
    VELPolyVertex2D* Vertex;
  };
  std::vector<Crossing> m_Crossings;
};

/// Records the classification of each result face as "in0 in1" text.
class ClassificationRecorder : public VELPolyBooleanOper2D::Observer {
public:
  HRESULT ClassifyFace(VELPolyFace2D* iFace, bool iInside0, bool iInside1) override {
    m_Classes[iFace] = {iInside0, iInside1};
    return S_OK;
  }
  std::multiset<std::string> Texts() const {
    std::multiset<std::string> texts;
    for (const auto& [face, c] : m_Classes) texts.insert(std::string(c.first ? "A" : "-") + (c.second ? "B" : "-"));
    return texts;
  }
  std::map<VELPolyFace2D*, std::pair<bool, bool>> m_Classes;
};

/// The signed area of a loop in doubles (small fixtures: exact enough for a test).
inline double SignedArea(const VELPolyLoop2D* iLoop) {
  double area = 0;
  VELPolyBarUse2D* use = iLoop->GetFirstUse();
  for (int i = 0; i < iLoop->GetNbBars(); ++i, use = use->GetNext()) {
    const VELMathPoint2D& s = use->GetStartVertex()->GetPosition();
    const VELMathPoint2D& t = use->GetEndVertex()->GetPosition();
    area += s.x * t.y - t.x * s.y;
  }
  return area / 2;
}

/// Every face's outer loop turns as iOrientation says (+1 counter-clockwise) and its inner
/// loops the other way.
inline bool LoopsFollowOrientation(const VELPolyPolygon2D& iPolygon, int iOrientation) {
  for (VELPolyFaceIter2D faces(iPolygon, 0); faces.Current(); faces.Next()) {
    bool outer = true;
    for (VELPolyLoop2D* loop = faces.Current()->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
      const double area = SignedArea(loop) * iOrientation;
      if (outer ? area <= 0 : area >= 0) return false;
      outer = false;
    }
  }
  return true;
}

}  // namespace booltest

#include <algorithm>
#include <cmath>
#include <random>

namespace booltest {

/// A random rectangle or triangle (counter-clockwise) on the integer grid [0, iGrid]^2: coarse,
/// so that shared edges, collinear overlaps and vertices on bars are frequent.
inline Points RandomShape(std::mt19937& ioRandom, int iGrid) {
  std::uniform_int_distribution<int> coordinate(0, iGrid);
  for (;;) {
    if (ioRandom() % 2) {
      int x0 = coordinate(ioRandom), x1 = coordinate(ioRandom), y0 = coordinate(ioRandom), y1 = coordinate(ioRandom);
      if (x0 == x1 || y0 == y1) continue;
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      return Square(x0, y0, x1, y1);
    }
    VELMathPoint2D a(coordinate(ioRandom), coordinate(ioRandom)), b(coordinate(ioRandom), coordinate(ioRandom)),
        c(coordinate(ioRandom), coordinate(ioRandom));
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);  // exact: small integers
    if (cross == 0) continue;
    return cross > 0 ? Points{a, b, c} : Points{a, c, b};
  }
}

/// Distance from p to the segment ab, in doubles (a check of tests, not a predicate).
inline double DistanceToSegment(const VELMathPoint2D& p, const VELMathPoint2D& a, const VELMathPoint2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace booltest
