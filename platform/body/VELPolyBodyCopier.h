#pragma once
/// Appends a copy of a body to a target body: every face (its surface copied into a new
/// VELPolyMeshImpl with normals, texture coordinates and face identifiers), every vertex (a new
/// point at the same position), every edge (a new polyline with the same points, on the copied
/// vertices) and every volume (on the copied faces), in the source's order. The target's type
/// and attributes are left alone; nothing is shared with the source.
///
/// The mesh-implementation value of the constructor selects the kind of mesh made for the copied
/// faces; 0 (the only kind) is VELPolyMeshImpl with double precision.
#include "body/VELPolyBody.h"

class VELPolyBodyCopier {
public:
  explicit VELPolyBodyCopier(int iMeshImplementation = 0) : m_MeshImplementation(iMeshImplementation) {}

  /// S_OK, or the first failing result of a surface copy (what was appended stays). Copying a
  /// body into itself copies the faces present at the start only.
  HRESULT Run(const VELPolyBody& iSource, VELPolyBody& ioTarget) const;
  HRESULT DoCopy(const VELPolyBody& iSource, VELPolyBody& ioTarget) const { return Run(iSource, ioTarget); }

private:
  [[maybe_unused]] int m_MeshImplementation;  // kept for the host's signature
};
