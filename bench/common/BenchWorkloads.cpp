/*
 * Samples a closed sinusoidal contour, and builds a polygon face from point loops.
 */
#include "common/BenchWorkloads.h"

#include <cmath>

#include "polygon2d/VELPolyPolygon2D.h"

namespace vel::bench {

std::vector<VELMathPoint2D> BuildWavyContour(int iVertices, double iRadius, double iAmplitude, double iWaves) {
  std::vector<VELMathPoint2D> points;
  points.reserve(static_cast<std::size_t>(iVertices));
  for (int i = 0; i < iVertices; ++i) {
    const double a = 2.0 * M_PI * i / iVertices;
    // A whole iWaves lets the radius join up at the seam; radius 10, amplitude 1, one wave and 4
    // vertices give radii 10, 11, 10, 9.
    const double r = iRadius + iAmplitude * std::sin(iWaves * a);
    points.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return points;
}

VELPolyFace2D* AddFaceFromLoops(VELPolyPolygon2D& ioPolygon, const std::vector<std::vector<VELMathPoint2D>>& iLoops) {
  VELPolyFace2D* face = nullptr;
  for (std::size_t k = 0; k < iLoops.size(); ++k) {
    std::vector<VELPolyVertex2D*> vertices;
    vertices.reserve(iLoops[k].size());
    for (const VELMathPoint2D& p : iLoops[k]) {
      VELPolyVertex2D* v = nullptr;
      if (FAILED(ioPolygon.AddVertex(p, v))) return nullptr;
      vertices.push_back(v);
    }
    VELPolyLoop2D* loop = nullptr;
    if (FAILED(ioPolygon.AddLoop(vertices, loop))) return nullptr;
    // Loop 0 creates the face that the later loops are attached to, so it must come first; with no
    // loops the face stays null.
    const HRESULT added = k == 0 ? ioPolygon.AddFace(loop, face) : ioPolygon.FaceAddLoop(face, loop);
    if (FAILED(added)) return nullptr;
  }
  return face;
}

}  // namespace vel::bench
