// A whole powder-bed simulation of a generated part: a cylinder with a hole whose upper half
// carries an overhanging shelf, hatched and contoured, on a ladder of layer counts. The same
// job runs as one move up to the last layer and as one move per layer (the incremental
// rebuild); the figure that counts is their ratio, with the time per interface of each.
// Agreement: both give a closed mesh of the same volume (relative difference reported).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "VELTORSPowderBedStockImpl.h"
#include "scenario/VELKIBMeshExporterSettings.h"
#include "stock/StockStagePipeline.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolyMeshOpenOrCloseChecker.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELRPLOutput.h"

namespace {

constexpr double kOuterRadius = 2.0;     // mm
constexpr double kHoleRadius = 0.8;      // mm
constexpr double kShelfRadius = 2.6;     // mm, the overhang of the upper half
constexpr double kLayerThickness = 0.03; // mm
constexpr double kLaserRadius = 0.05;    // mm
constexpr double kHatchSpacing = 0.1;    // mm
constexpr int kCircleSides = 64;
constexpr int kLargestCompared = 100;     // layers: the largest job also run in the other mode

using Points = std::vector<VELMathPoint2D>;

void AddTrajectory(VELKIBPowderBedScenario& ioScenario, int iTool, unsigned iLayer, double iZ, int iType, Points iPoints) {
  auto* trajectory = new VELTORPowderBedTrajectory(
      VELMathPlane(VELMathPoint(0, 0, iZ), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0)), iType, std::move(iPoints), iLayer);
  ioScenario.AddTrajectory(trajectory, iTool);
  trajectory->Release();
}

Points Circle(double iRadius) {
  Points points;
  for (int i = 0; i <= kCircleSides; ++i) {
    const double a = 2.0 * std::numbers::pi * (i % kCircleSides) / kCircleSides;
    points.push_back({iRadius * std::cos(a), iRadius * std::sin(a)});
  }
  return points;
}

/// Hatch pairs across the annulus iInner < r < iOuter, lines parallel to x (or to y when
/// iAlongY), iSpacing apart.
Points AnnulusHatches(double iInner, double iOuter, bool iAlongY) {
  Points points;
  for (double t = -iOuter + 0.5 * kHatchSpacing; t < iOuter; t += kHatchSpacing) {
    const double outer = std::sqrt(iOuter * iOuter - t * t);
    std::vector<std::pair<double, double>> spans;
    if (std::abs(t) < iInner) {
      const double inner = std::sqrt(iInner * iInner - t * t);
      spans = {{-outer, -inner}, {inner, outer}};
    } else {
      spans = {{-outer, outer}};
    }
    for (const auto& [a, b] : spans) {
      points.push_back(iAlongY ? VELMathPoint2D(t, a) : VELMathPoint2D(a, t));
      points.push_back(iAlongY ? VELMathPoint2D(t, b) : VELMathPoint2D(b, t));
    }
  }
  return points;
}

rpl::SharedPtr<VELKIBPowderBedScenario> BuildPart(int iNbLayers, bool iWithShelf = true) {
  auto scenario = rpl::MakeShared<VELKIBPowderBedScenario>();
  const int tool = scenario->AddTool(std::make_unique<VELTORPBLaserTool>(kLaserRadius, -2.0 * kLayerThickness, 0.0));
  for (int k = 0; k < iNbLayers; ++k) {
    const double z = (k + 1) * kLayerThickness;
    const double outer = !iWithShelf || k < iNbLayers / 2 ? kOuterRadius : kShelfRadius;
    AddTrajectory(*scenario, tool, k, z, VELTORPowderBedTrajectory::eHatch, AnnulusHatches(kHoleRadius, outer, k % 2 == 1));
    AddTrajectory(*scenario, tool, k, z, VELTORPowderBedTrajectory::eContour, Circle(outer - kLaserRadius));
    AddTrajectory(*scenario, tool, k, z, VELTORPowderBedTrajectory::eContour, Circle(kHoleRadius + kLaserRadius));
  }
  return scenario;
}

VELKIBMoveToolSettings Settings(int iLayer) {
  VELKIBMoveToolSettings settings;
  settings.SetDiscretizationMode(1);
  settings.SetDiscretizationTolerance(0.005);
  settings.SetTargetLayerID(iLayer);
  return settings;
}

struct Outcome {
  bool m_Ok = true;
  bool m_Closed = true;
  double m_Volume = 0.0;
  int m_Triangles = 0;
};

double Volume(const VELIPolySurface& iMesh) {
  double six = 0.0;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint a, b, c;
    iMesh.GetVertexPosition(v[0], a);
    iMesh.GetVertexPosition(v[1], b);
    iMesh.GetVertexPosition(v[2], c);
    six += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
  }
  return six / 6.0;
}

Outcome Simulate(const rpl::SharedPtr<VELKIBPowderBedScenario>& iScenario, int iNbLayers, bool iPerLayer) {
  VELTORSPowderBedStock stock;
  VELKIBNewStockSettings newStock(iScenario.Get());
  Outcome outcome;
  outcome.m_Ok = stock.InitializeStock(newStock) == eKIBNoError;
  if (iPerLayer) {
    for (int k = 0; k < iNbLayers && outcome.m_Ok; ++k) {
      VELKIBMoveToolSettings settings = Settings(k);
      outcome.m_Ok = stock.MoveTool(settings) == eKIBNoError;
    }
  } else if (outcome.m_Ok) {
    VELKIBMoveToolSettings settings = Settings(iNbLayers - 1);
    outcome.m_Ok = stock.MoveTool(settings) == eKIBNoError;
  }
  const rpl::SharedPtr<VELPolyMeshImpl> exported = VELPolyMeshImpl::New();
  VELKIBMeshExporterSettings exporter(exported.Get());
  if (stock.ExportAsMesh(exporter) != eKIBNoError || exported->GetNbTriangles() == 0) {
    outcome.m_Ok = false;
    return outcome;
  }
  int borders = 0;
  outcome.m_Closed = VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*exported, borders);
  outcome.m_Volume = Volume(*exported);
  outcome.m_Triangles = exported->GetNbTriangles();
  return outcome;
}

void RunSimulation(benchmark::State& ioState, bool iPerLayer) {
  const int nbLayers = static_cast<int>(ioState.range(0));
  const auto scenario = BuildPart(nbLayers);
  if (!std::getenv("VEL_BENCH_VERBOSE")) VELRPLOutput::GetOut().SetSink([](std::string_view) {});  // report lines off
  Outcome outcome;
  for (auto _ : ioState) outcome = Simulate(scenario, nbLayers, iPerLayer);
  // The other mode, for agreement: up to kLargestCompared layers (one move per layer at 200
  // layers would take most of the run; the agreement is reported as -1 there).
  const bool compared = nbLayers <= kLargestCompared;
  const Outcome reference = compared ? Simulate(scenario, nbLayers, !iPerLayer) : outcome;
  VELRPLOutput::GetOut().ResetSink();
  ioState.counters["layers"] = nbLayers;
  ioState.counters["ok"] = outcome.m_Ok && reference.m_Ok;
  ioState.counters["closed"] = outcome.m_Closed;
  ioState.counters["triangles"] = outcome.m_Triangles;
  ioState.counters["volume_rel_diff"] =
      !compared ? -1.0
                : (reference.m_Volume != 0 ? std::abs(outcome.m_Volume - reference.m_Volume) / std::abs(reference.m_Volume)
                                           : 0.0);
  ioState.counters["s_per_interface"] =
      benchmark::Counter(static_cast<double>(nbLayers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SimulationOneMove(benchmark::State& ioState) { RunSimulation(ioState, false); }
void BM_SimulationMovePerLayer(benchmark::State& ioState) { RunSimulation(ioState, true); }

BENCHMARK(BM_SimulationOneMove)->Name("SimulationOneMove/veltor")->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
// One move per layer: the full job, for its ratio to one move (the ladder's last move is
// measured by SimulationLadderLastMove below).
BENCHMARK(BM_SimulationMovePerLayer)->Name("SimulationMovePerLayer/veltor")->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// The per-layer ladder: a part of constant section (the cylinder with its hole, no shelf)
// simulated in moves of one layer; the figure is the time of the last move, which must not grow
// with the layers already built (the decimated slabs below are kept). The run of kLadderBase
// layers is the baseline, made in the same run; `last_move_ratio` is reported only when both
// exports are closed and each lies within the deviation of its working mesh (volume within
// area x deviation, `agree`), else -1. One move's time depends on where it falls in its slab
// (one slab or two re-decimated) and on the machine's load, so the mean of the last
// kIntervalsPerSlab moves (one of each place in a slab) is reported too, with its ratio.
constexpr int kLadderBase = 40;
constexpr int kLadderTail = VELTORSPowderBedSlabDecimator::kIntervalsPerSlab;

struct LadderOutcome {
  bool m_Ok = true;
  bool m_Agree = false;
  double m_LastMoveSeconds = 0.0;
  double m_TailMeanSeconds = 0.0;  ///< mean of the last kLadderTail moves
  int m_Triangles = 0;
};

LadderOutcome RunLadder(int iNbLayers, int iIntervalsPerSlab = VELTORSPowderBedSlabDecimator::kIntervalsPerSlab,
                        double* oTotalSeconds = nullptr) {
  // The stages as a layer move runs them (a move starts at the layer the previous one reached),
  // with the mesher's slab size set.
  vel::stocktest::StagePipeline stock(BuildPart(iNbLayers, false), VELTORSPowderBedSimulatorParameters());
  stock.mesher.SetIntervalsPerSlab(iIntervalsPerSlab);
  if (oTotalSeconds) *oTotalSeconds = 0.0;
  LadderOutcome outcome;
  for (int k = 0; k < iNbLayers && outcome.m_Ok; ++k) {
    const VELKIBMoveToolSettings settings = Settings(k);
    const auto start = std::chrono::steady_clock::now();
    outcome.m_Ok = stock.Move(static_cast<unsigned>(std::max(k - 1, 0)), static_cast<unsigned>(k), settings) == eKIBNoError;
    outcome.m_LastMoveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (k >= iNbLayers - kLadderTail) outcome.m_TailMeanSeconds += outcome.m_LastMoveSeconds / kLadderTail;
    if (oTotalSeconds) *oTotalSeconds += outcome.m_LastMoveSeconds;
  }
  const rpl::SharedPtr<VELIPolyMesh>& exported = stock.publisher.GetMesh();
  const rpl::SharedPtr<VELIPolyMesh>& working = stock.mesher.GetWorkingMesh();
  if (!outcome.m_Ok || !exported || !working) return outcome;
  int borders = 0;
  // Deviation of 0.005 mm tolerance on 0.05 mm laser: below 0.005; side area 2 pi (R + r) h plus
  // two annuli of pi (R^2 - r^2).
  const double height = iNbLayers * kLayerThickness;
  const double area = 2.0 * std::numbers::pi * (kOuterRadius + kHoleRadius) * height +
                      2.0 * std::numbers::pi * (kOuterRadius * kOuterRadius - kHoleRadius * kHoleRadius);
  outcome.m_Agree = VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*exported, borders) &&
                    std::abs(Volume(*exported) - Volume(*working)) <= area * 0.005;
  outcome.m_Triangles = exported->GetNbTriangles();
  return outcome;
}

void BM_LastMoveOfLadder(benchmark::State& ioState) {
  const int nbLayers = static_cast<int>(ioState.range(0));
  if (!std::getenv("VEL_BENCH_VERBOSE")) VELRPLOutput::GetOut().SetSink([](std::string_view) {});
  LadderOutcome outcome;
  for (auto _ : ioState) {
    outcome = RunLadder(nbLayers);
    ioState.SetIterationTime(outcome.m_LastMoveSeconds);
  }
  const LadderOutcome base = nbLayers == kLadderBase ? outcome : RunLadder(kLadderBase);
  VELRPLOutput::GetOut().ResetSink();
  ioState.counters["layers"] = nbLayers;
  ioState.counters["ok"] = outcome.m_Ok && base.m_Ok;
  ioState.counters["agree"] = outcome.m_Agree && base.m_Agree;
  ioState.counters["triangles"] = outcome.m_Triangles;
  ioState.counters["last_move_s"] = outcome.m_LastMoveSeconds;
  ioState.counters["base_last_move_s"] = base.m_LastMoveSeconds;
  ioState.counters["last_move_ratio"] =
      outcome.m_Agree && base.m_Agree && base.m_LastMoveSeconds > 0 ? outcome.m_LastMoveSeconds / base.m_LastMoveSeconds : -1.0;
  ioState.counters["tail_mean_s"] = outcome.m_TailMeanSeconds;
  ioState.counters["base_tail_mean_s"] = base.m_TailMeanSeconds;
  ioState.counters["tail_mean_ratio"] =
      outcome.m_Agree && base.m_Agree && base.m_TailMeanSeconds > 0 ? outcome.m_TailMeanSeconds / base.m_TailMeanSeconds : -1.0;
}

// The slab size: the same ladder of kSlabLadderLayers layers with slabs of 2 to 32 Z intervals.
// Small slabs re-decimate little per move but freeze more border rows (more triangles kept); large
// ones the reverse. The time is the whole ladder's; `triangles` the export's; `agree` as above.
constexpr int kSlabLadderLayers = 96;

void BM_SlabSize(benchmark::State& ioState) {
  const int perSlab = static_cast<int>(ioState.range(0));
  if (!std::getenv("VEL_BENCH_VERBOSE")) VELRPLOutput::GetOut().SetSink([](std::string_view) {});
  LadderOutcome outcome;
  double total = 0.0;
  for (auto _ : ioState) {
    outcome = RunLadder(kSlabLadderLayers, perSlab, &total);
    ioState.SetIterationTime(total);
  }
  VELRPLOutput::GetOut().ResetSink();
  ioState.counters["intervals_per_slab"] = perSlab;
  ioState.counters["ok"] = outcome.m_Ok;
  ioState.counters["agree"] = outcome.m_Agree;
  ioState.counters["triangles"] = outcome.m_Triangles;
  ioState.counters["tail_mean_s"] = outcome.m_TailMeanSeconds;
}

BENCHMARK(BM_SlabSize)->Name("SimulationLadderSlabSize/veltor")->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_LastMoveOfLadder)->Name("SimulationLadderLastMove/veltor")->Arg(kLadderBase)->Arg(100)->Arg(200)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// What the validity check of every rebuild costs against the boundary-edge count it replaced,
// on the undecimated mesh of the whole job (the one the check reads first). Agreement: both
// call the mesh closed (`agree`); the check's counts are all zero (`valid`).
rpl::SharedPtr<VELIPolyMesh> SimulatedWorkingMesh(int iNbLayers) {
  static std::map<int, rpl::SharedPtr<VELIPolyMesh>> meshes;
  rpl::SharedPtr<VELIPolyMesh>& mesh = meshes[iNbLayers];
  if (mesh) return mesh;
  VELRPLOutput::GetOut().SetSink([](std::string_view) {});
  vel::stocktest::StagePipeline stock(BuildPart(iNbLayers), VELTORSPowderBedSimulatorParameters());
  if (stock.Move(0, static_cast<unsigned>(iNbLayers - 1), Settings(iNbLayers - 1)) == eKIBNoError)
    mesh = stock.mesher.GetWorkingMesh();
  VELRPLOutput::GetOut().ResetSink();
  return mesh;
}

void BM_MeshCheck(benchmark::State& ioState, bool iValidity) {
  const rpl::SharedPtr<VELIPolyMesh> mesh = SimulatedWorkingMesh(static_cast<int>(ioState.range(0)));
  if (!mesh) {
    ioState.SkipWithError("the simulation failed");
    return;
  }
  bool closed = false;
  VELPolyMeshValidityReport report;
  for (auto _ : ioState) {
    if (iValidity) {
      closed = SUCCEEDED(VELPolyMeshValidity::Check(*mesh, report)) && report.m_NbBoundaryEdges == 0;
    } else {
      int borders = 0;
      closed = VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*mesh, borders);
    }
    benchmark::DoNotOptimize(closed);
  }
  int borders = 0;
  ioState.counters["agree"] = closed == VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*mesh, borders);
  if (iValidity) ioState.counters["valid"] = report.IsValid();
  ioState.counters["triangles"] = mesh->GetNbTriangles();
}

BENCHMARK_CAPTURE(BM_MeshCheck, closed, false)->Name("StockMeshCheck/closedness")->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeshCheck, validity, true)->Name("StockMeshCheck/validity")->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

// main: the folder's program (StockLayerUnionBench.cpp) defines it.
