#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <stdexcept>

#include "StockTestSupport.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"
#include "system/VELGetEnv.h"

using vel::scenario::ScenarioBuilder;
using Access = VELTORSPowderBedStockTestAccess;

namespace {

// Tool [-0.05, 0]; layer 1 at z = 0.03 and layer 2 at z = 0.06: three Z intervals.
struct TwoLayers {
  ScenarioBuilder builder;
  int tool = builder.AddTool(0.1, -0.05, 0.0);
  TwoLayers() {
    builder.AddPolyline(1, 0.03, tool, {{0.0, 0.0}, {1.0, 0.0}});
    builder.AddPolyline(2, 0.06, tool, {{0.0, 1.0}, {1.0, 1.0}});
  }
};

VELKIBErrorTypes Initialize(VELTORSPowderBedStock& ioStock, VELKIBPowderBedScenario* iScenario) {
  VELKIBNewStockSettings settings(iScenario);
  return ioStock.InitializeStock(settings);
}

void ExpectUninitialized(VELTORSPowderBedStock& iStock) {
  EXPECT_FALSE(iStock.IsInitialized());
  EXPECT_FALSE(Access::HasLayerManager(iStock));
  EXPECT_TRUE(iStock.GetLayerRecords().empty());
  EXPECT_TRUE(Access::CapTriangles(iStock).empty());
  EXPECT_EQ(Access::MaxCoord(iStock), -1.0f);
  // Later calls answer 1 on an uninitialised stock.
  VELKIBMoveToolSettings move;
  EXPECT_EQ(iStock.MoveTool(move), eKIBNullObject);
  EXPECT_EQ(iStock.ComputeSweepsAndUnionInLayer(move, 0, {}), eKIBNullObject);
  VELPolyPolygon2D polygon;
  EXPECT_EQ(iStock.GridPolygon(polygon), eKIBNullObject);
}

}  // namespace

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
  EXPECT_EQ(parameters.m_UseExactMode2, 1);
}

TEST(StockLifecycle, FactoryAndSmallOperations) {
  std::unique_ptr<VELBRENStock> stock(VELCreatePowderBedStock(VELTORSPowderBedSimulatorParameters()));
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->GetRefCount(), 1u);
  EXPECT_EQ(stock->GetStockKind(), VELKIBNewStockSettings::ePowderBedStock);
  EXPECT_EQ(stock->GetCurrentScenarioPosition(), 0);
  VELBRENMassProperties properties;
  properties.m_Volume = 7.0;
  EXPECT_EQ(stock->ComputeMassProperties(properties), eKIBNotSupported);
  EXPECT_EQ(properties.m_Volume, 7.0);  // untouched
  // The host may also drop its reference instead of deleting.
  VELBRENStock* counted = VELCreatePowderBedStock(VELTORSPowderBedSimulatorParameters());
  counted->AddRef();
  EXPECT_EQ(counted->Release(), 1u);
  EXPECT_EQ(counted->Release(), 0u);
}

TEST(StockLifecycle, LastConstructedStockDecidesTheExactMode) {
  TwoLayers scene;
  VELTORSPowderBedSimulatorParameters doubles, grid;
  grid.m_UseExactMode2 = 0;
  VELTORSPowderBedStock first(doubles);
  EXPECT_EQ(VELTORSPowderBedStock::GetExactArithmeticMode(), VELPolyExactArithmetic::eDouble);
  VELTORSPowderBedStock second(grid);
  EXPECT_EQ(VELTORSPowderBedStock::GetExactArithmeticMode(), VELPolyExactArithmetic::eGrid);
  ASSERT_EQ(Initialize(first, scene.builder.GetScenario().Get()), eKIBNoError);
  ASSERT_EQ(Initialize(second, scene.builder.GetScenario().Get()), eKIBNoError);
  for (VELTORSPowderBedStock* stock : {&first, &second}) {
    const VELPolyExactArithmetic* arithmetic = Access::ExactArithmetic(*stock);
    ASSERT_NE(arithmetic, nullptr);
    EXPECT_EQ(arithmetic->GetMode(), VELPolyExactArithmetic::eGrid);
    EXPECT_EQ(arithmetic->GetMaxCoord(), static_cast<double>(Access::MaxCoord(*stock)));
  }
  VELTORSPowderBedStock third(doubles);  // restores the mode for the other tests
  EXPECT_EQ(VELTORSPowderBedStock::GetExactArithmeticMode(), VELPolyExactArithmetic::eDouble);
}

TEST(StockInitialize, RecordsFollowTheLayerManager) {
  TwoLayers scene;
  VELTORSPowderBedStock stock;
  ASSERT_EQ(Initialize(stock, scene.builder.GetScenario().Get()), eKIBNoError);
  EXPECT_TRUE(stock.IsInitialized());
  const auto& records = stock.GetLayerRecords();
  ASSERT_EQ(records.size(), 3u);
  const double bounds[3][2] = {{-0.02, 0.01}, {0.01, 0.03}, {0.03, 0.06}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(records[i].m_ZInterval.m_Low, bounds[i][0]) << i;
    EXPECT_DOUBLE_EQ(records[i].m_ZInterval.m_High, bounds[i][1]) << i;
    EXPECT_EQ(records[i].m_UnionPolygon, nullptr);
    EXPECT_TRUE(records[i].m_Box.IsEmpty());
  }
  EXPECT_EQ(Access::CapTriangles(stock).size(), 4u);
  // Box of the points grown by half the radius (0.05), then by 0.01: x in [-0.06, 1.06].
  EXPECT_FLOAT_EQ(Access::MaxCoord(stock), 1.06f);
}

// A box from (-3, 1) to (2, 5) inflated by 0.01 gives 5.01; the last trajectory counts too.
TEST(StockInitialize, MaxCoordOfTheInflatedBox) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.0, -0.05, 0.0);
  builder.AddPolyline(1, 0.0, tool, {{-3.0, 1.0}, {0.0, 2.0}});
  builder.AddPolyline(1, 0.0, tool, {{1.0, 2.0}, {2.0, 5.0}});
  VELTORSPowderBedStock stock;
  ASSERT_EQ(Initialize(stock, builder.GetScenario().Get()), eKIBNoError);
  EXPECT_FLOAT_EQ(Access::MaxCoord(stock), 5.01f);
}

TEST(StockInitialize, FailuresLeaveTheStockUninitialized) {
  struct Case {
    const char* name;
    bool powderBed, laserTool, withScenario;
    VELKIBErrorTypes code;
    const char* line;
  };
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
    ASSERT_EQ(Initialize(stock, good.builder.GetScenario().Get()), eKIBNoError) << c.name;
    Access::SetPositions(stock, 5, 2, 1);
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
    builder.AddPolyline(1, 0.0, good, {{0.0, 0.0}, {1.0, 0.0}});
    builder.AddHatchSegments(2, c.z, tool, {{{0.0, 0.5}, c.end}});
    VELTORSPowderBedStock stock;
    VELRPLOutputCapture capture;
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
  builder.AddHatchSegments(1, 0.03, tool, {{{far - 1.0, -far}, {far - 0.5, -far}}});
  VELTORSPowderBedStock stock;
  EXPECT_EQ(Initialize(stock, builder.GetScenario().Get()), eKIBNoError);
  EXPECT_TRUE(stock.IsInitialized());
}

// A tool slab of zero height melts nothing: the stock says so once per tool, naming it.
TEST(StockInitialize, ZeroHeightSlabWarnsOncePerTool) {
  ScenarioBuilder builder;
  const int flat = builder.AddTool(0.05, 0.0, 0.0);
  const int thick = builder.AddTool(0.05, -0.05, 0.0);
  builder.AddPolyline(1, 0.03, thick, {{0.0, 0.0}, {1.0, 0.0}});
  builder.AddPolyline(2, 0.06, flat, {{0.0, 1.0}, {1.0, 1.0}});
  builder.AddPolyline(3, 0.09, flat, {{0.0, 2.0}, {1.0, 2.0}});
  VELTORSPowderBedStock stock;
  VELRPLOutputCapture capture;
  EXPECT_EQ(Initialize(stock, builder.GetScenario().Get()), eKIBNoError);
  const std::string text = capture.GetText();
  EXPECT_EQ(vel::stocktest::CountOccurrences(text, "[w] "), 1) << text;
  EXPECT_NE(text.find("laser tool " + std::to_string(flat) + " melts a slab of zero height"), std::string::npos) << text;
}

// A second initialisation resets positions, records, cap lists and both meshes.
TEST(StockInitialize, SecondInitializationResetsEverything) {
  TwoLayers scene;
  VELTORSPowderBedStock stock;
  ASSERT_EQ(Initialize(stock, scene.builder.GetScenario().Get()), eKIBNoError);
  Access::SetPositions(stock, 12, 2, 2);
  Access::Records(stock)[1].m_UnionPolygon = std::make_unique<VELPolyPolygon2D>();
  Access::CapTriangles(stock)[0] = {4, 5, 6};
  Access::SetMesh(stock, VELPolyMeshImpl::New());
  Access::WorkingMesh(stock) = VELPolyMeshImpl::New();

  ASSERT_EQ(Initialize(stock, scene.builder.GetScenario().Get()), eKIBNoError);
  EXPECT_EQ(stock.GetCurrentScenarioPosition(), 0);
  EXPECT_EQ(Access::CurrentLayerID(stock), 0u);
  EXPECT_EQ(Access::LastZIntervalID(stock), 0u);
  ASSERT_EQ(stock.GetLayerRecords().size(), 3u);
  EXPECT_EQ(stock.GetLayerRecords()[1].m_UnionPolygon, nullptr);
  ASSERT_EQ(Access::CapTriangles(stock).size(), 4u);
  for (const auto& list : Access::CapTriangles(stock)) EXPECT_TRUE(list.empty());
  EXPECT_EQ(vel::stocktest::ExportedMesh(stock), nullptr);
  EXPECT_EQ(Access::WorkingMesh(stock), nullptr);
}
