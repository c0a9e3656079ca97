// Point-to-mesh distances and dexel sampling on closed UV spheres of 16k, 250k and 1M triangles
// (radius 50 mm), with 200k points within 5 % of the radius from the surface.
//
// Distance: our operator (unsigned and signed) at 1 thread and at all threads, against a raw
// CGAL AABB-tree loop (serial, unsigned, tree build included as in ours) over the same points. Counters: points per second, peak resident MB, the run's code, and `max_diff`, the
// largest difference between our unsigned distances and CGAL's on the first kBaselinePoints points (0 is
// agreement; both build the same tree). The signed run also reports `sign_errors`, points whose
// sign disagrees with the analytic sphere test away from the surface (|r - R| > 1e-3 R).
//
// Dexel sampling: our sampler at 1 and all threads against CGAL line queries on the same tree
// for a subset of the z-axis grid lines; `line_agreement` is the fraction of those lines whose
// crossing count matches (a line through a shared edge counts once for CGAL and once per
// triangle for the sampler, so a few lines may differ).
//
// Machine: Google Benchmark prints the CPU count and caches; `threads` is the arena's width.
#include <benchmark/benchmark.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "distance/VELBRENManyPointsToMeshDistanceOpe.h"
#include "distance/VELBRENPolyMeshDexelSampler.h"
#include "mesh/VELPolyMeshImpl.h"
#include "common/CgalTriangleSoup.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Triangle3 = Kernel::Triangle_3;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;

constexpr double kRadius = 50.0;           // mm
constexpr unsigned kSeed = 424242;
constexpr std::size_t kBaselinePoints = 50000;
constexpr int kBaselineLines = 2000;

double PeakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

/// A closed UV sphere of about iTriangles triangles, centred on the origin.
const VELPolyMeshImpl& Sphere(int iTriangles) {
  static std::map<int, rpl::SharedPtr<VELPolyMeshImpl>> cache;
  rpl::SharedPtr<VELPolyMeshImpl>& mesh = cache[iTriangles];
  if (mesh) return *mesh;
  const int segments = static_cast<int>(std::sqrt(iTriangles));
  const int rings = iTriangles / (2 * segments) + 1;
  mesh = VELPolyMeshImpl::New();
  mesh->Reserve((rings - 1) * segments + 2, 2 * segments * rings);
  int id = 0, south = 0, north = 0;
  mesh->AddVertex({0, 0, -kRadius}, south);
  const int first = south + 1;
  for (int i = 1; i < rings; ++i) {
    const double phi = -M_PI / 2 + M_PI * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double theta = 2 * M_PI * j / segments;
      mesh->AddVertex({kRadius * std::cos(phi) * std::cos(theta), kRadius * std::cos(phi) * std::sin(theta), kRadius * std::sin(phi)}, id);
    }
  }
  mesh->AddVertex({0, 0, kRadius}, north);
  auto at = [&](int i, int j) { return first + (i - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) mesh->AddTriangle(south, at(1, j + 1), at(1, j), id);
  for (int i = 1; i + 1 < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      mesh->AddTriangle(at(i, j), at(i, j + 1), at(i + 1, j + 1), id);
      mesh->AddTriangle(at(i, j), at(i + 1, j + 1), at(i + 1, j), id);
    }
  }
  for (int j = 0; j < segments; ++j) mesh->AddTriangle(north, at(rings - 1, j), at(rings - 1, j + 1), id);
  return *mesh;
}

/// Points within 5 % of the radius from the sphere, inside and outside: the distance analysis
/// measures samples of one surface against a nearby one.
std::vector<VELMathPoint> Workload(std::size_t iCount) {
  std::mt19937 rng(kSeed);
  std::normal_distribution<double> direction(0.0, 1.0);
  std::uniform_real_distribution<double> radius(0.95 * kRadius, 1.05 * kRadius);
  std::vector<VELMathPoint> points(iCount);
  for (VELMathPoint& p : points) {
    VELMathVector d(direction(rng), direction(rng), direction(rng));
    if (!d.Normalize()) d = {0, 0, 1};
    p = VELMathPoint(0, 0, 0) + d * radius(rng);
  }
  return points;
}


int Threads(int iThreads) { return iThreads == 0 ? tbb::info::default_concurrency() : iThreads; }

/// Args: triangles, points, threads (0 = all), option.
void BM_DistanceOperator(benchmark::State& state, int iTriangles, int iPoints, int iThreads, int option) {
  const VELPolyMeshImpl& mesh = Sphere(iTriangles);
  const std::vector<VELMathPoint> workload = Workload(static_cast<std::size_t>(iPoints));
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = VELBRENBuildDistanceMapPoints<double>(workload);
  tbb::task_arena arena(Threads(iThreads));
  int code = 0;
  for (auto _ : state) {
    std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> ope = VELBRENCreateCPUDistanceOpe();
    ope->SetMesh(&mesh);
    ope->SetPoints(points.Get());
    ope->SetOption(option);
    arena.execute([&] { code = ope->Run(); });
  }
  double maxDiff = 0.0;
  int signErrors = 0;
  if (option == 0) {
    const std::vector<Triangle3> soup = vel::bench::CgalTriangleSoupOf<Triangle3>(mesh);
    Tree tree(soup.begin(), soup.end());
    tree.accelerate_distance_queries();
    for (std::size_t i = 0; i < std::min(kBaselinePoints, workload.size()); ++i) {
      const Kernel::Point_3 p(workload[i].x, workload[i].y, workload[i].z);
      maxDiff = std::max(maxDiff, std::abs(std::sqrt(CGAL::squared_distance(p, tree.closest_point(p))) - *points->GetDistance(i)));
    }
  } else {
    for (std::size_t i = 0; i < workload.size(); ++i) {
      const double r = workload[i].DistanceTo({0, 0, 0});
      if (std::abs(r - kRadius) > 1e-3 * kRadius && (r < kRadius) != (*points->GetDistance(i) < 0)) ++signErrors;
    }
    state.counters["sign_errors"] = signErrors;
  }
  state.counters["threads"] = Threads(iThreads);
  state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(workload.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakResidentMB();
  state.counters["code"] = code;
  if (option == 0) state.counters["max_diff"] = maxDiff;
}

/// The baseline: a serial raw CGAL loop over the same points (unsigned). Args: triangles, points.
void BM_RawCgalAABBLoop(benchmark::State& state, int iTriangles, int iPoints) {
  const VELPolyMeshImpl& mesh = Sphere(iTriangles);
  const std::vector<VELMathPoint> workload = Workload(static_cast<std::size_t>(iPoints));
  std::vector<double> distances(workload.size());
  for (auto _ : state) {
    const std::vector<Triangle3> soup = vel::bench::CgalTriangleSoupOf<Triangle3>(mesh);
    Tree tree(soup.begin(), soup.end());
    tree.accelerate_distance_queries();
    for (std::size_t i = 0; i < workload.size(); ++i) {
      const Kernel::Point_3 p(workload[i].x, workload[i].y, workload[i].z);
      distances[i] = std::sqrt(CGAL::squared_distance(p, tree.closest_point(p)));
    }
    benchmark::DoNotOptimize(distances.data());
  }
  state.counters["threads"] = 1;
  state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(workload.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakResidentMB();
}

/// Args: triangles, step in micrometres, threads (0 = all).
void BM_DexelSampling(benchmark::State& state, int iTriangles, int iStepMicrometres, int iThreads) {
  const VELPolyMeshImpl& mesh = Sphere(iTriangles);
  const double step = iStepMicrometres * 1e-3;
  tbb::task_arena arena(Threads(iThreads));
  std::vector<VELMathPoint> samples;
  for (auto _ : state) {
    arena.execute([&] { samples = CreatePolyMeshSampleUsingDexels(step, &mesh, {-1e300, 1e300})->Sample(); });
  }
  // CGAL line queries on a subset of the z-axis lines: count the crossings of each.
  const std::vector<Triangle3> soup = vel::bench::CgalTriangleSoupOf<Triangle3>(mesh);
  Tree tree(soup.begin(), soup.end());
  std::map<std::pair<long long, long long>, int> sampled;
  for (const VELMathPoint& p : samples) {
    const double i = std::round(p.x / step), j = std::round(p.y / step);
    if (i * step == p.x && j * step == p.y && std::fmod(p.z, step) != 0.0) ++sampled[{static_cast<long long>(i), static_cast<long long>(j)}];
  }
  std::mt19937 rng(kSeed);
  const long long half = static_cast<long long>(kRadius / step);
  std::uniform_int_distribution<long long> line(-half, half);
  int agree = 0;
  for (int k = 0; k < kBaselineLines; ++k) {
    const long long i = line(rng), j = line(rng);
    const Kernel::Line_3 query(Kernel::Point_3(i * step, j * step, 0.0), Kernel::Vector_3(0, 0, 1));
    const auto found = sampled.find({i, j});
    agree += static_cast<int>(tree.number_of_intersected_primitives(query)) == (found == sampled.end() ? 0 : found->second);
  }
  state.counters["threads"] = Threads(iThreads);
  state.counters["samples"] = static_cast<double>(samples.size());
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakResidentMB();
  state.counters["line_agreement"] = static_cast<double>(agree) / kBaselineLines;
}

/// The sampling baseline: CGAL line intersections for kBaselineLines z lines. Args: triangles, step.
void BM_RawCgalLineQueries(benchmark::State& state, int iTriangles, int iStepMicrometres) {
  const VELPolyMeshImpl& mesh = Sphere(iTriangles);
  const double step = iStepMicrometres * 1e-3;
  const std::vector<Triangle3> soup = vel::bench::CgalTriangleSoupOf<Triangle3>(mesh);
  Tree tree(soup.begin(), soup.end());
  tree.build();
  const long long half = static_cast<long long>(kRadius / step);
  std::size_t crossings = 0;
  for (auto _ : state) {
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<long long> line(-half, half);
    crossings = 0;
    for (int k = 0; k < kBaselineLines; ++k) {
      const long long i = line(rng), j = line(rng);
      crossings += tree.number_of_intersected_primitives(
          Kernel::Line_3(Kernel::Point_3(i * step, j * step, 0.0), Kernel::Vector_3(0, 0, 1)));
    }
  }
  state.counters["threads"] = 1;
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(crossings), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_per_s"] = benchmark::Counter(kBaselineLines, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Names follow "<workload>/<engine>/<arguments>" so that the report pairs each CGAL baseline
// with the library on the same arguments (triangles/points/threads/option, or
// triangles/step in um/threads).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int triangles : {16000, 250000, 1000000}) {
    for (int threads : {1, 0}) {
      for (int option : {0, 1}) {
        const std::string args = std::to_string(triangles) + "/200000/" + std::to_string(threads) + "/" + std::to_string(option);
        benchmark::RegisterBenchmark(("DistanceToMesh/veltor/" + args).c_str(), BM_DistanceOperator, triangles, 200000, threads, option)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
      }
    }
    benchmark::RegisterBenchmark(("DistanceToMesh/cgal/" + std::to_string(triangles) + "/200000/1/0").c_str(), BM_RawCgalAABBLoop, triangles, 200000)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  }
  // The tree's build alone (1000 points): the serial part of every run above.
  benchmark::RegisterBenchmark("DistanceTreeBuild/veltor/1000000/1000/0/0", BM_DistanceOperator, 1000000, 1000, 0, 0)
      ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  for (int triangles : {250000, 1000000}) {
    for (int threads : {1, 0}) {
      benchmark::RegisterBenchmark(("DexelSampling/veltor/" + std::to_string(triangles) + "/100/" + std::to_string(threads)).c_str(),
                                   BM_DexelSampling, triangles, 100, threads)
          ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("DexelLines/cgal/1000000/100/1", BM_RawCgalLineQueries, 1000000, 100)
      ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
