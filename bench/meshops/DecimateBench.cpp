// Decimation of layer stacks (tests/platform/meshops/LayerStackFixture.h: walls of layered
// outlines, a flat ring at every step of the outline) of about 10^4, 10^5 and 10^6 triangles,
// within a chordal deviation of 5e-4 mm, the order of the stock's (part radius about 1 mm).
//
// Engines, on the same mesh in the same run:
// - "veltor": VELPolyDecimateOper, every collapse kept within the deviation;
// - "cgal": CGAL's plain edge collapse (Surface_mesh_simplification::edge_collapse with the
//   Lindstrom-Turk cost and placement, no filter), stopped at the edge count the library reached,
//   so both end at the same size. Its timing includes building the Surface_mesh from the same
//   VELPolyMeshImpl, as the library's includes its conversion and write-back.
//
// How the output is checked, after the timed loop: the library's output is measured against the
// input with CGAL AABB trees built here, independently of the library: samples of every input
// triangle (its corners, centroid, edge midpoints and a few seeded random points) to the output
// (`in_to_out_over_d`, must be at most 1 for the chordal bound) and the same samples of the
// output to the input (`out_to_in_over_d`). `bound_ok` is 1 when the first is within 1 + 1e-9
// and the output is closed and oriented like the input (every edge used twice, in opposite
// directions). `veltor_over_cgal`, on CGAL's row, is the library's thread CPU time over CGAL's
// on the same mesh (both run on one thread, the library's held to one by TBB's global control
// so that a step it could run in parallel is counted too; the CPU time does not count waiting
// for a core on a loaded machine), reported only when `bound_ok` is 1 (else -1); the aim is a
// ratio at or under 2.
// Each engine's time is the least over its iterations (several at the smaller sizes), and CGAL's
// row of a size runs right after the library's: on a shared machine the load changes within a
// run, and it then weighs alike on both sides of a ratio.
//
// Machine: a shared machine; Google Benchmark prints the CPU count and load average, and the
// ratio, measured within one run, is what counts.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_cost.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_placement.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyDecimateOper.h"
#include "platform/meshops/LayerStackFixture.h"
#include "common/CgalTriangleSoup.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;
namespace SMS = CGAL::Surface_mesh_simplification;

/// The CPU time of the calling thread, in seconds: both engines run on one thread, and on a
/// shared machine the wall time also counts the time spent waiting for a core.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

constexpr double kDeviation = 5e-4;  // mm
constexpr unsigned kSeed = 20261226;
constexpr int kRandomSamplesPerTriangle = 4;

/// Outline points and layers of the stacks: 2.5 sides x layers triangles, about.
struct StackSize {
  int m_Sides;
  int m_Layers;
};
constexpr std::array<StackSize, 3> kSizes{{{64, 64}, {200, 200}, {640, 640}}};

const VELPolyMeshImpl& Stack(int iSize) {
  static std::map<int, rpl::SharedPtr<VELPolyMeshImpl>> cache;
  rpl::SharedPtr<VELPolyMeshImpl>& mesh = cache[iSize];
  if (!mesh) mesh = vel::fixtures::LayerStack(kSizes[iSize].m_Sides, kSizes[iSize].m_Layers);
  return *mesh;
}

rpl::SharedPtr<VELPolyMeshImpl> CopyOf(const VELPolyMeshImpl& iMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New();
  VELPolyMeshCopier::Copy(iMesh, *copy, nullptr, nullptr, true);
  return copy;
}


/// The largest distance from samples of iFrom's triangles to the surface of iTo.
double SampledDistance(const std::vector<Triangle3>& iFrom, const std::vector<Triangle3>& iTo) {
  Tree tree(iTo.begin(), iTo.end());
  tree.accelerate_distance_queries();
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;
  auto measure = [&](const Point3& q) { worst = std::max(worst, tree.squared_distance(q)); };
  for (const Triangle3& t : iFrom) {
    for (int k = 0; k < 3; ++k) {
      measure(t[k]);
      measure(CGAL::midpoint(t[k], t[(k + 1) % 3]));
    }
    measure(CGAL::centroid(t[0], t[1], t[2]));
    for (int k = 0; k < kRandomSamplesPerTriangle; ++k) {
      double a = unit(rng), b = unit(rng);
      if (a + b > 1) a = 1 - a, b = 1 - b;
      measure(t[0] + a * (t[1] - t[0]) + b * (t[2] - t[0]));
    }
  }
  return std::sqrt(worst);
}

/// Every edge used twice, in opposite directions (a closed, oriented surface).
bool IsClosedAndOriented(const VELIPolySurface& iMesh) {
  std::map<std::pair<int, int>, int> directed;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
  }
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    if (count != 1 || back == directed.end() || back->second != 1) return false;
  }
  return true;
}

/// What the library's run of one size left for CGAL's run of the same size.
struct LibraryRun {
  double m_Seconds = 0.0;
  std::size_t m_OutputEdges = 0;
  bool m_BoundOk = false;
};
std::map<int, LibraryRun>& LibraryRuns() {
  static std::map<int, LibraryRun> runs;
  return runs;
}

HRESULT RunLibrary(VELPolyMeshImpl& ioMesh) {
  VELPolyDecimateOper oper(&ioMesh);
  oper.SetChordalDeviation(kDeviation);
  oper.SetStoppingCriterion(VELPolyDecimateOper::eStopOnChordalDeviation);
  oper.SetFreezeBoundary(true);
  return oper.Run();
}

void BM_Library(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const VELPolyMeshImpl& input = Stack(size);
  rpl::SharedPtr<VELPolyMeshImpl> output;
  HRESULT code = S_OK;
  double seconds = HUGE_VAL;
  for (auto _ : state) {
    state.PauseTiming();
    output = CopyOf(input);
    state.ResumeTiming();
    // One thread: every step of the library's run (its final checks may run in parallel) is
    // counted in this thread's CPU time.
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    const double start = ThreadSeconds();
    code = RunLibrary(*output);
    seconds = std::min(seconds, ThreadSeconds() - start);
  }
  const std::vector<Triangle3> in = vel::bench::CgalTriangleSoupOf<Triangle3>(input), out = vel::bench::CgalTriangleSoupOf<Triangle3>(*output);
  const double inToOut = SampledDistance(in, out) / kDeviation;
  const double outToIn = SampledDistance(out, in) / kDeviation;
  const bool boundOk = code == S_OK && inToOut <= 1 + 1e-9 && IsClosedAndOriented(*output);
  // A closed triangle mesh has 3/2 edges per triangle.
  LibraryRuns()[size] = {seconds, static_cast<std::size_t>(output->GetNbTriangles()) * 3 / 2, boundOk};
  state.counters["triangles_in"] = input.GetNbTriangles();
  state.counters["triangles_out"] = output->GetNbTriangles();
  state.counters["code"] = code;
  state.counters["in_to_out_over_d"] = inToOut;
  state.counters["out_to_in_over_d"] = outToIn;
  state.counters["bound_ok"] = boundOk ? 1 : 0;
}

void BM_Cgal(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const VELPolyMeshImpl& input = Stack(size);
  const auto library = LibraryRuns().find(size);
  if (library == LibraryRuns().end()) {
    state.SkipWithError("the library's run of this size did not run first");
    return;
  }
  const std::size_t target = library->second.m_OutputEdges;
  double seconds = HUGE_VAL;
  std::size_t edges = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    SurfaceMesh surface;
    std::vector<SurfaceMesh::Vertex_index> byId(static_cast<std::size_t>(input.GetMaxVertexIndex()) + 1);
    for (int v = input.GetNextVertex(0); v != 0; v = input.GetNextVertex(v)) {
      VELMathPoint p;
      input.GetVertexPosition(v, p);
      byId[v] = surface.add_vertex(Point3(p.x, p.y, p.z));
    }
    for (int t = input.GetNextTriangle(0); t != 0; t = input.GetNextTriangle(t)) {
      int v[3];
      input.GetTriangle(t, v);
      surface.add_face(byId[v[0]], byId[v[1]], byId[v[2]]);
    }
    const SMS::Count_stop_predicate<SurfaceMesh> stop(target);
    SMS::edge_collapse(surface, stop,
                       CGAL::parameters::get_cost(SMS::LindstromTurk_cost<SurfaceMesh>())
                           .get_placement(SMS::LindstromTurk_placement<SurfaceMesh>()));
    edges = surface.number_of_edges();
    seconds = std::min(seconds, ThreadSeconds() - start);
  }
  state.counters["triangles_in"] = input.GetNbTriangles();
  state.counters["edges_out"] = static_cast<double>(edges);
  state.counters["edges_target"] = static_cast<double>(target);
  state.counters["veltor_over_cgal"] = library->second.m_BoundOk ? library->second.m_Seconds / seconds : -1;
}

}  // namespace

// Size by size, the library first: CGAL's run stops at the size the library reached and reports
// the ratio. Iterations: as many as fit in a few seconds of the smaller sizes.
constexpr std::array<int, 3> kIterations{10, 3, 1};
[[maybe_unused]] const bool kRegistered = [] {
  for (int size = 0; size < static_cast<int>(kSizes.size()); ++size) {
    benchmark::RegisterBenchmark("LayerStack/veltor", BM_Library)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(kIterations[size]);
    benchmark::RegisterBenchmark("LayerStack/cgal", BM_Cgal)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(kIterations[size]);
  }
  return true;
}();

BENCHMARK_MAIN();
