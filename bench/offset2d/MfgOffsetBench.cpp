// Sweeps of laser paths by a disc: the machining offsets (exact, segments and true arcs)
// against Clipper's own round offset of the same paths, in the same run. Counters: time per
// segment, and the relative area difference between the two results (Clipper's chords lie
// within the arc tolerance inside the true arcs, so a difference of the order of
// tolerance / radius is agreement).
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "offset2d/VELMfgOffsetCompute2D.h"

namespace {

using namespace VELMfg;

constexpr double kRadius = 0.05;          // mm, a laser spot
constexpr double kSag = 0.0005;           // mm
constexpr double kClipperScale = 1e6;     // 1 nm grid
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

/// A contour path: a wavy closed loop of n segments around a 40 mm circle.
Path BuildContour(int iSegments) {
  Path path;
  for (int i = 0; i <= iSegments; ++i) {
    const double a = 2.0 * M_PI * (i % iSegments) / iSegments;
    const double r = 20.0 + 0.5 * std::sin(12.0 * a);
    path.m_Points.push_back({r * std::cos(a), r * std::sin(a)});
  }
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

ClipperLib::Paths ClipperSweep(const Path& iPath) {
  ClipperLib::Path path;
  for (const VELMathPoint2D& p : iPath.m_Points) {
    path.emplace_back(ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale)));
  }
  ClipperLib::ClipperOffset offset(2.0, kSag * kClipperScale);
  offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etOpenRound);
  ClipperLib::Paths solution;
  offset.Execute(solution, kRadius * kClipperScale);
  return solution;
}

double ClipperArea(const ClipperLib::Paths& iPaths) {
  double area = 0.0;
  for (const auto& p : iPaths) area += ClipperLib::Area(p);
  return area / (kClipperScale * kClipperScale);
}

double RelativeAreaDifference(const std::vector<Path>& iPaths) {
  double ours = 0.0, theirs = 0.0;
  for (const Path& p : iPaths) {
    ours += SweepArea(p);
    theirs += ClipperArea(ClipperSweep(p));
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
    for (const Path& p : hatches) benchmark::DoNotOptimize(ClipperSweep(p));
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
  for (auto _ : state) benchmark::DoNotOptimize(ClipperSweep(path));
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
