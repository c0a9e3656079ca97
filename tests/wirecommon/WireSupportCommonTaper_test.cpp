// The anchor taper of the thickened support: vertical walls thickened by the body thickness
// operator while the observer follows their vertices, then tapered near the bottom anchors. The
// two copies of each anchor vertex move together as far as the taper says, the rest stay, and
// every thick wall stays closed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VELTORWireSupportCommon.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "fixtures/PolygonFixtures.h"
#include "meshops/VELPolyBodyThicknessOperator.h"

namespace {

using namespace VELTORWireSupportCommon;

constexpr int kColumns = 4;
constexpr double kThickness = 1.0;  // 0.5 on each side

/// A vertical wall in the plane y = 0 from x = iX to iX + 3, z in [0, 2]: bottom vertices 1..4,
/// top vertices 5..8 (ids from 1 in every wall, as the meshes of distinct polygons are).
rpl::SharedPtr<VELPolyMeshImpl> Wall(double iX) {
  std::vector<VELMathPoint> points;
  for (int row = 0; row < 2; ++row) {
    for (int c = 0; c < kColumns; ++c) points.emplace_back(iX + c, 0.0, 2.0 * row);
  }
  std::vector<std::array<int, 3>> triangles;
  for (int c = 1; c < kColumns; ++c) {
    triangles.push_back({c, c + 1, c + kColumns + 1});
    triangles.push_back({c, c + kColumns + 1, c + kColumns});
  }
  return vel::fixtures::MeshFrom(points, triangles);
}

struct ThickWalls {
  rpl::SharedPtr<VELPolyBody> m_Input, m_Result;
  FaceMaperObserver m_Observer;
  VELPolyPolygon2D m_Polygon;                       // owns the 2D vertices
  std::vector<std::vector<VELPolyVertex2D*>> m_2D;  // per wall, per input vertex id - 1
};

/// Thickens iNbWalls walls, each its own face, with the observer mapping every input vertex of
/// every wall to its own 2D vertex.
void Thicken(ThickWalls& ioWalls, int iNbWalls) {
  ioWalls.m_Input = VELPolyBody::NewNative(false);
  for (int w = 0; w < iNbWalls; ++w) {
    const VELPolyFace* face = ioWalls.m_Input->MakeFace(*Wall(10.0 * w));
    std::vector<VELMathPoint2D> points;
    for (int i = 0; i < 2 * kColumns; ++i) points.emplace_back(10.0 * w + i % kColumns, 2.0 * (i / kColumns));
    ioWalls.m_2D.push_back(vel::testing::AddVertices(ioWalls.m_Polygon, points));
    for (int i = 0; i < 2 * kColumns; ++i) ioWalls.m_Observer._IndexTo2DVertex[{face, i + 1}] = ioWalls.m_2D[w][i];
  }
  VELPolyBodyThicknessOperator thickness;
  thickness.SetThicknessValues(kThickness / 2, kThickness / 2);
  ASSERT_EQ(thickness.Run(*ioWalls.m_Input, nullptr, &ioWalls.m_Observer), S_OK);
  ioWalls.m_Result = thickness.GetResult();
  ASSERT_EQ(ioWalls.m_Result->GetNbFaces(), iNbWalls);
}

/// The distance between the two copies of input vertex iId of wall iWall (outer copies take
/// result ids 1..k, inner ones k+1..2k, k = 8).
double CopyGap(const ThickWalls& iWalls, int iWall, int iId) {
  const VELIPolySurface& surface = *iWalls.m_Result->GetFace(iWall)->GetSurface();
  VELMathPoint outer, inner;
  surface.GetVertexPosition(iId, outer);
  surface.GetVertexPosition(iId + 2 * kColumns, inner);
  return (outer - inner).Norm();
}

TEST(ShrinkBorder, TaperedBandMovesAsSaidAndStaysClosed) {
  ThickWalls walls;
  Thicken(walls, 1);
  // Bottom anchors at heights 0, 0.5, 1 and 3 (beyond H), the taper band H = 2, shrink 0.8.
  const double heights[kColumns] = {0.0, 0.5, 1.0, 3.0};
  AnchorHeightMap top, bottom;
  for (int c = 0; c < kColumns; ++c) bottom[walls.m_2D[0][c]] = heights[c];
  const double H = 2.0, S = 0.8;
  walls.m_Observer.ShrinkBorder(top, bottom, 1.0, H, 0.5, S);
  for (int c = 0; c < kColumns; ++c) {
    SCOPED_TRACE(c);
    const double f = 1.0 - std::min(heights[c], H) / H;
    EXPECT_NEAR(CopyGap(walls, 0, c + 1), kThickness * (1.0 - f * S), 1e-12);
    EXPECT_NEAR(CopyGap(walls, 0, c + 1 + kColumns), kThickness, 1e-12);  // top row: no anchor
  }
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*walls.m_Result->GetFace(0)->GetSurface()), "");
}

TEST(ShrinkBorder, TopAnchorsUseTheTopBand) {
  ThickWalls walls;
  Thicken(walls, 1);
  AnchorHeightMap top, bottom;
  top[walls.m_2D[0][kColumns]] = -0.5;  // 0.5 below the top
  walls.m_Observer.ShrinkBorder(top, bottom, 1.0, 2.0, 1.0, 1.0);
  EXPECT_NEAR(CopyGap(walls, 0, kColumns + 1), kThickness * 0.5, 1e-12);
}

// Regression (degenerate taper): a band height of 0 divided 0 by 0 and a negative height made
// the two sides cross; such vertices do not move or stop at the full taper.
TEST(ShrinkBorder, DegenerateBandsAndHeights) {
  struct Case {
    const char* m_Name;
    double m_Height, m_H, m_S, m_Gap;
  };
  const Case cases[] = {
      {"band height 0", 0.0, 0.0, 1.0, kThickness},
      {"negative band height", 0.5, -1.0, 1.0, kThickness},
      {"no shrink", 0.0, 2.0, 0.0, kThickness},
      {"height below 0 is clamped", -4.0, 2.0, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    ThickWalls walls;
    Thicken(walls, 1);
    AnchorHeightMap top, bottom;
    bottom[walls.m_2D[0][1]] = c.m_Height;
    walls.m_Observer.ShrinkBorder(top, bottom, 1.0, c.m_H, 1.0, c.m_S);
    const double gap = CopyGap(walls, 0, 2);
    EXPECT_TRUE(std::isfinite(gap));
    EXPECT_NEAR(gap, c.m_Gap, 1e-12);
  }
}

// Regression (shared keys): the meshes of two polygons are each numbered from 1; keyed by the
// bare vertex id their records merged (four per key) and the taper was silently skipped.
TEST(ShrinkBorder, WallsNumberedFromOneEachAreTaperedApart) {
  ThickWalls walls;
  Thicken(walls, 2);
  AnchorHeightMap top, bottom;
  for (int w = 0; w < 2; ++w) {
    for (int c = 0; c < kColumns; ++c) bottom[walls.m_2D[w][c]] = 0.0;
  }
  walls.m_Observer.ShrinkBorder(top, bottom, 1.0, 2.0, 1.0, 0.5);
  for (int w = 0; w < 2; ++w) {
    for (int c = 0; c < kColumns; ++c) EXPECT_NEAR(CopyGap(walls, w, c + 1), kThickness * 0.5, 1e-12) << w << c;
    EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*walls.m_Result->GetFace(w)->GetSurface()), "");
  }
  EXPECT_EQ(walls.m_Observer._ResultFaces.size(), 2u);
  EXPECT_EQ(walls.m_Observer._InputFaceToResultFaces.size(), 2u);
}

}  // namespace
