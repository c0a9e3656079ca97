// Face offsets on the polygon model (Clipper on a 1 nm grid, then the provenance of every result
// vertex and the build of the result polygon) against Clipper's own offset of the same loop in
// the same run. Counters: time per input vertex, and the relative area difference between the
// two results (both offsets are Clipper's: they must agree to rounding).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "common/BenchWorkloads.h"
#include "common/ClipperBaseline.h"
#include "offset2d/VELPolyOffsetOper2D.h"

namespace {

constexpr double kSag = 0.001;  // mm

/// A wavy closed loop of n vertices around a 40 mm circle (a layer contour).
std::vector<VELMathPoint2D> BuildContour(int iVertices) { return vel::bench::BuildWavyContour(iVertices, 20.0, 0.5, 40.0); }

std::unique_ptr<VELPolyPolygon2D> BuildPolygon(const std::vector<VELMathPoint2D>& iPoints) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  polygon->SetOrientation(1);
  vel::bench::AddFaceFromLoops(*polygon, {iPoints});
  return polygon;
}

/// Clipper's own offset of the closed loop (on the operator's 1 nm grid): the area.
double ClipperOffsetArea(const std::vector<VELMathPoint2D>& iPoints, double iDistance) {
  return vel::bench::ComputeClipperRoundOffsetArea(std::span(&iPoints, 1), vel::bench::ClipperPaths::eClosed, iDistance,
                                                   kSag);
}

double OperatorArea(const VELPolyPolygon2D& iPolygon, double iDistance) {
  VELPolyPolygon2D* result = nullptr;
  if (VELPolyOffsetOper2D(iPolygon).Run(iDistance, kSag, result) != S_OK) return -1.0;
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  return Poly::GetArea(*result);
}

// Arguments: number of vertices, distance in micrometres (negative: inwards).
void BM_PolyOffsetOper(benchmark::State& state) {
  const std::vector<VELMathPoint2D> points = BuildContour(int(state.range(0)));
  const double distance = double(state.range(1)) * 1e-3;
  const auto polygon = BuildPolygon(points);
  for (auto _ : state) {
    VELPolyPolygon2D* result = nullptr;
    benchmark::DoNotOptimize(VELPolyOffsetOper2D(*polygon).Run(distance, kSag, result));
    delete result;
  }
  state.counters["us_per_vertex"] = benchmark::Counter(double(points.size()) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  const double theirs = ClipperOffsetArea(points, distance);
  state.counters["area_rel_diff_vs_clipper"] = std::abs(OperatorArea(*polygon, distance) - theirs) / theirs;
}

void BM_ClipperOffset(benchmark::State& state) {
  const std::vector<VELMathPoint2D> points = BuildContour(int(state.range(0)));
  const double distance = double(state.range(1)) * 1e-3;
  for (auto _ : state) benchmark::DoNotOptimize(ClipperOffsetArea(points, distance));
  state.counters["us_per_vertex"] = benchmark::Counter(double(points.size()) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* iBench) {
  for (int n : {1000, 4000, 16000}) {
    for (int d : {-300, 50, 300}) iBench->Args({n, d});
  }
}

BENCHMARK(BM_PolyOffsetOper)->Name("FaceOffset/veltor")->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperOffset)->Name("FaceOffset/clipper")->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace

// main() is in MfgOffsetBench.cpp: the folder's files make one program.
