#pragma once
/// Self-intersection of a triangle mesh, as lists: its degenerate triangles and its pairs of
/// intersecting triangles, by triangle id, on the rules of VELPolyBodySelfIntersector (the mesh
/// read as one point set, exact predicates) with two additions of VELPolyMeshValidity:
/// degenerate triangles (repeated vertex id or collinear positions) are listed apart and tested
/// against nothing, and two triangles on the same three positions count as an intersecting pair.
///
/// Use: construct on the vertex positions, `Run`, read. Results of Run: S_OK (the lists filled,
/// possibly empty); E_FAIL (lists emptied, one error line) when the mesh cannot be read, holds a
/// non-finite position, or the geometry library fails.
/// Outputs: `GetDegenerateTriangles` ascending; `GetIntersectingPairs` as (smaller id, larger id),
/// ascending. `IsSelfIntersecting` is true when a pair was found.
/// Cost: that of VELPolyBodySelfIntersector. Thread-safety: the mesh is only read; one operator,
/// one thread (the pair tests run in parallel inside and give the same pairs whatever the count).
#include <array>
#include <vector>

#include "mesh/VELIPolySurface.h"

/// The vertex positions of a surface as the self-intersection operator reads them: the stored
/// doubles, unchanged (the exact tests need no grid). Borrows the surface, which must outlive it.
class VELPolySurfaceVertexPositionConstGridded {
public:
  explicit VELPolySurfaceVertexPositionConstGridded(const VELIPolySurface& iSurface) : m_Surface(&iSurface) {}
  const VELIPolySurface& GetSurface() const { return *m_Surface; }
  HRESULT Get(int iVertex, VELMathPoint& oPosition) const { return m_Surface->GetVertexPosition(iVertex, oPosition); }

private:
  const VELIPolySurface* m_Surface;
};

class VELPolySelfIntersectOper {
public:
  using TrianglePair = std::array<int, 2>;

  explicit VELPolySelfIntersectOper(const VELPolySurfaceVertexPositionConstGridded& iPositions)
      : m_Positions(&iPositions) {}

  HRESULT Run();
  const std::vector<int>& GetDegenerateTriangles() const { return m_DegenerateTriangles; }
  const std::vector<TrianglePair>& GetIntersectingPairs() const { return m_Pairs; }
  bool IsSelfIntersecting() const { return !m_Pairs.empty(); }

private:
  const VELPolySurfaceVertexPositionConstGridded* m_Positions;
  std::vector<int> m_DegenerateTriangles;
  std::vector<TrianglePair> m_Pairs;
};
