/*
 * Checks how a layer manager cuts the height range of a powder-bed scenario into stacked Z
 * intervals, each carrying the ids of the layers whose slabs cover it. The tests fill a
 * ScenarioBuilder with tools and polylines, hand its scenario to a manager and compare the
 * answers. A polyline's slab runs from its z plus the tool's lower offset to its z plus the upper
 * one. GetNbZIntervals builds the intervals on demand, so tests that fetch intervals by index call
 * it first, while the range of a single layer is answered without a build.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "VELTORSPowderBedLayerManager.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "stream/VELRPLOutputCapture.h"

using vel::scenario::ScenarioBuilder;
using Interval = VELTORSPowderBedLayerManager::Interval;

namespace {

std::vector<VELMathPoint2D> Segment(double iY) { return {{0.0, iY}, {1.0, iY}}; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int CountOccurrences(const std::string& iText, const std::string& iPattern) {
  int count = 0;
  for (std::size_t at = iText.find(iPattern); at != std::string::npos; at = iText.find(iPattern, at + 1)) ++count;
  return count;
}

// Tool [-0.05, 0]; layer 1 at z = 0.03 and layer 2 at z = 0.06.
struct TwoLayers {
  // Must stay declared before tool, whose initializer calls AddTool on it: members are constructed
  // in declaration order.
  ScenarioBuilder builder;
  int tool = builder.AddTool(0.05, -0.05, 0.0);
  TwoLayers() {
    builder.AddPolyline(1, 0.03, tool, Segment(0));
    builder.AddPolyline(2, 0.06, tool, Segment(1));
  }
};

}  // namespace

// The slabs are [-0.02, 0.03] and [0.01, 0.06]. Their four ends cut the range into three
// intervals, and the middle one, 0.01 to 0.03, belongs to both layers.
TEST(LayerManager, OverlappingSlabsOfTwoLayers) {
  TwoLayers scene;
  VELTORSPowderBedLayerManager manager(scene.builder.GetScenario().Get());
  // The lookup does not trigger a build: this very interval has index 1 once GetNbZIntervals has
  // run.
  EXPECT_EQ(manager.GetZIntervalIndex(Interval(0.01, 0.03)), -1);  // not built yet
  ASSERT_EQ(manager.GetNbZIntervals(), 3u);
  EXPECT_TRUE(manager.IsBuilt());
  const auto all = manager.GetAllZIntervals();
  ASSERT_EQ(all.size(), 3u);
  const double lows[] = {-0.02, 0.01, 0.03}, highs[] = {0.01, 0.03, 0.06};
  const std::vector<unsigned> ids[] = {{1}, {1, 2}, {2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(all.m_First[i].m_Low, lows[i]);
    EXPECT_DOUBLE_EQ(all.m_First[i].m_High, highs[i]);
    EXPECT_EQ(all.m_First[i].m_Ids, ids[i]);
    EXPECT_EQ(manager.GetZInterval(i), Interval(all.m_First[i].m_Low, all.m_First[i].m_High));
  }
  EXPECT_EQ(manager.GetZIntervalIndicesOfLayer(1), (std::set<unsigned>{0, 1}));
  EXPECT_EQ(manager.GetZIntervalIndicesOfLayer(2), (std::set<unsigned>{1, 2}));
  EXPECT_TRUE(manager.GetZIntervalIndicesOfLayer(3).empty());
  const std::vector<Interval> ofLayer2 = manager.GetZIntervalsOfLayer(2);
  ASSERT_EQ(ofLayer2.size(), 2u);
  EXPECT_EQ(ofLayer2[0], manager.GetZInterval(1));
  EXPECT_EQ(ofLayer2[1], manager.GetZInterval(2));
  EXPECT_EQ(manager.GetZIntervalIndex(manager.GetZInterval(2)), 2);
  EXPECT_EQ(manager.GetZIntervalIndex(Interval(0.02, 0.03)), -1);  // a sub-interval is not found

  // Layer 7 has no slab and adds nothing; layers 1 and 2 hold the intervals {0, 1} and {1, 2}.
  const auto copies = manager.GetZIntervalsOfLayers({1, 2, 7});
  ASSERT_EQ(copies.size(), 3u);  // the shared interval only once
  EXPECT_EQ(copies.m_First[1].m_Ids, (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(copies.m_First, copies.m_Storage.data());
}

TEST(LayerManager, GetZIntervalIsBoundsChecked) {
  TwoLayers scene;
  VELTORSPowderBedLayerManager manager(scene.builder.GetScenario().Get());
  manager.GetNbZIntervals();
  // Valid indices are 0 to 2, so 3 is the first one past the end. A bad index yields [0, 0] and an
  // error line, not an exception.
  for (int bad : {-1, 3, 1 << 30}) {
    VELRPLOutputCapture capture;
    EXPECT_EQ(manager.GetZInterval(bad), Interval(0.0, 0.0));
    EXPECT_NE(capture.GetText().find("[E] Z interval index " + std::to_string(bad) + " out of range"), std::string::npos);
  }
}

TEST(LayerManager, BuildCases) {
  struct Case {
    const char* name;
    std::function<void(ScenarioBuilder&)> fill;
    std::vector<VELTORDecoratedInterval1D<unsigned, double>> expected;
  };
  const Case cases[] = {
      {"empty scenario", [](ScenarioBuilder&) {}, {}},
      {"same layer, same height: one interval, one id",
       [](ScenarioBuilder& b) {
         const int t = b.AddTool(0.05, -0.05, 0.0);
         b.AddPolyline(4, 0.1, t, Segment(0));
         b.AddPolyline(4, 0.1, t, Segment(1));
       },
       {{0.05, 0.1, {4}}}},
      {"a thin overlap vanishes and the interval below is raised",
       [](ScenarioBuilder& b) {
         // The slabs [-0.0005, 0.03] and [0.0299, 0.0604] share only 0.0001. That sliver gets no
         // interval of its own: the top of the lower interval moves from 0.0299 up to 0.03, which
         // leaves no gap.
         const int t = b.AddTool(0.05, -0.0305, 0.0);
         b.AddPolyline(1, 0.03, t, Segment(0));
         b.AddPolyline(2, 0.0604, t, Segment(0));
       },
       {{-0.0005, 0.03, {1}}, {0.03, 0.0604, {2}}}},
      {"non powder-bed trajectories and non-laser tools are left out",
       [](ScenarioBuilder& b) {
         // Three of the four polylines are disqualified, each in its own way: by the tool's
         // checks, by an unknown tool id, by the manufacturing mode. Their heights 5, 9 and 7 lie
         // far from layer 1, so one that slipped through would show up as an extra interval.
         const int t = b.AddTool(0.05, -0.05, 0.0);
         const int mill = b.AddTool(1.0, -1.0, 0.0);
         VELTORPBLaserTool* tool = nullptr;
         b->GetTool(mill, tool);
         tool->SetToolChecks(0, 1);
         b.AddPolyline(1, 0.05, t, Segment(0));
         b.AddPolyline(2, 5.0, mill, Segment(0));
         b.AddPolyline(3, 9.0, 42, Segment(0));  // no such tool
         b.AddPolyline(4, 7.0, t, Segment(0));
         VELTORPowderBedTrajectory* trajectory = nullptr;
         b->GetTrajectory(4, trajectory);
         trajectory->SetManufacturingMode(2);
       },
       {{0.0, 0.05, {1}}}},
  };
  for (const Case& c : cases) {
    ScenarioBuilder builder;
    c.fill(builder);
    VELTORSPowderBedLayerManager manager(builder.GetScenario().Get());
    // Has to stop the test on a mismatch, since the loop below indexes the result by the expected
    // count.
    ASSERT_EQ(manager.GetNbZIntervals(), c.expected.size()) << c.name;
    // An empty scenario still counts as built, with zero intervals, unlike a null one.
    EXPECT_TRUE(manager.IsBuilt()) << c.name;
    const auto all = manager.GetAllZIntervals();
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(all.m_First[i].m_Low, c.expected[i].m_Low, 1e-12) << c.name << " " << i;
      EXPECT_NEAR(all.m_First[i].m_High, c.expected[i].m_High, 1e-12) << c.name << " " << i;
      EXPECT_EQ(all.m_First[i].m_Ids, c.expected[i].m_Ids) << c.name << " " << i;
    }
  }
}

// The queries answer a missing scenario differently: the layer range returns 1 and leaves the
// caller's interval as it was, the trajectory query returns 0 with an empty map.
TEST(LayerManager, WithoutScenario) {
  VELTORSPowderBedLayerManager manager(nullptr);
  EXPECT_EQ(manager.GetNbZIntervals(), 0u);
  EXPECT_FALSE(manager.IsBuilt());
  Interval interval(3, 4);
  EXPECT_EQ(manager.GetZIntervalOfLayer(1, interval), 1u);
  EXPECT_EQ(interval, Interval(3, 4));
  VELTORPBTrajectoriesByTool map;
  EXPECT_EQ(manager.GetPowderBedTrajectoriesFromZInterval(Interval(0, 1), map), 0u);
  EXPECT_TRUE(map.empty());
}

TEST(LayerManager, InvertedToolExtentThrowsAndLeavesTheManagerUnbuilt) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, 0.01, -0.05);  // lower offset above the upper one
  builder.AddPolyline(1, 0.03, tool, Segment(0));
  VELTORSPowderBedLayerManager manager(builder.GetScenario().Get());
  // At z = 0.03 the slab would run from 0.04 down to -0.02. The error comes from the first query
  // that builds, not from the constructor.
  EXPECT_THROW(manager.GetNbZIntervals(), std::runtime_error);
  EXPECT_FALSE(manager.IsBuilt());
}

TEST(LayerManager, HoldsOneScenarioReference) {
  TwoLayers scene;
  VELKIBPowderBedScenario* scenario = scene.builder.GetScenario().Get();
  const unsigned long before = scenario->GetRefCount();
  {
    // The manager holds its reference for as long as it lives; the inner scope ends its life
    // before the last check.
    VELTORSPowderBedLayerManager manager(scenario);
    EXPECT_EQ(scenario->GetRefCount(), before + 1);
  }
  EXPECT_EQ(scenario->GetRefCount(), before);
}

TEST(LayerManager, ZRangeOfOneLayer) {
  ScenarioBuilder builder;
  const int a = builder.AddTool(0.05, -0.05, 0.0);
  const int b = builder.AddTool(0.05, -0.08, 0.01);
  builder.AddPolyline(1, 0.03, a, Segment(0));
  builder.AddPolyline(1, 0.05, b, Segment(0));
  builder.AddPolyline(2, -1.0, a, Segment(0));
  VELTORSPowderBedLayerManager manager(builder.GetScenario().Get());
  Interval interval;
  // Layer 1 uses two tools: a gives [-0.02, 0.03], b gives [-0.03, 0.06], and the answer encloses
  // both.
  ASSERT_EQ(manager.GetZIntervalOfLayer(1, interval), 0u);
  EXPECT_DOUBLE_EQ(interval.m_Low, -0.03);
  EXPECT_DOUBLE_EQ(interval.m_High, 0.06);
  ASSERT_EQ(manager.GetZIntervalOfLayer(2, interval), 0u);
  // A maximum that started from 0 would answer 0 here.
  EXPECT_DOUBLE_EQ(interval.m_High, -1.0);  // wholly below zero
  // An unknown layer is no error: the result is 0, and the interval left by the previous call is
  // replaced by an empty one.
  ASSERT_EQ(manager.GetZIntervalOfLayer(9, interval), 0u);
  EXPECT_TRUE(interval.IsEmpty());
  EXPECT_FALSE(manager.IsBuilt());  // answered without building
}

TEST(LayerManager, TrajectoriesOfAZInterval) {
  TwoLayers scene;
  // A third trajectory in layer 2 that is not a powder-bed one: left out, result 1.
  scene.builder.AddPolyline(2, 0.06, scene.tool, Segment(2));
  VELTORPowderBedTrajectory* odd = nullptr;
  // Trajectory numbers follow the order of adding, from 1: the fixture's two come first, so 3 is
  // the polyline just added.
  scene.builder->GetTrajectory(3, odd);
  VELTORSPowderBedLayerManager manager(scene.builder.GetScenario().Get());
  manager.GetNbZIntervals();
  {
    VELRPLOutputCapture capture;
    VELTORPBTrajectoriesByTool map;
    // Interval 0 meets interval 1 at z = 0.01; mere contact brings neither a warning nor layer 2's
    // trajectories.
    EXPECT_EQ(manager.GetPowderBedTrajectoriesFromZInterval(manager.GetZInterval(0), map), 0u);
    EXPECT_EQ(capture.GetText().find("warning"), std::string::npos);
    ASSERT_EQ(map.size(), 1u);
    ASSERT_EQ(map.begin()->second.size(), 1u);
    EXPECT_EQ(map.begin()->second[0]->GetLayerID(), 1u);
  }
  // Changed only after the build, so the query below has to see the type as it is when called.
  odd->SetAdditiveType(1);
  {
    VELRPLOutputCapture capture;
    VELTORPBTrajectoriesByTool map;
    // Overlaps intervals 0 and 1 without equalling either: two warning lines.
    EXPECT_EQ(manager.GetPowderBedTrajectoriesFromZInterval(Interval(0.0, 0.02), map), 1u);
    const std::string text = capture.GetText();
    EXPECT_EQ(CountOccurrences(text, "VELTORSPowderBedLayerManager::GetPowderBedTrajectoriesFromZInterval::<lambda_1>::"
                                     "operator () warning : I inter J != I\n"),
              2);
    ASSERT_EQ(map.size(), 1u);
    const auto& list = map.begin()->second;
    // Layer 1 belongs to both overlapped intervals, yet its trajectory is listed once.
    ASSERT_EQ(list.size(), 2u);  // layer 1's and layer 2's powder-bed trajectory
    EXPECT_EQ(list[0]->GetLayerID(), 1u);
    EXPECT_EQ(list[1]->GetLayerID(), 2u);
  }
}
