/*
 * Copies the triangles that a selector accepts out of a mesh into new meshes. Run offers each
 * triangle to the selector, gathers the accepted indices in a sub-mesh, then copies that into a
 * mesh of its own, split into components on request. The selector on normals judges a triangle by
 * the angle between its normal and +Z, and can let a near miss pass on the vote of its edge
 * neighbours.
 */
#include "VELTORTriangleSelector.h"

#include "VELTORMeshComponentSeparator.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySubMesh.h"

std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORTriangleSelector::Run(const VELIPolyMesh& iMesh, ISelector& ioSelector,
                                                                      bool iSeparate) {
  rpl::SharedPtr<VELPolySubMesh> selection = VELPolySubMesh::New(iMesh);
  HRESULT hr = S_OK;
  const VELIPolyMeshTriangleWithVertexCoordsRange range(iMesh, hr);
  // If the range cannot be built, the selection stays empty and the caller gets the same empty
  // list as when nothing matches.
  if (hr == S_OK) {
    for (const auto& triangle : range) {
      if (ioSelector(iMesh, triangle.m_Index, triangle.m_Positions, triangle.m_VertexIds))
        selection->AddParentTriangle(triangle.m_Index);
    }
  }
  if (selection->GetNbTriangles() == 0) return {};
  rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
  VELPolyMeshCopier::Copy(*selection, *mesh, nullptr, nullptr, true);
  if (iSeparate) return VELTORMeshComponentSeparator::DecomposeMesh(*mesh);
  return {mesh};
}

VELTORSelectorOnNormal::VELTORSelectorOnNormal(double iLowestAngle, double iHighestAngle, bool iSelectInside)
    : m_LowestAngle(iLowestAngle), m_HighestAngle(iHighestAngle), m_SelectInside(iSelectInside) {}

// The winding decides the side: (0,0,0), (1,0,0), (0,1,0) gives a normal along +Z and angle 0,
// while the reverse order gives half a turn.
double VELTORSelectorOnNormal::ComputeNormalAngle(const std::array<VELMathPoint, 3>& iPositions) {
  VELMathVector e1 = iPositions[1] - iPositions[0];
  VELMathVector e2 = iPositions[2] - iPositions[1];
  // A null edge stays null: the normal is then null and its angle 0 (facing up).
  e1.Normalize();
  e2.Normalize();
  const VELMathVector normal = e1 ^ e2;
  return normal.GetAngleTo(VELMathVector(0.0, 0.0, 1.0));
}

int VELTORSelectorOnNormal::CountNeighboursInWindow(const VELIPolyMesh& iMesh, int iTriangle,
                                                    const std::array<int, 3>& iVertexIds) const {
  VELPolySurfaceVertexVertexFacetIterator edgeFacets(iMesh, iMesh.GetVertexFacetNeighborhood());
  const rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> positions = iMesh.GetVertexPositionConstLayer();
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    // Neighbours are counted per edge, so a triangle that shares two edges with this one counts
    // twice.
    for (edgeFacets.Begin(iVertexIds[k], iVertexIds[(k + 1) % 3]); !edgeFacets.IsAtEnd(); ++edgeFacets) {
      const int neighbour = edgeFacets.GetTriangleIndex();
      if (neighbour == iTriangle) continue;
      std::array<int, 3> ids{};
      if (FAILED(iMesh.GetTriangle(neighbour, ids))) continue;
      const std::array<VELMathPoint, 3> points = {positions->GetPosition(ids[0]), positions->GetPosition(ids[1]),
                                                  positions->GetPosition(ids[2])};
      if (IsInWindow(ComputeNormalAngle(points))) ++count;
    }
  }
  return count;
}

bool VELTORSelectorOnNormal::operator()(const VELIPolyMesh& iMesh, int iTriangle,
                                        const std::array<VELMathPoint, 3>& iPositions,
                                        const std::array<int, 3>& iVertexIds) {
  const double angle = ComputeNormalAngle(iPositions);
  bool passed = IsInWindow(angle);
  const double tau = m_NeighborhoodTolerance;
  // With a window of 0 to 45 and a tolerance of 5, an angle of 48 goes to the vote and 52 fails at
  // once. Neighbours must lie in the window itself, so one near miss cannot carry another.
  if (!passed && tau > 0.0 && m_LowestAngle - tau <= angle && angle <= m_HighestAngle + tau)
    passed = CountNeighboursInWindow(iMesh, iTriangle, iVertexIds) >= 2;
  return m_SelectInside ? passed : !passed;
}
