// The share of the volume support's time spent in, or waiting for, its process-wide decimation
// mutex (held around the join-decimate step), for 1 and for 8 concurrent runs on loops of 10^3 to
// 2 x 10^4 vertices: two fan discs (top at z = 4 facing down, bottom at z = 0) with n border
// vertices each and the wall border between their borders, made a closed solid.
//
// Cases: "join" runs RunOperator as callers do (stitching on: the join-decimate step under the
// mutex); "nojoin", the baseline in the same run, switches the step off (negative stitching
// tolerance: no join, no mutex, the faces go straight to the volumes convertor, which merges
// their coincident vertices itself). Each iteration starts `threads` runs at once, each on its
// own copy of the support (meshes shared), and times the wall clock until all have returned.
// mutex_share = (join - nojoin) / join at the same size and thread count: the fraction of the
// runs' wall time due to the join-decimate step, serialised for 8 runs. held_share reads it
// directly: BM_JoinUnderMutex runs the join step alone as RunOperator does (same options, same
// process-wide mutex) and times each run's wait for the mutex and its hold of it; held_share =
// (wait + hold) per run / the join case's wall time per iteration.
// Agreement, checked on every run: each result is a solid body with one volume, and every run
// of a case gives the triangle count of the first run of its size (join and nojoin alike, 1 and
// 8 threads; the joins alone give it too). "agree" is 1 when all hold; mutex_share is reported only then (else -1).
// Machine: shared by several engineers; Google Benchmark prints the CPU count and load; compare
// figures within one run only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "VELTORProcessStatics.h"
#include "VELTORVolumeSupport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathConstants.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"

namespace {

constexpr double kRadius = 10.0;
constexpr double kHeight = 4.0;

std::vector<VELMathPoint> Circle(int iNbPoints, double iZ) {
  std::vector<VELMathPoint> points;
  for (int k = 0; k < iNbPoints; ++k) {
    const double angle = VELMath2Pi * k / iNbPoints;
    points.emplace_back(kRadius * std::cos(angle), kRadius * std::sin(angle), iZ);
  }
  return points;
}

// A fan of triangles around the centre over the circle's points.
rpl::SharedPtr<VELIPolyMesh> Fan(const std::vector<VELMathPoint>& iBorder, bool iFacingDown) {
  rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New());
  int centre = 0;
  mesh->AddVertex(VELMathPoint(0.0, 0.0, iBorder.front().z), centre);
  std::vector<int> ids(iBorder.size());
  for (std::size_t k = 0; k < iBorder.size(); ++k) mesh->AddVertex(iBorder[k], ids[k]);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const int next = ids[(k + 1) % ids.size()];
    int triangle = 0;
    if (iFacingDown) mesh->AddTriangle(centre, next, ids[k], triangle);
    else mesh->AddTriangle(centre, ids[k], next, triangle);
  }
  return mesh;
}

struct Workload {
  rpl::SharedPtr<VELIPolyMesh> m_Top;
  rpl::SharedPtr<VELIPolyMesh> m_Bot;
  VELTORVolumeSupport m_Support;
};

Workload& GetWorkload(int iNbVertices) {
  static std::map<int, Workload> cache;
  const auto found = cache.find(iNbVertices);
  if (found != cache.end()) return found->second;
  Workload w;
  const std::vector<VELMathPoint> top = Circle(iNbVertices, kHeight);
  const std::vector<VELMathPoint> bot = Circle(iNbVertices, 0.0);
  w.m_Top = Fan(top, true);
  w.m_Bot = Fan(bot, false);
  w.m_Support.AddWallBorder(top, bot);
  w.m_Support.SetTopBottomMesh(w.m_Top.Get(), w.m_Bot.Get());
  return cache.emplace(iNbVertices, std::move(w)).first->second;
}

struct Timing {
  double m_Seconds = 0.0;
  bool m_Agree = true;
};
// (size, threads, join) -> the mean wall time of an iteration and the agreement of its runs.
std::map<std::tuple<int, int, bool>, Timing> g_Timings;
std::map<int, int> g_ReferenceTriangles;

// The triangle count of a result that is a solid with one volume, else -1.
int CheckedTriangles(VELPolyBody* iBody) {
  const rpl::SharedPtr<VELPolyBody> body = rpl::SharedPtr<VELPolyBody>::Attach(iBody);
  if (!body || !Poly::IsSolid(*body) || body->GetNbVolumes() != 1) return -1;
  int triangles = 0;
  for (int f = 0; f < body->GetNbFaces(); ++f) triangles += body->GetFace(f)->GetSurface()->GetNbTriangles();
  return triangles;
}

void BM_VolumeSupport(benchmark::State& ioState) {
  const int size = static_cast<int>(ioState.range(0));
  const int nbThreads = static_cast<int>(ioState.range(1));
  const bool isJoin = ioState.range(2) != 0;
  const Workload& w = GetWorkload(size);
  std::vector<VELTORVolumeSupport> supports(static_cast<std::size_t>(nbThreads), w.m_Support);
  for (VELTORVolumeSupport& support : supports) support.SetStitchingOptions(isJoin ? 0.001 : -1.0, 0);
  std::vector<int> triangles(static_cast<std::size_t>(nbThreads), 0);
  bool agree = true;
  double total = 0.0;
  int iterations = 0;
  for (auto _ : ioState) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < nbThreads; ++t)
      threads.emplace_back([&, t] {
        triangles[static_cast<std::size_t>(t)] = CheckedTriangles(supports[static_cast<std::size_t>(t)].RunOperator());
      });
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ioState.SetIterationTime(seconds);
    total += seconds;
    ++iterations;
    for (const int count : triangles) {
      const auto [reference, isFirst] = g_ReferenceTriangles.emplace(size, count);
      agree = agree && count > 0 && reference->second == count;
    }
  }
  g_Timings[{size, nbThreads, isJoin}] = {total / iterations, agree};
  ioState.counters["vertices"] = size;
  ioState.counters["threads"] = nbThreads;
  ioState.counters["ms"] = 1000.0 * total / iterations;
  ioState.counters["triangles"] = triangles.front();
  ioState.counters["agree"] = agree ? 1 : 0;
}

// The join-decimate step alone, as RunOperator runs it (same builder options, same process-wide
// mutex), on the faces of the workload's body: each of `threads` threads joins its own body and
// records how long it waited for the mutex and how long it held it. A direct reading of the
// mutex's cost, beside the difference of the two cases above.
std::map<std::pair<int, int>, std::pair<double, double>> g_MutexSeconds;  // (size, threads) -> (wait, hold)

void BM_JoinUnderMutex(benchmark::State& ioState) {
  const int size = static_cast<int>(ioState.range(0));
  const int nbThreads = static_cast<int>(ioState.range(1));
  Workload& w = GetWorkload(size);
  rpl::SharedPtr<VELPolyBody> faces = VELPolyBody::NewNative(true);
  for (const rpl::SharedPtr<VELIPolyMesh>& wall : w.m_Support.BuildWallOnly(nullptr)) faces->MakeFace(*wall);
  faces->MakeFace(*w.m_Top);
  faces->MakeFace(*w.m_Bot);
  std::vector<double> wait(static_cast<std::size_t>(nbThreads)), hold(static_cast<std::size_t>(nbThreads));
  std::vector<int> triangles(static_cast<std::size_t>(nbThreads), 0);
  double totalWait = 0.0, totalHold = 0.0;
  int iterations = 0;
  bool agree = true;
  for (auto _ : ioState) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < nbThreads; ++t)
      threads.emplace_back([&, t] {
        VELPolyBodyJoinDecimateBuilder builder(nullptr);
        builder.DoStitching(true, 0.001);
        builder.DoMergeFaces(false, -1.0);
        builder.DoStitchDifferentNormals(true);
        builder.AddPolyBody(*faces, nullptr, nullptr, false);
        const auto asked = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetVolumeSupportDecimationMutex());
        const auto got = std::chrono::steady_clock::now();
        const rpl::SharedPtr<VELPolyBody> joined = builder.Run(nullptr, 0);
        const auto done = std::chrono::steady_clock::now();
        wait[static_cast<std::size_t>(t)] = std::chrono::duration<double>(got - asked).count();
        hold[static_cast<std::size_t>(t)] = std::chrono::duration<double>(done - got).count();
        int count = 0;
        for (int f = 0; joined && f < joined->GetNbFaces(); ++f) count += joined->GetFace(f)->GetSurface()->GetNbTriangles();
        triangles[static_cast<std::size_t>(t)] = count;
      });
    for (std::thread& thread : threads) thread.join();
    ioState.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (int t = 0; t < nbThreads; ++t) {
      totalWait += wait[static_cast<std::size_t>(t)];
      totalHold += hold[static_cast<std::size_t>(t)];
      agree = agree && triangles[static_cast<std::size_t>(t)] == g_ReferenceTriangles[size];
    }
    ++iterations;
  }
  const double runs = static_cast<double>(iterations) * nbThreads;
  g_MutexSeconds[{size, nbThreads}] = {totalWait / runs, totalHold / runs};
  ioState.counters["wait_ms_per_run"] = 1000.0 * totalWait / runs;
  ioState.counters["hold_ms_per_run"] = 1000.0 * totalHold / runs;
  ioState.counters["agree"] = agree ? 1 : 0;
}

// Reads the cases above: the mutex share at each size, for 1 and for 8 runs.
void BM_MutexShare(benchmark::State& ioState) {
  const int size = static_cast<int>(ioState.range(0));
  for (auto _ : ioState) benchmark::DoNotOptimize(size);
  for (const int nbThreads : {1, 8}) {
    const Timing join = g_Timings[{size, nbThreads, true}];
    const Timing nojoin = g_Timings[{size, nbThreads, false}];
    const bool agree = join.m_Agree && nojoin.m_Agree && join.m_Seconds > 0.0;
    const std::string suffix = "_" + std::to_string(nbThreads);
    ioState.counters["mutex_share" + suffix] = agree ? (join.m_Seconds - nojoin.m_Seconds) / join.m_Seconds : -1.0;
    ioState.counters["join_ms" + suffix] = 1000.0 * join.m_Seconds;
    ioState.counters["nojoin_ms" + suffix] = 1000.0 * nojoin.m_Seconds;
    ioState.counters["agree" + suffix] = agree ? 1 : 0;
    // Direct reading: a run's wait for the mutex plus its hold, over the wall time of the
    // iteration that ran it (the runs of an iteration overlap, so this is per run's own span).
    const auto [waitSeconds, holdSeconds] = g_MutexSeconds[{size, nbThreads}];
    ioState.counters["held_share" + suffix] = agree ? (waitSeconds + holdSeconds) / join.m_Seconds : -1.0;
  }
  ioState.counters["vertices"] = size;
}

void Sizes(benchmark::internal::Benchmark* ioBenchmark) {
  for (const int size : {1000, 4000, 20000})
    for (const int threads : {1, 8})
      for (const int join : {1, 0}) ioBenchmark->Args({size, threads, join});
}

BENCHMARK(BM_VolumeSupport)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JoinUnderMutex)
    ->ArgsProduct({{1000, 4000, 20000}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_MutexShare)->Arg(1000)->Arg(4000)->Arg(20000)->Iterations(1);

}  // namespace
