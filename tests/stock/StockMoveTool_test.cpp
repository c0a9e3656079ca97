// The move tool: layer moves and point moves build a closed stock; successive moves over
// overlapping slabs give the stock of one move; callbacks and their stop flag; report lines in
// order; error paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "StockTestSupport.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "fixtures/MeshChecks.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "stream/VELRPLOutputCapture.h"
#include "system/VELGetEnv.h"
#include "testing/FailureInjection.h"
#include "fixtures/DistanceTestMeshes.h"
#include "mesh/VELPolyMeshImpl.h"

using vel::fixtures::DescribeClosedOrientedDefect;
using vel::scenario::ScenarioBuilder;
using vel::fixtures::SignedVolume;
using vel::stocktest::CountOccurrences;
using vel::stocktest::MeshText;

namespace {

/// Six layers 0.1 apart over an L-shaped region, hatched and contoured, melted by a tool whose
/// slab (0.15) is thicker than a layer, so that successive layers' slabs overlap.
rpl::SharedPtr<VELKIBPowderBedScenario> OverlappingScenario(int iNbLayers = 6) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.15, 0.0);
  const vel::scenario::Region2D region = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  builder.AddLayers(0, iNbLayers, 0.1, 0.1, tool, region, 0.09, true);
  return builder.GetScenario();
}

struct Simulation {
  rpl::SharedPtr<VELKIBPowderBedScenario> scenario;
  VELTORSPowderBedStock stock;
  explicit Simulation(rpl::SharedPtr<VELKIBPowderBedScenario> iScenario, bool iParallel = true)
      : scenario(std::move(iScenario)), stock(vel::stocktest::Parameters(iParallel, iParallel, iParallel)) {
    VELKIBNewStockSettings settings(scenario.Get());
    EXPECT_EQ(stock.InitializeStock(settings), eKIBNoError);
  }
  VELKIBErrorTypes MoveToLayer(int iLayer, VELKIBMoveToolSettings iSettings = Settings()) {
    iSettings.SetTargetLayerID(iLayer);
    return stock.MoveTool(iSettings);
  }
  static VELKIBMoveToolSettings Settings() {
    VELKIBMoveToolSettings settings;
    settings.SetDiscretizationMode(0);
    settings.SetNbPointsOnCircle(12);
    return settings;
  }
  /// What the host reads: the exported mesh (an empty one when nothing is exported).
  const VELIPolyMesh& Exported() {
    exported = vel::stocktest::ExportedMesh(stock);
    if (!exported) exported = VELPolyMeshImpl::New();
    return *exported;
  }
  rpl::SharedPtr<VELIPolyMesh> exported;
};

/// The count a report line "*-*-*<iKey><count>" of iText gives (-1 without the line).
int ReportedCount(const std::string& iText, const std::string& iKey) {
  const std::size_t at = iText.find("*-*-*" + iKey);
  return at == std::string::npos ? -1 : std::atoi(iText.c_str() + at + 5 + iKey.size());
}

struct Recorder : VELTORSPowderBedWarningCallBack {
  std::vector<std::pair<double, double>>* m_Ranges;
  int m_StopAfter;
  Recorder(std::vector<std::pair<double, double>>* ioRanges, int iStopAfter) : m_Ranges(ioRanges), m_StopAfter(iStopAfter) {}
  void OnLayerPolygon(const VELPolyPolygon2D* iPolygon, const std::pair<double, double>* iRange, bool& ioStop) override {
    EXPECT_NE(iPolygon, nullptr);
    EXPECT_FALSE(ioStop) << "the flag starts false at every call";
    m_Ranges->push_back(*iRange);
    if (static_cast<int>(m_Ranges->size()) == m_StopAfter) ioStop = true;
  }
};

}  // namespace

TEST(MoveTool, ThreeMovesOverOverlappingSlabsGiveTheStockOfOneMove) {
  Simulation steps(OverlappingScenario()), once(OverlappingScenario());
  for (int layer : {1, 3, 5}) {
    ASSERT_EQ(steps.MoveToLayer(layer), eKIBNoError) << layer;
    EXPECT_EQ(DescribeClosedOrientedDefect(steps.Exported()), "") << "after the move to layer " << layer;
    EXPECT_EQ(DescribeClosedOrientedDefect(*vel::stocktest::ExportedMesh(steps.stock)), "") << layer;
  }
  ASSERT_EQ(once.MoveToLayer(5), eKIBNoError);
  const double volume = SignedVolume(once.Exported());
  EXPECT_GT(volume, 0.0);
  // Tolerance: the unions of the moves meet the same sweeps in another order; rounding of the
  // crossing vertices moves the volume by far less than 1e-9 of it.
  EXPECT_NEAR(SignedVolume(steps.Exported()), volume, 1e-9 * volume);
  EXPECT_NEAR(SignedVolume(*vel::stocktest::ExportedMesh(steps.stock)), volume, 1e-9 * volume);
}

TEST(MoveTool, PointModeBuildsTheSameStockAndSkipsTheIntervalLines) {
  Simulation layers(OverlappingScenario(3)), points(OverlappingScenario(3));
  ASSERT_EQ(layers.MoveToLayer(2), eKIBNoError);
  VELKIBMoveToolSettings settings = Simulation::Settings();
  settings.SetTargetLayerID(-1);
  settings.SetTargetPointID(static_cast<int>(points.scenario->GetNbPoints()) - 1);
  VELRPLOutputCapture capture;
  ASSERT_EQ(points.stock.MoveTool(settings), eKIBNoError);
  const std::string text = capture.GetText();
  EXPECT_EQ(text.find("Zinter Min="), std::string::npos);
  EXPECT_NE(text.find("*-*-*NBTRI_SIMUMESH="), std::string::npos);
  EXPECT_EQ(points.stock.GetCurrentScenarioPosition(), settings.GetTargetPointID());
  EXPECT_EQ(DescribeClosedOrientedDefect(points.Exported()), "");
  EXPECT_NEAR(SignedVolume(points.Exported()), SignedVolume(layers.Exported()), 1e-9 * SignedVolume(layers.Exported()));
}

TEST(MoveTool, PointMovesInPiecesCloseTheStockEveryTime) {
  Simulation simulation(OverlappingScenario(2));
  const int last = static_cast<int>(simulation.scenario->GetNbPoints()) - 1;
  for (int target : {last / 3, 2 * last / 3, last}) {
    VELKIBMoveToolSettings settings = Simulation::Settings();
    settings.SetTargetLayerID(-1);
    settings.SetTargetPointID(target);
    ASSERT_EQ(simulation.stock.MoveTool(settings), eKIBNoError) << target;
    EXPECT_EQ(DescribeClosedOrientedDefect(simulation.Exported()), "") << "after point " << target;
  }
}

TEST(MoveTool, ReportLinesComeInOrder) {
  Simulation simulation(OverlappingScenario(2));
  VELRPLOutputCapture capture;
  ASSERT_EQ(simulation.MoveToLayer(1), eKIBNoError);
  const std::string text = capture.GetText();
  std::size_t at = 0;
  for (const char* key : {"*-*-*TOL_TOOL_DISCR=", "[i] Zinter Min=0", "[i] Zinter Max=", "*-*-*TIME_SWEEPANDUNION=",
                          "Max number of loops : ", "*-*-*TIME_WATERTIGHT_MESH_GENERATION=", "*-*-*TIME_MESHDECIMATION=",
                          "*-*-*TIME_MESHCOMPUTATION=", "*-*-*NBTRI_SIMUMESH=", "*-*-*NBVER_SIMUMESH=",
                          "*-*-*NBHORIZONTALTRI_SIMUMESH=", "*-*-*NBVERTICALTRI_SIMUMESH=", "*-*-*TIME_TOTAL="}) {
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << "\n" << text;
    at = found;
  }
  EXPECT_EQ(CountOccurrences(text, "*-*-*TIME_TOTAL="), 1);
}

TEST(MoveTool, CallbacksSeeEveryNewLayerAndMayStop) {
  Simulation all(OverlappingScenario(3)), stopped(OverlappingScenario(3));
  std::vector<std::pair<double, double>> seen, seenBeforeStop;
  VELKIBMoveToolSettings settings = Simulation::Settings();
  settings.AddCallback(std::make_unique<Recorder>(&seen, -1));
  ASSERT_EQ(all.MoveToLayer(2, std::move(settings)), eKIBNoError);
  EXPECT_EQ(seen.size(), vel::stocktest::StoreOf(all.scenario.Get()).size()) << "one call per Z interval with a polygon";
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k - 1].first, seen[k].first) << "in Z order";

  VELKIBMoveToolSettings stopping = Simulation::Settings();
  stopping.AddCallback(std::make_unique<Recorder>(&seenBeforeStop, 1));
  stopping.SetTargetPointID(4);
  VELRPLOutputCapture capture;
  ASSERT_EQ(stopped.MoveToLayer(2, std::move(stopping)), eKIBNoError);
  EXPECT_EQ(seenBeforeStop.size(), 1u) << "no other Z interval is told";
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("VELTORSPowderBedStock::MoveToolUpToLayerID : a callback request to stop computation. So I stop "
                      "to compute. Now.\n"),
            std::string::npos);
  EXPECT_EQ(text.find("TIME_MESHCOMPUTATION="), std::string::npos) << "no mesh rebuild";
  EXPECT_EQ(vel::stocktest::ExportedMesh(stopped.stock), nullptr);
  EXPECT_EQ(stopped.stock.GetCurrentScenarioPosition(), 4) << "positions set all the same";
}

TEST(MoveTool, ALayerMoveSweepsAgainOnlyTheLayerThePreviousMoveReached) {
  // Layer L of OverlappingScenario lies at 0.1 + 0.1 L, its slab reaches 0.15 below. A move
  // from layer p to layer k sweeps layers p .. k: the Z intervals it tells the callbacks start
  // at the bottom of p's slab, never lower (the layers below p were swept by earlier moves).
  const auto slabBottom = [](int iLayer) { return 0.1 + 0.1 * iLayer - 0.15; };
  const auto layerTop = [](int iLayer) { return 0.1 + 0.1 * iLayer; };
  const std::vector<std::vector<int>> ladders = {{1, 2, 3, 4, 5}, {2, 5}, {0, 1, 1, 3}};
  for (const std::vector<int>& ladder : ladders) {
    Simulation simulation(OverlappingScenario());
    int previous = 0;
    for (int target : ladder) {
      std::vector<std::pair<double, double>> seen;
      VELKIBMoveToolSettings settings = Simulation::Settings();
      settings.AddCallback(std::make_unique<Recorder>(&seen, -1));
      ASSERT_EQ(simulation.MoveToLayer(target, std::move(settings)), eKIBNoError) << target;
      ASSERT_FALSE(seen.empty()) << "the move to " << target << " sweeps at least its own layer";
      double lowest = std::numeric_limits<double>::max(), highest = -lowest;
      for (const auto& [low, high] : seen) {
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
      }
      // Tolerance: the interval bounds are the trajectories' heights plus the tool's offsets,
      // rounded once.
      EXPECT_GE(lowest, slabBottom(previous) - 1e-9) << "move " << previous << " -> " << target;
      EXPECT_NEAR(highest, layerTop(target), 1e-9) << "move " << previous << " -> " << target;
      EXPECT_EQ(DescribeClosedOrientedDefect(*vel::stocktest::ExportedMesh(simulation.stock)), "") << target;
      previous = target;
    }
  }
}

/// Counts the rebuild's calls and asks to stop at call m_StopAt (never when 0).
struct InterfaceCounter : VELTORSPowderBedWarningCallBack {
  int* m_Calls;
  int m_StopAt;
  InterfaceCounter(int* ioCalls, int iStopAt) : m_Calls(ioCalls), m_StopAt(iStopAt) {}
  void OnWatertightInterface(const VELPolyPolygon2D* iPolygon, const std::pair<double, double>*, bool& ioStop) override {
    EXPECT_NE(iPolygon, nullptr);
    if (++*m_Calls == m_StopAt) ioStop = true;
  }
};

TEST(MoveTool, TheDecimationIsHeardByTheCallbacksAndStopsWhenOneAsks) {
  // A first move over every layer rebuilds the interfaces -1 .. n-1 of its n Z intervals: n + 1
  // calls; the calls after them come from the decimation.
  int heard = 0;
  Simulation reference(OverlappingScenario(3));
  VELKIBMoveToolSettings listening = Simulation::Settings();
  listening.AddCallback(std::make_unique<InterfaceCounter>(&heard, 0));
  std::string referenceText;
  {
    VELRPLOutputCapture referenceCapture;
    ASSERT_EQ(reference.MoveToLayer(2, std::move(listening)), eKIBNoError);
    referenceText = referenceCapture.GetText();
  }
  const int interfaces = static_cast<int>(vel::stocktest::StoreOf(reference.scenario.Get()).size()) + 1;
  EXPECT_GT(heard, interfaces) << "the decimation tells the callbacks how it goes";
  ASSERT_LT(reference.Exported().GetNbTriangles(), ReportedCount(referenceText, "NBTRI_BEFOREREG="))
      << "the fixture must be one the decimation reduces";

  int calls = 0;
  Simulation stopped(OverlappingScenario(3));
  VELKIBMoveToolSettings stopping = Simulation::Settings();
  stopping.AddCallback(std::make_unique<InterfaceCounter>(&calls, interfaces + 1));
  VELRPLOutputCapture capture;
  ASSERT_EQ(stopped.MoveToLayer(2, std::move(stopping)), eKIBNoError) << "a stop asked for is not a failure";
  EXPECT_EQ(calls, interfaces + 1) << "the decimation stops at once";
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("VELTORSPowderBedStock::ComputeWatertight3DMesh : a callback request to stop computation."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("TIME_MESHDECIMATION="), std::string::npos);
  ASSERT_NE(vel::stocktest::ExportedMesh(stopped.stock), nullptr) << "the checked undecimated mesh is exported";
  EXPECT_EQ(stopped.Exported().GetNbTriangles(), ReportedCount(text, "NBTRI_BEFOREREG="))
      << "the undecimated mesh";
  EXPECT_EQ(DescribeClosedOrientedDefect(*vel::stocktest::ExportedMesh(stopped.stock)), "");
}

TEST(MoveTool, LayerBelowTheCurrentOneOrFarAwayReturnsAtOnce) {
  Simulation simulation(OverlappingScenario(2));
  ASSERT_EQ(simulation.MoveToLayer(1), eKIBNoError);
  // A target beyond the known layers sweeps what is left of them and reaches the target.
  ASSERT_EQ(simulation.MoveToLayer(5), eKIBNoError);
  // Below the layer reached: two report lines only, nothing swept; the stock is at layer 1 then,
  // so the next move to layer 1 sweeps it again.
  {
    VELRPLOutputCapture capture;
    EXPECT_EQ(simulation.MoveToLayer(1), eKIBNoError);
    const std::string text = capture.GetText();
    EXPECT_EQ(CountOccurrences(text, "*-*-*"), 2) << text;
  }
  {
    VELRPLOutputCapture capture;
    EXPECT_EQ(simulation.MoveToLayer(1), eKIBNoError);
    EXPECT_NE(capture.GetText().find("Zinter Min="), std::string::npos) << capture.GetText();
  }
  // A far target visits only the layer ids the manager knows: it does not loop for billions;
  // the stock is at that layer then.
  EXPECT_EQ(simulation.MoveToLayer(std::numeric_limits<int>::max()), eKIBNoError);
  VELRPLOutputCapture capture;
  EXPECT_EQ(simulation.MoveToLayer(std::numeric_limits<int>::max() - 1), eKIBNoError);
  EXPECT_EQ(CountOccurrences(capture.GetText(), "*-*-*"), 2) << capture.GetText();
}

TEST(MoveTool, ErrorPaths) {
  VELTORSPowderBedStock uninitialised;
  VELKIBMoveToolSettings settings = Simulation::Settings();
  settings.SetTargetLayerID(0);
  EXPECT_EQ(uninitialised.MoveTool(settings), eKIBNullObject);
  settings.SetTargetLayerID(-1);
  EXPECT_EQ(uninitialised.MoveTool(settings), eKIBNullObject);

  Simulation simulation(OverlappingScenario(1));
  struct Bad {
    const char* m_Name;
    int m_Mode, m_Points;
    double m_Tolerance;
  };
  for (const Bad& bad : {Bad{"no point on a circle", 0, 0, 0.005}, Bad{"NaN tolerance", 1, 32, std::nan("")},
                         Bad{"zero tolerance", 1, 32, 0.0}, Bad{"infinite tolerance", 1, 32, HUGE_VAL}}) {
    VELKIBMoveToolSettings wrong;
    wrong.SetDiscretizationMode(bad.m_Mode);
    wrong.SetNbPointsOnCircle(bad.m_Points);
    wrong.SetDiscretizationTolerance(bad.m_Tolerance);
    wrong.SetTargetLayerID(0);
    VELRPLOutputCapture capture;
    EXPECT_EQ(simulation.stock.MoveTool(wrong), eKIBGeometryFailed) << bad.m_Name;
    EXPECT_NE(capture.GetText().find("[E] invalid discretisation settings"), std::string::npos) << bad.m_Name;
  }
  VELKIBMoveToolSettings negativePoint = Simulation::Settings();
  negativePoint.SetTargetLayerID(-1);
  negativePoint.SetTargetPointID(-4);
  EXPECT_EQ(simulation.stock.MoveTool(negativePoint), eKIBInvalidInput);
}

TEST(MoveTool, SaveSwitchWritesTheSimulatedMeshInTheTemporaryFolder) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "VELTORSPowderBedStock_Simu.obj";
  std::filesystem::remove(file);
  Simulation simulation(OverlappingScenario(1));
  ::setenv("KIB_PB_SAVE_SIMU", "1", 1);
  const VELKIBErrorTypes code = simulation.MoveToLayer(0);
  ::unsetenv("KIB_PB_SAVE_SIMU");
  ASSERT_EQ(code, eKIBNoError);
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
}

// Re-initialising a stock that has moved starts it anew: before, the working mesh of the earlier
// moves stayed and the next rebuild came out open. Each round ends as closed as a fresh stock,
// with its volume.
TEST(MoveTool, ReinitialisationAfterMovesBuildsAsAFreshStock) {
  Simulation fresh(OverlappingScenario(4));
  ASSERT_EQ(fresh.MoveToLayer(3), eKIBNoError);
  const double expected = SignedVolume(*vel::stocktest::ExportedMesh(fresh.stock));
  ASSERT_GT(expected, 0.0);

  Simulation reused(OverlappingScenario(4));
  const int targets[][2] = {{1, 3}, {3, 3}, {0, 3}};  // a partial move first, then the whole build
  for (const auto& target : targets) {
    VELKIBNewStockSettings settings(reused.scenario.Get());
    ASSERT_EQ(reused.stock.InitializeStock(settings), eKIBNoError);
    for (int layer : target) ASSERT_EQ(reused.MoveToLayer(layer), eKIBNoError) << layer;
    EXPECT_EQ(DescribeClosedOrientedDefect(reused.Exported()), "");
    EXPECT_EQ(DescribeClosedOrientedDefect(*vel::stocktest::ExportedMesh(reused.stock)), "");
    EXPECT_NEAR(SignedVolume(*vel::stocktest::ExportedMesh(reused.stock)), expected, 1e-9 * expected);
  }
}

namespace {

/// A square frame (outer side 10, centred square hole of side 4) over iNbLayers layers 0.05 mm
/// apart: contours of both loops eroded by the radius, hatches 0.1 mm apart in between.
rpl::SharedPtr<VELKIBPowderBedScenario> FrameScenario(int iNbLayers) {
  ScenarioBuilder builder;
  const double radius = 0.05;
  const int tool = builder.AddTool(radius, -0.05, 0.0);
  const vel::scenario::Region2D outer = vel::scenario::RectangleRegion(radius, radius, 10 - radius, 10 - radius);
  const vel::scenario::Region2D hole = vel::scenario::RectangleRegion(3 - radius, 3 - radius, 7 + radius, 7 + radius);
  for (int layer = 0; layer < iNbLayers; ++layer) {
    const double z = 0.05 * (layer + 1);
    builder.AddContour(layer, z, tool, outer);
    builder.AddContour(layer, z, tool, hole);
    builder.AddHatchSegments(layer, z, tool, vel::scenario::HatchSegments({outer, hole}, 0.1, layer % 2 ? 1.5707963 : 0.0));
  }
  return builder.GetScenario();
}

}  // namespace

// Layers of two loops, contoured and hatched around a hole: the hole's corners are where caps and
// walls meet in both turning senses.
TEST(MoveTool, SquareFrameWithASquareHoleGivesAValidMesh) {
  Simulation simulation(FrameScenario(3));
  ASSERT_EQ(simulation.MoveToLayer(2), eKIBNoError);
  EXPECT_EQ(DescribeClosedOrientedDefect(simulation.Exported()), "");
  EXPECT_EQ(DescribeClosedOrientedDefect(*vel::stocktest::ExportedMesh(simulation.stock)), "");
  // Volume: the frame's area (100 - 16) times the stack's height, within the contour's rounded
  // corners (a radius-wide band of corner area per corner and layer at most).
  const double height = 3 * 0.05;
  const double expected = (100.0 - 16.0) * height;
  EXPECT_NEAR(SignedVolume(*vel::stocktest::ExportedMesh(simulation.stock)), expected, 8 * 0.05 * 0.05 * height + 1e-3 * expected);
}

// A mesh that fails its check never reaches the host as success: the move returns 49 with one
// error line and the mesh exported by the move before stays exported, to the triangle.
TEST(MoveTool, AMeshFailingItsCheckIsAFailureAndThePreviousExportIsKept) {
  struct Case {
    const char* name;
    const char* seam;
  };
  for (const Case& c : {Case{"check of the rebuilt mesh", "VELPolyMeshValidity::Check"}}) {
    Simulation simulation(OverlappingScenario(4));
    ASSERT_EQ(simulation.MoveToLayer(1), eKIBNoError) << c.name;
    const rpl::SharedPtr<VELIPolyMesh> before = vel::stocktest::ExportedMesh(simulation.stock);
    ASSERT_NE(before, nullptr);
    const std::string bytes = MeshText(*before);
    const int triangles = before->GetNbTriangles();
    const double volume = SignedVolume(*before);
    vel::testing::ScopedFailures failures(c.seam, 1);
    VELRPLOutputCapture capture;
    EXPECT_EQ(simulation.MoveToLayer(3), eKIBGeometryFailed) << c.name;
    ASSERT_NE(vel::stocktest::ExportedMesh(simulation.stock), nullptr) << c.name;
    EXPECT_EQ(MeshText(*vel::stocktest::ExportedMesh(simulation.stock)), bytes) << c.name;
    rpl::SharedPtr<VELPolyMeshImpl> exported = VELPolyMeshImpl::New();
    VELKIBMeshExporterSettings settings(exported.Get());
    ASSERT_EQ(simulation.stock.ExportAsMesh(settings), eKIBNoError) << c.name;
    EXPECT_EQ(exported->GetNbTriangles(), triangles) << c.name;
    EXPECT_DOUBLE_EQ(SignedVolume(*exported), volume) << c.name;
    EXPECT_EQ(capture.GetText().find("NBTRI_SIMUMESH="), std::string::npos) << "no mesh report for a failed move";
  }
}

namespace {

/// The number of bodies of a mesh: classes of triangles joined through shared vertices.
int CountBodies(const VELIPolySurface& iMesh) {
  std::map<int, int> parent;
  auto find = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) parent.emplace(v[k], v[k]);
    parent[find(v[1])] = find(v[0]);
    parent[find(v[2])] = find(v[0]);
  }
  std::set<int> roots;
  for (const auto& entry : parent) roots.insert(find(entry.first));
  return static_cast<int>(roots.size());
}

}  // namespace

// A layer left out of the build (no trajectory) between two melted ones melts nothing: before,
// the Z interval below the gap was raised across it and the stack came out as one body with the
// gap filled.
TEST(MoveTool, AnEmptyLayerBetweenMeltedOnesLeavesAGap) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.05, 0.0);
  const vel::scenario::Region2D square = vel::scenario::RectangleRegion(0, 0, 1, 1);
  builder.AddLayers(1, 1, 0.05, 0.05, tool, square, 0.05, true);
  builder.AddLayers(3, 1, 0.15, 0.05, tool, square, 0.05, true);  // layer 2 at z = 0.10 is missing
  Simulation simulation(builder.GetScenario());
  const VELTORSPowderBedLayerStore store = vel::stocktest::StoreOf(simulation.scenario.Get());
  ASSERT_EQ(store.size(), 3u);
  EXPECT_DOUBLE_EQ(store[1].m_ZInterval.m_Low, 0.05);
  EXPECT_DOUBLE_EQ(store[1].m_ZInterval.m_High, 0.10);
  ASSERT_EQ(simulation.MoveToLayer(3), eKIBNoError);
  const rpl::SharedPtr<VELIPolyMesh> exported = vel::stocktest::ExportedMesh(simulation.stock);
  ASSERT_NE(exported, nullptr);
  const VELIPolyMesh& mesh = *exported;
  EXPECT_EQ(DescribeClosedOrientedDefect(mesh), "");
  EXPECT_EQ(CountBodies(mesh), 2);
  // Each body is the square grown by the laser radius, 0.05 high; the corners are chords of arcs.
  const double r = 0.05, area = 1.0 + 4 * r + std::numbers::pi * r * r;
  EXPECT_NEAR(SignedVolume(mesh), 2 * area * 0.05, 2 * 0.05 * 0.02 * area);
}

TEST(StockInitialize, AnEmptyLayerIsNamedInAWarning) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.05, 0.0);
  builder.AddPolyline(1, 0.05, tool, {{0, 0}, {1, 0}});
  builder.AddPolyline(3, 0.15, tool, {{0, 0}, {1, 0}});
  VELTORSPowderBedStock stock;
  VELKIBNewStockSettings settings(builder.GetScenario().Get());
  VELRPLOutputCapture capture;
  ASSERT_EQ(stock.InitializeStock(settings), eKIBNoError);
  EXPECT_NE(capture.GetText().find("[w] no layer melts z in [0.05, 0.1] (between layer 1 and layer 3)"), std::string::npos)
      << capture.GetText();
}

// The three failure lines of a move, each with its code: a layer move whose sweep fails, a point
// move whose union fails, and a point move the scenario cannot generate (target behind the
// position reached).
TEST(MoveTool, MoveLevelFailureLines) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.05, 0.0);
  builder.AddPolyline(0, 0.05, tool, {{0.0, 0.0}, {1.0, 0.0}});
  builder.AddPolyline(0, 0.05, tool, {{0.0, 1.0}, {1.0, 1.0}});
  builder.AddPolyline(1, 0.10, tool, {{0.5, 0.5}});  // one point: its sweep fails
  struct Case {
    const char* name;
    int layer, point;
    std::uint32_t startPoint;
    int unionFailures;
    VELKIBErrorTypes code;
    const char* line;
  };
  const Case cases[] = {
      {"layer move, sweep fails", 1, 0, 0, 0, eKIBTooFewPoints,
       "VELTORSPowderBedStock::MoveToolUpToLayerID : error in ComputeSweepsAndUnionInLayer !!!\n"},
      {"point move, union fails", -1, 3, 0, VELTORSPowderBedLayerUnion::kUnionAttempts, eKIBGeometryFailed,
       "VELTORSPowderBedStock::MoveToolUpToPointID : error in ComputeSweepsAndUnionInLayer !!!\n"},
      {"point move behind the position", -1, 1, 2, 0, eKIBNullObject,
       "VELTORSPowderBedStock::MoveToolUpToPointID error in GenerateTrajectoriesFrom  !!!\n"},
  };
  for (const Case& c : cases) {
    Simulation simulation(builder.GetScenario());
    if (c.startPoint != 0) {
      VELKIBMoveToolSettings first = Simulation::Settings();
      first.SetTargetLayerID(-1);
      first.SetTargetPointID(static_cast<int>(c.startPoint));
      testing::internal::CaptureStdout();
      ASSERT_EQ(simulation.stock.MoveTool(first), eKIBNoError) << c.name;
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(simulation.stock.GetCurrentScenarioPosition(), static_cast<int>(c.startPoint)) << c.name;
    }
    VELKIBMoveToolSettings settings = Simulation::Settings();
    settings.SetTargetLayerID(c.layer);
    settings.SetTargetPointID(c.point);
    vel::testing::ScopedFailures failures("vel::boolean2d::UniteRegions2D", c.unionFailures);
    VELRPLOutputCapture capture;
    EXPECT_EQ(simulation.stock.MoveTool(settings), c.code) << c.name;
    EXPECT_NE(capture.GetText().find(c.line), std::string::npos) << c.name << ": " << capture.GetText();
  }
}

// The save switches of a move, in a temporary folder of the test's own (TMPDIR): the scenario
// is saved by every move, the simulated mesh by a layer move only.
TEST(MoveTool, SaveSwitchesOfLayerAndPointMoves) {
  const std::optional<std::string> previous = VELGetEnv("TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vel_stock_move_save_" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    const char* variable;
    bool layerMove;
    const char* file;
    bool saved;
  };
  const Case cases[] = {
      {"scenario, layer move", "KIB_PB_SAVE_SCENARIO", true, "VELTORSPowderBedStock_Scenario.kibc", true},
      {"scenario, point move", "KIB_PB_SAVE_SCENARIO", false, "VELTORSPowderBedStock_Scenario.kibc", true},
      {"mesh, point move", "KIB_PB_SAVE_SIMU", false, "VELTORSPowderBedStock_Simu.obj", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
    Simulation simulation(OverlappingScenario(1));
    VELKIBMoveToolSettings settings = Simulation::Settings();
    settings.SetTargetLayerID(c.layerMove ? 0 : -1);
    settings.SetTargetPointID(c.layerMove ? 0 : 1000);
    ::setenv(c.variable, "1", 1);
    const VELKIBErrorTypes code = simulation.stock.MoveTool(settings);
    ::unsetenv(c.variable);
    EXPECT_EQ(code, eKIBNoError) << c.name;
    EXPECT_NE(vel::stocktest::ExportedMesh(simulation.stock), nullptr) << c.name;
    EXPECT_EQ(std::filesystem::exists(folder / c.file), c.saved) << c.name;
  }
  if (previous) ::setenv("TMPDIR", previous->c_str(), 1);
  else ::unsetenv("TMPDIR");
  std::filesystem::remove_all(folder);
}

// A layer whose trajectories give no sweep (a type the stock does not melt, a hatch of one
// point) melts nothing: the move succeeds, the stock below stays a closed body, and a warning
// names the layer.
TEST(MoveTool, ALayerWhoseTrajectoriesGiveNoSweepIsNamedInAWarning) {
  struct Case {
    const char* name;
    int type;
    std::vector<VELMathPoint2D> points;
  };
  const Case cases[] = {
      {"unsupported type", 5, {{0.0, 0.0}, {1.0, 0.0}}},
      {"hatch of one point", VELTORPowderBedTrajectory::eHatch, {{0.5, 0.5}}},
  };
  for (const Case& c : cases) {
    ScenarioBuilder builder;
    const int tool = builder.AddTool(0.05, -0.05, 0.0);
    builder.AddLayers(0, 1, 0.05, 0.05, tool, vel::scenario::RectangleRegion(0, 0, 1, 1), 0.05, true);
    auto* trajectory = new VELTORPowderBedTrajectory(
        VELMathPlane(VELMathPoint(0, 0, 0.10), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0)), c.type, c.points, 1);
    builder->AddTrajectory(trajectory, tool);
    trajectory->Release();
    Simulation simulation(builder.GetScenario());
    VELRPLOutputCapture capture;
    EXPECT_EQ(simulation.MoveToLayer(1), eKIBNoError) << c.name;
    EXPECT_NE(capture.GetText().find("[w] layer 1 melts nothing in Z interval 1"), std::string::npos)
        << c.name << ": " << capture.GetText();
    ASSERT_NE(vel::stocktest::ExportedMesh(simulation.stock), nullptr) << c.name;
    EXPECT_EQ(DescribeClosedOrientedDefect(*vel::stocktest::ExportedMesh(simulation.stock)), "") << c.name;
  }
}
