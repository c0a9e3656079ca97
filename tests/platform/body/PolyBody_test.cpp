// Bodies: faces, edges, volumes, copy, conversion to one mesh, flipping and the stream file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "body/VELPolyBody.h"
#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "body/VELPolyStreamPolyBody.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolySubMesh.h"

namespace {

// A body of two faces sharing the edge x = 1 (two unit squares side by side), one vertex pair and
// one edge, and one volume holding both faces.
rpl::SharedPtr<VELPolyBody> TwoSquareBody() {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  rpl::SharedPtr<VELPolyMeshImpl> left = vel::fixtures::MeshSquare();
  // The squares share two corner positions but no vertices: each mesh numbers its own. The corner
  // (1, 0, 0) is vertex 2 on the left and vertex 1 on the right, which the merging test depends
  // on.
  rpl::SharedPtr<VELPolyMeshImpl> right =
      vel::fixtures::MeshFrom({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
  VELPolyFace* a = body->MakeFace(*left);
  VELPolyFace* b = body->MakeFace(right.Get());
  VELPolyVertex* start = body->MakeVertex(VELPolyPoint::New({1, 0, 0}).Get());
  VELPolyVertex* end = body->MakeVertex(VELPolyPoint::New({1, 1, 0}).Get());
  rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New(1, false, false);
  curve->AddPoint({1, 0, 0});
  // The middle point makes the curve more than its two end vertices, so a copy or a file that kept
  // only the ends would be noticed.
  curve->AddPoint({1, 0.5, 0});
  curve->AddPoint({1, 1, 0});
  body->MakeEdge(curve.Get(), start, end);
  VELPolyVolume* volume = body->MakeVolume();
  // The order of these two calls is the order in which GetFaces lists the faces, and the copier
  // test compares that list.
  body->VolumeAddFace(volume, a);
  body->VolumeAddFace(volume, b);
  // The type is set explicitly so that the tests can tell a preserved type from a default one: the
  // copier must leave a skin target a skin, while the stream file must bring eSolid back.
  Poly::SetSolidType(*body);
  return body;
}

// The name has no unique part, so tests must pass different names to avoid overwriting each
// other's files.
std::string TempPath(const char* iName) {
  return (std::filesystem::temp_directory_path() / (std::string("velpoly_") + iName)).string();
}

}  // namespace

TEST(PolyBody, MakeFaceTakesItsOwnReferenceOnTheSurface) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  {
    rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
    EXPECT_EQ(body->GetType(), VELPolyBody::eSkin);
    VELPolyFace* face = body->MakeFace(*mesh);
    ASSERT_TRUE(face);
    // One reference is held by the local pointer and one by the face. Leaving the inner block
    // destroys the body, which must bring the count back to 1.
    EXPECT_EQ(mesh->GetRefCount(), 2u);
    EXPECT_EQ(face->GetMesh(), mesh.Get());
    EXPECT_FALSE(body->MakeFace(nullptr));
  }
  EXPECT_EQ(mesh->GetRefCount(), 1u) << "the body released its face's reference";
}

TEST(PolyBody, RefusesCellsOfAnotherBody) {
  rpl::SharedPtr<VELPolyBody> body = TwoSquareBody();
  rpl::SharedPtr<VELPolyBody> other = VELPolyBody::NewNative(false);
  rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New();
  // The vertices belong to the first body, so the second must return a null edge instead of
  // linking to cells it does not own.
  EXPECT_FALSE(other->MakeEdge(curve.Get(), body->GetVertex(0), body->GetVertex(1)));
  VELPolyVolume* volume = other->MakeVolume();
  EXPECT_EQ(other->VolumeAddFace(volume, body->GetFace(0)), E_INVALIDARG);
  // The face is already in this volume. S_FALSE is still a success code, so callers using
  // SUCCEEDED or FAILED do not see a repeated add as an error.
  EXPECT_EQ(body->VolumeAddFace(body->GetVolume(0), body->GetFace(0)), S_FALSE);
  VELPolyBodyDefaultAttributes* attributes = VELPolyBodyDefaultAttributes::Cast(body->GetAttributes());
  ASSERT_TRUE(attributes);
  // Dimension 4 is out of range while 3 is accepted. Setting 3 must not switch on 0, which is
  // checked last.
  EXPECT_EQ(attributes->SetDomainDimension(4, true), E_INVALIDARG);
  attributes->SetDomainDimension(3, true);
  EXPECT_TRUE(attributes->GetDomainDimension(3));
  EXPECT_FALSE(attributes->GetDomainDimension(0));
}

TEST(PolyBodyCopier, AppendsAnIndependentCopy) {
  rpl::SharedPtr<VELPolyBody> source = TwoSquareBody();
  rpl::SharedPtr<VELPolyBody> target = VELPolyBody::NewNative(false);
  // A face already in the target shifts the copies: source faces 0 and 1 become target faces 1 and
  // 2, which makes 3 in all. It brings no vertices or edges, so those copies still start at 0.
  target->MakeFace(*vel::fixtures::MeshTetrahedron());
  ASSERT_EQ(VELPolyBodyCopier(0).Run(*source, *target), S_OK);
  ASSERT_EQ(target->GetNbFaces(), 3);
  EXPECT_EQ(target->GetNbVertices(), 2);
  ASSERT_EQ(target->GetNbEdges(), 1);
  EXPECT_EQ(target->GetEdge(0)->GetCurve()->GetNbPoints(), 3);
  // The copied edge must refer to the target's own vertex, not to the one in the source; the
  // volume's face list below is held to the same rule.
  EXPECT_EQ(target->GetEdge(0)->GetStartVertex(), target->GetVertex(0));
  ASSERT_EQ(target->GetNbVolumes(), 1);
  EXPECT_EQ(target->GetVolume(0)->GetFaces(),
            (std::vector<VELPolyFace*>{target->GetFace(1), target->GetFace(2)}));
  EXPECT_EQ(target->GetType(), VELPolyBody::eSkin) << "the target keeps its type";
  EXPECT_NE(target->GetFace(1)->GetSurface(), source->GetFace(0)->GetSurface());
  // Moving a vertex of the copy and reading the same vertex in the source shows that the two
  // meshes share no storage.
  target->GetFace(1)->GetMesh()->SetVertexPosition(1, {7, 7, 7});
  VELMathPoint p;
  source->GetFace(0)->GetSurface()->GetVertexPosition(1, p);
  EXPECT_EQ(p, VELMathPoint(0, 0, 0));
}

TEST(PolyBodyToPolyMesh, MergesExactlyCoincidentVerticesAndNumbersFaces) {
  rpl::SharedPtr<VELPolyBody> body = TwoSquareBody();
  // A third face holding a vertex at -0.0 and one a hair away from a shared corner.
  body->MakeFace(*vel::fixtures::MeshFrom({{-0.0, 0, 0}, {0, -1, 0}, {1, 1e-12, 0}}, {{1, 2, 3}}));
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<std::vector<int>> maps;
  // The triangles add up to 2 + 2 + 1 = 5. The third face contributes two new vertices, (0, -1, 0)
  // and (1, 1e-12, 0); its first corner falls on (0, 0, 0).
  ASSERT_EQ(VELPolyBodyToPolyMeshConverter::Run(*body, *mesh, &maps), S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 5);
  EXPECT_EQ(mesh->GetNbVertices(), 6 + 2) << "6 distinct corners of the squares, -0.0 merged, one near miss";
  ASSERT_EQ(maps.size(), 3u);
  // The maps are indexed by face from 0, then by the face's own vertex number from 1, and give the
  // vertex in the merged mesh.
  EXPECT_EQ(maps[1][1], maps[0][2]) << "(1, 0, 0) is one vertex";
  // The two zeros compare equal but differ in their bits, so a lookup keyed on raw bytes would
  // keep them apart.
  EXPECT_EQ(maps[2][1 - 0], maps[0][1]) << "-0.0 and 0.0 are one vertex";
  int faceId = 0;
  // Triangles 1 and 2 come from the first face, so triangle 3 is the first of the second. Face ids
  // count from 1, so a faceId left at 0 would fail.
  mesh->GetTriangleFaceId(3, faceId);
  EXPECT_EQ(faceId, 2);
}

TEST(PolyBodyFlip, ReversesEveryTriangleAndTwiceRestores) {
  rpl::SharedPtr<VELPolyBody> body = TwoSquareBody();
  VELPolyBodyFlipTrianglesOper flip;
  ASSERT_EQ(flip.Run(*body, 1), S_OK);
  std::array<int, 3> corners{};
  body->GetFace(0)->GetSurface()->GetTriangle(1, corners);
  // The flip keeps the first corner and swaps the other two, so a second flip restores the same
  // corner order and not merely a rotation of it.
  EXPECT_EQ(corners, (std::array<int, 3>{1, 3, 2}));
  flip.Run(*body, 1);
  body->GetFace(0)->GetSurface()->GetTriangle(1, corners);
  EXPECT_EQ(corners, (std::array<int, 3>{1, 2, 3}));
  rpl::SharedPtr<VELPolySubMesh> view = VELPolySubMesh::New(*vel::fixtures::MeshSquare());
  // The view gets a triangle so that the refusal is not just the answer to an empty surface.
  view->AddParentTriangle(1);
  EXPECT_EQ(flip.Run(*view, 0), E_NOTIMPL) << "a read-only view is not flipped";
}

TEST(PolyStream, RoundTripKeepsEverything) {
  rpl::SharedPtr<VELPolyBody> body = TwoSquareBody();
  // 0.1 and 1/3 have no exact binary form and need 17 significant digits to read back unchanged;
  // -2.5e-300 would become zero in fixed notation with few decimals.
  body->GetFace(1)->GetMesh()->SetVertexPosition(2, {0.1, 1.0 / 3.0, -2.5e-300});
  body->GetFace(1)->GetMesh()->SetTriangleFaceId(2, 7);
  const std::string path = TempPath("roundtrip.poly");
  ASSERT_EQ(VELPolyStreamPolyBody(path, body.Get(), 0, 0x2FFFFFFFu, nullptr), S_OK);
  rpl::SharedPtr<VELPolyBody> back;
  ASSERT_EQ(VELPolyStreamReadPolyBody(path, back), S_OK);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetType(), VELPolyBody::eSolid);
  ASSERT_EQ(back->GetNbFaces(), 2);
  for (int f = 0; f < 2; ++f) {
    const VELIPolySurface& a = *body->GetFace(f)->GetSurface();
    const VELIPolySurface& b = *back->GetFace(f)->GetSurface();
    // The triangle counts are asserted before the vertices are walked; the walk then uses the
    // number range of the original mesh for both.
    ASSERT_EQ(a.GetNbTriangles(), b.GetNbTriangles());
    for (int v = 1; v <= a.GetMaxVertexIndex(); ++v) {
      VELMathPoint pa, pb;
      a.GetVertexPosition(v, pa);
      b.GetVertexPosition(v, pb);
      EXPECT_EQ(pa, pb) << "numbers read back exactly";
    }
  }
  int faceId = 0;
  back->GetFace(1)->GetSurface()->GetTriangleFaceId(2, faceId);
  EXPECT_EQ(faceId, 7);
  ASSERT_EQ(back->GetNbEdges(), 1);
  EXPECT_EQ(back->GetEdge(0)->GetCurve()->GetPoints()[1], VELMathPoint(1, 0.5, 0));
  // Vertices are written apart from edges, so this checks that the edge was tied again to the
  // vertices of the body just read.
  EXPECT_EQ(back->GetEdge(0)->GetEndVertex(), back->GetVertex(1));
  ASSERT_EQ(back->GetNbVolumes(), 1);
  EXPECT_EQ(back->GetVolume(0)->GetFaces().size(), 2u);
  std::remove(path.c_str());
}

TEST(PolyStream, RefusesBrokenFilesAndNullBodies) {
  EXPECT_EQ(VELPolyStreamPolyBody(TempPath("null.poly"), nullptr), E_POINTER);
  rpl::SharedPtr<VELPolyBody> body;
  EXPECT_EQ(VELPolyStreamReadPolyBody(TempPath("does_not_exist.poly"), body), E_FAIL);
  // In turn: a triangle naming vertex 2 in a face of one vertex, a coordinate that is not a
  // number, an unsupported version, and a file that stops before its end line.
  const char* broken[] = {
      "VELPOLY 1\nbody skin faces 1 vertices 0 edges 0 volumes 0\nface 0 vertices 1 triangles 1\nv 0 0 0\nt 1 1 2 0\nend\n",
      "VELPOLY 1\nbody skin faces 1 vertices 0 edges 0 volumes 0\nface 0 vertices 1 triangles 0\nv 0 zero 0\nend\n",
      "VELPOLY 2\n",
      "VELPOLY 1\nbody skin faces 0 vertices 0 edges 0 volumes 0\n",
  };
  const std::string path = TempPath("broken.poly");
  for (const char* text : broken) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader opens it. Opening truncates, so nothing of the previous text remains.
    std::ofstream(path) << text;
    EXPECT_EQ(VELPolyStreamReadPolyBody(path, body), E_FAIL) << text;
    // A failed read must leave the caller with a null body, never a partly filled one.
    EXPECT_FALSE(body);
  }
  // This differs from the last broken text by its end line, plus a comment and a blank line that
  // the reader must skip. A body with no cells is valid.
  std::ofstream(path) << "# empty body\n\nVELPOLY 1\nbody skin faces 0 vertices 0 edges 0 volumes 0\nend\n";
  EXPECT_EQ(VELPolyStreamReadPolyBody(path, body), S_OK);
  std::remove(path.c_str());
}
