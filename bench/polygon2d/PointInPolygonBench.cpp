// Exact point location in one face: the polygon operator against CGAL's bounded_side_2 on the
// same loop and the same points (filtered exact predicates in both), on a size ladder, at one
// thread and at all threads. Counter "disagreements": points where the two answers differ
// (inside / on / outside); it must be 0.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "common/BenchWorkloads.h"
#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
constexpr unsigned kSeed = 2026;
constexpr int kQueries = 20000;

/// A wavy star of n vertices around a 20 mm circle, with points a quarter of which lie on its
/// bars and vertices.
struct Workload {
  std::vector<VELMathPoint2D> Loop;
  std::vector<VELMathPoint2D> Queries;
  VELPolyPolygon2D Polygon;
  VELPolyFace2D* Face = nullptr;
  std::vector<Kernel::Point_2> CgalLoop;
  std::vector<Kernel::Point_2> CgalQueries;

  explicit Workload(int iVertices) : Loop(vel::bench::BuildWavyContour(iVertices, 20.0, 3.0, 7.0)) {
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> coordinate(-25.0, 25.0);
    std::uniform_int_distribution<int> vertex(0, iVertices - 1);
    for (int q = 0; q < kQueries; ++q) {
      Queries.push_back(q % 4 == 0 ? Loop[vertex(random)] : VELMathPoint2D(coordinate(random), coordinate(random)));
    }
    Face = vel::bench::AddFaceFromLoops(Polygon, {Loop});
    for (const VELMathPoint2D& p : Loop) CgalLoop.emplace_back(p.x, p.y);
    for (const VELMathPoint2D& p : Queries) CgalQueries.emplace_back(p.x, p.y);
  }
};

int CgalLocate(const Workload& iWork, std::size_t iQuery) {
  switch (CGAL::bounded_side_2(iWork.CgalLoop.begin(), iWork.CgalLoop.end(), iWork.CgalQueries[iQuery], Kernel())) {
    case CGAL::ON_BOUNDED_SIDE: return 1;
    case CGAL::ON_BOUNDARY: return 0;
    default: return -1;
  }
}

// Runs iLocate over every query on iThreads threads; each thread writes only its own slice of
// oAnswers, so the writes cannot collide.
template <class F>
void LocateAll(int iThreads, std::size_t iCount, std::vector<int>& oAnswers, F&& iLocate) {
  oAnswers.assign(iCount, 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < iThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t q = t; q < iCount; q += iThreads) oAnswers[q] = iLocate(q);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

int Threads(const benchmark::State& iState) {
  return iState.range(1) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
}

void BM_PointInFaceVeltor(benchmark::State& state) {
  const Workload work(static_cast<int>(state.range(0)));
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  const VELPolyPointInPolygonOper2D locator(arithmetic);
  std::vector<int> answers;
  auto locate = [&](std::size_t q) { return locator.IsInsidePolygon(work.Queries[q], work.Polygon, work.Face); };
  for (auto _ : state) {
    LocateAll(Threads(state), work.Queries.size(), answers, locate);
    benchmark::DoNotOptimize(answers.data());
  }
  std::vector<int> reference;
  LocateAll(1, work.Queries.size(), reference, [&](std::size_t q) { return CgalLocate(work, q); });
  int disagreements = 0;
  for (std::size_t q = 0; q < answers.size(); ++q) disagreements += answers[q] != reference[q] ? 1 : 0;
  state.counters["disagreements"] = disagreements;
  state.counters["threads"] = Threads(state);
}

void BM_PointInFaceCgal(benchmark::State& state) {
  const Workload work(static_cast<int>(state.range(0)));
  std::vector<int> answers;
  for (auto _ : state) {
    LocateAll(Threads(state), work.Queries.size(), answers, [&](std::size_t q) { return CgalLocate(work, q); });
    benchmark::DoNotOptimize(answers.data());
  }
  state.counters["threads"] = Threads(state);
}

// Arguments: vertices of the loop (the size ladder 1x, 4x, 16x), then 1 for one thread or 0
// for all threads.
void Ladder(benchmark::internal::Benchmark* b) {
  for (int n : {64, 256, 1024}) {
    for (int oneThread : {1, 0}) b->Args({n, oneThread});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PointInFaceVeltor)->Name("PointInFace/veltor")->Apply(Ladder);
BENCHMARK(BM_PointInFaceCgal)->Name("PointInFace/cgal")->Apply(Ladder);

}  // namespace

BENCHMARK_MAIN();
