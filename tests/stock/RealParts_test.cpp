// Real mechanical parts through the build simulation, as a user runs them: CGAL's sample meshes
// (and a frame made here) sliced into scan plans, simulated in one move through the exported
// stock, exported, and checked as a user checks a mesh: closed, consistently oriented, free of
// self-intersections, its volume and its distance to the part within what the process allows.
//
// Cases whose defect is known are skipped with the defect's description; set
// VEL_RUN_KNOWN_DEFECTS=1 to run them all the same (to see whether a change mended them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "VELTORSPowderBedStock.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/ScanPlanSlicer.h"
#include "mesh/VELPolyMeshImpl.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "stream/VELRPLOutputCapture.h"

using vel::fixtures::ComputeSurfaceDistances;
using vel::fixtures::SurfaceDistances;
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
/// scaled so that its height is m_HeightInLayers layers exactly (so its flat bottom and top lie on
/// slab boundaries), sliced whole or from m_FirstSlab over m_NbSlabs slabs.
struct PartCase {
  const char* m_Name;
  const char* m_File;  // nullptr: the square frame
  int m_HeightInLayers;
  int m_FirstSlab = 0;
  int m_NbSlabs = 0;  // 0: every slab
  const char* m_KnownDefect = nullptr;
};

std::string Text(const VELMathPoint& iPoint) {
  std::ostringstream text;
  text << '(' << iPoint.x << ", " << iPoint.y << ", " << iPoint.z << ')';
  return text.str();
}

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

// The slicing of a case's slabs, layers of kLayerThickness, and its scan plan.
ScanPlanOptions OptionsOf(const PartCase& iCase) {
  ScanPlanOptions options;
  options.m_LayerThickness = kLayerThickness;
  options.m_FirstSlab = iCase.m_FirstSlab;
  options.m_NbSlabs = iCase.m_NbSlabs;
  return options;
}
ScanPlan PlanOf(const PartCase& iCase, const VELIPolySurface& iPart) {
  return vel::fixtures::SliceIntoScanPlan(iPart, OptionsOf(iCase));
}

// The slicer and the checks on a frame whose numbers are known: 10 slabs of the section 16 - 4;
// the laser's disc rounds the four outer corners (convex: (4 - pi) r^2 of material it cannot
// reach, r (sqrt 2 - 1) deep) and keeps the hole's corners (concave for the material).
TEST(RealPartsSlicer, FrameSectionsAndReachableAreasAreTheKnownOnes) {
  const rpl::SharedPtr<VELPolyMeshImpl> frame = MeshSquareFrame(10 * kLayerThickness);
  const MeshDefects part = InspectMesh(*frame);
  EXPECT_EQ(part.Describe(), "");
  EXPECT_NEAR(part.m_Volume, 12 * 10 * kLayerThickness, 1e-12);
  ScanPlanOptions options;
  const ScanPlan plan = vel::fixtures::SliceIntoScanPlan(*frame, options);
  ASSERT_EQ(plan.m_Error, "");
  ASSERT_EQ(plan.m_NbLayers, 10);
  const double r = options.m_LaserRadius;
  // Tolerance: the round corners are polygons within the arc tolerance of their arcs.
  const double arcs = 8 * r * options.m_ContourArcTolerance;
  for (int k = 0; k < plan.m_NbLayers; ++k) {
    const std::size_t i = std::size_t(k);
    EXPECT_NEAR(plan.m_SectionAreas[i], 12.0, 1e-9) << k;
    EXPECT_NEAR(plan.m_MeltedAreas[i], 12.0 - (4.0 - std::numbers::pi) * r * r, arcs) << k;
    EXPECT_EQ(plan.m_NbContours[i], 2) << k;
    EXPECT_NEAR(plan.m_UnreachableDepths[i], r * (std::sqrt(2.0) - 1.0), 2 * options.m_ContourArcTolerance) << k;
  }
  options.m_FirstSlab = 8;
  options.m_NbSlabs = 5;
  EXPECT_EQ(vel::fixtures::SliceIntoScanPlan(*frame, options).m_NbLayers, 2) << "cut at the part's top";
}

// The checks find each defect they name, on a box of 12 triangles made faulty in one way.
TEST(RealPartsSlicer, InspectMeshNamesEachDefect) {
  struct Case {
    const char* m_Name;
    std::function<void(VELPolyMeshImpl&)> m_Spoil;
    const char* m_Expected;
  };
  const auto flipFirst = [](VELPolyMeshImpl& ioMesh) {
    int ids[3];
    const int t = ioMesh.GetNextTriangle(0);
    ioMesh.GetTriangle(t, ids);
    ioMesh.RemoveTriangle(t, false);
    int id = 0;
    ioMesh.AddTriangle(ids[0], ids[2], ids[1], id);
  };
  const std::vector<Case> cases = {
      {"valid", [](VELPolyMeshImpl&) {}, ""},
      {"one triangle removed", [](VELPolyMeshImpl& ioMesh) { ioMesh.RemoveTriangle(ioMesh.GetNextTriangle(0), false); },
       "open mesh: 3 boundary edges"},
      {"one triangle flipped", flipFirst, "3 edges used twice in the same direction"},
      {"a second box through the first",
       [](VELPolyMeshImpl& ioMesh) {
         vel::distancetests::AddBox(ioMesh, VELMathPoint(0.5, 0.5, 0.5), VELMathPoint(2, 2, 2), false);
       },
       "pairs of intersecting triangles"},
      {"a flat box beside it",
       [](VELPolyMeshImpl& ioMesh) {
         vel::distancetests::AddBox(ioMesh, VELMathPoint(3, 0, 0), VELMathPoint(4, 1e-9, 1), false);
       },
       "1 bodies enclosing no volume"},
  };
  for (const Case& c : cases) {
    rpl::SharedPtr<VELPolyMeshImpl> box = vel::distancetests::MeshBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1));
    c.m_Spoil(*box);
    const std::string text = InspectMesh(*box).Describe();
    if (*c.m_Expected == 0)
      EXPECT_EQ(text, "") << c.m_Name;
    else
      EXPECT_NE(text.find(c.m_Expected), std::string::npos) << c.m_Name << ": " << text;
  }
}

class RealParts : public testing::TestWithParam<PartCase> {};

TEST_P(RealParts, SimulatedMeshIsAValidSolidCloseToThePart) {
  const PartCase& part = GetParam();
  if (part.m_KnownDefect && !RunKnownDefects()) GTEST_SKIP() << "known defect: " << part.m_KnownDefect;
  std::string skip;
  const rpl::SharedPtr<VELPolyMeshImpl> mesh = PartOf(part, skip);
  if (!mesh) GTEST_SKIP() << skip;

  const ScanPlan plan = PlanOf(part, *mesh);
  ASSERT_EQ(plan.m_Error, "");
  ASSERT_GT(plan.m_NbHatchSegments, 0);

  const StockRun run = SimulateInOneMove(*plan.m_Scenario, plan.m_NbLayers);
  ASSERT_TRUE(run.Succeeded()) << run.Codes();
  const MeshDefects defects = InspectMesh(*run.m_Mesh);
  EXPECT_EQ(defects.Describe(), "") << run.m_Mesh->GetNbTriangles() << " triangles";

  // The volume the laser's disc can reach inside the sections, over the slabs.
  double reachable = 0.0, slack = 0.0;
  for (int k = 0; k < plan.m_NbLayers; ++k) {
    reachable += plan.m_MeltedAreas[std::size_t(k)] * kLayerThickness;
    slack += plan.m_MeltedPerimeters[std::size_t(k)] * run.m_ChordalDeviation * kLayerThickness;
  }
  // Tolerance: the laser's disc is drawn inside its circle, at most the chordal deviation d
  // from it, so the melted outline may lie up to d inside the reachable one (a loss of at most d
  // times its length per layer); the contours' round corners are far finer.
  EXPECT_NEAR(defects.m_Volume, reachable, slack) << "against the volume the laser can reach";
  if (part.m_NbSlabs != 0) return;

  const double partVolume = InspectMesh(*mesh).m_Volume;
  // Tolerance: 0.5 % of the part, beyond what the scan plan itself cannot build (the sections
  // stand for their slabs, and the disc does not reach into sharp corners or thin features) and
  // the disc's chordal loss above.
  EXPECT_NEAR(defects.m_Volume, partVolume, 0.005 * partVolume + std::abs(reachable - partVolume) + slack)
      << "against the part's volume";
  // Tolerance: a slab stands for the part over one layer thickness, and the laser's disc is
  // drawn within the chordal deviation on both sides of each sweep; at each height, add how
  // deep the sections of the slabs around it reach where the disc cannot (there the part's
  // surface is that far from the melted one, and the melted one that far inside the part).
  const double bound = kLayerThickness + 2 * run.m_ChordalDeviation;
  const ScanPlanOptions options = OptionsOf(part);
  const SurfaceDistances excess = ComputeSurfaceDistances(
      *run.m_Mesh, *mesh, 0.25 * kLayerThickness,
      [&](double iZ) { return vel::fixtures::UnreachableDepthAround(plan, options, iZ); });
  EXPECT_LT(excess.m_FromA, bound) << "beyond the unreachable depth, farthest from the part at "
                                   << Text(excess.m_FarthestOfA);
  EXPECT_LT(excess.m_FromB, bound) << "beyond the unreachable depth, farthest from the simulated mesh at "
                                   << Text(excess.m_FarthestOfB);
}

const auto kCaseName = [](const testing::TestParamInfo<PartCase>& iInfo) { return std::string(iInfo.param.m_Name); };

// Whole parts, each a few millimetres across.
INSTANTIATE_TEST_SUITE_P(
    Whole, RealParts,
    testing::Values(PartCase{"GearDisc", "couplingdown.off", 30}, PartCase{"Pinion", "pinion.off", 40},
                    PartCase{"PinionLarger", "pinion.off", 60},
                    PartCase{"FanDisk", "fandisk.off", 40}, PartCase{"PorousBlock", "cheese.off", 30},
                    PartCase{"TurbineBlade", "turbine.off", 40}, PartCase{"SquareFrame", nullptr, 10}),
    kCaseName);

// The fewest slabs of a part that show a defect, named after it.
INSTANTIATE_TEST_SUITE_P(
    Slabs, RealParts,
    testing::Values(
        // Slabs 1 and 2: at the interface z = 0.1 two pairs of vertices 1.7e-15 mm apart were not
        // merged, and the cap and the wall met them on different sides (6 boundary edges).
        PartCase{"GearDiscVerticesApartByLessThanTheGrid", "couplingdown.off", 40, 1, 2},
        // Slabs 15 and 16: at the interface z = 0.8 a sliver triangle between two vertices
        // 9e-17 mm apart ran the same way as its neighbours (3 edges used twice one way).
        PartCase{"GearDiscFlippedSliverAtTheInterface", "couplingdown.off", 40, 15, 2},
        // Slabs 32 and 33 of the block (20 loops a layer): at the interface z = 1.65, along the
        // line y = -0.5 where two hatch sweeps touch, a vertex of one side lay on a bar of the
        // other, 1.3e-14 mm from a vertex it was not merged with (3 boundary edges).
        PartCase{"PorousBlockTJunctionOnATangentSweep", "cheese.off", 40, 32, 2},
        // Slabs 3 to 5 of the block at half the size: the undecimated mesh was valid, decimation
        // made 4 pairs of triangles intersect.
        PartCase{"PorousBlockDecimationMakesIntersectingTriangles", "cheese.off", 20, 3, 3},
        // Slabs 9 to 11 of the pinion: hatches of slab 10 run along x, 0.1 apart, and two
        // sweeps of radius 0.05 touch along y = 0.121132; the union of the slab keeps a hole
        // of four vertices between them, 9.3e-10 mm wide (about one step of the 1 nm grid) and
        // 0.76 mm long, and the walls built around it close a sheet inside the solid. (Slab 10
        // alone has the slit too, through the whole slab, where the checks do not see it.)
        // The integer union now fills loops thinner than a few grid steps.
        PartCase{"PinionSlitBetweenTouchingHatchSweeps", "pinion.off", 60, 9, 3},
        // Slabs 42 to 44 of the pinion: one body enclosing no volume between z = 2.15 and 2.2,
        // a pocket 12 nm by 58 nm inside the solid, one layer high. A hatch line broken by a gap
        // of 5.8e-5 mm where the contour crosses it ends in two sweeps whose end arcs, cut into
        // chords inside their circles, leave a notch on their common flank, and the contour's
        // sweep closes it; the true discs of the contour covered it. Holes that one true sweep
        // covers are now filled.
        PartCase{"PinionSheetEnclosingNoVolume", "pinion.off", 60, 42, 3},
        PartCase{"SquareFrameTwoLayers", nullptr, 2}),
    kCaseName);

// A move that succeeds tells the host no error: a difference of layers that the exact engine
// could not round and that was done again on a grid is a recovered step, not an error line
// (slabs 1 and 2 of the disc took that path and printed "[E]" lines).
TEST(RealPartsLog, SuccessfulMovePrintsNoErrorLine) {
  const PartCase part{"GearDiscSlabs1And2", "couplingdown.off", 40, 1, 2};
  std::string skip;
  const rpl::SharedPtr<VELPolyMeshImpl> mesh = PartOf(part, skip);
  if (!mesh) GTEST_SKIP() << skip;
  const ScanPlan plan = PlanOf(part, *mesh);
  ASSERT_EQ(plan.m_Error, "");
  const StockRun run = SimulateInOneMove(*plan.m_Scenario, plan.m_NbLayers);
  ASSERT_TRUE(run.Succeeded()) << run.Codes();
  EXPECT_EQ(run.m_ErrorLines, "");
}

// A layer without trajectories between two melted ones melts nothing: the stock is two bodies
// of the two layers' volume.
TEST(RealPartsEmptyLayer, EmptyLayerBetweenTwoMeltedOnesLeavesAGap) {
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

// A generated porous block: an 8 mm square with eight round holes (radius 0.25 to 0.7 mm, at
// least 0.6 mm apart) that drift by up to 0.12 mm in x and y from layer to layer, over six
// layers: every hole's outline grown by the laser radius and the square's eroded by it as
// contours, hatches in between at an angle that turns by 67 degrees from layer to layer.
struct PorousBlockCase {
  const char* m_Name;
  unsigned m_Seed;
  double m_HatchSpacing;
  const char* m_KnownDefect = nullptr;
};
std::ostream& operator<<(std::ostream& ioStream, const PorousBlockCase& iCase) { return ioStream << iCase.m_Name; }

constexpr double kBlockSide = 8.0, kBlockLaserRadius = 0.05, kBlockHatchTurn = 1.1693;
constexpr int kBlockHoles = 8, kBlockLayers = 6, kBlockHoleSides = 48;

struct PorousBlock {
  vel::scenario::ScenarioBuilder builder;
  double m_LargestHoleArea = 0.0;  // over the layers, of the holes grown by two laser radii
};

void BuildPorousBlock(const PorousBlockCase& iCase, PorousBlock& oBlock) {
  struct Hole {
    double x, y, r;
  };
  std::mt19937 rng(iCase.m_Seed);
  std::uniform_real_distribution<double> position(1.2, kBlockSide - 1.2), size(0.25, 0.7), drift(-0.12, 0.12);
  std::vector<Hole> holes;
  while (static_cast<int>(holes.size()) < kBlockHoles) {
    const Hole h{position(rng), position(rng), size(rng)};
    bool apart = true;
    for (const Hole& o : holes) apart = apart && std::hypot(h.x - o.x, h.y - o.y) > h.r + o.r + 0.6;
    if (apart) holes.push_back(h);
  }
  const double r = kBlockLaserRadius;
  const int tool = oBlock.builder.AddTool(r, -kLayerThickness, 0.0);
  for (int layer = 1; layer <= kBlockLayers; ++layer) {
    const double z = layer * kLayerThickness;
    std::vector<vel::scenario::Region2D> loops{vel::scenario::RectangleRegion(r, r, kBlockSide - r, kBlockSide - r)};
    double holeArea = 0.0;
    for (const Hole& h : holes) {
      loops.push_back(vel::scenario::CircleRegion(h.x, h.y, h.r + r, kBlockHoleSides));
      holeArea += std::numbers::pi * (h.r + 2 * r) * (h.r + 2 * r);
    }
    oBlock.m_LargestHoleArea = std::max(oBlock.m_LargestHoleArea, holeArea);
    for (const vel::scenario::Region2D& loop : loops) oBlock.builder.AddContour(layer, z, tool, loop);
    oBlock.builder.AddHatchSegments(layer, z, tool, vel::scenario::HatchSegments(loops, iCase.m_HatchSpacing, kBlockHatchTurn * layer));
    for (Hole& h : holes) {
      h.x += drift(rng);
      h.y += drift(rng);
    }
  }
}

class GeneratedPorousBlock : public testing::TestWithParam<PorousBlockCase> {};

TEST_P(GeneratedPorousBlock, SimulatedMeshIsAValidSolid) {
  const PorousBlockCase& block = GetParam();
  if (block.m_KnownDefect && !RunKnownDefects()) GTEST_SKIP() << "known defect: " << block.m_KnownDefect;
  PorousBlock part;
  BuildPorousBlock(block, part);
  const StockRun run = SimulateInOneMove(*part.builder, kBlockLayers);
  ASSERT_TRUE(run.Succeeded()) << "seed " << block.m_Seed << ": " << run.Codes();
  const MeshDefects defects = InspectMesh(*run.m_Mesh);
  EXPECT_EQ(defects.Describe(), "") << "seed " << block.m_Seed;
  // Bounds: the square's prism less the holes grown by the laser's disc on their outline (a
  // radius) and by its reach beyond the contour (another one) below; the square's prism above.
  const double height = kBlockLayers * kLayerThickness, square = kBlockSide * kBlockSide;
  EXPECT_LT(defects.m_Volume, square * height);
  EXPECT_GT(defects.m_Volume, (square - part.m_LargestHoleArea) * height);
}

const auto kBlockName = [](const testing::TestParamInfo<PorousBlockCase>& iInfo) { return std::string(iInfo.param.m_Name); };

INSTANTIATE_TEST_SUITE_P(
    Seeds, GeneratedPorousBlock,
    testing::Values(
        // Hatch sweeps overlapping by a tenth of the laser's diameter.
        PorousBlockCase{"OverlappingHatchesSeed1", 1, 0.09}, PorousBlockCase{"OverlappingHatchesSeed2", 2, 0.09},
        // Hatch sweeps exactly one diameter apart, at an oblique angle: neighbouring sweeps
        // touch along their sides, and the unions, rounding the sides' crossings apart, left
        // slits of no width between them (picometres wide, millimetres long) in some layers and
        // not in others. The differences of such layers held pieces of no width: they failed on
        // every grid of the exact overlay (seed 2), closed shells enclosing no volume (seed 5),
        // or made a slab whose decimation failed (seed 4), and each move returned 49.
        PorousBlockCase{"TouchingObliqueHatchesSeed2", 2, 0.1}, PorousBlockCase{"TouchingObliqueHatchesSeed4", 4, 0.1},
        PorousBlockCase{"TouchingObliqueHatchesSeed5", 5, 0.1}),
    kBlockName);

}  // namespace
