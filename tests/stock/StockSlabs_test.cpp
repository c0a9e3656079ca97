// The published mesh kept as decimated slabs of Z intervals: slabs join into a mesh that bounds
// a solid, a rebuild re-decimates only the slabs it rebuilt, and the result follows the working
// mesh within the chordal deviation. The layer union and the interface mesher run here as the
// stock's moves run them, on a store of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StockStagePipeline.h"
#include "fixtures/MeshChecks.h"
#include "meshops/VELPolyMeshValidity.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"

using vel::fixtures::DescribeClosedOrientedDefect;
using vel::fixtures::SignedVolume;
using vel::scenario::ScenarioBuilder;

namespace {

constexpr int kPerSlab = VELTORSPowderBedSlabDecimator::kIntervalsPerSlab;

/// iNbLayers layers 0.1 apart, one Z interval each (the tool's slab is one layer thick), over
/// an L-shaped region whose notch grows every few layers, so that caps lie inside slabs and on
/// their borders.
rpl::SharedPtr<VELKIBPowderBedScenario> SteppedScenario(int iNbLayers) {
  ScenarioBuilder builder;
  const int tool = builder.AddTool(0.05, -0.1, 0.0);
  for (int k = 0; k < iNbLayers; ++k) {
    const double notch = 0.4 + 0.2 * (k / 3 % 4);
    const vel::scenario::Region2D region = {{0, 0}, {2, 0}, {2, notch}, {notch, notch}, {notch, 2}, {0, 2}};
    builder.AddLayers(static_cast<unsigned int>(k), 1, 0.1 + 0.1 * k, 0.1, tool, region, 0.09, true);
  }
  return builder.GetScenario();
}

VELKIBMoveToolSettings Settings() {
  VELKIBMoveToolSettings settings;
  settings.SetDiscretizationMode(0);
  settings.SetNbPointsOnCircle(12);
  return settings;
}

/// The stages as the stock runs them, with the stock's default parallel switches on.
struct Pipeline : vel::stocktest::StagePipeline {
  explicit Pipeline(rpl::SharedPtr<VELKIBPowderBedScenario> iScenario)
      : StagePipeline(std::move(iScenario), vel::stocktest::Parameters(true, true, true)) {}
  int NbSlabs() const { return (static_cast<int>(store.size()) + kPerSlab - 1) / kPerSlab; }
  const VELIPolyMesh& Working() const { return *mesher.GetWorkingMesh(); }
};

}  // namespace

TEST(StockSlabs, MovesOfOneLayerRedecimateOnlyTheSlabsTheyRebuiltAndStayClosed) {
  // Three slabs and a part of one: the last moves touch the top slab and at most its neighbour.
  const int nbLayers = 3 * kPerSlab + 3;
  const auto scenario = SteppedScenario(nbLayers);
  Pipeline ladder(scenario);
  const int nbSlabs = ladder.NbSlabs();
  ASSERT_GE(nbSlabs, 3) << "the fixture must span several slabs";
  for (int k = 0; k < nbLayers; ++k) {
    // A move starts at the layer the previous one reached.
    ASSERT_EQ(ladder.Move(static_cast<unsigned int>(std::max(k - 1, 0)), static_cast<unsigned int>(k), Settings()),
              eKIBNoError)
        << k;
    ASSERT_NE(ladder.publisher.GetMesh(), nullptr) << "after the move to layer " << k;
    const VELIPolyMesh& exported = *ladder.publisher.GetMesh();
    ASSERT_EQ(DescribeClosedOrientedDefect(exported), "") << "after the move to layer " << k;
    VELPolyMeshValidityReport report;
    ASSERT_TRUE(SUCCEEDED(VELPolyMeshValidity::Check(exported, report)) && report.IsValid()) << report.Describe();
    // A one-layer move rebuilds a few Z intervals: one slab, two where they straddle a border.
    if (k > 0) {
      EXPECT_LE(ladder.publisher.GetNbDecimatedSlabs(), 2) << "move to layer " << k;
    }
  }

  // The same part in one move: every slab decimated once, the same solid within the deviation.
  Pipeline once(scenario);
  ASSERT_EQ(once.Move(0, static_cast<unsigned int>(nbLayers - 1), Settings()), eKIBNoError);
  EXPECT_EQ(once.publisher.GetNbDecimatedSlabs(), nbSlabs);
  const double volume = SignedVolume(once.Working());
  ASSERT_GT(volume, 0.0);
  // Tolerance: each export lies within the chordal deviation d of the working mesh (12 points
  // on a 0.05 circle: d < 0.0034); over a surface of area A the volumes differ by less than A d.
  // The part's surface is below 2 * 4 + 4 * 2 * 0.1 * nbLayers mm^2.
  const double area = 8.0 + 0.8 * nbLayers, deviation = 0.0034;
  EXPECT_NEAR(SignedVolume(*ladder.publisher.GetMesh()), volume, area * deviation);
  EXPECT_NEAR(SignedVolume(*once.publisher.GetMesh()), volume, area * deviation);
  EXPECT_NEAR(SignedVolume(ladder.Working()), volume, 1e-9 * volume) << "the working meshes agree";
}

namespace {

/// Asks to stop at rebuilt interface m_StopAt of the move (never when 0).
struct StopAtInterface : VELTORSPowderBedWarningCallBack {
  int m_StopAt;
  int m_Calls = 0;
  explicit StopAtInterface(int iStopAt) : m_StopAt(iStopAt) {}
  void OnWatertightInterface(const VELPolyPolygon2D*, const std::pair<double, double>*, bool& ioStop) override {
    ioStop = ++m_Calls == m_StopAt;
  }
};

}  // namespace

TEST(StockSlabs, AMoveAfterARebuildStoppedHalfwayPublishesADecimatedClosedMesh) {
  // A long move stopped during its rebuild changes the working mesh over several slabs but
  // publishes it undecimated; the next move rebuilds only at the top. The slabs the stopped
  // move changed must be decimated again then: kept from before the stop, they would no longer
  // fit the working mesh or their neighbours.
  const int nbLayers = 3 * kPerSlab;
  const auto scenario = SteppedScenario(nbLayers);
  Pipeline stock(scenario);
  const std::vector<std::pair<int, int>> moves = {{kPerSlab + 2, 0}, {3 * kPerSlab - 3, 2 * kPerSlab}, {3 * kPerSlab - 1, 0}};
  unsigned int from = 0;
  for (const auto& [layer, stopAt] : moves) {
    VELKIBMoveToolSettings settings = Settings();
    settings.AddCallback(std::make_unique<StopAtInterface>(stopAt));
    ASSERT_EQ(stock.Move(from, static_cast<unsigned int>(layer), settings), eKIBNoError) << layer;
    from = static_cast<unsigned int>(layer);
  }
  ASSERT_NE(stock.publisher.GetMesh(), nullptr);
  const VELIPolyMesh& exported = *stock.publisher.GetMesh();
  ASSERT_EQ(DescribeClosedOrientedDefect(exported), "");
  const double volume = SignedVolume(stock.Working());
  // Tolerance as above: the export within the deviation of the working mesh.
  EXPECT_NEAR(SignedVolume(exported), volume, (8.0 + 0.8 * nbLayers) * 0.0034);
  EXPECT_LT(exported.GetNbTriangles(), stock.Working().GetNbTriangles()) << "decimated";
}
