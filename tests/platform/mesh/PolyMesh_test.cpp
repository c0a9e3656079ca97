// The indexed mesh: ids, removal, merge, edge split, layers, box and sub-meshes.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySubMesh.h"

using vel::fixtures::MeshFrom;

namespace {

// Tests the indexed mesh as a container that is edited in place: elements are added, removed,
// merged and split, and the ids, return codes and cached box are checked after each step. Ids
// start at 1 and are not reused, so the expected ids follow from the order of the calls. Later
// tests cover the optional vertex layers, the ranges and iterators, and sub-meshes, which refer to
// triangles of a parent by the parent's ids. The copier turns such a view or a whole mesh into an
// independent mesh with new ids and returns maps from old to new.
std::array<int, 3> Corners(const VELIPolySurface& iMesh, int iTriangle) {
  std::array<int, 3> corners{};
  // This is EXPECT because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(iMesh.GetTriangle(iTriangle, corners), S_OK);
  return corners;
}

std::vector<int> TriangleIds(const VELIPolySurface& iMesh) {
  std::vector<int> ids;
  iMesh.GetTriangleIds(ids);
  return ids;
}

}  // namespace

TEST(PolyMesh, IdsStartAtOneInOrderAndAreNeverReused) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(mesh->GetMaxVertexIndex(), 4);
  EXPECT_EQ(mesh->GetMaxTriangleIndex(), 2);
  EXPECT_FALSE(mesh->IsVertex(0));
  EXPECT_FALSE(mesh->IsTriangle(0));

  // Passing false keeps vertex 2, which no other triangle uses and which the new triangle below
  // needs.
  ASSERT_EQ(mesh->RemoveTriangle(1, false), S_OK);
  int id = -1;
  ASSERT_EQ(mesh->AddTriangle(1, 2, 3, id), S_OK);
  EXPECT_EQ(id, 3) << "a removed triangle id is not handed out again";
  EXPECT_EQ(TriangleIds(*mesh), (std::vector<int>{2, 3}));
  EXPECT_EQ(Corners(*mesh, 3), (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(mesh->GetTriangle(1, &id), E_INVALIDARG);

  ASSERT_EQ(mesh->AddVertex({5, 5, 5}, id), S_OK);
  EXPECT_EQ(id, 5);
  // Vertex 5 is in no triangle, so it may go. The next vertex still gets 6, and the live ids then
  // have a gap.
  ASSERT_EQ(mesh->RemoveVertex(5), S_OK);
  ASSERT_EQ(mesh->AddVertex({6, 6, 6}, id), S_OK);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(mesh->GetNbVertices(), 5);
  std::vector<int> vertices;
  mesh->GetVertexIds(vertices);
  EXPECT_EQ(vertices, (std::vector<int>{1, 2, 3, 4, 6}));
}

TEST(PolyMesh, AcceptsDegenerateAndNonManifoldTrianglesAndRefusesDeadVertices) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {});
  int id = 0;
  EXPECT_EQ(mesh->AddTriangle(1, 2, 3, id), S_OK) << "collinear corners";
  EXPECT_EQ(mesh->AddTriangle(1, 1, 2, id), S_OK) << "a repeated corner";
  EXPECT_EQ(mesh->AddTriangle(1, 2, 4, id), S_OK);
  EXPECT_EQ(mesh->AddTriangle(2, 1, 5, id), S_OK);
  EXPECT_EQ(mesh->AddTriangle(1, 2, 5, id), S_OK) << "a third triangle on edge 1-2";
  EXPECT_EQ(mesh->GetNbTriangles(), 5);
  // An arbitrary value that no call here would produce, so that any write to id by the refused
  // calls shows up.
  id = 77;
  EXPECT_EQ(mesh->AddTriangle(1, 2, 9, id), E_INVALIDARG);
  // Id 0 is not a vertex, just as 9 is beyond the five that exist.
  EXPECT_EQ(mesh->AddTriangle(0, 1, 2, id), E_INVALIDARG);
  EXPECT_EQ(id, 77) << "a refused triangle leaves the id alone";
}

TEST(PolyMesh, RemovalKeepsOrDropsIsolatedVerticesAndRefusesUsedOnes) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  EXPECT_EQ(mesh->RemoveVertex(2), E_FAIL) << "vertex 2 is used by triangle 1";
  // True also drops corners left without a triangle. Vertices 1 and 3 survive because triangle 2
  // still uses them.
  ASSERT_EQ(mesh->RemoveTriangle(1, true), S_OK);
  EXPECT_FALSE(mesh->IsVertex(2)) << "only triangle 1 used vertex 2";
  EXPECT_TRUE(mesh->IsVertex(1));
  EXPECT_TRUE(mesh->IsVertex(3));
  // With false, corners 1, 3 and 4 stay although no triangle is left, hence three vertices.
  ASSERT_EQ(mesh->RemoveTriangle(2, false), S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 3);
  EXPECT_EQ(mesh->RemoveVertex(1), S_OK);
  // Removing a dead id is an argument error, unlike E_FAIL above for a live vertex that is still
  // in use.
  EXPECT_EQ(mesh->RemoveTriangle(2, false), E_INVALIDARG);
}

TEST(PolyMesh, MergeRedirectsEveryUseAndLeavesTheVertexIsolated) {
  // Vertices 2 and 4 lie at the same point, so the two triangles touch there without sharing a
  // vertex.
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {4, 5, 3}});
  // The first argument survives and the second is replaced: triangle 2 goes from {4, 5, 3} to {2,
  // 5, 3}, with its corner order kept.
  ASSERT_EQ(mesh->MergeVertices(2, 4), S_OK);
  EXPECT_EQ(Corners(*mesh, 2), (std::array<int, 3>{2, 5, 3}));
  EXPECT_EQ(mesh->RemoveVertex(4), S_OK) << "the merged vertex is no longer used";
  EXPECT_EQ(mesh->RemoveVertex(2), E_FAIL);
  // Vertex 4 was removed two lines up, so it can't be merged again.
  EXPECT_EQ(mesh->MergeVertices(2, 4), E_INVALIDARG);
}

// One row of the split table: the triangles to build over four fixed vertices, the edge to split
// and what must come out.
struct SplitCase {
  const char* m_Name;
  std::vector<std::array<int, 3>> m_Triangles;
  int m_A, m_B;
  // S_FALSE is a success code too, so the test compares the exact value and does not just ask for
  // success.
  HRESULT m_Result;
  std::vector<std::array<int, 3>> m_Expected;  // by triangle id from 1; vertex 5 is the new one
};

class PolyMeshSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(PolyMeshSplit, ThePieceTouchingTheFirstVertexKeepsTheId) {
  const SplitCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, c.m_Triangles);
  // Triangle t gets face id 10 + t, so a piece can be traced back to the triangle it came from.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) mesh->SetTriangleFaceId(t, 10 + t);
  int newVertex = 0;
  std::vector<int> created;
  // The point (1, 1, 0) is the midpoint of edge 2-3 as well as of 1-4, so one position serves
  // every row.
  ASSERT_EQ(mesh->SplitEdge(c.m_A, c.m_B, {1, 1, 0}, newVertex, &created), c.m_Result);
  // The vertex is created even when no triangle has the edge.
  EXPECT_EQ(newVertex, 5);
  ASSERT_EQ(mesh->GetNbTriangles(), static_cast<int>(c.m_Expected.size()));
  for (std::size_t t = 0; t < c.m_Expected.size(); ++t) {
    EXPECT_EQ(Corners(*mesh, static_cast<int>(t) + 1), c.m_Expected[t]) << "triangle " << t + 1;
  }
  // The new pieces come in the order of their source triangles, so created[i] belongs to triangle
  // i + 1. With two triangles on the edge, created is {3, 4} and the face ids are 11 and 12.
  for (std::size_t i = 0; i < created.size(); ++i) {
    int faceId = 0;
    mesh->GetTriangleFaceId(created[i], faceId);
    EXPECT_EQ(faceId, 10 + static_cast<int>(i) + 1) << "a new piece keeps its source's face id";
  }
}

// Splitting 2-3 in {1, 2, 3} puts 5 in place of 3 for the piece that keeps id 1, giving {1, 2, 5};
// the new piece {1, 5, 3} gets the next free id. Asking for 3-2 swaps which piece keeps the id.
// Corner order is preserved in both, so the pieces face the same way as their source.
INSTANTIATE_TEST_SUITE_P(
    Table, PolyMeshSplit,
    testing::Values(SplitCase{"OneTriangle", {{1, 2, 3}}, 2, 3, S_OK, {{1, 2, 5}, {1, 5, 3}}},
                    SplitCase{"EdgeAgainstTriangleOrder", {{1, 2, 3}}, 3, 2, S_OK, {{1, 5, 3}, {1, 2, 5}}},
                    SplitCase{"TwoTrianglesOnTheEdge", {{1, 2, 3}, {2, 4, 3}}, 2, 3, S_OK,
                              {{1, 2, 5}, {2, 4, 5}, {1, 5, 3}, {5, 4, 3}}},
                    SplitCase{"NoTriangleOnTheEdge", {{1, 2, 3}}, 1, 4, S_FALSE, {{1, 2, 3}}}),
    [](const testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.m_Name); });

TEST(PolyMesh, SplitRefusesEqualOrDeadVertices) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  int v = 0;
  EXPECT_EQ(mesh->SplitEdge(1, 1, {}, v), E_INVALIDARG);
  EXPECT_EQ(mesh->SplitEdge(1, 9, {}, v), E_INVALIDARG);
  // A refused split must not leave its new vertex behind.
  EXPECT_EQ(mesh->GetNbVertices(), 4);
}

TEST(PolyMesh, LayersHoldNormalsAndTextureCoordinatesOfDimensionTwoOrThree) {
  // The two flags ask for normals and for a first texture layer, which is the 2D layer
  // DEFAULT_TC_SET at index 0. The layer added below therefore gets index 1.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true);
  int a = 0, b = 0;
  mesh->AddVertex({0, 0, 0}, a);
  mesh->AddVertex({2, 0, 0}, b);
  int uvw = -1;
  ASSERT_EQ(mesh->AddVertexTextureCoordLayer("uvw", 3, &uvw), S_OK);
  EXPECT_EQ(mesh->AddVertexTextureCoordLayer("bad", 4), E_INVALIDARG);
  EXPECT_EQ(mesh->FindTextureCoordLayer("DEFAULT_TC_SET"), 0);
  EXPECT_EQ(uvw, 1);

  rpl::SharedPtr<VELIPolySurfaceVertexNormalLayer> normals = mesh->GetVertexNormalLayer();
  ASSERT_TRUE(normals);
  VELMathVector n;
  // The layer exists but holds no value for this vertex, which is reported as a failure and not as
  // a zero vector.
  EXPECT_EQ(normals->Get(a, n), E_FAIL) << "never set";
  ASSERT_EQ(normals->Set(a, {0, 0, 1}), S_OK);
  ASSERT_EQ(normals->Get(a, n), S_OK);
  EXPECT_EQ(n, VELMathVector(0, 0, 1));

  rpl::SharedPtr<VELIPolySurfaceVertexTextureCoordLayer> uv = mesh->GetVertexTextureCoordLayer(0);
  rpl::SharedPtr<VELIPolySurfaceVertexTextureCoordLayer> w = mesh->GetVertexTextureCoordLayer(1);
  ASSERT_TRUE(uv && w);
  EXPECT_EQ(uv->GetDimension(), 2);
  EXPECT_EQ(w->GetDimension(), 3);
  const double coords[3] = {0.25, 0.5, 0.75};
  ASSERT_EQ(uv->Set(a, coords), S_OK);
  ASSERT_EQ(w->Set(a, coords), S_OK);
  // Filled with 9 so that a third value of 0 proves it was written.
  double out[3] = {9, 9, 9};
  ASSERT_EQ(uv->Get(a, out), S_OK);
  EXPECT_EQ(out[2], 0.0) << "a 2D layer keeps no third value";
  ASSERT_EQ(w->Get(a, out), S_OK);
  EXPECT_EQ(out[2], 0.75);
  EXPECT_EQ(uv->Get(b, out), E_FAIL);

  // A split vertex takes interpolated attributes where both ends have them.
  normals->Set(b, {0, 0, 1});
  const double other[3] = {1.25, 0.5, 0.75};
  uv->Set(b, other);
  int c = 0;
  // The corner a is repeated because the mesh has just two vertices; the triangle serves to give
  // edge a-b a user. Here c receives the triangle id.
  mesh->AddTriangle(a, b, a, c);
  int mid = 0;
  mesh->SplitEdge(a, b, {0.5, 0, 0}, mid);
  ASSERT_EQ(uv->Get(mid, out), S_OK);
  // The weight follows the position: x = 0.5 is a quarter of the way from 0 to 2, so u = 0.25 +
  // 0.25 * (1.25 - 0.25) = 0.5. A plain average would give 0.75.
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  EXPECT_EQ(w->Get(mid, out), E_FAIL) << "vertex b has no uvw";
  EXPECT_EQ(normals->Get(mid, n), S_OK);

  rpl::SharedPtr<VELPolyMeshImpl> bare = VELPolyMeshImpl::New();
  EXPECT_FALSE(bare->GetVertexNormalLayer());
  EXPECT_FALSE(bare->GetVertexTextureCoordLayer());
}

TEST(PolyMesh, SinglePrecisionMeshRoundsEveryStoredPosition) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionFloat);
  int v = 0;
  mesh->AddVertex({0.1, 0.2, 0.3}, v);
  VELMathPoint p;
  mesh->GetVertexPosition(v, p);
  // The double 0.1 and the float 0.1f widened to double differ, so this fails if the mesh keeps
  // the full precision.
  EXPECT_EQ(p.x, static_cast<double>(0.1f));
  mesh->SetVertexPosition(v, {0.7, 0, 0});
  mesh->GetVertexPosition(v, p);
  EXPECT_EQ(p.x, static_cast<double>(0.7f));
}

TEST(PolyMesh, BoxFollowsChangesAndIsEmptyForAnEmptyMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  VELMathBox box;
  // Having no vertices is not an error: the call succeeds and the box itself says that it is
  // empty.
  EXPECT_EQ(mesh->GetBoundingBox(box), S_OK);
  EXPECT_TRUE(box.IsEmpty());
  mesh = vel::fixtures::MeshSquare();
  mesh->GetBoundingBox(box);
  EXPECT_EQ(box, VELMathBox({0, 0, 0}, {1, 1, 0}));
  // The box was read just before, so this move must invalidate the cached one.
  mesh->SetVertexPosition(3, {3, 4, 5});
  mesh->GetBoundingBox(box);
  EXPECT_EQ(box, VELMathBox({0, 0, 0}, {3, 4, 5}));
  int v = 0;
  // No triangle uses this vertex, yet it widens the box: the extent is taken over vertices, not
  // over triangles.
  mesh->AddVertex({-1, 0, 0}, v);
  mesh->GetBoundingBox(box);
  EXPECT_EQ(box.GetLow().x, -1.0);
}

TEST(PolyMesh, RangesAndIteratorsWalkLiveElementsInAscendingId) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(2);
  mesh->RemoveTriangle(2, false);
  mesh->RemoveTriangle(7, false);
  std::vector<int> seen;
  // Starts as a failure, so S_OK after the loop shows that the range reported its result.
  HRESULT hr = E_FAIL;
  for (const auto& item : VELIPolyMeshTriangleWithVertexCoordsRange(*mesh, hr)) {
    seen.push_back(item.m_Index);
    for (int k = 0; k < 3; ++k) {
      VELMathPoint p;
      mesh->GetVertexPosition(item.m_VertexIds[k], p);
      EXPECT_EQ(p, item.m_Positions[k]);
    }
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 5, 6, 8}));
  std::vector<int> iterated;
  for (auto it = mesh->GetTriangleIterator(); !it->IsAtEnd(); it->Next()) iterated.push_back(it->GetTriangleIndex());
  EXPECT_EQ(iterated, seen);
  int count = 0;
  // Adds 1 for each positive id. All nine vertices are still there because the triangles were
  // removed with false.
  for (const auto& vertex : VELIPolyMeshVertexRange(*mesh)) count += vertex.m_Index > 0;
  EXPECT_EQ(count, 9);
}

TEST(PolySubMesh, CopyHoldsExactlyItsTrianglesAndTheVerticesTheyUse) {
  rpl::SharedPtr<VELPolyMeshImpl> parent = vel::fixtures::MeshGrid(3);
  rpl::SharedPtr<VELPolySubMesh> sub = VELPolySubMesh::New(*parent);
  EXPECT_EQ(sub->AddParentTriangle(99), E_INVALIDARG);
  for (int t : {5, 6, 6, 1}) ASSERT_EQ(sub->AddParentTriangle(t), S_OK);
  EXPECT_EQ(sub->GetNbTriangles(), 3) << "a triangle added twice counts once";
  // Triangles 5 and 6 fill one cell with 4 vertices, and triangle 1 lies two cells away with 3
  // others, which makes 7.
  EXPECT_EQ(sub->GetNbVertices(), 7);
  int unused = 0;
  EXPECT_EQ(sub->AddVertex({}, unused), E_NOTIMPL);
  VELMathBox box;
  sub->GetBoundingBox(box);
  EXPECT_EQ(box, VELMathBox({0, 0, 0}, {3, 1, 0}));

  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New();
  std::vector<int> vertexMap, triangleMap;
  ASSERT_EQ(VELPolyMeshCopier::Copy(*sub, *copy, &vertexMap, &triangleMap, true), S_OK);
  EXPECT_EQ(copy->GetNbTriangles(), 3);
  EXPECT_EQ(copy->GetNbVertices(), 7);
  // New ids follow ascending parent ids and not the order of adding, so 1, 5, 6 become 1, 2, 3.
  EXPECT_EQ(triangleMap[1], 1);
  EXPECT_EQ(triangleMap[5], 2);
  EXPECT_EQ(triangleMap[6], 3);
  // The map is indexed by source id, and 0, which is no valid id, marks a triangle that was not
  // copied.
  EXPECT_EQ(triangleMap[2], 0);
  for (int t : {1, 5, 6}) {
    std::array<int, 3> source = Corners(*parent, t), copied = Corners(*copy, triangleMap[t]);
    for (int k = 0; k < 3; ++k) {
      VELMathPoint a, b;
      parent->GetVertexPosition(source[k], a);
      copy->GetVertexPosition(copied[k], b);
      EXPECT_EQ(a, b);
      EXPECT_EQ(vertexMap[source[k]], copied[k]);
    }
  }
  // The copy is independent of the parent.
  copy->SetVertexPosition(1, {9, 9, 9});
  VELMathPoint p;
  parent->GetVertexPosition(1, p);
  EXPECT_EQ(p, VELMathPoint(0, 0, 0));
}

TEST(PolyMeshCopier, CopiesLayersAndFaceIdsWhenAsked) {
  rpl::SharedPtr<VELPolyMeshImpl> source = VELPolyMeshImpl::New(1, true, true);
  int a = 0, b = 0, c = 0, t = 0;
  source->AddVertex({0, 0, 0}, a);
  source->AddVertex({1, 0, 0}, b);
  source->AddVertex({0, 1, 0}, c);
  source->AddTriangle(a, b, c, t);
  source->SetTriangleFaceId(t, 4);
  // Only b gets a normal and only c a texture coordinate, so the copy can be checked for values
  // that were never set as well as for those that were.
  source->SetVertexNormal(b, {0, 0, 1});
  const double uv[3] = {0.5, 0.25, 0};
  source->SetVertexTextureCoord(0, c, uv);

  // The target starts without layers, so the copier has to create them.
  rpl::SharedPtr<VELPolyMeshImpl> with = VELPolyMeshImpl::New();
  ASSERT_EQ(VELPolyMeshCopier::Copy(*source, *with, nullptr, nullptr, true), S_OK);
  VELMathVector n;
  EXPECT_EQ(with->GetVertexNormal(2, n), S_OK);
  // An unset normal must stay unset in the copy.
  EXPECT_EQ(with->GetVertexNormal(1, n), E_FAIL);
  double out[3];
  ASSERT_EQ(with->GetNbTextureCoordLayers(), 1);
  EXPECT_EQ(with->GetVertexTextureCoord(0, 3, out), S_OK);
  EXPECT_EQ(out[1], 0.25);
  int faceId = 0;
  with->GetTriangleFaceId(1, faceId);
  EXPECT_EQ(faceId, 4);

  rpl::SharedPtr<VELPolyMeshImpl> without = VELPolyMeshImpl::New();
  ASSERT_EQ(VELPolyMeshCopier::Copy(*source, *without, nullptr, nullptr, false), S_OK);
  EXPECT_FALSE(without->HasVertexNormals());
  EXPECT_EQ(without->GetNbTextureCoordLayers(), 0);
  // Source and target must be different meshes.
  EXPECT_EQ(VELPolyMeshCopier::Copy(*source, *source), E_INVALIDARG);
}
