#pragma once
/// A k-d tree over a fixed list of 3D points: nearest point and points within a distance.
///
/// Units/frame: those of the points.
/// Parameter (constructor): iLeafSize, the largest number of points in a leaf (>= 1; values
///   below 1 are read as 1); it changes the speed, never an answer.
/// Decisions: exact (filtered predicates comparing squared distances); ties between equally
///   near points go to the lower index. The boxes of the nodes only prune (widened filters).
/// Preconditions (constructor): finite points; otherwise the tree is invalid (IsValid false, one
///   error line) and every query answers nothing.
/// Outputs: GetPoint(i) is the i-th point given, in the given order (indices from 0);
///   FindNearest gives the index of the nearest point (-1 for an empty or invalid tree);
///   FindWithin the indices of the points within the distance (closed), ascending.
/// Ownership: the tree keeps its own copy of the points.
/// Thread-safety: immutable after construction; queries may run on any number of threads.
/// Cost: O(n log n) to build; about O(log n) per nearest query; memory O(n).
#include <vector>

#include "math/VELMathPoint.h"

class VEL3DPointSetKDTree {
public:
  explicit VEL3DPointSetKDTree(const std::vector<VELMathPoint>& iPoints, int iLeafSize = 10);

  bool IsValid() const { return m_Valid; }
  int GetNbPoints() const { return static_cast<int>(m_Points.size()); }
  const VELMathPoint& GetPoint(int iIndex) const { return m_Points[iIndex]; }
  const std::vector<VELMathPoint>& GetPoints() const { return m_Points; }

  /// The index of the nearest point to iQuery, or -1.
  int FindNearest(const VELMathPoint& iQuery) const;
  /// The indices of the points within iDistance (>= 0) of iQuery, ascending.
  void FindWithin(const VELMathPoint& iQuery, double iDistance, std::vector<int>& oIndices) const;

private:
  struct Node {
    double m_Low[3], m_High[3];
    int m_Begin = 0, m_End = 0;
    int m_Left = -1, m_Right = -1;
  };
  int Build(int iBegin, int iEnd);

  std::vector<VELMathPoint> m_Points;
  std::vector<int> m_Order;
  std::vector<Node> m_Nodes;
  int m_LeafSize;
  bool m_Valid = true;
};
