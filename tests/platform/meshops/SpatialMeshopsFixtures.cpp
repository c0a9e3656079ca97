/*
 * Builds small triangle meshes from coordinates simple enough to work out the expected results by
 * hand, wraps a mesh in a body and measures its area. The box and the plate are fixed tables of
 * points and 1-based triangles, while the cells and the band add vertices one at a time and reuse
 * the returned ids, so that neighbouring triangles are joined. The area is read back through the
 * surface interface, so it also serves for meshes that an operator produced.
 */
#include "SpatialMeshopsFixtures.h"

#include <cmath>
#include <map>

namespace vel::meshopstests {

// Points 1 to 4 go round the bottom and 5 to 8 lie above them. The normals point outwards only if
// l is below h in each coordinate.
rpl::SharedPtr<VELPolyMeshImpl> MeshBox(const VELMathPoint& l, const VELMathPoint& h) {
  return vel::fixtures::MeshFrom(
      {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z},
       {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}},
      {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
       {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}});
}

rpl::SharedPtr<VELPolyMeshImpl> MeshPlate(double iX0, double iY0, double iX1, double iY1, double iZ) {
  return vel::fixtures::MeshFrom({{iX0, iY0, iZ}, {iX1, iY0, iZ}, {iX1, iY1, iZ}, {iX0, iY1, iZ}},
                                 {{1, 2, 3}, {1, 3, 4}});
}

rpl::SharedPtr<VELPolyMeshImpl> MeshCells(int iCells, const std::function<bool(int, int)>& iKeep,
                                          const std::function<double(double, double)>& iHeight) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::map<std::pair<int, int>, int> ids;
  auto vertex = [&](int x, int y) {
    // A new corner enters the map with id 0, and AddVertex then writes the real id into that
    // entry. Later cells find it there and share the vertex.
    auto [it, isNew] = ids.try_emplace({x, y}, 0);
    if (isNew) mesh->AddVertex({double(x), double(y), iHeight(x, y)}, it->second);
    return it->second;
  };
  for (int r = 0; r < iCells; ++r)
    for (int c = 0; c < iCells; ++c) {
      // Skipping before any vertex is made keeps corners used by no kept cell out of the mesh.
      if (!iKeep(c, r)) continue;
      const int a = vertex(c, r), b = vertex(c + 1, r), d = vertex(c + 1, r + 1), e = vertex(c, r + 1);
      int id = 0;
      mesh->AddTriangle(a, b, d, id);
      mesh->AddTriangle(a, d, e, id);
    }
  return mesh;
}

rpl::SharedPtr<VELPolyMeshImpl> MeshBand(const std::vector<VELMathPoint2D>& iLoop, bool iClosed) {
  rpl::SharedPtr<VELPolyMeshImpl> band = VELPolyMeshImpl::New();
  std::vector<std::pair<int, int>> ids;
  for (const VELMathPoint2D& p : iLoop) {
    int low = 0, high = 0;
    band->AddVertex({p.x, p.y, -1.0}, low);
    band->AddVertex({p.x, p.y, 1.0}, high);
    ids.push_back({low, high});
  }
  // Repeating the first pair of ids makes the last panel end on the first vertices, so four points
  // give four panels with no seam.
  if (iClosed) ids.push_back(ids.front());
  for (std::size_t k = 0; k + 1 < ids.size(); ++k) {
    int id = 0;
    band->AddTriangle(ids[k + 1].first, ids[k].first, ids[k].second, id);
    band->AddTriangle(ids[k + 1].first, ids[k].second, ids[k + 1].second, id);
  }
  return band;
}

rpl::SharedPtr<VELPolyBody> BodyOf(VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(iMesh);
  return body;
}

double MeshArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  // Ids start at 1, so 0 asks for the first triangle, and a result that is not positive ends the
  // walk.
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    const VELMathVector u = p[1] - p[0], w = p[2] - p[0];
    const double cx = u.y * w.z - u.z * w.y, cy = u.z * w.x - u.x * w.z, cz = u.x * w.y - u.y * w.x;
    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  return area;
}

}  // namespace vel::meshopstests
