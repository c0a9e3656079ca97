// The mesh export and the distance analysis, on a layer store and a published mesh set
// directly: three Z intervals stacked into one block (and a second block where a test asks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "SamplerTestPolygons.h"
#include "StockTestSupport.h"
#include "VELTORSPowderBedDistanceAnalysis.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "distance/VELBRENDistanceMapPoints.h"
#include "fixtures/DistanceTestMeshes.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"
#include "system/VELGetEnv.h"
#include "testing/FailureInjection.h"

using vel::stocktest::CountOccurrences;

namespace {

// Distances of samples lying on a surface of the other mesh: closest points are constructed in
// double on coordinates below 10 mm.
constexpr double kOnSurface = 1e-9;
constexpr double kTolerance = 0.05;  // mm, both tolerances: the sampling step

struct Block {
  double m_X0, m_Y0, m_X1, m_Y1;
};

const Block kMain{0, 0, 4, 4};
const Block kExtra{6, 0, 8, 2};

rpl::SharedPtr<VELPolyMeshImpl> MeshOf(const std::vector<Block>& iBlocks, double iZ0, double iZ1) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  for (const Block& b : iBlocks) vel::distancetests::AddBox(*mesh, {b.m_X0, b.m_Y0, iZ0}, {b.m_X1, b.m_Y1, iZ1}, false);
  return mesh;
}

std::unique_ptr<VELPolyPolygon2D> PolygonOf(const std::vector<Block>& iBlocks) {
  VELTORSPowderBedLayerUnion::Region2D region;
  for (const Block& b : iBlocks) {
    const int first = static_cast<int>(region.m_Points.size());
    region.m_Points.insert(region.m_Points.end(), {{b.m_X0, b.m_Y0}, {b.m_X1, b.m_Y0}, {b.m_X1, b.m_Y1}, {b.m_X0, b.m_Y1}});
    region.m_Faces.push_back({{first, first + 1, first + 2, first + 3}});
  }
  return VELTORSPowderBedLayerUnion::BuildPolygon(region);
}

// Three layers 0.03 mm apart melted by a tool of slab [-0.03, 0]: Z intervals [0, 0.03],
// [0.03, 0.06], [0.06, 0.09], layer k on interval k - 1. Every record holds iBlocks; the
// published mesh is their boxes over [0, 0.09]; the analysis runs at layer 3.
struct StockFixture {
  vel::scenario::ScenarioBuilder builder;
  std::unique_ptr<VELTORSPowderBedLayerManager> manager;
  VELTORSPowderBedLayerStore store;
  VELTORSPowderBedMeshPublisher publisher;
  VELTORSPowderBedSimulatorParameters parameters;
  double z0 = 0.0, z1 = 0.0;

  explicit StockFixture(const std::vector<Block>& iBlocks = {kMain}, bool iKeepLayerDifferences = true) {
    const int tool = builder.AddTool(0.05, -0.03, 0.0);
    for (unsigned int layer = 1; layer <= 3; ++layer) builder.AddPolyline(layer, 0.03 * layer, tool, {{0.0, 0.0}, {1.0, 0.0}});
    parameters.m_KeepLayerDifferences = iKeepLayerDifferences;
    manager = std::make_unique<VELTORSPowderBedLayerManager>(builder.GetScenario().Get());
    store = vel::stocktest::StoreOf(builder.GetScenario().Get());
    EXPECT_EQ(store.size(), 3u);
    for (auto& record : store) record.m_UnionPolygon = PolygonOf(iBlocks);
    z0 = store.front().m_ZInterval.m_Low;
    z1 = store.back().m_ZInterval.m_High;
    publisher.SetMesh(MeshOf(iBlocks, z0, z1));
  }
  VELKIBErrorTypes Analyse(VELBRENDistanceAnalysis& ioAnalysis) {
    return VELTORSPowderBedDistanceAnalysis(parameters).Run(ioAnalysis, store, *manager, publisher.GetMesh().Get(), 3);
  }
  VELKIBErrorTypes Export(VELKIBMeshExporterSettings& ioSettings) const { return publisher.Export(ioSettings); }
};

VELBRENDistanceAnalysis Analysis(VELIPolyMesh* iTarget, std::uint32_t iMode) {
  VELBRENDistanceAnalysis analysis;
  analysis.m_TargetMesh = iTarget;
  analysis.m_NonMeltedTolerance = kTolerance;
  analysis.m_OverMeltedTolerance = kTolerance * 2;
  analysis.m_FirstLayerID = 1;
  analysis.m_LastLayerID = 0;
  analysis.m_Mode = iMode;
  return analysis;
}

/// Counts the samples at distance ~0, and checks every other one: inside iBlock's x range with a
/// positive distance of at least iGap. Returns the number of such samples.
std::size_t CheckOnlyBlockIsFar(const VELBRENDistanceMapPoints<double>& iSamples, const Block& iBlock, double iGap) {
  std::size_t far = 0;
  for (std::size_t i = 0; i < iSamples.GetNbPoints(); ++i) {
    VELMathPoint p;
    iSamples.GetPoint(i, p);
    const double d = *iSamples.GetDistance(i);
    const bool inBlock = p.x >= iBlock.m_X0 - 1e-12 && p.x <= iBlock.m_X1 + 1e-12;
    if (inBlock) {
      EXPECT_GE(d, iGap - kOnSurface) << p.x << " " << p.y << " " << p.z;
      ++far;
    } else {
      EXPECT_LE(std::abs(d), kOnSurface) << p.x << " " << p.y << " " << p.z;
    }
  }
  return far;
}

TEST(StockDistance, StockAgainstItsOwnExportedMeshIsAtZeroBothWays) {
  StockFixture fixture;
  rpl::SharedPtr<VELPolyMeshImpl> exported = VELPolyMeshImpl::New();
  VELKIBMeshExporterSettings settings(exported.Get());
  ASSERT_EQ(fixture.Export(settings), 0);
  EXPECT_EQ(exported->GetNbTriangles(), 12);
  VELBRENDistanceAnalysis analysis = Analysis(exported.Get(), 2);
  VELRPLOutputCapture capture;
  ASSERT_EQ(fixture.Analyse(analysis), 0) << capture.GetText();
  EXPECT_EQ(analysis.m_LastLayerID, 3u) << "last layer 0 means the current one, written back";
  ASSERT_NE(analysis.m_TargetToSimulatedSamples, nullptr);
  ASSERT_NE(analysis.m_SimulatedToTargetSamples, nullptr);
  EXPECT_GT(analysis.m_TargetToSimulatedSamples->GetNbPoints(), 1000u);
  EXPECT_GT(analysis.m_SimulatedToTargetSamples->GetNbPoints(), 1000u);
  EXPECT_EQ(CheckOnlyBlockIsFar(*analysis.m_TargetToSimulatedSamples, {100, 0, 100, 0}, 0), 0u);
  EXPECT_EQ(CheckOnlyBlockIsFar(*analysis.m_SimulatedToTargetSamples, {100, 0, 100, 0}, 0), 0u);
  const std::string text = capture.GetText();
  for (const char* key : {"TOL_NONMELTED=0.05\n", "TOL_OVERMELTED=0.1\n", "TIME_TARGETSAMPLING=", "NBSAMPLES_TARGET=",
                          "TIME_DISTANCEMAPTARGETTOSIMU=", "TARGETTOSIMU_MIN=", "TARGETTOSIMU_MAX=", "TIME_SIMUSAMPLING=",
                          "NBSAMPLES_SIMU=", "TIME_DISTANCEMAPSIMUTOTARGET=", "SIMUTOTARGET_MIN=", "SIMUTOTARGET_MAX="}) {
    EXPECT_EQ(CountOccurrences(text, std::string("*-*-*") + key), 1) << key;
  }
  EXPECT_NE(text.find("Launching Distance Map Target to Simulated with "), std::string::npos);
  EXPECT_NE(text.find(" points and 12 triangles\n"), std::string::npos);
  EXPECT_NE(text.find("Sampling Target from Layer 1 to layer : 3 =>[Zmin,Zmax]=["), std::string::npos);
  EXPECT_NE(text.find("Sampling Target from Zinter 0 to Zinter : 2 =>[Zmin,Zmax]=["), std::string::npos);
  // Target sampling order before the other direction.
  EXPECT_LT(text.find("TIME_TARGETSAMPLING="), text.find("TIME_SIMUSAMPLING="));
}

TEST(StockDistance, MetalMissingFromTheStockShowsInTargetToSimulatedOnly) {
  // The target has a second block that the stock lacks, 2 mm beside the first.
  StockFixture fixture({kMain});
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain, kExtra}, fixture.z0, fixture.z1);
  VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 2);
  VELRPLOutputCapture capture;
  ASSERT_EQ(fixture.Analyse(analysis), 0) << capture.GetText();
  EXPECT_GT(CheckOnlyBlockIsFar(*analysis.m_TargetToSimulatedSamples, kExtra, 2.0), 100u);
  EXPECT_EQ(CheckOnlyBlockIsFar(*analysis.m_SimulatedToTargetSamples, kExtra, 2.0), 0u);
}

TEST(StockDistance, OverMeltedMetalShowsInSimulatedToTargetOnly) {
  // The stock has a second block that the target lacks.
  StockFixture fixture({kMain, kExtra});
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
  VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 2);
  VELRPLOutputCapture capture;
  ASSERT_EQ(fixture.Analyse(analysis), 0) << capture.GetText();
  EXPECT_EQ(CheckOnlyBlockIsFar(*analysis.m_TargetToSimulatedSamples, kExtra, 2.0), 0u);
  EXPECT_GT(CheckOnlyBlockIsFar(*analysis.m_SimulatedToTargetSamples, kExtra, 2.0), 100u);
}

TEST(StockDistance, ModesChooseTheDirections) {
  struct Case {
    std::uint32_t m_Mode;
    bool m_TargetToSimulated, m_SimulatedToTarget;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{3, false, false}}) {
    StockFixture fixture;
    rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
    VELBRENDistanceAnalysis analysis = Analysis(target.Get(), c.m_Mode);
    VELRPLOutputCapture capture;
    ASSERT_EQ(fixture.Analyse(analysis), 0) << "mode " << c.m_Mode;
    EXPECT_EQ(analysis.m_TargetToSimulatedSamples != nullptr, c.m_TargetToSimulated) << "mode " << c.m_Mode;
    EXPECT_EQ(analysis.m_SimulatedToTargetSamples != nullptr, c.m_SimulatedToTarget) << "mode " << c.m_Mode;
    const std::string text = capture.GetText();
    EXPECT_EQ(CountOccurrences(text, "NBSAMPLES_TARGET="), c.m_TargetToSimulated ? 1 : 0);
    EXPECT_EQ(CountOccurrences(text, "NBSAMPLES_SIMU="), c.m_SimulatedToTarget ? 1 : 0);
  }
}

TEST(StockDistance, CallablesGoToTheirDirections) {
  StockFixture fixture;
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
  VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 2);
  std::uint64_t simulatedTotal = 0, targetTotal = 0;
  analysis.m_SimulatedToTargetCallable = [&](std::uint64_t, std::uint64_t iTotal) { simulatedTotal = iTotal; };
  analysis.m_TargetToSimulatedCallable = [&](std::uint64_t, std::uint64_t iTotal) { targetTotal = iTotal; };
  VELRPLOutputCapture capture;
  ASSERT_EQ(fixture.Analyse(analysis), 0);
  EXPECT_EQ(targetTotal, analysis.m_TargetToSimulatedSamples->GetNbPoints());
  EXPECT_EQ(simulatedTotal, analysis.m_SimulatedToTargetSamples->GetNbPoints());
}

TEST(StockDistance, KeptDifferencesSampleOnlyTheBottomWallsAndTopOfTheRange) {
  // With the differences kept (here: none stored between equal layers), the stock is sampled
  // by a bottom-only record, then walls per interval and the top cap: nothing lies on the inner
  // interfaces at z = 0.03 and 0.06 but wall points. Without them, every interval's caps are
  // sampled, the inner interfaces included.
  for (bool keep : {true, false}) {
    StockFixture fixture({kMain}, keep);
    rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
    VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 1);
    VELRPLOutputCapture capture;
    ASSERT_EQ(fixture.Analyse(analysis), 0);
    std::size_t inner = 0, bottom = 0, top = 0;
    const auto& samples = *analysis.m_SimulatedToTargetSamples;
    const double interface = fixture.store[0].m_ZInterval.m_High;
    for (std::size_t i = 0; i < samples.GetNbPoints(); ++i) {
      VELMathPoint p;
      samples.GetPoint(i, p);
      const bool onWall = p.x == 0 || p.x == 4 || p.y == 0 || p.y == 4;
      inner += p.z == interface && !onWall;
      bottom += p.z == fixture.z0 && !onWall;
      top += p.z == fixture.z1 && !onWall;
    }
    EXPECT_GT(bottom, 100u);
    EXPECT_GT(top, 100u);
    EXPECT_EQ(inner > 0, !keep) << (keep ? "kept differences" : "no differences");
  }
}

struct AnalysisError {
  const char* m_Name;
  int m_Expected;
  const char* m_Line;  // a piece of the output that must be there
  std::function<int(StockFixture&, VELBRENDistanceAnalysis&)> m_Run;
};

const AnalysisError kAnalysisErrors[] = {
    {"Uninitialised", eKIBNullObject, "not initialised",
     [](StockFixture&, VELBRENDistanceAnalysis& a) { return VELTORSPowderBedStock().ComputeDistanceAnalysis(a); }},
    {"LastLayerBelowFirst", eKIBTooFewPoints, "below the first",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       a.m_FirstLayerID = 5;
       a.m_LastLayerID = 3;
       return f.Analyse(a);
     }},
    {"NoSimulatedMesh", eKIBNullObject, "no simulated mesh",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       f.publisher.SetMesh(nullptr);
       return f.Analyse(a);
     }},
    {"LayersWithoutZInterval", eKIBNullObject, "VELTORSPowderBedStock::ComputeDistanceAnalysis : no data !!! \n",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       a.m_FirstLayerID = 10;
       a.m_LastLayerID = 4000000000u;  // the loop runs over known layers, not four billion ids
       return f.Analyse(a);
     }},
    {"NoTargetMode0", eKIBNullObject, "VELTORSPowderBedStock::ComputeDistanceAnalysis : error in target mesh !!!\n",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       a.m_TargetMesh = nullptr;
       a.m_Mode = 0;
       return f.Analyse(a);
     }},
    {"NoTargetMode1", eKIBNullObject, "VELTORSPowderBedStock::ComputeDistanceAnalysis : error in target mesh !!!\n",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       a.m_TargetMesh = nullptr;
       a.m_Mode = 1;
       return f.Analyse(a);
     }},
    {"ZeroTolerance", eKIBInvalidInput, "not a finite positive length",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       a.m_OverMeltedTolerance = 0.0;
       return f.Analyse(a);
     }},
    {"NaNTolerance", eKIBInvalidInput, "not a finite positive length",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       a.m_NonMeltedTolerance = std::nan("");
       return f.Analyse(a);
     }},
    {"TargetSamplingFails", eKIBGeometryFailed, " : error in SampleForDistanceMapDouble !!!\n",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       vel::testing::ScopedFailures failures("CreatePolyMeshSampleUsingDexels", 1);
       return f.Analyse(a);
     }},
    {"NoDistanceOperator", eKIBNullObject, "Error Null Pointer : (MinDistOpe)",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       vel::testing::ScopedFailures failures("VELBRENCreateCPUDistanceOpe", 1);
       return f.Analyse(a);
     }},
    {"TargetToSimulatedRunFails", eKIBGeometryFailed, "GPGPU Distance Target To Simulated Failed",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       vel::testing::ScopedFailures failures("VELBRENManyPointsToMeshDistanceOpe::Run", 1);
       return f.Analyse(a);
     }},
    {"SimulatedToTargetOnOpenTarget", eKIBInvalidInput, "GPGPU Distance Simulated To Target Failed",
     [](StockFixture& f, VELBRENDistanceAnalysis& a) {
       static rpl::SharedPtr<VELPolyMeshImpl> open = [] {
         rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshOf({kMain}, 0.0, 0.09);
         mesh->RemoveTriangle(1, false);
         return mesh;
       }();
       a.m_TargetMesh = open.Get();
       a.m_Mode = 1;
       return f.Analyse(a);
     }},
};

class StockDistanceErrors : public ::testing::TestWithParam<AnalysisError> {};

TEST_P(StockDistanceErrors, CodeAndLine) {
  StockFixture fixture;
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
  VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 2);
  VELRPLOutputCapture capture;
  EXPECT_EQ(GetParam().m_Run(fixture, analysis), GetParam().m_Expected);
  EXPECT_NE(capture.GetText().find(GetParam().m_Line), std::string::npos) << capture.GetText();
  // A caller tells a failed analysis by its maps too: neither is handed out.
  EXPECT_EQ(analysis.m_TargetToSimulatedSamples, nullptr);
  EXPECT_EQ(analysis.m_SimulatedToTargetSamples, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, StockDistanceErrors, ::testing::ValuesIn(kAnalysisErrors),
                         [](const ::testing::TestParamInfo<AnalysisError>& i) { return std::string(i.param.m_Name); });

// The distance run fails after the target was sampled: the samples made so far are dropped.
TEST(StockDistance, FailedAnalysisLeavesBothMapsNull) {
  StockFixture fixture;
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
  VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 2);
  vel::testing::ScopedFailures failures("VELBRENManyPointsToMeshDistanceOpe::Run", 1);
  VELRPLOutputCapture capture;
  EXPECT_EQ(fixture.Analyse(analysis), eKIBGeometryFailed);
  EXPECT_EQ(analysis.m_TargetToSimulatedSamples, nullptr);
  EXPECT_EQ(analysis.m_SimulatedToTargetSamples, nullptr);
}

TEST(StockExport, BeforeAnyMeshNothingIsExportedAndTheTargetIsUntouched) {
  VELTORSPowderBedStock stock;
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, 0, 1);
  VELKIBMeshExporterSettings settings(target.Get());
  EXPECT_EQ(stock.ExportAsMesh(settings), 0);
  EXPECT_EQ(target->GetNbTriangles(), 12);
}

TEST(StockExport, CopiesTheMeshOrReportsWhy) {
  StockFixture fixture;
  VELKIBMeshExporterSettings none;
  EXPECT_EQ(fixture.Export(none), eKIBNullObject);
  rpl::SharedPtr<VELPolyMeshImpl> target = VELPolyMeshImpl::New();
  VELKIBMeshExporterSettings settings(target.Get());
  ASSERT_EQ(fixture.Export(settings), 0);
  VELMathBox box;
  target->GetBoundingBox(box);
  EXPECT_EQ(box, VELMathBox({0, 0, fixture.z0}, {4, 4, fixture.z1}));
  // A copy into the published mesh itself is refused by the copier.
  VELKIBMeshExporterSettings self(fixture.publisher.GetMesh().Get());
  VELRPLOutputCapture capture;
  EXPECT_EQ(fixture.Export(self), eKIBGeometryFailed);
  EXPECT_EQ(capture.GetText(), "VELTORSPowderBedStock::ExportAsMesh : error in MeshCopier !!!\n");
}

}  // namespace

namespace {

// A stock melted for real: four layers of a hatched and contoured rectangle, moved to the last
// layer, its decimated mesh exported and used as the target. The target's samples lie on the
// stock's own mesh; the stock's samples come from its layer polygons, which the decimated mesh
// follows within the chordal deviation of the laser discretisation.
TEST(StockDistance, MeltedStockAgainstItsOwnExportedMeshStaysWithinTheChordalDeviation) {
  vel::scenario::ScenarioBuilder builder;
  const int tool = builder.AddTool(0.1, -0.05, 0.0);
  builder.AddLayers(1, 4, 0.05, 0.05, tool, vel::scenario::RectangleRegion(0, 0, 2, 1), 0.1, true);
  VELTORSPowderBedStock stock(vel::stocktest::Parameters(false, false, false));
  VELKIBNewStockSettings newStock(builder.GetScenario().Get());
  ASSERT_EQ(stock.InitializeStock(newStock), 0);
  VELKIBMoveToolSettings move;
  move.SetDiscretizationMode(0);
  move.SetNbPointsOnCircle(16);
  move.SetTargetLayerID(4);
  VELRPLOutputCapture capture;
  ASSERT_EQ(stock.MoveTool(move), 0) << capture.GetText();
  // The decimation's chordal deviation: (1 - cos(2 pi / N)) r / 2 for N = 16 points on a circle
  // of the laser radius r.
  const double deviation = (1.0 - std::cos(2.0 * M_PI / 16)) * 0.1 / 2.0;
  rpl::SharedPtr<VELPolyMeshImpl> exported = VELPolyMeshImpl::New();
  VELKIBMeshExporterSettings settings(exported.Get());
  ASSERT_EQ(stock.ExportAsMesh(settings), 0);
  ASSERT_GT(exported->GetNbTriangles(), 0);

  VELBRENDistanceAnalysis analysis = Analysis(exported.Get(), 2);
  analysis.m_NonMeltedTolerance = analysis.m_OverMeltedTolerance = 0.02;
  ASSERT_EQ(stock.ComputeDistanceAnalysis(analysis), 0) << capture.GetText();
  EXPECT_EQ(analysis.m_LastLayerID, 4u);
  // Target samples lie on the stock's own mesh.
  const VELBRENDistanceMapPoints<double>& target = *analysis.m_TargetToSimulatedSamples;
  ASSERT_GT(target.GetNbPoints(), 100u);
  for (std::size_t i = 0; i < target.GetNbPoints(); ++i) ASSERT_LE(std::abs(*target.GetDistance(i)), kOnSurface) << i;
  // Stock samples come from the undecimated layer geometry, which the decimated mesh follows
  // within the deviation everywhere.
  const VELBRENDistanceMapPoints<double>& simulated = *analysis.m_SimulatedToTargetSamples;
  ASSERT_GT(simulated.GetNbPoints(), 100u);
  for (std::size_t i = 0; i < simulated.GetNbPoints(); ++i)
    ASSERT_LE(std::abs(*simulated.GetDistance(i)), deviation + kOnSurface) << "sample " << i << ", deviation " << deviation;
}

}  // namespace

// The save switch writes the target and the simulated mesh where the move tool writes its files,
// on every platform, one face line per triangle.
// The temporary folder is one of this test's own (TMPDIR), so that the move tool's save test
// running at the same time does not write the same file.
TEST(StockDistance, SaveSwitchWritesTargetAndSimulatedMeshInTheTemporaryFolder) {
  const std::optional<std::string> previous = VELGetEnv("TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vel_stock_save_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("TMPDIR", folder.c_str(), 1);
  const std::filesystem::path files[2] = {folder / "VELTORSPowderBedStock_Target.obj",
                                          folder / "VELTORSPowderBedStock_Simu.obj"};
  StockFixture fixture;
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshOf({kMain}, fixture.z0, fixture.z1);
  VELBRENDistanceAnalysis analysis = Analysis(target.Get(), 0);
  ::setenv("KIB_PB_SAVE_TARGET", "1", 1);
  VELRPLOutputCapture capture;
  const VELKIBErrorTypes code = fixture.Analyse(analysis);
  ::unsetenv("KIB_PB_SAVE_TARGET");
  EXPECT_EQ(code, eKIBNoError);
  for (const auto& file : files) {
    std::ifstream text(file);
    ASSERT_TRUE(text.good()) << file;
    int faces = 0;
    for (std::string line; std::getline(text, line);) faces += line.rfind("f ", 0) == 0;
    EXPECT_EQ(faces, target->GetNbTriangles()) << file;  // both meshes are the same block here
    text.close();
  }
  if (previous) ::setenv("TMPDIR", previous->c_str(), 1);
  else ::unsetenv("TMPDIR");
  std::filesystem::remove_all(folder);
}
