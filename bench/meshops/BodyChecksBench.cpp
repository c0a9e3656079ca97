// The body checks and the join's weld on closed UV spheres (radius 50 mm) of about 10^4, 10^5
// and 10^6 triangles, each against a baseline on the same input in the same run:
// - "SelfIntersect": VELPolyBodySelfIntersector::Check (all threads, and 1 thread) against CGAL's
//   Polygon_mesh_processing::does_self_intersect (serial) on a Surface_mesh of the same sphere;
//   the library's time includes reading the body into its soup, CGAL's excludes building the
//   Surface_mesh. Run on the clean sphere (argument 0) and on the sphere pierced by a small box
//   (argument 1).
// - "FullCheck": VELPolyBodyGeoChecker::FullCheck (every rule) against does_self_intersect plus
//   CGAL::is_closed on the clean sphere typed solid: the checker's overhead over its dominant
//   part.
// - "Join": VELPolyBodyJoinDecimateBuilder with stitching at 1e-4 mm and merged faces, on the
//   sphere as a soup of 100 faces whose vertices are repeated in every triangle, against a plain
//   weld: a std::map from the exact coordinates to the first vertex (O(n log n)), which then
//   builds the same indexed triangles. The nearest distinct vertices of the spheres are 1e-3 mm
//   apart (at the poles), so both welds must find the same vertices.
// How the outputs are checked, after the timed loop: `agree` is 1 when the library and the
// baseline give the same answer: the same self-intersection status, the same clean verdict, or
// the same vertex and triangle counts. A ratio counts only where `agree` is 1; BenchReport pairs
// each baseline with the library by name ("<workload>/<engine>/<arguments>").
// Growth: `ns_per_triangle` tells how each cost grows (flat for linear time).
// Machine: a shared machine; Google Benchmark prints the CPU count and load average, and the
// ratio, measured within one run, is what counts.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "body/VELPolyBody.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "meshops/VELPolyBodySelfIntersector.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;

constexpr double kRadius = 50.0;
/// Rings of the three spheres: 4 R (R - 1) triangles, about 10^4, 10^5 and 10^6.
constexpr int kRings[3] = {50, 158, 500};
constexpr double kJoinTolerance = 1e-4;
constexpr int kJoinFaces = 100;

struct Sphere {
  std::vector<VELMathPoint> m_Points;
  std::vector<std::array<int, 3>> m_Triangles;  // 0-based
};

Sphere BuildSphere(int iRings, bool iPierced) {
  Sphere sphere;
  const int segments = 2 * iRings;
  sphere.m_Points.push_back({0, 0, -kRadius});
  for (int r = 1; r < iRings; ++r) {
    const double phi = M_PI * r / iRings - M_PI / 2;
    for (int s = 0; s < segments; ++s) {
      const double theta = 2 * M_PI * s / segments;
      sphere.m_Points.push_back(
          {kRadius * std::cos(phi) * std::cos(theta), kRadius * std::cos(phi) * std::sin(theta), kRadius * std::sin(phi)});
    }
  }
  sphere.m_Points.push_back({0, 0, kRadius});
  const int top = static_cast<int>(sphere.m_Points.size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) sphere.m_Triangles.push_back({0, at(1, s + 1), at(1, s)});
  for (int r = 1; r + 1 < iRings; ++r)
    for (int s = 0; s < segments; ++s) {
      sphere.m_Triangles.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      sphere.m_Triangles.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  for (int s = 0; s < segments; ++s) sphere.m_Triangles.push_back({top, at(iRings - 1, s), at(iRings - 1, s + 1)});
  if (iPierced) {
    // A closed box through the sphere's wall at +x.
    const int b = static_cast<int>(sphere.m_Points.size());
    const double x0 = kRadius - 1, x1 = kRadius + 1, h = 0.5;
    for (int k = 0; k < 8; ++k) sphere.m_Points.push_back({k & 1 ? x1 : x0, k & 2 ? h : -h, k & 4 ? h : -h});
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces) sphere.m_Triangles.push_back({b + f[0], b + f[1], b + f[2]});
  }
  return sphere;
}

const Sphere& CachedSphere(int iSize, bool iPierced) {
  static std::map<std::pair<int, bool>, Sphere> cache;
  auto found = cache.find({iSize, iPierced});
  if (found == cache.end()) found = cache.emplace(std::make_pair(iSize, iPierced), BuildSphere(kRings[iSize], iPierced)).first;
  return found->second;
}

rpl::SharedPtr<VELPolyBody> BodyOf(const Sphere& iSphere) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  mesh->Reserve(static_cast<int>(iSphere.m_Points.size()), static_cast<int>(iSphere.m_Triangles.size()));
  int id = 0;
  for (const VELMathPoint& p : iSphere.m_Points) mesh->AddVertex(p, id);
  for (const auto& t : iSphere.m_Triangles) mesh->AddTriangle(t[0] + 1, t[1] + 1, t[2] + 1, id);
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(*mesh);
  return body;
}

SurfaceMesh SurfaceOf(const Sphere& iSphere) {
  SurfaceMesh surface;
  std::vector<SurfaceMesh::Vertex_index> vertices;
  for (const VELMathPoint& p : iSphere.m_Points) vertices.push_back(surface.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
  for (const auto& t : iSphere.m_Triangles) surface.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
  return surface;
}

/// The sphere as kJoinFaces faces whose triangles each carry their own three vertices.
rpl::SharedPtr<VELPolyBody> SoupBodyOf(const Sphere& iSphere) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  const std::size_t n = iSphere.m_Triangles.size(), perFace = (n + kJoinFaces - 1) / kJoinFaces;
  for (std::size_t begin = 0; begin < n; begin += perFace) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
    int id = 0, ids[3];
    for (std::size_t t = begin; t < std::min(n, begin + perFace); ++t) {
      for (int k = 0; k < 3; ++k) mesh->AddVertex(iSphere.m_Points[iSphere.m_Triangles[t][k]], ids[k]);
      mesh->AddTriangle(ids, id);
    }
    body->MakeFace(*mesh);
  }
  return body;
}

void SetCommonCounters(benchmark::State& state, std::size_t iTriangles, double iThreads) {
  state.counters["triangles"] = static_cast<double>(iTriangles);
  state.counters["threads"] = iThreads;
  state.counters["ns_per_triangle"] =
      benchmark::Counter(static_cast<double>(iTriangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Runs iWork on all threads (iThreads 0) or on one.
template <class F>
void OnThreads(int iThreads, F&& iWork) {
  if (iThreads == 1) {
    tbb::task_arena single(1);
    single.execute(iWork);
  } else {
    iWork();
  }
}

bool CgalSelfIntersects(const Sphere& iSphere) {
  const SurfaceMesh surface = SurfaceOf(iSphere);
  return CGAL::Polygon_mesh_processing::does_self_intersect(surface);
}

// Args: size index, pierced, threads (0 = all).
void BM_SelfIntersectLibrary(benchmark::State& state) {
  const Sphere& sphere = CachedSphere(static_cast<int>(state.range(0)), state.range(1) != 0);
  const int threads = static_cast<int>(state.range(2));
  rpl::SharedPtr<VELPolyBody> body = BodyOf(sphere);
  HRESULT status = 0;
  for (auto _ : state) {
    OnThreads(threads, [&] {
      VELPolyBodySelfIntersector intersector;
      status = intersector.Check(*body);
    });
  }
  SetCommonCounters(state, sphere.m_Triangles.size(), threads == 1 ? 1 : tbb::this_task_arena::max_concurrency());
  state.counters["status"] = status;
  state.counters["agree"] = (status == VELPolyBodySelfIntersector::eSelfIntersection) == CgalSelfIntersects(sphere);
}

void BM_SelfIntersectCgal(benchmark::State& state) {
  const Sphere& sphere = CachedSphere(static_cast<int>(state.range(0)), state.range(1) != 0);
  const SurfaceMesh surface = SurfaceOf(sphere);
  bool intersects = false;
  for (auto _ : state) intersects = CGAL::Polygon_mesh_processing::does_self_intersect(surface);
  SetCommonCounters(state, sphere.m_Triangles.size(), 1);
  state.counters["status"] = intersects;
}

// Args: size index, threads (0 = all).
void BM_FullCheckLibrary(benchmark::State& state) {
  const Sphere& sphere = CachedSphere(static_cast<int>(state.range(0)), false);
  const int threads = static_cast<int>(state.range(1));
  rpl::SharedPtr<VELPolyBody> body = BodyOf(sphere);
  Poly::SetSolidType(*body);
  HRESULT result = 0;
  for (auto _ : state) {
    OnThreads(threads, [&] {
      VELPolyBodyGeoChecker checker;
      result = checker.FullCheck(*body);
    });
  }
  SetCommonCounters(state, sphere.m_Triangles.size(), threads == 1 ? 1 : tbb::this_task_arena::max_concurrency());
  const SurfaceMesh surface = SurfaceOf(sphere);
  const bool cgalClean = CGAL::is_closed(surface) && !CGAL::Polygon_mesh_processing::does_self_intersect(surface);
  state.counters["agree"] = (result == S_OK) == cgalClean;
}

void BM_FullCheckCgal(benchmark::State& state) {
  const Sphere& sphere = CachedSphere(static_cast<int>(state.range(0)), false);
  const SurfaceMesh surface = SurfaceOf(sphere);
  bool clean = false;
  for (auto _ : state) clean = CGAL::is_closed(surface) && !CGAL::Polygon_mesh_processing::does_self_intersect(surface);
  SetCommonCounters(state, sphere.m_Triangles.size(), 1);
  state.counters["clean"] = clean;
}

/// The plain weld: exact coordinates to the first vertex through a std::map, then the indexed
/// triangles on the welded vertices.
std::pair<std::size_t, std::size_t> PlainWeld(const VELPolyBody& iBody) {
  std::map<std::tuple<double, double, double>, int> first;
  std::vector<std::array<int, 3>> triangles;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface& surface = *iBody.GetFace(f)->GetSurface();
    int corners[3];
    for (int t = surface.GetNextTriangle(0); t != 0; t = surface.GetNextTriangle(t)) {
      surface.GetTriangle(t, corners);
      std::array<int, 3> welded{};
      for (int k = 0; k < 3; ++k) {
        VELMathPoint p;
        surface.GetVertexPosition(corners[k], p);
        welded[k] = first.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(first.size())).first->second;
      }
      triangles.push_back(welded);
    }
  }
  return {first.size(), triangles.size()};
}

// Args: size index.
void BM_JoinLibrary(benchmark::State& state) {
  const Sphere& sphere = CachedSphere(static_cast<int>(state.range(0)), false);
  rpl::SharedPtr<VELPolyBody> soup = SoupBodyOf(sphere);
  rpl::SharedPtr<VELPolyBody> joined;
  for (auto _ : state) {
    VELPolyBodyJoinDecimateBuilder builder;
    builder.DoStitching(true, kJoinTolerance);
    builder.DoMergeFaces(true, -1.0);
    builder.AddPolyBody(*soup);
    joined = builder.Run(nullptr, 0);
  }
  SetCommonCounters(state, sphere.m_Triangles.size(), 1);
  const std::pair<std::size_t, std::size_t> plain = PlainWeld(*soup);
  const VELIPolySurface* mesh = joined ? joined->GetFace(0)->GetSurface() : nullptr;
  state.counters["vertices"] = mesh ? mesh->GetNbVertices() : 0;
  state.counters["agree"] = mesh && static_cast<std::size_t>(mesh->GetNbVertices()) == plain.first &&
                            static_cast<std::size_t>(mesh->GetNbTriangles()) == plain.second &&
                            plain.first == sphere.m_Points.size();
}

void BM_JoinPlainWeld(benchmark::State& state) {
  const Sphere& sphere = CachedSphere(static_cast<int>(state.range(0)), false);
  rpl::SharedPtr<VELPolyBody> soup = SoupBodyOf(sphere);
  std::pair<std::size_t, std::size_t> counts;
  for (auto _ : state) counts = PlainWeld(*soup);
  SetCommonCounters(state, sphere.m_Triangles.size(), 1);
  state.counters["vertices"] = static_cast<double>(counts.first);
}

void SizeThreads(benchmark::internal::Benchmark* iBenchmark) {
  for (int size = 0; size < 3; ++size)
    for (int threads : {1, 0}) iBenchmark->Args({size, threads});
}

void SizePiercedThreads(benchmark::internal::Benchmark* iBenchmark) {
  for (int size = 0; size < 3; ++size)
    for (int pierced : {0, 1})
      for (int threads : {1, 0}) iBenchmark->Args({size, pierced, threads});
}

// The serial baselines carry the thread argument 1, so that BenchReport pairs each with the
// library's one-thread row.
void SizePiercedSerial(benchmark::internal::Benchmark* iBenchmark) {
  for (int size = 0; size < 3; ++size)
    for (int pierced : {0, 1}) iBenchmark->Args({size, pierced, 1});
}

void SizeSerial(benchmark::internal::Benchmark* iBenchmark) {
  for (int size = 0; size < 3; ++size) iBenchmark->Args({size, 1});
}

}  // namespace

BENCHMARK(BM_SelfIntersectLibrary)->Name("SelfIntersect/veltor")->Apply(SizePiercedThreads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SelfIntersectCgal)->Name("SelfIntersect/cgal")->Apply(SizePiercedSerial)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullCheckLibrary)->Name("FullCheck/veltor")->Apply(SizeThreads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullCheckCgal)->Name("FullCheck/cgal")->Apply(SizeSerial)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_JoinLibrary)->Name("Join/veltor")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_JoinPlainWeld)->Name("Join/plainweld")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
