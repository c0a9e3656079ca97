// The slabs of the exported mesh decimate in parallel and the interfaces of a rebuild are
// computed in parallel: the exported and the working mesh have the same bytes on one thread and
// on several.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <vector>

#include "StockTestSupport.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"

using Access = VELTORSPowderBedStockTestAccess;

namespace {

struct MeshBytes {
  std::vector<std::array<double, 3>> m_Positions;
  std::vector<std::array<int, 3>> m_Triangles;
  bool operator==(const MeshBytes&) const = default;
};

MeshBytes BytesOf(const VELIPolySurface& iMesh) {
  MeshBytes bytes;
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    bytes.m_Positions.push_back({p.x, p.y, p.z});
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> v{};
    iMesh.GetTriangle(t, v);
    bytes.m_Triangles.push_back(v);
  }
  return bytes;
}

/// Layer moves over a stack of three slabs (0, 2, 4, ..., or iStep apart); the exported and the
/// working mesh after each move.
std::vector<MeshBytes> Simulate(int iThreads, int iStep = 2) {
  vel::scenario::ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.1, 0.0);
  const int nbLayers = 3 * VELTORSPowderBedSlabDecimator::kIntervalsPerSlab;
  for (int k = 0; k < nbLayers; ++k) {
    const double notch = 0.4 + 0.3 * (k / 5 % 3);
    const vel::scenario::Region2D region = {{0, 0}, {2, 0}, {2, notch}, {notch, notch}, {notch, 2}, {0, 2}};
    builder.AddLayers(static_cast<unsigned int>(k), 1, 0.1 + 0.1 * k, 0.1, tool, region, 0.09, true);
  }
  const auto scenario = builder.GetScenario();
  std::vector<MeshBytes> meshes;
  tbb::task_arena arena(iThreads);
  arena.execute([&] {
    VELTORSPowderBedStock stock(vel::stocktest::Parameters(true, true, true));
    VELKIBNewStockSettings settings(scenario.Get());
    EXPECT_EQ(stock.InitializeStock(settings), eKIBNoError);
    for (int k = iStep == 2 ? 0 : nbLayers - 1; k < nbLayers; k += iStep) {
      VELKIBMoveToolSettings move;
      move.SetDiscretizationMode(0);
      move.SetNbPointsOnCircle(12);
      move.SetTargetLayerID(k);
      EXPECT_EQ(stock.MoveTool(move), eKIBNoError) << k;
      if (const auto exported = vel::stocktest::ExportedMesh(stock)) meshes.push_back(BytesOf(*exported));
      if (Access::WorkingMesh(stock)) meshes.push_back(BytesOf(*Access::WorkingMesh(stock)));
    }
  });
  return meshes;
}

}  // namespace

TEST(StockSlabsConcurrency, OneThreadAndSeveralExportTheSameBytes) {
  const std::vector<MeshBytes> serial = Simulate(1);
  ASSERT_FALSE(serial.empty());
  const std::vector<MeshBytes> parallel = Simulate(4);
  ASSERT_EQ(serial.size(), parallel.size());
  for (std::size_t k = 0; k < serial.size(); ++k) EXPECT_TRUE(serial[k] == parallel[k]) << "after move " << k;
}

// The whole stack in one move: every interface's difference at once, then the mesh in order.
TEST(StockSlabsConcurrency, OneMoveOfTheWholeStackGivesTheSameBytesOnOneThreadAndEight) {
  const std::vector<MeshBytes> serial = Simulate(1, 1000);
  ASSERT_EQ(serial.size(), 2u);
  const std::vector<MeshBytes> parallel = Simulate(8, 1000);
  ASSERT_EQ(parallel.size(), 2u);
  EXPECT_TRUE(serial[0] == parallel[0]) << "exported mesh";
  EXPECT_TRUE(serial[1] == parallel[1]) << "working mesh";
}
