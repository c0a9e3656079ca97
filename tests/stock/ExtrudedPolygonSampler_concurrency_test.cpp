// The sampler's nested parallel loops (inputs, wall heights) and its sharded thinning: the same
// points, in the same order, with the same skipped count, on 1 thread and on all threads.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include "SamplerTestPolygons.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using namespace vel::samplertests;

struct Result {
  std::vector<VELMathPoint> m_Points;
  std::uint64_t m_Skipped = 0;
};

Result SampleAll(const std::vector<ExtrudedPolygon>& iInputs, int iStrategy) {
  VELTORSPowderBedExtrudedPolygonSampler sampler(0.25, VELMathBox({-1, -1, -1}, {9, 9, 5}), iInputs, iStrategy);
  Result result;
  result.m_Points = sampler.Sample();
  result.m_Skipped = sampler.GetLastSkippedCount();
  return result;
}

TEST(ExtrudedPolygonSamplerConcurrency, OneThreadAndAllThreadsKeepTheSamePoints) {
  // A stack of overlapping layers: squares shifted a little per layer (so that walls of
  // neighbouring layers share voxels) over a square with a hole, both caps and walls.
  std::vector<std::unique_ptr<VELPolyPolygon2D>> polygons;
  std::vector<ExtrudedPolygon> inputs;
  for (int layer = 0; layer < 12; ++layer) {
    polygons.push_back(layer % 3 == 0 ? SquareWithHole() : Square(0.013 * layer, 0.007 * layer, 4.0));
    inputs.push_back(Slab(polygons.back().get(), 0.15 * layer, 0.15 * layer + 0.2, layer % 2 == 0, true, true));
  }
  VELRPLOutputCapture capture;  // the report lines
  for (int strategy : {1, 2, 3}) {
    Result serial;
    tbb::task_arena one(1);
    one.execute([&] { serial = SampleAll(inputs, strategy); });
    const Result parallel = SampleAll(inputs, strategy);
    ASSERT_FALSE(serial.m_Points.empty());
    EXPECT_GT(serial.m_Skipped, 0u) << "the layers must share voxels for the test to mean something";
    EXPECT_EQ(parallel.m_Skipped, serial.m_Skipped) << "strategy " << strategy;
    EXPECT_TRUE(parallel.m_Points == serial.m_Points) << "strategy " << strategy;
  }
}

}  // namespace
