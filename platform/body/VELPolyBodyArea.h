#pragma once
/// The area of a body: the sum of the areas of every live triangle of every face (0.5 * |PQ x
/// PR| each, VELPolyTriangleUtil), faces in order and triangles in ascending id, so the sum is
/// the same in every run. Faces are measured as stored: a triangle held by two faces counts
/// twice; degenerate triangles count 0.
/// Units: the square of the body's length unit. Outcomes: 0 for an empty body; a face whose
/// coordinates are not finite adds 0 for its non-finite triangles.
/// Thread-safety: reads the body only. Cost: O(n) for n triangles.
#include "body/VELPolyBody.h"

class VELPolyBodyArea {
public:
  static double ComputeBodyArea(const VELPolyBody& iBody);
  static double ComputeSurfaceArea(const VELIPolySurface& iSurface);
};
