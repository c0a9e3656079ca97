// Sweeps of laser paths by a disc: the machining offsets (exact, segments and true arcs)
// against Clipper's own round offset of the same paths, in the same run. Counters: time per
// segment, and the relative area difference between the two results (Clipper's chords lie
// within the arc tolerance inside the true arcs, so a difference of the order of
// tolerance / radius is agreement). The contour workloads also run the exact union of capsules
// alone ("cgal": the fallback of the machining sweep), and report the library's relative area
// difference to it (about 1e-9 where the closed form answered, 0 where the library fell back).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/BenchWorkloads.h"
#include "common/ClipperBaseline.h"
#include "offset2d/VELMfgOffsetCompute2D.h"
#include "offset2d/VELMfgOffsetComputeInternal2D.h"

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

/// The two contours of a simulated layer: circles of 96 segments around the part's wall
/// (1.95 mm) and its hole (0.85 mm: sides of 0.056 mm, shorter than the spot's 2R).
std::vector<Path> BuildLayerContours() {
  std::vector<Path> paths;
  for (const double radius : {1.95, 0.85}) {
    Path path;
    for (int i = 0; i <= 96; ++i) {
      const double a = 2.0 * M_PI * (i % 96) / 96;
      path.m_Points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

double ComputeSweepArea(const Path& iPath, internal::SweepMethod iMethod) {
  OffsetContourList2D result;
  const HomogeneousOffsetParameters parameters(kSag, kSag * kSag, 0, 1, kRadius, 2);
  if (internal::ComputeSweep(ToContour(iPath), parameters, iMethod, result) != 0) return -1;
  double area = 0.0;
  for (const OffsetContour2D& c : result) area += c.ComputeSignedArea();
  return area;
}

/// Relative area difference between the library's sweep and the exact union alone: about 1e-9
/// where the closed form answered (the exact union's flanks lie 1e-9 R inside), 0 where the
/// library fell back to the exact union itself.
double RelativeDifferenceToExactUnion(const std::vector<Path>& iPaths) {
  double ours = 0.0, exact = 0.0;
  for (const Path& p : iPaths) {
    ours += ComputeSweepArea(p, internal::SweepMethod::eClosedFormFirst);
    exact += ComputeSweepArea(p, internal::SweepMethod::eExactUnion);
  }
  return std::abs(ours - exact) / exact;
}

int CountSegments(const std::vector<Path>& iPaths) {
  int n = 0;
  for (const Path& p : iPaths) n += int(p.m_Points.size()) - 1;
  return n;
}

void SetPerSegmentCounter(benchmark::State& state, int iSegments) {
  state.counters["us_per_segment"] = benchmark::Counter(double(iSegments) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

/// The machining sweep of whole contours, by the library ("veltor") or by the exact union of
/// capsules alone ("cgal", the library's fallback and its former only way).
void BM_MfgSweepContours(benchmark::State& state, const std::vector<Path>& iPaths, internal::SweepMethod iMethod) {
  std::vector<OffsetContour2D> contours;
  for (const Path& p : iPaths) contours.push_back(ToContour(p));
  const HomogeneousOffsetParameters parameters(kSag, kSag * kSag, 0, 1, kRadius, 2);
  for (auto _ : state) {
    for (const OffsetContour2D& contour : contours) {
      OffsetContourList2D result;
      benchmark::DoNotOptimize(internal::ComputeSweep(contour, parameters, iMethod, result));
      benchmark::DoNotOptimize(MakeZones(result));
    }
  }
  SetPerSegmentCounter(state, CountSegments(iPaths));
  state.counters["area_rel_diff_vs_clipper"] = RelativeAreaDifference(iPaths);
  if (iMethod == internal::SweepMethod::eClosedFormFirst) {
    state.counters["area_rel_diff_vs_exact_union"] = RelativeDifferenceToExactUnion(iPaths);
  }
}

void BM_ClipperSweepContours(benchmark::State& state, const std::vector<Path>& iPaths) {
  for (auto _ : state) {
    for (const Path& p : iPaths) benchmark::DoNotOptimize(ClipperSweepArea(p));
  }
  SetPerSegmentCounter(state, CountSegments(iPaths));
}

/// "<workload>/<engine>/<segments>": the wavy loop on a size ladder, then the layer's two circles.
void RegisterContourBenchmarks() {
  std::vector<std::pair<std::string, std::vector<Path>>> workloads;
  for (const int n : {250, 1000, 4000}) workloads.push_back({"SweepContour", {BuildContour(n)}});
  workloads.push_back({"SweepLayerContours", BuildLayerContours()});
  const std::pair<const char*, internal::SweepMethod> engines[] = {{"/veltor/", internal::SweepMethod::eClosedFormFirst},
                                                                    {"/cgal/", internal::SweepMethod::eExactUnion}};
  for (const auto& [workload, paths] : workloads) {
    const std::string segments = std::to_string(CountSegments(paths));
    for (const auto& [engine, method] : engines) {
      std::string name = workload;
      name.append(engine).append(segments);
      benchmark::RegisterBenchmark(name.c_str(), BM_MfgSweepContours, paths, method)->Unit(benchmark::kMillisecond);
    }
    std::string name = workload;
    name.append("/clipper/").append(segments);
    benchmark::RegisterBenchmark(name.c_str(), BM_ClipperSweepContours, paths)->Unit(benchmark::kMillisecond);
  }
}

BENCHMARK(BM_MfgSweepHatches)->Name("SweepHatches/veltor")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperSweepHatches)->Name("SweepHatches/clipper")->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterContourBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

