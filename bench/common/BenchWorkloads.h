// Workload generators shared by the benchmark programs: the same shapes built the same way, so
// that programs that time different operators on "a wavy contour" time them on the same input.
#pragma once

#include <vector>

#include "math/VELMathPoint2D.h"

class VELPolyFace2D;
class VELPolyPolygon2D;

namespace vel::bench {

/// iVertices points, counter-clockwise, of the closed curve r(a) = iRadius + iAmplitude sin(iWaves a)
/// (a layer contour), starting at a = 0; the first point is not repeated at the end.
std::vector<VELMathPoint2D> BuildWavyContour(int iVertices, double iRadius, double iAmplitude, double iWaves);

/// Adds to ioPolygon one face whose outer loop is iLoops[0] and whose inner loops are the others,
/// each loop through new vertices at its points. Returns the face (null when a step failed).
VELPolyFace2D* AddFaceFromLoops(VELPolyPolygon2D& ioPolygon, const std::vector<std::vector<VELMathPoint2D>>& iLoops);

}  // namespace vel::bench
