#pragma once
/// The triangles of one of our surfaces as CGAL triangles, for the baselines that hand a triangle
/// soup to CGAL (AABB trees and the like). Header-only: only the benchmarks that include CGAL use it.
#include <vector>

#include "mesh/VELIPolySurface.h"

namespace vel::bench {

template <class Triangle3>
std::vector<Triangle3> CgalTriangleSoupOf(const VELIPolySurface& iMesh) {
  using Point3 = typename Triangle3::R::Point_3;
  std::vector<Triangle3> soup;
  soup.reserve(static_cast<std::size_t>(iMesh.GetNbTriangles()));
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    soup.emplace_back(Point3(p[0].x, p[0].y, p[0].z), Point3(p[1].x, p[1].y, p[1].z), Point3(p[2].x, p[2].y, p[2].z));
  }
  return soup;
}

}  // namespace vel::bench
