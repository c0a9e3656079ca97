// Sweeps of laser paths by a disc: the machining offsets (exact, segments and true arcs)
// against Clipper's own round offset of the same paths, in the same run. Counters: time per
// segment, and the relative area difference between the two results (Clipper's chords lie
// within the arc tolerance inside the true arcs, so a difference of the order of
// tolerance / radius is agreement).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "common/BenchWorkloads.h"
#include "common/ClipperBaseline.h"
#include "offset2d/VELMfgOffsetCompute2D.h"

namespace {

using namespace VELMfg;

constexpr double kRadius = 0.05;          // mm, a laser spot
constexpr double kSag = 0.0005;           // mm
constexpr unsigned kSeed = 12345;

struct Path {
  std::vector<VELMathPoint2D> m_Points;
};

/// Hatch lines: parallel segments 0.1 mm apart across a 100 mm field, lengths 1 to 20 mm.
std::vector<Path> BuildHatches(int iCount) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> length(1.0, 20.0), start(0.0, 80.0);
  std::vector<Path> paths;
  paths.reserve(iCount);
  for (int i = 0; i < iCount; ++i) {
    const double y = 0.1 * (i % 1000), x = start(rng);
    paths.push_back({{{x, y}, {x + length(rng), y}}});
  }
  return paths;
}

/// A contour path: a wavy closed loop of n segments around a 40 mm circle, its first point
/// repeated at the end.
Path BuildContour(int iSegments) {
  Path path{vel::bench::BuildWavyContour(iSegments, 20.0, 0.5, 12.0)};
  path.m_Points.push_back(path.m_Points.front());
  return path;
}

OffsetContour2D ToContour(const Path& iPath) {
  OffsetContour2D contour;
  contour.push_back(OffsetSegment2D(nullptr, nullptr, true, iPath.m_Points[0], iPath.m_Points[1], false));
  bool flag = true;
  for (std::size_t k = 1; k < iPath.m_Points.size(); ++k) {
    contour.push_back(OffsetSegment2D(nullptr, nullptr, flag, contour.back()->extremity2(), iPath.m_Points[k], false));
    flag = !flag;
  }
  return contour;
}

double SweepArea(const Path& iPath) {
  OffsetContourList2D result;
  if (Compute(ToContour(iPath), HomogeneousOffsetParameters(kSag, kSag * kSag, 0, 1, kRadius, 2), result) != 0) return -1;
  double area = 0.0;
  for (const OffsetContour2D& c : result) area += c.ComputeSignedArea();
  return area;
}

/// Clipper's sweep of the disc along the path (its round offset as an open path): the area.
double ClipperSweepArea(const Path& iPath) {
  return vel::bench::ComputeClipperRoundOffsetArea(std::span(&iPath.m_Points, 1), vel::bench::ClipperPaths::eOpenRoundEnds,
                                                   kRadius, kSag);
}

double RelativeAreaDifference(const std::vector<Path>& iPaths) {
  double ours = 0.0, theirs = 0.0;
  for (const Path& p : iPaths) {
    ours += SweepArea(p);
    theirs += ClipperSweepArea(p);
  }
  return std::abs(ours - theirs) / ours;
}

void BM_MfgSweepHatches(benchmark::State& state) {
  const std::vector<Path> hatches = BuildHatches(int(state.range(0)));
  std::vector<OffsetContour2D> contours;
  for (const Path& p : hatches) contours.push_back(ToContour(p));
  const HomogeneousOffsetParameters parameters(kSag, kSag * kSag, 0, 1, kRadius, 2);
  for (auto _ : state) {
    for (const OffsetContour2D& c : contours) {
      OffsetContourList2D result;
      benchmark::DoNotOptimize(Compute(c, parameters, result));
      benchmark::DoNotOptimize(MakeZones(result));
    }
  }
  state.counters["us_per_segment"] = benchmark::Counter(double(hatches.size()) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  state.counters["area_rel_diff_vs_clipper"] = RelativeAreaDifference(hatches);
}

void BM_ClipperSweepHatches(benchmark::State& state) {
  const std::vector<Path> hatches = BuildHatches(int(state.range(0)));
  for (auto _ : state) {
    for (const Path& p : hatches) benchmark::DoNotOptimize(ClipperSweepArea(p));
  }
  state.counters["us_per_segment"] = benchmark::Counter(double(hatches.size()) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_MfgSweepContour(benchmark::State& state) {
  const Path path = BuildContour(int(state.range(0)));
  const OffsetContour2D contour = ToContour(path);
  const HomogeneousOffsetParameters parameters(kSag, kSag * kSag, 0, 1, kRadius, 2);
  for (auto _ : state) {
    OffsetContourList2D result;
    benchmark::DoNotOptimize(Compute(contour, parameters, result));
    benchmark::DoNotOptimize(MakeZones(result));
  }
  state.counters["us_per_segment"] = benchmark::Counter(double(state.range(0)) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  state.counters["area_rel_diff_vs_clipper"] = RelativeAreaDifference({path});
}

void BM_ClipperSweepContour(benchmark::State& state) {
  const Path path = BuildContour(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ClipperSweepArea(path));
  state.counters["us_per_segment"] = benchmark::Counter(double(state.range(0)) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

BENCHMARK(BM_MfgSweepHatches)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperSweepHatches)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MfgSweepContour)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperSweepContour)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
