#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <numbers>

#include "StockTestSupport.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "system/VELGetEnv.h"
#include "testing/FailureInjection.h"

using vel::scenario::ScenarioBuilder;
using vel::stocktest::ComputationsOfLayer;
using vel::stocktest::Parameters;
using vel::stocktest::PolygonText;
using vel::stocktest::ToleranceSettings;
using PolygonOwner = VELTORSPowderBedLayerUnion::PolygonOwner;
using RegionOwner = VELTORSPowderBedLayerUnion::RegionOwner;
using Region2D = VELTORSPowderBedLayerUnion::Region2D;

namespace {

constexpr double kPi = std::numbers::pi;

PolygonOwner Square(double iX0, double iY0, double iSize) {
  VELPolyBuildSimplePolygonOper2D builder;
  builder.Run({{iX0, iY0}, {iX0 + iSize, iY0}, {iX0 + iSize, iY0 + iSize}, {iX0, iY0 + iSize}});
  PolygonOwner polygon(builder.ReleasePolygon());
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon;
}

RegionOwner SquareRegion(double iX0, double iY0, double iSize) {
  auto region = std::make_unique<Region2D>();
  region->m_Points = {{iX0, iY0}, {iX0 + iSize, iY0}, {iX0 + iSize, iY0 + iSize}, {iX0, iY0 + iSize}};
  region->m_Faces = {{{0, 1, 2, 3}}};
  return region;
}

// A recording union for the reduction: names each polygon and writes "(a+b)" for every union,
// so that the result's name shows the order of the unions.
struct UnionRecorder {
  std::map<const Region2D*, std::string> names;
  std::atomic<int> counter{0};

  VELTORSPowderBedLayerUnion::UnionFunction Function() {
    return [this](RegionOwner& ioA, RegionOwner& ioB) {
      if (!ioA) {
        ioA = std::move(ioB);
        return eKIBNoError;
      }
      if (!ioB) return eKIBNoError;
      std::string name = "(";
      name.append(names[ioA.get()]).append("+").append(names[ioB.get()]).append(")");
      names[ioA.get()] = std::move(name);
      ioB.reset();
      ++counter;
      return eKIBNoError;
    };
  }
};

struct Reduction {
  UnionRecorder recorder;
  std::vector<RegionOwner> polygons;
  std::vector<VELMathBox2D> boxes;
  void Add(const char* iName, double iX0, double iY0, double iSize) {
    polygons.push_back(SquareRegion(iX0, iY0, iSize));
    recorder.names.emplace(polygons.back().get(), std::string(iName));
    boxes.emplace_back(iX0, iY0, iX0 + iSize, iY0 + iSize);
  }
  std::string Run(int& oCode) {
    RegionOwner result;
    oCode = VELTORSPowderBedLayerUnion::fUnionReduction(0, 8, 0, 8, polygons, boxes, result, 0, false, recorder.Function());
    for (const RegionOwner& polygon : polygons) EXPECT_EQ(polygon, nullptr);  // consumed
    return result ? recorder.names[result.get()] : "null";
  }
};

// A layer store over the Z intervals of a scenario's layer manager, and the layer union of the
// given parameters.
struct UnionOn {
  rpl::SharedPtr<VELKIBPowderBedScenario> scenario;
  VELTORSPowderBedLayerStore store;
  VELTORSPowderBedLayerUnion stage;
  UnionOn(const ScenarioBuilder& iBuilder, const VELTORSPowderBedSimulatorParameters& iParameters)
      : scenario(iBuilder.GetScenario()), store(vel::stocktest::StoreOf(scenario.Get())), stage(iParameters) {}
  VELTORSPowderBedLayerRecord& Record(int iZ) { return store[static_cast<std::size_t>(iZ)]; }
  VELKIBErrorTypes Layer(const VELKIBMoveToolSettings& iSettings, int iZ, const VELTORSPowderBedComputationList& iList) {
    return stage.SweepAndUniteLayer(iSettings, store, iZ, iList);
  }
  VELKIBErrorTypes Intervals(const VELKIBMoveToolSettings& iSettings, const VELTORSPowderBedWorkMap& iWork) {
    return stage.SweepAndUniteIntervals(iSettings, store, iWork);
  }
};

bool Contains(const VELPolyPolygon2D& iPolygon, const VELMathPoint2D& iPoint) {
  return VELPolyPointInPolygonOper2D(VELPolyExactArithmetic()).IsInsidePolygon(iPoint, iPolygon) == 1;
}

}  // namespace

TEST(StockUnionReduction, OrderOfTheUnions) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, double, double, double>> squares;
    std::string expected;
    int unions;
  };
  const Case cases[] = {
      {"no polygon", {}, "null", 0},
      {"one polygon: no union", {{"a", 1, 1, 1}}, "a", 0},
      // Both cross the centre (4, 4) in X and in Y: tie, split along X, the crossing list folded.
      {"two crossing the centre", {{"a", 3, 3, 2}, {"b", 3.5, 3.5, 2}}, "(a+b)", 1},
      // Four quadrants: no box crosses X or Y (tie: along X), left {a, c} and right {b, d} first,
      // each of them split along Y; the halves last.
      {"four quadrants",
       {{"a", 1, 1, 1}, {"b", 6, 1, 1}, {"c", 1, 6, 1}, {"d", 6, 6, 1}},
       "((a+c)+(b+d))", 3},
      // A bar crossing the centre line x = 4 joins last; the halves go first.
      {"crossing one last", {{"left", 1, 1, 1}, {"bar", 3, 1, 2}, {"right", 6, 1, 1}}, "((left+right)+bar)", 2},
      // Most boxes cross x = 4 and none crosses y = 4: split along Y.
      {"split along Y",
       {{"low1", 3, 1, 2}, {"low2", 3.5, 0.5, 2}, {"high", 3, 6, 1.5}},
       "((low1+low2)+high)", 2},
  };
  for (const Case& c : cases) {
    Reduction reduction;
    for (const auto& [name, x, y, size] : c.squares) reduction.Add(name, x, y, size);
    int code = -1;
    EXPECT_EQ(reduction.Run(code), c.expected) << c.name;
    EXPECT_EQ(code, c.squares.empty() ? 1 : 0) << c.name;
    EXPECT_EQ(reduction.recorder.counter.load(), c.unions) << c.name;
  }
}

TEST(StockUnionReduction, FailingUnionStopsTheReductionAndFreesEverything) {
  Reduction reduction;
  for (int i = 0; i < 6; ++i) reduction.Add("p", i, i, 0.5);
  int calls = 0;
  RegionOwner result;
  const int code = VELTORSPowderBedLayerUnion::fUnionReduction(
      0, 8, 0, 8, reduction.polygons, reduction.boxes, result, 0, false, [&](RegionOwner& ioA, RegionOwner& ioB) {
        if (ioA && ioB && ++calls == 2) return eKIBGeometryFailed;
        if (!ioA) ioA = std::move(ioB);
        ioB.reset();
        return eKIBNoError;
      });
  EXPECT_EQ(code, eKIBGeometryFailed);
  EXPECT_EQ(result, nullptr);
}

TEST(StockUnite, TwoOverlappingSquaresAndNullSides) {
  std::atomic<int> counter{0};
  PolygonOwner a = Square(0, 0, 2), b = Square(1, 1, 2);
  ASSERT_EQ(VELTORSPowderBedLayerUnion::UnitePolygons(a, b, counter), eKIBNoError);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(counter.load(), 1);
  EXPECT_DOUBLE_EQ(Poly::GetArea(*a), 7.0);
  EXPECT_EQ(a->GetNbFaces(1), 1);
  EXPECT_EQ(a->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
  // A ring: the union of four bars around a hole keeps the hole.
  PolygonOwner ring = Square(0, 0, 1);
  for (auto [x, y] : {std::pair{1.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {2.0, 2.0}, {1.0, 2.0}, {0.0, 2.0}, {0.0, 1.0}}) {
    PolygonOwner next = Square(x, y, 1);
    ASSERT_EQ(VELTORSPowderBedLayerUnion::UnitePolygons(ring, next, counter), eKIBNoError);
  }
  EXPECT_DOUBLE_EQ(Poly::GetArea(*ring), 8.0);
  EXPECT_EQ(ring->GetNbLoops(), 2);
  // Null sides: no union counted.
  PolygonOwner none, one = Square(5, 5, 1);
  const int before = counter.load();
  ASSERT_EQ(VELTORSPowderBedLayerUnion::UnitePolygons(none, one, counter), eKIBNoError);
  EXPECT_NE(none, nullptr);
  EXPECT_EQ(one, nullptr);
  ASSERT_EQ(VELTORSPowderBedLayerUnion::UnitePolygons(none, one, counter), eKIBNoError);
  EXPECT_EQ(counter.load(), before);
  // A failing Boolean leaves both operands as they were.
  PolygonOwner c = Square(0, 0, 1), d = Square(3, 3, 1);
  const std::string textC = PolygonText(c.get());
  vel::testing::ScopedFailures failure("vel::boolean2d::UniteRegions2D", VELTORSPowderBedLayerUnion::kUnionAttempts);
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELTORSPowderBedLayerUnion::UnitePolygons(c, d, counter), eKIBGeometryFailed);
  EXPECT_EQ(PolygonText(c.get()), textC);
  EXPECT_NE(d, nullptr);
  EXPECT_NE(capture.GetText().find("vel::boolean2d::UniteRegions2D"), std::string::npos);
}

// A layer of hatches and a contour over a rectangle: with the hatch spacing below the laser
// diameter the melted region is the rectangle grown by the radius, of area
// W H + 2 R (W + H) + pi R^2. The chords of the arcs lie inside them, so the polygon may lose at
// most (length of the arcs on its boundary) x sag; the outer boundary holds four quarter circles
// (2 pi R) plus the scallops of the hatch ends, which the contour's sweep covers.
TEST(StockLayerUnion, HatchesAndContourMatchTheAnalyticArea) {
  const double w = 4.0, h = 2.5, r = 0.06, spacing = 0.1, sag = 0.0005;
  ScenarioBuilder builder;
  const int tool = builder.AddTool(r, -0.05, 0.0);
  const auto region = vel::scenario::RectangleRegion(1.0, 2.0, 1.0 + w, 2.0 + h);
  builder.AddHatches(1, 0.0, tool, region, spacing, 0.0, 7);
  builder.AddContour(1, 0.0, tool, region);
  UnionOn on(builder, Parameters(false, false, false));
  ASSERT_EQ(on.store.size(), 1u);
  const auto computations = ComputationsOfLayer(*builder, 1);
  ASSERT_GT(computations.size(), 2u);
  testing::internal::CaptureStdout();
  ASSERT_EQ(on.Layer(ToleranceSettings(sag), 0, computations), eKIBNoError);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("ZLayer #0 : Nb boolean union already done : "), std::string::npos) << trace;
  const VELPolyPolygon2D* polygon = on.Record(0).m_UnionPolygon.get();
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->GetNbFaces(1), 1);
  EXPECT_EQ(polygon->GetNbLoops(), 1);  // no hole left between the hatches
  const double exact = w * h + 2 * r * (w + h) + kPi * r * r;
  const double area = Poly::GetArea(*polygon);
  EXPECT_LE(area, exact * (1 + 1e-9));
  EXPECT_GE(area, exact - 2 * kPi * r * sag * (1 + 1e-6)) << "exact " << exact;
  // The record's box is the polygon's box: the rectangle grown by R.
  EXPECT_NEAR(on.Record(0).m_Box.GetLow().x, 1.0 - r, 1e-9);
  EXPECT_NEAR(on.Record(0).m_Box.GetHigh().y, 2.0 + h + r, 1e-9);
}

// Every combination of the three switches (and the default parameters, which ReplayPurify may
// have turned serial) gives the same polygons, byte for byte.
TEST(StockLayerUnion, SerialAndParallelRunsGiveTheSamePolygons) {
  ScenarioBuilder builder;
  const int thin = builder.AddTool(0.05, -0.05, 0.0);
  const int wide = builder.AddTool(0.08, -0.05, 0.0);
  const auto disc = vel::scenario::CircleRegion(0.0, 0.0, 2.0, 40);
  builder.AddLayers(1, 3, 0.03, 0.03, thin, disc, 0.09, true);
  builder.AddHatches(2, 0.06, wide, vel::scenario::RectangleRegion(-1.0, -3.0, 1.0, -1.0), 0.15, 0.5, 5);
  auto run = [&](const VELTORSPowderBedSimulatorParameters& iParameters) {
    UnionOn on(builder, iParameters);
    VELTORSPowderBedWorkMap work;
    for (unsigned int layer = 1; layer <= 3; ++layer)
      for (std::size_t z = 0; z < on.store.size(); ++z) {
        const auto& interval = on.store[z].m_ZInterval;
        const double top = 0.03 * layer;
        if (interval.m_Low < top && top - 0.05 < interval.m_High) {
          const auto list = ComputationsOfLayer(*builder, layer);
          work[static_cast<int>(z)].insert(work[static_cast<int>(z)].end(), list.begin(), list.end());
        }
      }
    testing::internal::CaptureStdout();
    EXPECT_EQ(on.Intervals(ToleranceSettings(0.002), work), eKIBNoError);
    testing::internal::GetCapturedStdout();
    std::string text;
    for (const auto& record : on.store) text += PolygonText(record.m_UnionPolygon.get());
    return text;
  };
  const std::string reference = run(Parameters(false, false, false));
  EXPECT_GT(vel::stocktest::CountOccurrences(reference, "VELPolyPolygon2D"), 2);
  for (int mask = 1; mask < 8; ++mask)
    EXPECT_EQ(run(Parameters(mask & 1, mask & 2, mask & 4)), reference) << "switches " << mask;
  EXPECT_EQ(run(VELTORSPowderBedSimulatorParameters()), reference) << "default parameters";
}

TEST(StockReplayPurify, LayerMatchesTheParallelRun) {
  if (!VELGetEnv("ReplayPurify")) GTEST_SKIP() << "runs with ReplayPurify set";
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.05, 0.0);
  builder.AddLayers(1, 1, 0.03, 0.03, tool, vel::scenario::RectangleRegion(0, 0, 2, 1), 0.08, true);
  std::string texts[2];
  const VELTORSPowderBedSimulatorParameters purified;
  ASSERT_EQ(purified.m_ParallelSweeps, 0);
  for (int run = 0; run < 2; ++run) {
    UnionOn on(builder, run == 0 ? purified : Parameters(true, true, true));
    testing::internal::CaptureStdout();
    EXPECT_EQ(on.Layer(ToleranceSettings(0.001), 0, ComputationsOfLayer(*builder, 1)),
              eKIBNoError);
    testing::internal::GetCapturedStdout();
    texts[run] = PolygonText(on.Record(0).m_UnionPolygon.get());
  }
  EXPECT_EQ(texts[0], texts[1]);
}

// A layer reached in two moves keeps both parts: the second move merges into the stored polygon.
TEST(StockLayerUnion, SecondMoveMergesIntoTheStoredPolygon) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.1, -0.05, 0.0);
  builder.AddPolyline(1, 0.0, tool, {{0, 0}, {2, 0}});
  builder.AddPolyline(1, 0.0, tool, {{0, 3}, {2, 3}});
  UnionOn on(builder, Parameters(true, true, true));
  const auto all = ComputationsOfLayer(*builder, 1);
  ASSERT_EQ(all.size(), 2u);
  const auto settings = ToleranceSettings(0.001);
  testing::internal::CaptureStdout();
  ASSERT_EQ(on.Layer(settings, 0, {all[0]}), eKIBNoError);
  const double firstArea = Poly::GetArea(*on.Record(0).m_UnionPolygon);
  ASSERT_EQ(on.Layer(settings, 0, {all[1]}), eKIBNoError);
  const std::string trace = testing::internal::GetCapturedStdout();
  // The first move unites nothing (one sweep); the second unites its sweep with the stored one.
  EXPECT_NE(trace.find("ZLayer #0 : Nb boolean union already done : 0\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ZLayer #0 : Nb boolean union already done : 1\n"), std::string::npos) << trace;
  const VELPolyPolygon2D& merged = *on.Record(0).m_UnionPolygon;
  EXPECT_EQ(merged.GetNbFaces(1), 2);
  EXPECT_NEAR(Poly::GetArea(merged), 2 * firstArea, 1e-9 * firstArea);
  EXPECT_TRUE(Contains(merged, {1.0, 0.0}));
  EXPECT_TRUE(Contains(merged, {1.0, 3.0}));
  EXPECT_NEAR(on.Record(0).m_Box.GetLow().y, -0.1, 1e-12);
  EXPECT_NEAR(on.Record(0).m_Box.GetHigh().y, 3.1, 1e-12);
  // The same sweep again changes nothing.
  const std::string before = PolygonText(&merged);
  testing::internal::CaptureStdout();
  ASSERT_EQ(on.Layer(settings, 0, {all[1]}), eKIBNoError);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(Poly::GetArea(*on.Record(0).m_UnionPolygon), 2 * firstArea, 1e-9 * firstArea);
}

TEST(StockLayerUnion, FailuresKeepTheStoredPolygon) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.1, -0.05, 0.0);
  builder.AddPolyline(1, 0.0, tool, {{0, 0}, {2, 0}});
  builder.AddPolyline(1, 0.0, tool, {{5, 5}});  // one point only
  builder.AddPolyline(1, 0.0, tool, {{0, 3}, {2, 3}});
  for (bool parallel : {false, true}) {
    UnionOn on(builder, Parameters(parallel, parallel, parallel));
    const auto all = ComputationsOfLayer(*builder, 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(on.Layer(ToleranceSettings(0.001), 0, {all[0]}), eKIBNoError);
    testing::internal::GetCapturedStdout();
    const std::string stored = PolygonText(on.Record(0).m_UnionPolygon.get());
    struct Case {
      const char* name;
      VELTORSPowderBedComputationList list;
      VELKIBMoveToolSettings settings;
      int injectedBooleanFailures;
      VELKIBErrorTypes code;
      const char* line;
    };
    const Case cases[] = {
        {"a sweep with too few points", {all[2], all[1]}, ToleranceSettings(0.001), 0, eKIBTooFewPoints,
         "[E] fComputeSweep"},
        {"a sag that cannot cut an arc throws in the sweep", {all[2]}, ToleranceSettings(0.0), 0, eKIBGeometryFailed,
         "Bad sag / Offset values"},
        {"a failing union of the new sweeps", {all[2], all[2]}, ToleranceSettings(0.001),
         VELTORSPowderBedLayerUnion::kUnionAttempts, eKIBGeometryFailed, "[E] fUnionReduction"},
        {"a failing merge with the stored polygon", {all[2]}, ToleranceSettings(0.001),
         VELTORSPowderBedLayerUnion::kUnionAttempts, eKIBGeometryFailed, "[E] fUnionReduction"},
    };
    for (const Case& c : cases) {
      VELRPLOutputCapture capture;
      vel::testing::ScopedFailures failures("vel::boolean2d::UniteRegions2D", c.injectedBooleanFailures);
      testing::internal::CaptureStdout();
      EXPECT_EQ(on.Layer(c.settings, 0, c.list), c.code) << c.name;
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(PolygonText(on.Record(0).m_UnionPolygon.get()), stored) << c.name;
      EXPECT_NE(capture.GetText().find(c.line), std::string::npos) << c.name << ": " << capture.GetText();
    }
  }
}

TEST(StockLayerUnion, ComputationListEdgeCases) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.1, -0.05, 0.0);
  builder.AddHatchSegments(1, 0.0, tool, {{{0, 0}, {2, 0}}, {{0, 1}, {2, 1}}});
  builder.AddPolyline(1, 0.0, tool, {{0, 3}, {2, 3}});
  UnionOn on(builder, Parameters(false, true, true));
  const auto all = ComputationsOfLayer(*builder, 1);
  ASSERT_EQ(all.size(), 2u);
  VELTORPowderBedTrajectory* hatch = all[0].m_Trajectory;
  ASSERT_EQ(hatch->GetType(), VELTORPowderBedTrajectory::eHatch);
  const unsigned long hatchCount = hatch->GetRefCount();
  const auto settings = ToleranceSettings(0.001);

  // A hatch of 4 points is swept as two separate two-point contours; null computations and an
  // unknown type are left out.
  const rpl::SharedPtr<VELTORPowderBedTrajectory> other = rpl::MakeShared<VELTORPowderBedTrajectory>(
      hatch->GetPlane(), 3, std::vector<VELMathPoint2D>{{9, 9}, {9, 10}}, 1u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(on.Layer(
                settings, 0, {all[0], {nullptr, hatch}, {all[0].m_Tool, nullptr}, {all[0].m_Tool, other.Get()}}),
            eKIBNoError);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("Nb boolean union already done : 1\n"), std::string::npos) << trace;
  EXPECT_EQ(on.Record(0).m_UnionPolygon->GetNbFaces(1), 2);
  EXPECT_FALSE(Contains(*on.Record(0).m_UnionPolygon, {9, 9.5}));
  EXPECT_EQ(hatch->GetRefCount(), hatchCount);  // references taken for the call are dropped

  // An empty list changes nothing; an index outside the records is refused.
  const std::string stored = PolygonText(on.Record(0).m_UnionPolygon.get());
  testing::internal::CaptureStdout();
  EXPECT_EQ(on.Layer(settings, 0, {}), eKIBNoError);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(PolygonText(on.Record(0).m_UnionPolygon.get()), stored);
  VELRPLOutputCapture capture;
  EXPECT_EQ(on.Layer(settings, 1, all), eKIBNullObject);
  EXPECT_EQ(on.Layer(settings, -1, all), eKIBNullObject);
}

// After the first failing Z interval of a serial run, the later ones are skipped.
TEST(StockLayerUnion, SerialZIntervalsStopAtTheFirstFailure) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.1, -0.05, 0.0);
  builder.AddPolyline(1, 0.03, tool, {{0, 0}, {2, 0}});
  builder.AddPolyline(2, 0.06, tool, {{0, 1}});  // one point
  builder.AddPolyline(3, 0.09, tool, {{0, 2}, {2, 2}});
  UnionOn on(builder, Parameters(false, false, false));
  // Slabs [-0.02, 0.03], [0.01, 0.06], [0.04, 0.09]: intervals 0, 2 and 4 hold one layer each.
  ASSERT_EQ(on.store.size(), 5u);
  VELTORSPowderBedWorkMap work;
  work[0] = ComputationsOfLayer(*builder, 1);
  work[2] = ComputationsOfLayer(*builder, 2);
  work[4] = ComputationsOfLayer(*builder, 3);
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  EXPECT_EQ(on.Intervals(ToleranceSettings(0.001), work), eKIBTooFewPoints);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(on.Record(0).m_UnionPolygon, nullptr);
  EXPECT_EQ(on.Record(2).m_UnionPolygon, nullptr);
  EXPECT_EQ(on.Record(4).m_UnionPolygon, nullptr);
}

// A hatch of five points in the layer step: two capsules, the unpaired point ignored with a
// warning line.
TEST(StockLayerUnion, HatchWithAnUnpairedPoint) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.1, -0.05, 0.0);
  builder.AddPolyline(1, 0.0, tool, {{0, 0}, {2, 0}});
  UnionOn on(builder, Parameters(false, true, true));
  VELTORPBLaserTool* laser = nullptr;
  builder->GetTool(tool, laser);
  const VELMathPlane plane(VELMathPoint(0, 0, 0), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0));
  const auto hatch = rpl::MakeShared<VELTORPowderBedTrajectory>(
      plane, VELTORPowderBedTrajectory::eHatch, std::vector<VELMathPoint2D>{{0, 0}, {2, 0}, {0, 1}, {2, 1}, {7, 7}}, 1u);
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  ASSERT_EQ(on.Layer(ToleranceSettings(0.001), 0, {{laser, hatch.Get()}}), eKIBNoError);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(capture.GetText().find("[w] hatch trajectory of layer 1 has 5 points; its unpaired last point is ignored"),
            std::string::npos)
      << capture.GetText();
  const VELPolyPolygon2D& polygon = *on.Record(0).m_UnionPolygon;
  EXPECT_EQ(polygon.GetNbFaces(1), 2);
  EXPECT_FALSE(Contains(polygon, {7, 7}));
  const double capsule = 2 * 0.1 * 2 + kPi * 0.01;
  EXPECT_NEAR(Poly::GetArea(polygon), 2 * capsule, 2 * 2 * kPi * 0.1 * 0.001);
}

namespace {

double DistanceToSegment(const VELMathPoint2D& iPoint, const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  const double dx = iB.x - iA.x, dy = iB.y - iA.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((iPoint.x - iA.x) * dx + (iPoint.y - iA.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(iPoint.x - (iA.x + t * dx), iPoint.y - (iA.y + t * dy));
}

}  // namespace

// Random crossing hatch segments and polylines, swept and united: a point closer to a segment
// than R - sag must be inside the layer polygon (the chords lie within the sag inside the true
// arcs), a point farther than R from every segment must be outside. The margin of 1e-9 mm covers
// the rounding of crossings to the fast path's grid (below 1 nm).
TEST(StockLayerUnion, RandomSweepsAgainstTheDistanceOracle) {
  constexpr unsigned kSeed = 20261226;
  constexpr double kRadius = 0.1, kSag = 0.002, kMargin = 1e-9;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> coordinate(0.0, 3.0), step(-0.8, 0.8);
  for (int round = 0; round < 4; ++round) {
    ScenarioBuilder builder;
    const int tool = builder.AddTool(kRadius, -0.05, 0.0);
    std::vector<std::pair<VELMathPoint2D, VELMathPoint2D>> segments;
    std::vector<vel::scenario::Segment2D> hatch;
    for (int i = 0; i < 40; ++i) {
      const VELMathPoint2D a(coordinate(rng), coordinate(rng));
      const VELMathPoint2D b(a.x + step(rng), a.y + step(rng));
      hatch.push_back({a, b});
      segments.push_back({a, b});
    }
    builder.AddHatchSegments(1, 0.0, tool, hatch);
    for (int k = 0; k < 2; ++k) {
      std::vector<VELMathPoint2D> polyline{{coordinate(rng), coordinate(rng)}};
      for (int i = 0; i < 4; ++i) {
        polyline.push_back({polyline.back().x + step(rng), polyline.back().y + step(rng)});
        segments.push_back({polyline[polyline.size() - 2], polyline.back()});
      }
      builder.AddPolyline(1, 0.0, tool, polyline);
    }
    UnionOn on(builder, Parameters(false, true, true));
    testing::internal::CaptureStdout();
    ASSERT_EQ(on.Layer(ToleranceSettings(kSag), 0, ComputationsOfLayer(*builder, 1)),
              eKIBNoError)
        << "seed " << kSeed << " round " << round;
    testing::internal::GetCapturedStdout();
    const VELPolyPolygon2D& polygon = *on.Record(0).m_UnionPolygon;
    std::uniform_real_distribution<double> sample(-0.5, 3.5);
    int inside = 0, outside = 0;
    for (int i = 0; i < 3000; ++i) {
      const VELMathPoint2D p(sample(rng), sample(rng));
      double distance = std::numeric_limits<double>::max();
      for (const auto& [a, b] : segments) distance = std::min(distance, DistanceToSegment(p, a, b));
      if (distance < kRadius - kSag - kMargin) {
        ++inside;
        EXPECT_TRUE(Contains(polygon, p)) << "seed " << kSeed << " round " << round << " point " << p.x << " " << p.y;
      } else if (distance > kRadius + kMargin) {
        ++outside;
        EXPECT_FALSE(Contains(polygon, p)) << "seed " << kSeed << " round " << round << " point " << p.x << " " << p.y;
      }
    }
    EXPECT_GT(inside, 100);  // the test is not vacuous
    EXPECT_GT(outside, 100);
  }
}

// Two hatch sweeps of a porous layer, one laser diameter apart, as the sweeper made them: their
// sides touch along nearly collinear chords whose crossings the Boolean could not round, and the
// whole layer failed with 49. The union is tried again on fine grids: it succeeds, covers both
// capsules and stays within the coarsest grid of their exact union's area.
TEST(StockLayerUnion, SweepsTouchingAlongTheirSidesAreUnited) {
  auto capsule = [](std::vector<VELMathPoint2D> iPoints) {
    auto region = std::make_unique<Region2D>();
    region->m_Points = std::move(iPoints);
    region->m_Faces = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    return region;
  };
  auto a = capsule({{6.3500000349216474, 1.3532945116055106}, {6.3500000464178878, 1.7823404032936696},
                    {6.335355386424558, 1.817695742745399}, {6.3000000477576332, 1.8323404046334142},
                    {6.2646447083059034, 1.8176957446400843}, {6.2500000464178882, 1.7823404059731591},
                    {6.2500000349216478, 1.3532945142850001}, {6.2646446949149777, 1.3179391748332707},
                    {6.3000000335819024, 1.3032945129452556}, {6.3353553730336323, 1.3179391729385854}});
  auto b = capsule({{6.3500000434139219, 1.6702307798736689}, {6.3500000326165909, 1.2672685514034472},
                    {6.3646446926099207, 1.2319132119517178}, {6.4000000312768455, 1.2172685500637026},
                    {6.4353553707285753, 1.2319132100570325}, {6.4500000326165905, 1.2672685487239577},
                    {6.4500000434139215, 1.6702307771941793}, {6.4353553834205917, 1.7055861166459088},
                    {6.4000000447536669, 1.7202307785339239}, {6.364644705301937, 1.7055861185405941}});
  const double areaA = Poly::GetArea(*VELTORSPowderBedLayerUnion::BuildPolygon(*a));
  const double areaB = Poly::GetArea(*VELTORSPowderBedLayerUnion::BuildPolygon(*b));
  std::atomic<int> counter{0};
  ASSERT_EQ(VELTORSPowderBedLayerUnion::UniteRegions(a, b, counter), eKIBNoError);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(a, nullptr);
  const double united = Poly::GetArea(*VELTORSPowderBedLayerUnion::BuildPolygon(*a));
  // The capsules overlap by a sliver of about 1e-8 x 0.3 mm: the union is their areas less it.
  EXPECT_LE(united, areaA + areaB + 1e-9);
  EXPECT_GE(united, areaA + areaB - 1e-7);
}

// A hole of the union whose corners all lie inside one segment's true sweep was melted: the
// chords of the arcs left it (a pocket of nanometres where sweeps nearly meet). Such a hole is
// filled; a hole that no single sweep holds, or that holds another face, stays.
TEST(StockLayerUnion, HolesOneTrueSweepCoversAreFilled) {
  using Segment = VELTORSPowderBedLayerUnion::SweptSegment;
  // The unit square with a triangular hole 1e-5 by 1e-4 mm at (0.5, 0.5), clockwise.
  const std::vector<VELMathPoint2D> hole = {{0.5, 0.5}, {0.5, 0.5001}, {0.50001, 0.50005}};
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    bool withIsland;  ///< a face inside the hole's box
    int filled;
  };
  const Case cases[] = {
      {"a disc holds every corner", {{{0.55, 0.5}, {0.55, 0.5}, 0.06}}, false, 1},
      {"a thin capsule along the hole holds every corner", {{{0.0, 0.5}, {1.0, 0.5}, 0.001}}, false, 1},
      // 0.1 from the first corner, 0.1001 from the second.
      {"a disc holds one corner only", {{{0.5, 0.4}, {0.5, 0.4}, 0.10005}}, false, 0},
      {"discs far from the hole", {{{0.1, 0.1}, {0.2, 0.1}, 0.05}, {{0.9, 0.9}, {0.9, 0.9}, 0.05}}, false, 0},
      {"no segment", {}, false, 0},
      {"a disc holds the hole and the island inside it", {{{0.55, 0.5}, {0.55, 0.5}, 0.08}}, true, 0},
  };
  for (const Case& c : cases) {
    Region2D region;
    region.m_Points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, hole[0], hole[1], hole[2]};
    region.m_Faces = {{{0, 1, 2, 3}, {4, 5, 6}}};
    if (c.withIsland) {
      // A hole 0.02 wide holding a small square face.
      region.m_Points.insert(region.m_Points.end(), {{0.49, 0.49}, {0.49, 0.51}, {0.51, 0.51}, {0.51, 0.49},
                                                     {0.499, 0.499}, {0.501, 0.499}, {0.501, 0.501}, {0.499, 0.501}});
      region.m_Faces = {{{0, 1, 2, 3}, {7, 8, 9, 10}}, {{11, 12, 13, 14}}};
    }
    const Region2D before = region;
    EXPECT_EQ(VELTORSPowderBedLayerUnion::FillHolesCoveredBySweeps(region, c.segments), c.filled) << c.name;
    ASSERT_EQ(region.m_Faces.size(), before.m_Faces.size()) << c.name;
    EXPECT_EQ(region.m_Faces[0].front(), before.m_Faces[0].front()) << c.name << ": the outer loop stays";
    EXPECT_EQ(region.m_Faces[0].size(), before.m_Faces[0].size() - static_cast<std::size_t>(c.filled)) << c.name;
  }
}

// Two sweeps touching along a line (hatches one laser diameter apart) leave a slit between
// them whose sides the unions round apart by picometres: a hole of no width that no single
// sweep holds. It is filled; a gap the laser truly left, thin as it may be, stays.
TEST(StockLayerUnion, HolesOfNoWidthAreFilled) {
  struct Case {
    const char* name;
    double width;  ///< of the slit, 2 mm long, across the unit square's middle
    int filled;
  };
  const Case cases[] = {
      {"a slit of 3e-12 mm", 3e-12, 1},
      {"a slit of a tenth of the tolerance", 0.1 * VELTORSPowderBedLayerUnion::kThinHoleWidth, 1},
      {"a gap of ten times the tolerance", 10 * VELTORSPowderBedLayerUnion::kThinHoleWidth, 0},
      {"a gap of 0.01 mm", 0.01, 0},
  };
  for (const Case& c : cases) {
    Region2D region;
    // The square [-1, 1]^2 with the slit along y = 0.3, clockwise, 0.1 mm short of the sides.
    region.m_Points = {{-1, -1},    {1, -1},          {1, 1}, {-1, 1}, {-0.9, 0.3}, {-0.9, 0.3 + c.width},
                       {0.9, 0.3 + c.width}, {0.9, 0.3}};
    region.m_Faces = {{{0, 1, 2, 3}, {4, 5, 6, 7}}};
    EXPECT_EQ(VELTORSPowderBedLayerUnion::FillHolesCoveredBySweeps(region, {}), c.filled) << c.name;
    EXPECT_EQ(region.m_Faces[0].size(), 2u - static_cast<std::size_t>(c.filled)) << c.name;
  }
}

// A sweep handed to the layer step directly is held to the coordinate range too: a hatch end at
// x = 1e200 is refused with the invalid-input code, its error line first, the record unchanged.
TEST(StockLayerUnion, RefusesAHatchEndBeyondTheCoordinateRange) {
  ScenarioBuilder near;
  const int tool = near.AddTool(0.05, -0.15, 0.0);
  near.AddHatchSegments(0, 0.1, tool, {{{0.0, 0.5}, {1.0, 0.5}}});
  UnionOn on(near, Parameters(true, true, true));
  ScenarioBuilder far;
  const int farTool = far.AddTool(0.05, -0.15, 0.0);
  far.AddHatchSegments(0, 0.1, farTool, {{{0.0, 0.5}, {1e200, 0.5}}});
  VELRPLOutputCapture capture;
  EXPECT_EQ(on.Layer(ToleranceSettings(0.001), 0, ComputationsOfLayer(*far, 0)), eKIBInvalidInput);
  EXPECT_EQ(capture.GetText().find("[E] point (1e+200, 0.5) swept by radius 0.05 beyond"), 0u) << capture.GetText();
  EXPECT_EQ(on.Record(0).m_UnionPolygon, nullptr);
}
