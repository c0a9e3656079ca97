// In-place triangulation of polygon faces (VELPolyTriangulateOper2D: read the faces, triangulate,
// replace each face by its triangles) against the bare engine on the same loops, in the same run,
// and the hatch operator on the same polygon. Counters: time per vertex, and whether the
// operator's triangles cover the face's area as the engine's do (relative area difference).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "common/BenchWorkloads.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "triangulate2d/VELPolyHatchOper2D.h"
#include "triangulate2d/VELPolyTriangulateOper2D.h"
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

namespace {

/// A wavy outer loop of n vertices around a 40 mm circle and a ring of n / 100 square holes.
std::vector<std::vector<VELMathPoint2D>> BuildLoops(int iVertices) {
  std::vector<std::vector<VELMathPoint2D>> loops{vel::bench::BuildWavyContour(iVertices, 20.0, 0.5, 40.0)};
  const int nbHoles = std::max(1, iVertices / 100);
  for (int h = 0; h < nbHoles; ++h) {
    const double a = 2.0 * M_PI * h / nbHoles, x = 10.0 * std::cos(a), y = 10.0 * std::sin(a);
    const double s = std::min(0.2, 30.0 / nbHoles);
    loops.push_back({{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}});
  }
  return loops;
}

std::unique_ptr<VELPolyPolygon2D> BuildPolygon(const std::vector<std::vector<VELMathPoint2D>>& iLoops) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  vel::bench::AddFaceFromLoops(*polygon, iLoops);
  return polygon;
}

int CountVertices(const std::vector<std::vector<VELMathPoint2D>>& iLoops) {
  int n = 0;
  for (const auto& loop : iLoops) n += int(loop.size());
  return n;
}

double EngineArea(const std::vector<std::vector<VELMathPoint2D>>& iLoops) {
  std::vector<VELMathPoint2D> points;
  std::vector<std::vector<int>> indices;
  for (const auto& loop : iLoops) {
    indices.emplace_back();
    for (const VELMathPoint2D& p : loop) {
      indices.back().push_back(int(points.size()));
      points.push_back(p);
    }
  }
  std::vector<std::array<int, 3>> triangles;
  vel::triangulate2d::TriangulateLoops(points, indices, {}, triangles);
  double area = 0.0;
  for (const auto& t : triangles) area += 0.5 * ((points[t[1]] - points[t[0]]) ^ (points[t[2]] - points[t[0]]));
  return area;
}

void BM_PolyTriangulateOper(benchmark::State& state) {
  const auto loops = BuildLoops(int(state.range(0)));
  double area = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto polygon = BuildPolygon(loops);
    state.ResumeTiming();
    VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
    benchmark::DoNotOptimize(oper.Run(*polygon));
    state.PauseTiming();
    area = Poly::GetArea(*polygon);
    polygon.reset();
    state.ResumeTiming();
  }
  state.counters["us_per_vertex"] = benchmark::Counter(double(CountVertices(loops)) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  const double theirs = EngineArea(loops);
  state.counters["area_rel_diff_vs_engine"] = std::abs(area - theirs) / theirs;
}

void BM_TriangulationEngine(benchmark::State& state) {
  const auto loops = BuildLoops(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(EngineArea(loops));
  state.counters["us_per_vertex"] = benchmark::Counter(double(CountVertices(loops)) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

/// Hatch lines 0.05 mm apart across the polygon: about 800 lines.
void BM_PolyHatchOper(benchmark::State& state) {
  const auto polygon = BuildPolygon(BuildLoops(int(state.range(0))));
  VELPolyHatchGenericPattern2D pattern;
  pattern.AddHatchSubPattern(0.0, {0, 0}, {0.0, 0.05}, {});
  int nbDashes = 0;
  for (auto _ : state) {
    VELIPolyHatchOper2D* oper = VELCreatePolyHatchOper2D(polygon.get(), nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(oper->Run(pattern, 0.0, 1.0));
    VELPolyHatchResult2D* result = oper->GetResult();
    nbDashes = result->GetNbDashes();
    result->Release();
    oper->Release();
  }
  state.counters["dashes"] = nbDashes;
}

BENCHMARK(BM_PolyTriangulateOper)->Name("Triangulate/veltor")->Arg(11000)->Arg(45000)->Arg(180000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulationEngine)->Name("Triangulate/cgal")->Arg(11000)->Arg(45000)->Arg(180000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyHatchOper)->Name("Hatch/veltor")->Arg(11000)->Arg(45000)->Arg(180000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
