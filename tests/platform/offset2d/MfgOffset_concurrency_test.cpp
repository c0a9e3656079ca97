// Machining offsets called from a parallel loop give the serial results.
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <vector>

#include "MfgOffsetTestTools.h"
#include "offset2d/VELMfgOffsetCompute2D.h"

namespace {

using namespace VELMfg;
using namespace vel::testing::mfg;

// Sizes grow from 1.0 to 4.75, so the iterations differ in work and in expected result. Even
// indices are closed squares, odd ones single sloped segments. With the radius 0.3 used below,
// even the smallest square keeps a hole, 1 - 2 * 0.3 = 0.4 wide.
std::vector<OffsetContour2D> BuildInputs() {
  std::vector<OffsetContour2D> inputs;
  for (int i = 0; i < 16; ++i) {
    const double s = 1.0 + 0.25 * i;
    if (i % 2 == 0) {
      inputs.push_back(BuildTrajectoryContour({{0, 0}, {s, 0}, {s, s}, {0, s}, {0, 0}}));
    } else {
      inputs.push_back(BuildTrajectoryContour({{0, 0}, {s, 0.5}}));
    }
  }
  return inputs;
}

// Returns a bool so that the caller can attach the input index to a failure. Coordinates are
// compared exactly: a parallel run has to reproduce the serial numbers, not merely approach them.
bool SameContours(const OffsetContourList2D& a, const OffsetContourList2D& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t k = 0; k < a[i].size(); ++k) {
      if (a[i][k].type() != b[i][k].type() || a[i][k].extremity1() != b[i][k].extremity1() ||
          a[i][k].extremity2() != b[i][k].extremity2())
        return false;
    }
  }
  return true;
}

TEST(MfgOffsetConcurrency, EightThreadsGiveSerialResults) {
  const std::vector<OffsetContour2D> inputs = BuildInputs();
  const auto parameters = StockParameters(0.3, 0.001);
  std::vector<OffsetContourList2D> serial(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) ASSERT_EQ(Compute(inputs[i], parameters, serial[i]), eMfgOk);

  // The limit holds until this object is destroyed at the end of the test; the serial results are
  // computed before it.
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
  std::vector<OffsetContourList2D> parallel(inputs.size());
  // Both vectors have their full size before the loop, so no iteration causes a reallocation. The
  // -1 marks a slot that has not been written.
  std::vector<int> codes(inputs.size(), -1);
  // Reads inputs and parameters (const); writes only parallel[i] and codes[i].
  tbb::parallel_for(std::size_t(0), inputs.size(), [&](std::size_t i) {
    codes[i] = Compute(inputs[i], parameters, parallel[i]);
    // The zones are dropped; the call puts MakeZones under concurrent use as well.
    MakeZones(parallel[i]);
  });
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(codes[i], eMfgOk);
    EXPECT_TRUE(SameContours(serial[i], parallel[i])) << "input " << i;
  }
}

}  // namespace
