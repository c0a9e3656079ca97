// The tray raster: refused grids, the conservative rasterisation of triangles (property test),
// and the pixel of a point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "spatial/VELKIBRaster.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct BadGrid {
  const char* m_Name;
  double m_LowX, m_LowY, m_WidthX, m_WidthY;
  int m_CountX, m_CountY;
  double m_Margin;
};

TEST(Raster, RefusesBadGridsWithOneErrorLine) {
  // Each row spoils one property of an otherwise good grid. In the last one both counts are valid
  // alone, but their product of 10,000,000,000 does not fit a 32-bit int.
  const BadGrid cases[] = {
      {"zero pixels", 0, 0, 1, 1, 0, 4, 1e-4},         {"negative pixels", 0, 0, 1, 1, 4, -1, 1e-4},
      {"empty cell", 0, 0, 0.0, 1, 4, 4, 1e-4},        {"NaN corner", kNaN, 0, 1, 1, 4, 4, 1e-4},
      {"infinite width", 0, 0, HUGE_VAL, 1, 4, 4, 1e-4}, {"negative margin", 0, 0, 1, 1, 4, 4, -1.0},
      {"too many pixels", 0, 0, 1, 1, 100000, 100000, 1e-4},
  };
  for (const BadGrid& c : cases) {
    SCOPED_TRACE(c.m_Name);
    VELRPLOutputCapture capture;
    VELKIBRaster raster;
    EXPECT_EQ(raster.Init(c.m_LowX, c.m_LowY, c.m_WidthX, c.m_WidthY, c.m_CountX, c.m_CountY, c.m_Margin),
              eKIBInvalidInput);
    EXPECT_TRUE(raster.IsEmpty());
    int range[2] = {100000, -100000};
    int* spans = nullptr;
    EXPECT_EQ(raster.GetPixelsImpactedByTriangle({0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}, range, spans), 0);
    EXPECT_EQ(raster.GetPixelImpactedByVertex({0.5, 0.5}), -1);
    // Read after the two queries, so a single line also proves that querying an empty raster
    // writes no error.
    const std::string text = capture.GetText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST(Raster, TheBoxFormCoversTheBoxAndRefusesEmptyOrFlatBoxes) {
  VELKIBRaster raster;
  // The box is 4 wide and 1 high, so pixels measure 0.5 by 0.25. The high corner belongs to the
  // last pixel, 3 * 8 + 7 = 31.
  ASSERT_EQ(raster.Init(VELMathBox2D(-1.0, 2.0, 3.0, 3.0), 8, 4, 1e-4), 0);
  EXPECT_EQ(raster.GetPixelImpactedByVertex({-1.0, 2.0}), 0);
  EXPECT_EQ(raster.GetPixelImpactedByVertex({3.0, 3.0}), 31);
  struct Case {
    const char* m_Name;
    VELMathBox2D m_Box;
    int m_CountX, m_CountY;
  };
  const Case cases[] = {
      {"empty box", VELMathBox2D(), 4, 4},
      {"flat box", VELMathBox2D(0.0, 0.0, 1.0, 0.0), 4, 4},
      {"zero pixels", VELMathBox2D(0.0, 0.0, 1.0, 1.0), 0, 4},
      {"NaN corner", VELMathBox2D(kNaN, 0.0, 1.0, 1.0), 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    VELRPLOutputCapture capture;
    // The raster was initialised successfully above and is reused here, so a refused Init has to
    // drop the former grid, not keep it.
    EXPECT_EQ(raster.Init(c.m_Box, c.m_CountX, c.m_CountY, 1e-4), eKIBInvalidInput);
    EXPECT_TRUE(raster.IsEmpty());
    const std::string text = capture.GetText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST(Raster, NoPointOfATriangleLiesInAnUnlistedPixel) {
  // Random triangles (large, thin, degenerate, partly outside the grid) and random points inside
  // each: the point's pixel must be listed. Seed printed on failure.
  const unsigned seed = 20261226;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coordinate(-2.0, 12.0), weight(0.0, 1.0);
  // The grid spans 9.8 by 9.9 and the corners range from -2 to 12. With a margin of 0, nothing
  // widens the spans to hide a rounding slip at a pixel border.
  VELKIBRaster raster(0.0, 0.0, 0.7, 0.3, 14, 33, 0.0);
  int checked = 0;
  for (int t = 0; t < 3000; ++t) {
    VELMathPoint2D c[3] = {{coordinate(rng), coordinate(rng)}, {coordinate(rng), coordinate(rng)}, {0, 0}};
    // Every fifth triangle has its third corner a quarter of the way along the first side, so it
    // has practically no area.
    c[2] = t % 5 == 0 ? VELMathPoint2D{c[0].x + (c[1].x - c[0].x) * 0.25, c[0].y + (c[1].y - c[0].y) * 0.25}  // flat
                      : VELMathPoint2D{coordinate(rng), coordinate(rng)};
    int range[2] = {100000, -100000};
    std::vector<int> spans;
    const int count = raster.GetPixelsImpactedByTriangle(c[0], c[1], c[2], range, spans);
    for (int s = 0; s < 50; ++s) {
      double a = weight(rng), b = weight(rng);
      // Mirrors weights that fall outside the triangle back into it: 0.9 and 0.4 sum to 1.3 and
      // become 0.1 and 0.6.
      if (a + b > 1.0) a = 1.0 - a, b = 1.0 - b;
      const VELMathPoint2D p{c[0].x + a * (c[1].x - c[0].x) + b * (c[2].x - c[0].x),
                             c[0].y + a * (c[1].y - c[0].y) + b * (c[2].y - c[0].y)};
      const int pixel = raster.GetPixelImpactedByVertex(p);
      // A point outside the grid has no pixel, so there is nothing to find in the spans.
      if (pixel < 0) continue;
      ++checked;
      // Pixels are numbered row by row, 14 to a row: pixel 31 is row 2, column 3.
      const int row = pixel / 14, column = pixel % 14;
      ASSERT_GT(count, 0) << "seed " << seed << " triangle " << t;
      // The row is checked before the spans are indexed with it; the assertion stops the test
      // before an unlisted row is read.
      ASSERT_TRUE(row >= range[0] && row <= range[1]) << "seed " << seed << " triangle " << t;
      ASSERT_TRUE(column >= spans[2 * row] && column <= spans[2 * row + 1]) << "seed " << seed << " triangle " << t;
    }
  }
  // Guards against a run in which nearly all points missed the grid and the property was hardly
  // tested.
  EXPECT_GT(checked, 10000);
}

TEST(Raster, CountsTheSpansAndKeepsTheRowRangeWhenNothingIsTouched) {
  VELKIBRaster raster(0.0, 0.0, 1.0, 1.0, 10, 10, 1e-4);
  int range[2] = {100000, -100000};
  int* spans = nullptr;
  const int count = raster.GetPixelsImpactedByTriangle({2.5, 2.5}, {4.5, 2.5}, {2.5, 4.5}, range, spans);
  int sum = 0;
  // A span holds its first and last column, both included, so columns 2 to 4 count as 3 pixels.
  for (int r = range[0]; r <= range[1]; ++r) sum += spans[2 * r + 1] - spans[2 * r] + 1;
  EXPECT_EQ(count, sum);
  EXPECT_EQ(range[0], 2);
  EXPECT_EQ(range[1], 4);
  // The inverted range must come back untouched when no pixel is met. A loop from its first to its
  // second value then runs zero times.
  int outside[2] = {100000, -100000};
  EXPECT_EQ(raster.GetPixelsImpactedByTriangle({20, 20}, {21, 20}, {20, 21}, outside, spans), 0);
  EXPECT_EQ(outside[0], 100000);
  EXPECT_EQ(outside[1], -100000);
  VELRPLOutputCapture capture;
  // Input that is not finite answers -1, which keeps it apart from the 0 of a triangle that misses
  // the grid.
  EXPECT_EQ(raster.GetPixelsImpactedByTriangle({kNaN, 0}, {1, 0}, {0, 1}, outside, spans), -1);
  EXPECT_NE(capture.GetText().find("not finite"), std::string::npos);
}

TEST(Raster, APointGoesToThePixelContainingIt) {
  VELKIBRaster raster(-1.0, 2.0, 0.5, 0.25, 8, 4, 1e-4);
  struct Case {
    VELMathPoint2D m_Point;
    int m_Pixel;
  };
  // The column is the offset from -1 divided by 0.5, so x = -0.5 gives 1. The high corner would
  // give column 8 and row 4, one past the end, and is held in column 7 and row 3.
  const Case cases[] = {
      {{-1.0, 2.0}, 0},                 // the low corner
      {{-0.75, 2.1}, 0},                // inside the first pixel
      {{-0.5, 2.0}, 1},                 // on a border: the pixel to the right
      {{3.0, 3.0}, 3 * 8 + 7},          // the high corner
      {{3.00005, 3.0}, 3 * 8 + 7},      // within the margin outside
      {{3.01, 3.0}, -1},                // beyond the margin
      {{-1.01, 2.0}, -1},
      {{kNaN, 2.0}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(raster.GetPixelImpactedByVertex(c.m_Point), c.m_Pixel) << c.m_Point.x << ", " << c.m_Point.y;
}

}  // namespace
