// The vertical points projector against a raw CGAL AABB-tree ray query loop, and the clash test
// of two body trees against one traversal of a tree and a raw CGAL loop.
//
// Projection: two wavy sheets of 500 x 500 cells each (10^6 triangles, the upper one lifted by
// 1 mm), 10^6 random query points over them; each engine builds its structure and answers every
// query, at 1 thread and at all threads (one oneTBB arena, the queries split in blocks). The
// library answers with its one-hit-per-sheet projector (tolerance 0); CGAL casts a vertical ray
// from below through the AABB tree of the same triangles and keeps the heights of all its
// intersections, equal heights counted once. The baseline compares every query's heights with
// the library's (same count, each within 1e-9 mm): `agree` is 1 when all agree, and the run is
// reported as an error (no ratio) when any differs.
//
// Clash: two wavy sheets of 10^5 triangles each (amplitude 0.2 mm), the second lifted by 1 mm,
// 0.1 mm or 0.01 mm (10 times the tolerance: they never touch, yet at that gap their boxes
// overlap down to the leaves, which only the leaves' slabs part), and not lifted (they touch).
// The library's clash test (stop at the first) is timed against one traversal of the first
// sheet's tree (every node's box read once: the cost the clash should stay near when nothing
// touches) and, when the sheets are apart, a raw CGAL loop (do_intersect of each triangle of the
// first sheet with the second sheet's AABB tree). `clash` is the answer each gave; a run whose
// answer is not what the lift implies is reported as an error (no ratio).
//
// Machine: Google Benchmark prints the CPU count and caches; `threads` is the arena's width.
#include <benchmark/benchmark.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyInterfClashOper.h"
#include "spatial/VELBRENPointsProjectionAlongCanonicalDirOpe.h"
#include "common/CgalTriangleSoup.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using Ray3 = Kernel::Ray_3;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;

constexpr unsigned kSeed = 1618;
constexpr int kQueries = 1000000;
constexpr double kHeightAgreement = 1e-9;  // mm: both engines interpolate the same plane
constexpr std::size_t kQueryGrain = 4096;

int Threads(int iThreads) { return iThreads == 0 ? tbb::info::default_concurrency() : iThreads; }

double Wave(double x, double y) { return 0.2 * std::sin(0.7 * x) * std::cos(0.5 * y); }

/// iSheets wavy sheets of iCells x iCells cells of 0.1 mm, sheet k lifted by k * iLift.
rpl::SharedPtr<VELPolyMeshImpl> WavySheets(int iCells, int iSheets, double iLift) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  mesh->Reserve(iSheets * (iCells + 1) * (iCells + 1), iSheets * 2 * iCells * iCells);
  for (int s = 0; s < iSheets; ++s) {
    int first = 0;
    for (int j = 0; j <= iCells; ++j)
      for (int i = 0; i <= iCells; ++i) {
        int id = 0;
        const double x = 0.1 * i, y = 0.1 * j;
        mesh->AddVertex({x, y, Wave(x, y) + s * iLift}, id);
        if (i == 0 && j == 0) first = id;
      }
    auto at = [&](int i, int j) { return first + j * (iCells + 1) + i; };
    for (int j = 0; j < iCells; ++j)
      for (int i = 0; i < iCells; ++i) {
        int id = 0;
        mesh->AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), id);
        mesh->AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), id);
      }
  }
  return mesh;
}

const VELPolyMeshImpl& ProjectionMesh() {
  static rpl::SharedPtr<VELPolyMeshImpl> mesh = WavySheets(500, 2, 1.0);
  return *mesh;
}

const std::vector<VELMathPoint2D>& Queries() {
  static const std::vector<VELMathPoint2D> queries = [] {
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> coordinate(0.0, 50.0);
    std::vector<VELMathPoint2D> points(kQueries);
    for (VELMathPoint2D& p : points) p = {coordinate(rng), coordinate(rng)};
    return points;
  }();
  return queries;
}


using Heights = std::vector<std::vector<double>>;

Heights LibraryHeights(const VELBRENPointsProjectionAlongCanonicalDirOpe& iProjector) {
  const std::vector<VELMathPoint2D>& queries = Queries();
  Heights heights(queries.size());
  // Reads the projector (immutable) and the queries; writes only heights[i] for i in r.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, queries.size(), kQueryGrain),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      std::vector<VELBRENProjectionHit> hits;
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        iProjector.Project(queries[i], hits, 0.0, true);
                        for (const VELBRENProjectionHit& hit : hits) heights[i].push_back(hit.m_Height);
                      }
                    });
  return heights;
}

Heights CgalHeights(const Tree& iTree, double iBelow) {
  const std::vector<VELMathPoint2D>& queries = Queries();
  Heights heights(queries.size());
  using Hit = std::optional<Tree::Intersection_and_primitive_id<Ray3>::Type>;
  // Reads the tree (const) and the queries; writes only heights[i] for i in r.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, queries.size(), kQueryGrain),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      std::vector<boost::optional<Tree::Intersection_and_primitive_id<Ray3>::Type>> hits;
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        hits.clear();
                        const Ray3 ray(Point3(queries[i].x, queries[i].y, iBelow), Kernel::Vector_3(0, 0, 1));
                        iTree.all_intersections(ray, std::back_inserter(hits));
                        std::vector<double>& z = heights[i];
                        for (const auto& hit : hits)
                          if (hit) {
                            if (const Point3* p = boost::get<Point3>(&hit->first)) z.push_back(p->z());
                          }
                        std::sort(z.begin(), z.end());
                        z.erase(std::unique(z.begin(), z.end()), z.end());
                      }
                    });
  (void)sizeof(Hit);
  return heights;
}

/// The number of queries whose heights differ (count, or a height by more than kHeightAgreement).
int Disagreements(const Heights& iA, const Heights& iB) {
  int count = 0;
  for (std::size_t i = 0; i < iA.size(); ++i) {
    bool same = iA[i].size() == iB[i].size();
    for (std::size_t k = 0; same && k < iA[i].size(); ++k) same = std::fabs(iA[i][k] - iB[i][k]) <= kHeightAgreement;
    if (!same) ++count;
  }
  return count;
}

void BM_LibraryProjection(benchmark::State& state, int iThreads) {
  const VELPolyMeshImpl& mesh = ProjectionMesh();
  Queries();
  tbb::task_arena arena(Threads(iThreads));
  Heights heights;
  for (auto _ : state) {
    arena.execute([&] {
      auto projector = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(&mesh, 2, 1);
      heights = LibraryHeights(*projector);
    });
  }
  state.counters["threads"] = Threads(iThreads);
  state.counters["queries_per_s"] = benchmark::Counter(kQueries, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LibraryProjectionBuild(benchmark::State& state) {
  const VELPolyMeshImpl& mesh = ProjectionMesh();
  for (auto _ : state) benchmark::DoNotOptimize(VELBRENCreatePointsProjectionAlongCanonicalDirOpe(&mesh, 2, 1));
}

void BM_CgalRayProjection(benchmark::State& state, int iThreads) {
  const VELPolyMeshImpl& mesh = ProjectionMesh();
  Queries();
  tbb::task_arena arena(Threads(iThreads));
  Heights heights;
  for (auto _ : state) {
    arena.execute([&] {
      const std::vector<Triangle3> soup = vel::bench::CgalTriangleSoupOf<Triangle3>(mesh);
      Tree tree(soup.begin(), soup.end());
      tree.build();
      heights = CgalHeights(tree, -10.0);
    });
  }
  // Agreement, untimed: the library's answers for the same queries.
  auto projector = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(&mesh, 2, 1);
  Heights library;
  arena.execute([&] { library = LibraryHeights(*projector); });
  const int differ = Disagreements(library, heights);
  state.counters["threads"] = Threads(iThreads);
  state.counters["queries_per_s"] = benchmark::Counter(kQueries, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["agree"] = differ == 0 ? 1 : 0;
  state.counters["differing_queries"] = differ;
  if (differ != 0) state.SkipWithError("outputs disagree: no ratio");
}

// ---- clash --------------------------------------------------------------------------------

struct ClashScene {
  rpl::SharedPtr<VELPolyMeshImpl> m_Lower, m_Upper;
  VELPolyBodyBVHTreeSet m_First{1}, m_Second{1};
};

ClashScene& Scene(int iLiftMicrometres) {
  static std::map<int, std::unique_ptr<ClashScene>> scenes;
  std::unique_ptr<ClashScene>& scene = scenes[iLiftMicrometres];
  if (scene) return *scene;
  scene = std::make_unique<ClashScene>();
  scene->m_Lower = WavySheets(224, 1, 0.0);  // 100,352 triangles
  scene->m_Upper = WavySheets(224, 1, 0.0);
  std::vector<int> ids;
  scene->m_Upper->GetVertexIds(ids);
  for (int v : ids) {
    VELMathPoint p;
    scene->m_Upper->GetVertexPosition(v, p);
    scene->m_Upper->SetVertexPosition(v, {p.x, p.y, p.z + iLiftMicrometres * 1e-3});
  }
  rpl::SharedPtr<VELPolyBody> lower = VELPolyBody::NewNative(false), upper = VELPolyBody::NewNative(false);
  lower->MakeFace(*scene->m_Lower);
  upper->MakeFace(*scene->m_Upper);
  scene->m_First.AddPolyBody(1, lower.Get(), nullptr, 0);
  scene->m_Second.AddPolyBody(2, upper.Get(), nullptr, 0);
  return *scene;
}

bool Touches(int iLiftMicrometres) { return iLiftMicrometres * 1e-3 <= VELGetDefaultTolerance().GetLength(); }

void BM_LibraryClash(benchmark::State& state, int iLiftMicrometres) {
  ClashScene& scene = Scene(iLiftMicrometres);
  int clashes = 0;
  for (auto _ : state) {
    VELPolyInterfClashOper clash(VELGetDefaultTolerance());
    clash.SetStopAtFirstInterference(true);
    clash.SetStopAtFirstClash(true);
    clash.SetOperands(&scene.m_First, &scene.m_Second);
    clash.Run();
    clashes = clash.GetClashes()->Size();
  }
  state.counters["clash"] = clashes;
  if ((clashes > 0) != Touches(iLiftMicrometres)) state.SkipWithError("wrong answer");
}

void BM_OneTraversal(benchmark::State& state, int iLiftMicrometres) {
  ClashScene& scene = Scene(iLiftMicrometres);
  const VELPolyBodyBVHTree& tree = *scene.m_First.GetTree(1);
  for (auto _ : state) {
    double sum = 0.0;
    std::vector<int> stack{0};
    while (!stack.empty()) {
      const VELPolyBodyBVHTree::Node& node = tree.GetNodes()[stack.back()];
      stack.pop_back();
      sum += node.m_High[2] - node.m_Low[2];
      if (!node.IsLeaf()) {
        stack.push_back(node.m_Right);
        stack.push_back(node.m_Left);
      } else {
        for (int k = node.m_Begin; k < node.m_End; ++k) sum += tree.GetTriangles()[tree.GetOrder()[k]].m_Corners[0].z;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_CgalClash(benchmark::State& state, int iLiftMicrometres) {
  ClashScene& scene = Scene(iLiftMicrometres);
  const std::vector<Triangle3> lower = vel::bench::CgalTriangleSoupOf<Triangle3>(*scene.m_Lower), upper = vel::bench::CgalTriangleSoupOf<Triangle3>(*scene.m_Upper);
  Tree tree(upper.begin(), upper.end());
  tree.build();
  bool touching = false;
  for (auto _ : state) {
    touching = false;
    for (const Triangle3& t : lower)
      if (tree.do_intersect(t)) {
        touching = true;
        break;
      }
  }
  state.counters["clash"] = touching ? 1 : 0;
  // CGAL's loop tests crossing, not distance: it agrees with the clash only when apart.
  if (touching || Touches(iLiftMicrometres)) state.SkipWithError("not comparable: the sheets touch");
}

}  // namespace

// Names follow "<workload>/<engine>/<arguments>" so that the report pairs each baseline with the
// library on the same arguments (triangles/queries/threads, or triangles/lift in um).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int threads : {1, 0}) {
    const std::string args = "1000000/1000000/" + std::to_string(threads);
    benchmark::RegisterBenchmark(("Projection/veltor/" + args).c_str(), BM_LibraryProjection, threads)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark(("Projection/cgal/" + args).c_str(), BM_CgalRayProjection, threads)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  }
  benchmark::RegisterBenchmark("ProjectionBuild/veltor/1000000", BM_LibraryProjectionBuild)
      ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
  for (int lift : {1000, 100, 10, 0}) {
    const std::string args = "100352/" + std::to_string(lift);
    benchmark::RegisterBenchmark(("Clash/veltor/" + args).c_str(), BM_LibraryClash, lift)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("Clash/traversal/" + args).c_str(), BM_OneTraversal, lift)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("Clash/cgal/" + args).c_str(), BM_CgalClash, lift)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
