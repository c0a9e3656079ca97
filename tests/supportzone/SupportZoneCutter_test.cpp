// Cutting of a top and a bottom zone mesh with a 2D cutter, the offset and thin-face tools of
// the cutting, and the mesh tools of the checks (non-manifold vertices, sliver removal).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SupportZoneTestMeshes.h"
#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZonePolygonTools.h"
#include "fixtures/MeshFixtures.h"
#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace Tool = VELTORComputeSupportZoneImplQINTool;
using vel::supportzone_testing::FlatGrid;
using vel::supportzone_testing::FlatRectangle;
using vel::supportzone_testing::ProjectedArea;
using vel::testing::AddFaceWithLoops;
using vel::testing::RectanglePoints;

VELPolyPolygon2D* Cutter(VELPolyPolygon2D& ioPolygon, double iX0, double iY0, double iX1, double iY1) {
  AddFaceWithLoops(ioPolygon, {RectanglePoints(iX0, iY0, iX1, iY1)});
  ioPolygon.SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return &ioPolygon;
}

// True when every vertex of the mesh lies in the xy rectangle (borders included).
bool LiesWithin(const VELIPolySurface& iMesh, double iX0, double iY0, double iX1, double iY1) {
  VELMathBox box;
  iMesh.GetBoundingBox(box);
  return box.GetLow().x >= iX0 && box.GetLow().y >= iY0 && box.GetHigh().x <= iX1 && box.GetHigh().y <= iY1;
}

// A top plane rising from z = iZ0 at y = 0 to iZ1 at y = 4 over [0, 4]^2, facing down.
rpl::SharedPtr<VELPolyMeshImpl> SlantedTop(double iZ0, double iZ1) {
  return vel::fixtures::MeshFrom({{0, 0, iZ0}, {4, 0, iZ0}, {4, 4, iZ1}, {0, 4, iZ1}}, {{1, 3, 2}, {1, 4, 3}});
}

}  // namespace

TEST(SupportZoneCutter, ZmaxFilterPassesTrianglesReachingBelowTheLimit) {
  const Tool::ZmaxFilter filter(5.0);
  struct Row {
    std::array<double, 3> m_Heights;
    bool m_Passes;
  };
  const Row rows[] = {
      {{5, 6, 7}, false}, {{4.999, 6, 7}, true}, {{6, 7, 4.999}, true}, {{5, 5, 5}, false}, {{-1, -1, -1}, true}};
  for (const Row& row : rows) {
    const std::array<VELMathPoint, 3> points = {VELMathPoint(0, 0, row.m_Heights[0]), VELMathPoint(1, 0, row.m_Heights[1]),
                                                VELMathPoint(0, 1, row.m_Heights[2])};
    EXPECT_EQ(filter(1, {1, 2, 3}, points), row.m_Passes) << row.m_Heights[0] << " " << row.m_Heights[1];
  }
}

TEST(SupportZoneCutter, CutterOverPartOfTheZonesCutsMatchingPieces) {
  const auto top = FlatGrid(0, 0, 4, 10, true);
  const auto bottom = FlatGrid(0, 0, 4, 0, false);
  VELPolyPolygon2D polygon;
  const VELPolyPolygon2D& cutter = *Cutter(polygon, 1, 1, 3, 3);
  rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
  VELRPLOutputCapture capture;
  ASSERT_TRUE(Tool::CutWith2DCutter(*top, *bottom, cutter, topCut, bottomCut));
  ASSERT_TRUE(topCut && bottomCut);
  EXPECT_NEAR(ProjectedArea(*topCut), 4.0, 1e-9);
  EXPECT_NEAR(ProjectedArea(*bottomCut), 4.0, 1e-9);
  EXPECT_TRUE(LiesWithin(*topCut, 1, 1, 3, 3));
  EXPECT_TRUE(LiesWithin(*bottomCut, 1, 1, 3, 3));
  EXPECT_EQ(Tool::GetZRange(*topCut), std::make_pair(10.0, 10.0));
  EXPECT_EQ(Tool::GetZRange(*bottomCut), std::make_pair(0.0, 0.0));
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("[Perfo:CutTop] "), std::string::npos);
  EXPECT_NE(text.find("[Perfo:CutBot] "), std::string::npos);
  EXPECT_EQ(text.find("Recut Top"), std::string::npos) << text;
  // The inputs are only read.
  EXPECT_EQ(top->GetNbTriangles(), 32);
  EXPECT_EQ(bottom->GetNbTriangles(), 32);
}

TEST(SupportZoneCutter, RecutThresholdOnTheBottomOutline) {
  // The cutter covers the whole top (area 16); the bottom covers [0, 4] x [0, y1]. An outline
  // whose area differs from the cutter's by more than 0.1 % cuts the top again with it.
  struct Row {
    double m_BottomY1;
    bool m_Recut;
  };
  for (const Row row : {Row{4.0, false}, Row{3.9999, false}, Row{3.99, true}, Row{2.0, true}}) {
    SCOPED_TRACE(row.m_BottomY1);
    const auto top = FlatGrid(0, 0, 4, 10, true);
    const auto bottom = FlatRectangle(0, 0, 4, row.m_BottomY1, 0, false);
    VELPolyPolygon2D polygon;
    rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
    VELRPLOutputCapture capture;
    ASSERT_TRUE(Tool::CutWith2DCutter(*top, *bottom, *Cutter(polygon, 0, 0, 4, 4), topCut, bottomCut));
    EXPECT_EQ(capture.GetText().find("Recut Top\n") != std::string::npos, row.m_Recut);
    EXPECT_NEAR(ProjectedArea(*bottomCut), 4.0 * row.m_BottomY1, 1e-9);
    EXPECT_NEAR(ProjectedArea(*topCut), row.m_Recut ? 4.0 * row.m_BottomY1 : 16.0, 1e-9);
  }
}

TEST(SupportZoneCutter, TopOverATwoLevelBottomKeepsOneLevel) {
  // The bottom holds two separated levels under the cutter, [0, 4] x [0, 2] at z = 0 and
  // [0, 4] x [2.5, 4] at z = 5: the higher one is chosen (its area is small against the cutter's,
  // and the lower one is no larger), then the top is cut again with its outline.
  const auto top = FlatGrid(0, 0, 4, 10, true);
  const auto twoLevels = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {0, 2.5, 5}, {4, 2.5, 5}, {4, 4, 5}, {0, 4, 5}},
      {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}});
  VELPolyPolygon2D polygon;
  rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
  VELRPLOutputCapture capture;
  ASSERT_TRUE(Tool::CutWith2DCutter(*top, *twoLevels, *Cutter(polygon, 0, 0, 4, 4), topCut, bottomCut));
  EXPECT_EQ(Tool::GetZRange(*bottomCut), std::make_pair(5.0, 5.0));
  EXPECT_NEAR(ProjectedArea(*bottomCut), 6.0, 1e-9);
  EXPECT_NE(capture.GetText().find("Recut Top\n"), std::string::npos);
  EXPECT_NEAR(ProjectedArea(*topCut), 6.0, 1e-9);
  EXPECT_TRUE(LiesWithin(*topCut, 0, 2.5, 4, 4));
}

TEST(SupportZoneCutter, BottomLevelAboveTheTopsLowPointIsNotChosen) {
  // A slanted top from z = 10 to 20; two bottom levels below its highest point, at z = 0 and at
  // z = 15. The level at 15 starts above the top's low point and is refused.
  const auto top = SlantedTop(10, 20);
  const auto bottom = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 15}, {4, 0, 15}, {4, 4, 15}, {0, 4, 15}},
      {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}});
  VELPolyPolygon2D polygon;
  rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
  VELRPLOutputCapture capture;
  ASSERT_TRUE(Tool::CutWith2DCutter(*top, *bottom, *Cutter(polygon, 0, 0, 4, 4), topCut, bottomCut));
  EXPECT_EQ(Tool::GetZRange(*bottomCut), std::make_pair(0.0, 0.0));
  EXPECT_NE(capture.GetText().find("Cannot be select Bottom is on Top of Top "), std::string::npos);
}

TEST(SupportZoneCutter, EmptyCutFails) {
  // Regression: a cut without any triangle passed, and its empty meshes later broke the sort of
  // the result pairs.
  struct Row {
    const char* m_Label;
    double m_X0, m_Y0, m_X1, m_Y1;  // the cutter
    double m_BottomX0;              // the bottom rectangle starts there (width 4)
  };
  const Row rows[] = {
      {"cutter away from the top", 10, 10, 12, 12, 0},
      {"no bottom under the top piece", 0, 0, 4, 4, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    const auto top = FlatGrid(0, 0, 4, 10, true);
    const auto bottom = FlatRectangle(row.m_BottomX0, 0, row.m_BottomX0 + 4, 4, 0, false);
    VELPolyPolygon2D polygon;
    rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
    VELRPLOutputCapture capture;
    EXPECT_FALSE(Tool::CutWith2DCutter(*top, *bottom, *Cutter(polygon, row.m_X0, row.m_Y0, row.m_X1, row.m_Y1), topCut,
                                       bottomCut));
  }
}

TEST(SupportZoneCutter, CallsAreNumberedOneByOne) {
  const auto top = FlatGrid(0, 0, 2, 10, true);
  const auto bottom = FlatGrid(0, 0, 2, 0, false);
  VELPolyPolygon2D polygon;
  Cutter(polygon, 0, 0, 2, 2);
  rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
  VELRPLOutputCapture capture;
  const std::int32_t before = Tool::GetCutWith2DCutterCallCount();
  Tool::CutWith2DCutter(*top, *bottom, polygon, topCut, bottomCut);
  Tool::CutWith2DCutter(*top, *bottom, polygon, topCut, bottomCut);
  EXPECT_EQ(Tool::GetCutWith2DCutterCallCount(), before + 2);
}

// --- Offsets and thin faces ---------------------------------------------------------------------

TEST(SupportZoneCutter, ApplyOffset2DTable) {
  struct Row {
    const char* m_Label;
    double m_Offset;
    bool m_Accepted;
    double m_Area;  // afterwards
    bool m_Refused;  // counted as a refused offset
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {"shrink", -0.5, true, 1.0, false},
      {"vanish", -2.0, true, 0.0, false},
      {"grow", 0.5, true, 4.0 + 4.0 * 2.0 * 0.5 + 3.14159265358979 * 0.25, false},
      {"not a number", nan, false, 4.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    VELPolyPolygon2D polygon;
    AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 2, 2)});
    const std::int32_t refusedBefore = Tool::GetRefusedOffsetCount();
    VELRPLOutputCapture capture;
    EXPECT_EQ(Tool::ApplyOffset2D(polygon, row.m_Offset, 0.0001), row.m_Accepted);
    EXPECT_NEAR(Poly::GetArea(polygon), row.m_Area, 1e-3);
    EXPECT_EQ(Tool::GetRefusedOffsetCount(), refusedBefore + (row.m_Refused ? 1 : 0));
    EXPECT_EQ(capture.GetText().find("not S_OK ") != std::string::npos, row.m_Refused);
  }
}

TEST(SupportZoneCutter, RemoveFacesWithSmallWidthFaceDropsAThinStrip) {
  for (const bool unite : {false, true}) {
    SCOPED_TRACE(unite);
    VELPolyPolygon2D polygon;
    AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 1, 1)});
    AddFaceWithLoops(polygon, {RectanglePoints(2, 0, 2.005, 1)});
    VELRPLOutputCapture capture;
    ASSERT_EQ(Tool::RemoveFacesWithSmallWidthFace(polygon, 0.01, unite), eKIBNoError);
    EXPECT_EQ(polygon.GetNbFaces(0), 1);
    EXPECT_NEAR(Poly::GetArea(polygon), 1.0, 1e-12);
    VELMathBox2D box;
    Poly::ComputeBoundingBox(polygon, box);
    EXPECT_LE(box.GetHigh().x, 1.0);
    EXPECT_NE(capture.GetText().find("Removal Some Thin Zone "), std::string::npos);
  }
}

TEST(SupportZoneCutter, RemoveFacesWithSmallWidthFaceKeepsAPolygonWithoutThinFace) {
  VELPolyPolygon2D polygon;
  VELPolyFace2D* first = AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 1, 1)});
  AddFaceWithLoops(polygon, {RectanglePoints(0.5, 0.5, 2, 2)});  // overlapping: the union differs
  const int vertices = polygon.GetNbVertices();
  VELRPLOutputCapture capture;
  ASSERT_EQ(Tool::RemoveFacesWithSmallWidthFace(polygon, 0.01, true), eKIBNoError);
  EXPECT_EQ(polygon.GetNbVertices(), vertices);
  EXPECT_EQ(VELPolyFaceIter2D(polygon, 0).Current(), first);  // the same cells, untouched
  EXPECT_EQ(capture.GetText().find("Removal Some Thin Zone "), std::string::npos);

  // A failing offset leaves the polygon as it was and gives 37 with its line.
  EXPECT_EQ(Tool::RemoveFacesWithSmallWidthFace(polygon, std::numeric_limits<double>::quiet_NaN(), false),
            eKIBHostFailure);
  EXPECT_EQ(polygon.GetNbVertices(), vertices);
  EXPECT_NE(capture.GetText().find("[FAILUREOF:makeOffset2D.Run(-width / 2, DefaultSharpOffsetBehavior, FaceWithOffset)]"),
            std::string::npos);
}

// --- Mesh tools ---------------------------------------------------------------------------------

TEST(SupportZoneCutter, NonManifoldVertexPositionsTable) {
  struct Row {
    const char* m_Label;
    rpl::SharedPtr<VELPolyMeshImpl> m_Mesh;
    std::vector<VELMathPoint> m_Expected;
  };
  const Row rows[] = {
      {"annulus", vel::fixtures::MeshAnnulus(), {}},
      {"closed tetrahedron", vel::fixtures::MeshTetrahedron(), {}},
      {"bow-tie", vel::fixtures::MeshBowTie(), {VELMathPoint(0, 0, 0)}},
      // Three triangles on the edge (1, 2): a fin.
      {"fin edge",
       vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}}),
       {VELMathPoint(0, 0, 0), VELMathPoint(1, 0, 0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    EXPECT_EQ(Tool::NonManifoldVertexPositions(*row.m_Mesh), row.m_Expected);
  }
}

TEST(SupportZoneCutter, RemoveSliversCleansAPiercingSliver) {
  // A unit square pierced by a needle-thin vertical triangle.
  const auto pierced = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, -1}, {0.5, 0.5, 1}, {0.5001, 0.5, 0}},
      {{1, 2, 3}, {1, 3, 4}, {5, 7, 6}});
  const rpl::SharedPtr<VELIPolyMesh> cleaned = Tool::RemoveSlivers(*pierced);
  ASSERT_NE(cleaned, nullptr);
  EXPECT_NE(cleaned.Get(), pierced.Get());
  EXPECT_EQ(cleaned->GetNbTriangles(), 2);
  EXPECT_EQ(pierced->GetNbTriangles(), 3);  // the input is not changed
}

TEST(SupportZoneCutter, BottomTrianglesAtOrAboveTheTopPieceAreLeftOut) {
  // A slanted top from z = 10 to 20 and a bottom made of one flat level: a level lying at the top
  // piece's highest point gives no bottom cut; just below it, the single level is kept even
  // though it starts above the top's low point.
  struct Row {
    double m_BottomZ;
    bool m_Cut;
  };
  for (const Row row : {Row{20.0, false}, Row{25.0, false}, Row{19.999, true}, Row{0.0, true}}) {
    SCOPED_TRACE(row.m_BottomZ);
    const auto top = SlantedTop(10, 20);
    const auto bottom = FlatRectangle(0, 0, 4, 4, row.m_BottomZ, false);
    VELPolyPolygon2D polygon;
    rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
    VELRPLOutputCapture capture;
    EXPECT_EQ(Tool::CutWith2DCutter(*top, *bottom, *Cutter(polygon, 0, 0, 4, 4), topCut, bottomCut), row.m_Cut);
    if (row.m_Cut) {
      ASSERT_NE(bottomCut, nullptr);
      EXPECT_EQ(Tool::GetZRange(*bottomCut), std::make_pair(row.m_BottomZ, row.m_BottomZ));
    }
  }
}
