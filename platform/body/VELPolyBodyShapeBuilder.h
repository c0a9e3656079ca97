#pragma once
/// Bodies of simple shapes. `BuildBox(box, withVolume)`: the closed box as a solid body of one
/// face (8 vertices, 12 triangles, two per side, normals pointing out) and, when withVolume is
/// true, one volume holding that face.
/// Results: the new body (the caller owns the reference), or null with one error line for an
/// empty box, a non-finite corner or a box flat along an axis (no volume to bound).
/// Thread-safety: no state; call from any thread.
#include "body/VELPolyBody.h"
#include "math/VELMathBox.h"

class VELPolyBodyShapeBuilder {
public:
  static rpl::SharedPtr<VELPolyBody> BuildBox(const VELMathBox& iBox, bool iWithVolume);
};
