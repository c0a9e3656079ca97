#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "PerforationFixtures.h"
#include "VELTORBuildPerforationTool.h"
#include "VELTORPerforateBodyOper.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using VELTORWireSupportCommon::VELTORBuildPerforationTool;
using VELTORWireSupportCommon::VELTORPerforateBodyOper;
using namespace perforation_fixtures;
using Bodies = std::vector<rpl::SharedPtr<VELPolyBody>>;

namespace {

// Opens the protected steps for the tests.
class OpenPerforateBodyOper : public VELTORPerforateBodyOper {
public:
  OpenPerforateBodyOper() : VELTORPerforateBodyOper(nullptr, nullptr) {}
  using VELTORPerforateBodyOper::DecomposeInArea;
  using VELTORPerforateBodyOper::DoQuickUnionBodys;
  using VELTORPerforateBodyOper::SplitTools;
};

// Sets ZQ5WireLevel (or unsets it) for the scope, then puts the old value back.
class ScopedLevel {
public:
  explicit ScopedLevel(const char* iValue) {
    if (const char* old = std::getenv("ZQ5WireLevel")) m_Old = old;
    if (iValue) setenv("ZQ5WireLevel", iValue, 1);
    else unsetenv("ZQ5WireLevel");
  }
  ~ScopedLevel() {
    if (m_Old) setenv("ZQ5WireLevel", m_Old->c_str(), 1);
    else unsetenv("ZQ5WireLevel");
  }

private:
  std::optional<std::string> m_Old;
};

// The wall x 0 .. 10, y 0 .. 1, z 0 .. 10.
rpl::SharedPtr<VELPolyBody> Wall() { return Box({0, 0, 0}, {10, 1, 10}); }

// A square hole of side iSide at (x, z) through the wall, built by the tool builder on the
// wall's mid-plane y = 0.5 with thickness 0.5 on both sides.
rpl::SharedPtr<VELPolyBody> HoleTool(double iX, double iZ, double iSide) {
  VELTORWireSupportCommon::PerforationProjector midPlane = [](const VELMathPoint2D& p) {
    return std::make_pair(VELMathPoint(p.x, 0.5, p.y), VELMathVector(0, 1, 0));
  };
  const std::vector<VELMathPoint2D> loop = {{iX, iZ}, {iX + iSide, iZ}, {iX + iSide, iZ + iSide}, {iX, iZ + iSide}};
  auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(loop, midPlane);
  VELTORBuildPerforationTool builder;
  builder.SetThickness(0.5, 0.5);
  return builder.Run(curve, plane);
}

// Twelve holes of side 1 in four columns and three rows; the middle row crosses z = 5.
Bodies TwelveHoles() {
  Bodies tools;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) tools.push_back(HoleTool(1.0 + 2.25 * i, 1.5 + 3.0 * j, 1.0));
  return tools;
}

class PerforateBodyOperTest : public ::testing::Test {
protected:
  void TearDown() override { vel::testing::ClearFailures(); }
};

TEST_F(PerforateBodyOperTest, SlabCountFollowsTheLevelAndTheTools) {
  struct Case {
    const char* level;  // null: unset
    int tools;
    int slabs;
  };
  const Case cases[] = {
      {nullptr, 10, 6}, {"20", 3, 3}, {"1", 10, 1}, {"12", 20, 12}, {"12abc", 20, 12},
      // Not a number, or below 1: the default 6.
      {"abc", 10, 6}, {"0", 10, 6}, {"-3", 10, 6}, {"", 10, 6},
  };
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << (c.level ? c.level : "unset") << ", " << c.tools << " tools");
    ScopedLevel level(c.level);
    Bodies tools(c.tools, Box({1, -1, 1}, {2, 2, 2}));
    OpenPerforateBodyOper oper;
    VELRPLOutputCapture capture;
    const std::vector<VELMathBox> slabs = oper.DecomposeInArea(*wall, tools);
    EXPECT_NE(capture.GetText().find("NBLevel of split" + std::to_string(c.slabs) + "\n"), std::string::npos);
    ASSERT_EQ(static_cast<int>(slabs.size()), c.slabs);
    const double height = (10.0 + 4.0) / c.slabs;
    for (int k = 0; k < c.slabs; ++k) {
      EXPECT_NEAR(slabs[k].GetLow().z, -2.0 + k * height, 1e-9);
      EXPECT_NEAR(slabs[k].GetHigh().z, -2.0 + (k + 1) * height, 1e-9);
      EXPECT_NEAR(slabs[k].GetLow().x, -2.0, 1e-12);
      EXPECT_NEAR(slabs[k].GetHigh().y, 3.0, 1e-12);
    }
  }
}

TEST_F(PerforateBodyOperTest, ToolAcrossTwoSlabsIsCopiedIntoBoth) {
  ScopedLevel level("2");
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  Bodies tools = {nullptr, Box({2, -1, 4}, {3, 2, 6}), nullptr, Box({2, -1, 4}, {3, 2, 6})};
  OpenPerforateBodyOper oper;
  const auto slabs = oper.DecomposeInArea(*wall, tools);
  ASSERT_EQ(slabs.size(), 2u);  // the null tools do not count
  const auto bySlab = oper.SplitTools(tools, slabs);
  ASSERT_EQ(bySlab.size(), 2u);
  EXPECT_EQ(bySlab[0].size(), 2u);
  EXPECT_EQ(bySlab[1].size(), 2u);
  EXPECT_NE(bySlab[0][0].Get(), tools[1].Get());  // copies, not the caller's tools
}

TEST_F(PerforateBodyOperTest, ToolAcrossTwoSlabsIsCutFromBoth) {
  ScopedLevel level("2");
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  Bodies tools = {Box({2, -1, 4}, {3, 2, 6})};
  tools.push_back(Box({6, -1, 1}, {7, 2, 2}));
  rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
  ASSERT_TRUE(result);
  EXPECT_TRUE(IsValidSolid(*result));
  EXPECT_NEAR(BodyVolume(*result), 100.0 - 2.0 - 1.0, 1e-9);
}

TEST_F(PerforateBodyOperTest, DisjointToolsMakeOneGroupOverlappingToolsOneEach) {
  const Bodies disjoint = {Box({0, 0, 0}, {1, 1, 1}), Box({2, 0, 0}, {3, 1, 1}), Box({4, 0, 0}, {5, 1, 1})};
  const Bodies groups = OpenPerforateBodyOper::DoQuickUnionBodys(disjoint);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_NEAR(BodyVolume(*groups[0]), 3.0, 1e-12);

  const Bodies overlapping = {Box({0, 0, 0}, {2, 1, 1}), Box({1, 0, 0}, {3, 1, 1}), Box({1.5, 0, 0}, {4, 1, 1})};
  const Bodies each = OpenPerforateBodyOper::DoQuickUnionBodys(overlapping);
  ASSERT_EQ(each.size(), 3u);
  // The last group made comes first.
  const double firstLowX[] = {1.5, 1.0, 0.0};
  for (size_t i = 0; i < each.size(); ++i) {
    VELMathBox box;
    each[i]->GetBoundingBox(box);
    EXPECT_NEAR(box.GetLow().x, firstLowX[i], 1e-12) << i;
  }

  // A chain: the first and third do not meet, the second meets both.
  const Bodies chain = {Box({0, 0, 0}, {2, 1, 1}), Box({1, 0, 0}, {4, 1, 1}), Box({3, 0, 0}, {5, 1, 1})};
  const Bodies two = OpenPerforateBodyOper::DoQuickUnionBodys(chain);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(BodyVolume(*two[0]), 3.0, 1e-12);  // the second tool, alone in the last group
  EXPECT_NEAR(BodyVolume(*two[1]), 4.0, 1e-12);
}

TEST_F(PerforateBodyOperTest, TwelveHolesRemoveTheirVolumeWithOneSlabOrSix) {
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  double volumes[2] = {0.0, 0.0};
  const char* levels[2] = {"1", "6"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(levels[i]);
    ScopedLevel level(levels[i]);
    Bodies tools = TwelveHoles();
    rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
    ASSERT_TRUE(result);
    EXPECT_TRUE(IsValidSolid(*result));
    volumes[i] = BodyVolume(*result);
    EXPECT_NEAR(volumes[i], 100.0 - 12.0, 1e-9);
  }
  EXPECT_NEAR(volumes[0], volumes[1], 1e-9);
}

TEST_F(PerforateBodyOperTest, FailedSlabIntersectionLeavesTheCallerItsBody) {
  // The lost slab: a failed intersection once left the union without that slab's part.
  ScopedLevel level("3");
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  Bodies tools = TwelveHoles();
  vel::testing::ScopedFailures failure("VELPolyBodyBoolean::Run", 1);
  rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
  EXPECT_FALSE(result);
  EXPECT_NEAR(BodyVolume(*wall), 100.0, 1e-12);
}

TEST_F(PerforateBodyOperTest, FailedSubtractionKeepsThePartItStartedFrom) {
  ScopedLevel level("1");
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  // An open tool (one triangle typed solid) overlapping a good tool: two groups; the open one's
  // subtraction fails and only the good tool is cut.
  rpl::SharedPtr<VELPolyBody> open = VELPolyBody::NewNative(false);
  rpl::SharedPtr<VELPolyMeshImpl> triangle = vel::fixtures::MeshFrom({{2, -1, 2}, {3, 2, 2}, {2, 2, 3}}, {{1, 2, 3}});
  open->MakeFace(*triangle);
  Poly::SetSolidType(*open);
  Bodies tools = {Box({2, -1, 2}, {3, 2, 3}), open};
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
  ASSERT_TRUE(result);
  EXPECT_TRUE(IsValidSolid(*result));
  EXPECT_NEAR(BodyVolume(*result), 100.0 - 1.0, 1e-9);
  EXPECT_NE(capture.GetText().find("those tools are not cut"), std::string::npos);
}

TEST_F(PerforateBodyOperTest, EmptyAndNullToolsLeaveTheSupportWhole) {
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  Bodies none;
  EXPECT_FALSE(VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, none));
  Bodies nulls = {nullptr, nullptr};
  EXPECT_FALSE(VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, nulls));
  // An invalid tool of the tool builder is an empty body: it cuts nothing, and the run succeeds.
  Bodies empty = {VELPolyBody::NewNative(true), nullptr};
  rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, empty);
  ASSERT_TRUE(result);
  EXPECT_TRUE(IsValidSolid(*result));
  EXPECT_NEAR(BodyVolume(*result), 100.0, 1e-9);
}

TEST_F(PerforateBodyOperTest, ToolFacesOnTheSlabBoundaryAreCutExactly) {
  // Two slabs meet at z = 5: one tool ends there from below, the other starts there.
  ScopedLevel level("2");
  rpl::SharedPtr<VELPolyBody> wall = Wall();
  Bodies tools = {Box({2, -1, 3}, {3, 2, 5}), Box({6, -1, 5}, {7, 2, 6})};
  rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
  ASSERT_TRUE(result);
  EXPECT_TRUE(IsValidSolid(*result));
  EXPECT_NEAR(BodyVolume(*result), 100.0 - 2.0 - 1.0, 1e-9);
}

}  // namespace

namespace {

// The regression of slab subtractions that gave no closed solid where the tools' tops or
// bottoms lie in a slab plane, and left those tools uncut: the wall x 0 .. 100, y 0 .. 2,
// z 0 .. 50 in twelve slabs (planes at z = -2 + 4.5 k, the box inflated by 2), eight tools with
// their tops at the plane z = 7 and four with their bottoms at z = 20.5.
TEST_F(PerforateBodyOperTest, ToolsWithFacesInASlabPlaneAreAllCut) {
  ScopedLevel level("12");
  rpl::SharedPtr<VELPolyBody> wall = Box({0, 0, 0}, {100, 2, 50});
  Bodies tools;
  for (int i = 16; i < 24; ++i) tools.push_back(Box({2.5 * i + 0.5, -1, 5.5}, {2.5 * i + 2.0, 3, 7}));
  for (int i = 16; i < 20; ++i) tools.push_back(Box({2.5 * i + 0.5, -1, 20.5}, {2.5 * i + 2.0, 3, 22}));
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
  ASSERT_TRUE(result);
  EXPECT_TRUE(IsValidSolid(*result));
  EXPECT_NEAR(BodyVolume(*result), 10000.0 - 12 * 1.5 * 2.0 * 1.5, 1e-6);
  EXPECT_EQ(capture.GetText().find("those tools are not cut"), std::string::npos);
}

}  // namespace
