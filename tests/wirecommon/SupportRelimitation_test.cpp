// The relimitation step: a support crossing the surfaces cut back to the region between them,
// a support the surfaces leave nothing of, and a self-intersecting support it refuses.
#include <gtest/gtest.h>

#include "VELTORStepDoSupportRelimitation.h"
#include "WireSolidFixtures.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using namespace vel::wirefixtures;

constexpr const char* kRefusedLine = "Cannot combine if the body has self intersection!\n";
constexpr const char* kNothingLine =
    "Cannot combine iCurrentSupport and iRelimitationFace, iRelimitationFace cut fully iCurrentSupport ? \n";

rpl::SharedPtr<VELPolyBody> SolidBody(const std::vector<rpl::SharedPtr<VELPolyMeshImpl>>& iMeshes) {
  rpl::SharedPtr<VELPolyBody> body = BodyOf(iMeshes);
  Poly::SetSolidType(*body);
  return body;
}

/// The relimitation face: the plate z = bottom facing up, the part's underside z = top + slope x
/// facing down (both facing into the region to keep).
rpl::SharedPtr<VELPolyBody> RelimitationFace(double iBottom, double iTop, double iTopSlope) {
  return BodyOf({Sheet(6.0, iBottom, 0.0, false, 2), Sheet(6.0, iTop, iTopSlope, true, 3)});
}

struct RelimitCase {
  const char* m_Name;
  VELMathPoint m_Low, m_High;  ///< the support box
  double m_Bottom, m_Top, m_TopSlope;
  double m_Volume;  ///< of the part between the surfaces
};

class Relimitation : public testing::TestWithParam<RelimitCase> {};

TEST_P(Relimitation, CutsTheSupportBackToTheRegionBetweenTheSurfaces) {
  const RelimitCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> support = SolidBody({Box(c.m_Low, c.m_High)});
  rpl::SharedPtr<VELPolyBody> face = RelimitationFace(c.m_Bottom, c.m_Top, c.m_TopSlope);
  VELRPLOutputCapture capture;
  VELTORStepDoSupportRelimitation step(nullptr, nullptr);
  rpl::SharedPtr<VELPolyBody> relimited = step.Run(*support, *face);
  ASSERT_TRUE(relimited) << capture.GetText();
  EXPECT_EQ(DescribeSolidDefect(*relimited), "");
  EXPECT_NEAR(BodyVolume(*relimited), c.m_Volume, 1e-9 * c.m_Volume);
  EXPECT_EQ(capture.GetText().find("Cannot combine"), std::string::npos);
}

// The boxes are symmetric in x about 0, so a tilted top keeps the mean height.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Relimitation,
    testing::Values(RelimitCase{"box_crossing_both", {-1, -1, -2}, {1, 1, 12}, 0.0, 10.0, 0.0, 40.0},
                    RelimitCase{"tilted_top", {-1, -2, -2}, {1, 2, 12}, 0.0, 10.0, 0.25, 80.0},
                    RelimitCase{"only_the_plate_crossed", {-1, -1, -2}, {1, 1, 5}, 0.0, 10.0, 0.0, 20.0}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// A support wholly under the plate: nothing is left, which is the second line and no body (an
// empty body would replace the caller's support by nothing).
TEST(RelimitationFails, SupportOutsideTheRegionGivesOnlyTheSecondLine) {
  rpl::SharedPtr<VELPolyBody> support = SolidBody({Box({-1, -1, -5}, {1, 1, -2})});
  rpl::SharedPtr<VELPolyBody> face = RelimitationFace(0.0, 10.0, 0.0);
  VELRPLOutputCapture capture;
  VELTORStepDoSupportRelimitation step(nullptr, nullptr);
  EXPECT_FALSE(step.Run(*support, *face));
  const std::string text = capture.GetText();
  EXPECT_EQ(text.find(kRefusedLine), std::string::npos) << text;
  EXPECT_NE(text.find(kNothingLine), std::string::npos) << text;
}

// Two boxes piercing each other in one body: the check's diagnosis, then both lines in order.
TEST(RelimitationFails, SelfIntersectingSupportIsRefusedWithBothLines) {
  rpl::SharedPtr<VELPolyBody> support = SolidBody({Box({-1, -1, -2}, {1, 1, 12}), Box({0, -0.5, 2}, {3, 0.5, 4})});
  rpl::SharedPtr<VELPolyBody> face = RelimitationFace(0.0, 10.0, 0.0);
  VELRPLOutputCapture capture;
  VELTORStepDoSupportRelimitation step(nullptr, nullptr);
  EXPECT_FALSE(step.Run(*support, *face));
  const std::string text = capture.GetText();
  const size_t refused = text.find(kRefusedLine);
  ASSERT_NE(refused, std::string::npos) << text;
  const size_t nothing = text.find(kNothingLine, refused);
  EXPECT_NE(nothing, std::string::npos) << text;
  // The diagnosis comes first.
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(text.find("Combine"), std::string::npos) << "no combine is run for a refused support";
}

// Copies and moves of a step run as the original does.
TEST(RelimitationCopies, RunAsTheOriginal) {
  rpl::SharedPtr<VELPolyBody> support = SolidBody({Box({-1, -1, -2}, {1, 1, 12})});
  rpl::SharedPtr<VELPolyBody> face = RelimitationFace(0.0, 10.0, 0.0);
  VELTORStepDoSupportRelimitation step(nullptr, nullptr);
  VELTORStepDoSupportRelimitation copy(step);
  VELTORStepDoSupportRelimitation moved(nullptr, nullptr);
  moved = std::move(copy);
  for (VELTORStepDoSupportRelimitation* s : {&step, &moved}) {
    rpl::SharedPtr<VELPolyBody> relimited = s->Run(*support, *face);
    ASSERT_TRUE(relimited);
    EXPECT_NEAR(BodyVolume(*relimited), 40.0, 1e-9 * 40.0);
  }
}

}  // namespace
