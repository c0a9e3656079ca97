#pragma once
/// One mesh from all faces of a body: the triangles of every face, face after face, appended to
/// a target mesh. Vertices at exactly the same position (== on all three coordinates, so 0.0
/// and -0.0 are one) are merged into one target vertex, within a face and across faces, and
/// with vertices the target already held at the start. Each triangle's face identifier is the
/// face's number from 1 in the body's order. Faces are read as surfaces (no copy is kept).
///
/// `Run(body, target, vertex maps)`: oVertexMaps, when given, receives one table per face
/// (indexed by the face surface's vertex id) of target vertex ids. Returns S_OK or the first
/// failing result of the target.
#include <vector>

#include "body/VELPolyBody.h"

class VELPolyBodyToPolyMeshConverter {
public:
  static HRESULT Run(const VELPolyBody& iBody, VELIPolyMesh& ioTarget,
                     std::vector<std::vector<int>>* oVertexMaps = nullptr);
};
