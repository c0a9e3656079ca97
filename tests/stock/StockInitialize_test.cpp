/*
 * Builds small powder-bed scenarios in memory and checks what a stock answers when it is created,
 * initialised, refused or initialised again. A test fills a ScenarioBuilder, passes its scenario
 * to the stock through Initialize, and then reads the returned code, the scenario position, the
 * exported mesh and the printed lines. MoveToLayerTwo gives a stock something to lose, and
 * ExpectUninitialized checks the state that a refused scenario must leave. Parameter defaults
 * depend on an environment variable, and the exact arithmetic mode is shared by all stocks of the
 * process, so these two tests depend on more than their own objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <stdexcept>

#include "StockTestSupport.h"
#include "VELTORSPowderBedScenarioBounds.h"
#include "distance/VELBRENDistanceMapPoints.h"
#include "scenario/VELBRENDistanceAnalysis.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"
#include "system/VELGetEnv.h"

using vel::scenario::ScenarioBuilder;
using vel::stocktest::ExportedMesh;
using vel::stocktest::MeshText;

namespace {

// Tool [-0.05, 0]; layer 1 at z = 0.03 and layer 2 at z = 0.06: three Z intervals.
struct TwoLayers {
  // The builder must stay declared before the tool: members are initialised in declaration order,
  // and the tool's initialiser already calls the builder.
  ScenarioBuilder builder;
  int tool = builder.AddTool(0.1, -0.05, 0.0);
  TwoLayers() {
    builder.AddPolyline(1, 0.03, tool, {{0.0, 0.0}, {1.0, 0.0}});
    builder.AddPolyline(2, 0.06, tool, {{0.0, 1.0}, {1.0, 1.0}});
  }
};

// A null scenario may be passed on purpose, to get the stock's own error code. The raw pointer is
// taken from a temporary shared pointer, so the tests declare the builder before the stock and it
// outlives the stock.
VELKIBErrorTypes Initialize(VELTORSPowderBedStock& ioStock, VELKIBPowderBedScenario* iScenario) {
  VELKIBNewStockSettings settings(iScenario);
  return ioStock.InitializeStock(settings);
}

// Uses EXPECT rather than ASSERT throughout, so one wrong answer does not hide the other two.
void ExpectUninitialized(VELTORSPowderBedStock& iStock) {
  EXPECT_EQ(ExportedMesh(iStock), nullptr);
  // Later calls answer 1 on an uninitialised stock.
  VELKIBMoveToolSettings move;
  // The settings carry no target: the null-object answer must come from the state of the stock,
  // not from the requested move.
  EXPECT_EQ(iStock.MoveTool(move), eKIBNullObject);
  VELBRENDistanceAnalysis analysis;
  EXPECT_EQ(iStock.ComputeDistanceAnalysis(analysis), eKIBNullObject);
}

/// Moves the stock to layer 2 at scenario position 5: both layers melted, a mesh exported.
void MoveToLayerTwo(VELTORSPowderBedStock& ioStock) {
  VELKIBMoveToolSettings move;
  // The layer target makes this a layer move; the point target is then the position the stock
  // reports once the move is done.
  move.SetTargetLayerID(2);
  move.SetTargetPointID(5);
  testing::internal::CaptureStdout();
  // Must not become an ASSERT: returning here would leave the stdout capture open, and GoogleTest
  // allows only one at a time.
  EXPECT_EQ(ioStock.MoveTool(move), eKIBNoError);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ioStock.GetCurrentScenarioPosition(), 5);
  EXPECT_NE(ExportedMesh(ioStock), nullptr);
}

}  // namespace

// This test and the next one split the environment between them: with ReplayPurify set this one is
// skipped, without it the other one is. The values come from the default constructor, so a changed
// default must be changed here too.
TEST(StockParameters, Defaults) {
  if (VELGetEnv("ReplayPurify")) GTEST_SKIP() << "the ReplayPurify run checks its own defaults";
  const VELTORSPowderBedSimulatorParameters parameters;
  EXPECT_EQ(parameters.m_BooleanCounterFlag, 1);
  EXPECT_EQ(parameters.m_KeepLayerDifferences, 1);
  EXPECT_EQ(parameters.m_Flag2, 0);
  EXPECT_EQ(parameters.m_UseExactMode2, 1);
  EXPECT_EQ(parameters.m_BoxInflation, 0.01);
  EXPECT_EQ(parameters.m_ParallelZIntervals, 1);
  EXPECT_EQ(parameters.m_ParallelSweeps, 1);
  EXPECT_EQ(parameters.m_ParallelBoxes, 1);
  EXPECT_EQ(parameters.m_Flag19, 1);
  EXPECT_EQ(parameters.m_Flag20, 1);
  EXPECT_TRUE(parameters.m_Text.empty());
}

// Registered again with ReplayPurify set (tests.cmake): the parallel switches and the flag after
// them are off, the last flag stays on.
TEST(StockParametersReplayPurify, SwitchesOff) {
  if (!VELGetEnv("ReplayPurify")) GTEST_SKIP() << "runs with ReplayPurify set";
  const VELTORSPowderBedSimulatorParameters parameters;
  EXPECT_EQ(parameters.m_ParallelZIntervals, 0);
  EXPECT_EQ(parameters.m_ParallelSweeps, 0);
  EXPECT_EQ(parameters.m_ParallelBoxes, 0);
  EXPECT_EQ(parameters.m_Flag19, 0);
  EXPECT_EQ(parameters.m_Flag20, 1);
  // The exact mode is not one of the switches that the variable turns off; it keeps the value 1 of
  // the ordinary defaults.
  EXPECT_EQ(parameters.m_UseExactMode2, 1);
}

TEST(StockLifecycle, FactoryAndSmallOperations) {
  // The factory hands over a stock that already counts one reference. Deleting it through the
  // unique_ptr is allowed while that count is still 1.
  std::unique_ptr<VELBRENStock> stock(VELCreatePowderBedStock(VELTORSPowderBedSimulatorParameters()));
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->GetRefCount(), 1u);
  EXPECT_EQ(stock->GetStockKind(), VELKIBNewStockSettings::ePowderBedStock);
  EXPECT_EQ(stock->GetCurrentScenarioPosition(), 0);
  VELBRENMassProperties properties;
  // A value other than zero, so that an unsupported call that merely cleared the structure would
  // be noticed.
  properties.m_Volume = 7.0;
  EXPECT_EQ(stock->ComputeMassProperties(properties), eKIBNotSupported);
  EXPECT_EQ(properties.m_Volume, 7.0);  // untouched
  // The host may also drop its reference instead of deleting.
  VELBRENStock* counted = VELCreatePowderBedStock(VELTORSPowderBedSimulatorParameters());
  // The count goes 1, 2, 1, 0. After the release that returns 0 the pointer must not be used
  // again.
  counted->AddRef();
  EXPECT_EQ(counted->Release(), 1u);
  EXPECT_EQ(counted->Release(), 0u);
}

// The mode is read through a static method and changes with each constructor call: double after
// the first stock, grid after the second, although the first stock still exists.
TEST(StockLifecycle, LastConstructedStockDecidesTheExactMode) {
  TwoLayers scene;
  VELTORSPowderBedSimulatorParameters doubles, grid;
  grid.m_UseExactMode2 = 0;
  VELTORSPowderBedStock first(doubles);
  EXPECT_EQ(VELTORSPowderBedStock::GetExactArithmeticMode(), VELPolyExactArithmetic::eDouble);
  VELTORSPowderBedStock second(grid);
  EXPECT_EQ(VELTORSPowderBedStock::GetExactArithmeticMode(), VELPolyExactArithmetic::eGrid);
  // This stock was built for doubles but is initialised while the grid mode is in force;
  // initialisation has to succeed all the same.
  ASSERT_EQ(Initialize(first, scene.builder.GetScenario().Get()), eKIBNoError);
  ASSERT_EQ(Initialize(second, scene.builder.GetScenario().Get()), eKIBNoError);
  VELTORSPowderBedStock third(doubles);  // restores the mode for the other tests
  EXPECT_EQ(VELTORSPowderBedStock::GetExactArithmeticMode(), VELPolyExactArithmetic::eDouble);
}

TEST(StockLayerStore, RecordsFollowTheLayerManager) {
  TwoLayers scene;
  VELTORSPowderBedLayerManager manager(scene.builder.GetScenario().Get());
  const VELTORSPowderBedLayerStore records = MakeLayerStore(manager);
  ASSERT_EQ(records.size(), 3u);
  // Each slab is the layer height plus the tool's offsets: layer 1 gives [-0.02, 0.03], layer 2
  // gives [0.01, 0.06]. They overlap between 0.01 and 0.03, so their four ends cut the height into
  // three intervals instead of two.
  const double bounds[3][2] = {{-0.02, 0.01}, {0.01, 0.03}, {0.03, 0.06}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(records[i].m_ZInterval.m_Low, bounds[i][0]) << i;
    EXPECT_DOUBLE_EQ(records[i].m_ZInterval.m_High, bounds[i][1]) << i;
    // A new record holds only its height interval; no melted area is known before a move.
    EXPECT_EQ(records[i].m_UnionPolygon, nullptr);
    EXPECT_TRUE(records[i].m_Box.IsEmpty());
  }
}

// The largest coordinate of the inflated box: the points grown by half the radius, then by the
// inflation; every trajectory counts, the last one too. It sizes the grid arithmetic (mode 0);
// any other mode runs on doubles. A failure leaves the coordinate as it was.
TEST(StockScenarioBounds, MaxCoordOfTheInflatedBoxSizesTheGrid) {
  TwoLayers two;  // x in [0, 1] grown by 0.05 then 0.01: 1.06
  ScenarioBuilder spread;
  // With a radius of zero only the inflation grows the box, which keeps the two contributions
  // apart between the two scenarios.
  const int tool = spread.AddTool(0.0, -0.05, 0.0);
  spread.AddPolyline(1, 0.0, tool, {{-3.0, 1.0}, {0.0, 2.0}});
  // The first polyline alone reaches no further than 3.01 from zero, so a result of 5.01 proves
  // that the last trajectory was counted.
  spread.AddPolyline(1, 0.0, tool, {{1.0, 2.0}, {2.0, 5.0}});  // (-3, 1) to (2, 5), 0.01 more: 5.01
  struct Case {
    const char* name;
    const ScenarioBuilder* builder;
    float expected;
  };
  for (const Case& c : {Case{"two layers", &two.builder, 1.06f}, Case{"spread", &spread, 5.01f}}) {
    float maxCoord = -1.0f;
    ASSERT_EQ(VELTORSPowderBedScenarioBounds::ComputeMaxCoord(c.builder->GetScenario().Get(), 0.01, maxCoord),
              eKIBNoError)
        << c.name;
    // Compared with a float tolerance because the sum is rounded; the check of the grid below can
    // be exact, since widening a float to double loses nothing.
    EXPECT_FLOAT_EQ(maxCoord, c.expected) << c.name;
    const auto grid = VELTORSPowderBedScenarioBounds::MakeArithmetic(VELPolyExactArithmetic::eGrid, maxCoord);
    EXPECT_EQ(grid->GetMode(), VELPolyExactArithmetic::eGrid) << c.name;
    EXPECT_EQ(grid->GetMaxCoord(), static_cast<double>(maxCoord)) << c.name;
  }
  EXPECT_EQ(VELTORSPowderBedScenarioBounds::MakeArithmetic(VELPolyExactArithmetic::eDouble, 1.0f)->GetMode(),
            VELPolyExactArithmetic::eDouble);
  // Starts at a value the computation has no reason to produce, so that a write on the failure
  // path shows.
  float untouched = 7.0f;
  testing::internal::CaptureStdout();
  EXPECT_EQ(VELTORSPowderBedScenarioBounds::ComputeMaxCoord(nullptr, 0.01, untouched), eKIBNullObject);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(untouched, 7.0f);
}

TEST(StockInitialize, FailuresLeaveTheStockUninitialized) {
  struct Case {
    const char* name;
    bool powderBed, laserTool, withScenario;
    VELKIBErrorTypes code;
    const char* line;
  };
  // Each case spoils one thing only. A wrong trajectory mode and a wrong tool kind end in the same
  // empty-box answer, because the scenario's single trajectory then adds nothing to the box.
  const Case cases[] = {
      {"no scenario", true, true, false, eKIBNullObject,
       "VELTORSPowderBedStock::ComputeMaxCoordOnScenario : no scenario !!!\n"},
      {"no powder-bed trajectory", false, true, true, eKIBEmptyBox,
       "VELTORSPowderBedStock::ComputeMaxCoordOnScenario : scenario  box is empty !!!\n"},
      {"no laser tool", true, false, true, eKIBEmptyBox,
       "VELTORSPowderBedStock::ComputeMaxCoordOnScenario : scenario  box is empty !!!\n"},
  };
  for (const Case& c : cases) {
    TwoLayers good;
    ScenarioBuilder bad;
    const int tool = bad.AddTool(0.1, -0.05, 0.0);
    bad.AddPolyline(1, 0.0, tool, {{0.0, 0.0}, {1.0, 0.0}});
    VELTORPowderBedTrajectory* trajectory = nullptr;
    bad->GetTrajectory(1, trajectory);
    if (!c.powderBed) trajectory->SetManufacturingMode(2);
    VELTORPBLaserTool* laser = nullptr;
    bad->GetTool(tool, laser);
    if (!c.laserTool) laser->SetToolChecks(1, 1);

    VELTORSPowderBedStock stock;
    // The stock is first initialised and moved with a valid scenario, so the refusal has a
    // position of 5 and an exported mesh to clear. On a new stock the checks below would pass even
    // if nothing were reset.
    ASSERT_EQ(Initialize(stock, good.builder.GetScenario().Get()), eKIBNoError) << c.name;
    MoveToLayerTwo(stock);
    // Opened only after the successful move, so the text searched below belongs to the failing
    // call alone.
    VELRPLOutputCapture capture;
    EXPECT_EQ(Initialize(stock, c.withScenario ? bad.GetScenario().Get() : nullptr), c.code) << c.name;
    EXPECT_NE(capture.GetText().find(c.line), std::string::npos) << c.name << ": " << capture.GetText();
    EXPECT_EQ(stock.GetCurrentScenarioPosition(), 0) << c.name;
    ExpectUninitialized(stock);
  }
}

// Scenarios whose positions leave the coordinate range, or whose heights are not numbers, are
// refused with one error line: before, a hatch end at x = 1e200 crashed the move in CGAL's
// arrangement, a NaN height threw out of the call and an infinite one was taken silently.
TEST(StockInitialize, PositionsOutsideTheCoordinateRangeAreRefused) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double radius, lower, upper, z;
    VELMathPoint2D end;
  };
  // Each row departs from a valid setup in its tool, its height or its end point. In the sweep
  // case the point itself is in range: it lies 5 inside the limit, but a radius of 10 carries the
  // melted area 5 beyond it.
  const Case cases[] = {
      {"hatch end at x = 1e200", 0.05, -0.05, 0.0, 0.03, {1e200, 0.0}},
      {"hatch end at y = -1e7", 0.05, -0.05, 0.0, 0.03, {1.0, -1e7}},
      {"NaN point", 0.05, -0.05, 0.0, 0.03, {nan, 0.0}},
      {"infinite point", 0.05, -0.05, 0.0, 0.03, {-inf, 0.0}},
      {"NaN layer height", 0.05, -0.05, 0.0, nan, {1.0, 0.0}},
      {"infinite layer height", 0.05, -0.05, 0.0, inf, {1.0, 0.0}},
      {"layer height 1e300", 0.05, -0.05, 0.0, 1e300, {1.0, 0.0}},
      {"infinite slab offset", 0.05, -inf, 0.0, 0.03, {1.0, 0.0}},
      {"radius 1e200", 1e200, -0.05, 0.0, 0.03, {1.0, 0.0}},
      {"sweep reaching past the range", 10.0, -0.05, 0.0, 0.03, {kVELPowderBedMaxCoordinate - 5.0, 0.0}},
      {"inverted slab", 0.1, 0.05, -0.05, 0.03, {1.0, 0.0}},
  };
  for (const Case& c : cases) {
    ScenarioBuilder builder;
    const int good = builder.AddTool(0.05, -0.05, 0.0);
    const int tool = builder.AddTool(c.radius, c.lower, c.upper);
    // Layer 1 is valid and uses its own tool, so the error line has to pick out layer 2 as the
    // culprit.
    builder.AddPolyline(1, 0.0, good, {{0.0, 0.0}, {1.0, 0.0}});
    builder.AddHatchSegments(2, c.z, tool, {{{0.0, 0.5}, c.end}});
    VELTORSPowderBedStock stock;
    VELRPLOutputCapture capture;
    // If the call throws, this value stays and the next check fails as well, instead of reading an
    // unset code.
    VELKIBErrorTypes code = eKIBNoError;
    EXPECT_NO_THROW(code = Initialize(stock, builder.GetScenario().Get())) << c.name;
    EXPECT_EQ(code, eKIBInvalidInput) << c.name;
    EXPECT_EQ(vel::stocktest::CountOccurrences(capture.GetText(), "[E] "), 1) << c.name << ": " << capture.GetText();
    EXPECT_NE(capture.GetText().find("layer 2"), std::string::npos) << c.name << ": " << capture.GetText();
    ExpectUninitialized(stock);
  }
}

// The range's edge is inside: a build far from the origin but within it simulates.
TEST(StockInitialize, PositionsWithinTheRangeAreAccepted) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.05, 0.0);
  const double far = kVELPowderBedMaxCoordinate - 1.0;
  // The largest magnitude is in y, on the negative side: the limit minus 1. The radius adds 0.05,
  // so the sweep ends 0.95 inside the range.
  builder.AddHatchSegments(1, 0.03, tool, {{{far - 1.0, -far}, {far - 0.5, -far}}});
  VELTORSPowderBedStock stock;
  EXPECT_EQ(Initialize(stock, builder.GetScenario().Get()), eKIBNoError);
  VELKIBMoveToolSettings move;
  move.SetTargetLayerID(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(stock.MoveTool(move), eKIBNoError);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(ExportedMesh(stock), nullptr);
}

// A tool slab of zero height melts nothing: the stock says so once per tool, naming it.
TEST(StockInitialize, ZeroHeightSlabWarnsOncePerTool) {
  ScenarioBuilder builder;
  // The flat tool serves layers 2 and 3, so a warning given per layer would be counted twice. The
  // thick tool of layer 1 must give none.
  const int flat = builder.AddTool(0.05, 0.0, 0.0);
  const int thick = builder.AddTool(0.05, -0.05, 0.0);
  builder.AddPolyline(1, 0.03, thick, {{0.0, 0.0}, {1.0, 0.0}});
  builder.AddPolyline(2, 0.06, flat, {{0.0, 1.0}, {1.0, 1.0}});
  builder.AddPolyline(3, 0.09, flat, {{0.0, 2.0}, {1.0, 2.0}});
  VELTORSPowderBedStock stock;
  VELRPLOutputCapture capture;
  EXPECT_EQ(Initialize(stock, builder.GetScenario().Get()), eKIBNoError);
  const std::string text = capture.GetText();
  // Counts all warning lines, not just those about slabs, so an additional warning of another kind
  // also fails the test.
  EXPECT_EQ(vel::stocktest::CountOccurrences(text, "[w] "), 1) << text;
  EXPECT_NE(text.find("laser tool " + std::to_string(flat) + " melts a slab of zero height"), std::string::npos) << text;
}

// A second initialisation resets positions, records and both meshes: nothing is exported until
// the next move, which starts again from layer 0 and builds anew what a new stock builds.
TEST(StockInitialize, SecondInitializationResetsEverything) {
  TwoLayers scene;
  // The fresh stock is the reference: it makes the same single move without any earlier history.
  VELTORSPowderBedStock stock, fresh;
  ASSERT_EQ(Initialize(stock, scene.builder.GetScenario().Get()), eKIBNoError);
  MoveToLayerTwo(stock);

  ASSERT_EQ(Initialize(stock, scene.builder.GetScenario().Get()), eKIBNoError);
  EXPECT_EQ(stock.GetCurrentScenarioPosition(), 0);
  EXPECT_EQ(ExportedMesh(stock), nullptr);

  ASSERT_EQ(Initialize(fresh, scene.builder.GetScenario().Get()), eKIBNoError);
  MoveToLayerTwo(fresh);
  MoveToLayerTwo(stock);
  // Compared as text without a tolerance, which is possible because both stocks sweep the same
  // layers in one move from the same start; leftovers of the earlier move would show as a
  // difference.
  EXPECT_EQ(MeshText(*ExportedMesh(stock)), MeshText(*ExportedMesh(fresh)));
}
