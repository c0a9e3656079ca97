/*
 * Checks the cutting of polygon-shaped holes through a mesh, from the single prism raised on a
 * polygon to whole runs of the operator. A run takes the perforations added before it, each a
 * polygon, a plane and a signed height, and cuts their prisms from the mesh in turn. The plate is
 * an open sheet, so these tests measure the area left, while the prisms are closed and are
 * measured by volume. Other cases cover a tool that misses, a Boolean that fails, and a run that
 * returns the tools instead of cutting.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PerforationFixtures.h"
#include "VELTORPerforateSupportOper.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using namespace perforation_fixtures;

namespace {

std::unique_ptr<VELPolyPolygon2D> SquarePolygon(double iX0, double iY0, double iSide) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  // The builder adds its face to the polygon it was given, so running it again on the same polygon
  // gives a second face.
  VELPolyBuildSimplePolygonOper2D(polygon.get())
      .Run({{iX0, iY0}, {iX0 + iSide, iY0}, {iX0 + iSide, iY0 + iSide}, {iX0, iY0 + iSide}}, 0, nullptr);
  return polygon;
}

// A 10 x 10 plate at z = 0 made of 10 x 10 unit cells, normals up.
rpl::SharedPtr<VELIPolyMesh> Plate() { return rpl::SharedPtr<VELIPolyMesh>(vel::fixtures::MeshGrid(10).Get()); }

// The plane z = iZ with directions x and y (normal +z).
VELMathPlane HorizontalPlane(double iZ) {
  return VELMathPlane(VELMathPoint(0, 0, iZ), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0));
}

class PerforateSupportOperTest : public ::testing::Test {
protected:
  // Drops injected failures, so that none set by one test reaches the next.
  void TearDown() override { vel::testing::ClearFailures(); }
  VELTolerance m_Tolerance;
};

TEST_F(PerforateSupportOperTest, SquarePrismIsClosedWithTwoTrianglesPerCapAndEightOnTheWalls) {
  auto square = SquarePolygon(0, 0, 2);
  rpl::SharedPtr<VELIPolyMesh> prism = VELTORPerforateSupportOper::BuildPrism(*square, 3.0);
  ASSERT_TRUE(prism);
  // Two triangles for each cap, and four walls of two triangles each.
  EXPECT_EQ(prism->GetNbTriangles(), 2 + 2 + 8);
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*prism), "");
  // The sign matters: a prism with its triangles facing inwards would give -12.
  EXPECT_NEAR(vel::fixtures::SignedVolume(*prism), 4.0 * 3.0, 1e-9);
}

TEST_F(PerforateSupportOperTest, PrismOfAFaceWithAHoleKeepsTheHole) {
  auto polygon = SquarePolygon(0, 0, 4);
  VELPolyFace2D* face = VELPolyFaceIter2D(*polygon, 1).Current();
  std::vector<VELPolyVertex2D*> inner;
  // Clockwise, against the counter-clockwise outer square.
  for (VELMathPoint2D p : {VELMathPoint2D(1, 1), VELMathPoint2D(1, 3), VELMathPoint2D(3, 3), VELMathPoint2D(3, 1)}) {
    VELPolyVertex2D* v = nullptr;
    polygon->AddVertex(p, v);
    inner.push_back(v);
  }
  VELPolyLoop2D* loop = nullptr;
  // The loop needs its vertices in the polygon first, and the face can take it only once it
  // exists.
  ASSERT_EQ(polygon->AddLoop(inner, loop), S_OK);
  ASSERT_EQ(polygon->AddInnerLoop(face, loop), S_OK);
  rpl::SharedPtr<VELIPolyMesh> prism = VELTORPerforateSupportOper::BuildPrism(*polygon, 1.0);
  ASSERT_TRUE(prism);
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*prism), "");
  // Base area 12 times height 1; a prism that filled the hole would give 16.
  EXPECT_NEAR(vel::fixtures::SignedVolume(*prism), 16.0 - 4.0, 1e-9);
}

TEST_F(PerforateSupportOperTest, PlateLosesTheAreaOfTheHole) {
  // The sides at y = 4 and 6 run along cell edges, while those at x = 3.5 and 5.5 cut through
  // cells.
  auto hole = SquarePolygon(3.5, 4.0, 2.0);
  VELTORPerforateSupportOper oper(m_Tolerance);
  // The prism spans z -1 .. 1, so it passes through the plate and neither cap lies in the plate's
  // plane.
  oper.AddPerforation(*hole, HorizontalPlane(-1.0), 2.0);
  const auto result = oper.Run(Plate());
  ASSERT_EQ(result.size(), 1u);
  ASSERT_TRUE(result[0]);
  EXPECT_NEAR(MeshArea(*result[0]), 100.0 - 4.0, 1e-9);
}

TEST_F(PerforateSupportOperTest, SecondPerforationCutsWhatTheFirstLeft) {
  auto first = SquarePolygon(1, 1, 2);
  auto second = SquarePolygon(6, 6, 3);
  VELTORPerforateSupportOper oper(m_Tolerance);
  oper.AddPerforation(*first, HorizontalPlane(-1.0), 2.0);
  oper.AddPerforation(*second, HorizontalPlane(1.0), -2.0);  // a prism running down from z = 1
  const auto result = oper.Run(Plate());
  ASSERT_EQ(result.size(), 1u);
  // The holes are disjoint, so both areas come off and 87 is left; cutting the second from the
  // original plate would leave 91.
  EXPECT_NEAR(MeshArea(*result[0]), 100.0 - 4.0 - 9.0, 1e-9);
}

TEST_F(PerforateSupportOperTest, FarToolLeavesTheMeshAndSaysSo) {
  auto far = SquarePolygon(50, 50, 2);
  VELTORPerforateSupportOper oper(m_Tolerance);
  oper.AddPerforation(*far, HorizontalPlane(-1.0), 2.0);
  // Must exist before Run, whose messages it collects.
  VELRPLOutputCapture capture;
  const auto result = oper.Run(Plate());
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("Too[0] dont touch bounding box\n"), std::string::npos);
  EXPECT_NE(text.find("1/1 are not  intersecting box\n"), std::string::npos);
  EXPECT_NE(text.find("[Perfo:Perforate] took "), std::string::npos);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_NEAR(MeshArea(*result[0]), 100.0, 1e-9);
  // The area alone would not show a remeshed plate; 100 cells of two triangles each must still be
  // there.
  EXPECT_EQ(result[0]->GetNbTriangles(), 200);
}

TEST_F(PerforateSupportOperTest, FailedSubtractionKeepsTheMesh) {
  auto hole = SquarePolygon(3.5, 4.0, 2.0);
  VELTORPerforateSupportOper oper(m_Tolerance);
  oper.AddPerforation(*hole, HorizontalPlane(-1.0), 2.0);
  // Makes the Boolean fail although the tool does cross the plate: the result must be the mesh
  // from before the subtraction, with area 100 and not 96, and not a null entry.
  vel::testing::ScopedFailures failure("VELPolyBodyBoolean::Run", 1);
  VELRPLOutputCapture capture;
  const auto result = oper.Run(Plate());
  EXPECT_NE(capture.GetText().find("generate faillure of boolean subscract!"), std::string::npos);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_NEAR(MeshArea(*result[0]), 100.0, 1e-9);
}

TEST_F(PerforateSupportOperTest, ToolsOnlyFollowTheInputMeshes) {
  auto two = SquarePolygon(0, 0, 1);
  // A second, separate square in the same polygon: one perforation then yields two prisms.
  VELPolyBuildSimplePolygonOper2D(two.get()).Run({{3, 0}, {4, 0}, {4, 1}, {3, 1}}, 0, nullptr);
  VELTORPerforateSupportOper oper(m_Tolerance);
  // A tilted plane: the tools are carried onto it.
  const VELMathPlane plane(VELMathPoint(0, 0, 5), VELMathVector(0, 1, 0), VELMathVector(0, 0, 1));
  oper.AddPerforation(*two, plane, 0.5);
  oper.SetBuildToolOnly(true);
  rpl::SharedPtr<VELIPolyMesh> plate = Plate();
  const auto result = oper.Run(plate);
  ASSERT_EQ(result.size(), 3u);
  // The same object comes back, not a copy, and it stands before the tools.
  EXPECT_EQ(result[0].Get(), plate.Get());
  for (size_t i = 1; i < result.size(); ++i) {
    EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*result[i]), "");
    // Each prism has a unit square as its base and height 0.5.
    EXPECT_NEAR(vel::fixtures::SignedVolume(*result[i]), 0.5, 1e-9);
    VELMathBox box;
    result[i]->GetBoundingBox(box);
    // Plane x = 0 (normal (0,1,0) x (0,0,1) = +x): the prism spans x from 0 to 0.5.
    EXPECT_NEAR(box.GetLow().x, 0.0, 1e-9);
    EXPECT_NEAR(box.GetHigh().x, 0.5, 1e-9);
    // The plane starts at z = 5 and the squares have no negative coordinates, so no prism reaches
    // below it.
    EXPECT_GE(box.GetLow().z, 5.0 - 1e-9);
  }
}

}  // namespace
