// The flat extrapolator: ribbons along a plate's border loops, outward or inward with each loop's
// turn (and with the reversed loops), a plate with a hole, a sloped border, the stitched result,
// and the cut of a surface to the band around a curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "VELTORFlatExtrapolatorOper.h"
#include "WireSolidFixtures.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::wirefixtures;

/// Offsets run on the integer grid of the 2D engine (1 nm): positions agree within this.
constexpr double kOffsetTolerance = 1e-6;
using Config = VELTORFlatExtrapolatorOper::Config;

/// Distance in xy from p to the boundary of the square [-h, h]^2: positive outside.
double SignedSquareDistance(const VELMathPoint& p, double iHalf) {
  return vel::wirefixtures::SignedSquareDistance(p, 0.0, 0.0, iHalf);
}

const auto Vertices = SurfaceVertices;
const auto Area = SurfaceArea;

// ---- Ribbons of a square plate ------------------------------------------------------------------

struct RibbonCase {
  const char* m_Name;
  bool m_DownFacing;  ///< the plate's triangles turn clockwise from above: its loop does too
  bool m_Reverse;
  double m_Width;
  double m_Outward;  ///< +1: the ribbon lies outside the plate, -1: inside
};

class FlatRibbons : public testing::TestWithParam<RibbonCase> {};

TEST_P(FlatRibbons, LieOnTheSideTheLoopTurnsTo) {
  const RibbonCase& c = GetParam();
  const double half = 8.0, z = 2.0;
  rpl::SharedPtr<VELPolyMeshImpl> plate = Sheet(half, z, 0.0, c.m_DownFacing, 2);
  VELTORFlatExtrapolatorOper oper;
  oper.SetConfig(Config{c.m_Reverse, false, c.m_Width});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> ribbons = oper.Run(*plate);
  ASSERT_EQ(ribbons.size(), 1u);
  ASSERT_TRUE(ribbons[0]);
  bool onLoop = false, atWidth = false;
  for (const VELMathPoint& v : Vertices(*ribbons[0])) {
    const double d = c.m_Outward * SignedSquareDistance(v, half);
    EXPECT_GE(d, -kOffsetTolerance);
    EXPECT_LE(d, c.m_Width + kOffsetTolerance);
    EXPECT_NEAR(v.z, z, 1e-12) << "a flat plate gives a flat ribbon";
    onLoop = onLoop || std::abs(d) < kOffsetTolerance;
    atWidth = atWidth || std::abs(d - c.m_Width) < kOffsetTolerance;
  }
  EXPECT_TRUE(onLoop);
  EXPECT_TRUE(atWidth);
  const double w = c.m_Width;
  const double area = Area(*ribbons[0]);
  if (c.m_Outward > 0) {
    // Outward: the rounded offset square minus the plate. Each rounded corner lies between its
    // quarter disc and the triangle of its one chord.
    EXPECT_LE(area, 8.0 * half * w + M_PI * w * w + 1e-9);
    EXPECT_GE(area, 8.0 * half * w + 2.0 * w * w - 1e-9);
  } else {
    // Inward: the plate minus its sharp inner offset.
    EXPECT_NEAR(area, 8.0 * half * w - 4.0 * w * w, kOffsetTolerance * 8.0 * half);
  }
}

INSTANTIATE_TEST_SUITE_P(Plates, FlatRibbons,
                         testing::Values(RibbonCase{"counter_clockwise_outward", false, false, 5.0, 1.0},
                                         RibbonCase{"clockwise_inward", true, false, 5.0, -1.0},
                                         RibbonCase{"reversed_counter_clockwise_inward", false, true, 2.0, -1.0},
                                         RibbonCase{"reversed_clockwise_outward", true, true, 2.0, 1.0}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// The annulus' outer loop turns counter-clockwise (ribbon outside it), its hole's clockwise
// (ribbon inside the hole): two ribbons, each beside its own loop.
TEST(FlatRibbonsHole, EachLoopGetsItsRibbonOnItsOwnSide) {
  rpl::SharedPtr<VELPolyMeshImpl> annulus = vel::fixtures::MeshAnnulus();
  VELTORFlatExtrapolatorOper oper;
  oper.SetConfig(Config{false, false, 0.5});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> ribbons = oper.Run(*annulus);
  ASSERT_EQ(ribbons.size(), 2u);
  int outside = 0, inHole = 0;
  for (const rpl::SharedPtr<VELIPolyMesh>& ribbon : ribbons) {
    ASSERT_TRUE(ribbon);
    const std::vector<VELMathPoint> points = Vertices(*ribbon);
    const bool isOuter = SignedSquareDistance(points.front(), 1.5) > 0.0;
    for (const VELMathPoint& v : points) {
      if (isOuter) {
        EXPECT_GE(SignedSquareDistance(v, 2.0), -kOffsetTolerance);
        EXPECT_LE(SignedSquareDistance(v, 2.0), 0.5 + kOffsetTolerance);
      } else {
        EXPECT_LE(SignedSquareDistance(v, 1.0), kOffsetTolerance);
        EXPECT_GE(SignedSquareDistance(v, 1.0), -0.5 - kOffsetTolerance);
      }
    }
    (isOuter ? outside : inHole)++;
  }
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(inHole, 1);
}

// A sloped plate: the ribbon's vertices on the border keep the border's heights.
TEST(FlatRibbonsSlope, BorderVerticesKeepTheirHeights) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = Sheet(4.0, 1.0, 0.25, false, 2);
  VELTORFlatExtrapolatorOper oper;
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> ribbons = oper.Run(*plate);
  ASSERT_EQ(ribbons.size(), 1u);
  int onBorder = 0;
  for (const VELMathPoint& v : Vertices(*ribbons[0]))
    if (std::abs(SignedSquareDistance(v, 4.0)) < kOffsetTolerance) {
      ++onBorder;
      EXPECT_NEAR(v.z, 1.0 + 0.25 * v.x, 1e-9);
    }
  EXPECT_GE(onBorder, 8);
}

// ---- Stitching ----------------------------------------------------------------------------------

struct StitchCase {
  const char* m_Name;
  bool m_Hole;
  int m_Loops;  ///< border loops of the stitched mesh: only the ribbons' far edges
  double m_Area;
};

class FlatStitch : public testing::TestWithParam<StitchCase> {};

TEST_P(FlatStitch, IsOneMeshWithoutBorderBetweenPlateAndRibbon) {
  const StitchCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> surface = c.m_Hole ? vel::fixtures::MeshAnnulus() : Sheet(2.0, 0.0, 0.0, false, 2);
  VELTORFlatExtrapolatorOper oper;
  oper.SetConfig(Config{false, true, 0.5});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> result = oper.Run(*surface);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_TRUE(result[0]);
  VELPolySurfaceBorderLoopsExtractor extractor(*result[0]);
  extractor.Run();
  EXPECT_EQ(extractor.GetNbLoops(), c.m_Loops);
  for (int l = 0; l < extractor.GetNbLoops(); ++l) EXPECT_TRUE(extractor.IsLoopClosed(l));
  // The outer ribbon's rounded corners lie between their quarter discs and their chords.
  EXPECT_LE(Area(*result[0]), c.m_Area + 1e-9);
  EXPECT_GE(Area(*result[0]), c.m_Area - (M_PI - 2.0) * 0.25 - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, FlatStitch,
                         // Plate, plus the outer ribbon (16 w + pi w^2 for the square of side 4),
                         // plus, for the hole of side 2, its inward ribbon (8 w - 4 w^2).
                         testing::Values(StitchCase{"plate", false, 1, 16.0 + 8.0 + M_PI * 0.25},
                                         StitchCase{"plate_with_hole", true, 2, 12.0 + 8.0 + M_PI * 0.25 + 3.0}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// With the loops reversed, a plate facing down (clockwise loop) gets its ribbon outside, and the
// stitched mesh holds the plate turned over: facing up.
TEST(FlatStitch, ReversedLoopsTurnThePlateOver) {
  const double half = 2.0;
  rpl::SharedPtr<VELPolyMeshImpl> plate = Sheet(half, 1.0, 0.0, true, 2);
  VELTORFlatExtrapolatorOper oper;
  oper.SetConfig(Config{true, true, 0.5});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> result = oper.Run(*plate);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_TRUE(result[0]);
  int plateTriangles = 0;
  for (int t = result[0]->GetNextTriangle(0); t != 0; t = result[0]->GetNextTriangle(t)) {
    std::array<int, 3> v;
    result[0]->GetTriangle(t, v);
    VELMathPoint a, b, c;
    result[0]->GetVertexPosition(v[0], a);
    result[0]->GetVertexPosition(v[1], b);
    result[0]->GetVertexPosition(v[2], c);
    const VELMathPoint centre{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, 0.0};
    if (SignedSquareDistance(centre, half) > -kOffsetTolerance) continue;  // a ribbon triangle
    ++plateTriangles;
    const double normalZ = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(normalZ, 0.0) << "plate triangle " << t;
  }
  EXPECT_GT(plateTriangles, 0);
  EXPECT_GT(Area(*result[0]), 16.0 + 8.0 * half * 0.5);
}

// A join that gives nothing used to hand back a list of one null mesh, which replaced the
// caller's surface by nothing; now the list is empty, and the caller keeps its surface.
TEST(FlatStitch, FailedJoinGivesAnEmptyList) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = Sheet(2.0, 0.0);
  VELTORFlatExtrapolatorOper oper;
  oper.SetConfig(Config{false, true, 0.5});
  vel::testing::ScopedFailures failures("VELPolyBodyJoinDecimateBuilder::Run", 1);
  EXPECT_TRUE(oper.Run(*plate).empty());
}

// ---- The band around a curve --------------------------------------------------------------------

struct KeepCase {
  const char* m_Name;
  std::vector<VELMathPoint> m_Curve;
  double m_Distance;
  double m_MinArea, m_MaxArea;  ///< of the band, within the round ends' and corners' chords
};

class KeepOnlyRequired : public testing::TestWithParam<KeepCase> {};

TEST_P(KeepOnlyRequired, CutsTheSurfaceToTheBandAroundTheCurve) {
  const KeepCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> surface = Sheet(10.0, 0.0, 0.0, false, 8);
  const double total = Area(*surface);
  rpl::SharedPtr<VELIPolyMesh> band = VELTORFlatExtrapolatorOper::KeepOnlyRequired(*surface, c.m_Curve, c.m_Distance, false);
  ASSERT_TRUE(band);
  ASSERT_NE(band.Get(), static_cast<VELIPolyMesh*>(surface.Get()));
  const double area = Area(*band);
  EXPECT_GE(area, c.m_MinArea);
  EXPECT_LE(area, c.m_MaxArea);
  EXPECT_LT(area, total);
  // Every vertex kept lies in the band (the cut welds within 0.0001).
  for (const VELMathPoint& v : Vertices(*band)) {
    double nearest = 1e300;
    for (size_t i = 0; i + 1 < c.m_Curve.size(); ++i) {
      const VELMathPoint& a = c.m_Curve[i];
      const VELMathPoint& b = c.m_Curve[i + 1];
      const double ux = b.x - a.x, uy = b.y - a.y;
      const double t = std::clamp(((v.x - a.x) * ux + (v.y - a.y) * uy) / (ux * ux + uy * uy), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(v.x - a.x - t * ux, v.y - a.y - t * uy));
    }
    EXPECT_LE(nearest, c.m_Distance + 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, KeepOnlyRequired,
    testing::Values(
        // A segment of length 8: the band of half-width 1 is 16 plus up to two half discs.
        KeepCase{"open_segment", {{-4, 0, 0}, {4, 0, 0}}, 1.0, 16.0 - 1e-9, 16.0 + M_PI + 1e-9},
        // A closed square of side 8 (ends repeated): the band between its offsets at -1 and +1,
        // whose rounded corners lie between their quarter discs and their chords.
        KeepCase{"closed_square",
                 {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}, {-4, -4, 0}},
                 1.0,
                 10.0 * 10.0 - (4.0 - 2.0) - 36.0 - 1e-9,
                 10.0 * 10.0 - (4.0 - M_PI) - 36.0 + 1e-9}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

}  // namespace
