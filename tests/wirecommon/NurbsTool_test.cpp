// The ruled surface between two rows: points and normals of one patch, passing through every row
// point with repeated u values (vertical wire segments) and at the last knot, straight rulings,
// normals orthogonal to the surface, and the rows that give no patch.
#include <gtest/gtest.h>

#include <cmath>

#include "VELTORNurbsTool.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Row = VELTORNurbsTool::Row;

// Rows over u = iU, the bottom at v = 0 and z = 0 along a bent path, the top at v = 4, z = 4 + u.
std::pair<Row, Row> Rows(const std::vector<double>& iU) {
  Row top, bottom;
  for (std::size_t i = 0; i < iU.size(); ++i) {
    const double u = iU[i];
    // A repeated u moves sideways in y: the wire goes vertical in the frame's unrolled length.
    const double y = static_cast<double>(i) * 0.5;
    bottom.first.emplace_back(u, 0.0);
    bottom.second.emplace_back(u, y, 0.0);
    top.first.emplace_back(u, 4.0);
    top.second.emplace_back(u, y + 1.0, 4.0 + u);
  }
  return {top, bottom};
}

}  // namespace

TEST(NurbsTool, OnePatchPointsAndNormal) {
  Row top{{{0, 1}, {2, 1}}, {{0, 0, 3}, {2, 0, 3}}};
  Row bottom{{{0, 0}, {2, 0}}, {{0, 1, 0}, {2, 1, 0}}};
  VELTORNurbsTool tool;
  tool.BuildRuledBiPar(top, bottom);
  EXPECT_EQ(tool.GetNbPatches(), 1);
  VELMathVector normal;
  EXPECT_EQ(tool.EvalPointAndNormal({0, 0}, &normal), bottom.second[0]);
  EXPECT_EQ(tool.EvalPointAndNormal({2, 1}), top.second[1]);
  const VELMathPoint mid = tool.EvalPointAndNormal({1, 0.5}, &normal);
  EXPECT_NEAR(mid.DistanceTo({1, 0.5, 1.5}), 0.0, 1e-12);
  // The horizontal edge direction x the bottom-to-top direction, normalised.
  VELMathVector expected = (bottom.second[1] - bottom.second[0]) ^ (top.second[0] - bottom.second[0]);
  expected.Normalize();
  EXPECT_NEAR((normal - expected).Norm(), 0.0, 1e-12);
  EXPECT_EQ(tool._Box3D.GetLow(), VELMathPoint(-0.1, -0.1, -0.1));
}

// Every row point is on the surface, at every index, repeated u values and the last knot included.
struct PassCase {
  const char* m_Name;
  std::vector<double> m_U;
};

class NurbsThroughRowPoints : public ::testing::TestWithParam<PassCase> {};

TEST_P(NurbsThroughRowPoints, PassesThroughEveryRowPoint) {
  const auto [top, bottom] = Rows(GetParam().m_U);
  VELTORNurbsTool tool;
  tool.BuildRuledBiPar(top, bottom);
  const std::vector<double>& u = GetParam().m_U;
  for (std::size_t i = 0; i < u.size(); ++i) {
    // Of a run of equal u values, u itself reaches the column that starts the next span (the
    // run's last), or, at the end of the rows, the one that closes the last span (the run's first).
    std::size_t first = i, last = i;
    while (first > 0 && u[first - 1] == u[i]) --first;
    while (last + 1 < u.size() && u[last + 1] == u[i]) ++last;
    const std::size_t reached = last + 1 < u.size() ? last : first;
    if (i != reached) continue;
    VELMathVector normal;
    const VELMathPoint b = tool.EvalPointAndNormal({u[i], 0.0}, &normal);
    const VELMathPoint t = tool.EvalPointAndNormal({u[i], 4.0});
    EXPECT_NEAR(b.DistanceTo(bottom.second[i]), 0.0, 1e-12) << i;
    EXPECT_NEAR(t.DistanceTo(top.second[i]), 0.0, 1e-12) << i;
    EXPECT_NEAR(normal.Norm(), 1.0, 1e-12) << i;
  }
  // Approaching a repeated u from below reaches the run's first column.
  for (std::size_t i = 1; i + 1 < u.size(); ++i) {
    if (u[i + 1] != u[i] || u[i - 1] == u[i]) continue;
    const VELMathPoint b = tool.EvalPointAndNormal({u[i] - 1e-9, 0.0});
    EXPECT_NEAR(b.DistanceTo(bottom.second[i]), 0.0, 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NurbsThroughRowPoints,
                         ::testing::Values(PassCase{"Distinct", {0, 1, 2.5, 4}},
                                           PassCase{"RepeatedInside", {0, 1, 1, 3}},
                                           PassCase{"RepeatedAtTheEnd", {0, 1, 2, 2}},
                                           PassCase{"RepeatedAtTheStart", {0, 0, 1, 2}},
                                           PassCase{"RepeatedTwice", {0, 1, 1, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// Rulings are straight (v is linear between the rows) and normals are orthogonal to both the
// ruling and the u direction, checked by central differences on a grid of parameters.
TEST(NurbsTool, RulingsStraightAndNormalsOrthogonal) {
  const auto [top, bottom] = Rows({0, 0.7, 1.5, 1.5, 3.2, 4});
  VELTORNurbsTool tool;
  tool.BuildRuledBiPar(top, bottom);
  const double h = 1e-6;
  for (double u = 0.05; u < 4.0; u += 0.1) {
    const VELMathPoint low = tool.EvalPointAndNormal({u, 0.0});
    const VELMathPoint high = tool.EvalPointAndNormal({u, 4.0});
    for (double v = 0.5; v < 4.0; v += 1.0) {
      VELMathVector normal;
      const VELMathPoint p = tool.EvalPointAndNormal({u, v}, &normal);
      EXPECT_NEAR(p.DistanceTo(low.Lerp(high, v / 4.0)), 0.0, 1e-9);
      const VELMathVector du = tool.EvalPointAndNormal({u + h, v}) - tool.EvalPointAndNormal({u - h, v});
      EXPECT_NEAR(normal * du / du.Norm(), 0.0, 1e-6) << u << " " << v;
      EXPECT_NEAR(normal * (high - low) / (high - low).Norm(), 0.0, 1e-9) << u << " " << v;
    }
  }
}

// Rows that give no patch, or a v range of zero height, divided by zero or read a missing patch:
// now the nearest row point comes back with a zero normal and one error line.
struct NurbsDegenerateCase {
  const char* m_Name;
  Row m_Top, m_Bottom;
};

class NurbsWithoutPatch : public ::testing::TestWithParam<NurbsDegenerateCase> {};

TEST_P(NurbsWithoutPatch, NearestRowPointZeroNormalAndAnErrorLine) {
  const NurbsDegenerateCase& c = GetParam();
  VELRPLOutputCapture capture;
  VELTORNurbsTool tool;
  tool.BuildRuledBiPar(c.m_Top, c.m_Bottom);
  VELMathVector normal(1, 1, 1);
  const VELMathPoint p = tool.EvalPointAndNormal({0.1, 0.9}, &normal);
  EXPECT_EQ(normal, VELMathVector());
  ASSERT_FALSE(c.m_Top.second.empty());
  EXPECT_EQ(p, c.m_Top.second.front());
  EXPECT_NE(capture.GetText().find("[E] "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NurbsWithoutPatch,
    ::testing::Values(NurbsDegenerateCase{"OnePointRows", {{{0, 1}}, {{0, 0, 5}}}, {{{0, 0}}, {{0, 0, 0}}}},
                      NurbsDegenerateCase{"AllUEqual", {{{0, 1}, {0, 1}}, {{0, 0, 5}, {0, 1, 5}}},
                                     {{{0, 0}, {0, 0}}, {{0, 0, 0}, {0, 1, 0}}}},
                      NurbsDegenerateCase{"FlatVRange", {{{0, 1}, {1, 1}}, {{0, 0, 5}, {1, 0, 5}}},
                                     {{{0, 1}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}}}},
                      NurbsDegenerateCase{"BottomShorter", {{{0, 1}, {1, 1}}, {{0, 0, 5}, {1, 0, 5}}},
                                     {{{0, 0}}, {{0, 0, 0}}}}),
    [](const auto& info) { return std::string(info.param.m_Name); });
