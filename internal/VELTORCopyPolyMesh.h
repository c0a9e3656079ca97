#pragma once
// CopyPolyMesh: a new mesh (VELPolyMeshImpl, double precision, no layers of its own) holding a copy
// of iMesh: its vertices and triangles (of a sub-mesh: exactly the sub-mesh's triangles and the
// vertices they use), with normals, texture coordinates and face identifiers. The caller owns
// the one reference of the result. When the copy fails, an error line names the failed copy and
// the mesh is returned as the copier left it.
#include "mesh/VELIPolyMesh.h"

rpl::SharedPtr<VELIPolyMesh> CopyPolyMesh(const VELIPolyMesh& iMesh);
