// The body Boolean (union) of two overlapping UV spheres (radius 50 mm, the second shifted by
// 20 mm along x and turned a little so that no vertex falls on the other surface), of about
// 10^3, 10^4, 10^5 and 10^6 triangles each, against CGAL's own
// Polygon_mesh_processing::corefine_and_compute_union on Surface_mesh copies of the same spheres
// in the same run. The library's time includes what it adds around the corefinement: reading the
// bodies, checking both operands (closed, manifold, free of self-intersection, outward) and the
// result, and writing the result body; CGAL's time excludes copying its input meshes (it changes
// them).
// "Concurrent": eight threads each run one Boolean of their own on the 10^4 spheres against one
// Boolean alone (`s_per_boolean` is the wall time per Boolean).
// How the outputs are checked, after the timed loop: `agree` is 1 when the library's result has
// the triangle count of CGAL's result and a volume equal to it within 1e-9 relative; a ratio
// counts only where `agree` is 1.
// Machine: a shared machine; Google Benchmark prints the CPU count and load average, and only the
// ratio within one run counts.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "body/VELPolyBody.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyBoolean.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;

/// Rings of the spheres: 4 R (R - 1) triangles, about 10^3, 10^4, 10^5 and 10^6.
constexpr int kRings[4] = {16, 50, 158, 500};

struct Operands {
  rpl::SharedPtr<VELPolyBody> m_A, m_B;
  SurfaceMesh m_MeshA, m_MeshB;
  std::size_t m_Triangles = 0;
};

/// A UV sphere of radius 50 around (iShift, 0, 0), its segments turned by iTurn radians.
void AddSphere(int iRings, double iShift, double iTurn, rpl::SharedPtr<VELPolyBody>& oBody, SurfaceMesh& oMesh) {
  const double radius = 50.0;
  const int segments = 2 * iRings;
  std::vector<VELMathPoint> points{{iShift, 0, -radius}};
  for (int r = 1; r < iRings; ++r) {
    const double phi = M_PI * r / iRings - M_PI / 2;
    for (int s = 0; s < segments; ++s) {
      const double theta = 2 * M_PI * s / segments + iTurn;
      points.push_back({iShift + radius * std::cos(phi) * std::cos(theta), radius * std::cos(phi) * std::sin(theta),
                        radius * std::sin(phi)});
    }
  }
  points.push_back({iShift, 0, radius});
  const int top = static_cast<int>(points.size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  std::vector<std::array<int, 3>> triangles;
  for (int s = 0; s < segments; ++s) triangles.push_back({0, at(1, s + 1), at(1, s)});
  for (int r = 1; r + 1 < iRings; ++r)
    for (int s = 0; s < segments; ++s) {
      triangles.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      triangles.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  for (int s = 0; s < segments; ++s) triangles.push_back({top, at(iRings - 1, s), at(iRings - 1, s + 1)});
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<int> ids(points.size());
  std::vector<SurfaceMesh::Vertex_index> vertices;
  for (std::size_t v = 0; v < points.size(); ++v) {
    mesh->AddVertex(points[v], ids[v]);
    vertices.push_back(oMesh.add_vertex(Kernel::Point_3(points[v].x, points[v].y, points[v].z)));
  }
  for (const std::array<int, 3>& t : triangles) {
    int id = 0;
    mesh->AddTriangle(ids[t[0]], ids[t[1]], ids[t[2]], id);
    oMesh.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
  }
  oBody = VELPolyBody::NewNative(false);
  oBody->MakeFace(*mesh);
  Poly::SetSolidType(*oBody);
}

const Operands& CachedOperands(int iSize) {
  static std::map<int, Operands> cache;
  auto found = cache.find(iSize);
  if (found == cache.end()) {
    Operands& o = cache[iSize];
    AddSphere(kRings[iSize], 0.0, 0.0, o.m_A, o.m_MeshA);
    AddSphere(kRings[iSize], 20.0, 0.37 / kRings[iSize], o.m_B, o.m_MeshB);
    o.m_Triangles = o.m_MeshA.number_of_faces();
    found = cache.find(iSize);
  }
  return found->second;
}

rpl::SharedPtr<VELPolyBody> Unite(const Operands& iOperands) {
  VELPolyBodyBoolean oper;
  oper.AddOperand(*iOperands.m_A);
  oper.AddOperand(*iOperands.m_B);
  if (FAILED(oper.Run())) return nullptr;
  return oper.GetResult(nullptr, VELPolyBoolean::eBooleanUnion);
}

struct Measure {
  std::size_t m_Triangles = 0;
  double m_Volume = 0.0;
};

Measure CgalUnion(const Operands& iOperands) {
  SurfaceMesh a = iOperands.m_MeshA, b = iOperands.m_MeshB, out;
  Measure m;
  if (!CGAL::Polygon_mesh_processing::corefine_and_compute_union(a, b, out)) return m;
  m.m_Triangles = out.number_of_faces();
  m.m_Volume = CGAL::Polygon_mesh_processing::volume(out);
  return m;
}

Measure MeasureBody(const rpl::SharedPtr<VELPolyBody>& iBody) {
  Measure m;
  if (!iBody || iBody->GetNbFaces() != 1) return m;
  const VELIPolySurface& mesh = *iBody->GetFace(0)->GetSurface();
  m.m_Triangles = static_cast<std::size_t>(mesh.GetNbTriangles());
  std::vector<int> ids;
  mesh.GetTriangleIds(ids);
  for (int t : ids) {
    int c[3];
    mesh.GetTriangle(t, c);
    VELMathPoint p, q, r;
    mesh.GetVertexPosition(c[0], p);
    mesh.GetVertexPosition(c[1], q);
    mesh.GetVertexPosition(c[2], r);
    m.m_Volume += (p.x * (q.y * r.z - q.z * r.y) - p.y * (q.x * r.z - q.z * r.x) + p.z * (q.x * r.y - q.y * r.x)) / 6.0;
  }
  return m;
}

void Report(benchmark::State& state, const Operands& iOperands, const Measure& iMine) {
  const Measure cgal = CgalUnion(iOperands);
  state.counters["triangles"] = static_cast<double>(2 * iOperands.m_Triangles);
  state.counters["agree"] = iMine.m_Triangles == cgal.m_Triangles &&
                            std::abs(iMine.m_Volume - cgal.m_Volume) <= 1e-9 * std::abs(cgal.m_Volume);
}

void BM_UnionLibrary(benchmark::State& state) {
  const Operands& operands = CachedOperands(static_cast<int>(state.range(0)));
  rpl::SharedPtr<VELPolyBody> result;
  for (auto _ : state) {
    result = Unite(operands);
    benchmark::DoNotOptimize(result.Get());
  }
  Report(state, operands, MeasureBody(result));
}

void BM_UnionCgal(benchmark::State& state) {
  const Operands& operands = CachedOperands(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    SurfaceMesh a = operands.m_MeshA, b = operands.m_MeshB, out;
    state.ResumeTiming();
    benchmark::DoNotOptimize(CGAL::Polygon_mesh_processing::corefine_and_compute_union(a, b, out));
  }
  state.counters["triangles"] = static_cast<double>(2 * operands.m_Triangles);
}

void BM_Concurrent(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const Operands& operands = CachedOperands(1);
  std::vector<rpl::SharedPtr<VELPolyBody>> results(static_cast<std::size_t>(threads));
  for (auto _ : state) {
    std::vector<std::thread> workers;
    // Each worker writes its own slot of results; the operands are only read.
    for (int k = 0; k < threads; ++k) workers.emplace_back([&, k] { results[static_cast<std::size_t>(k)] = Unite(operands); });
    for (std::thread& worker : workers) worker.join();
  }
  bool agree = true;
  const Measure first = MeasureBody(results[0]);
  for (const rpl::SharedPtr<VELPolyBody>& result : results) {
    const Measure m = MeasureBody(result);
    agree = agree && m.m_Triangles == first.m_Triangles && m.m_Volume == first.m_Volume;
  }
  Report(state, operands, first);
  state.counters["agree"] = agree && state.counters["agree"] != 0.0;
  state.counters["s_per_boolean"] = benchmark::Counter(
      static_cast<double>(threads), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_UnionLibrary)->Name("BodyUnion/veltor")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_UnionCgal)->Name("BodyUnion/cgal")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Concurrent)->Name("BodyUnionConcurrent/veltor")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
