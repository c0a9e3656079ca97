// Eight threads rasterising through one raster, each through its own span array.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "spatial/VELKIBRaster.h"

namespace {

// One answer copied out by value, so that two answers compare by their contents and not by the
// address of a span array. The equality covers the count, the row range and the spans.
struct Rasterised {
  int m_Count;
  int m_Range[2];
  std::vector<int> m_Spans;
  bool operator==(const Rasterised&) const = default;
};

TEST(RasterConcurrency, EightThreadsShareOneRaster) {
  VELKIBRaster raster(0.0, 0.0, 0.5, 0.5, 40, 40, 1e-4);
  std::mt19937 rng(3);
  // The grid covers 0 to 20 on both axes, so some triangles reach beyond it.
  std::uniform_real_distribution<double> coordinate(-1.0, 21.0);
  std::vector<std::array<VELMathPoint2D, 3>> triangles(2000);
  for (auto& t : triangles)
    for (auto& p : t) p = {coordinate(rng), coordinate(rng)};
  auto rasterise = [&](const std::array<VELMathPoint2D, 3>& t) {
    Rasterised r{0, {100000, -100000}, {}};
    int* spans = nullptr;
    r.m_Count = raster.GetPixelsImpactedByTriangle(t[0], t[1], t[2], r.m_Range, spans);
    // Spans are read only when the count is positive; otherwise the pointer may still be null and
    // the range still inverted.
    for (int row = r.m_Range[0]; r.m_Count > 0 && row <= r.m_Range[1]; ++row) {
      r.m_Spans.push_back(spans[2 * row]);
      r.m_Spans.push_back(spans[2 * row + 1]);
    }
    return r;
  };
  std::vector<Rasterised> serial;
  for (const auto& t : triangles) serial.push_back(rasterise(t));
  std::vector<std::vector<Rasterised>> results(8);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      // Each thread appends only to its own entry of the outer vector, which was sized beforehand.
      for (const auto& t : triangles) results[k].push_back(rasterise(t));
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, serial);
}

}  // namespace
