// The vertical extrapolator: its table of section heights, the curtain its wall builder makes, a
// straight square curtain made a closed solid of the expected thickness, and the curtains that
// give too few sections to build anything.
#include <gtest/gtest.h>

#include <cmath>

#include "VELTORVerticalSupportExtrapolatorOper.h"
#include "WireSolidFixtures.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using namespace vel::wirefixtures;
using Extrapolator = VELTORVerticalSupportExtrapolatorOper;
using MeshPtr = rpl::SharedPtr<VELIPolyMesh>;

// ---- Section heights --------------------------------------------------------------------------

struct HeightsCase {
  const char* m_Name;
  std::vector<double> m_Given;
  double m_Low, m_High;
  std::vector<double> m_Expected;  ///< empty with m_ExpectedCount set: checked by count and ends
  size_t m_ExpectedCount = 0;
};

class SectionHeights : public testing::TestWithParam<HeightsCase> {};

TEST_P(SectionHeights, AreTheRegularStepsMergedWithTheGivenOnes) {
  const HeightsCase& c = GetParam();
  const std::vector<double> heights = Extrapolator::ComputeSectionHeights(c.m_Given, c.m_Low, c.m_High);
  EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
  if (c.m_ExpectedCount == 0) {
    ASSERT_EQ(heights.size(), c.m_Expected.size());
    for (size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], c.m_Expected[i], 1e-12) << i;
    return;
  }
  // A regular table: eleven steps from zl, the last one step above zh.
  ASSERT_EQ(heights.size(), c.m_ExpectedCount);
  const double step = (c.m_High - c.m_Low) / 10.0;
  EXPECT_DOUBLE_EQ(heights.front(), c.m_Low);
  EXPECT_NEAR(heights.back(), c.m_High + step, 1e-9 * step);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SectionHeights,
    testing::Values(
        HeightsCase{"zero_to_ten", {}, 0.0, 10.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        HeightsCase{"given_merged_and_duplicates_kept", {5.0, 2.5, 12.0}, 0.0, 10.0,
                    {0, 1, 2, 2.5, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12}},
        HeightsCase{"small_step_regular_table", {}, 2.0, 2.5, {}, 12},
        // A range of 10^-6 used to add about 10^5 heights (the bound's fixed 0.1 margin).
        HeightsCase{"tiny_range_is_regular_too", {}, 0.0, 1e-6, {}, 12},
        // zh <= zl has no regular height (zl just above zh used to loop without end).
        HeightsCase{"empty_range", {}, 3.0, 3.0, {}},
        HeightsCase{"reversed_range_close_to_low", {4.0}, 10.0, 9.95, {4.0}},
        HeightsCase{"reversed_range", {1.0, -1.0}, 10.0, 0.0, {-1.0, 1.0}}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- The curtain ------------------------------------------------------------------------------

void ExpectZRange(VELIPolySurface& iSurface, double iLow, double iHigh, const char* iWhat) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(iSurface);
  VELMathBox box;
  ASSERT_EQ(body->GetBoundingBox(box), S_OK);
  EXPECT_NEAR(box.GetLow().z, iLow, 1e-12) << iWhat;
  EXPECT_NEAR(box.GetHigh().z, iHigh, 1e-12) << iWhat;
}

TEST(VerticalCurtain, ExtendsBeyondBothWiresUpperFirstLowerLast) {
  Extrapolator::WallBuilder builder;
  builder.SetBase(VELMathVector(0.0, 0.0, 1.0), 2.0);
  rpl::SharedPtr<VELPolyBody> curtain = builder.BuildWalls(SquareLoop(3.0, 10.0), SquareLoop(3.0, 1.0));
  ASSERT_TRUE(curtain);
  ASSERT_EQ(curtain->GetNbFaces(), 3);
  EXPECT_FALSE(Poly::IsSolid(*curtain));
  ExpectZRange(*curtain->GetFace(0)->GetSurface(), 10.0, 12.0, "upper extension");
  ExpectZRange(*curtain->GetFace(1)->GetSurface(), 1.0, 10.0, "between the wires");
  ExpectZRange(*curtain->GetFace(2)->GetSurface(), -1.0, 1.0, "lower extension");
  // The builder can make a second curtain with the distance it was given.
  rpl::SharedPtr<VELPolyBody> again = builder.BuildWalls(SquareLoop(3.0, 10.0), SquareLoop(3.0, 1.0));
  ASSERT_TRUE(again);
  ExpectZRange(*again->GetFace(2)->GetSurface(), -1.0, 1.0, "second curtain's lower extension");
}

// ---- The thick solid --------------------------------------------------------------------------

struct ThickCase {
  const char* m_Name;
  double m_HalfSide;  ///< of the square curtain
  double m_In, m_Out;
};

class VerticalThickSolid : public testing::TestWithParam<ThickCase> {};

// A straight square curtain from z = 0 to z = 10 with caps at both ends: the solid is the wall of
// thickness in + out around the curtain. The outer offset rounds its corners: each lies between
// its quarter disc and the triangle of its chord.
TEST_P(VerticalThickSolid, StraightSquareCurtainBecomesAClosedThickWall) {
  const ThickCase& c = GetParam();
  const double height = 10.0;
  Extrapolator::WallBuilder builder;
  builder.SetBase(VELMathVector(0.0, 0.0, 1.0), 1.0);
  rpl::SharedPtr<VELPolyBody> curtain =
      builder.BuildWalls(SquareLoop(c.m_HalfSide, height, false, 2), SquareLoop(c.m_HalfSide, 0.0, false, 2));
  ASSERT_TRUE(curtain);

  const double reach = c.m_HalfSide + c.m_Out + 1.0;
  Extrapolator extrapolator(nullptr, nullptr);
  extrapolator._ThicknessIn = c.m_In;
  extrapolator._ThicknessOut = c.m_Out;
  extrapolator.SetMeshes(MeshPtr(Sheet(reach, height, 0.0, false, 2)), MeshPtr(Sheet(reach, 0.0, 0.0, false, 2)));
  rpl::SharedPtr<VELPolyBody> solid = extrapolator.Run(*curtain, 0.0, 0.0, 0.0, height, {});
  ASSERT_TRUE(solid);
  EXPECT_EQ(DescribeSolidDefect(*solid), "");

  const double outerSide = 2.0 * (c.m_HalfSide + c.m_Out);
  const double innerSide = 2.0 * (c.m_HalfSide - c.m_In);
  const double arcsArea = outerSide * outerSide - (4.0 - M_PI) * c.m_Out * c.m_Out;
  const double chordLoss = (M_PI - 2.0) * c.m_Out * c.m_Out;
  const double volume = BodyVolume(*solid);
  EXPECT_LE(volume, (arcsArea - innerSide * innerSide) * height * (1.0 + 1e-9));
  EXPECT_GE(volume, (arcsArea - chordLoss - innerSide * innerSide) * height * (1.0 - 1e-9));

  VELMathBox box;
  ASSERT_EQ(solid->GetBoundingBox(box), S_OK);
  EXPECT_NEAR(box.GetLow().z, 0.0, 1e-9);
  EXPECT_NEAR(box.GetHigh().z, height, 1e-9);
  EXPECT_NEAR(box.GetHigh().x, c.m_HalfSide + c.m_Out, 1e-9);
  EXPECT_NEAR(box.GetLow().y, -(c.m_HalfSide + c.m_Out), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Walls, VerticalThickSolid,
                         testing::Values(ThickCase{"even", 5.0, 1.0, 1.0}, ThickCase{"thin_inside", 5.0, 0.5, 1.5},
                                         ThickCase{"thin_outside", 4.0, 2.0, 0.25}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// Without caps nothing closes the skins: the joined skins come back, typed skin.
TEST(VerticalThickSolidNoCaps, GiveTheJoinedSkinsTypedSkin) {
  Extrapolator::WallBuilder builder;
  builder.SetBase(VELMathVector(0.0, 0.0, 1.0), 1.0);
  rpl::SharedPtr<VELPolyBody> curtain = builder.BuildWalls(SquareLoop(3.0, 6.0, false, 2), SquareLoop(3.0, 0.0, false, 2));
  Extrapolator extrapolator(nullptr, nullptr);
  extrapolator._ThicknessIn = 0.5;
  extrapolator._ThicknessOut = 0.5;
  rpl::SharedPtr<VELPolyBody> skins = extrapolator.Run(*curtain, 0.0, 0.0, 0.0, 6.0, {});
  ASSERT_TRUE(skins);
  EXPECT_FALSE(Poly::IsSolid(*skins));
  EXPECT_GT(skins->GetNbFaces(), 0);
}

// ---- Too few sections -------------------------------------------------------------------------

struct FewSectionsCase {
  const char* m_Name;
  double m_Low, m_High;
  std::vector<double> m_Given;
};

class VerticalTooFewSections : public testing::TestWithParam<FewSectionsCase> {};

// Fewer than two sections used to return an empty body as if it were the support: now null, so
// the caller falls back to its thick tube, with one warning line.
TEST_P(VerticalTooFewSections, GiveNoBodyAndOneWarning) {
  const FewSectionsCase& c = GetParam();
  Extrapolator::WallBuilder builder;
  builder.SetBase(VELMathVector(0.0, 0.0, 1.0), 1.0);
  rpl::SharedPtr<VELPolyBody> curtain = builder.BuildWalls(SquareLoop(2.0, 5.0), SquareLoop(2.0, 0.0));
  Extrapolator extrapolator(nullptr, nullptr);
  extrapolator._ThicknessIn = 0.5;
  extrapolator._ThicknessOut = 0.5;
  extrapolator.SetMeshes(MeshPtr(Sheet(4.0, 5.0)), MeshPtr(Sheet(4.0, 0.0)));
  VELRPLOutputCapture capture;
  EXPECT_FALSE(extrapolator.Run(*curtain, 0.0, 0.0, c.m_Low, c.m_High, c.m_Given));
  EXPECT_NE(capture.GetText().find("[w] the curtain gave"), std::string::npos) << capture.GetText();
}

INSTANTIATE_TEST_SUITE_P(Curtains, VerticalTooFewSections,
                         testing::Values(FewSectionsCase{"planes_above_the_curtain", 20.0, 30.0, {}},
                                         FewSectionsCase{"one_given_height_no_range", 4.0, 4.0, {2.5}},
                                         FewSectionsCase{"no_height", 4.0, 1.0, {}}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

}  // namespace
