// The manifold check of the support-zone cut pairs (NonManifoldVertexPositions: one fan test per
// vertex on the mesh's shared neighbourhood) against the body checker's topological level
// (VELPolyIsVELBodyReady level 0, whose non-manifold-vertex rule finds the same vertices among
// its other rules), in the same run.
// Workloads: a flat grid of 10^4 to 10^6 triangles whose right half keeps only the black cells
// of a checkerboard, so that every interior vertex there is a bow-tie.
// Agreement: the sorted positions found by both must be equal; the counter "agree" is 1 when
// they are, and a ratio is worth reading only then.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZonePolygonTools.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyGeoChecker.h"

namespace {

rpl::SharedPtr<VELPolyMeshImpl> BuildPinchedGrid(int iTriangles) {
  const int cells = std::max(2, static_cast<int>(std::lround(std::sqrt(iTriangles / 2.0))));
  auto mesh = VELPolyMeshImpl::New();
  int id = 0;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) mesh->AddVertex({double(i), double(j), 0.0}, id);
  auto vertex = [cells](int i, int j) { return j * (cells + 1) + i + 1; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      if (2 * i >= cells && (i + j) % 2 == 1) continue;  // a white cell of the checkerboard half
      mesh->AddTriangle(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), id);
      mesh->AddTriangle(vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), id);
    }
  return mesh;
}

bool LessPoint(const VELMathPoint& iA, const VELMathPoint& iB) {
  if (iA.x != iB.x) return iA.x < iB.x;
  if (iA.y != iB.y) return iA.y < iB.y;
  return iA.z < iB.z;
}

class VertexDefects final : public VELPolyBodyGeoCheckerObserver {
public:
  void ReportVertexPoints(const std::vector<VELMathPoint>& iPoints) override {
    m_Points.insert(m_Points.end(), iPoints.begin(), iPoints.end());
  }
  std::vector<VELMathPoint> m_Points;
};

std::vector<VELMathPoint> Ours(const VELPolyMeshImpl& iMesh) {
  return VELTORComputeSupportZoneImplQINTool::NonManifoldVertexPositions(iMesh);
}

std::vector<VELMathPoint> Baseline(VELPolyMeshImpl& iMesh) {
  const rpl::SharedPtr<VELPolyBody> body = VELTORComputeSupportZoneImplQINTool::MakeBodyFromMesh(iMesh);
  VertexDefects defects;
  VELPolyIsVELBodyReady(*body, VELGetDefaultTolerance(), 0, &defects, nullptr);
  return defects.m_Points;
}

bool Agree(std::vector<VELMathPoint> iA, std::vector<VELMathPoint> iB) {
  std::sort(iA.begin(), iA.end(), LessPoint);
  std::sort(iB.begin(), iB.end(), LessPoint);
  return iA == iB && !iA.empty();
}

void BM_ManifoldCheck_NonManifoldVertexPositions(benchmark::State& ioState) {
  const auto mesh = BuildPinchedGrid(static_cast<int>(ioState.range(0)));
  const bool agree = Agree(Ours(*mesh), Baseline(*mesh));
  std::size_t found = 0;
  for (auto _ : ioState) {
    // A fresh copy each time, so that no neighbourhood built by an earlier pass is reused.
    ioState.PauseTiming();
    auto copy = VELPolyMeshImpl::New();
    int id = 0;
    for (int v = mesh->GetNextVertex(0); v; v = mesh->GetNextVertex(v)) copy->AddVertex(mesh->PositionOf(v), id);
    for (int t = mesh->GetNextTriangle(0); t; t = mesh->GetNextTriangle(t)) copy->AddTriangle(mesh->CornersOf(t).data(), id);
    ioState.ResumeTiming();
    found = Ours(*copy).size();
    benchmark::DoNotOptimize(found);
  }
  ioState.counters["agree"] = agree ? 1 : 0;
  ioState.counters["vertices"] = static_cast<double>(found);
}

void BM_ManifoldCheck_BodyReadyLevel0(benchmark::State& ioState) {
  const auto mesh = BuildPinchedGrid(static_cast<int>(ioState.range(0)));
  const bool agree = Agree(Ours(*mesh), Baseline(*mesh));
  std::size_t found = 0;
  for (auto _ : ioState) {
    found = Baseline(*mesh).size();
    benchmark::DoNotOptimize(found);
  }
  ioState.counters["agree"] = agree ? 1 : 0;
  ioState.counters["vertices"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_ManifoldCheck_NonManifoldVertexPositions)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifoldCheck_BodyReadyLevel0)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
// The folder's files link into one program, bench_supportzone, whose main is in
// ComputeSupportZoneBench.cpp (it also runs that benchmark's sequential child).
