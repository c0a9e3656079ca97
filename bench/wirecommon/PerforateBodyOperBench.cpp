// Body perforation by slabs on a support wall with many holes.
//
// Workload: the wall x 0 .. 100, y 0 .. 2, z 0 .. 50 (a box, 12 triangles) and n tools (n = 50,
// 200, 800): boxes of 1.5 x 4 x 1.5 through the wall (y -1 .. 3) on a grid of the wall's face,
// c columns and c / 2 rows (c = 10, 20, 40), pitch 100 / c; they do not touch one another.
//
// Engines, in the same run:
// - "slabs": VELTORPerforateBodyOper::Run with ZQ5WireLevel = 1, 6 or 12 slabs, on 1 or 8
//   threads (oneTBB's global limit); the time of each step is read from its "[LOGTIME:" line
//   (DecomposePerforation, 0_DivideInBox, 1_GroupInBox, 2_SubstractByBox, 3_FinalUnion: the
//   counters step_*_s, seconds of the last iteration);
// - "oneshot" (the baseline): one body Boolean of the wall minus one body holding every tool,
//   which is what the slabs replace.
// Peak memory: `peak_rss_mb` is the process's resident high-water mark (VmHWM) after the case,
// reset through /proc/self/clear_refs before it; `peak_reset` is 0 where the system refuses the
// reset: the figure is then the process's peak so far (cases run in the order listed).
//
// How the outputs are checked, after the timed loop: the result must exist, every face's mesh be
// closed and oriented, and its volume equal the wall's minus n x 1.5 x 2 x 1.5 within 1e-6
// (`volume_error`); `failed_subtractions` counts the groups whose subtraction failed and whose
// tools were left uncut (their warning lines). `speedup` on a slabs row is the baseline's wall time over the row's, reported
// only when both outputs are valid (else -1).
//
// Machine: a shared, heavily loaded machine (Google Benchmark prints the CPU count and load);
// the figures of one run against each other are what count.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "VELTORPerforateBodyOper.h"
#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyShapeBuilder.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Bodies = std::vector<rpl::SharedPtr<VELPolyBody>>;

constexpr double kSide = 1.5;
constexpr double kWallVolume = 100.0 * 2.0 * 50.0;

rpl::SharedPtr<VELPolyBody> Box(VELMathPoint iLow, VELMathPoint iHigh) {
  return VELPolyBodyShapeBuilder::BuildBox(VELMathBox(iLow, iHigh), true);
}

Bodies Tools(int iCount) {
  const int columns = static_cast<int>(std::lround(std::sqrt(2.0 * iCount)));
  const double pitch = 100.0 / columns;
  Bodies tools;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < columns / 2; ++j) {
      const double x = (i + 0.5) * pitch - kSide / 2, z = (j + 0.5) * pitch - kSide / 2;
      tools.push_back(Box({x, -1.0, z}, {x + kSide, 3.0, z + kSide}));
    }
  return tools;
}

// The signed volume of a mesh, or NaN when an edge is not used exactly once in each direction.
double ClosedVolume(const VELIPolySurface& iMesh) {
  std::map<std::pair<int, int>, int> edges;
  double volume = 0.0;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) {
      iMesh.GetVertexPosition(v[k], p[k]);
      ++edges[{v[k], v[(k + 1) % 3]}];
    }
    volume += p[0].ToVector() * (p[1].ToVector() ^ p[2].ToVector()) / 6.0;
  }
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) return std::nan("");
  }
  return volume;
}

double VolumeError(const rpl::SharedPtr<VELPolyBody>& iResult, int iTools) {
  if (!iResult || iResult->GetNbFaces() == 0) return 1e300;
  double volume = 0.0;
  for (int f = 0; f < iResult->GetNbFaces(); ++f) {
    const double faceVolume = ClosedVolume(*iResult->GetFace(f)->GetSurface());
    if (std::isnan(faceVolume)) return 1e300;
    volume += faceVolume;
  }
  return std::fabs(volume - (kWallVolume - iTools * kSide * 2.0 * kSide));
}

// A line "Name:   value kB" of /proc/self/status, in MB (0 when missing).
double StatusMegabytes(const char* iName) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(iName) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
  return 0.0;
}

// Resets the high-water mark to the current resident size; false when the system refuses.
bool ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusMegabytes("VmHWM") <= StatusMegabytes("VmRSS") + 1.0;
}

// Seconds per "[LOGTIME:" tag in the captured text (the last line of each tag wins).
std::map<std::string, double> StepTimes(const std::string& iText) {
  std::map<std::string, double> times;
  size_t at = 0;
  while ((at = iText.find("[LOGTIME:", at)) != std::string::npos) {
    const size_t close = iText.find("] ", at);
    if (close == std::string::npos) break;
    const std::string tag = iText.substr(at + 9, close - at - 9);
    times[tag] = std::atof(iText.c_str() + close + 2);
    at = close;
  }
  return times;
}

struct Baseline {
  double seconds = -1.0;
  bool valid = false;
};

// The one-shot subtraction, once per tool count.
const Baseline& OneShot(int iTools) {
  static std::map<int, Baseline> cache;
  auto found = cache.find(iTools);
  if (found != cache.end()) return found->second;
  rpl::SharedPtr<VELPolyBody> wall = Box({0, 0, 0}, {100, 2, 50});
  rpl::SharedPtr<VELPolyBody> all = VELPolyBody::NewNative(true);
  for (const auto& tool : Tools(iTools)) VELPolyBodyCopier(0).Run(*tool, *all);
  Poly::SetSolidType(*all);
  const auto start = std::chrono::steady_clock::now();
  VELPolyBodyBoolean oper;
  oper.AddOperand(*wall);
  oper.AddOperand(*all);
  rpl::SharedPtr<VELPolyBody> result;
  if (oper.Run() >= 0) result = oper.GetResult(nullptr, VELPolyBoolean::eBooleanSubtraction);
  Baseline baseline;
  baseline.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  baseline.valid = VolumeError(result, iTools) < 1e-6;
  return cache[iTools] = baseline;
}

void BM_PerforateBodyOper_Slabs(benchmark::State& state) {
  const int nbTools = static_cast<int>(state.range(0));
  const std::string level = std::to_string(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const Baseline& baseline = OneShot(nbTools);
  rpl::SharedPtr<VELPolyBody> wall = Box({0, 0, 0}, {100, 2, 50});
  Bodies tools = Tools(nbTools);
  setenv("ZQ5WireLevel", level.c_str(), 1);
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  const bool peakReset = ResetPeak();
  rpl::SharedPtr<VELPolyBody> result;
  std::map<std::string, double> steps;
  double seconds = 0.0;
  int uncut = 0;
  for (auto _ : state) {
    VELRPLOutputCapture capture;
    const auto start = std::chrono::steady_clock::now();
    result = VELTORWireSupportCommon::VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    const std::string text = capture.GetText();
    steps = StepTimes(text);
    uncut = 0;
    for (size_t at = text.find("those tools are not cut"); at != std::string::npos;
         at = text.find("those tools are not cut", at + 1))
      ++uncut;
  }
  unsetenv("ZQ5WireLevel");
  const double error = VolumeError(result, nbTools);
  const bool valid = error < 1e-6;
  state.counters["volume_error"] = error;
  state.counters["valid"] = valid ? 1 : 0;
  state.counters["failed_subtractions"] = uncut;
  state.counters["peak_rss_mb"] = StatusMegabytes("VmHWM");
  state.counters["peak_reset"] = peakReset ? 1 : 0;
  state.counters["oneshot_s"] = baseline.seconds;
  state.counters["speedup"] = valid && baseline.valid ? baseline.seconds / seconds : -1.0;
  for (const char* step : {"DecomposePerforation", "0_DivideInBox", "1_GroupInBox", "2_SubstractByBox", "3_FinalUnion"})
    state.counters[std::string("step_") + step + "_s"] = steps.count(step) ? steps[step] : -1.0;
}

BENCHMARK(BM_PerforateBodyOper_Slabs)
    ->ArgNames({"tools", "level", "threads"})
    ->ArgsProduct({{50, 200, 800}, {1, 6, 12}, {1, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
