#pragma once
// Small zone meshes of the support-zone tool tests: flat squares and boxes of squares at given
// heights, facing up (bottom zones) or down (top zones).
#include <array>
#include <cmath>
#include <vector>

#include "fixtures/MeshFixtures.h"

namespace vel::supportzone_testing {

struct FlatSquare {
  double m_X0;
  double m_Y0;
  double m_Side;
  double m_Z;
};

/// One mesh holding each square as two triangles (separate vertices per square), turning
/// counter-clockwise seen from above, or clockwise when iDownFacing.
inline rpl::SharedPtr<VELPolyMeshImpl> MeshOfSquares(const std::vector<FlatSquare>& iSquares, bool iDownFacing = false) {
  std::vector<VELMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (const FlatSquare& square : iSquares) {
    const int first = static_cast<int>(positions.size()) + 1;
    const double x1 = square.m_X0 + square.m_Side, y1 = square.m_Y0 + square.m_Side;
    positions.insert(positions.end(), {{square.m_X0, square.m_Y0, square.m_Z},
                                       {x1, square.m_Y0, square.m_Z},
                                       {x1, y1, square.m_Z},
                                       {square.m_X0, y1, square.m_Z}});
    std::array<int, 3> a{first, first + 1, first + 2}, b{first, first + 2, first + 3};
    if (iDownFacing) {
      std::swap(a[1], a[2]);
      std::swap(b[1], b[2]);
    }
    triangles.push_back(a);
    triangles.push_back(b);
  }
  return vel::fixtures::MeshFrom(positions, triangles);
}

/// A flat n x n grid of unit cells over [iX0, iX0 + n] x [iY0, iY0 + n] at height iZ.
inline rpl::SharedPtr<VELPolyMeshImpl> FlatGrid(double iX0, double iY0, int iCells, double iZ, bool iDownFacing) {
  std::vector<VELMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  const int side = iCells + 1;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) positions.emplace_back(iX0 + c, iY0 + r, iZ);
  }
  for (int r = 0; r < iCells; ++r) {
    for (int c = 0; c < iCells; ++c) {
      const int a = r * side + c + 1;
      std::array<int, 3> t1{a, a + 1, a + side + 1}, t2{a, a + side + 1, a + side};
      if (iDownFacing) {
        std::swap(t1[1], t1[2]);
        std::swap(t2[1], t2[2]);
      }
      triangles.push_back(t1);
      triangles.push_back(t2);
    }
  }
  return vel::fixtures::MeshFrom(positions, triangles);
}

}  // namespace vel::supportzone_testing

namespace vel::supportzone_testing {

/// The area of the mesh's xy projection, triangle by triangle (for flat, non-overlapping zones).
inline double ProjectedArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  for (int triangle = iMesh.GetNextTriangle(0); triangle != 0; triangle = iMesh.GetNextTriangle(triangle)) {
    int corners[3];
    iMesh.GetTriangle(triangle, corners);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(corners[k], p[k]);
    area += 0.5 * std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
  }
  return area;
}

/// A flat rectangle [iX0, iX1] x [iY0, iY1] at height iZ as two triangles.
inline rpl::SharedPtr<VELPolyMeshImpl> FlatRectangle(double iX0, double iY0, double iX1, double iY1, double iZ,
                                                     bool iDownFacing) {
  std::vector<std::array<int, 3>> triangles = {{1, 2, 3}, {1, 3, 4}};
  if (iDownFacing) {
    for (auto& t : triangles) std::swap(t[1], t[2]);
  }
  return vel::fixtures::MeshFrom({{iX0, iY0, iZ}, {iX1, iY0, iZ}, {iX1, iY1, iZ}, {iX0, iY1, iZ}}, triangles);
}

}  // namespace vel::supportzone_testing
