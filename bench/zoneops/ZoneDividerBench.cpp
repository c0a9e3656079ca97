// The auto-overlapping zone divider (VELTORCZAutoOverlappingZoneDivider::Run) on folded sheets of
// about 10^5 triangles (two layers) and 10^6 triangles (three layers), facing down (clockwise in
// XY, as top zones are), against a baseline in the same run: writing the same triangles into one
// mesh with the same position-to-vertex maps and no division (the floor of the output's cost).
// Agreement, checked after the timed loop: every input triangle is in exactly one result mesh
// (the triangle counts add up to the input's), there are as many result meshes as layers (the
// fewest possible), and no result mesh's projected area exceeds the sheet's box area (each
// layer covers that box once). "agree" is 1 when all hold; "divider_over_copy" is reported only
// then (else -1).
// Memory: "peak_MB" is the process's peak resident size after the case (ru_maxrss; the 10^5
// cases run first, so a 10^6 peak includes the 10^5 workload still cached). "grid_MB" is our grid (one vector per cell, about n cells, plus one int per
// triangle and cell touched); "specified_grid_MB" is computed, not run: the grid of
// ceil(cbrt(n)^2) cells per axis, its cell entries counted with the same raster, each touched
// cell costed as a hash node (48 B) plus a std::deque's first block and map (576 B), each entry
// 4 B.
// Machine: shared by several engineers; Google Benchmark prints the CPU count and load; the
// ratio within one run is what counts.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "VELTORCZAutoOverlappingZoneDivider.h"
#include "fixtures/FoldedSheetFixture.h"
#include "mesh/VELPolyMeshImpl.h"
#include "spatial/VELKIBRaster.h"

namespace {

struct Workload {
  rpl::SharedPtr<VELPolyMeshImpl> m_Mesh;
  std::size_t m_Layers = 0;
  double m_BoxArea = 0;
};

rpl::SharedPtr<VELPolyMeshImpl> BuildMesh(const vel::fixtures::FoldedSheet& iSheet) {
  auto mesh = VELPolyMeshImpl::New();
  std::vector<int> ids(iSheet.m_Positions.size(), 0);
  for (std::size_t i = 0; i < ids.size(); ++i) mesh->AddVertex(iSheet.m_Positions[i], ids[i]);
  for (const auto& t : iSheet.m_Triangles) {
    int id = 0;
    mesh->AddTriangle(ids[t[0] - 1], ids[t[1] - 1], ids[t[2] - 1], id);
  }
  return mesh;
}

const Workload& GetWorkload(int iSize) {
  static std::map<int, Workload> cache;
  auto it = cache.find(iSize);
  if (it != cache.end()) return it->second;
  Workload w;
  const bool large = iSize >= 1000000;
  const int cellsU = large ? 1002 : 250;
  const int cellsY = large ? 500 : 200;
  const std::vector<int> folds = large ? std::vector<int>{334, 668} : std::vector<int>{125};
  const vel::fixtures::FoldedSheet s = vel::fixtures::BuildFoldedSheet(cellsU, cellsY, folds, true);
  w.m_Mesh = BuildMesh(s);
  w.m_Layers = folds.size() + 1;
  const double width = static_cast<double>(cellsU / w.m_Layers) * vel::fixtures::kFoldedSheetCell;
  w.m_BoxArea = width * cellsY * vel::fixtures::kFoldedSheetCell;
  return cache.emplace(iSize, std::move(w)).first->second;
}

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ProjectedArea(const VELIPolyMesh& iMesh) {
  double area = 0;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    area += std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x)) / 2.0;
  }
  return area;
}

// Entries and cells of a grid of k x k cells over the mesh's box (inflated as the divider does).
void CountGrid(const VELIPolyMesh& iMesh, int iK, double& oEntries, double& oCells) {
  VELMathBox box;
  iMesh.GetBoundingBox(box);
  box.Inflate(0.001);
  const double dx = box.GetHigh().x - box.GetLow().x;
  const double dy = box.GetHigh().y - box.GetLow().y;
  const VELKIBRaster raster(box.GetLow().x, box.GetLow().y, dx / iK, dy / iK, iK, iK, 0.0001);
  std::vector<int> spans;
  oEntries = 0;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    int rows[2] = {100000, -100000};
    oEntries += raster.GetPixelsImpactedByTriangle({p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}, rows, spans);
  }
  oCells = std::min(oEntries, static_cast<double>(iK) * iK);
}

// Baseline: the divider's output written into one mesh, without any division.
rpl::SharedPtr<VELPolyMeshImpl> CopyThroughVertexMap(const VELIPolyMesh& iMesh) {
  auto out = VELPolyMeshImpl::New();
  std::map<std::array<double, 3>, int> ids;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    int w[3];
    for (int k = 0; k < 3; ++k) {
      VELMathPoint p;
      iMesh.GetVertexPosition(v[k], p);
      auto [it, added] = ids.emplace(std::array<double, 3>{p.x, p.y, p.z}, -1);
      if (added) out->AddVertex(p, it->second);
      w[k] = it->second;
    }
    int id = 0;
    out->AddTriangle(w[0], w[1], w[2], id);
  }
  return out;
}

std::map<int, double> g_CopySeconds;

void BM_CopyBaseline(benchmark::State& ioState) {
  const Workload& w = GetWorkload(static_cast<int>(ioState.range(0)));
  int triangles = 0;
  for (auto _ : ioState) {
    const auto start = std::chrono::steady_clock::now();
    auto out = CopyThroughVertexMap(*w.m_Mesh);
    g_CopySeconds[static_cast<int>(ioState.range(0))] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    triangles = out->GetNbTriangles();
    benchmark::DoNotOptimize(out.Get());
  }
  ioState.counters["triangles"] = triangles;
  ioState.counters["peak_MB"] = PeakMB();
}

void BM_Divider(benchmark::State& ioState) {
  const int size = static_cast<int>(ioState.range(0));
  const Workload& w = GetWorkload(size);
  std::deque<rpl::SharedPtr<VELIPolyMesh>> result;
  int code = 0;
  double seconds = 0;
  for (auto _ : ioState) {
    const auto start = std::chrono::steady_clock::now();
    VELTORCZAutoOverlappingZoneDivider divider(w.m_Mesh.Get());
    code = divider.Run();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result = divider.GetResult();
  }
  const int n = w.m_Mesh->GetNbTriangles();
  int placed = 0;
  bool areaOk = true;
  for (const auto& m : result) {
    placed += m->GetNbTriangles();
    areaOk = areaOk && ProjectedArea(*m) <= w.m_BoxArea * (1.0 + 1e-12);
  }
  const bool agree = code == 0 && placed == n && result.size() == w.m_Layers && areaOk;
  double entries = 0;
  double cells = 0;
  const int k = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  CountGrid(*w.m_Mesh, k, entries, cells);
  const double ours = (static_cast<double>(k) * k * 24.0 + entries * 4.0) / (1024.0 * 1024.0);
  const int specifiedK = static_cast<int>(std::ceil(std::pow(std::cbrt(static_cast<double>(n)), 2.0)));
  CountGrid(*w.m_Mesh, specifiedK, entries, cells);
  const double specified = (cells * (48.0 + 576.0) + entries * 4.0) / (1024.0 * 1024.0);
  ioState.counters["triangles"] = n;
  ioState.counters["meshes"] = static_cast<double>(result.size());
  ioState.counters["code"] = code;
  ioState.counters["agree"] = agree ? 1 : 0;
  ioState.counters["peak_MB"] = PeakMB();
  ioState.counters["grid_MB"] = ours;
  ioState.counters["specified_grid_MB"] = specified;
  const auto copy = g_CopySeconds.find(size);
  ioState.counters["divider_over_copy"] = (agree && copy != g_CopySeconds.end()) ? seconds / copy->second : -1.0;
}

}  // namespace

// Size by size, the baseline first, so that each peak is that of its own size.
BENCHMARK(BM_CopyBaseline)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Divider)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBaseline)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Divider)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
