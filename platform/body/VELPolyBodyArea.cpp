/*
 * Measures area by walking each face's triangles and summing them, with the body total built from
 * the per-surface totals.
 */
#include "body/VELPolyBodyArea.h"

#include "meshops/VELPolyTriangleUtil.h"

double VELPolyBodyArea::ComputeSurfaceArea(const VELIPolySurface& iSurface) {
  double area = 0.0;
  int corners[3];
  VELMathPoint p, q, r;
  // Id 0 both starts the walk and marks its end, so a surface with no triangles gives 0.
  for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t)) {
    if (FAILED(iSurface.GetTriangle(t, corners))) continue;
    iSurface.GetVertexPosition(corners[0], p);
    iSurface.GetVertexPosition(corners[1], q);
    iSurface.GetVertexPosition(corners[2], r);
    area += VELPolyTriangleUtil::ComputeArea(p, q, r);
  }
  return area;
}

double VELPolyBodyArea::ComputeBodyArea(const VELPolyBody& iBody) {
  double area = 0.0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f)
    if (const VELIPolySurface* surface = iBody.GetFace(f)->GetSurface()) area += ComputeSurfaceArea(*surface);
  return area;
}
