// The point k-d tree and the 3D vertex partition: their distance decisions go through Epick's
// filtered comparison of squared distances; double box distances only prune, widened.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Exact_rational.h>
#include <CGAL/Interval_nt.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "spatial/VEL3DPointSetKDTree.h"
#include "spatial/VELPolySpatialPartitionOper.h"
#include "stream/VELLogLines.h"
#include "system/VELKIBErrorTypes.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;

/// Relative widening of the pruning distances: larger than their rounding by far.
constexpr double kPruneSlack = 1e-9;

// The doubles are passed to Epick's Point_3 unchanged, so the predicates that receive these points
// decide on the exact input coordinates.
Point3 ToPoint(const VELMathPoint& iPoint) { return Point3(iPoint.x, iPoint.y, iPoint.z); }
bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}
/// The sign of |p - q|^2 - r^2 in the number type NT.
template <class NT>
CGAL::Uncertain<CGAL::Sign> DistanceGapSign(const VELMathPoint& iP, const VELMathPoint& iQ, double iRadius) {
  // Each coordinate is converted to NT before the subtraction, so no rounding in double enters the
  // gap. With the interval type the sign may stay undecided; with the rational type it is exact.
  const NT dx = NT(iP.x) - NT(iQ.x), dy = NT(iP.y) - NT(iQ.y), dz = NT(iP.z) - NT(iQ.z), r = NT(iRadius);
  return CGAL::sign(dx * dx + dy * dy + dz * dz - r * r);
}
/// |p - q| <= r, decided exactly (interval filter, then rational arithmetic): a point exactly
/// at the distance is within, whatever the rounding of r * r.
bool IsWithin(const VELMathPoint& iP, const VELMathPoint& iQ, double iDistance) {
  {
    // Interval_nt<false> relies on its caller to set the FPU rounding mode, which this object does
    // and undoes at the closing brace. The inner block therefore ends before the rational
    // fallback, and the caller gets its own rounding mode back.
    CGAL::Protect_FPU_rounding<true> protect;
    const CGAL::Uncertain<CGAL::Sign> sign = DistanceGapSign<CGAL::Interval_nt<false>>(iP, iQ, iDistance);
    if (sign.is_certain()) return sign.make_certain() != CGAL::POSITIVE;
  }
  return DistanceGapSign<CGAL::Exact_rational>(iP, iQ, iDistance).make_certain() != CGAL::POSITIVE;
}
// Squared distance from the point to the nearest spot of the box, hence a lower bound, up to
// rounding, for every point inside it. An axis on which the point lies between the bounds adds
// nothing: for the box 0..1 on each axis and the point (3, 0.5, -2) the gaps are 2, 0 and 2,
// giving 8.
double SquaredBoxGap(const double iLow[3], const double iHigh[3], const VELMathPoint& iPoint) {
  double squared = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double gap = std::max({0.0, iLow[axis] - iPoint[axis], iPoint[axis] - iHigh[axis]});
    squared += gap * gap;
  }
  return squared;
}

}  // namespace

// ---- k-d tree -----------------------------------------------------------------------------

VEL3DPointSetKDTree::VEL3DPointSetKDTree(const std::vector<VELMathPoint>& iPoints, int iLeafSize)
    : m_Points(iPoints), m_LeafSize(std::max(1, iLeafSize)) {
  // The scan comes before any node is built because a NaN would break the ordering that Build
  // needs. One bad point rejects the whole set, and both queries test m_Valid first.
  for (std::size_t i = 0; i < m_Points.size(); ++i)
    if (!IsFinite(m_Points[i])) {
      VEL_LOG_ERROR("eKIBInvalidInput: point " << i << " is not finite");
      m_Valid = false;
      return;
    }
  // m_Order is a permutation of the point indices. Build rearranges only this list and nodes hold
  // ranges of it, so m_Points keeps the caller's order and the queries return the caller's
  // indices.
  m_Order.resize(m_Points.size());
  std::iota(m_Order.begin(), m_Order.end(), 0);
  if (!m_Points.empty()) Build(0, static_cast<int>(m_Points.size()));
}

// Builds the subtree over m_Order[iBegin, iEnd) and returns its node index. The slot is taken
// before the children are built, which puts the root at index 0, where both queries start. The
// node is filled as a local and stored last, since m_Nodes grows during the recursion and a
// reference into it might not survive.
int VEL3DPointSetKDTree::Build(int iBegin, int iEnd) {
  const int index = static_cast<int>(m_Nodes.size());
  m_Nodes.emplace_back();
  Node node;
  node.m_Begin = iBegin;
  node.m_End = iEnd;
  for (int axis = 0; axis < 3; ++axis) {
    node.m_Low[axis] = HUGE_VAL;
    node.m_High[axis] = -HUGE_VAL;
    for (int k = iBegin; k < iEnd; ++k) {
      node.m_Low[axis] = std::min(node.m_Low[axis], m_Points[m_Order[k]][axis]);
      node.m_High[axis] = std::max(node.m_High[axis], m_Points[m_Order[k]][axis]);
    }
  }
  // m_LeafSize is at least 1, so a split range has at least two entries and neither half is empty:
  // range 0..5 splits at 2 into two and three entries. Halving by count also ends the recursion
  // when all points coincide.
  if (iEnd - iBegin > m_LeafSize) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (node.m_High[a] - node.m_Low[a] > node.m_High[axis] - node.m_Low[axis]) axis = a;
    const int middle = iBegin + (iEnd - iBegin) / 2;
    // Only the partition around the middle is needed, not a full sort. Breaking coordinate ties by
    // index gives a strict total order, so which points go to each half is fully determined even
    // with duplicates.
    std::nth_element(m_Order.begin() + iBegin, m_Order.begin() + middle, m_Order.begin() + iEnd,
                     [this, axis](int a, int b) {
                       return m_Points[a][axis] != m_Points[b][axis] ? m_Points[a][axis] < m_Points[b][axis] : a < b;
                     });
    node.m_Left = Build(iBegin, middle);
    node.m_Right = Build(middle, iEnd);
  }
  m_Nodes[index] = node;
  return index;
}

// Depth-first search with an explicit stack. It returns the index of the nearest point, the lowest
// index among equally near ones, or -1 for an invalid or empty tree or a non-finite query.
int VEL3DPointSetKDTree::FindNearest(const VELMathPoint& iQuery) const {
  if (!m_Valid || m_Points.empty() || !IsFinite(iQuery)) return -1;
  int best = -1;
  double bestSquared = HUGE_VAL;  // a pruning bound only; the choice itself is exact
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& node = m_Nodes[stack.back()];
    stack.pop_back();
    // A box at the same distance as the best must still be opened, because it may hold an equally
    // near point with a lower index. With bestSquared 4, a box is skipped only when its gap
    // exceeds 4.000000004.
    if (best >= 0 && SquaredBoxGap(node.m_Low, node.m_High, iQuery) > bestSquared * (1.0 + kPruneSlack)) continue;
    if (node.m_Left < 0) {
      for (int k = node.m_Begin; k < node.m_End; ++k) {
        const int i = m_Order[k];
        if (best < 0) {
          best = i;
        } else {
          const CGAL::Comparison_result c =
              CGAL::compare_distance_to_point(ToPoint(iQuery), ToPoint(m_Points[i]), ToPoint(m_Points[best]));
          // Points arrive in tree order, not index order, so the tie rule has to be applied
          // explicitly for the result not to depend on the tree's shape.
          if (c == CGAL::SMALLER || (c == CGAL::EQUAL && i < best)) best = i;
        }
        const VELMathVector d = m_Points[best] - iQuery;
        bestSquared = d.x * d.x + d.y * d.y + d.z * d.z;
      }
      continue;
    }
    // Visit the nearer child first (pushed last).
    const double gapLeft = SquaredBoxGap(m_Nodes[node.m_Left].m_Low, m_Nodes[node.m_Left].m_High, iQuery);
    const double gapRight = SquaredBoxGap(m_Nodes[node.m_Right].m_Low, m_Nodes[node.m_Right].m_High, iQuery);
    // The stack is last in, first out. Reaching the nearer child first tightens bestSquared early
    // and lets more of the other side be pruned; the order affects cost, not the result.
    if (gapLeft <= gapRight) {
      stack.push_back(node.m_Right);
      stack.push_back(node.m_Left);
    } else {
      stack.push_back(node.m_Left);
      stack.push_back(node.m_Right);
    }
  }
  return best;
}

void VEL3DPointSetKDTree::FindWithin(const VELMathPoint& iQuery, double iDistance, std::vector<int>& oIndices) const {
  oIndices.clear();
  // Writing the test as !(iDistance >= 0.0) also rejects NaN, which iDistance < 0.0 would let
  // through. Zero is accepted and finds the points that coincide with the query.
  if (!m_Valid || m_Points.empty() || !IsFinite(iQuery) || !(iDistance >= 0.0) || !std::isfinite(iDistance)) return;
  // Used only to skip boxes; IsWithin decides each point. If the square overflows to infinity, no
  // box is skipped and the result is still right.
  const double bound = iDistance * iDistance * (1.0 + kPruneSlack);
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& node = m_Nodes[stack.back()];
    stack.pop_back();
    if (SquaredBoxGap(node.m_Low, node.m_High, iQuery) > bound) continue;
    if (node.m_Left < 0) {
      for (int k = node.m_Begin; k < node.m_End; ++k)
        if (IsWithin(iQuery, m_Points[m_Order[k]], iDistance)) oIndices.push_back(m_Order[k]);
      continue;
    }
    stack.push_back(node.m_Right);
    stack.push_back(node.m_Left);
  }
  std::sort(oIndices.begin(), oIndices.end());
}

// ---- 3D partition -------------------------------------------------------------------------

int VELPolySpatialPartitionOper::Init(const VELMathBox& iBox, int iNbCellsX, int iNbCellsY, int iNbCellsZ) {
  // Cleared before the base is asked, so a refused Init leaves m_Cells empty, the state that
  // AddVertex and GetVertices test for.
  m_Cells.clear();
  const int result = VELPolyBaseSpatialPartitionOper::Init(iBox, iNbCellsX, iNbCellsY, iNbCellsZ);
  if (result == eKIBNoError) m_Cells.resize(static_cast<std::size_t>(GetNbCells()));
  return result;
}


int VELPolySpatialPartitionOper::AddVertex(int iId, const VELMathPoint& iPosition) {
  if (m_Cells.empty() || iId <= 0 || !IsFinite(iPosition)) {
    VEL_LOG_ERROR("eKIBInvalidInput: partition vertex " << iId << (m_Cells.empty() ? " before Init" : ""));
    return eKIBInvalidInput;
  }
  // Clamping puts an outside position in a border cell, and GetCellRange clamps its ranges the
  // same way, so a query out there reaches that cell. The entry keeps the true position for the
  // exact test.
  const std::size_t cell = static_cast<std::size_t>(GetClampedCellIndex(iPosition));
  m_Cells[cell].push_back({iId, iPosition});
  return eKIBNoError;
}

int VELPolySpatialPartitionOper::AddVertices(const VELIPolySurface& iMesh, const std::vector<int>& iIds) {
  for (int id : iIds) {
    VELMathPoint position;
    if (FAILED(iMesh.GetVertexPosition(id, position))) {
      VEL_LOG_ERROR("eKIBInvalidInput: vertex " << id << " is not a vertex of the mesh");
      return eKIBInvalidInput;
    }
    // Vertices added before a refusal stay in the partition; nothing is rolled back.
    if (const int code = AddVertex(id, position); code != eKIBNoError) return code;
  }
  return eKIBNoError;
}

void VELPolySpatialPartitionOper::GetVertices(const VELMathPoint& iPoint, double iDistance, std::vector<int>& oIds,
                                              int iExcluded) const {
  oIds.clear();
  if (m_Cells.empty() || !IsFinite(iPoint) || !(iDistance >= 0.0) || !std::isfinite(iDistance)) return;
  int low[3], high[3];
  // The result can be ignored because the guard above has already excluded an empty grid and
  // non-finite input, the cases in which it is false.
  GetCellRange(iPoint, iDistance, low, high);
  for (int z = low[2]; z <= high[2]; ++z)
    for (int y = low[1]; y <= high[1]; ++y)
      for (int x = low[0]; x <= high[0]; ++x)
        for (const Entry& entry : m_Cells[GetCellNumber(x, y, z)])
          if (entry.m_Id != iExcluded && IsWithin(iPoint, entry.m_Position, iDistance)) oIds.push_back(entry.m_Id);
  std::sort(oIds.begin(), oIds.end());
  // An id added more than once has several entries, so it may be collected repeatedly. unique
  // removes only neighbours, hence the sort first.
  oIds.erase(std::unique(oIds.begin(), oIds.end()), oIds.end());
}
