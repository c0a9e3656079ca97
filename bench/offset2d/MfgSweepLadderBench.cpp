// The machining sweep at scale: one open contour of n short segments (shorter than the spot's
// diameter, so the closed form refuses it) and n heavily overlapping hatch segments in one
// contour, n = 10^3 to 10^6, swept by the library and by Clipper's round offset of the same
// paths (open paths, round ends and joins, arc tolerance = the sag, 1 nm grid), in the same
// benchmark case, one after the other.
//
// Counters of "SweepLadder/<workload>/<n>":
//   library_ms, clipper_ms: mean wall time of one sweep of the whole input (above 262144 band
//     vertices the library unites strips of bands on all threads; Clipper runs on one);
//   ratio: library_ms / clipper_ms, reported only when the two areas agree (else the case is
//     marked as an error "areas disagree"): Clipper's chords lie inside the true arcs by at
//     most the sag, so agreement is |area_library - area_clipper| <= 1.5 sag L + 4 nm L, with
//     L the length of the library's boundary;
//   area_rel_diff: the relative difference of the two areas;
//   library_peak_MB, clipper_peak_MB: peak of the heap bytes in use during one sweep above
//     what was in use before it, counted by this program's replacement of operator new and
//     delete (malloc_usable_size of every block; GMP's own allocations are not counted).
// "SweepLadder/<workload>/exact/<n>" times the exact union of the capsules alone (the former
// fallback of these inputs) at the smallest size, for the figures before the grid union.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/ClipperBaseline.h"
#include "offset2d/VELMfgOffsetCompute2D.h"
#include "offset2d/VELMfgOffsetComputeInternal2D.h"

namespace {

std::atomic<long long> gHeapInUse{0};
std::atomic<long long> gHeapPeak{0};

void CountAllocation(void* iBlock) {
  const long long inUse = gHeapInUse.fetch_add(static_cast<long long>(malloc_usable_size(iBlock))) +
                          static_cast<long long>(malloc_usable_size(iBlock));
  long long peak = gHeapPeak.load(std::memory_order_relaxed);
  while (inUse > peak && !gHeapPeak.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t iSize) {
  void* block = std::malloc(iSize == 0 ? 1 : iSize);
  if (!block) throw std::bad_alloc();
  CountAllocation(block);
  return block;
}

void Release(void* iBlock) {
  if (!iBlock) return;
  gHeapInUse.fetch_sub(static_cast<long long>(malloc_usable_size(iBlock)));
  std::free(iBlock);
}

}  // namespace

void* operator new(std::size_t iSize) { return Allocate(iSize); }
void* operator new[](std::size_t iSize) { return Allocate(iSize); }
void operator delete(void* iBlock) noexcept { Release(iBlock); }
void operator delete[](void* iBlock) noexcept { Release(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { Release(iBlock); }
void operator delete[](void* iBlock, std::size_t) noexcept { Release(iBlock); }

namespace {

using namespace VELMfg;

constexpr double kRadius = 0.05;  // mm, a laser spot
constexpr double kSag = 0.0005;   // mm
constexpr unsigned kSeed = 4242;
constexpr double kGridUnit = 1.0 / vel::bench::kClipperScale;

/// One open serpentine contour of n segments of about 0.02 mm: rows 100 mm long and 0.4 mm
/// apart, each a sine wave of amplitude 0.01 mm and wavelength 0.4 mm.
std::vector<VELMathPoint2D> BuildSerpentine(int iSegments) {
  constexpr int kPerRow = 5000;
  constexpr double kStep = 0.02, kRowGap = 0.4, kAmplitude = 0.01, kWaveLength = 0.4;
  std::vector<VELMathPoint2D> points;
  points.reserve(std::size_t(iSegments) + 1);
  for (int k = 0; k <= iSegments; ++k) {
    const int row = k / (kPerRow + 1), along = k % (kPerRow + 1);
    const double x = (row % 2 == 0 ? along : kPerRow - along) * kStep;
    points.push_back({x, row * kRowGap + kAmplitude * std::sin(2.0 * M_PI * x / kWaveLength)});
  }
  return points;
}

/// n hatch segments 0.1 to 0.3 mm long, in rows 0.07 mm apart (closer than the spot's
/// diameter), starting every 0.15 mm along a row with a random shift: each capsule overlaps
/// its neighbours in its row and in the rows beside it.
std::vector<std::vector<VELMathPoint2D>> BuildHatches(int iCount) {
  constexpr int kPerRow = 667;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> shift(0.0, 0.05), length(0.1, 0.3);
  std::vector<std::vector<VELMathPoint2D>> hatches;
  hatches.reserve(std::size_t(iCount));
  for (int i = 0; i < iCount; ++i) {
    const double y = 0.07 * (i / kPerRow), x = 0.15 * (i % kPerRow) + shift(rng);
    hatches.push_back({{x, y}, {x + length(rng), y}});
  }
  return hatches;
}

/// The contour the library sweeps: every path's segments, in order (the hatches are not
/// connected to one another).
OffsetContour2D ToContour(std::span<const std::vector<VELMathPoint2D>> iPaths) {
  OffsetContour2D contour;
  for (const std::vector<VELMathPoint2D>& path : iPaths) {
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      contour.push_back(OffsetSegment2D(nullptr, nullptr, true, path[k], path[k + 1], false));
    }
  }
  return contour;
}

struct Measure {
  double m_Area = 0.0, m_Length = 0.0, m_Seconds = 0.0, m_PeakMB = 0.0;
  int m_Code = 0;
};

template <class Run>
Measure Time(Run&& iRun) {
  Measure m;
  const long long before = gHeapInUse.load();
  gHeapPeak.store(before);
  const auto start = std::chrono::steady_clock::now();
  iRun(m);
  m.m_Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.m_PeakMB = double(gHeapPeak.load() - before) / (1024.0 * 1024.0);
  return m;
}

Measure SweepWithLibrary(const OffsetContour2D& iContour, internal::SweepMethod iMethod) {
  return Time([&](Measure& m) {
    OffsetContourList2D result;
    m.m_Code = internal::ComputeSweep(iContour, HomogeneousOffsetParameters(kSag, kSag * kSag, 0, 1, kRadius, 2),
                                      iMethod, result);
    for (const OffsetContour2D& c : result) {
      m.m_Area += c.ComputeSignedArea();
      for (const auto& object : c) {
        m.m_Length += object->type() == eOffsetArc
                          ? std::abs(static_cast<const OffsetArc2D&>(*object).sweep()) * kRadius
                          : object->extremity1().DistanceTo(object->extremity2());
      }
    }
  });
}

Measure SweepWithClipper(std::span<const std::vector<VELMathPoint2D>> iPaths) {
  return Time([&](Measure& m) {
    m.m_Area = vel::bench::ComputeClipperRoundOffsetArea(iPaths, vel::bench::ClipperPaths::eOpenRoundEnds, kRadius, kSag);
  });
}

void BM_SweepLadder(benchmark::State& state, const std::vector<std::vector<VELMathPoint2D>>& iPaths,
                    internal::SweepMethod iMethod, bool iWithBaseline) {
  const OffsetContour2D contour = ToContour(iPaths);
  Measure library, clipper;
  double libraryTotal = 0.0, clipperTotal = 0.0;
  for (auto _ : state) {
    library = SweepWithLibrary(contour, iMethod);
    libraryTotal += library.m_Seconds;
    state.SetIterationTime(library.m_Seconds);
    if (iWithBaseline) {
      clipper = SweepWithClipper(iPaths);
      clipperTotal += clipper.m_Seconds;
    }
  }
  const double iterations = double(state.iterations());
  state.counters["library_ms"] = 1e3 * libraryTotal / iterations;
  state.counters["library_peak_MB"] = library.m_PeakMB;
  state.counters["segments"] = double(contour.size());
  if (library.m_Code != 0) {
    state.SkipWithError("the library's sweep failed");
    return;
  }
  if (!iWithBaseline) return;
  state.counters["clipper_ms"] = 1e3 * clipperTotal / iterations;
  state.counters["clipper_peak_MB"] = clipper.m_PeakMB;
  state.counters["area_rel_diff"] = std::abs(library.m_Area - clipper.m_Area) / library.m_Area;
  const double agreement = library.m_Length * (1.5 * kSag + 4.0 * kGridUnit);
  if (!(std::abs(library.m_Area - clipper.m_Area) <= agreement)) {
    state.SkipWithError("areas disagree");
    return;
  }
  state.counters["ratio"] = libraryTotal / clipperTotal;
}

void RegisterLadder() {
  for (const int n : {1000, 10000, 100000, 1000000}) {
    const std::vector<std::vector<VELMathPoint2D>> contour = {BuildSerpentine(n)};
    const std::vector<std::vector<VELMathPoint2D>> hatches = BuildHatches(n);
    for (const auto& [name, paths] : {std::pair{"Contour", contour}, std::pair{"Hatches", hatches}}) {
      const std::string label = std::string("SweepLadder/") + name + "/" + std::to_string(n);
      auto* b = benchmark::RegisterBenchmark(label.c_str(), BM_SweepLadder, paths, internal::SweepMethod::eClosedFormFirst, true);
      b->UseManualTime()->Unit(benchmark::kMillisecond);
      if (n >= 100000) b->Iterations(1);
      if (n == 1000) {
        const std::string exact = std::string("SweepLadder/") + name + "/exact/" + std::to_string(n);
        benchmark::RegisterBenchmark(exact.c_str(), BM_SweepLadder, paths, internal::SweepMethod::eExactUnion, false)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
    }
  }
}

[[maybe_unused]] const int kRegistered = (RegisterLadder(), 0);

}  // namespace
