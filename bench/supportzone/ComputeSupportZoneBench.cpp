// The support-zone computation's Run on generated scenes: n down-facing unit squares (top zones,
// at three heights) in a grid over one up-facing plate of T triangles (the bottom zone), for n in
// {10, 100, 1000} and T in {10^4, 10^5, 10^6} (the larger combinations only where a run stays
// within a few minutes on a shared machine).
//
// Baseline in the same run: the same scene computed with KIB_DISABLE_PPL set (every zone task on
// the host's thread, the pool idle). The switch is read once per process, so the baseline runs in
// a child process of this program (`--sequential-child n T`), which prints its wall time and a
// digest of its result.
// Agreement: both runs must give the same pairs seen from outside: the same number, and the same
// sorted list of (top plan area, bottom plan area, top box, bottom box) rounded to 1e-9 mm, whose
// hash is the digest. "agree" is 1 when they do; "speedup_on_pool" (sequential / pool) is
// reported only then (else -1).
// Phases: the spy's timers of the pool run, in ms: input checks ("checks_ms"), bottoms overlay
// ("overlay_ms"), projectors and raster ("raster_ms"), zone tasks ("tasks_ms"); "serial_ms" is
// the rest of Run (zone preparation: clean-up, split and tangency cleaning of the tops, the float
// round trip, the sort).
// Machine: shared by several engineers; the pool has eight workers whatever the machine, and the
// ratio within one run is what counts.
// The main of this file is the main of the folder's program (bench_supportzone): it runs every
// benchmark of the folder, or the sequential child of this one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VELTORComputeSupportZone.h"
#include "fixtures/SupportZoneInputs.h"
#include "math/VELMathBox.h"
#include "stream/VELKIBPerfo.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

struct Scene {
  std::vector<VELTORSupportZone> m_Tops, m_Bottoms;
};

// n unit squares, 2 mm apart, over a plate of about iNbTriangles triangles under all of them.
Scene MakeScene(int iNbTops, int iNbTriangles) {
  Scene scene;
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(iNbTops))));
  for (int i = 0; i < iNbTops; ++i) {
    const double x = 2.0 * (i % perRow), y = 2.0 * (i / perRow), z = 3.0 + 0.5 * (i % 3);
    auto mesh = vel::fixtures::PlateMesh(x, y, x + 1.0, y + 1.0, z);
    // Facing down, as top zones do.
    auto down = VELPolyMeshImpl::New();
    int ids[4], id = 0;
    for (int k = 1; k <= 4; ++k) {
      VELMathPoint p;
      mesh->GetVertexPosition(k, p);
      down->AddVertex(p, ids[k - 1]);
    }
    down->AddTriangle(ids[0], ids[2], ids[1], id);
    down->AddTriangle(ids[0], ids[3], ids[2], id);
    scene.m_Tops.emplace_back(down.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, 0));
  }
  const int cells = static_cast<int>(std::ceil(std::sqrt(iNbTriangles / 2.0)));
  const double extent = 2.0 * perRow;
  auto plate = vel::fixtures::PlateMesh(-1.0, -1.0, extent, extent, 0.0, cells);
  scene.m_Bottoms.emplace_back(plate.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, 0));
  return scene;
}

struct RunFigures {
  int m_Code = -1;
  double m_Seconds = 0.0;
  std::size_t m_NbPairs = 0;
  std::size_t m_Digest = 0;
  double m_ChecksMs = 0, m_OverlayMs = 0, m_RasterMs = 0, m_TasksMs = 0, m_TotalMs = 0;
};

double TimerMs(const VELKIBPerfo& iSpy, const char* iName) {
  double seconds = 0.0;
  int count = 0;
  iSpy.GetTimer("Run", iName, seconds, count);
  return 1e3 * seconds;
}

RunFigures RunScene(int iNbTops, int iNbTriangles) {
  const Scene scene = MakeScene(iNbTops, iNbTriangles);
  RunFigures figures;
  VELKIBPerfo spy;
  VELRPLOutputCapture quiet;  // the computation's trace lines are not what is measured
  std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs(scene.m_Tops, scene.m_Bottoms);
  computation->SetSpy(&spy);
  const auto start = std::chrono::steady_clock::now();
  figures.m_Code = computation->Run();
  figures.m_Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<VELTORSupportZonePair> pairs;
  computation->GetResult(pairs);
  figures.m_NbPairs = pairs.size();
  std::vector<std::string> shapes;
  for (const auto& pair : pairs) {
    std::ostringstream text;
    for (const VELTORSupportZone* zone : {&pair[0], &pair[1]}) {
      VELMathBox box;
      zone->GetPolyMesh()->GetBoundingBox(box);
      text << std::llround(1e9 * vel::fixtures::PlanArea(*zone->GetPolyMesh()));
      for (const VELMathPoint* p : {&box.GetLow(), &box.GetHigh()})
        for (int k = 0; k < 3; ++k) text << ' ' << std::llround(1e9 * (*p)[k]);
      text << ';';
    }
    shapes.push_back(text.str());
  }
  std::sort(shapes.begin(), shapes.end());
  std::string all;
  for (const std::string& shape : shapes) all += shape;
  figures.m_Digest = std::hash<std::string>()(all);
  figures.m_ChecksMs = TimerMs(spy, "CheckInputs");
  figures.m_OverlayMs = TimerMs(spy, "ComputeZonesOverlay");
  figures.m_RasterMs = TimerMs(spy, "RasterizeZonesOnTray");
  figures.m_TasksMs = TimerMs(spy, "ZoneTasks");
  figures.m_TotalMs = TimerMs(spy, "TotalTime");
  return figures;
}

std::string g_Program;

// The same scene run sequentially in a child process with KIB_DISABLE_PPL set.
bool RunSequentialChild(int iNbTops, int iNbTriangles, RunFigures& oFigures) {
  const std::string command = "KIB_DISABLE_PPL=1 '" + g_Program + "' --sequential-child " + std::to_string(iNbTops) +
                              " " + std::to_string(iNbTriangles);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof(line), pipe)) {
    int code = 0;
    double seconds = 0.0;
    unsigned long long digest = 0;
    std::size_t pairs = 0;
    if (std::sscanf(line, "sequential code=%d seconds=%lf pairs=%zu digest=%llu", &code, &seconds, &pairs, &digest) ==
        4) {
      oFigures.m_Code = code;
      oFigures.m_Seconds = seconds;
      oFigures.m_NbPairs = pairs;
      oFigures.m_Digest = static_cast<std::size_t>(digest);
      found = true;
    }
  }
  return pclose(pipe) == 0 && found;
}

void BM_ComputeSupportZoneRun(benchmark::State& ioState) {
  const int nbTops = static_cast<int>(ioState.range(0));
  const int nbTriangles = static_cast<int>(ioState.range(1));
  RunFigures pool;
  for (auto _ : ioState) {
    pool = RunScene(nbTops, nbTriangles);
    ioState.SetIterationTime(pool.m_Seconds);
  }
  RunFigures sequential;
  const bool ran = RunSequentialChild(nbTops, nbTriangles, sequential);
  const bool agree = ran && pool.m_Code == 0 && sequential.m_Code == 0 && pool.m_NbPairs == sequential.m_NbPairs &&
                     pool.m_Digest == sequential.m_Digest;
  ioState.counters["tops"] = nbTops;
  ioState.counters["bottom_triangles"] = nbTriangles;
  ioState.counters["pairs"] = static_cast<double>(pool.m_NbPairs);
  ioState.counters["code"] = pool.m_Code;
  ioState.counters["agree"] = agree ? 1 : 0;
  ioState.counters["pool_ms"] = 1e3 * pool.m_Seconds;
  ioState.counters["sequential_ms"] = ran ? 1e3 * sequential.m_Seconds : -1;
  ioState.counters["speedup_on_pool"] = agree ? sequential.m_Seconds / pool.m_Seconds : -1;
  ioState.counters["checks_ms"] = pool.m_ChecksMs;
  ioState.counters["overlay_ms"] = pool.m_OverlayMs;
  ioState.counters["raster_ms"] = pool.m_RasterMs;
  ioState.counters["tasks_ms"] = pool.m_TasksMs;
  ioState.counters["serial_ms"] =
      1e3 * pool.m_Seconds - pool.m_ChecksMs - pool.m_OverlayMs - pool.m_RasterMs - pool.m_TasksMs;
}

BENCHMARK(BM_ComputeSupportZoneRun)
    ->Args({10, 10000})
    ->Args({100, 10000})
    ->Args({1000, 10000})
    ->Args({10, 100000})
    ->Args({100, 100000})
    ->Args({10, 1000000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_Program = argv[0];
  if (argc == 4 && std::string(argv[1]) == "--sequential-child") {
    const RunFigures figures = RunScene(std::atoi(argv[2]), std::atoi(argv[3]));
    std::printf("sequential code=%d seconds=%.6f pairs=%zu digest=%llu\n", figures.m_Code, figures.m_Seconds,
                figures.m_NbPairs, static_cast<unsigned long long>(figures.m_Digest));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
