#pragma once
/// Reverses every triangle of a mesh, or of every face's mesh of a body, in place: (a, b, c)
/// becomes (a, c, b). With iFlipNormals non-zero, the vertex normals of the meshes are negated
/// too. Running it twice restores the input. Read-only surfaces are left alone (their result is
/// passed on).
#include "body/VELPolyBody.h"

class VELPolyBodyFlipTrianglesOper {
public:
  /// S_OK, or the first failing result of a mesh.
  HRESULT Run(VELIPolyMesh& ioMesh, int iFlipNormals = 0) const;
  HRESULT Run(VELPolyBody& ioBody, int iFlipNormals = 0) const;
};
