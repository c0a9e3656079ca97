#pragma once
/// Clash test between two sets of body trees: finds the pairs of objects (one from each set)
/// that interfere, that is come within the linear tolerance of each other.
///
/// Units/frame: those of the trees (their placed triangles), mm.
/// Tolerance (constructor): GetLength() of the tolerance bounds the distance at which two
///   triangles interfere (distance <= tolerance: touching and crossing triangles included).
/// Decisions: exact (Epick's filtered predicates: triangle intersection, then the squared
///   distance between two triangles against the squared tolerance, itself rounded to double;
///   degenerate triangles are measured as the segments or points they reduce to). Filters only
///   part pairs that are certainly apart, never decide a contact: the trees' boxes (widened by
///   the rounding of their sums), the nodes' slabs along their mean normal (widened by a
///   rounding allowance 10^4 times the dot products' error bound), and the plane of one
///   triangle against the corners of the other in interval arithmetic.
/// Options (setters): SetGranularityLevel — kept for the caller, no effect (interference is
///   decided per triangle), default 0; SetComputeIntersectionCurves — kept, no curve is
///   computed (the clash records the interfering triangle pairs instead), default false;
///   SetStopAtFirstInterference — each clash records only its first interfering triangle pair
///   (in traversal order), default false; SetStopAtFirstClash — the run ends at the first pair
///   of objects that interferes, default false.
/// Preconditions (Run): both operands set (else E_POINTER, one error line); the tolerance's
///   length finite and >= 0 (else E_INVALIDARG, one error line).
/// Outputs (GetClashes): valid after Run returned S_OK: one clash per interfering object pair,
///   in the order (tree of the first set, tree of the second set) as the trees were added; each
///   lists its triangle pairs in a fixed traversal order. Empty (never null) when nothing
///   interferes, when an operand is empty, and after a failed Run.
/// Failure seam: "VELPolyInterfClashOper::Run" (E_FAIL, one error line, empty outputs).
/// Ownership: the tree sets are borrowed and must outlive Run; the lists belong to the operator.
/// Thread-safety: one operator per thread; several operators may read the same tree sets at
///   once (the sets are only read).
/// Cost: a simultaneous descent of the two trees, stopped where boxes or slabs part the nodes:
///   O(1) when the bodies' boxes are apart; for two 10^5-triangle wavy sheets one above the
///   other, 0.1 of one tree traversal at a gap of 100 tolerances and about 2 traversals at a gap
///   of 10 tolerances, where the boxes overlap down to the leaves and only the slabs part the
///   nodes (bench/spatial); plus an exact test per triangle pair that no filter parts. A
///   repeated Run gives the same lists.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyBVHTreeSet.h"

/// One clash: the two object ids and the interfering triangle pairs, each as (index into the
/// first tree's triangles, index into the second tree's triangles).
class VELPolyInterfClash {
public:
  int GetFirstObjectId() const { return m_FirstObjectId; }
  int GetSecondObjectId() const { return m_SecondObjectId; }
  const std::vector<std::pair<int, int>>& GetTrianglePairs() const { return m_TrianglePairs; }

  int m_FirstObjectId = 0;
  int m_SecondObjectId = 0;
  std::vector<std::pair<int, int>> m_TrianglePairs;
};

class VELPolyInterfClashList {
public:
  int Size() const { return static_cast<int>(m_Clashes.size()); }
  const VELPolyInterfClash& Get(int iIndex) const { return m_Clashes[iIndex]; }
  std::vector<VELPolyInterfClash> m_Clashes;
};

class VELPolyInterfClashOper {
public:
  explicit VELPolyInterfClashOper(const VELTolerance& iTolerance);
  virtual ~VELPolyInterfClashOper();
  VELPolyInterfClashOper(const VELPolyInterfClashOper&) = delete;
  VELPolyInterfClashOper& operator=(const VELPolyInterfClashOper&) = delete;

  void SetGranularityLevel(int iLevel) { m_GranularityLevel = iLevel; }
  void SetComputeIntersectionCurves(bool iOn) { m_ComputeIntersectionCurves = iOn; }
  void SetStopAtFirstInterference(bool iOn) { m_StopAtFirstInterference = iOn; }
  void SetStopAtFirstClash(bool iOn) { m_StopAtFirstClash = iOn; }
  /// The two operands (borrowed).
  void SetOperands(const VELPolyBodyBVHTreeSet* iFirst, const VELPolyBodyBVHTreeSet* iSecond) {
    m_First = iFirst;
    m_Second = iSecond;
  }

  /// Finds the clashes (see the file comment).
  virtual HRESULT Run();
  /// The clash list (borrowed, never null; see the file comment).
  const VELPolyInterfClashList* GetClashes() const { return &m_Clashes; }

protected:
  /// Checks the operands and the tolerance; logs one line for the first problem.
  HRESULT CheckInput(const char* iOperator) const;
  /// Fills m_Clashes (after CheckInput).
  HRESULT FindClashes();

  double m_Tolerance;
  int m_GranularityLevel = 0;
  bool m_ComputeIntersectionCurves = false;
  bool m_StopAtFirstInterference = false;
  bool m_StopAtFirstClash = false;
  const VELPolyBodyBVHTreeSet* m_First = nullptr;
  const VELPolyBodyBVHTreeSet* m_Second = nullptr;
  VELPolyInterfClashList m_Clashes;
};

namespace vel::meshops {
/// Visits, in a fixed order, every pair (triangle index of iA, triangle index of iB) whose
/// triangles lie within iDistance of each other (exact decision); the visitor returns false to
/// stop. Returns false when stopped. Shared by the clash and contact operators.
bool VisitTrianglePairsWithin(const VELPolyBodyBVHTree& iA, const VELPolyBodyBVHTree& iB, double iDistance,
                              const std::function<bool(int, int)>& iVisitor);
}  // namespace vel::meshops
