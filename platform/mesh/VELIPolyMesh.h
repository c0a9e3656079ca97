#pragma once
/// A triangle mesh that can be changed: the write side of VELIPolySurface (read its header for
/// ids, orientation, results and thread-safety).
///
/// Changes keep ids stable: removing a vertex or a triangle never renumbers the others, and a
/// removed id is never handed out again. Any change drops the cached box and neighbourhood
/// (holders of an earlier neighbourhood keep their snapshot).
#include <vector>

#include "mesh/VELIPolyMeshObserver.h"
#include "mesh/VELIPolySurface.h"
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"

class VELIPolyMesh : public VELIPolySurface {
public:
  /// Room for that many more vertices and triangles; no effect on ids.
  virtual HRESULT Reserve(int iNbVertices, int iNbTriangles) = 0;

  /// Adds a vertex; oId receives its id (the next one, from 1). On failure oId is left as is.
  virtual HRESULT AddVertex(const VELMathPoint& iPosition, int& oId) = 0;
  /// Adds the triangle (iV0, iV1, iV2) in that order; oId receives its id. Degenerate triangles
  /// are accepted; E_INVALIDARG (oId unchanged) when a vertex id names no live vertex.
  virtual HRESULT AddTriangle(int iV0, int iV1, int iV2, int& oId) = 0;
  HRESULT AddTriangle(const int iVertices[3], int& oId) { return AddTriangle(iVertices[0], iVertices[1], iVertices[2], oId); }

  /// Removes a triangle; with iRemoveIsolatedVertices, also its vertices that no other live
  /// triangle uses any more.
  virtual HRESULT RemoveTriangle(int iTriangle, bool iRemoveIsolatedVertices) = 0;
  /// Removes a vertex that no live triangle uses; E_FAIL (nothing removed) when one does.
  virtual HRESULT RemoveVertex(int iVertex) = 0;

  /// Every live triangle that uses iRemoved uses iKept instead (which may make it degenerate);
  /// iRemoved stays as an isolated vertex, to be removed by the caller when wanted. Costs one
  /// pass over the triangles.
  virtual HRESULT MergeVertices(int iKept, int iRemoved) = 0;

  /// Splits the edge {iVertexA, iVertexB} at a new vertex placed at iPosition (oNewVertex gets
  /// its id): every live triangle holding the edge, in ascending id, is cut in two. The piece
  /// that touches iVertexA keeps the triangle's id and face identifier; the piece that touches
  /// iVertexB is a new triangle with the same face identifier and orientation (its id appended
  /// to oNewTriangles when given). The new vertex gets normal and texture coordinates
  /// interpolated linearly between the edge's ends where both ends have them. E_INVALIDARG when
  /// a vertex is not live or the two are equal; S_FALSE (a vertex made, no triangle cut) when no
  /// triangle holds the edge. Costs one pass over the triangles.
  virtual HRESULT SplitEdge(int iVertexA, int iVertexB, const VELMathPoint& iPosition, int& oNewVertex,
                            std::vector<int>* oNewTriangles = nullptr) = 0;

  /// Reverses a triangle's orientation: (a, b, c) becomes (a, c, b).
  virtual HRESULT FlipTriangle(int iTriangle) = 0;
  /// Sets a triangle's face identifier (0: none; negative values are refused).
  virtual HRESULT SetTriangleFaceId(int iTriangle, int iFaceId) = 0;

  /// Registers an observer told of the mesh's edits (VELIPolyMeshObserver.h; not owned);
  /// E_INVALIDARG for null or an observer registered already. A mesh that tells nothing answers
  /// E_NOTIMPL.
  virtual HRESULT RegisterObserver(VELIPolyMeshObserver* iObserver) { return E_NOTIMPL; }
  /// Unregisters it; S_FALSE when it was not registered (E_NOTIMPL as above).
  virtual HRESULT UnregisterObserver(VELIPolyMeshObserver* iObserver) { return E_NOTIMPL; }
};
