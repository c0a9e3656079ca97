#pragma once
/// Several normals per vertex, one per face: the normal a vertex has in the triangles of one face
/// (a face number, as the OBJ reader gives them). Stands on its own (not stored in a mesh), keyed
/// by vertex id; reference counted.
///
/// `Set(vertex, face, normal)` adds or replaces the normal of that face. `GetNbNormals(vertex)` is
/// the number of faces that have one; `GetIndices` gives their face numbers in order of first
/// `Set`. `Get(vertex, face)` gives the normal of that face; when the vertex holds exactly one
/// normal, it answers it for any face number (0 included). E_FAIL when there is none; negative
/// vertex ids are E_INVALIDARG.
#include <vector>

#include "math/VELMathVector.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELPolySurfaceVertexNNormalsLayer : public VELPolyRefCounted {
public:
  static rpl::SharedPtr<VELPolySurfaceVertexNNormalsLayer> New();

  HRESULT Set(int iVertex, int iFace, const VELMathVector& iNormal);
  HRESULT Get(int iVertex, int iFace, VELMathVector& oNormal) const;
  int GetNbNormals(int iVertex) const;
  /// Face numbers of the vertex's normals, replacing oFaces' content.
  HRESULT GetIndices(int iVertex, std::vector<int>& oFaces) const;

private:
  struct Entry {
    int m_Face;
    VELMathVector m_Normal;
  };
  VELPolySurfaceVertexNNormalsLayer() = default;
  std::vector<std::vector<Entry>> m_Entries;  // by vertex id
};
