// Real mechanical parts through the build simulation, as a user runs them: CGAL's sample meshes
// (and a frame made here) sliced into scan plans, simulated in one move through the exported
// stock, exported, and checked as a user checks a mesh: closed, consistently oriented, free of
// self-intersections, its volume and its distance to the part within what the process allows.
//
// Cases whose defect is known are skipped with the defect's description; set
// VEL_RUN_KNOWN_DEFECTS=1 to run them all the same (to see whether a change mended them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "VELTORSPowderBedStock.h"
#include "fixtures/ScanPlanSlicer.h"
#include "mesh/VELPolyMeshImpl.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "stream/VELRPLOutputCapture.h"

using vel::fixtures::HausdorffDistance;
using vel::fixtures::InspectMesh;
using vel::fixtures::MeshDefects;
using vel::fixtures::ScanPlan;
using vel::fixtures::ScanPlanOptions;

namespace {

constexpr double kLayerThickness = 0.05;

struct StockRun {
  int m_InitializeCode = -1;
  int m_MoveCode = -1;
  int m_ExportCode = -1;
  rpl::SharedPtr<VELPolyMeshImpl> m_Mesh = VELPolyMeshImpl::New();
  double m_ChordalDeviation = 0.0;
  std::string m_ErrorLines;  // the "[E]" lines the stock printed

  bool Succeeded() const { return m_InitializeCode == 0 && m_MoveCode == 0 && m_ExportCode == 0; }
  std::string Codes() const {
    std::ostringstream text;
    text << "InitializeStock " << m_InitializeCode << ", MoveTool " << m_MoveCode << ", ExportAsMesh " << m_ExportCode;
    if (!m_ErrorLines.empty()) text << "; error lines:\n" << m_ErrorLines;
    return text.str();
  }
};

std::string ErrorLinesOf(const std::string& iText) {
  std::istringstream lines(iText);
  std::string line, errors;
  while (std::getline(lines, line))
    if (line.find("[E]") != std::string::npos) errors += line + "\n";
  return errors;
}

// Every layer of the scenario in one move of a new stock with the default parameters and
// settings (a chordal tolerance of 0.005 mm on the laser's disc), then the export.
StockRun SimulateInOneMove(VELKIBPowderBedScenario& iScenario, int iLastLayerID) {
  StockRun run;
  VELRPLOutputCapture capture;
  std::unique_ptr<VELBRENStock> stock(VELCreatePowderBedStock(VELTORSPowderBedSimulatorParameters()));
  if (!stock) return run;
  VELKIBNewStockSettings init(&iScenario);
  run.m_InitializeCode = stock->InitializeStock(init);
  VELKIBMoveToolSettings move;
  move.SetTargetLayerID(iLastLayerID);
  run.m_ChordalDeviation = move.GetDiscretizationTolerance();
  if (run.m_InitializeCode == 0) run.m_MoveCode = stock->MoveTool(move);
  VELKIBMeshExporterSettings exporter(run.m_Mesh.Get());
  if (run.m_MoveCode == 0) run.m_ExportCode = stock->ExportAsMesh(exporter);
  run.m_ErrorLines = ErrorLinesOf(capture.GetText());
  return run;
}

bool RunKnownDefects() {
  const char* value = std::getenv("VEL_RUN_KNOWN_DEFECTS");
  return value && std::string(value) == "1";
}

std::string SampleMeshPath(const std::string& iFile) {
#ifdef VEL_SAMPLE_MESH_DIR
  return (std::filesystem::path(VEL_SAMPLE_MESH_DIR) / iFile).string();
#else
  return iFile;
#endif
}

/// A square frame standing on the plate: the square [-2, 2]^2 less the square hole [-1, 1]^2,
/// iHeight high, as a closed mesh with outward normals (a wall of two triangles per side).
rpl::SharedPtr<VELPolyMeshImpl> MeshSquareFrame(double iHeight) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  int outer[2][4], inner[2][4];  // [bottom/top][corner], counter-clockwise
  for (int level = 0; level < 2; ++level)
    for (int k = 0; k < 4; ++k) {
      mesh->AddVertex(VELMathPoint(2 * corners[k][0], 2 * corners[k][1], level * iHeight), outer[level][k]);
      mesh->AddVertex(VELMathPoint(corners[k][0], corners[k][1], level * iHeight), inner[level][k]);
    }
  int id = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    mesh->AddTriangle(outer[0][k], outer[0][n], outer[1][n], id);  // outer wall, facing out
    mesh->AddTriangle(outer[0][k], outer[1][n], outer[1][k], id);
    mesh->AddTriangle(inner[0][k], inner[1][n], inner[0][n], id);  // hole's wall, facing the axis
    mesh->AddTriangle(inner[0][k], inner[1][k], inner[1][n], id);
    mesh->AddTriangle(inner[1][k], outer[1][k], outer[1][n], id);  // top, facing up
    mesh->AddTriangle(inner[1][k], outer[1][n], inner[1][n], id);
    mesh->AddTriangle(inner[0][k], outer[0][n], outer[0][k], id);  // bottom, facing down
    mesh->AddTriangle(inner[0][k], inner[0][n], outer[0][n], id);
  }
  return mesh;
}

/// A part of the table: an OFF file of CGAL's sample meshes (or, without one, the square frame)
/// scaled so that its height is iHeightInLayers layers exactly (so its flat bottom and top lie on
/// slab boundaries), sliced whole or from m_FirstSlab over m_NbSlabs slabs.
struct PartCase {
  const char* m_Name;
  const char* m_File;  // nullptr: the square frame
  int m_HeightInLayers;
  int m_FirstSlab = 0;
  int m_NbSlabs = 0;  // 0: every slab
  const char* m_KnownDefect = nullptr;
};

std::ostream& operator<<(std::ostream& ioStream, const PartCase& iCase) { return ioStream << iCase.m_Name; }

// The part of a case, placed on the plate; null with a skip reason when its mesh is missing.
rpl::SharedPtr<VELPolyMeshImpl> PartOf(const PartCase& iCase, std::string& oSkipReason) {
  const double height = iCase.m_HeightInLayers * kLayerThickness;
  if (!iCase.m_File) return MeshSquareFrame(height);
  const std::string path = SampleMeshPath(iCase.m_File);
  if (!std::filesystem::exists(path)) {
    oSkipReason = path + " is missing: the sample meshes were not fetched (offline?)";
    return {};
  }
  std::string error;
  rpl::SharedPtr<VELPolyMeshImpl> unit = vel::fixtures::ReadPlacedPart(path, 1.0, error);
  if (!unit) {
    oSkipReason = error;
    return {};
  }
  VELMathBox box;
  unit->GetBoundingBox(box);
  const double scale = height / (box.GetHigh().z - box.GetLow().z);
  return vel::fixtures::ReadPlacedPart(path, scale, error);
}

class RealParts : public testing::TestWithParam<PartCase> {};

TEST_P(RealParts, SimulatedMeshIsAValidSolidCloseToThePart) {
  const PartCase& part = GetParam();
  if (part.m_KnownDefect && !RunKnownDefects()) GTEST_SKIP() << "known defect: " << part.m_KnownDefect;
  std::string skip;
  const rpl::SharedPtr<VELPolyMeshImpl> mesh = PartOf(part, skip);
  if (!mesh) GTEST_SKIP() << skip;

  ScanPlanOptions options;
  options.m_LayerThickness = kLayerThickness;
  options.m_FirstSlab = part.m_FirstSlab;
  options.m_NbSlabs = part.m_NbSlabs;
  const ScanPlan plan = vel::fixtures::SliceIntoScanPlan(*mesh, options);
  ASSERT_EQ(plan.m_Error, "");
  ASSERT_GT(plan.m_NbHatchSegments, 0);

  const StockRun run = SimulateInOneMove(*plan.m_Scenario, plan.m_NbLayers);
  ASSERT_TRUE(run.Succeeded()) << run.Codes();
  const MeshDefects defects = InspectMesh(*run.m_Mesh);
  EXPECT_EQ(defects.Describe(), "") << run.m_Mesh->GetNbTriangles() << " triangles";

  if (part.m_NbSlabs == 0) {
    const double partVolume = InspectMesh(*mesh).m_Volume;
    // Tolerance: the melted stack is the part's mid-slab sections, opened by the laser's disc;
    // on these parts that moves the volume by a few tenths of a percent at most.
    EXPECT_NEAR(defects.m_Volume, partVolume, 0.005 * partVolume);
    // Tolerance: a slab stands for the part over one layer thickness, and the laser's disc is
    // drawn within the chordal deviation on both sides of each sweep.
    const double bound = kLayerThickness + 2 * run.m_ChordalDeviation;
    VELMathPoint worst;
    EXPECT_LT(HausdorffDistance(*run.m_Mesh, *mesh, 0.25 * kLayerThickness, &worst), bound)
        << "farthest at (" << worst.x << ", " << worst.y << ", " << worst.z << ")";
  } else {
    double expected = 0.0;
    for (double area : plan.m_SectionAreas) expected += area * kLayerThickness;
    // Tolerance: as above, the opening by the laser's disc moves a slab's volume by a few tenths
    // of a percent of it.
    EXPECT_NEAR(defects.m_Volume, expected, 0.005 * expected);
  }
}

const auto kCaseName = [](const testing::TestParamInfo<PartCase>& iInfo) { return std::string(iInfo.param.m_Name); };

// Whole parts, each scaled so that its finest features are a few laser diameters wide (a part
// thinner than the laser's track cannot be built, and the distance bound would not hold).
INSTANTIATE_TEST_SUITE_P(
    Whole, RealParts,
    testing::Values(PartCase{"GearDisc", "couplingdown.off", 40, 0, 0,
                             "open mesh: 6 boundary edges, 18 edges used twice in the same direction, 8 pairs of "
                             "intersecting triangles (see GearDiscVerticesApartByLessThanTheGrid, "
                             "GearDiscFlippedSliverAtTheInterface)"},
                    PartCase{"Pinion", "pinion.off", 100}, PartCase{"FanDisk", "fandisk.off", 60},
                    PartCase{"PorousBlock", "cheese.off", 40, 0, 0,
                             "open mesh: 6 boundary edges, 9 pairs of intersecting triangles (see "
                             "PorousBlockTJunctionOnATangentSweep)"},
                    PartCase{"TurbineBlade", "turbine.off", 100}, PartCase{"SquareFrame", nullptr, 10}),
    kCaseName);

// The fewest slabs of a part that show a defect, named after it.
INSTANTIATE_TEST_SUITE_P(
    Slabs, RealParts,
    testing::Values(
        // Slabs 1 and 2: at the interface z = 0.1 two pairs of vertices 1.7e-15 mm apart are not
        // merged, and the cap and the wall meet them on different sides.
        PartCase{"GearDiscVerticesApartByLessThanTheGrid", "couplingdown.off", 40, 1, 2,
                 "open mesh: 6 boundary edges, 8 pairs of intersecting triangles at the interface z = 0.1 "
                 "(vertices 1.7e-15 mm apart not merged before the walls are built)"},
        // Slabs 15 and 16: at the interface z = 0.8 a sliver triangle between two vertices
        // 9e-17 mm apart runs the same way as its neighbours.
        PartCase{"GearDiscFlippedSliverAtTheInterface", "couplingdown.off", 40, 15, 2,
                 "3 edges used twice in the same direction at the interface z = 0.8 (a flipped sliver "
                 "between vertices 9e-17 mm apart, before decimation)"},
        // Slabs 32 and 33 of the block (20 loops a layer): at the interface z = 1.65, along the
        // line y = -0.5 where two hatch sweeps touch, a vertex of one side lies on a bar of the
        // other (1.3e-14 mm from a vertex it was not merged with).
        PartCase{"PorousBlockTJunctionOnATangentSweep", "cheese.off", 40, 32, 2,
                 "open mesh: 3 boundary edges, 4 pairs of intersecting triangles at the interface z = 1.65 "
                 "(a T-junction along the line where two hatch sweeps touch, before decimation)"},
        // Slabs 3 to 5 of the block at half the size: the working mesh is valid, the decimated
        // one is not.
        PartCase{"PorousBlockDecimationMakesIntersectingTriangles", "cheese.off", 20, 3, 3,
                 "4 pairs of intersecting triangles made by decimation (z 0.17 to 0.23; none before it)"},
        PartCase{"SquareFrameTwoLayers", nullptr, 2}),
    kCaseName);

// A layer without trajectories between two melted ones melts nothing: the stock is two bodies
// of the two layers' volume.
TEST(RealPartsEmptyLayer, EmptyLayerBetweenTwoMeltedOnesLeavesAGap) {
  if (!RunKnownDefects())
    GTEST_SKIP() << "known defect: the empty layer is bridged (one body, one layer's volume too much)";
  vel::scenario::ScenarioBuilder builder;
  const double r = 0.05;
  const int tool = builder.AddTool(r, -kLayerThickness, 0.0);
  // The square [0, 2]^2 drawn by a contour on its outline eroded by the laser radius, hatched.
  const vel::scenario::Region2D eroded = vel::scenario::RectangleRegion(r, r, 2 - r, 2 - r);
  builder.AddLayers(1, 1, kLayerThickness, kLayerThickness, tool, eroded, 0.1, true);
  builder.AddLayers(3, 1, 3 * kLayerThickness, kLayerThickness, tool, eroded, 0.1, true);
  const StockRun run = SimulateInOneMove(*builder, 3);
  ASSERT_TRUE(run.Succeeded()) << run.Codes();
  const MeshDefects defects = InspectMesh(*run.m_Mesh);
  EXPECT_EQ(defects.Describe(), "");
  EXPECT_EQ(defects.m_NbBodies, 2) << "the empty layer is bridged";
  // The square's corners are rounded by the laser's disc: each layer melts 4 - (4 - pi) r^2.
  const double expected = 2 * kLayerThickness * (4.0 - (4.0 - std::numbers::pi) * r * r);
  // Tolerance: the disc is drawn within the chordal deviation, far less than 1 % of the area.
  EXPECT_NEAR(defects.m_Volume, expected, 0.01 * expected);
}

}  // namespace
