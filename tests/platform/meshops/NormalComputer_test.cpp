// Angle-weighted vertex normals: corners of a box whatever its diagonals, flat and curved
// meshes, orientation, vertices without normal, the keep flag, and bodies within or across faces.
#include <gtest/gtest.h>

#include <cmath>

#include "BodyCheckFixtures.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyNormalComputer.h"
#include "meshops/VELPolyMeshNormalComputer.h"

namespace {

using vel::fixtures::MeshFrom;

VELMathVector NormalOf(const VELIPolySurface& iMesh, int iVertex) {
  VELMathVector normal;
  EXPECT_EQ(iMesh.GetVertexNormal(iVertex, normal), S_OK) << iVertex;
  return normal;
}

void ExpectNear(const VELMathVector& iActual, const VELMathVector& iExpected, double iTolerance, int iVertex) {
  EXPECT_NEAR(iActual.x, iExpected.x, iTolerance) << iVertex;
  EXPECT_NEAR(iActual.y, iExpected.y, iTolerance) << iVertex;
  EXPECT_NEAR(iActual.z, iExpected.z, iTolerance) << iVertex;
}

/// The corner direction of a box vertex: the signs of its offsets from the centre, unit length.
VELMathVector CornerDirection(const VELMathPoint& iPoint, const VELMathPoint& iCentre) {
  const VELMathVector d(iPoint.x > iCentre.x ? 1 : -1, iPoint.y > iCentre.y ? 1 : -1, iPoint.z > iCentre.z ? 1 : -1);
  return d * (1.0 / std::sqrt(3.0));
}

// Each corner of the box lies on triangles of three sides, one or two per side depending on
// the diagonals: only the angle weights give the diagonal direction at every corner.
TEST(MeshNormalComputer, BoxCornersPointAlongTheDiagonalWhateverTheTriangulation) {
  for (bool flipped : {false, true}) {
    rpl::SharedPtr<VELPolyMeshImpl> box = vel::fixtures::MeshBox({0, 0, 0}, {2, 3, 4});
    if (flipped) VELPolyBodyFlipTrianglesOper().Run(*box);
    ASSERT_EQ(VELPolyMeshNormalComputer::ComputeVertexNormals(*box), S_OK);
    ASSERT_TRUE(box->HasVertexNormals());
    for (int v = box->GetNextVertex(0); v != 0; v = box->GetNextVertex(v)) {
      VELMathPoint p;
      box->GetVertexPosition(v, p);
      ExpectNear(NormalOf(*box, v), CornerDirection(p, {1, 1.5, 2}) * (flipped ? -1.0 : 1.0), 1e-12, v);
    }
  }
}

TEST(MeshNormalComputer, FlatAndCurvedMeshes) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(4);
  ASSERT_EQ(VELPolyMeshNormalComputer::ComputeVertexNormals(*grid), S_OK);
  for (int v = grid->GetNextVertex(0); v != 0; v = grid->GetNextVertex(v)) ExpectNear(NormalOf(*grid, v), {0, 0, 1}, 1e-15, v);

  // On a sphere of many rings the normal approaches the radial direction.
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::fixtures::MeshSphere(24);
  ASSERT_EQ(VELPolyMeshNormalComputer::ComputeVertexNormals(*sphere), S_OK);
  VELMathBox box;
  sphere->GetBoundingBox(box);
  const VELMathPoint centre((box.GetLow().x + box.GetHigh().x) / 2, (box.GetLow().y + box.GetHigh().y) / 2,
                            (box.GetLow().z + box.GetHigh().z) / 2);
  for (int v = sphere->GetNextVertex(0); v != 0; v = sphere->GetNextVertex(v)) {
    VELMathPoint p;
    sphere->GetVertexPosition(v, p);
    VELMathVector radial = p - centre;
    radial = radial * (1.0 / std::sqrt(radial * radial));
    EXPECT_GT(NormalOf(*sphere, v) * radial, std::cos(0.05)) << v;
  }
}

TEST(MeshNormalComputer, VerticesWithoutDirectionKeepNoNormal) {
  // Vertex 4 is isolated, vertex 5 is only on a degenerate triangle.
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {2, 0, 0}}, {{1, 2, 3}, {1, 2, 5}});
  EXPECT_EQ(VELPolyMeshNormalComputer::ComputeVertexNormals(*mesh), S_FALSE);
  VELMathVector normal;
  EXPECT_TRUE(FAILED(mesh->GetVertexNormal(4, normal)));
  EXPECT_TRUE(FAILED(mesh->GetVertexNormal(5, normal)));
  ExpectNear(NormalOf(*mesh, 3), {0, 0, 1}, 1e-15, 3);
}

TEST(MeshNormalComputer, KeepFlagOnlyFillsTheGaps) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(2);
  grid->AddVertexNormalLayer();
  grid->SetVertexNormal(1, VELMathVector(1, 0, 0));
  ASSERT_EQ(VELPolyMeshNormalComputer::ComputeVertexNormals(*grid, VELPolyMeshNormalComputer::eKeepSetNormals), S_OK);
  ExpectNear(NormalOf(*grid, 1), {1, 0, 0}, 0.0, 1);
  ExpectNear(NormalOf(*grid, 2), {0, 0, 1}, 1e-15, 2);
  ASSERT_EQ(VELPolyMeshNormalComputer::ComputeVertexNormals(*grid), S_OK);
  ExpectNear(NormalOf(*grid, 1), {0, 0, 1}, 1e-15, 1);
}

// A unit cube as six one-sided faces: within faces each side keeps its own normal; across faces
// the corners get the diagonal, as on a cube of one mesh.
TEST(BodyNormalComputer, WithinOrAcrossFaces) {
  const VELMathPoint c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  const VELMathVector outward[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (bool across : {false, true}) {
    std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes;
    for (const auto& side : sides)
      meshes.push_back(MeshFrom({c[side[0]], c[side[1]], c[side[2]], c[side[3]]}, {{1, 2, 3}, {1, 3, 4}}));
    rpl::SharedPtr<VELPolyBody> body = vel::fixtures::BodyOf(meshes);
    ASSERT_EQ(VELPolyBodyNormalComputer::ComputeVertexNormals(*body, -1.0, across), S_OK);
    for (int f = 0; f < 6; ++f) {
      const VELIPolySurface& mesh = *body->GetFace(f)->GetSurface();
      for (int v = mesh.GetNextVertex(0); v != 0; v = mesh.GetNextVertex(v)) {
        VELMathPoint p;
        mesh.GetVertexPosition(v, p);
        ExpectNear(NormalOf(mesh, v), across ? CornerDirection(p, {0.5, 0.5, 0.5}) : outward[f], 1e-12, v);
      }
    }
  }
}

}  // namespace
