// The whole support-zone computation on small scenes: a plate under overhangs, blocks at several
// heights, a folded bottom, a top that overlaps itself, the progress told to the host, a failing
// zone task and a second run on the same object. Parts of this file run again with
// KIB_DISABLE_PPL set (tests.cmake): the same pairs must come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SupportZoneScenes.h"
#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"
#include "fixtures/SupportZoneInputs.h"
#include "math/VELMathBox.h"
#include "stream/VELKIBPerfo.h"
#include "stream/VELProgressCallback.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::szscenes;
using vel::fixtures::PlanArea;

struct RunOutcome {
  int m_Code = -1;
  std::vector<VELTORSupportZonePair> m_Pairs;
  std::string m_Log;
};

using Configure = std::function<void(VELTORComputeSupportZone&)>;

RunOutcome RunComputation(const std::vector<VELTORSupportZone>& iTops, const std::vector<VELTORSupportZone>& iBottoms,
                          const Configure& iConfigure = {}) {
  RunOutcome outcome;
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs(iTops, iBottoms);
  if (iConfigure) iConfigure(*computation);
  outcome.m_Code = computation->Run();
  computation->GetResult(outcome.m_Pairs);
  testing::internal::GetCapturedStdout();
  outcome.m_Log = capture.GetText();
  return outcome;
}

// The signed area of a mesh seen from above: positive when its triangles face up.
double SignedPlanArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    VELMathPoint p[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    area += 0.5 * ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
  }
  return area;
}

int CountOccurrences(const std::string& iText, const std::string& iPattern) {
  int count = 0;
  for (std::size_t at = iText.find(iPattern); at != std::string::npos; at = iText.find(iPattern, at + 1)) ++count;
  return count;
}

// What a pair looks like from outside, for comparing runs: plan areas and boxes.
struct PairShape {
  double m_TopArea, m_BottomArea;
  std::array<double, 6> m_TopBox, m_BottomBox;
};

std::array<double, 6> BoxValues(const VELTORSupportZone& iZone) {
  const VELMathBox box = BoxOf(iZone);
  return {box.GetLow().x, box.GetLow().y, box.GetLow().z, box.GetHigh().x, box.GetHigh().y, box.GetHigh().z};
}

std::vector<PairShape> Shapes(const std::vector<VELTORSupportZonePair>& iPairs) {
  std::vector<PairShape> shapes;
  for (const auto& pair : iPairs)
    shapes.push_back({PlanArea(*pair[0].GetPolyMesh()), PlanArea(*pair[1].GetPolyMesh()), BoxValues(pair[0]),
                      BoxValues(pair[1])});
  return shapes;
}

// Every pair of a result: both meshes present and not empty, the top above the bottom, the top
// facing down and the bottom as the convention wants it.
void ExpectSoundPairs(const std::vector<VELTORSupportZonePair>& iPairs, bool iBottomsFlipped) {
  for (const auto& pair : iPairs) {
    ASSERT_NE(pair[0].GetPolyMesh(), nullptr);
    ASSERT_NE(pair[1].GetPolyMesh(), nullptr);
    EXPECT_GT(pair[0].GetPolyMesh()->GetNbTriangles(), 0);
    EXPECT_GT(pair[1].GetPolyMesh()->GetNbTriangles(), 0);
    EXPECT_EQ(pair[0].GetZoneId().m_TopOrBottom, ZoneId::Top);
    EXPECT_EQ(pair[1].GetZoneId().m_TopOrBottom, ZoneId::Bottom);
    EXPECT_GE(BoxOf(pair[0]).GetLow().z, BoxOf(pair[1]).GetHigh().z - 0.005);
    EXPECT_LT(SignedPlanArea(*pair[0].GetPolyMesh()), 0.0);
    if (iBottomsFlipped) {
      EXPECT_LT(SignedPlanArea(*pair[1].GetPolyMesh()), 0.0);
    } else {
      EXPECT_GT(SignedPlanArea(*pair[1].GetPolyMesh()), 0.0);
    }
  }
}

// ---- scenes -------------------------------------------------------------------------------------

TEST(ComputeSupportZoneRun, OneSquareOverAPlateGivesOnePair) {
  for (const bool flip : {true, false}) {
    SCOPED_TRACE(flip ? "convention 0" : "convention 1");
    const VELTORSupportZone top = TopRectangle(0.0, 0.0, 2.0, 2.0, 5.0);
    const VELTORSupportZone plate = BottomRectangle(-3.0, -3.0, 5.0, 5.0, 0.0);
    const RunOutcome outcome = RunComputation({top}, {plate}, [flip](VELTORComputeSupportZone& ioComputation) {
      if (!flip) ioComputation.SetResultOrientationConvention(VELTORComputeSupportZone::eKeepBottomMeshes);
    });
    ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
    ASSERT_EQ(outcome.m_Pairs.size(), 1u) << outcome.m_Log;
    ExpectSoundPairs(outcome.m_Pairs, flip);
    const auto& pair = outcome.m_Pairs[0];
    // The cut pair faces itself: both pieces cover the square seen from above.
    EXPECT_NEAR(PlanArea(*pair[0].GetPolyMesh()), 4.0, 1e-9);
    EXPECT_NEAR(PlanArea(*pair[1].GetPolyMesh()), 4.0, 1e-6);
    EXPECT_EQ(pair[0].GetParentZoneId().m_UniqueId, top.GetZoneId().m_UniqueId);
    EXPECT_EQ(pair[1].GetParentZoneId().m_UniqueId, plate.GetZoneId().m_UniqueId);
    EXPECT_NE(pair[0].GetPolygonGenerator(), nullptr);
    EXPECT_EQ(pair[0].GetPolygonGenerator(), pair[1].GetPolygonGenerator());
    // The input meshes are not the result's: the cut made new ones.
    EXPECT_NE(pair[0].GetPolyMesh(), top.GetPolyMesh());
    EXPECT_NE(pair[1].GetPolyMesh(), plate.GetPolyMesh());
  }
}

// The timing line of a task gave the stopwatch's clock reading, not the task's duration.
TEST(ComputeSupportZoneRun, RegressionThreadRunTimeWasTheClockReading) {
  const auto start = std::chrono::steady_clock::now();
  const RunOutcome outcome = RunComputation({TopRectangle(0, 0, 1, 1, 3)}, {BottomRectangle(-1, -1, 2, 2, 0)});
  const double wholeRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string tag = "[Perfo:ThreadRun] ";
  const std::size_t at = outcome.m_Log.find(tag);
  ASSERT_NE(at, std::string::npos) << outcome.m_Log;
  const double seconds = std::stod(outcome.m_Log.substr(at + tag.size()));
  EXPECT_GE(seconds, 0.0);
  EXPECT_LE(seconds, wholeRun);
}

// Blocks of different sizes and heights over one plate, one of them over a step that is itself a
// bottom: each block's underside pairs with what lies directly under it.
TEST(ComputeSupportZoneRun, BlocksOverAPlateAndAStep) {
  const std::vector<VELTORSupportZone> tops = {TopRectangle(0, 0, 2, 1, 4), TopRectangle(4, 0, 5, 3, 6),
                                               TopRectangle(7, 1, 9, 3, 8)};
  const VELTORSupportZone plate = BottomRectangle(-1, -1, 10, 4, 0);
  const VELTORSupportZone step = BottomRectangle(6.5, 0.5, 9.5, 3.5, 2);
  const RunOutcome outcome = RunComputation(tops, {plate, step});
  ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  ExpectSoundPairs(outcome.m_Pairs, true);
  ASSERT_EQ(outcome.m_Pairs.size(), 3u) << outcome.m_Log;
  // Sorted by the centre of the top: x first.
  const double expectedAreas[3] = {2.0, 3.0, 4.0};
  const int expectedBottom[3] = {plate.GetZoneId().m_UniqueId, plate.GetZoneId().m_UniqueId,
                                 step.GetZoneId().m_UniqueId};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(PlanArea(*outcome.m_Pairs[i][0].GetPolyMesh()), expectedAreas[i], 1e-9) << i;
    EXPECT_NEAR(PlanArea(*outcome.m_Pairs[i][1].GetPolyMesh()), expectedAreas[i], 1e-6) << i;
    EXPECT_EQ(outcome.m_Pairs[i][1].GetParentZoneId().m_UniqueId, expectedBottom[i]) << i;
  }
}

// A bottom folded back over itself: a sheet at z 1 facing up, a vertical wall, and a sheet at
// z 3 above the first, which faces down as a fold does. Only what faces up can carry a support:
// the input repair drops the wall and the undercut sheet, and the top pairs with the lower sheet.
TEST(ComputeSupportZoneRun, FoldedBottomPairsWithTheSheetFacingUp) {
  auto fold = vel::fixtures::MeshFrom({{0, 0, 1}, {4, 0, 1}, {4, 2, 1}, {0, 2, 1}, {4, 0, 3}, {4, 2, 3}, {1, 0, 3},
                                       {1, 2, 3}},
                                      {{1, 2, 3}, {1, 3, 4}, {2, 5, 6}, {2, 6, 3}, {5, 7, 8}, {5, 8, 6}});
  const VELTORSupportZone folded = Zone(fold.Get(), ZoneId::Bottom);
  const VELTORSupportZone top = TopRectangle(1.5, 0.5, 3.5, 1.5, 6);
  const RunOutcome outcome = RunComputation({top}, {folded}, [](VELTORComputeSupportZone& ioComputation) {
    ioComputation.SetResultOrientationConvention(VELTORComputeSupportZone::eKeepBottomMeshes);
  });
  ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  ASSERT_EQ(outcome.m_Pairs.size(), 1u) << outcome.m_Log;
  ExpectSoundPairs(outcome.m_Pairs, false);
  const VELMathBox bottomBox = BoxOf(outcome.m_Pairs[0][1]);
  EXPECT_NEAR(bottomBox.GetLow().z, 1.0, 1e-9);
  EXPECT_NEAR(bottomBox.GetHigh().z, 1.0, 1e-9);
  EXPECT_NEAR(PlanArea(*outcome.m_Pairs[0][1].GetPolyMesh()), 2.0, 1e-6);
}

// Three separate squares stacked in one top zone overlap themselves seen from above: the split
// makes three pieces, each dispatched under its own new id, none under the parent's.
TEST(ComputeSupportZoneRun, TopOverlappingItselfIsSplitIntoThreeTasks) {
  if (!VELTORLoadSwitches::IsSplitTopOverlapOn()) GTEST_SKIP() << "the split is switched off";
  auto stack = vel::fixtures::MeshFrom(
      {{0, 0, 4}, {2, 0, 4}, {2, 2, 4}, {0, 2, 4}, {0.5, 0.5, 5}, {2.5, 0.5, 5}, {2.5, 2.5, 5}, {0.5, 2.5, 5},
       {1, 1, 6}, {3, 1, 6}, {3, 3, 6}, {1, 3, 6}},
      {{1, 3, 2}, {1, 4, 3}, {5, 7, 6}, {5, 8, 7}, {9, 11, 10}, {9, 12, 11}});
  const VELTORSupportZone top = Zone(stack.Get(), ZoneId::Top);
  const RunOutcome outcome = RunComputation({top}, {BottomRectangle(-1, -1, 4, 4, 0)});
  ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  EXPECT_NE(outcome.m_Log.find("Cut top zone " + std::to_string(top.GetZoneId().m_UniqueId) + " into 3sub zone:"),
            std::string::npos)
      << outcome.m_Log;
  EXPECT_EQ(CountOccurrences(outcome.m_Log, "[i] SubZone "), 3);
  EXPECT_EQ(CountOccurrences(outcome.m_Log, "<hr><H1>fComputeZoneDispatching"), 3);
  EXPECT_EQ(outcome.m_Log.find("fComputeZoneDispatching" + std::to_string(top.GetZoneId().m_UniqueId) + "."),
            std::string::npos);
  EXPECT_NE(outcome.m_Log.find("nbProcessedZones = 3\n"), std::string::npos);
  ExpectSoundPairs(outcome.m_Pairs, true);
  // Each square is paired where no higher square hides it from the plate... the lowest square is
  // the only one the plate sees whole; every piece is paired with the plate.
  EXPECT_FALSE(outcome.m_Pairs.empty());
  for (const auto& pair : outcome.m_Pairs) EXPECT_NE(pair[0].GetParentZoneId().m_UniqueId, top.GetZoneId().m_UniqueId);
}

// Run again with QONOSplitTopOverlap set (tests.cmake): no top is split or cleaned, and every
// input top gets exactly one task under its own id, the self-overlapping one included.
TEST(ComputeSupportZoneNoSplit, EveryInputTopGetsOneTaskUnderItsOwnId) {
  if (VELTORLoadSwitches::IsSplitTopOverlapOn()) GTEST_SKIP() << "runs with QONOSplitTopOverlap set";
  auto stack = vel::fixtures::MeshFrom({{0, 0, 4}, {2, 0, 4}, {2, 2, 4}, {0, 2, 4}, {0.5, 0.5, 5}, {2.5, 0.5, 5},
                                        {2.5, 2.5, 5}, {0.5, 2.5, 5}},
                                       {{1, 3, 2}, {1, 4, 3}, {5, 7, 6}, {5, 8, 7}});
  const std::vector<VELTORSupportZone> tops = {Zone(stack.Get(), ZoneId::Top), TopRectangle(5, 0, 6, 1, 3)};
  const RunOutcome outcome = RunComputation(tops, {BottomRectangle(-1, -1, 7, 4, 0)});
  ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  EXPECT_EQ(outcome.m_Log.find("TopSplit"), std::string::npos);
  EXPECT_EQ(outcome.m_Log.find("sub zone:"), std::string::npos);
  for (const VELTORSupportZone& top : tops)
    EXPECT_EQ(CountOccurrences(outcome.m_Log, "fComputeZoneDispatching" + std::to_string(top.GetZoneId().m_UniqueId) + "."), 1);
  EXPECT_NE(outcome.m_Log.find("nbProcessedZones = 2\n"), std::string::npos);
  ExpectSoundPairs(outcome.m_Pairs, true);
}

// The failed input check used to leave its timer running.
TEST(ComputeSupportZoneRun, NoBottomZoneIsCode48AndStopsTheCheckTimer) {
  VELKIBPerfo spy;
  const RunOutcome outcome = RunComputation({TopRectangle(0, 0, 1, 1, 3)}, {}, [&spy](VELTORComputeSupportZone& ioComputation) {
    ioComputation.SetSpy(&spy);
  });
  EXPECT_EQ(outcome.m_Code, 48);
  EXPECT_TRUE(outcome.m_Pairs.empty());
  EXPECT_FALSE(spy.IsTimerRunning("Run", "CheckInputs"));
  EXPECT_FALSE(spy.IsTimerRunning("Run", "TotalTime"));
  double seconds = 0.0;
  int count = 0;
  EXPECT_TRUE(spy.GetTimer("Run", "CheckInputs", seconds, count));
  EXPECT_EQ(count, 1);
}

// Without a model tolerance the checks of the cut pairs use the process-wide default, with one
// warning for the run.
TEST(ComputeSupportZoneRun, NullModelToleranceFallsBackWithOneWarning) {
  const RunOutcome outcome =
      RunComputation({TopRectangle(0, 0, 1, 1, 3), TopRectangle(2, 0, 3, 1, 3)}, {BottomRectangle(-1, -1, 4, 2, 0)},
                     [](VELTORComputeSupportZone& ioComputation) { ioComputation.SetNVTolerance(nullptr); });
  EXPECT_EQ(outcome.m_Code, 0);
  EXPECT_EQ(outcome.m_Pairs.size(), 2u) << outcome.m_Log;
  EXPECT_EQ(CountOccurrences(outcome.m_Log, "No model tolerance"), 1);
}

// Zones whose meshes hold no triangle are removed by the input repair: the tray is then empty.
// Its raster had NaN pixel sizes; now no raster is made, no task runs and the run succeeds.
TEST(ComputeSupportZoneRun, RegressionEmptyTrayGaveNaNRaster) {
  const RunOutcome outcome = RunComputation({Zone(VELPolyMeshImpl::New().Get(), ZoneId::Top)},
                                            {Zone(VELPolyMeshImpl::New().Get(), ZoneId::Bottom)});
  EXPECT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  EXPECT_TRUE(outcome.m_Pairs.empty());
  EXPECT_NE(outcome.m_Log.find("nbProcessedZones = 0\n"), std::string::npos) << outcome.m_Log;
}

// ---- progress -----------------------------------------------------------------------------------

class RecordingCallback : public VELProgressCallback {
public:
  HRESULT SetProgress(double iFraction, double iScale) override {
    m_Calls.emplace_back(iFraction, iScale);
    return S_OK;
  }
  std::vector<std::pair<double, double>> m_Calls;
};

struct ProgressCase {
  const char* m_Name;
  int m_NbTops;
  std::vector<double> m_Fractions;
};

class ComputeSupportZoneProgress : public testing::TestWithParam<ProgressCase> {};

// Progress counts tasks: every fifth and the last, as a fraction of the tasks made.
TEST_P(ComputeSupportZoneProgress, ToldEveryFifthTaskAndAtTheLast) {
  std::vector<VELTORSupportZone> tops;
  for (int i = 0; i < GetParam().m_NbTops; ++i) tops.push_back(TopRectangle(2.0 * i, 0, 2.0 * i + 1, 1, 3));
  const auto callback = rpl::SharedPtr<RecordingCallback>::Attach(new RecordingCallback);
  const RunOutcome outcome = RunComputation(tops, {BottomRectangle(-1, -1, 2.0 * GetParam().m_NbTops + 1, 2, 0)},
                                            [&callback](VELTORComputeSupportZone& ioComputation) {
                                              ioComputation.SetProgressCallback(callback.Get());
                                            });
  ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  std::vector<double> fractions;
  for (const auto& [fraction, scale] : callback->m_Calls) {
    fractions.push_back(fraction);
    EXPECT_EQ(scale, 100.0);
  }
  ASSERT_EQ(fractions.size(), GetParam().m_Fractions.size());
  for (std::size_t i = 0; i < fractions.size(); ++i) EXPECT_NEAR(fractions[i], GetParam().m_Fractions[i], 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, ComputeSupportZoneProgress,
                         testing::Values(ProgressCase{"OneTop", 1, {1.0}}, ProgressCase{"SevenTops", 7, {5.0 / 7, 1.0}},
                                         ProgressCase{"TenTops", 10, {0.5, 1.0}}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- failures and reruns ------------------------------------------------------------------------

TEST(ComputeSupportZoneRun, AFailingTaskDoesNotStopTheOthers) {
  const std::vector<VELTORSupportZone> tops = {TopRectangle(0, 0, 1, 1, 3), TopRectangle(2, 0, 3, 1, 3),
                                               TopRectangle(4, 0, 5, 1, 3)};
  vel::testing::ScopedFailures failures("VELKIBTaskComputeZoneQIN::ComputeZoneDispatching", 1);
  const RunOutcome outcome = RunComputation(tops, {BottomRectangle(-1, -1, 6, 2, 0)});
  EXPECT_EQ(outcome.m_Code, 0);
  EXPECT_EQ(outcome.m_Pairs.size(), 2u) << outcome.m_Log;
  EXPECT_EQ(CountOccurrences(outcome.m_Log, "[FAILUREOF:TopZoneMesh->GetBoundingBox(TopZone3DBox)]"), 1);
  EXPECT_NE(outcome.m_Log.find("1 of 3 zone dispatchings failed"), std::string::npos) << outcome.m_Log;
  ExpectSoundPairs(outcome.m_Pairs, true);
}

// A second run kept the first run's working state: its pieces were dispatched again and its
// bottoms overlaid twice. It now starts clean and only adds the new pairs to the kept ones.
TEST(ComputeSupportZoneRun, RegressionSecondRunDispatchedTheFirstRunsZonesAgain) {
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs({TopRectangle(0, 0, 1, 1, 3), TopRectangle(2, 0, 3, 1, 3)}, {BottomRectangle(-1, -1, 4, 2, 0)});
  ASSERT_EQ(computation->Run(), 0);
  std::vector<VELTORSupportZonePair> first;
  computation->GetResult(first);
  capture.Clear();
  computation->SetInputs({TopRectangle(10, 0, 12, 2, 3)}, {BottomRectangle(9, -1, 13, 3, 0)});
  ASSERT_EQ(computation->Run(), 0);
  std::vector<VELTORSupportZonePair> both;
  computation->GetResult(both);
  testing::internal::GetCapturedStdout();
  const std::string secondLog = capture.GetText();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(both.size(), 3u) << secondLog;
  EXPECT_NE(secondLog.find("nbProcessedZones = 1\n"), std::string::npos) << secondLog;
  // The first run's pairs are kept as they were, and sorted with the new one (largest x last).
  for (int i = 0; i < 2; ++i) EXPECT_EQ(both[i][0].GetPolyMesh(), first[i][0].GetPolyMesh());
  EXPECT_NEAR(PlanArea(*both[2][0].GetPolyMesh()), 4.0, 1e-9);
}

// ---- parallel and sequential runs ---------------------------------------------------------------

// Runs in the default process (parallel) and again with KIB_DISABLE_PPL set (sequential): both
// give the pairs the scene predicts, so they give the same pairs.
TEST(ComputeSupportZoneParallel, ManyTopsGiveThePredictedPairsInEitherMode) {
  std::vector<VELTORSupportZone> tops;
  std::vector<double> expectedAreas;
  for (int i = 0; i < 12; ++i) {
    const double width = 0.5 + 0.25 * (i % 4);
    tops.push_back(TopRectangle(2.0 * i, 0, 2.0 * i + width, 1, 2 + 0.5 * (i % 3)));
    expectedAreas.push_back(width);
  }
  const RunOutcome outcome = RunComputation(tops, {BottomRectangle(-1, -1, 25, 2, 0)});
  ASSERT_EQ(outcome.m_Code, 0) << outcome.m_Log;
  ASSERT_EQ(outcome.m_Pairs.size(), tops.size()) << outcome.m_Log;
  ExpectSoundPairs(outcome.m_Pairs, true);
  const std::vector<PairShape> shapes = Shapes(outcome.m_Pairs);
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_NEAR(shapes[i].m_TopArea, expectedAreas[i], 1e-9) << i;
    EXPECT_NEAR(shapes[i].m_BottomArea, expectedAreas[i], 1e-6) << i;
    EXPECT_NEAR(shapes[i].m_TopBox[0], 2.0 * i, 1e-12) << i;
    EXPECT_NEAR(shapes[i].m_BottomBox[5], 0.0, 1e-12) << i;
  }
}

}  // namespace
