// The Clipper offset engine: areas of offsets of squares, annuli and chains, and the input
// vertex each result vertex comes from.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "offset2d/VELPolyOffsetEngine2D.h"

namespace {

using namespace vel::offset2d;
constexpr double kPi = std::numbers::pi;

InputLoop2D Square(double x0, double y0, double s, int iFirstId, bool iClockwise = false) {
  InputLoop2D loop;
  loop.m_Points = {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
  if (iClockwise) std::reverse(loop.m_Points.begin(), loop.m_Points.end());
  for (int i = 0; i < 4; ++i) loop.m_Ids.push_back(iFirstId + i);
  return loop;
}

double SignedArea(const std::vector<ResultVertex2D>& iLoop) {
  double a = 0.0;
  for (std::size_t i = 0; i < iLoop.size(); ++i) {
    a += iLoop[i].m_Position.ToVector() ^ iLoop[(i + 1) % iLoop.size()].m_Position.ToVector();
  }
  return 0.5 * a;
}

double Area(const std::vector<ResultFace2D>& iFaces) {
  double area = 0.0;
  for (const ResultFace2D& face : iFaces) {
    EXPECT_GT(SignedArea(face.front()), 0.0) << "outer loops counter-clockwise";
    area += SignedArea(face.front());
    for (std::size_t k = 1; k < face.size(); ++k) {
      EXPECT_LT(SignedArea(face[k]), 0.0) << "holes clockwise";
      area += SignedArea(face[k]);
    }
  }
  return area;
}

struct AreaCase {
  const char* m_Name;
  std::vector<InputFace2D> m_Faces;
  double m_Distance;
  OffsetJoin2D m_Join;
  double m_Area;        // exact area of the offset region
  double m_Tolerance;   // chords of round joins lie inside the arcs, within the arc tolerance
  std::size_t m_NbFaces;
};

class OffsetEngineAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(OffsetEngineAreas, AreaOfOffsetRegion) {
  const AreaCase& c = GetParam();
  OffsetSettings2D settings;
  settings.m_Join = c.m_Join;
  settings.m_ArcTolerance = 1e-4;
  std::vector<ResultFace2D> faces;
  ASSERT_EQ(OffsetFaces(c.m_Faces, c.m_Distance, settings, faces), eOffsetOk);
  EXPECT_EQ(faces.size(), c.m_NbFaces);
  EXPECT_NEAR(Area(faces), c.m_Area, c.m_Tolerance);
}

// Round corners of radius d lose at most (arc tolerance x arc length) of area to their chords.
INSTANTIATE_TEST_SUITE_P(
    Table, OffsetEngineAreas,
    ::testing::Values(
        AreaCase{"SquareOutRound", {{Square(0, 0, 10, 0)}}, 1.0, eRoundJoin, 100 + 40 + kPi, 2 * kPi * 1e-4, 1},
        AreaCase{"SquareOutMiter", {{Square(0, 0, 10, 0)}}, 1.0, eMiterJoin, 144, 1e-9, 1},
        AreaCase{"SquareIn", {{Square(0, 0, 10, 0)}}, -1.0, eRoundJoin, 64, 1e-9, 1},
        AreaCase{"ClockwiseInputSameRegion", {{Square(0, 0, 10, 0, true)}}, -1.0, eRoundJoin, 64, 1e-9, 1},
        // Annulus: the outer grows (rounded), the hole shrinks (sharp corners).
        AreaCase{"AnnulusOut", {{Square(0, 0, 10, 0), Square(3, 3, 4, 4, true)}}, 0.5, eRoundJoin,
                 (100 + 20 + kPi / 4) - 9, 2 * kPi * 1e-4, 1},
        AreaCase{"AnnulusIn", {{Square(0, 0, 10, 0), Square(3, 3, 4, 4, true)}}, -0.5, eRoundJoin,
                 81 - (16 + 8 + kPi / 4), 2 * kPi * 1e-4, 1},
        // Read even-odd: the inner loop is a hole whatever its orientation.
        AreaCase{"AnnulusEvenOdd", {{Square(0, 0, 10, 0), Square(3, 3, 4, 4, false)}}, -0.5, eRoundJoin,
                 81 - (16 + 8 + kPi / 4), 2 * kPi * 1e-4, 1},
        // A thin strip vanishes under an inward offset beyond its half width.
        AreaCase{"ThinStripVanishes", {{InputLoop2D{{{0, 0}, {1, 0}, {1, 0.005}, {0, 0.005}}, {0, 1, 2, 3}}}}, -0.005,
                 eMiterJoin, 0, 0, 0},
        // Two squares 1 apart merge under an outward offset of 1.
        AreaCase{"TwoFacesMerge", {{Square(0, 0, 2, 0)}, {Square(3, 0, 2, 4)}}, 1.0, eMiterJoin, 4 * 7, 1e-9, 1}),
    [](const ::testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.m_Name); });

TEST(OffsetEngineProvenance, CornersAndFlanksComeFromTheirVertices) {
  OffsetSettings2D settings;
  settings.m_ArcTolerance = 0.01;
  std::vector<ResultFace2D> faces;
  ASSERT_EQ(OffsetFaces({{Square(0, 0, 10, 100)}}, 1.0, settings, faces), eOffsetOk);
  ASSERT_EQ(faces.size(), 1u);
  const VELMathPoint2D corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (const ResultVertex2D& v : faces.front().front()) {
    ASSERT_GE(v.m_Origin, 100);
    ASSERT_LT(v.m_Origin, 104);
    EXPECT_NEAR(v.m_Position.DistanceTo(corners[v.m_Origin - 100]), 1.0, 1e-5);
  }
  // Inward: each sharp corner comes from its vertex (the meeting point of the offset bars).
  ASSERT_EQ(OffsetFaces({{Square(0, 0, 10, 100)}}, -1.0, settings, faces), eOffsetOk);
  ASSERT_EQ(faces.front().front().size(), 4u);
  for (const ResultVertex2D& v : faces.front().front()) {
    ASSERT_GE(v.m_Origin, 100);
    EXPECT_NEAR(v.m_Position.DistanceTo(corners[v.m_Origin - 100]), std::sqrt(2.0), 1e-5);
  }
}

TEST(OffsetEngineProvenance, CrossingVertexLiesOnABar) {
  // A U shape with a narrow gap and arms of unequal heights: grown by 0.75 the gap closes, and
  // the top of the short arm meets the inner flank of the tall arm at (1.75, 3.75), a vertex that
  // is the offset of no vertex; it lies on the offset flank of the bar (1, 1) -> (1, 4).
  InputLoop2D u{{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 4}, {0, 4}}, {0, 1, 2, 3, 4, 5, 6, 7}};
  OffsetSettings2D settings;
  settings.m_Join = eMiterJoin;
  std::vector<ResultFace2D> faces;
  ASSERT_EQ(OffsetFaces({{u}}, 0.75, settings, faces), eOffsetOk);
  ASSERT_EQ(faces.size(), 1u);
  ASSERT_EQ(faces.front().size(), 1u) << "the gap closes: no hole";
  int onBars = 0;
  for (const ResultVertex2D& v : faces.front().front()) {
    if (v.m_Origin >= 0) continue;
    EXPECT_NEAR(v.m_Position.x, 1.75, 1e-6);
    EXPECT_NEAR(v.m_Position.y, 3.75, 1e-6);
    EXPECT_EQ(v.m_BarStart, 5);
    EXPECT_EQ(v.m_BarEnd, 6);
    EXPECT_NEAR(v.m_BarParameter, 2.75 / 3.0, 1e-6);
    ++onBars;
  }
  EXPECT_EQ(onBars, 1);
}

TEST(OffsetEngineChains, SweepOfAChainHasCapsuleArea) {
  InputLoop2D chain{{{0, 0}, {10, 0}}, {7, 8}};
  std::vector<ResultFace2D> faces;
  ASSERT_EQ(SweepChains({chain}, 1.0, 1e-4, faces), eOffsetOk);
  EXPECT_NEAR(Area(faces), 20 + kPi, 2 * kPi * 1e-4);
  for (const ResultVertex2D& v : faces.front().front()) EXPECT_TRUE(v.m_Origin == 7 || v.m_Origin == 8);
}

TEST(OffsetEngineErrors, BadSettingsAndCoordinates) {
  std::vector<ResultFace2D> faces;
  OffsetSettings2D settings;
  EXPECT_EQ(OffsetFaces({{Square(0, 0, 1, 0)}}, NAN, settings, faces), eOffsetBadSettings);
  settings.m_ArcTolerance = 0.0;
  EXPECT_EQ(OffsetFaces({{Square(0, 0, 1, 0)}}, 1.0, settings, faces), eOffsetBadSettings);
  settings = OffsetSettings2D();
  EXPECT_EQ(OffsetFaces({{Square(0, 0, 2e9, 0)}}, 1.0, settings, faces), eOffsetCoordinateRange);
  EXPECT_EQ(SweepChains({InputLoop2D{{{0, 0}, {1, 0}}, {0, 1}}}, -1.0, 0.1, faces), eOffsetBadSettings);
  EXPECT_TRUE(faces.empty());
}

}  // namespace
