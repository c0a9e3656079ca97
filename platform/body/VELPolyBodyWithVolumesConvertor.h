#pragma once
/// Turns the closed shells of a body into volumes.
///
/// `Run(body, transformation, observer)` reads the body as one point set (vertices at exactly the
/// same coordinates are one vertex, within a face and across faces), splits its triangles into
/// shells (triangles joined through shared edges) and requires every shell to be closed: every
/// edge held by exactly two triangles, no triangle with a repeated vertex, and an orientable
/// surface. Each shell is then oriented so that its volume is positive (outward normals): the
/// triangles are made consistent with the shell's first triangle (in reading order: faces in
/// order, ascending ids), and the whole shell is reversed when the volume is negative, so a
/// triangle is flipped only when it must be. The sign of the volume is decided exactly (a
/// filtered sum, with an exact rational sum when the filter cannot tell).
/// The new body (`NewNative(true)`, typed solid) holds, per shell in order of its first
/// triangle, one face per input face that has triangles in the shell (a new VELPolyMeshImpl,
/// double precision, vertices in order of first use), and one volume holding those faces.
/// Units/frame: the transformation (may be null) places every vertex before anything is decided.
/// Outcomes: the new body (the caller's reference); an empty solid body with no volume for a body
///   without triangles; null with one error line when a shell is not closed (its first edge held
///   by other than two triangles is named), is not orientable, has zero volume, or a coordinate
///   is not finite, and on the failure seam "VELPolyBodyWithVolumesConvertor::Run".
/// The input is read, never changed. The observer is accepted for the callers and not called.
/// Thread-safety: reads the body only. Cost: O(n log n) for n triangles (the edge sort).
#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"

class VELPolyBodyWithVolumesConvertor {
public:
  static rpl::SharedPtr<VELPolyBody> Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr,
                                         void* iObserver = nullptr);
};
