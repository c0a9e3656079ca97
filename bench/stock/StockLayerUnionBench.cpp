// Sweep and union of one layer of hatch segments: the stock's layer union (machining offsets of
// every segment, chords within the sag, recursive union on the Boolean's integer fast path)
// against raw Clipper's round offset of the same open segments, which unites them in one run.
// Both cut arcs into chords within the same tolerance inside the true arcs, so their areas
// agree to about (arc length x sag) / area: the counter area_rel_diff reports it.
//
// Names: "LayerSweepUnion/<engine>/<segments>/<threads>"; the Clipper baseline runs on one
// thread whatever the figure (it has no parallel path) and is timed again for each pair.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "VELTORSPowderBedLayerUnion.h"
#include "VELTORSPowderBedStockImpl.h"
#include "stock/StockTestSupport.h"
#include "common/ClipperBaseline.h"

namespace {

constexpr double kRadius = 0.05;        // mm, a laser spot
constexpr double kSag = 0.0005;         // mm
constexpr double kSpacing = 0.08;       // mm between hatch lines: the capsules overlap
constexpr double kStripe = 2.0;         // mm, length of one hatch segment
constexpr int kSegmentsPerLine = 25;    // a line of 50 mm cut into stripes

struct Segment {
  VELMathPoint2D m_Start, m_End;
};

// Stripes of kStripe mm along lines kSpacing apart, lines alternating in direction.
std::vector<Segment> BuildHatchSegments(int iCount) {
  std::vector<Segment> segments;
  segments.reserve(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    const int line = i / kSegmentsPerLine, k = i % kSegmentsPerLine;
    const double y = kSpacing * line, x0 = kStripe * k, x1 = x0 + kStripe;
    segments.push_back(line % 2 ? Segment{{x1, y}, {x0, y}} : Segment{{x0, y}, {x1, y}});
  }
  return segments;
}

struct Layer {
  rpl::SharedPtr<VELKIBPowderBedScenario> m_Scenario = rpl::MakeShared<VELKIBPowderBedScenario>();
  VELTORSPowderBedComputationList m_Computations;
  explicit Layer(const std::vector<Segment>& iSegments) {
    const int tool = m_Scenario->AddTool(std::make_unique<VELTORPBLaserTool>(kRadius, -0.05, 0.0));
    std::vector<VELMathPoint2D> points;
    points.reserve(2 * iSegments.size());
    for (const Segment& s : iSegments) {
      points.push_back(s.m_Start);
      points.push_back(s.m_End);
    }
    const VELMathPlane plane(VELMathPoint(0, 0, 0.03), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0));
    auto hatch = rpl::MakeShared<VELTORPowderBedTrajectory>(plane, VELTORPowderBedTrajectory::eHatch, std::move(points), 1u);
    m_Scenario->AddTrajectory(hatch.Get(), tool);
    VELTORPBLaserTool* laser = nullptr;
    m_Scenario->GetTool(tool, laser);
    m_Computations.push_back({laser, hatch.Get()});
  }
};

// Each segment as an open path of two points, for the Clipper baseline.
std::vector<std::vector<VELMathPoint2D>> ToPaths(const std::vector<Segment>& iSegments) {
  std::vector<std::vector<VELMathPoint2D>> paths;
  paths.reserve(iSegments.size());
  for (const Segment& s : iSegments) paths.push_back({s.m_Start, s.m_End});
  return paths;
}

// Clipper's round offset of all the segments in one run, which unites them: the area.
double ClipperSweepAndUnionArea(const std::vector<std::vector<VELMathPoint2D>>& iPaths) {
  return vel::bench::ComputeClipperRoundOffsetArea(iPaths, vel::bench::ClipperPaths::eOpenRoundEnds, kRadius, kSag);
}

// One run of the layer union on a fresh store of the layer's Z interval; returns the area (or -1).
double StockSweepAndUnion(const VELTORSPowderBedLayerUnion& iUnion, Layer& ioLayer, const VELKIBMoveToolSettings& iSettings,
                          benchmark::State* ioState) {
  if (ioState) ioState->PauseTiming();
  VELTORSPowderBedLayerStore store = vel::stocktest::StoreOf(ioLayer.m_Scenario.Get());
  if (ioState) ioState->ResumeTiming();
  if (store.size() != 1 || iUnion.SweepAndUniteLayer(iSettings, store, 0, ioLayer.m_Computations) != eKIBNoError)
    return -1.0;
  const auto& polygon = store[0].m_UnionPolygon;
  return polygon ? Poly::GetArea(*polygon) : -1.0;
}

int Threads(const benchmark::State& iState) {
  return iState.range(1) == 0 ? tbb::info::default_concurrency() : static_cast<int>(iState.range(1));
}

void BM_StockLayer(benchmark::State& state) {
  const std::vector<Segment> segments = BuildHatchSegments(static_cast<int>(state.range(0)));
  Layer layer(segments);
  const int threads = Threads(state);
  tbb::global_control control(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  VELTORSPowderBedSimulatorParameters parameters;
  parameters.m_ParallelZIntervals = parameters.m_ParallelSweeps = parameters.m_ParallelBoxes = 1;
  const VELTORSPowderBedLayerUnion stock(parameters);
  VELKIBMoveToolSettings settings;
  settings.SetDiscretizationMode(1);
  settings.SetDiscretizationTolerance(kSag);
  double area = 0.0;
  for (auto _ : state) area = StockSweepAndUnion(stock, layer, settings, &state);
  const double clipper = ClipperSweepAndUnionArea(ToPaths(segments));
  state.counters["threads"] = threads;
  state.counters["area_rel_diff"] = area > 0 ? std::abs(area - clipper) / clipper : -1.0;
  state.counters["us_per_segment"] = benchmark::Counter(double(segments.size()) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  std::fflush(stdout);
}

void BM_ClipperLayer(benchmark::State& state) {
  const std::vector<Segment> segments = BuildHatchSegments(static_cast<int>(state.range(0)));
  const std::vector<std::vector<VELMathPoint2D>> paths = ToPaths(segments);
  double area = 0.0;
  for (auto _ : state) area = ClipperSweepAndUnionArea(paths);
  state.counters["threads"] = 1;
  state.counters["area"] = area;
  state.counters["us_per_segment"] = benchmark::Counter(double(segments.size()) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Arguments: number of segments, threads (0 = all).
void Sizes(benchmark::internal::Benchmark* ioBenchmark) {
  for (int n : {1000, 10000, 100000})
    for (int threads : {1, 0}) ioBenchmark->Args({n, threads});
  ioBenchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_StockLayer)->Name("LayerSweepUnion/veltor")->Apply(Sizes);
BENCHMARK(BM_ClipperLayer)->Name("LayerSweepUnion/clipper")->Apply(Sizes);

BENCHMARK_MAIN();
