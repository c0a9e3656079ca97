// The stock's layer step with every parallel switch on: Z intervals, sweeps, boxes and the two
// halves of the recursive union run on oneTBB at once. Each run must give, byte for byte, the
// polygons of the serial run, and must be free of races (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <thread>

#include "StockTestSupport.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"

using vel::scenario::ScenarioBuilder;
using vel::stocktest::ComputationsOfLayer;
using vel::stocktest::Parameters;
using vel::stocktest::PolygonText;
using vel::stocktest::ToleranceSettings;

namespace {

// Four layers over overlapping regions; every layer's work goes to each Z interval its slab
// covers, so several intervals are swept and united at once.
struct Scene {
  ScenarioBuilder builder;
  Scene() {
    const int thin = builder.AddTool(0.05, -0.05, 0.0);
    const int wide = builder.AddTool(0.07, -0.05, 0.0);
    builder.AddLayers(1, 4, 0.03, 0.03, thin, vel::scenario::CircleRegion(0.0, 0.0, 1.5, 32), 0.08, true);
    builder.AddHatches(2, 0.06, wide, vel::scenario::RectangleRegion(-2.0, -2.0, 0.0, 0.0), 0.12, 0.3, 3);
    builder.AddHatches(4, 0.12, wide, vel::scenario::RectangleRegion(0.5, 0.5, 2.5, 1.5), 0.12, 1.1, 4);
  }

  // iCapture: the per-interval trace lines are captured (only one capture may be open at once).
  std::string Run(const VELTORSPowderBedSimulatorParameters& iParameters, bool iCapture = true) const {
    const VELTORSPowderBedLayerUnion stage(iParameters);
    VELTORSPowderBedLayerStore records = vel::stocktest::StoreOf(builder.GetScenario().Get());
    VELTORSPowderBedWorkMap work;
    for (unsigned int layer = 1; layer <= 4; ++layer) {
      const double top = 0.03 * layer;
      const auto list = ComputationsOfLayer(*builder, layer);
      for (std::size_t z = 0; z < records.size(); ++z)
        if (records[z].m_ZInterval.m_Low < top && top - 0.05 < records[z].m_ZInterval.m_High)
          work[static_cast<int>(z)].insert(work[static_cast<int>(z)].end(), list.begin(), list.end());
    }
    EXPECT_GT(work.size(), 3u);
    if (iCapture) testing::internal::CaptureStdout();
    EXPECT_EQ(stage.SweepAndUniteIntervals(ToleranceSettings(0.002), records, work), eKIBNoError);
    if (iCapture) testing::internal::GetCapturedStdout();
    std::string text;
    for (const auto& record : records) text += PolygonText(record.m_UnionPolygon.get());
    return text;
  }
};

}  // namespace

TEST(StockUnionConcurrency, ParallelRunsMatchTheSerialRun) {
  const Scene scene;
  const std::string serial = scene.Run(Parameters(false, false, false));
  ASSERT_GT(vel::stocktest::CountOccurrences(serial, "Faces "), 3);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(scene.Run(Parameters(true, true, true)), serial) << "run " << run;
  // Two threads only: other interleavings of the same tasks.
  tbb::global_control two(tbb::global_control::max_allowed_parallelism, 2);
  EXPECT_EQ(scene.Run(Parameters(true, true, true)), serial);
}

// Two layer unions on the same scenario, run from two host threads at once: they share the
// scenario's trajectories and tools (read only) and nothing else.
TEST(StockUnionConcurrency, TwoUnionsOnOneScenario) {
  const Scene scene;
  const std::string serial = scene.Run(Parameters(false, false, false));
  std::string results[2];
  testing::internal::CaptureStdout();
  std::thread first([&] { results[0] = scene.Run(Parameters(true, true, true), false); });
  std::thread second([&] { results[1] = scene.Run(Parameters(true, true, true), false); });
  first.join();
  second.join();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(results[0], serial);
  EXPECT_EQ(results[1], serial);
}
