#pragma once
/// The adjacency of a surface's triangles: the triangles around each vertex and the triangles
/// across each edge. Obtained from `VELIPolySurface::GetVertexFacetNeighborhood`; it is a
/// snapshot of the surface at the time it was built, independent of the surface afterwards
/// (it holds no reference on it), and is read-only: safe for concurrent readers.
///
/// Conventions:
/// - lists are of triangle ids, each triangle once, ascending (adjacent triangles: edge after
///   edge in the triangle's order (v0 v1), (v1 v2), (v2 v0), ascending within an edge);
/// - an edge is an unordered pair of distinct vertex ids: the triangles of an edge are all
///   those holding both vertices as successive corners, in either direction (more than two for a
///   non-manifold edge); a corner pair with equal ids (a collapsed triangle) is no edge;
/// - the triangles adjacent to a triangle are those sharing one of its edges, the triangle itself
///   excluded; the list never holds 0.
/// Queries answer E_INVALIDARG (and an empty list) for an id the snapshot does not know.
#include <span>
#include <vector>

#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELIPolySurface;

class VELIPolySurfaceVertexFacetNeighborhood : public VELPolyRefCounted {
public:
  /// Triangles using iVertex.
  virtual HRESULT GetVertexFacets(int iVertex, std::vector<int>& oTriangles) const = 0;
  /// The same as a view into the snapshot (empty for an unknown id); valid while it lives.
  virtual std::span<const int> GetVertexFacetSpan(int iVertex) const = 0;
  /// Triangles sharing an edge with iTriangle.
  virtual HRESULT GetAdjacentFacets(int iTriangle, std::vector<int>& oTriangles) const = 0;
  /// Triangles of the edge {iVertexA, iVertexB}.
  virtual HRESULT GetEdgeFacets(int iVertexA, int iVertexB, std::vector<int>& oTriangles) const = 0;
};

/// The snapshot built from any surface. Building reads the surface's triangles once (O(n) in
/// the number of triangle and vertex ids) and stores compressed vertex-to-triangle lists and a
/// copy of the triangles' corners.
class VELPolySurfaceVertexFacetNeighborhood final : public VELIPolySurfaceVertexFacetNeighborhood {
public:
  /// A new snapshot of iSurface; the caller owns the one reference.
  static rpl::SharedPtr<VELPolySurfaceVertexFacetNeighborhood> New(const VELIPolySurface& iSurface);

  HRESULT GetVertexFacets(int iVertex, std::vector<int>& oTriangles) const override;
  std::span<const int> GetVertexFacetSpan(int iVertex) const override;
  HRESULT GetAdjacentFacets(int iTriangle, std::vector<int>& oTriangles) const override;
  HRESULT GetEdgeFacets(int iVertexA, int iVertexB, std::vector<int>& oTriangles) const override;

private:
  VELPolySurfaceVertexFacetNeighborhood() = default;
  bool HasEdge(int iTriangle, int iVertexA, int iVertexB) const;

  std::vector<int> m_Offsets;    // vertex id -> first entry in m_Facets; size max vertex + 2
  std::vector<int> m_Facets;     // triangle ids, ascending per vertex
  std::vector<int> m_Corners;    // 3 vertex ids per triangle id (0 for none); index 3 * id
};

/// Walks the triangles of one edge: Begin(a, b), then while !IsAtEnd(): GetTriangleIndex, ++.
class VELPolySurfaceVertexVertexFacetIterator {
public:
  /// iNeighborhood must be the neighbourhood of iSurface (kept alive by this iterator).
  VELPolySurfaceVertexVertexFacetIterator(const VELIPolySurface& iSurface,
                                          rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> iNeighborhood);
  /// Starts on the triangles of the edge {iVertexA, iVertexB}; returns E_INVALIDARG (and is at
  /// its end) when a vertex is unknown.
  HRESULT Begin(int iVertexA, int iVertexB);
  bool IsAtEnd() const { return m_Position >= m_Triangles.size(); }
  bool End() const { return IsAtEnd(); }
  int GetTriangleIndex() const { return IsAtEnd() ? 0 : m_Triangles[m_Position]; }
  VELPolySurfaceVertexVertexFacetIterator& operator++() {
    ++m_Position;
    return *this;
  }

private:
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> m_Neighborhood;
  std::vector<int> m_Triangles;
  std::size_t m_Position = 0;
};
