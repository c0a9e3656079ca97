// The slabs of the exported mesh decimate in parallel and the interfaces of a rebuild are
// computed in parallel: the exported mesh has the same bytes on one thread and on several.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <string>
#include <vector>

#include "StockTestSupport.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"

using vel::stocktest::MeshText;

namespace {

/// Layer moves over a stack of three slabs (0, 2, 4, ..., or iStep apart); the exported mesh
/// after each move.
std::vector<std::string> Simulate(int iThreads, int iStep = 2) {
  vel::scenario::ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.1, 0.0);
  const int nbLayers = 3 * VELTORSPowderBedSlabDecimator::kIntervalsPerSlab;
  for (int k = 0; k < nbLayers; ++k) {
    const double notch = 0.4 + 0.3 * (k / 5 % 3);
    const vel::scenario::Region2D region = {{0, 0}, {2, 0}, {2, notch}, {notch, notch}, {notch, 2}, {0, 2}};
    builder.AddLayers(static_cast<unsigned int>(k), 1, 0.1 + 0.1 * k, 0.1, tool, region, 0.09, true);
  }
  const auto scenario = builder.GetScenario();
  std::vector<std::string> meshes;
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
      if (const auto exported = vel::stocktest::ExportedMesh(stock)) meshes.push_back(MeshText(*exported));
    }
  });
  return meshes;
}

}  // namespace

TEST(StockSlabsConcurrency, OneThreadAndSeveralExportTheSameBytes) {
  const std::vector<std::string> serial = Simulate(1);
  ASSERT_FALSE(serial.empty());
  const std::vector<std::string> parallel = Simulate(4);
  ASSERT_EQ(serial.size(), parallel.size());
  for (std::size_t k = 0; k < serial.size(); ++k) EXPECT_EQ(serial[k], parallel[k]) << "after move " << k;
}

// The whole stack in one move: every interface's difference at once, then the mesh in order.
TEST(StockSlabsConcurrency, OneMoveOfTheWholeStackGivesTheSameBytesOnOneThreadAndEight) {
  const std::vector<std::string> serial = Simulate(1, 1000);
  ASSERT_EQ(serial.size(), 1u);
  const std::vector<std::string> parallel = Simulate(8, 1000);
  ASSERT_EQ(parallel.size(), 1u);
  EXPECT_EQ(serial[0], parallel[0]) << "exported mesh";
}
