// The thick tube: wall strips between top and bottom loops closed by the two surfaces into a
// solid, the surfaces that may be missing, a ribbon with a hole, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "VELTORBuildThickTube.h"
#include "WireSolidFixtures.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::wirefixtures;
using VELTORWireSupportCommon::VELTORBuildThickTube;
using MeshPtr = rpl::SharedPtr<VELIPolyMesh>;

struct TubeCase {
  const char* m_Name;
  double m_Outer;      ///< half side of the outer square loop
  double m_Inner;      ///< half side of the hole's loop, 0 for none
  double m_Height;     ///< height of the top plane at x = 0
  double m_TopSlope;   ///< the top plane is z = height + slope x
  int m_PointsPerSide;
};

class ThickTube : public testing::TestWithParam<TubeCase> {};

// The loops lie on the two planes and the sheets overhang them: the tube is the prism of the
// ribbon between the planes, whose volume is the ribbon's area times the mean height (the loops
// are symmetric in x, so a tilted top keeps the mean).
TEST_P(ThickTube, LoopsBetweenTwoSurfacesCloseIntoTheExpectedSolid) {
  const TubeCase& c = GetParam();
  VELTORBuildThickTube::Loops top{OnPlane(SquareLoop(c.m_Outer, 0.0, false, c.m_PointsPerSide), c.m_Height, c.m_TopSlope)};
  VELTORBuildThickTube::Loops bottom{SquareLoop(c.m_Outer, 0.0, false, c.m_PointsPerSide)};
  double area = LoopArea(bottom[0]);
  if (c.m_Inner > 0.0) {
    top.push_back(OnPlane(SquareLoop(c.m_Inner, 0.0, true, c.m_PointsPerSide), c.m_Height, c.m_TopSlope));
    bottom.push_back(SquareLoop(c.m_Inner, 0.0, true, c.m_PointsPerSide));
    area += LoopArea(bottom[1]);
  }
  VELTORBuildThickTube builder(nullptr, nullptr);
  builder.SetSurfaces(MeshPtr(Sheet(2.0 * c.m_Outer, c.m_Height, c.m_TopSlope, false, 3)),
                      MeshPtr(Sheet(2.0 * c.m_Outer, 0.0, 0.0, false, 2)));
  const auto [walls, solid] = builder.Run(top, bottom);

  ASSERT_TRUE(walls);
  EXPECT_GT(walls->GetNbFaces(), 0);
  ASSERT_TRUE(solid);
  EXPECT_EQ(DescribeSolidDefect(*solid), "");
  EXPECT_NEAR(BodyVolume(*solid), area * c.m_Height, 1e-9 * area * c.m_Height);
}

INSTANTIATE_TEST_SUITE_P(Tubes, ThickTube,
                         testing::Values(TubeCase{"square", 2.0, 0.0, 3.0, 0.0, 1},
                                         TubeCase{"square_with_hole", 2.0, 1.0, 1.5, 0.0, 2},
                                         TubeCase{"tilted_top", 2.0, 0.0, 3.0, 0.25, 3},
                                         TubeCase{"tilted_top_with_hole", 3.0, 1.5, 2.0, 0.25, 2},
                                         // Slopes not exact in binary: loop points end a rounding
                                         // off the top surface.
                                         TubeCase{"inexact_slope_with_hole", 3.0, 1.5, 2.0, 0.2, 2},
                                         TubeCase{"inexact_slope_0_1_with_hole", 3.0, 1.5, 2.0, 0.1, 2},
                                         TubeCase{"inexact_slope_0_3", 2.0, 0.0, 3.0, 0.3, 3},
                                         TubeCase{"inexact_negative_slope_with_hole", 3.0, 1.5, 2.0, -0.3, 2}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// Without surfaces the combine keeps nothing: the walls come back, and no solid (never an empty
// one standing for the face).
TEST(ThickTubeSurfaces, NoSurfaceGivesTheWallsAndNoSolid) {
  VELTORBuildThickTube builder(nullptr, nullptr);
  const auto [walls, solid] = builder.Run({SquareLoop(1.0, 2.0)}, {SquareLoop(1.0, 0.0)});
  ASSERT_TRUE(walls);
  EXPECT_GT(walls->GetNbFaces(), 0);
  EXPECT_FALSE(solid);
}

// Walls rising from a square to one apex are closed by the bottom surface alone, and only if the
// builder turns that surface over: the result is the pyramid, a third of base times height.
TEST(ThickTubeSurfaces, OnlyTheBottomSurfaceIsTurnedOverToCloseAPyramid) {
  const Loop base = SquareLoop(1.5, 1.0, false, 2);
  const Loop apex(base.size(), VELMathPoint{0.0, 0.0, 3.0});
  const rpl::SharedPtr<VELPolyMeshImpl> bottomSurface = Sheet(3.0, 1.0, 0.0, false, 2);
  // A sheet off the origin has a signed volume that tells its orientation.
  const double sheetVolumeBefore = BodyVolume(*BodyOf({bottomSurface}));

  VELTORBuildThickTube builder(nullptr, nullptr);
  builder.SetSurfaces(nullptr, MeshPtr(bottomSurface));
  const auto [walls, solid] = builder.Run({apex}, {base});
  ASSERT_TRUE(walls);
  ASSERT_TRUE(solid);
  EXPECT_EQ(DescribeSolidDefect(*solid), "");
  const double expected = LoopArea(base) * 2.0 / 3.0;
  EXPECT_NEAR(BodyVolume(*solid), expected, 1e-9 * expected);
  // The caller's surface is not turned over.
  EXPECT_EQ(BodyVolume(*BodyOf({bottomSurface})), sheetVolumeBefore);
}

// A second run with other surfaces gives what a fresh builder gives; copies share the surfaces.
TEST(ThickTubeSurfaces, SecondRunAndCopiesAgreeWithAFreshBuilder) {
  const VELTORBuildThickTube::Loops top{SquareLoop(1.0, 1.0)}, bottom{SquareLoop(1.0, 0.0)};
  VELTORBuildThickTube builder(nullptr, nullptr);
  builder.SetSurfaces(MeshPtr(Sheet(2.0, 5.0)), MeshPtr(Sheet(2.0, -5.0)));
  builder.Run(top, bottom);
  builder.SetSurfaces(MeshPtr(Sheet(2.0, 1.0)), MeshPtr(Sheet(2.0, 0.0)));
  VELTORBuildThickTube copy(builder);
  VELTORBuildThickTube moved(std::move(copy));
  for (VELTORBuildThickTube* b : {&builder, &moved}) {
    const auto result = b->Run(top, bottom);
    ASSERT_TRUE(result.second);
    EXPECT_NEAR(BodyVolume(*result.second), 4.0, 1e-9);
  }
}

// ---- Inputs the builder refuses (each used to read out of range or dereference null) ----

struct RefusedCase {
  const char* m_Name;
  VELTORBuildThickTube::Loops m_Top, m_Bottom;
  const char* m_Seam;  ///< a failure to inject, or null
  const char* m_Line;  ///< a piece of the expected error line
};

class ThickTubeRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(ThickTubeRefuses, WithNothingAndOneErrorLine) {
  const RefusedCase& c = GetParam();
  vel::testing::ScopedFailures failures(c.m_Seam ? c.m_Seam : "none", c.m_Seam ? 1 : 0);
  VELRPLOutputCapture capture;
  VELTORBuildThickTube builder(nullptr, nullptr);
  builder.SetSurfaces(MeshPtr(Sheet(3.0, 1.0)), MeshPtr(Sheet(3.0, 0.0)));
  const auto [walls, solid] = builder.Run(c.m_Top, c.m_Bottom);
  EXPECT_FALSE(walls);
  EXPECT_FALSE(solid);
  const std::string text = capture.GetText();
  EXPECT_NE(text.find(c.m_Line), std::string::npos) << text;
  EXPECT_NE(text.find("[E] "), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ThickTubeRefuses,
    testing::Values(
        RefusedCase{"more_top_loops", {SquareLoop(1.0, 1.0), SquareLoop(0.5, 1.0, true)}, {SquareLoop(1.0, 0.0)},
                    nullptr, "as many top loops as bottom loops (2 top, 1 bottom)"},
        RefusedCase{"no_bottom_loop", {SquareLoop(1.0, 1.0)}, {}, nullptr, "(1 top, 0 bottom)"},
        RefusedCase{"unequal_pair", {SquareLoop(1.0, 1.0, false, 2)}, {SquareLoop(1.0, 0.0)}, nullptr,
                    "loop pair 0 has 8 top points and 4 bottom points"},
        RefusedCase{"walls_not_built", {SquareLoop(1.0, 1.0)}, {SquareLoop(1.0, 0.0)},
                    "VELPolyBodyJoinDecimateBuilder::Run", "wall strips could not be built"}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

}  // namespace
