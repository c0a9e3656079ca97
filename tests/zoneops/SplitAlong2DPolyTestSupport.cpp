/*
 * Sums triangle areas with z ignored, signed or absolute, so the two totals differ once a triangle
 * turns clockwise.
 */
#include "SplitAlong2DPolyTestSupport.h"

#include <cmath>

#include "mesh/VELIPolyMeshRanges.h"

namespace vel::zoneops::testing {

double SignedProjectedArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(iMesh, hr)) {
    const auto& p = t.m_Positions;
    // Corners (0,0), (4,0), (0,4) give 0.5 * 16 = 8; swapping two gives -8.
    area += 0.5 * ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
  }
  return area;
}

double ProjectedArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(iMesh, hr)) {
    const auto& p = t.m_Positions;
    // Taking fabs per triangle, not on the total, keeps a fold's opposite-facing layers from
    // cancelling.
    area += 0.5 * std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
  }
  return area;
}

}  // namespace vel::zoneops::testing
