// Example host: generates a build job (a cylinder with a hole and a flange that overhangs it),
// simulates it layer by layer with the library's powder-bed stock, writes the simulated and the
// target meshes as OBJ, compares them by distance maps both ways and prints a summary; then it
// computes the support zones of the part (its overhangs paired with the plate and the faces
// below them) and writes each pair's meshes as OBJ. It first prints the library's module marker
// and the load-time switches as the library read them.
//
// Usage: veltor_demo [--layers N] [--diameter MM] [--spacing MM] [--layers-per-move N] [--pitch MM] [--out FOLDER]
// Defaults: 60 layers of 0.05 mm, diameter 4 mm, hatch spacing 0.1 mm, moves of a tenth of the
// layers, distance samples 0.05 mm apart, folder "veltor-demo".
// Exit code 0 when every step succeeded, the simulated mesh is closed, every support-zone pair
// stands with its top above its bottom and the pairs cover the overhangs seen from above.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "DemoBuildJob.h"
#include "DemoSupportZones.h"
#include "VELKIBTimeMeasure.h"
#include "VELPolyFileOBJdouble.h"
#include "VELTORModule.h"
#include "VELTORSPowderBedStock.h"
#include "VELTORSwitchReport.h"
#include "distance/VELBRENDistanceMapPoints.h"
#include "mesh/VELPolyMeshOpenOrCloseChecker.h"
#include "scenario/VELBRENDistanceAnalysis.h"
#include "scenario/VELKIBMeshExporterSettings.h"
#include "scenario/VELKIBMoveToolSettings.h"
#include "scenario/VELKIBNewStockSettings.h"

namespace {

bool ParseNumber(const char* iText, double& oValue) {
  const char* end = iText + std::strlen(iText);
  const auto [ptr, ec] = std::from_chars(iText, end, oValue);
  return ec == std::errc() && ptr == end && std::isfinite(oValue);
}

bool ParseOptions(int argc, char** argv, demo::JobOptions& oOptions) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return false;
    if (i + 1 >= argc) {
      std::fprintf(stderr, "veltor_demo: %s needs a value\n", flag.c_str());
      return false;
    }
    const char* value = argv[++i];
    double number = 0.0;
    if (flag == "--out") {
      oOptions.m_OutputFolder = value;
    } else if (!ParseNumber(value, number)) {
      std::fprintf(stderr, "veltor_demo: %s wants a number, not \"%s\"\n", flag.c_str(), value);
      return false;
    } else if (flag == "--layers" && number >= 1 && number <= 100000 && number == std::floor(number)) {
      oOptions.m_NbLayers = static_cast<int>(number);
    } else if (flag == "--diameter" && number > 4 * oOptions.m_LaserRadius && number <= 1000) {
      oOptions.m_Diameter = number;
    } else if (flag == "--pitch" && number >= 0.001 && number <= 10) {
      oOptions.m_SamplingPitch = number;
    } else if (flag == "--layers-per-move" && number >= 1 && number <= 100000 && number == std::floor(number)) {
      oOptions.m_LayersPerMove = static_cast<int>(number);
    } else if (flag == "--spacing" && number >= 0.01 && number <= 10) {
      oOptions.m_HatchSpacing = number;
    } else {
      std::fprintf(stderr, "veltor_demo: %s %s is not a valid option\n", flag.c_str(), value);
      return false;
    }
  }
  return true;
}

// Largest distance of a map, and the number of points measured.
struct MapFigures {
  double m_Largest = 0.0;
  std::size_t m_NbMeasured = 0;
};

MapFigures Figures(const VELBRENDistanceMapPoints<double>* iMap) {
  MapFigures figures;
  if (!iMap) return figures;
  for (std::size_t i = 0; i < iMap->GetNbPoints(); ++i) {
    const double d = *iMap->GetDistance(i);
    if (std::isnan(d)) continue;
    ++figures.m_NbMeasured;
    figures.m_Largest = std::max(figures.m_Largest, d);
  }
  return figures;
}

bool WriteObj(const std::filesystem::path& iPath, const VELIPolyMesh& iMesh) {
  VELPolyFileOBJdouble obj;
  if (obj.Write(VELUnicodeString(iPath.string())) != S_OK || obj.Put(iMesh) != S_OK) {
    std::fprintf(stderr, "veltor_demo: cannot write %s\n", iPath.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  demo::JobOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: veltor_demo [--layers N] [--diameter MM] [--spacing MM] [--layers-per-move N] [--pitch MM] [--out FOLDER]\n");
    return 2;
  }
  const int marker = VELTORModuleMarker();
  std::printf("VELTORModuleMarker() = %d\n", marker);
  if (marker != 1) {
    std::fprintf(stderr, "veltor_demo: the library's module marker is not 1\n");
    return 1;
  }
  std::printf("Load-time switches:\n%s", VELTORDescribeLoadSwitches().c_str());
  std::error_code ec;
  std::filesystem::create_directories(options.m_OutputFolder, ec);
  if (ec) {
    std::fprintf(stderr, "veltor_demo: cannot create %s: %s\n", options.m_OutputFolder.c_str(), ec.message().c_str());
    return 1;
  }

  VELKIBTimeMeasure generation, simulation, exporting, analysis;
  generation.Start();
  const demo::BuildJob job = demo::MakeBuildJob(options);
  generation.Stop();
  std::printf("[demo] build job: %d layers, %d hatch segments, %d contours, laser radius %.3f mm\n",
              options.m_NbLayers, job.m_NbHatchSegments, job.m_NbContours, options.m_LaserRadius);

  VELTORSPowderBedSimulatorParameters parameters;
  // The factory hands out the stock's one reference; the handle gives it back on every path.
  const rpl::SharedPtr<VELBRENStock> stock = rpl::SharedPtr<VELBRENStock>::Attach(VELCreatePowderBedStock(parameters));
  if (!stock) {
    std::fprintf(stderr, "veltor_demo: the stock could not be created\n");
    return 1;
  }
  int failure = 0;
  VELKIBNewStockSettings init(job.m_Scenario.Get());
  if (const int rc = stock->InitializeStock(init); rc != 0) {
    std::fprintf(stderr, "veltor_demo: InitializeStock returned %d\n", rc);
    failure = rc;
  }

  // The stock is moved up a tenth of the layers at a time (or the layers per move asked for):
  // each move sweeps, unites and stacks its layers one by one, and the host prints a progress
  // line after each.
  simulation.Start();
  std::vector<int> targets;
  for (int tenth = 1; options.m_LayersPerMove == 0 && tenth <= 10; ++tenth) {
    const int layer = (options.m_NbLayers * tenth + 9) / 10;
    if (targets.empty() || layer != targets.back()) targets.push_back(layer);
  }
  for (int layer = options.m_LayersPerMove; options.m_LayersPerMove > 0; layer += options.m_LayersPerMove) {
    targets.push_back(std::min(layer, options.m_NbLayers));
    if (layer >= options.m_NbLayers) break;
  }
  for (const int layer : targets) {
    if (failure != 0) break;
    VELKIBMoveToolSettings move;
    move.SetTargetLayerID(layer);
    if (const int rc = stock->MoveTool(move); rc != 0) {
      std::fprintf(stderr, "veltor_demo: MoveTool to layer %d returned %d\n", layer, rc);
      failure = rc;
      break;
    }
    std::printf("[demo] simulated %d of %d layers (%d%%)\n", layer, options.m_NbLayers, 100 * layer / options.m_NbLayers);
    std::fflush(stdout);
  }
  simulation.Stop();

  exporting.Start();
  rpl::SharedPtr<VELPolyMeshImpl> simulated = VELPolyMeshImpl::New();
  VELKIBMeshExporterSettings exporter(simulated.Get());
  if (failure == 0) {
    if (const int rc = stock->ExportAsMesh(exporter); rc != 0) {
      std::fprintf(stderr, "veltor_demo: ExportAsMesh returned %d\n", rc);
      failure = rc;
    }
  }
  const std::filesystem::path folder(options.m_OutputFolder);
  const bool written = failure == 0 && WriteObj(folder / "simulated.obj", *simulated) &&
                       WriteObj(folder / "target.obj", *job.m_Target);
  int nbBoundaryEdges = 0;
  const bool closed = failure == 0 && VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*simulated, nbBoundaryEdges);
  exporting.Stop();

  analysis.Start();
  VELBRENDistanceAnalysis distances;
  distances.m_TargetMesh = job.m_Target.Get();
  distances.m_FirstLayerID = 1;
  distances.m_LastLayerID = static_cast<std::uint32_t>(options.m_NbLayers);
  distances.m_Mode = 2;
  // The smaller tolerance is the pitch at which both surfaces are sampled.
  distances.m_NonMeltedTolerance = options.m_SamplingPitch;
  distances.m_OverMeltedTolerance = options.m_SamplingPitch;
  if (failure == 0) {
    if (const int rc = stock->ComputeDistanceAnalysis(distances); rc != 0) {
      std::fprintf(stderr, "veltor_demo: ComputeDistanceAnalysis returned %d\n", rc);
      failure = rc;
    }
  }
  analysis.Stop();
  const MapFigures missing = Figures(distances.m_TargetToSimulatedSamples.Get());
  const MapFigures overMelted = Figures(distances.m_SimulatedToTargetSamples.Get());

  std::printf("\n=== summary\n");
  std::printf("layers                     %d\n", options.m_NbLayers);
  std::printf("simulated mesh             %d triangles, %s (%d boundary edges)\n", simulated->GetNbTriangles(),
              closed ? "closed" : "NOT closed", nbBoundaryEdges);
  std::printf("target mesh                %d triangles\n", job.m_Target->GetNbTriangles());
  std::printf("time: job generation       %.3f s\n", generation.GetWallTime());
  std::printf("time: simulation           %.3f s\n", simulation.GetWallTime());
  std::printf("time: export and OBJ       %.3f s\n", exporting.GetWallTime());
  std::printf("time: distance analysis    %.3f s\n", analysis.GetWallTime());
  std::printf("largest missing metal      %.4f mm over %zu target samples\n", missing.m_Largest, missing.m_NbMeasured);
  std::printf("largest over-melted        %.4f mm over %zu simulated samples\n", overMelted.m_Largest,
              overMelted.m_NbMeasured);
  if (written) std::printf("meshes written             %s/simulated.obj, %s/target.obj\n",
                           options.m_OutputFolder.c_str(), options.m_OutputFolder.c_str());

  VELKIBTimeMeasure supportZoneTime;
  supportZoneTime.Start();
  const demo::SupportZoneSummary supportZones = demo::ComputeSupportZones(*job.m_Target, folder);
  supportZoneTime.Stop();
  std::printf("time: support zones        %.3f s\n", supportZoneTime.GetWallTime());
  if (!supportZones.IsSound()) std::fprintf(stderr, "veltor_demo: the support zones are not sound\n");
  if (failure != 0) return 1;
  return closed && written && supportZones.IsSound() && supportZones.m_Written ? 0 : 1;
}
