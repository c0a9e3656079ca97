// The hatch engine: pieces of parallel lines inside faces, with vertices exactly on lines.
#include <gtest/gtest.h>

#include <cmath>

#include "triangulate2d/VELPolyHatchEngine2D.h"

namespace {

using namespace vel::hatch2d;

struct Piece {
  long long m_Line;
  double m_From, m_To;  // x range (y = line)
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> Horizontal(const std::vector<Dash2D>& iDashes, double iSpacing) {
  std::vector<Piece> pieces;
  for (const Dash2D& d : iDashes) {
    EXPECT_EQ(d.m_Start.y, d.m_Line * iSpacing);
    EXPECT_EQ(d.m_End.y, d.m_Line * iSpacing);
    EXPECT_LT(d.m_Start.x, d.m_End.x);
    pieces.push_back({d.m_Line, d.m_Start.x, d.m_End.x});
  }
  return pieces;
}

Loop2D Square(double x0, double y0, double s, bool iClockwise = false) {
  Loop2D loop = {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
  if (iClockwise) std::reverse(loop.begin(), loop.end());
  return loop;
}

TEST(HatchEngine, SquareWithHoleAndBarsOnLines) {
  // Square [0, 4]^2 with the hole [1, 3]^2; every horizontal bar lies on a line.
  const std::vector<Face2D> faces = {{Square(0, 0, 4), Square(1, 1, 2, true)}};
  const LineFamily2D family{0.0, {0, 0}, 0.0, 1.0};
  std::vector<Dash2D> dashes;
  ASSERT_EQ(ComputeDashes(faces, family, false, dashes), eHatchOk);
  // Lines read just below themselves: y = 0 misses the square, y = 1 passes under the hole.
  const std::vector<Piece> open = {{1, 0, 4}, {2, 0, 1}, {2, 3, 4}, {3, 0, 1}, {3, 3, 4}, {4, 0, 4}};
  EXPECT_EQ(Horizontal(dashes, 1.0), open);

  dashes.clear();
  ASSERT_EQ(ComputeDashes(faces, family, true, dashes), eHatchOk);
  const std::vector<Piece> closed = {{0, 0, 4}, {1, 0, 4}, {2, 0, 1}, {2, 3, 4}, {3, 0, 4}, {4, 0, 4}};
  EXPECT_EQ(Horizontal(dashes, 1.0), closed);
}

TEST(HatchEngine, VertexExactlyOnALine) {
  struct Case {
    const char* m_Name;
    Loop2D m_Loop;
    std::vector<Piece> m_Open;
    std::vector<Piece> m_Closed;
  };
  const Case cases[] = {
      // The boundary passes through the line at two vertices: one dash between them.
      {"Diamond", {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}, {{0, -1, 1}}, {{0, -1, 1}}},
      // A vertex touching the line from above or from below: no dash of zero length.
      {"TouchFromAbove", {{0, 0}, {1, 1}, {-1, 1}}, {{1, -1, 1}}, {{1, -1, 1}}},
      {"TouchFromBelow", {{0, 0}, {-1, -1}, {1, -1}}, {}, {{-1, -1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<Dash2D> dashes;
    ASSERT_EQ(ComputeDashes({{c.m_Loop}}, {0.0, {0, 0}, 0.0, 1.0}, false, dashes), eHatchOk);
    EXPECT_EQ(Horizontal(dashes, 1.0), c.m_Open) << c.m_Name;
    dashes.clear();
    ASSERT_EQ(ComputeDashes({{c.m_Loop}}, {0.0, {0, 0}, 0.0, 1.0}, true, dashes), eHatchOk);
    EXPECT_EQ(Horizontal(dashes, 1.0), c.m_Closed) << c.m_Name;
  }
}

TEST(HatchEngine, RotatedFamilyCoversTheArea) {
  // Lines at 30 degrees through a 10 x 10 square: dash lengths times the spacing give the area.
  const LineFamily2D family{M_PI / 6, {0.05, 0.02}, 0.0, 0.01};
  std::vector<Dash2D> dashes;
  ASSERT_EQ(ComputeDashes({{Square(0, 0, 10)}}, family, false, dashes), eHatchOk);
  double area = 0.0;
  for (const Dash2D& d : dashes) area += d.m_Start.DistanceTo(d.m_End) * family.m_Spacing;
  EXPECT_NEAR(area, 100.0, 0.05);
}

TEST(HatchEngine, BadFamilyOrPointsAreRefused) {
  std::vector<Dash2D> dashes;
  EXPECT_EQ(ComputeDashes({{Square(0, 0, 1)}}, {0.0, {0, 0}, 0.0, 0.0}, false, dashes), eHatchBadFamily);
  EXPECT_EQ(ComputeDashes({{Square(0, 0, 1)}}, {0.0, {0, 0}, 0.0, NAN}, false, dashes), eHatchBadFamily);
  EXPECT_EQ(ComputeDashes({{Square(0, 0, 1)}}, {0.0, {0, 0}, 0.0, 1e-12}, false, dashes), eHatchTooManyLines);
  EXPECT_EQ(ComputeDashes({{{{0, 0}, {1, INFINITY}, {0, 1}}}}, {0.0, {0, 0}, 0.0, 0.1}, false, dashes), eHatchNonFinite);
  EXPECT_TRUE(dashes.empty());
}

}  // namespace
