/*
 * Builds small powder bed scenarios through ScenarioBuilder and checks what they answer. Tools and
 * trajectories are numbered from 1, while points carry global ids from 0 that run on across
 * trajectories in the order they were added. The central tests turn a move between two point ids
 * into trajectory pieces and check that splitting the move loses no segment. Others group a
 * layer's trajectories by tool, save a scenario and read the JSON back, and clip hatch lines to a
 * region.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "scenario/VELKIBPowderBedScenario.h"

using vel::scenario::ScenarioBuilder;

namespace {

// The x of each point equals its position in the line, so a test can tell from x which points a
// piece kept. The y can mark which trajectory it came from.
std::vector<VELMathPoint2D> Line(int iNbPoints, double iY = 0.0) {
  std::vector<VELMathPoint2D> points;
  for (int i = 0; i < iNbPoints; ++i) points.push_back({static_cast<double>(i), iY});
  return points;
}

// Releases the generated pieces at the end of a test.
struct Pieces {
  std::vector<VELTORPowderBedTrajectory*> trajectories;
  std::vector<VELTORPBLaserTool*> tools;
  // A generated trajectory arrives with one reference that belongs to the caller, so each gets one
  // Release. The tools are not released here. Being a destructor, this also runs when a failed
  // ASSERT leaves the test early.
  ~Pieces() {
    for (auto* t : trajectories) t->Release();
  }
};

}  // namespace

// Valid ids run from 1 to the count, so 0 is as wrong as 3 when there are two trajectories.
TEST(Scenario, NumberingAndRanges) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.03, 0.0);
  builder.AddPolyline(1, 0.03, tool, Line(3));
  // The unknown id is stored as given: the trajectory still counts, and asking for its tool id
  // later returns 7.
  builder.AddPolyline(2, 0.06, 7, Line(2));  // a tool id that names no tool
  VELKIBPowderBedScenario& scenario = *builder;
  EXPECT_EQ(scenario.GetNbTools(), 1);
  EXPECT_EQ(scenario.GetNbTrajectories(), 2);
  EXPECT_EQ(scenario.GetNbPoints(), 5u);

  VELTORPowderBedTrajectory* trajectory = nullptr;
  EXPECT_EQ(scenario.GetTrajectory(2, trajectory), S_OK);
  ASSERT_NE(trajectory, nullptr);
  EXPECT_EQ(trajectory->GetLayerID(), 2u);
  for (int bad : {0, 3, -1}) {
    EXPECT_EQ(scenario.GetTrajectory(bad, trajectory), E_INVALIDARG);
    // The pointer held trajectory 2 before the loop, so a null shows that a failed lookup clears
    // its output.
    EXPECT_EQ(trajectory, nullptr);
  }
  VELTORPBLaserTool* laser = nullptr;
  EXPECT_EQ(scenario.GetTool(1, laser), S_OK);
  EXPECT_EQ(laser->GetToolID(), 1);
  EXPECT_EQ(scenario.GetTool(2, laser), E_INVALIDARG);
  EXPECT_EQ(laser, nullptr);
  EXPECT_EQ(scenario.GetToolIdOfTrajectory(2), 7);
  // This getter has no error code to return. It answers 0 for a bad trajectory id, which can't be
  // mistaken for a tool since tools start at 1.
  EXPECT_EQ(scenario.GetToolIdOfTrajectory(3), 0);
}

// Global point ids: trajectory 1 (contour, 4 points) holds ids 0..3, trajectory 2 (hatch,
// 4 points, segments ending at ids 5 and 7) holds ids 4..7.
TEST(Scenario, GenerateTrajectoriesFromPositions) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.03, 0.0);
  builder.AddPolyline(1, 0.0, tool, Line(4));
  builder.AddHatchSegments(1, 0.0, tool, {{{0, 1}, {1, 1}}, {{0, 2}, {1, 2}}});
  struct Case {
    unsigned from, to;
    std::vector<std::vector<double>> xsOfPieces;  // x of the points of each piece
    std::vector<int> types;
  };
  // A move starts with point `from` already reached and yields the segments completed up to `to`.
  // From 2 to 5, the contour gives points 2 and 3, and the hatch gives ids 4 and 5 as a second
  // piece. The jump from 3 to 4 joins two trajectories and melts nothing. From 4 to 7, both hatch
  // segments share one piece of four points.
  const Case cases[] = {
      {0, 0, {}, {}},
      {0, 1, {{0, 1}}, {0}},
      {1, 2, {{1, 2}}, {0}},            // starts inside: repeats point 1
      {0, 3, {{0, 1, 2, 3}}, {0}},
      {2, 5, {{2, 3}, {0, 1}}, {0, 1}},  // end of the contour and the first hatch segment
      {3, 4, {}, {}},                    // id 4 starts a hatch segment: nothing melted yet
      {4, 7, {{0, 1, 0, 1}}, {1}},
      {5, 100, {{0, 1}}, {1}},           // beyond the last id: up to the end
  };
  for (const Case& c : cases) {
    Pieces pieces;
    ASSERT_EQ(builder->GenerateTrajectoriesFrom(c.from, c.to, pieces.trajectories, pieces.tools, 0, 0), 0);
    // An ASSERT, because the loop below indexes the expected values by piece and would read past
    // them if the counts differed.
    ASSERT_EQ(pieces.trajectories.size(), c.xsOfPieces.size()) << c.from << "->" << c.to;
    ASSERT_EQ(pieces.tools.size(), pieces.trajectories.size());
    for (std::size_t i = 0; i < pieces.trajectories.size(); ++i) {
      const auto& points = pieces.trajectories[i]->GetPoints();
      ASSERT_EQ(points.size(), c.xsOfPieces[i].size()) << c.from << "->" << c.to << " piece " << i;
      for (std::size_t k = 0; k < points.size(); ++k) EXPECT_EQ(points[k].x, c.xsOfPieces[i][k]);
      EXPECT_EQ(pieces.trajectories[i]->GetType(), c.types[i]);
      // The piece has no other holder, so the Release in Pieces drops the last reference.
      EXPECT_EQ(pieces.trajectories[i]->GetRefCount(), 1u);
      EXPECT_EQ(pieces.tools[i]->GetToolID(), tool);
    }
  }
  Pieces pieces;
  // A backward move is refused with a nonzero code and gives no piece, unlike the empty move 0 to
  // 0, which succeeds.
  EXPECT_NE(builder->GenerateTrajectoriesFrom(3, 2, pieces.trajectories, pieces.tools, 0, 0), 0);
  EXPECT_TRUE(pieces.trajectories.empty());
}

// A move split in two at any position melts the same segments as one move.
TEST(Scenario, SplitMovesLoseNoSegment) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.03, 0.0);
  builder.AddPolyline(1, 0.0, tool, Line(5));
  builder.AddHatchSegments(1, 0.0, tool, {{{0, 1}, {1, 1}}, {{0, 2}, {1, 2}}, {{0, 3}, {1, 3}}});
  // The two kinds count differently: hatch points come in pairs, so 6 points are 3 segments, while
  // a contour of 5 points has 4.
  auto countSegments = [&](unsigned from, unsigned to) {
    Pieces pieces;
    builder->GenerateTrajectoriesFrom(from, to, pieces.trajectories, pieces.tools, 0, 0);
    std::size_t n = 0;
    for (auto* t : pieces.trajectories)
      n += t->GetType() == VELTORPowderBedTrajectory::eHatch ? t->GetNbPoints() / 2 : t->GetNbPoints() - 1;
    return n;
  };
  const unsigned last = builder->GetNbPoints() - 1;
  const std::size_t whole = countSegments(0, last);
  EXPECT_EQ(whole, 4u + 3u);
  // A split at 2 gives 2 + 5 segments. The second move has to repeat point 2, or the segment from
  // 2 to 3 would be lost. A split at 7, the start of the second hatch segment, gives 5 + 2, as
  // that segment belongs wholly to the second move.
  for (unsigned split = 0; split <= last; ++split) EXPECT_EQ(countSegments(0, split) + countSegments(split, last), whole);
}

// Each trajectory has its own y, which identifies it in the result. One for toolB is added first,
// yet toolA must lead the map, while within toolB the order of adding, 1 then 3, is kept.
TEST(Scenario, TrajectoriesOfLayerGroupedByToolInIdOrder) {
  ScenarioBuilder builder;
  const int toolA = builder.AddTool(0.05, -0.03, 0.0);
  const int toolB = builder.AddTool(0.08, -0.03, 0.0);
  builder.AddPolyline(3, 0.0, toolB, Line(2, 1.0));
  builder.AddPolyline(3, 0.0, toolA, Line(2, 2.0));
  builder.AddPolyline(3, 0.0, toolB, Line(2, 3.0));
  builder.AddPolyline(3, 0.0, 9, Line(2, 4.0));  // no such tool: left out
  builder.AddPolyline(4, 0.0, toolA, Line(2, 5.0));
  VELTORPBTrajectoriesByTool map;
  ASSERT_EQ(builder->GetTrajectoriesOfLayer(3, map), 0);
  ASSERT_EQ(map.size(), 2u);
  auto it = map.begin();
  EXPECT_EQ(it->first->GetToolID(), toolA);
  ASSERT_EQ(it->second.size(), 1u);
  EXPECT_EQ(it->second[0]->GetPoints()[0].y, 2.0);
  ++it;
  EXPECT_EQ(it->first->GetToolID(), toolB);
  ASSERT_EQ(it->second.size(), 2u);
  EXPECT_EQ(it->second[0]->GetPoints()[0].y, 1.0);
  EXPECT_EQ(it->second[1]->GetPoints()[0].y, 3.0);
  // The map still holds the groups of layer 3. A layer without trajectories is no error, but the
  // call must empty the map rather than add to it.
  EXPECT_EQ(builder->GetTrajectoriesOfLayer(99, map), 0);
  EXPECT_TRUE(map.empty());
}

TEST(Scenario, SaveScenarioWritesEveryField) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.03, 0.01);
  // One third has no finite binary or decimal form, so reading back the identical double requires
  // enough digits in the file.
  builder.AddPolyline(2, 0.06, tool, {{0.1, 0.2}, {1.0 / 3.0, -4.5}});
  const std::string path = (std::filesystem::temp_directory_path() / "veltor_scenario_test.json").string();
  ASSERT_EQ(builder->SaveScenario(path), S_OK);
  std::ifstream file(path);
  const nlohmann::json document = nlohmann::json::parse(file);
  EXPECT_EQ(document["format"], "VELKIBPowderBedScenario");
  EXPECT_EQ(document["tools"][0]["radius"].get<double>(), 0.05);
  EXPECT_EQ(document["tools"][0]["upperZOffset"].get<double>(), 0.01);
  const auto& trajectory = document["trajectories"][0];
  EXPECT_EQ(trajectory["layerId"], 2);
  EXPECT_EQ(trajectory["toolId"], tool);
  // The height given to AddPolyline is saved as the third origin coordinate, while the points are
  // saved in the plane.
  EXPECT_EQ(trajectory["origin"][2].get<double>(), 0.06);
  EXPECT_EQ(trajectory["points"][1][0].get<double>(), 1.0 / 3.0);  // round trip of every bit
  std::remove(path.c_str());
  // Saving does not create missing folders, so the file can't be opened and the call fails.
  EXPECT_EQ(builder->SaveScenario("/nonexistent-folder/x/y.json"), E_FAIL);
}

TEST(ScenarioBuilder, HatchSegmentsClipToTheRegion) {
  // A square of side 1 hatched at 0.25: lines at y = 0.125, 0.375, 0.625, 0.875, each [0, 1].
  const auto segments = vel::scenario::HatchSegments(vel::scenario::RectangleRegion(0, 0, 1, 1), 0.25, 0.0);
  ASSERT_EQ(segments.size(), 4u);
  // The first line lies half a spacing above the bottom edge, so no line runs along the square's
  // border. The length is compared without sign because every second line goes from right to left.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_DOUBLE_EQ(segments[i].first.y, 0.125 + 0.25 * i);
    EXPECT_DOUBLE_EQ(std::fabs(segments[i].second.x - segments[i].first.x), 1.0);
  }
  EXPECT_EQ(segments[0].first.x, 0.0);  // serpentine: the second line runs backwards
  EXPECT_EQ(segments[1].first.x, 1.0);
  // A concave U shape gives two pieces on the lines that cross both arms.
  const vel::scenario::Region2D u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  const auto pieces = vel::scenario::HatchSegments(u, 1.0, 0.0);
  // With spacing 1 the lines are at y = 0.5, 1.5 and 2.5. The first crosses the solid base in one
  // piece from 0 to 3; the other two are cut by the gap into [0, 1] and [2, 3].
  EXPECT_EQ(pieces.size(), 1u + 2u + 2u);
}
