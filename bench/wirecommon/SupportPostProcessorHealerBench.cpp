// The post-processing healer on a closed mesh of about 10^5 triangles holding 10^3 slivers.
//
// Workload: a closed box of n x n unit cells on top and bottom (walls of n cells per side,
// n = 158: 101,120 triangles) whose top cells, one in every 25, have a sliver: the cell's
// triangle (a, b, c) is cut at a vertex s lying 1e-7 from the diagonal a-c towards b, and the
// gap between the diagonal and the cut is filled by the flat triangle (a, s, c) (a T-junction
// closed by a needle of height 1e-7): 999 slivers, 103,118 triangles.
//
// Engines, on copies of the same mesh in the same run, each on one thread:
// - "veltor": VELTORSupportPostProcessorHealer::Run, its trace lines sent to a sink that drops
//   them (their formatting is timed: it is part of the run);
// - "cgal": CGAL's experimental::remove_almost_degenerate_faces on a Surface_mesh built from the
//   same mesh (the build is timed), caps being triangles with an angle over 179 degrees, flipped
//   when their height is at most 1e-6, as the healer's threshold.
//
// How the outputs are checked, after the timed loop, by code of this file: `flat_left` counts the
// triangles with a bar or a height at most 1e-6 (VELPolyTriangleUtil), `closed` is 1 when every
// edge is used twice in opposite directions, `volume_error` is the change of the enclosed volume
// (the slivers lie in the top's plane, so a sound healing keeps it). An output is valid when
// flat_left = 0, closed = 1 and |volume_error| < 1e-9. `veltor_over_cgal`, on CGAL's row, is the
// healer's thread CPU time over CGAL's, reported only when both outputs are valid (else -1).
//
// Machine: a shared machine (Google Benchmark prints the CPU count and load average); the ratio
// within one run is what counts.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <ctime>
#include <map>
#include <vector>

#include "VELTORSupportPostProcessor.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "stream/VELRPLOutput.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
namespace PMP = CGAL::Polygon_mesh_processing;

constexpr int kCells = 158;
constexpr int kSliverEvery = 25;
constexpr double kSliverOffset = 1e-7;
constexpr double kFlat = VELTORSupportPostProcessorHealer::kFlatness;

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// The closed box with its slivers (see the file comment).
rpl::SharedPtr<VELPolyMeshImpl> BuildWorkload() {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  const int side = kCells + 1;
  std::vector<int> top(side * side), bottom(side * side);
  for (int level = 0; level < 2; ++level)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) mesh->AddVertex({double(i), double(j), double(level)}, (level ? top : bottom)[j * side + i]);
  int t = 0, cell = 0;
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i, ++cell) {
      const int k = j * side + i;
      const int a = top[k], b = top[k + 1], c = top[k + side + 1], d = top[k + side];
      if (cell % kSliverEvery == 0) {
        int s = 0;
        const double e = kSliverOffset / std::sqrt(2.0);
        mesh->AddVertex({i + 0.5 + e, j + 0.5 - e, 1.0}, s);
        mesh->AddTriangle(a, b, s, t);
        mesh->AddTriangle(s, b, c, t);
        mesh->AddTriangle(a, s, c, t);
      } else {
        mesh->AddTriangle(a, b, c, t);
      }
      mesh->AddTriangle(a, c, d, t);
      const int p = bottom[k], q = bottom[k + 1], r = bottom[k + side + 1], u = bottom[k + side];
      mesh->AddTriangle(p, r, q, t);
      mesh->AddTriangle(p, u, r, t);
    }
  // Walls: the border of the bottom grid to the border of the top, outward.
  const auto wall = [&](int iFrom, int iStep) {
    for (int n = 0; n < kCells; ++n) {
      const int p = bottom[iFrom + n * iStep], q = bottom[iFrom + (n + 1) * iStep];
      const int pt = top[iFrom + n * iStep], qt = top[iFrom + (n + 1) * iStep];
      mesh->AddTriangle(p, q, qt, t);
      mesh->AddTriangle(p, qt, pt, t);
    }
  };
  wall(0, 1);                              // y = 0, x rising
  wall(kCells, side);                      // x = n, y rising
  wall(side * side - 1, -1);               // y = n, x falling
  wall(kCells * side, -side);              // x = 0, y falling
  return mesh;
}

const VELPolyMeshImpl& Workload() {
  static const rpl::SharedPtr<VELPolyMeshImpl> mesh = BuildWorkload();
  return *mesh;
}

struct Quality {
  int m_FlatLeft = 0;
  bool m_Closed = false;
  double m_Volume = 0.0;
};

/// The volume is summed about the box's centre in long double, so that its rounding stays far under
/// the 1e-9 it is checked to.
Quality Measure(const std::vector<std::array<VELMathPoint, 3>>& iTriangles, const std::vector<std::array<int, 3>>& iIds) {
  Quality quality;
  const VELMathPoint centre(kCells / 2.0, kCells / 2.0, 0.5);
  long double volume = 0.0L;
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t i = 0; i < iTriangles.size(); ++i) {
    const auto& p = iTriangles[i];
    double lengths[3], height = 0, cosines[3];
    int r = 0;
    VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(p[0], p[1], p[2], lengths, height, r, cosines);
    quality.m_FlatLeft += std::min({lengths[0], lengths[1], lengths[2], height}) <= kFlat;
    const VELMathVector a = p[0] - centre, b = p[1] - centre, c = p[2] - centre;
    volume += (static_cast<long double>(a.x) * (static_cast<long double>(b.y) * c.z - static_cast<long double>(b.z) * c.y) +
               static_cast<long double>(a.y) * (static_cast<long double>(b.z) * c.x - static_cast<long double>(b.x) * c.z) +
               static_cast<long double>(a.z) * (static_cast<long double>(b.x) * c.y - static_cast<long double>(b.y) * c.x)) /
              6.0L;
    for (int k = 0; k < 3; ++k) ++directed[{iIds[i][k], iIds[i][(k + 1) % 3]}];
  }
  quality.m_Volume = static_cast<double>(volume);
  quality.m_Closed = true;
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    if (count != 1 || back == directed.end() || back->second != 1) quality.m_Closed = false;
  }
  return quality;
}

Quality Measure(const VELIPolySurface& iMesh) {
  std::vector<std::array<VELMathPoint, 3>> triangles;
  std::vector<std::array<int, 3>> ids;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> c{};
    iMesh.GetTriangle(t, c);
    ids.push_back(c);
    triangles.push_back({iMesh.GetVertexPositionConstLayer()->GetPosition(c[0]),
                         iMesh.GetVertexPositionConstLayer()->GetPosition(c[1]),
                         iMesh.GetVertexPositionConstLayer()->GetPosition(c[2])});
  }
  return Measure(triangles, ids);
}

Quality Measure(const SurfaceMesh& iMesh) {
  std::vector<std::array<VELMathPoint, 3>> triangles;
  std::vector<std::array<int, 3>> ids;
  for (SurfaceMesh::Face_index f : iMesh.faces()) {
    std::array<int, 3> c{};
    std::array<VELMathPoint, 3> p;
    int k = 0;
    for (SurfaceMesh::Vertex_index v : CGAL::vertices_around_face(iMesh.halfedge(f), iMesh)) {
      if (k == 3) break;
      const Point3& q = iMesh.point(v);
      c[k] = static_cast<int>(v);
      p[k++] = VELMathPoint(q.x(), q.y(), q.z());
    }
    ids.push_back(c);
    triangles.push_back(p);
  }
  return Measure(triangles, ids);
}

bool IsValid(const Quality& iQuality, double iVolume) {
  return iQuality.m_FlatLeft == 0 && iQuality.m_Closed && std::fabs(iQuality.m_Volume - iVolume) < 1e-9;
}

void Report(benchmark::State& state, const Quality& iQuality, double iVolume) {
  state.counters["triangles_in"] = Workload().GetNbTriangles();
  state.counters["flat_left"] = iQuality.m_FlatLeft;
  state.counters["closed"] = iQuality.m_Closed ? 1 : 0;
  state.counters["volume_error"] = iQuality.m_Volume - iVolume;
}

struct HealerRun {
  double m_Seconds = -1.0;
  bool m_Valid = false;
};
HealerRun& LastHealerRun() {
  static HealerRun run;
  return run;
}

void BM_Healer(benchmark::State& state) {
  const Quality before = Measure(Workload());
  rpl::SharedPtr<VELPolyMeshImpl> mesh;
  double seconds = 0.0;
  long code = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = VELPolyMeshImpl::New();
    VELPolyMeshCopier::Copy(Workload(), *mesh, nullptr, nullptr, true);
    VELRPLOutput::GetOut().SetSink([](std::string_view) {});
    state.ResumeTiming();
    const double start = ThreadSeconds();
    code = VELTORSupportPostProcessorHealer().Run(*mesh);
    seconds += ThreadSeconds() - start;
    state.PauseTiming();
    VELRPLOutput::GetOut().ResetSink();
    state.ResumeTiming();
  }
  const Quality after = Measure(*mesh);
  LastHealerRun() = {seconds / static_cast<double>(state.iterations()), IsValid(after, before.m_Volume)};
  Report(state, after, before.m_Volume);
  state.counters["slivers_in"] = before.m_FlatLeft;
  state.counters["code"] = static_cast<double>(code);
  state.counters["cpu_ms"] = 1e3 * LastHealerRun().m_Seconds;
}

void BM_Cgal(benchmark::State& state) {
  const Quality before = Measure(Workload());
  SurfaceMesh surface;
  double seconds = 0.0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    surface.clear();
    const VELPolyMeshImpl& input = Workload();
    std::vector<SurfaceMesh::Vertex_index> byId(static_cast<std::size_t>(input.GetMaxVertexIndex()) + 1);
    for (int v = input.GetNextVertex(0); v != 0; v = input.GetNextVertex(v)) {
      const VELMathPoint& p = input.PositionOf(v);
      byId[v] = surface.add_vertex(Point3(p.x, p.y, p.z));
    }
    for (int t = input.GetNextTriangle(0); t != 0; t = input.GetNextTriangle(t)) {
      const std::array<int, 3>& c = input.CornersOf(t);
      surface.add_face(byId[c[0]], byId[c[1]], byId[c[2]]);
    }
    PMP::experimental::remove_almost_degenerate_faces(surface, std::cos(179.0 * CGAL_PI / 180.0), 1e6, 0.0,
                                                      CGAL::parameters::flip_triangle_height_threshold(kFlat));
    surface.collect_garbage();
    seconds += ThreadSeconds() - start;
  }
  seconds /= static_cast<double>(state.iterations());
  const Quality after = Measure(surface);
  Report(state, after, before.m_Volume);
  state.counters["cpu_ms"] = 1e3 * seconds;
  const bool agree = LastHealerRun().m_Valid && IsValid(after, before.m_Volume);
  state.counters["veltor_over_cgal"] = agree && LastHealerRun().m_Seconds >= 0 ? LastHealerRun().m_Seconds / seconds : -1;
}

}  // namespace

// The healer first: CGAL's row reports the ratio.
BENCHMARK(BM_Healer)->Name("Slivers1e3In1e5/veltor")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cgal)->Name("Slivers1e3In1e5/cgal")->Unit(benchmark::kMillisecond)->Iterations(1);

// The folder's main() is Polygon2D3DBench.cpp's BENCHMARK_MAIN.
