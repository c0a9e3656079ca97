/*
 * Builds small meshes and bodies whose shape or defect is known beforehand, and turns meshes and
 * check reports into values that tests can compare. The mesh builders list points and triangles
 * whose corner ids count from 1, and the winding of the corners decides which way a triangle
 * faces. BodyOf then makes each mesh a face of a new body. Snapshot and Reversed work as a pair:
 * one records a mesh exactly, the other lists the same surface in another order.
 */
#include "BodyCheckFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "fixtures/MeshFixtures.h"

namespace vel::fixtures {

// Ids 1 to 4 go round the bottom from the low corner and 5 to 8 lie above them. The low corner
// must be below the high one on every axis; swapping one axis turns the box inside out.
rpl::SharedPtr<VELPolyMeshImpl> MeshBox(const VELMathPoint& iLow, const VELMathPoint& iHigh) {
  const double x0 = iLow.x, y0 = iLow.y, z0 = iLow.z, x1 = iHigh.x, y1 = iHigh.y, z1 = iHigh.z;
  return MeshFrom({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                   {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                  {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                   {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}});
}

rpl::SharedPtr<VELPolyBody> BodyOf(VELIPolyMesh& iMesh) {
  // The body is not typed solid here; callers that need that set it themselves.
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(iMesh);
  return body;
}

rpl::SharedPtr<VELPolyBody> BodyOf(const std::vector<rpl::SharedPtr<VELPolyMeshImpl>>& iMeshes) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  for (const rpl::SharedPtr<VELPolyMeshImpl>& mesh : iMeshes) body->MakeFace(*mesh);
  return body;
}

rpl::SharedPtr<VELPolyMeshImpl> MeshFin() {
  // Edge 1-2 belongs to three triangles, while an edge of a manifold has at most two.
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}}, {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
}

rpl::SharedPtr<VELPolyMeshImpl> MeshFlippedNeighbour() {
  // The listing 1, 3, 4 would match the first triangle. With 1, 4, 3 both run along the diagonal
  // from 3 to 1, where consistent neighbours run opposite ways.
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 4, 3}});
}

rpl::SharedPtr<VELPolyMeshImpl> MeshFoldedSliver() {
  // Vertex 5 lies below the diagonal, so triangle 1, 3, 5 faces down, with a height of 0.0005 /
  // sqrt(2).
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.4995, 0}},
                  {{1, 2, 3}, {1, 3, 5}, {1, 5, 4}, {5, 3, 4}});
}

rpl::SharedPtr<VELPolyMeshImpl> MeshDuplicateTriangle() {
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}, {1, 2, 3}});
}

rpl::SharedPtr<VELPolyBody> BodyBoxesTouchingAtEdge() {
  // Each box is a mesh of its own, so the common edge is shared in position but not in vertices.
  return BodyOf({MeshBox({0, 0, 0}, {1, 1, 1}), MeshBox({1, 1, 0}, {2, 2, 1})});
}

rpl::SharedPtr<VELPolyBody> BodyBoxPiercingBox() {
  // Each box is sound alone; the defect is their overlap of volume 1.
  return BodyOf({MeshBox({0, 0, 0}, {2, 2, 2}), MeshBox({1, 0.5, 0.5}, {3, 1.5, 1.5})});
}

// Needs at least 2 rings. For 12 rings there are 24 segments, 2 + 11 * 24 = 266 points and 528
// triangles.
rpl::SharedPtr<VELPolyMeshImpl> MeshSphere(int iRings) {
  const int segments = 2 * iRings;
  std::vector<VELMathPoint> points{{0, 0, -1}};
  for (int r = 1; r < iRings; ++r) {
    const double phi = M_PI * r / iRings - M_PI / 2;
    for (int s = 0; s < segments; ++s) {
      const double theta = 2 * M_PI * s / segments;
      points.push_back({std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi)});
    }
  }
  points.push_back({0, 0, 1});
  // Ids count from 1, so the size after adding the pole is the pole's id.
  const int top = static_cast<int>(points.size());
  // Ring 1 starts at id 2, after the bottom pole. The modulo closes a ring: at(1, segments) is
  // at(1, 0).
  auto at = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  std::vector<std::array<int, 3>> triangles;
  for (int s = 0; s < segments; ++s) triangles.push_back({1, at(1, s + 1), at(1, s)});
  for (int r = 1; r + 1 < iRings; ++r)
    for (int s = 0; s < segments; ++s) {
      triangles.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      triangles.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  for (int s = 0; s < segments; ++s) triangles.push_back({top, at(iRings - 1, s), at(iRings - 1, s + 1)});
  return MeshFrom(points, triangles);
}

// The points are paired by index, so the loops need equal lengths and at least one point.
rpl::SharedPtr<VELPolyMeshImpl> MeshWallBetweenLoops(const std::vector<VELMathPoint>& iBottom,
                                                     const std::vector<VELMathPoint>& iTop) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<int> bottom, top;
  for (std::size_t i = 0; i < iBottom.size(); ++i) {
    int b = 0, t = 0;
    mesh->AddVertex(iBottom[i], b);
    mesh->AddVertex(iTop[i], t);
    bottom.push_back(b);
    top.push_back(t);
  }
  // The first ids are repeated to close the loop without adding vertices.
  bottom.push_back(bottom.front());
  top.push_back(top.front());
  auto at = [&](int iId) {
    VELMathPoint p;
    mesh->GetVertexPosition(iId, p);
    return p;
  };
  for (std::size_t k = 0; k + 1 < bottom.size(); ++k) {
    int id = 0;
    // Squared lengths suffice to find the shorter diagonal; a tie takes the one from bottom[k] to
    // top[k + 1].
    if (at(bottom[k]).SquareDistanceTo(at(top[k + 1])) > at(bottom[k + 1]).SquareDistanceTo(at(top[k]))) {
      mesh->AddTriangle(bottom[k], bottom[k + 1], top[k], id);
      mesh->AddTriangle(bottom[k + 1], top[k + 1], top[k], id);
    } else {
      mesh->AddTriangle(bottom[k], bottom[k + 1], top[k + 1], id);
      mesh->AddTriangle(bottom[k], top[k + 1], top[k], id);
    }
  }
  return mesh;
}

rpl::SharedPtr<VELPolyMeshImpl> MeshCap(const std::vector<VELMathPoint>& iLoop) {
  std::vector<std::array<int, 3>> triangles;
  // A loop of four points gives 1, 2, 3 and 1, 3, 4; fewer than three points give no triangle.
  for (int k = 2; k < static_cast<int>(iLoop.size()); ++k) triangles.push_back({1, k, k + 1});
  return MeshFrom(iLoop, triangles);
}

// Positions must match exactly, in order. The size test comes first, so the loop stays within both
// lists.
bool MeshSnapshot::operator==(const MeshSnapshot& iOther) const {
  if (m_Triangles != iOther.m_Triangles || m_Positions.size() != iOther.m_Positions.size()) return false;
  for (std::size_t k = 0; k < m_Positions.size(); ++k)
    if (m_Positions[k].x != iOther.m_Positions[k].x || m_Positions[k].y != iOther.m_Positions[k].y ||
        m_Positions[k].z != iOther.m_Positions[k].z)
      return false;
  return true;
}

MeshSnapshot Snapshot(const VELIPolySurface& iMesh) {
  MeshSnapshot snapshot;
  // Id 0 both starts the walk and marks its end.
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    snapshot.m_Positions.push_back(p);
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> c{};
    iMesh.GetTriangle(t, c);
    snapshot.m_Triangles.push_back(c);
  }
  return snapshot;
}

std::vector<int> DistinctCodes(const std::vector<VELPolyBodyGeoChecker::Defect>& iDefects) {
  std::vector<int> codes;
  for (const VELPolyBodyGeoChecker::Defect& defect : iDefects)
    if (std::find(codes.begin(), codes.end(), defect.m_Code) == codes.end()) codes.push_back(defect.m_Code);
  // The search through the codes already found keeps the order of first appearance.
  return codes;
}

int CountErrorLines(const std::string& iText) {
  int count = 0;
  // Counts tags, so two on one line count twice.
  for (std::size_t at = iText.find("[E] "); at != std::string::npos; at = iText.find("[E] ", at + 1)) ++count;
  return count;
}

rpl::SharedPtr<VELPolyMeshImpl> Reversed(const VELIPolySurface& iMesh) {
  std::vector<int> vertexIds, triangleIds;
  iMesh.GetVertexIds(vertexIds);
  iMesh.GetTriangleIds(triangleIds);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::map<int, int> idOf;
  for (auto it = vertexIds.rbegin(); it != vertexIds.rend(); ++it) {
    VELMathPoint p;
    iMesh.GetVertexPosition(*it, p);
    // Records the new id under the old one, so all vertices must be added before the triangles are
    // translated.
    mesh->AddVertex(p, idOf[*it]);
  }
  for (auto it = triangleIds.rbegin(); it != triangleIds.rend(); ++it) {
    std::array<int, 3> c{};
    iMesh.GetTriangle(*it, c);
    int id = 0;
    // Rotating the corners keeps the orientation; swapping two would flip the triangle.
    mesh->AddTriangle(idOf[c[1]], idOf[c[2]], idOf[c[0]], id);
  }
  return mesh;
}

}  // namespace vel::fixtures
