#pragma once
/// Copies a surface (a mesh or a sub-mesh) into a target mesh, appending to what the target
/// already holds.
///
/// `Copy(source, target, vertex map, triangle map, copy attributes)`:
/// - every vertex of the source (of a sub-mesh: the vertices its triangles use) is added to the
///   target in ascending source id, then every triangle in ascending source id, on the new
///   vertices, with its orientation and face identifier; ids in the target are the target's own;
/// - oVertexMap and oTriangleMap, when given, are resized to the source's largest id + 1 and
///   receive, at each source id, the id made in the target (0 for ids the source does not hold);
/// - with iCopyAttributes, vertex normals and texture coordinates are copied too: into the
///   target's layers when it has them (texture layers matched by name), and, when the target is
///   a VELPolyMeshImpl, into layers added for those it lacks. Without it, only geometry and face
///   identifiers are copied.
/// Returns S_OK, or the first failing result of the target (the copy then stops; what was added
/// stays). Copying a surface into itself is refused with E_INVALIDARG.
#include <vector>

#include "mesh/VELIPolyMesh.h"

class VELPolyMeshCopier {
public:
  static HRESULT Copy(const VELIPolySurface& iSource, VELIPolyMesh& ioTarget, std::vector<int>* oVertexMap = nullptr,
                      std::vector<int>* oTriangleMap = nullptr, bool iCopyAttributes = true);
};
