#pragma once
/// Extracts the triangles of a mesh that a predicate accepts, as one new mesh or as one new mesh
/// per component of the selection.
/// Units/frame: the mesh's own; angles in radians.
/// Outputs of Run: an empty list when nothing is selected (also with iSeparate); otherwise one
///   mesh holding exactly the selected triangles (new ids, source orientation), or with
///   iSeparate its components in the order of VELTORMeshComponentSeparator::DecomposeMesh
///   (by smallest triangle id; patches touching at one vertex are separate components).
/// Failure: nothing is logged and no code is returned.
/// Ownership: every returned mesh is new, one reference each for the caller; the input mesh is
///   only read. The selector is borrowed for the call.
/// Thread-safety: Run keeps no state; the selector is called on the calling thread once per
///   triangle in ascending triangle id, so a caller's predicate may keep state between calls.
///   VELTORSelectorOnNormal keeps none: one instance may serve several threads.
/// Cost: one predicate call per triangle, plus one copy of the selection.
#include <array>
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathPoint.h"
#include "math/VELMathVector.h"
#include "mesh/VELIPolyMesh.h"

class VELTOR_EXPORT VELTORTriangleSelector {
public:
  /// The predicate: true when the triangle (its index, the positions and ids of its vertices in
  /// the mesh's order) is selected.
  class VELTOR_EXPORT ISelector {
  public:
    ISelector() = default;
    ISelector(const ISelector&) = default;
    ISelector(ISelector&&) = default;
    ISelector& operator=(const ISelector&) = default;
    ISelector& operator=(ISelector&&) = default;
    virtual bool operator()(const VELIPolyMesh& iMesh, int iTriangle, const std::array<VELMathPoint, 3>& iPositions,
                            const std::array<int, 3>& iVertexIds) = 0;

  protected:
    ~ISelector() = default;
  };

  VELTORTriangleSelector() = default;
  VELTORTriangleSelector(const VELTORTriangleSelector&) = default;
  VELTORTriangleSelector& operator=(const VELTORTriangleSelector&) = default;
  VELTORTriangleSelector& operator=(VELTORTriangleSelector&&) = default;

  /// The selected triangles of iMesh (see the header comment).
  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(const VELIPolyMesh& iMesh, ISelector& ioSelector, bool iSeparate);
};

/// Accepts a triangle by the angle between its normal and the upward direction (0, 0, 1).
///
/// Normal of a triangle P0, P1, P2: e1 = P1 - P0 and e2 = P2 - P1, each normalised, n = e1 x e2.
/// A counter-clockwise triangle seen from above has angle 0, a vertical one pi/2, one facing
/// down pi; reversing the vertex order turns a into pi - a. A degenerate triangle (coincident or
/// collinear vertices, n null) has angle 0, as atan2(0, 0) gives: it counts as facing up.
///
/// Test: lowest <= a <= highest, bounds included. Neighbourhood rule, only when the test failed,
/// the tolerance tau is > 0 and lowest - tau <= a <= highest + tau: the triangle passes when at
/// least two of the triangles sharing one of its edges (counted edge by edge, itself excluded)
/// pass the plain test. With select inside false the answer is inverted.
class VELTOR_EXPORT VELTORSelectorOnNormal : public VELTORTriangleSelector::ISelector {
public:
  VELTORSelectorOnNormal(double iLowestAngle, double iHighestAngle, bool iSelectInside);
  VELTORSelectorOnNormal(const VELTORSelectorOnNormal&) = default;
  VELTORSelectorOnNormal(VELTORSelectorOnNormal&&) = default;
  VELTORSelectorOnNormal& operator=(const VELTORSelectorOnNormal&) = default;
  VELTORSelectorOnNormal& operator=(VELTORSelectorOnNormal&&) = default;
  ~VELTORSelectorOnNormal() = default;

  /// Stores the neighbourhood tolerance in radians (0 or less: the rule is off; 0 by default).
  void SetToleranceIfNeighborhoodOK(double iTolerance) { m_NeighborhoodTolerance = iTolerance; }

  bool operator()(const VELIPolyMesh& iMesh, int iTriangle, const std::array<VELMathPoint, 3>& iPositions,
                  const std::array<int, 3>& iVertexIds) override;

  /// The angle of a triangle's normal to (0, 0, 1), in [0, pi] (see the class comment).
  static double ComputeNormalAngle(const std::array<VELMathPoint, 3>& iPositions);

private:
  bool IsInWindow(double iAngle) const { return m_LowestAngle <= iAngle && iAngle <= m_HighestAngle; }
  int CountNeighboursInWindow(const VELIPolyMesh& iMesh, int iTriangle, const std::array<int, 3>& iVertexIds) const;

  double m_LowestAngle;
  double m_HighestAngle;
  bool m_SelectInside;
  double m_NeighborhoodTolerance = 0.0;
};
