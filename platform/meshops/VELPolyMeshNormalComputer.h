#pragma once
/// Vertex normals of a mesh: `ComputeVertexNormals` gives every vertex the angle-weighted mean of
/// the unit normals of its triangles, written in the mesh's vertex normal layer.
///
/// Rule: a triangle (a, b, c) has the unit normal of (b - a) x (c - a) (its winding decides the
///   side) and weighs at each corner by its angle there (in radians), so that how a region is
///   cut into triangles does not change the normal. The sum is scaled to unit length.
/// Vertices that get no normal: a vertex of no triangle, of degenerate triangles only (zero
///   area), or whose weighted normals cancel out; its layer entry is left as it was, and the
///   result is S_FALSE.
/// Layer: a VELPolyMeshImpl without a normal layer gets one; another surface must have one.
/// Flags: 0 computes every vertex; eKeepSetNormals leaves the vertices that already have a normal
///   alone (it fills the gaps).
/// Results: S_OK; S_FALSE (see above); E_NOTIMPL for a surface that cannot hold normals (one
///   error line); E_INVALIDARG for a non-finite position (one error line; nothing written).
/// Thread-safety: writes the mesh; one call per mesh at a time. Cost: O(n) for n triangles.
#include "mesh/VELIPolySurface.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyMeshNormalComputer {
public:
  enum Flags : int { eKeepSetNormals = 1 };

  static HRESULT ComputeVertexNormals(VELIPolySurface& ioMesh, int iFlags = 0);
};
