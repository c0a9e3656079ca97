// The triangle selector and its normal-angle predicate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <numbers>

#include "fixtures/MeshFixtures.h"
#include "VELTORTriangleSelector.h"

using vel::fixtures::MeshFrom;

namespace {

constexpr double kPi = std::numbers::pi;

// A predicate that accepts a fixed set of triangle ids, and records the order it was asked in.
class IdSelector final : public VELTORTriangleSelector::ISelector {
public:
  explicit IdSelector(std::set<int> iIds) : m_Ids(std::move(iIds)) {}
  bool operator()(const VELIPolyMesh&, int iTriangle, const std::array<VELMathPoint, 3>&,
                  const std::array<int, 3>&) override {
    m_Asked.push_back(iTriangle);
    return m_Ids.count(iTriangle) != 0;
  }
  std::set<int> m_Ids;
  std::vector<int> m_Asked;
};

}  // namespace

struct AngleCase {
  const char* m_Name;
  std::array<VELMathPoint, 3> m_Points;
  double m_Angle;
};

class NormalAngleCases : public ::testing::TestWithParam<AngleCase> {};

TEST_P(NormalAngleCases, AngleToUpAndItsMirrorWhenReversed) {
  const AngleCase& c = GetParam();
  EXPECT_NEAR(VELTORSelectorOnNormal::ComputeNormalAngle(c.m_Points), c.m_Angle, 1e-12);
  const std::array<VELMathPoint, 3> reversed = {c.m_Points[2], c.m_Points[1], c.m_Points[0]};
  const double reversedAngle = VELTORSelectorOnNormal::ComputeNormalAngle(reversed);
  // Reversing turns a into pi - a, except for the degenerate triangle, whose angle is 0 both ways.
  const bool degenerate = c.m_Angle == 0.0 && std::string(c.m_Name).find("Degenerate") != std::string::npos;
  EXPECT_NEAR(reversedAngle, degenerate ? 0.0 : kPi - c.m_Angle, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalAngleCases,
    ::testing::Values(AngleCase{"UpFacing", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, 0.0},
                      AngleCase{"Vertical", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}}, kPi / 2},
                      AngleCase{"FortyFive", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}}}, kPi / 4},
                      AngleCase{"DegenerateCoincident", {{{1, 1, 1}, {1, 1, 1}, {2, 0, 0}}}, 0.0},
                      AngleCase{"DegenerateCollinear", {{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}}, 0.0}),
    [](const ::testing::TestParamInfo<AngleCase>& i) { return std::string(i.param.m_Name); });

TEST(TriangleSelector, NothingSelectedGivesAnEmptyListAlsoWhenSeparating) {
  auto mesh = vel::fixtures::MeshSquare();
  VELTORSelectorOnNormal downOnly(kPi / 2 + 0.1, kPi, true);
  VELTORTriangleSelector selector;
  EXPECT_TRUE(selector.Run(*mesh, downOnly, false).empty());
  EXPECT_TRUE(selector.Run(*mesh, downOnly, true).empty());
}

TEST(TriangleSelector, SelectionIsOneMeshOrItsComponentsAndAskedInTriangleOrder) {
  // Bow tie plus a second triangle on the left fan: triangles 1 | 2, 3 (edge 1-5 shared by 2, 3).
  auto mesh = MeshFrom({{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {-2, 0, 0}},
                       {{1, 2, 3}, {1, 4, 5}, {5, 4, 6}});
  VELTORTriangleSelector selector;
  IdSelector pick({1, 3});
  auto one = selector.Run(*mesh, pick, false);
  EXPECT_EQ(pick.m_Asked, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->GetNbTriangles(), 2);
  IdSelector all({1, 2, 3});
  auto parts = selector.Run(*mesh, all, true);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->GetNbTriangles(), 1);
  EXPECT_EQ(parts[1]->GetNbTriangles(), 2);
  EXPECT_EQ(mesh->GetNbTriangles(), 3);
}

// The window, its inclusive bounds, the complement, and the neighbourhood rule, on a centre
// triangle tilted by 0.6 rad about its long edge 1-2 and a neighbour on each edge, either nearly
// flat (in the window) or steep (out of it, also with the tolerance). The window is given relative to the centre's
// computed angle a, so that "on the bound" is exact.
struct WindowCase {
  const char* m_Name;
  double m_LowFromAngle, m_HighFromAngle;  // the window is [a + low, a + high]
  bool m_Inside;
  double m_Tolerance;
  int m_NeighboursInWindow;  // how many of the three edge neighbours are nearly flat
  bool m_CentreSelected;
};

class SelectorOnNormalWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SelectorOnNormalWindow, CentreTriangle) {
  const WindowCase& c = GetParam();
  constexpr double kTilt = 0.6;
  // A long, low centre triangle: its slanted edges rise by under 0.12 rad, so a neighbour that
  // continues it horizontally is nearly flat.
  const VELMathPoint p1(0, 0, 0), p2(10, 0, 0), p3(5, std::cos(kTilt), std::sin(kTilt));
  std::vector<VELMathPoint> points = {p1, p2, p3};
  std::vector<std::array<int, 3>> triangles = {{1, 2, 3}};
  const std::array<std::array<int, 2>, 3> edges = {{{1, 2}, {2, 3}, {3, 1}}};
  for (int k = 0; k < 3; ++k) {
    const VELMathPoint& s = points[edges[k][0] - 1];
    const VELMathPoint& e = points[edges[k][1] - 1];
    const VELMathVector d = e - s;
    VELMathVector side(d.y, -d.x, 0.0);  // to the right of s -> e, seen from above
    side.Normalize();
    if (k >= c.m_NeighboursInWindow) side = VELMathVector(0, 0, -1) + side * 0.2;
    points.push_back(s + d * 0.5 + side);
    triangles.push_back({edges[k][1], edges[k][0], static_cast<int>(points.size())});
  }
  auto mesh = MeshFrom(points, triangles);
  const std::array<VELMathPoint, 3> ps = {p1, p2, p3};
  const double a = VELTORSelectorOnNormal::ComputeNormalAngle(ps);
  ASSERT_NEAR(a, kTilt, 1e-12);
  const double low = a + c.m_LowFromAngle, high = a + c.m_HighFromAngle;
  // The neighbours are in or out of the window as the case says.
  for (int k = 0; k < 3; ++k) {
    std::array<int, 3> ids{};
    mesh->GetTriangle(k + 2, ids);
    std::array<VELMathPoint, 3> qs;
    for (int j = 0; j < 3; ++j) mesh->GetVertexPosition(ids[j], qs[j]);
    const double angle = VELTORSelectorOnNormal::ComputeNormalAngle(qs);
    if (k < c.m_NeighboursInWindow) {
      ASSERT_TRUE(low <= angle && angle <= high) << "neighbour " << k << " angle " << angle;
    } else {
      ASSERT_GT(angle, high + std::max(c.m_Tolerance, 0.0)) << "neighbour " << k;
    }
  }
  VELTORSelectorOnNormal predicate(low, high, c.m_Inside);
  predicate.SetToleranceIfNeighborhoodOK(c.m_Tolerance);
  const std::array<int, 3> ids = {1, 2, 3};
  EXPECT_EQ(predicate(*mesh, 1, ps, ids), c.m_CentreSelected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectorOnNormalWindow,
    ::testing::Values(
        WindowCase{"InsideWindow", -0.6, 0.1, true, 0.0, 0, true},
        WindowCase{"HighBoundIncluded", -0.6, 0.0, true, 0.0, 0, true},
        WindowCase{"LowBoundIncluded", 0.0, 0.5, true, 0.0, 0, true},
        WindowCase{"OutsideWithoutTolerance", -0.6, -0.1, true, 0.0, 3, false},
        WindowCase{"ComplementLeavesInsideOut", -0.6, 0.1, false, 0.0, 0, false},
        WindowCase{"ComplementTakesOutside", -0.6, -0.1, false, 0.0, 0, true},
        WindowCase{"TwoNeighboursRescueWithinTolerance", -0.6, -0.1, true, 0.15, 2, true},
        WindowCase{"OneNeighbourIsNotEnough", -0.6, -0.1, true, 0.15, 1, false},
        WindowCase{"BeyondToleranceNeverRescued", -0.6, -0.1, true, 0.05, 3, false},
        WindowCase{"NegativeToleranceIsOff", -0.6, -0.1, true, -1.0, 3, false},
        WindowCase{"RescuedTriangleIsLeftOutOfTheComplement", -0.6, -0.1, false, 0.15, 3, false}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.m_Name); });
