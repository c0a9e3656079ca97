// Face offsets on the polygon model (Clipper on a 1 nm grid, then the provenance of every result
// vertex and the build of the result polygon) against Clipper's own offset of the same loop in
// the same run. Counters: time per input vertex, and the relative area difference between the
// two results (both offsets are Clipper's: they must agree to rounding).
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "offset2d/VELPolyOffsetOper2D.h"

namespace {

constexpr double kClipperScale = 1e6;  // 1 nm grid, as the operator
constexpr double kSag = 0.001;         // mm

/// A wavy closed loop of n vertices around a 40 mm circle (a layer contour).
std::vector<VELMathPoint2D> BuildContour(int iVertices) {
  std::vector<VELMathPoint2D> points;
  for (int i = 0; i < iVertices; ++i) {
    const double a = 2.0 * M_PI * i / iVertices;
    const double r = 20.0 + 0.5 * std::sin(40.0 * a);
    points.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return points;
}

std::unique_ptr<VELPolyPolygon2D> BuildPolygon(const std::vector<VELMathPoint2D>& iPoints) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  polygon->SetOrientation(1);
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : iPoints) {
    VELPolyVertex2D* v = nullptr;
    polygon->AddVertex(p, v);
    vertices.push_back(v);
  }
  VELPolyFace2D* face = nullptr;
  polygon->AddFace(vertices, face);
  return polygon;
}

ClipperLib::Paths ClipperOffset(const std::vector<VELMathPoint2D>& iPoints, double iDistance) {
  ClipperLib::Path path;
  for (const VELMathPoint2D& p : iPoints) {
    path.emplace_back(ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale)));
  }
  ClipperLib::ClipperOffset offset(2.0, kSag * kClipperScale);
  offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths solution;
  offset.Execute(solution, iDistance * kClipperScale);
  return solution;
}

double ClipperArea(const ClipperLib::Paths& iPaths) {
  double area = 0.0;
  for (const auto& p : iPaths) area += ClipperLib::Area(p);
  return area / (kClipperScale * kClipperScale);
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
  const double theirs = ClipperArea(ClipperOffset(points, distance));
  state.counters["area_rel_diff_vs_clipper"] = std::abs(OperatorArea(*polygon, distance) - theirs) / theirs;
}

void BM_ClipperOffset(benchmark::State& state) {
  const std::vector<VELMathPoint2D> points = BuildContour(int(state.range(0)));
  const double distance = double(state.range(1)) * 1e-3;
  for (auto _ : state) benchmark::DoNotOptimize(ClipperOffset(points, distance));
  state.counters["us_per_vertex"] = benchmark::Counter(double(points.size()) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* iBench) {
  for (int n : {1000, 4000, 16000}) {
    for (int d : {-300, 50, 300}) iBench->Args({n, d});
  }
}

BENCHMARK(BM_PolyOffsetOper)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperOffset)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace

// main() is in MfgOffsetBench.cpp: the folder's files make one program.
