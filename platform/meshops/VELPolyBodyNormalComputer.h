#pragma once
/// Vertex normals of a body: the angle-weighted vertex normals (VELPolyMeshNormalComputer) of
/// every face's surface.
///
/// Faces: with iAcrossFaces false (the callers' value) each face's surface is computed on its
///   own; with true, vertices at exactly the same position in several faces get one normal, from
///   the triangles of all those faces, so that faces meeting along a seam show no crease there.
/// Angle: iSharpAngle is kept for the callers' signature (they pass -1.0, smooth normals); one
///   normal per vertex cannot follow a crease, so every value gives smooth normals.
/// Results: S_OK; S_FALSE when some vertex got no normal; the first failure of a face otherwise
///   (its error line; the faces before it keep their normals).
#include "body/VELPolyBody.h"

class VELPolyBodyNormalComputer {
public:
  static HRESULT ComputeVertexNormals(VELPolyBody& ioBody, double iSharpAngle = -1.0, bool iAcrossFaces = false);
};
