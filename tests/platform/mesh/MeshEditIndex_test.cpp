// Edge splits and vertex merges after other edits: the mesh's index of the triangles of each
// vertex must follow every edit. Oracle: the same edits on a plain list of triangles, done by
// passes over all of them as the edits' contracts say.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyMeshImpl.h"

namespace {

/// The triangles by id (removed ones absent), edited by brute force.
struct PlainTriangles {
  std::map<int, std::array<int, 3>> m_Triangles;
  int m_NextTriangle = 1;

  void Add(std::array<int, 3> iCorners) { m_Triangles[m_NextTriangle++] = iCorners; }
  void Merge(int iKept, int iRemoved) {
    for (auto& [id, c] : m_Triangles)
      for (int& v : c)
        if (v == iRemoved) v = iKept;
  }
  bool Split(int iA, int iB, int iNew) {
    bool cut = false;
    std::vector<std::pair<int, std::array<int, 3>>> added;
    for (auto& [id, c] : m_Triangles) {
      for (int k = 0; k < 3; ++k) {
        const int from = c[k], to = c[(k + 1) % 3];
        if (!((from == iA && to == iB) || (from == iB && to == iA))) continue;
        std::array<int, 3> kept = c, piece = c;
        for (int i : {k, (k + 1) % 3}) {
          if (kept[i] == iB) kept[i] = iNew;
          if (piece[i] == iA) piece[i] = iNew;
        }
        c = kept;
        added.emplace_back(m_NextTriangle++, piece);
        cut = true;
        break;
      }
    }
    for (auto& [id, c] : added) m_Triangles[id] = c;
    return cut;
  }
};

}  // namespace

TEST(MeshEditIndex, SplitsAndMergesAgreeWithPassesOverAllTriangles) {
  const unsigned seed = 20261227;
  std::mt19937 random(seed);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(4);
  PlainTriangles plain;
  for (int t = mesh->GetNextTriangle(0); t != 0; t = mesh->GetNextTriangle(t)) {
    std::array<int, 3> c{};
    mesh->GetTriangle(t, c);
    plain.Add(c);
  }
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    std::vector<int> triangles, vertices;
    mesh->GetTriangleIds(triangles);
    mesh->GetVertexIds(vertices);
    if (triangles.empty()) break;
    const int t = triangles[random() % triangles.size()];
    std::array<int, 3> c{};
    mesh->GetTriangle(t, c);
    const int a = c[random() % 3], b = c[random() % 3];
    switch (random() % 5) {
      case 0: {  // split one of the triangle's edges
        int added = 0;
        if (a == b) break;
        const HRESULT hr = mesh->SplitEdge(a, b, {0.5, 0.5, 0}, added);
        EXPECT_EQ(hr == S_OK, plain.Split(a, b, added));
        break;
      }
      case 1:  // merge two of its vertices
        if (a == b) break;
        ASSERT_EQ(mesh->MergeVertices(a, b), S_OK);
        plain.Merge(a, b);
        break;
      case 2:  // remove it
        ASSERT_EQ(mesh->RemoveTriangle(t, false), S_OK);
        plain.m_Triangles.erase(t);
        break;
      case 3: {  // add a triangle on three live vertices
        const std::array<int, 3> corners = {vertices[random() % vertices.size()], vertices[random() % vertices.size()],
                                            vertices[random() % vertices.size()]};
        int id = 0;
        ASSERT_EQ(mesh->AddTriangle(corners[0], corners[1], corners[2], id), S_OK);
        ASSERT_EQ(id, plain.m_NextTriangle);
        plain.Add(corners);
        break;
      }
      default: {  // flip it
        ASSERT_EQ(mesh->FlipTriangle(t), S_OK);
        std::swap(plain.m_Triangles[t][1], plain.m_Triangles[t][2]);
        break;
      }
    }
    std::map<int, std::array<int, 3>> now;
    for (int id = mesh->GetNextTriangle(0); id != 0; id = mesh->GetNextTriangle(id)) mesh->GetTriangle(id, now[id]);
    ASSERT_EQ(now, plain.m_Triangles);
  }
}
