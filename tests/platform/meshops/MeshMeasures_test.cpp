// Triangle measures, body area and the support-zone mesh utilities.
#include <gtest/gtest.h>

#include <cmath>

#include "BodyCheckFixtures.h"
#include "body/VELPolyBodyArea.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyPrecision.h"
#include "meshops/VELKIBMeshUtilities.h"
#include "meshops/VELPolyTriangleUtil.h"

namespace {

TEST(PolyTriangleUtil, BarLengthsHeightAndCosines) {
  struct Row {
    const char* m_Name;
    VELMathPoint m_P, m_Q, m_R;
    // The lengths run PQ, QR, RP: with P at the origin, Q at (3, 0, 0) and R at (0, 4, 0) they are
    // 3, 5, 4.
    double m_Lengths[3];
    double m_Height;
    // Index of the corner the height drops from: 0 for P, 1 for Q, 2 for R. It faces the longest
    // bar, so for the collinear points at 0, 1 and 3 it is Q, opposite RP of length 3.
    int m_Vertex;
  };
  // 3-4-5 right triangles in each rotation: the height is 12 / 5 from the right-angle corner,
  // which is opposite the hypotenuse. A needle and collinear points give height 0.
  const Row rows[] = {
      {"RightAngleAtP", {0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {3, 5, 4}, 2.4, 0},
      {"RightAngleAtQ", {0, 4, 0}, {0, 0, 0}, {3, 0, 0}, {4, 3, 5}, 2.4, 1},
      {"RightAngleAtR", {3, 0, 0}, {0, 4, 0}, {0, 0, 0}, {5, 4, 3}, 2.4, 2},
      {"Collinear", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {1, 2, 3}, 0.0, 1},
  };
  // The collinear row has the angles 0, pi and 0, so its cosines must not stray outside [-1, 1]:
  // acos would give NaN there, and the comparison would fail.
  for (const Row& row : rows) {
    // -1 is no valid height or index, so an output left unset fails its row.
    double lengths[3], cosines[3], height = -1;
    int vertex = -1;
    ASSERT_EQ(VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(row.m_P, row.m_Q, row.m_R, lengths, height, vertex,
                                                                    cosines),
              S_OK);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lengths[k], row.m_Lengths[k], 1e-12) << row.m_Name;
    EXPECT_NEAR(height, row.m_Height, 1e-12) << row.m_Name;
    EXPECT_EQ(vertex, row.m_Vertex) << row.m_Name;
    // The angles of a triangle add up to pi.
    EXPECT_NEAR(std::acos(cosines[0]) + std::acos(cosines[1]) + std::acos(cosines[2]), M_PI, 1e-9) << row.m_Name;
    EXPECT_LE(height, std::min({lengths[0], lengths[1], lengths[2]}) + 1e-15) << "an altitude never exceeds a bar";
  }
  double lengths[3], cosines[3], height;
  int vertex;
  EXPECT_EQ(VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines({0, 0, 0}, {1, 0, 0}, {0, NAN, 0}, lengths, height,
                                                                  vertex, cosines),
            E_INVALIDARG);
}

TEST(PolyBodyArea, SumsEveryFaceAsStored) {
  // Boxes that touch only along an edge hide no area from each other, so the full 12 counts.
  rpl::SharedPtr<VELPolyBody> boxes = vel::fixtures::BodyBoxesTouchingAtEdge();
  EXPECT_NEAR(VELPolyBodyArea::ComputeBodyArea(*boxes), 12.0, 1e-12);
  EXPECT_NEAR(VELPolyBodyArea::ComputeBodyArea(*vel::fixtures::BodyOf(*vel::fixtures::MeshGrid(10))), 100.0, 1e-9);
  // A sphere's area approaches 4 pi from below as it is refined.
  const double coarse = VELPolyBodyArea::ComputeBodyArea(*vel::fixtures::BodyOf(*vel::fixtures::MeshSphere(8)));
  const double fine = VELPolyBodyArea::ComputeBodyArea(*vel::fixtures::BodyOf(*vel::fixtures::MeshSphere(64)));
  EXPECT_LT(coarse, fine);
  // Flat triangles with their corners on a sphere have less area than the sphere, so the bound is
  // strict; 4 pi is the area for radius 1.
  EXPECT_LT(fine, 4 * M_PI);
  EXPECT_NEAR(fine, 4 * M_PI, 0.01);
  EXPECT_EQ(VELPolyBodyArea::ComputeBodyArea(*VELPolyBody::NewNative(false)), 0.0);
}

TEST(KIBMeshUtilities, IsTriangleVertical) {
  const double degree = M_PI / 180;
  // A wall tilted by a from the vertical: |n_z| / |n| = sin(a).
  auto tilted = [](double a) {
    // The bars from the first corner are (1, 0, 0) and (0, sin a, cos a); their cross product is
    // (0, -cos a, sin a), already of unit length.
    return std::array<VELMathPoint, 3>{VELMathPoint{0, 0, 0}, VELMathPoint{1, 0, 0},
                                       VELMathPoint{0, std::sin(a), std::cos(a)}};
  };
  struct Row {
    const char* m_Name;
    std::array<VELMathPoint, 3> m_Triangle;
    // Sine of the tolerance angle, not the angle itself: a tilt of half a degree gives about
    // 0.0087, under the 0.0175 of one degree. Equality passes, as the upright wall at tolerance 0
    // shows.
    double m_Sin;
    bool m_Vertical;
  };
  const Row rows[] = {
      {"StrictlyVerticalAtZeroTolerance", tilted(0), 0.0, true},
      {"HalfDegreeUnderOneDegree", tilted(0.5 * degree), std::sin(1 * degree), true},
      {"TwoDegreesOverOneDegree", tilted(2 * degree), std::sin(1 * degree), false},
      {"HalfDegreeAtZeroTolerance", tilted(0.5 * degree), 0.0, false},
      {"Horizontal", {VELMathPoint{0, 0, 0}, VELMathPoint{1, 0, 0}, VELMathPoint{0, 1, 0}}, std::sin(89 * degree), false},
      {"DegenerateCountsAsVertical", {VELMathPoint{0, 0, 0}, VELMathPoint{1, 1, 0}, VELMathPoint{2, 2, 0}}, 0.0, true},
  };
  for (const Row& row : rows) EXPECT_EQ(VELKIBMeshUtilities::IsTriangleVertical(row.m_Triangle, row.m_Sin), row.m_Vertical) << row.m_Name;
}

TEST(KIBMeshUtilities, OrientationCountsAndCopiesFollowTheZoneRole) {
  // Up-facing annulus (8 triangles) plus one vertical and one down-facing triangle.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshAnnulus(false);
  int a, b, c, d, id;
  mesh->AddVertex({5, 0, 0}, a);
  mesh->AddVertex({6, 0, 0}, b);
  mesh->AddVertex({5, 0, 1}, c);
  mesh->AddVertex({5, 1, 0}, d);
  mesh->AddTriangle(a, b, c, id);  // vertical
  mesh->AddTriangle(a, d, b, id);  // down
  const vel::fixtures::MeshSnapshot before = vel::fixtures::Snapshot(*mesh);
  struct Row {
    int m_Direction;
    int m_WrongWay;
    int m_Kept;
  };
  // Of the ten triangles eight face up, one faces down and one is vertical. Direction 1 finds the
  // down-facing one wrong and keeps eight; -1 finds the eight wrong and keeps one; 0 gives the
  // same as -1. The vertical one is in neither number, so the two add up to 9.
  for (const Row& row : {Row{1, 1, 8}, Row{-1, 8, 1}, Row{0, 8, 1}}) {
    EXPECT_EQ(VELKIBMeshUtilities::CheckMeshNormalZOrientations(mesh.Get(), row.m_Direction), row.m_WrongWay);
    rpl::SharedPtr<VELIPolyMesh> copy =
        VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles(mesh.Get(), row.m_Direction);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetNbTriangles(), row.m_Kept) << row.m_Direction;
    EXPECT_EQ(VELKIBMeshUtilities::CheckMeshNormalZOrientations(copy.Get(), row.m_Direction), 0);
  }
  EXPECT_TRUE(vel::fixtures::Snapshot(*mesh) == before);
  // A null mesh gives 0, the same as a mesh with nothing wrong, so this number alone cannot tell
  // the two apart.
  EXPECT_EQ(VELKIBMeshUtilities::CheckMeshNormalZOrientations(nullptr, 1), 0);
  EXPECT_FALSE(VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles(nullptr, 1));
}

TEST(KIBMeshUtilities, TwoWayDoubleFloatRoundsEveryCoordinate) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      vel::fixtures::MeshFrom({{0.1, 1.0 / 3, -2.7}, {1e-8, 123456.789, 0}, {0, 1, 0.5}}, {{1, 2, 3}});
  // The rounding works on the mesh itself, so the old positions have to be saved first.
  const vel::fixtures::MeshSnapshot before = vel::fixtures::Snapshot(*mesh);
  ASSERT_EQ(VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(mesh.Get()), eKIBNoError);
  const vel::fixtures::MeshSnapshot after = vel::fixtures::Snapshot(*mesh);
  for (std::size_t v = 0; v < before.m_Positions.size(); ++v) {
    // The comparison can be exact, as a float converts to double without loss: 0.5 stays as it is,
    // while 0.1 moves to the nearest float.
    EXPECT_EQ(after.m_Positions[v].x, static_cast<double>(static_cast<float>(before.m_Positions[v].x)));
    EXPECT_EQ(after.m_Positions[v].y, static_cast<double>(static_cast<float>(before.m_Positions[v].y)));
    EXPECT_EQ(after.m_Positions[v].z, static_cast<double>(static_cast<float>(before.m_Positions[v].z)));
  }
  ASSERT_EQ(VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(mesh.Get()), eKIBNoError);
  EXPECT_TRUE(vel::fixtures::Snapshot(*mesh) == after) << "a second pass changes nothing";
  EXPECT_EQ(VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(nullptr), eKIBNullObject);
}

}  // namespace
