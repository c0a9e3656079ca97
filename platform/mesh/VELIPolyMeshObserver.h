#pragma once
/// An observer of the edits of a mesh (VELIPolyMesh::RegisterObserver): the mesh calls it after
/// each edit that changes a vertex's position or the triangles, so that a tool editing a mesh
/// through its interface can follow what the edit did (which triangles it split, which it
/// changed) without comparing snapshots.
///
/// What VELPolyMeshImpl tells, for each edit, in order:
/// - AddVertex: ReactToAddVertex(new vertex);
/// - SetVertexPosition (also through the position layer): ReactToSetVertexPosition(vertex, the
///   position now stored, after any rounding of the mesh);
/// - AddTriangle: ReactToAddTriangle(v0, v1, v2, new triangle);
/// - RemoveTriangle: ReactToRemoveTriangle(triangle) while the triangle can still be read, then
///   ReactToRemoveVertex for each vertex it removes with it;
/// - RemoveVertex: ReactToRemoveVertex(vertex) before the vertex goes;
/// - MergeVertices(kept, removed): ReactToUpdateTriangle(t, t) for every triangle whose corners
///   changed, in ascending id, after its change; then ReactToMergeVertices(kept, removed);
/// - SplitEdge(a, b): ReactToAddVertex(new vertex); then for every triangle t cut, in ascending
///   id: ReactToAddTriangle for the new piece (the one touching b), then ReactToSplitTriangle(t,
///   t, new piece): the piece touching a keeps the id t.
/// FlipTriangle and SetTriangleFaceId tell nothing.
///
/// Every reaction returns S_OK by default; the mesh ignores what a reaction returns (an observer
/// cannot veto an edit). A reaction must not edit the mesh it observes.
///
/// Ownership: the mesh does not own its observers and holds no reference on them; an observer
/// must be unregistered before it is destroyed or the mesh is edited after its end.
/// Thread-safety: reactions run on the thread that edits the mesh, one at a time.
#include "math/VELMathPoint.h"
#include "system/VELKIBErrorTypes.h"

class VELIPolyMeshObserver {
public:
  virtual ~VELIPolyMeshObserver() = default;

  virtual HRESULT ReactToAddVertex(int iVertex) { return S_OK; }
  virtual HRESULT ReactToSetVertexPosition(int iVertex, const VELMathPoint& iNewPosition) { return S_OK; }
  virtual HRESULT ReactToRemoveVertex(int iVertex) { return S_OK; }
  virtual HRESULT ReactToMergeVertices(int iKept, int iRemoved) { return S_OK; }
  virtual HRESULT ReactToAddTriangle(int iV0, int iV1, int iV2, int iTriangle) { return S_OK; }
  virtual HRESULT ReactToRemoveTriangle(int iTriangle) { return S_OK; }
  /// iTriangle was cut in two: iNewTriangle1 and iNewTriangle2 (one of them may keep iTriangle's id).
  virtual HRESULT ReactToSplitTriangle(int iTriangle, int iNewTriangle1, int iNewTriangle2) { return S_OK; }
  /// The corners of iTriangle1 changed; iTriangle2 is the triangle it now is (the same id for
  /// an edit in place).
  virtual HRESULT ReactToUpdateTriangle(int iTriangle1, int iTriangle2) { return S_OK; }
};
