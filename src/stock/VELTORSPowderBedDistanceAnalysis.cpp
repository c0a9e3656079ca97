// The distance analysis: the simulated stock against a target part, both ways
// (VELTORSPowderBedDistanceAnalysis.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "VELTORSPowderBedDistanceAnalysis.h"
#include "VELTORSPowderBedLayerAbstractMesherPriv.h"
#include "VELTORSPowderBedLayerManager.h"
#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedSavePaths.h"
#include "distance/VELBRENManyPointsToMeshDistanceOpe.h"
#include "distance/VELBRENPolyMeshDexelSampler.h"
#include "mesh/VELPolyFileOBJ.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "system/VELGetEnv.h"

namespace {

using ExtrudedPolygon = VELTORSPowderBedLayerAbstractMesherPriv::Input::ExtrudedPolygon;

const char* const kAnalysisName = "VELTORSPowderBedStock::ComputeDistanceAnalysis";

using vel::stock::ReportClock;
using vel::stock::WritePlainLine;
using vel::stock::WriteReportLine;

/// Smallest and largest distance of a container, from (+largest, -largest); unmeasured (NaN)
/// distances change neither.
std::pair<double, double> ScanMinMax(const VELBRENDistanceMapPoints<double>& iPoints) {
  // Starting from the extremes lets the first measured distance replace both. An empty or wholly
  // unmeasured container returns them as they are, so low > high marks that nothing was measured.
  double low = std::numeric_limits<double>::max(), high = -std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < iPoints.GetNbPoints(); ++i) {
    const double d = *iPoints.GetDistance(i);
    if (d < low) low = d;
    if (d > high) high = d;
  }
  return {low, high};
}

// A mesh that cannot be written costs a warning and nothing more; the analysis goes on without the
// saved copy.
void SaveMesh(const VELIPolySurface& iMesh, const char* iName) {
  VELPolyFileOBJ file;
  const std::string path = vel::stock::SavePath(iName);
  if (FAILED(file.Write(path)) || FAILED(file.Put(iMesh))) VEL_LOG_WARNING("cannot save " << path);
}

/// Runs the distance operator on iPoints against iMesh with option 1 and the callable; writes
/// the launch line and the three report lines. oCode receives the run's code; returns false
/// when no operator could be made.
bool MeasureDistances(const VELIPolySurface& iMesh, VELBRENDistanceMapPoints<double>& ioPoints,
                      const VELBRENDistanceAnalysis::ProgressCallable& iCallable, const char* iLaunch,
                      const char* iTimeKey, const char* iMinKey, const char* iMaxKey, int& oCode) {
  // oCode stays untouched on this early exit, so callers must test the returned bool before they
  // look at the code.
  std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> distance = VELBRENCreateCPUDistanceOpe();
  if (!distance) {
    VEL_LOG_NULLPOINTER("MinDistOpe");
    return false;
  }
  const ReportClock clock;
  vel::stock::WritePlainLine(iLaunch, ioPoints.GetNbPoints(), " points and ", iMesh.GetNbTriangles(), " triangles");
  // The operator gets plain pointers to the mesh and the points, and both must outlive Run. The
  // distances land in ioPoints itself, which is why ScanMinMax can read them there afterwards.
  distance->SetMesh(&iMesh);
  distance->SetPoints(&ioPoints);
  distance->SetOption(VELBRENManyPointsToMeshDistanceOpe::eSignedDistance);
  distance->SetCallable(iCallable);
  oCode = distance->Run();
  WriteReportLine(iTimeKey, clock.Seconds(), " s");
  // The extremes are reported whatever oCode says; after a failed run they describe whatever
  // distances the container then holds.
  const auto [low, high] = ScanMinMax(ioPoints);
  WriteReportLine(iMinKey, low);
  WriteReportLine(iMaxKey, high);
  return true;
}

}  // namespace

VELKIBErrorTypes VELTORSPowderBedDistanceAnalysis::Run(VELBRENDistanceAnalysis& ioAnalysis,
                                                       const VELTORSPowderBedLayerStore& iStore,
                                                       VELTORSPowderBedLayerManager& iManager,
                                                       const VELIPolyMesh* iSimulated,
                                                       std::uint32_t iCurrentLayerID) const {
  // The steps leave through many early returns, and the second direction can fail after the first
  // has filled its map. Clearing here, in one place, spares each of those returns from doing it.
  const VELKIBErrorTypes code = RunSteps(ioAnalysis, iStore, iManager, iSimulated, iCurrentLayerID);
  if (code != eKIBNoError) {
    // A failed analysis hands out no distance map, whichever step failed.
    ioAnalysis.m_TargetToSimulatedSamples.Reset();
    ioAnalysis.m_SimulatedToTargetSamples.Reset();
  }
  return code;
}

VELKIBErrorTypes VELTORSPowderBedDistanceAnalysis::RunSteps(VELBRENDistanceAnalysis& ioAnalysis,
                                                            const VELTORSPowderBedLayerStore& iStore,
                                                            VELTORSPowderBedLayerManager& iManager,
                                                            const VELIPolyMesh* iSimulated,
                                                            std::uint32_t iCurrentLayerID) const {
  WriteReportLine("TOL_NONMELTED=", ioAnalysis.m_NonMeltedTolerance);
  WriteReportLine("TOL_OVERMELTED=", ioAnalysis.m_OverMeltedTolerance);
  if (VELGetEnv("KIB_PB_SAVE_TARGET") && ioAnalysis.m_TargetMesh) {
    SaveMesh(*ioAnalysis.m_TargetMesh, "VELTORSPowderBedStock_Target.obj");
    if (iSimulated) SaveMesh(*iSimulated, "VELTORSPowderBedStock_Simu.obj");
  }
  // One step serves both directions, and the finer tolerance decides it: tolerances of 0.1 and
  // 0.05 give samples 0.05 apart. It later divides lengths and sizes the voxels, hence the refusal
  // of zero, negative and infinite values.
  const double step = std::min(ioAnalysis.m_NonMeltedTolerance, ioAnalysis.m_OverMeltedTolerance);
  if (!std::isfinite(step) || step <= 0.0) {
    VEL_LOG_ERROR("sampling step " << step << " (the smaller tolerance) is not a finite positive length");
    return eKIBInvalidInput;
  }

  // Layer range, then the Z intervals of the layers the manager knows within it.
  if (ioAnalysis.m_LastLayerID == 0) ioAnalysis.m_LastLayerID = iCurrentLayerID;
  const std::uint32_t first = ioAnalysis.m_FirstLayerID, last = ioAnalysis.m_LastLayerID;
  if (last < first) {
    VEL_LOG_ERROR("last layer " << last << " below the first " << first);
    return eKIBTooFewPoints;
  }
  // An interval can carry several layer ids and a layer can span several intervals, so the same id
  // turns up repeatedly; the set keeps it once. Ids inside the range that the manager does not
  // know simply do not appear.
  std::set<unsigned int> layers;
  for (const VELTORSPowderBedLayerManager::ZInterval& interval : iManager.GetAllZIntervals()) {
    for (unsigned int id : interval.m_Ids) {
      if (id >= first && id <= last) layers.insert(id);
    }
  }
  // The bounds start crossed, so a range without any known layer leaves zmin > zmax, which is
  // tested below. Layers with interval indices {7, 8}, {8, 9} and {10} give zmin 7 and zmax 10.
  std::uint32_t zmin = std::numeric_limits<std::uint32_t>::max(), zmax = 0;
  for (unsigned int id : layers) {
    for (unsigned int z : iManager.GetZIntervalIndicesOfLayer(id)) {
      zmin = std::min(zmin, static_cast<std::uint32_t>(z));
      zmax = std::max(zmax, static_cast<std::uint32_t>(z));
    }
  }
  // Tested after the layer range, so a reversed range is reported ahead of a missing mesh.
  if (!iSimulated) {
    VEL_LOG_ERROR("no simulated mesh: move the tool first");
    return eKIBNullObject;
  }
  // The second test also catches an empty store, so size() - 1 below cannot wrap around.
  if (zmin > zmax || zmin >= iStore.size()) {
    WritePlainLine(kAnalysisName, " : no data !!! ");
    return eKIBNullObject;
  }
  // The manager may know intervals for which the store has no record yet: with 9 records a zmax of
  // 10 becomes 8.
  zmax = std::min<std::uint32_t>(zmax, static_cast<std::uint32_t>(iStore.size() - 1));
  const std::uint32_t mode = ioAnalysis.m_Mode;
  // Calling this has a side effect: it writes the error line when the target is missing, so call
  // it once per decision.
  auto hasTarget = [&] {
    if (ioAnalysis.m_TargetMesh) return true;
    WritePlainLine(kAnalysisName, " : error in target mesh !!!");
    return false;
  };
  // In mode 1 a missing target is reported before any sampling.
  if (mode == 1 && !hasTarget()) return eKIBNullObject;

  // Target to simulated.
  if (mode == 0 || mode == 2) {
    // Dropping the old map first means that an early return below cannot leave the samples of a
    // previous analysis behind.
    ioAnalysis.m_TargetToSimulatedSamples.Reset();
    if (!hasTarget()) return eKIBNullObject;
    const ReportClock clock;
    // The slab is widened by one step at each end, so target surface lying on or just beyond the
    // range limits is sampled too. A range from 1.0 to 2.0 with step 0.05 samples the target from
    // 0.95 to 2.05.
    const double low = iStore[zmin].m_ZInterval.m_Low - step, high = iStore[zmax].m_ZInterval.m_High + step;
    vel::stock::WritePlainLine("Sampling Target from Layer ", first, " to layer : ", last, " =>[Zmin,Zmax]=[", low, " , ", high, "]");
    vel::stock::WritePlainLine("Sampling Target from Zinter ", zmin, " to Zinter : ", zmax, " =>[Zmin,Zmax]=[", low, " , ", high, "]");
    std::unique_ptr<VELTORSPowderBedLayerAbstractMesher> sampler =
        CreatePolyMeshSampleUsingDexels(step, ioAnalysis.m_TargetMesh, {low, high});
    ioAnalysis.m_TargetToSimulatedSamples = sampler->SampleForDistanceMapDouble();
    if (!ioAnalysis.m_TargetToSimulatedSamples) {
      WritePlainLine(kAnalysisName, " : error in SampleForDistanceMapDouble !!!");
      return eKIBGeometryFailed;
    }
    WriteReportLine("TIME_TARGETSAMPLING=", clock.Seconds());
    WriteReportLine("NBSAMPLES_TARGET=", ioAnalysis.m_TargetToSimulatedSamples->GetNbPoints());
    int code = 0;
    if (!MeasureDistances(*iSimulated, *ioAnalysis.m_TargetToSimulatedSamples, ioAnalysis.m_TargetToSimulatedCallable,
                          "Launching Distance Map Target to Simulated with ", "TIME_DISTANCEMAPTARGETTOSIMU=",
                          "TARGETTOSIMU_MIN=", "TARGETTOSIMU_MAX=", code)) {
      return eKIBNullObject;
    }
    // A nonzero code of the distance run is handed on unchanged as the result of the analysis.
    if (code != 0) {
      VEL_LOG_ERROR("GPGPU Distance Target To Simulated Failed");
      return static_cast<VELKIBErrorTypes>(code);
    }
  }
  // Mode 0 ends here with one map, mode 1 comes straight here, mode 2 does both directions, and
  // other values do neither and succeed. Past this point m_TargetMesh is not null: modes 1 and 2
  // have both been through hasTarget.
  if (mode != 1 && mode != 2) return eKIBNoError;

  // Simulated to target: the sampler's inputs from the records of the range.
  ioAnalysis.m_SimulatedToTargetSamples.Reset();
  // The inputs borrow the polygons of the store's records through plain pointers, so the store
  // must not change until the sampling is done.
  std::vector<ExtrudedPolygon> inputs;
  if (m_KeepLayerDifferences) {
    // One slot more than there are records: zmin 7 and zmax 9 give four inputs, slot 0 for the
    // underside of the range and slots 1 to 3 for records 7 to 9.
    inputs.resize(zmax - zmin + 2);
    inputs[0].BottomPolygon = iStore[zmin].m_UnionPolygon.get();
    inputs[0].ZLow = iStore[zmin].m_ZInterval.m_Low;
    inputs[0].SampleBottom = true;
    for (std::uint32_t z = zmin; z <= zmax; ++z) {
      const VELTORSPowderBedLayerRecord& record = iStore[z];
      ExtrudedPolygon& input = inputs[z - zmin + 1];
      input.WallPolygon = record.m_UnionPolygon.get();
      // Below the top record the cap is made of the stored interface pieces. At zmax the range
      // ends, so the whole cross-section counts as exposed and its full polygon is the cap.
      input.TopPolygon1 = z == zmax ? record.m_UnionPolygon.get() : record.m_InterfaceAbove.get();
      input.TopPolygon2 = z == zmax ? record.m_UnionPolygon.get() : record.m_TopCap.get();
      input.ZLow = record.m_ZInterval.m_Low;
      input.ZHigh = record.m_ZInterval.m_High;
      // Either piece may be null; when both are, the record gives wall samples and no cap.
      input.SampleTop = input.TopPolygon1 || input.TopPolygon2;
      input.SampleWall = true;
    }
  } else {
    // Without the differences every record is a closed prism, so the faces between stacked records
    // are sampled as well. Points that two touching prisms offer at the same place are thinned out
    // by the sampler's voxel set.
    for (std::uint32_t z = zmin; z <= zmax; ++z) {
      const VELTORSPowderBedLayerRecord& record = iStore[z];
      ExtrudedPolygon input;
      input.WallPolygon = input.BottomPolygon = input.TopPolygon1 = record.m_UnionPolygon.get();
      input.ZLow = record.m_ZInterval.m_Low;
      input.ZHigh = record.m_ZInterval.m_High;
      input.SampleBottom = input.SampleTop = input.SampleWall = true;
      inputs.push_back(input);
    }
  }
  {
    // The block ends the sampler's life before the distance run: its destructor writes its own
    // report line and releases the voxel set, so that line comes ahead of the launch line.
    const ReportClock clock;
    VELMathBox box;
    // The box of the simulated mesh sets the extent of the voxel set that thins the samples.
    iSimulated->GetBoundingBox(box);
    std::unique_ptr<VELTORSPowderBedLayerAbstractMesher> sampler =
        CreateExtrudedPolygonSample(step, box, inputs, VELTORSPowderBedLayerAbstractMesherPriv::Hatching);
    ioAnalysis.m_SimulatedToTargetSamples = sampler->SampleForDistanceMapDouble();
    if (!ioAnalysis.m_SimulatedToTargetSamples) {
      WritePlainLine(kAnalysisName, " : error in SampleForDistanceMapDouble !!!");
      return eKIBGeometryFailed;
    }
    WriteReportLine("TIME_SIMUSAMPLING=", clock.Seconds());
    WriteReportLine("NBSAMPLES_SIMU=", ioAnalysis.m_SimulatedToTargetSamples->GetNbPoints());
  }
  int code = 0;
  if (!MeasureDistances(*ioAnalysis.m_TargetMesh, *ioAnalysis.m_SimulatedToTargetSamples, ioAnalysis.m_SimulatedToTargetCallable,
                        "Launching Distance Map Simulated to Target with ", "TIME_DISTANCEMAPSIMUTOTARGET=",
                        "SIMUTOTARGET_MIN=", "SIMUTOTARGET_MAX=", code)) {
    return eKIBNullObject;
  }
  if (code != 0) {
    VEL_LOG_ERROR("GPGPU Distance Simulated To Target Failed");
    return static_cast<VELKIBErrorTypes>(code);
  }
  return eKIBNoError;
}
