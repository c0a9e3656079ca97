/*
 * Builds triangle meshes of boxes and spheres and computes point-to-mesh distances by direct
 * search. The mesh builders add vertices first and keep the ids they get back, then connect those
 * ids into triangles whose winding sets the direction of the normals. TrianglesOf copies a mesh
 * into plain corner positions, and BruteForceDistance takes the smallest DistanceToTriangle over
 * that list, so the distance code itself never touches a mesh.
 */
#include "DistanceTestMeshes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vel::distancetests {

void AddBox(VELPolyMeshImpl& ioMesh, const VELMathPoint& l, const VELMathPoint& h, bool iInward) {
  int first = 0, id = 0;
  for (int k = 0; k < 8; ++k) {
    // Only the id of corner 0 is kept. Corner k is later addressed as first + k, which relies on
    // AddVertex handing out consecutive ids.
    ioMesh.AddVertex({(k & 1) ? h.x : l.x, (k & 2) ? h.y : l.y, (k & 4) ? h.z : l.z}, id);
    if (k == 0) first = id;
  }
  // Corner k has bit 0 for x, bit 1 for y, bit 2 for z; quads listed counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    int a = first + q[0], b = first + q[1], c = first + q[2], d = first + q[3];
    // Swapping b and d reverses both triangles while keeping the diagonal a-c: (a, b, c), (a, c,
    // d) become (a, d, c), (a, c, b).
    if (iInward) std::swap(b, d);
    ioMesh.AddTriangle(a, b, c, id);
    ioMesh.AddTriangle(a, c, d, id);
  }
}

rpl::SharedPtr<VELPolyMeshImpl> MeshBox(const VELMathPoint& iLow, const VELMathPoint& iHigh, bool iInward) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  AddBox(*mesh, iLow, iHigh, iInward);
  return mesh;
}

rpl::SharedPtr<VELPolyMeshImpl> MeshSphere(const VELMathPoint& c, double r, int iRings, int iSegments) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  int id = 0, south = 0, north = 0;
  mesh->AddVertex({c.x, c.y, c.z - r}, south);
  // The poles are stored apart, so only the iRings - 1 circles between them have entries. iRings
  // must be at least 2, since both fans below read a circle.
  std::vector<int> ring(static_cast<std::size_t>((iRings - 1) * iSegments));
  for (int i = 1; i < iRings; ++i) {
    const double phi = -M_PI / 2 + M_PI * i / iRings;
    for (int j = 0; j < iSegments; ++j) {
      const double theta = 2 * M_PI * j / iSegments;
      mesh->AddVertex({c.x + r * std::cos(phi) * std::cos(theta), c.y + r * std::cos(phi) * std::sin(theta), c.z + r * std::sin(phi)},
                      ring[static_cast<std::size_t>((i - 1) * iSegments + j)]);
    }
  }
  mesh->AddVertex({c.x, c.y, c.z + r}, north);
  // Circles count from 1. The modulo joins the last segment to the first, so no seam vertices are
  // duplicated and the surface stays closed.
  auto at = [&](int i, int j) { return ring[static_cast<std::size_t>((i - 1) * iSegments + (j % iSegments))]; };
  for (int j = 0; j < iSegments; ++j) mesh->AddTriangle(south, at(1, j + 1), at(1, j), id);
  for (int i = 1; i + 1 < iRings; ++i) {
    for (int j = 0; j < iSegments; ++j) {
      mesh->AddTriangle(at(i, j), at(i, j + 1), at(i + 1, j + 1), id);
      mesh->AddTriangle(at(i, j), at(i + 1, j + 1), at(i + 1, j), id);
    }
  }
  for (int j = 0; j < iSegments; ++j) mesh->AddTriangle(north, at(iRings - 1, j), at(iRings - 1, j + 1), id);
  return mesh;
}

std::vector<std::array<VELMathPoint, 3>> TrianglesOf(const VELIPolySurface& iMesh) {
  std::vector<std::array<VELMathPoint, 3>> triangles;
  // Id 0 both starts the walk and ends it, so an empty mesh gives an empty list.
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    std::array<VELMathPoint, 3> corners;
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], corners[k]);
    triangles.push_back(corners);
  }
  return triangles;
}

namespace {

double DistanceToSegment(const VELMathPoint& p, const VELMathPoint& a, const VELMathPoint& b) {
  const VELMathVector ab = b - a;
  const double len2 = ab.SquareNorm();
  // The clamp keeps the closest point on the segment: for a = (0,0,0), b = (2,0,0), p = (3,1,0), t
  // = 6/4 becomes 1. A zero-length segment takes t = 0 to avoid 0/0.
  const double t = len2 == 0.0 ? 0.0 : std::clamp((p - a) * ab / len2, 0.0, 1.0);
  return p.DistanceTo(a + ab * t);
}

}  // namespace

double DistanceToTriangle(const VELMathPoint& p, const VELMathPoint& a, const VELMathPoint& b, const VELMathPoint& c) {
  const double edges = std::min({DistanceToSegment(p, a, b), DistanceToSegment(p, b, c), DistanceToSegment(p, c, a)});
  const VELMathVector n = (b - a) ^ (c - a);
  const double n2 = n.SquareNorm();
  // Collinear or coincident corners leave no plane to project on, and the edges then cover the
  // whole triangle.
  if (n2 == 0.0) return edges;
  // The foot of p in the plane, inside the triangle when its three sub-areas agree in sign.
  const VELMathPoint foot = p - n * (((p - a) * n) / n2);
  const double s0 = ((b - a) ^ (foot - a)) * n, s1 = ((c - b) ^ (foot - b)) * n, s2 = ((a - c) ^ (foot - c)) * n;
  // n comes from the same corner order as the sub-areas, so inside means non-negative for either
  // winding.
  if (s0 >= 0 && s1 >= 0 && s2 >= 0) return std::min(edges, p.DistanceTo(foot));
  return edges;
}

double BruteForceDistance(const VELMathPoint& p, const std::vector<std::array<VELMathPoint, 3>>& iTriangles) {
  // An empty list returns infinity.
  double best = std::numeric_limits<double>::infinity();
  for (const auto& t : iTriangles) best = std::min(best, DistanceToTriangle(p, t[0], t[1], t[2]));
  return best;
}

}  // namespace vel::distancetests
