#pragma once
/// Deviation of points from a body: for every point of a point tree, in order, the closest point
/// on the body's triangles and its distance.
///
/// Units/frame: those of the points; the body's tree is placed by the transformation given to
///   Initialize (applied to its triangles' corners; none keeps the tree's frame).
/// Tolerance (constructor): kept for the caller; it does not change the closest points.
/// Closest points: CGAL's AABB-tree closest-point query over the non-degenerate triangles of the
///   tree (a degenerate triangle's points all lie on its neighbours' edges in a mesh; a tree of
///   degenerate triangles only has no closest point, see Outputs). Among equally near points the
///   query picks one; the distance is the same.
/// Preconditions (Run): Initialize was given a valid point tree and a body tree (else
///   E_POINTER or E_INVALIDARG, one error line; empty result).
/// Outputs (GetResult): valid after Run returned S_OK: one record per point, in the point tree's
///   order: the point's index, the closest point, the distance, and the triangle (index into the
///   tree's triangles). An empty point tree gives an empty map; a tree without triangles gives
///   records with m_Triangle -1, the point itself as closest point and an infinite distance.
///   Empty after a failure.
/// Failure seam: "VELPolyBodyDeviation::Run" (E_FAIL, one error line, empty result).
/// Ownership: the point tree and the body tree are borrowed and must outlive Run.
/// Thread-safety: one operator per thread; Run is parallel over the points (oneTBB); each record
///   depends on its point only, so the result is the same whatever the thread count.
/// Cost: O(T log T) to build the search tree of T triangles, then about O(log T) per point.
#include <vector>

#include "math/VELMathTransformation.h"
#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyBVHTreeSet.h"
#include "spatial/VEL3DPointSetKDTree.h"

struct VELPolyBodyDeviationRecord {
  int m_PointIndex = 0;
  VELMathPoint m_Point;  ///< the closest point on the body
  double m_Distance = 0.0;
  int m_Triangle = -1;   ///< index into the tree's triangles, -1 when none
};

using VELPolyBodyDeviationMap = std::vector<VELPolyBodyDeviationRecord>;

class VELPolyBodyDeviation {
public:
  explicit VELPolyBodyDeviation(const VELTolerance& iTolerance) : m_Tolerance(iTolerance.GetLength()) {}
  VELPolyBodyDeviation(const VELPolyBodyDeviation&) = delete;
  VELPolyBodyDeviation& operator=(const VELPolyBodyDeviation&) = delete;

  /// The points and the body (borrowed), the body's placement (copied; may be null).
  HRESULT Initialize(const VEL3DPointSetKDTree* iPoints, const VELPolyBodyBVHTree* iBody,
                     const VELMathTransformation* iTransformation = nullptr);
  HRESULT Run();
  /// The deviation map (see the file comment).
  const VELPolyBodyDeviationMap& GetResult() const { return m_Result; }

private:
  double m_Tolerance;
  const VEL3DPointSetKDTree* m_Points = nullptr;
  const VELPolyBodyBVHTree* m_Body = nullptr;
  bool m_HasTransformation = false;
  VELMathTransformation m_Transformation;
  VELPolyBodyDeviationMap m_Result;
};
