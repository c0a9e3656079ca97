// The split of a mesh along a 2D polygon (VELTORSplitAlong2DPoly::Run: candidates, disjoint
// batches, one exact Boolean per batch, ownership, triangulation, lifting, weld, sliver removal)
// against the raw 2D Boolean on the same batches (the operation-2 clip of each batch's triangles
// by the zone, nothing else), in the same run; and eight concurrent runs on one shared mesh
// against one run.
// Workloads: a wavy grid sheet of 10^4 to 10^6 triangles over [0, 100]^2; zone polygons of 10^2
// to 10^4 vertices that cover none of it (a ring around the sheet: every triangle a candidate),
// part of it (a wavy disc in the middle) or all of it (a square beyond it, its sides subdivided).
// Agreement: the result's projected area must equal the Boolean's area within 1e-4 times the
// zone's perimeter plus 1e-9 of the sheet's area (what the weld and the sliver removal may take);
// the counter "agree" is 1 when it does, and a ratio is worth reading only then.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "VELTORDisjointTriangleBatches.h"
#include "VELTORSplitAlong2DPoly.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "common/BenchWorkloads.h"
#include "exact/VELPolyExactArithmetic.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

constexpr double kSheetSide = 100.0;

enum Cover { eNone = 0, ePart = 1, eAll = 2 };

struct Workload {
  rpl::SharedPtr<VELPolyMeshImpl> m_Mesh;
  std::unique_ptr<VELPolyPolygon2D> m_Zone;
  double m_ZonePerimeter = 0;
};

rpl::SharedPtr<VELPolyMeshImpl> BuildSheet(int iTriangles) {
  const int cells = std::max(1, static_cast<int>(std::lround(std::sqrt(iTriangles / 2.0))));
  const double step = kSheetSide / cells;
  auto mesh = VELPolyMeshImpl::New();
  int id = 0;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i)
      mesh->AddVertex({i * step, j * step, 2.0 * std::sin(0.1 * i * step) * std::cos(0.07 * j * step)}, id);
  auto vertex = [cells](int i, int j) { return j * (cells + 1) + i + 1; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      mesh->AddTriangle(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), id);
      mesh->AddTriangle(vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), id);
    }
  return mesh;
}

// A square of side iSide centred on the sheet, its sides cut into iVertices / 4 pieces.
std::vector<VELMathPoint2D> Square(double iSide, int iVertices, bool iClockwise) {
  const int perSide = std::max(1, iVertices / 4);
  const double c = kSheetSide / 2, h = iSide / 2;
  const VELMathPoint2D corners[4] = {{c - h, c - h}, {c + h, c - h}, {c + h, c + h}, {c - h, c + h}};
  std::vector<VELMathPoint2D> loop;
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < perSide; ++k) {
      const VELMathPoint2D& a = corners[s];
      const VELMathPoint2D& b = corners[(s + 1) % 4];
      const double t = double(k) / perSide;
      loop.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    }
  if (iClockwise) std::reverse(loop.begin(), loop.end());
  return loop;
}

double Perimeter(const std::vector<std::vector<VELMathPoint2D>>& iLoops) {
  double length = 0;
  for (const auto& l : iLoops)
    for (std::size_t k = 0; k < l.size(); ++k)
      length += std::hypot(l[(k + 1) % l.size()].x - l[k].x, l[(k + 1) % l.size()].y - l[k].y);
  return length;
}

Workload& GetWorkload(int iTriangles, int iVertices, int iCover) {
  static std::map<std::tuple<int, int, int>, Workload> cache;
  Workload& w = cache[{iTriangles, iVertices, iCover}];
  if (w.m_Mesh) return w;
  w.m_Mesh = BuildSheet(iTriangles);
  std::vector<std::vector<VELMathPoint2D>> loops;
  if (iCover == eNone) {
    loops = {Square(kSheetSide + 20, iVertices / 2, false), Square(kSheetSide + 10, iVertices / 2, true)};
  } else if (iCover == ePart) {
    std::vector<VELMathPoint2D> disc = vel::bench::BuildWavyContour(iVertices, 30.0, 3.0, 12.0);
    for (auto& p : disc) p = VELMathPoint2D(p.x + kSheetSide / 2, p.y + kSheetSide / 2);
    loops = {disc};
  } else {
    loops = {Square(kSheetSide + 10, iVertices, false)};
  }
  w.m_Zone = std::make_unique<VELPolyPolygon2D>();
  vel::bench::AddFaceFromLoops(*w.m_Zone, loops);
  w.m_ZonePerimeter = Perimeter(loops);
  return w;
}

// The baseline: the raw Boolean (operation 2) of each batch's triangles by the zone, on the
// batches the operator makes; returns the clipped area.
double RunRawBoolean(const VELIPolyMesh& iMesh, const VELPolyPolygon2D& iZone) {
  VELMathBox2D zoneBox;
  Poly::ComputeBoundingBox(iZone, zoneBox);
  std::vector<std::array<VELMathPoint2D, 3>> triangles;
  VELMathBox2D box;
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(iMesh, hr)) {
    std::array<VELMathPoint2D, 3> p;
    VELMathBox2D b;
    for (int k = 0; k < 3; ++k) b.AddInside(p[k] = VELMathPoint2D(t.m_Positions[k].x, t.m_Positions[k].y));
    if (!b.IsIntersecting(zoneBox, 0.0)) continue;
    box.AddInside(b);
    triangles.push_back(p);
  }
  double area = 0;
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  for (const auto& batch : BuildDisjointTriangleBatches(triangles, box)) {
    VELPolyPolygon2D pieces;
    for (std::size_t t : batch) {
      std::vector<VELPolyVertex2D*> loop(3, nullptr);
      for (int k = 0; k < 3; ++k) pieces.AddVertex(triangles[t][k], loop[k]);
      VELPolyFace2D* face = nullptr;
      pieces.AddFace(loop, face);
    }
    VELPolyBooleanOper2D boolean(&arithmetic);
    VELPolyBooleanOper2DBase::Observer observer;  // the same exact run with membership as the operator's
    boolean.Set(&pieces, 0);
    boolean.AddOperand(1, iZone);
    if (FAILED(boolean.Run(VELPolyBooleanOper2DBase::eBooleanInside, &observer))) return -1.0;
    area += Poly::GetArea(pieces);
  }
  return area;
}

double ProjectedArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(iMesh, hr)) {
    const auto& p = t.m_Positions;
    area += 0.5 * std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
  }
  return area;
}

void SetCounters(benchmark::State& ioState, const Workload& iWorkload, double iArea, double iReference) {
  const double tolerance = 1e-4 * iWorkload.m_ZonePerimeter + 1e-9 * kSheetSide * kSheetSide;
  ioState.counters["triangles"] = iWorkload.m_Mesh->GetNbTriangles();
  ioState.counters["zone_vertices"] = iWorkload.m_Zone->GetNbVertices();
  ioState.counters["area"] = iArea;
  ioState.counters["agree"] = (iReference >= 0 && std::fabs(iArea - iReference) <= tolerance) ? 1 : 0;
}

void BM_SplitAlong2DPoly(benchmark::State& ioState) {
  Workload& w = GetWorkload(int(ioState.range(0)), int(ioState.range(1)), int(ioState.range(2)));
  VELRPLOutputCapture quiet;
  double area = 0;
  for (auto _ : ioState) {
    auto result = VELTORSplitAlong2DPoly().Run(*w.m_Mesh, *w.m_Zone, false);
    area = ProjectedArea(*result);
    benchmark::DoNotOptimize(result);
  }
  SetCounters(ioState, w, area, RunRawBoolean(*w.m_Mesh, *w.m_Zone));
}

void BM_RawBooleanOnSameBatches(benchmark::State& ioState) {
  Workload& w = GetWorkload(int(ioState.range(0)), int(ioState.range(1)), int(ioState.range(2)));
  double area = 0;
  for (auto _ : ioState) area = RunRawBoolean(*w.m_Mesh, *w.m_Zone);
  VELRPLOutputCapture quiet;
  SetCounters(ioState, w, area, ProjectedArea(*VELTORSplitAlong2DPoly().Run(*w.m_Mesh, *w.m_Zone, false)));
}

// Eight runs at once on one shared mesh and zone; compare with BM_SplitAlong2DPoly of the same
// case: the speed-up is 8 x (one run's time) / (this time). Agreement: every run's area equals
// the serial one exactly.
void BM_SplitAlong2DPolyEightConcurrent(benchmark::State& ioState) {
  constexpr int kRuns = 8;
  Workload& w = GetWorkload(int(ioState.range(0)), int(ioState.range(1)), int(ioState.range(2)));
  VELRPLOutputCapture quiet;
  const double serial = ProjectedArea(*VELTORSplitAlong2DPoly().Run(*w.m_Mesh, *w.m_Zone, false));
  std::atomic<int> disagreements{0};
  for (auto _ : ioState) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
      threads.emplace_back([&] {
        if (ProjectedArea(*VELTORSplitAlong2DPoly().Run(*w.m_Mesh, *w.m_Zone, false)) != serial) ++disagreements;
      });
    for (auto& t : threads) t.join();
  }
  ioState.counters["triangles"] = w.m_Mesh->GetNbTriangles();
  ioState.counters["zone_vertices"] = w.m_Zone->GetNbVertices();
  ioState.counters["agree"] = disagreements.load() == 0 ? 1 : 0;
}

void Ladder(benchmark::internal::Benchmark* ioBench) {
  for (int cover : {eNone, ePart, eAll}) {
    for (int triangles : {10000, 100000}) ioBench->Args({triangles, 100, cover});
    ioBench->Args({10000, 1000, cover});
    ioBench->Args({10000, 10000, cover});
    ioBench->Args({1000000, 100, cover});
  }
  ioBench->Unit(benchmark::kMillisecond)->Iterations(1);
}

void ConcurrentLadder(benchmark::internal::Benchmark* ioBench) {
  ioBench->Args({100000, 100, ePart})->Args({10000, 1000, ePart})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_SplitAlong2DPoly)->Apply(Ladder);
BENCHMARK(BM_RawBooleanOnSameBatches)->Apply(Ladder);
BENCHMARK(BM_SplitAlong2DPoly)->Name("BM_SplitAlong2DPolyOneRun")->Apply(ConcurrentLadder);
BENCHMARK(BM_SplitAlong2DPolyEightConcurrent)->Apply(ConcurrentLadder);
BENCHMARK_MAIN();
