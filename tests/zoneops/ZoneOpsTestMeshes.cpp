/*
 * Builds small flat triangle meshes for the zone tests and reads meshes back as plain corner
 * positions for checking. Plate and Disc add their vertices first, then pass the returned ids to
 * AddOriented, which sets the winding. Triangles copies the corners out, and MeshArea and
 * HasEdgeBetween work on that copy, so they need no vertex ids.
 */
#include "ZoneOpsTestMeshes.h"

#include <cmath>

#include "math/VELMathConstants.h"

namespace zoneopstest {

namespace {
// Swapping the last two corners reverses the normal: counterclockwise corners seen from +z face
// up, flipped ones down.
void AddOriented(VELPolyMeshImpl& ioMesh, int iA, int iB, int iC, bool iFlipped) {
  int triangle = 0;
  if (iFlipped) ioMesh.AddTriangle(iA, iC, iB, triangle);
  else ioMesh.AddTriangle(iA, iB, iC, triangle);
}
}  // namespace

rpl::SharedPtr<VELPolyMeshImpl> Plate(double iX0, double iY0, double iX1, double iY1, double iZ, int iCellsX,
                                      int iCellsY, bool iFlipped) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<int> ids;
  for (int j = 0; j <= iCellsY; ++j) {
    for (int i = 0; i <= iCellsX; ++i) {
      // The last column takes iX1 itself, so the border carries no rounding error; it also avoids
      // dividing by zero when iCellsX is 0.
      const double x = i == iCellsX ? iX1 : iX0 + (iX1 - iX0) * i / iCellsX;
      const double y = j == iCellsY ? iY1 : iY0 + (iY1 - iY0) * j / iCellsY;
      int id = 0;
      mesh->AddVertex(VELMathPoint(x, y, iZ), id);
      ids.push_back(id);
    }
  }
  // Vertices were stored row by row, iCellsX + 1 to a row: with 4 cells across, at(2, 1) reads
  // ids[7].
  const auto at = [&](int i, int j) { return ids[static_cast<std::size_t>(j * (iCellsX + 1) + i)]; };
  for (int j = 0; j < iCellsY; ++j) {
    for (int i = 0; i < iCellsX; ++i) {
      AddOriented(*mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), iFlipped);
      AddOriented(*mesh, at(i, j), at(i + 1, j + 1), at(i, j + 1), iFlipped);
    }
  }
  return mesh;
}

// Points run counterclockwise from (iRadius, 0), and the first is not repeated at the end; a count
// of 0 gives an empty list.
std::vector<VELMathPoint> CirclePoints(double iRadius, int iNbPoints, double iZ) {
  std::vector<VELMathPoint> points;
  for (int k = 0; k < iNbPoints; ++k) {
    const double angle = VELMath2Pi * k / iNbPoints;
    points.emplace_back(k == 0 ? iRadius : iRadius * std::cos(angle), k == 0 ? 0.0 : iRadius * std::sin(angle), iZ);
  }
  return points;
}

rpl::SharedPtr<VELPolyMeshImpl> Disc(double iRadius, int iNbBorder, double iZ, bool iFlipped) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  int centre = 0;
  mesh->AddVertex(VELMathPoint(0.0, 0.0, iZ), centre);
  std::vector<int> border;
  for (const VELMathPoint& point : CirclePoints(iRadius, iNbBorder, iZ)) {
    int id = 0;
    mesh->AddVertex(point, id);
    border.push_back(id);
  }
  // The modulo closes the fan: with 60 border points, the last triangle joins border[59] to
  // border[0].
  for (std::size_t k = 0; k < border.size(); ++k)
    AddOriented(*mesh, centre, border[k], border[(k + 1) % border.size()], iFlipped);
  return mesh;
}

std::vector<std::array<VELMathPoint, 3>> Triangles(const VELIPolySurface& iMesh) {
  std::vector<std::array<VELMathPoint, 3>> triangles;
  std::vector<int> ids;
  iMesh.GetTriangleIds(ids);
  for (const int id : ids) {
    std::array<int, 3> corners{};
    iMesh.GetTriangle(id, corners);
    std::array<VELMathPoint, 3> points;
    for (int c = 0; c < 3; ++c) iMesh.GetVertexPosition(corners[c], points[c]);
    triangles.push_back(points);
  }
  return triangles;
}

double MeshArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  for (const auto& t : Triangles(iMesh)) {
    const VELMathVector u = t[1] - t[0];
    const VELMathVector v = t[2] - t[0];
    const double cx = u.y * v.z - u.z * v.y;
    const double cy = u.z * v.x - u.x * v.z;
    const double cz = u.x * v.y - u.y * v.x;
    // Half the cross product's length is unsigned, so winding does not matter and overlapping
    // triangles both count.
    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  return area;
}

bool HasEdgeBetween(const VELIPolySurface& iMesh, const VELMathPoint& iA, const VELMathPoint& iB) {
  for (const auto& t : Triangles(iMesh)) {
    for (int c = 0; c < 3; ++c) {
      const VELMathPoint& p = t[c];
      const VELMathPoint& q = t[(c + 1) % 3];
      // Either direction matches, since winding decides which way a triangle runs along its edge.
      if ((p == iA && q == iB) || (p == iB && q == iA)) return true;
    }
  }
  return false;
}

}  // namespace zoneopstest
