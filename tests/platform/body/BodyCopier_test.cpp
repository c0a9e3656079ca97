// The copier with a transformation (rigid, mirroring, singular) and with a volume selection
// filter.
#include <gtest/gtest.h>

#include <cmath>

#include "body/VELPolyBodyCopier.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

/// A body of one tetrahedron face with outward vertex normals, one vertex and one edge.
rpl::SharedPtr<VELPolyBody> TetrahedronBody() {
  // The vertex and edge are built from separate points, apart from the face's mesh, so a copy has
  // to transform mesh, vertex points and curve each on its own.
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
  mesh->AddVertexNormalLayer();
  // Vertex numbers start at 1, so 0 both starts the walk and marks its end.
  for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
    VELMathPoint p;
    mesh->GetVertexPosition(v, p);
    // The normal points away from (0.25, 0.25, 0.25), and d * d is the dot product. A vertex at
    // (1, 0, 0) gives d = (0.75, -0.25, -0.25), of length about 0.829, which the next line scales
    // to 1. A vertex exactly on that point would divide by zero.
    const VELMathVector d = p - VELMathPoint(0.25, 0.25, 0.25);
    mesh->SetVertexNormal(v, d * (1.0 / std::sqrt(d * d)));
  }
  body->MakeFace(*mesh);
  VELPolyVertex* a = body->MakeVertex(VELPolyPoint::New({1, 0, 0}).Get());
  VELPolyVertex* b = body->MakeVertex(VELPolyPoint::New({0, 1, 0}).Get());
  rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New();
  curve->AddPoint({1, 0, 0});
  curve->AddPoint({0, 1, 0});
  body->MakeEdge(curve.Get(), a, b);
  return body;
}

// One parameter set. The matrix must be invertible because the test computes its inverse, and the
// name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct TransformCase {
  const char* m_Name;
  VELMath3x3Matrix m_Matrix;
  VELMathVector m_Translation;
};

class BodyCopierTransformation : public testing::TestWithParam<TransformCase> {};

// Positions follow the transformation, normals its inverse transpose, and the volume keeps its
// sign (a mirror reverses the triangles).
TEST_P(BodyCopierTransformation, CarriesPositionsNormalsAndOrientation) {
  const TransformCase& c = GetParam();
  const VELMathTransformation transformation(c.m_Matrix, c.m_Translation);
  // The target starts empty, so face 0, vertex 0 and edge 0 of the copy correspond to those of the
  // source.
  rpl::SharedPtr<VELPolyBody> source = TetrahedronBody(), target = VELPolyBody::NewNative(false);
  ASSERT_EQ(VELPolyBodyCopier().Run(*source, *target, &transformation), S_OK);
  ASSERT_EQ(target->GetNbFaces(), 1);
  const VELIPolySurface& from = *source->GetFace(0)->GetSurface();
  const VELIPolySurface& to = *target->GetFace(0)->GetSurface();
  const double det = c.m_Matrix.Determinant();
  // An affine map scales a signed volume by its determinant. With the mirror the determinant is
  // -1, so unreversed triangles would give the negated volume; std::abs demands that the copier
  // turns them round. The shear case has determinant 2 * 1 * 3 = 6 and expects six times the
  // volume.
  EXPECT_NEAR(vel::fixtures::SignedVolume(to), vel::fixtures::SignedVolume(from) * std::abs(det), 1e-12) << c.m_Name;
  VELMath3x3Matrix inverse;
  ASSERT_EQ(c.m_Matrix.ComputeInverse(inverse), S_OK);
  // The same number v is looked up in both meshes, so this also relies on the copy keeping the
  // source's vertex numbers.
  for (int v = from.GetNextVertex(0); v != 0; v = from.GetNextVertex(v)) {
    VELMathPoint p, q;
    from.GetVertexPosition(v, p);
    to.GetVertexPosition(v, q);
    // The distance is squared, so 1e-24 allows an error of 1e-12.
    EXPECT_NEAR(q.SquareDistanceTo(transformation * p), 0.0, 1e-24) << c.m_Name;
    VELMathVector n, m;
    from.GetVertexNormal(v, n);
    ASSERT_EQ(to.GetVertexNormal(v, m), S_OK);
    // The inverse transpose changes lengths, hence the rescaling below. With the shear case a
    // normal (0, 0, 1) becomes (0, 0, 1/3) and must come back as (0, 0, 1).
    VELMathVector expected = inverse.Transpose() * n;
    expected = expected * (1.0 / std::sqrt(expected * expected));
    EXPECT_NEAR((m - expected) * (m - expected), 0.0, 1e-24) << c.m_Name;
  }
  ASSERT_EQ(target->GetNbVertices(), 2);
  // Vertex points and curve points are compared exactly, without the tolerance used for the mesh,
  // so the copier must arrive at the same doubles as this product.
  EXPECT_EQ(target->GetVertex(0)->GetPoint()->GetPosition(), transformation * VELMathPoint(1, 0, 0));
  EXPECT_EQ(target->GetEdge(0)->GetCurve()->GetPoints().back(), transformation * VELMathPoint(0, 1, 0));
}

// The determinants are 1, -1 and 6. For the first two matrices the inverse transpose equals the
// matrix itself, so only the third case can catch normals that were carried by the plain matrix.
INSTANTIATE_TEST_SUITE_P(
    Transformations, BodyCopierTransformation,
    testing::Values(TransformCase{"quarter_turn", VELMath3x3Matrix(0, 1, 0, -1, 0, 0, 0, 0, 1), {1, 2, 3}},
                    TransformCase{"mirror_x", VELMath3x3Matrix(-1, 0, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0}},
                    TransformCase{"shear_and_scale", VELMath3x3Matrix(2, 0, 0, 0.5, 1, 0, 0, 0, 3), {-1, 0, 0}}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

TEST(BodyCopier, RefusesASingularTransformationWithOneLine) {
  rpl::SharedPtr<VELPolyBody> source = TetrahedronBody(), target = VELPolyBody::NewNative(false);
  // The last row and column are zero, so the determinant is 0 and no inverse exists for the
  // normals. The refusal has to come before anything is copied, as the face count of 0 below
  // shows.
  const VELMathTransformation flat(VELMath3x3Matrix(1, 0, 0, 0, 1, 0, 0, 0, 0), {0, 0, 0});
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELPolyBodyCopier().Run(*source, *target, &flat), E_INVALIDARG);
  EXPECT_EQ(target->GetNbFaces(), 0);
  EXPECT_NE(capture.GetText().find("singular"), std::string::npos);
}

// Four faces: three in volumes {0}, {1, 2} and {2} (face 2 shared), and one in no volume.
TEST(BodyCopier, SelectionFilterKeepsTheGroupOrEverythingElse) {
  rpl::SharedPtr<VELPolyBody> source = VELPolyBody::NewNative(true);
  std::vector<VELPolyFace*> faces;
  for (int k = 0; k < 4; ++k) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
    faces.push_back(source->MakeFace(*mesh));
  }
  VELPolyVolume* v0 = source->MakeVolume();
  VELPolyVolume* v1 = source->MakeVolume();
  VELPolyVolume* v2 = source->MakeVolume();
  source->VolumeAddFace(v0, faces[0]);
  source->VolumeAddFace(v1, faces[1]);
  source->VolumeAddFace(v1, faces[2]);
  source->VolumeAddFace(v2, faces[2]);
  // This vertex belongs to no face or volume. A filtered copy is expected to leave it out in both
  // modes, hence the 0 vertices below.
  source->MakeVertex(VELPolyPoint::New({0, 0, 0}).Get());
  // Including {v1} keeps faces 1 and 2; including {v0, v2} keeps 0 and 2. Excluding {v1} keeps 0,
  // 3 and also 2, because v2 still uses it. Excluding all three volumes leaves only face 3, which
  // has none, and including an empty group keeps nothing.
  struct Case {
    std::vector<const VELPolyVolume*> m_Group;
    bool m_Include;
    int m_Faces, m_Volumes;
  } cases[] = {{{v1}, true, 2, 1}, {{v0, v2}, true, 2, 2}, {{v1}, false, 3, 2}, {{v0, v1, v2}, false, 1, 0}, {{}, true, 0, 0}};
  for (const Case& c : cases) {
    rpl::SharedPtr<VELPolyBody> target = VELPolyBody::NewNative(true);
    // The filter is handed to Run as a raw pointer, so this unique_ptr must outlive the call.
    std::unique_ptr<VELPolyBodySelectionFilter> filter = VELPolyBodyCopier::NewSelectionFilter(c.m_Group, c.m_Include);
    ASSERT_EQ(VELPolyBodyCopier().Run(*source, *target, nullptr, nullptr, filter.get()), S_OK);
    EXPECT_EQ(target->GetNbFaces(), c.m_Faces) << c.m_Group.size() << c.m_Include;
    EXPECT_EQ(target->GetNbVolumes(), c.m_Volumes) << c.m_Group.size() << c.m_Include;
    EXPECT_EQ(target->GetNbVertices(), 0);
    // A volume that passes the filter must arrive with its faces; the count alone would accept an
    // empty shell.
    for (int k = 0; k < target->GetNbVolumes(); ++k) EXPECT_FALSE(target->GetVolume(k)->GetFaces().empty());
  }
}

TEST(BodyCopier, ObserverSeesEveryCopiedFace) {
  struct Recorder : VELPolyBodyCopier::Observer {
    // Only addresses are kept, which stay valid because both bodies live to the end of the test.
    std::vector<std::pair<const VELPolyFace*, const VELPolyFace*>> m_Seen;
    void ReactToCopyFace(const VELPolyFace& iSource, VELPolyFace& iCopy) override { m_Seen.emplace_back(&iSource, &iCopy); }
  } recorder;
  rpl::SharedPtr<VELPolyBody> source = TetrahedronBody(), target = VELPolyBody::NewNative(false);
  ASSERT_EQ(VELPolyBodyCopier().Run(*source, *target, nullptr, &recorder), S_OK);
  // This must be an ASSERT, since the lines below index the first entry.
  ASSERT_EQ(recorder.m_Seen.size(), 1u);
  EXPECT_EQ(recorder.m_Seen[0].first, source->GetFace(0));
  EXPECT_EQ(recorder.m_Seen[0].second, target->GetFace(0));
}

}  // namespace
