// Wire repair and pairing: repeated points dropped, wires cut into tall and short runs for the
// anchors (with the cut on the threshold, and the degenerate and parallel directions), paired
// thinning, and the out-of-range inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VELTORWireSupport.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Points = std::vector<VELMathPoint>;
using Runs = std::vector<VELTORWireSupport::WirePair>;

// A bottom wire along x at z = 0 under a top wire at the given heights (point i at x = i).
std::pair<Points, Points> Curtain(const std::vector<double>& iHeights) {
  Points top, bottom;
  for (std::size_t i = 0; i < iHeights.size(); ++i) {
    top.emplace_back(static_cast<double>(i), 0.0, iHeights[i]);
    bottom.emplace_back(static_cast<double>(i), 0.0, 0.0);
  }
  return {top, bottom};
}

// An anchor whose pattern box spans y from iLow to iHigh.
VELTORSupportAnchor Anchor(double iLow, double iHigh) {
  return VELTORSupportAnchor(std::vector<VELMathPoint2D>{{0, iLow}, {1, iHigh}});
}

}  // namespace

// ---- repair ------------------------------------------------------------------------------------

struct RepairCase {
  const char* m_Name;
  Points m_Top, m_Bottom;
  Points m_ExpectedTop, m_ExpectedBottom;
  int m_Lines;
};

class RepairTable : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTable, DropsPairsRepeatingAPoint) {
  const RepairCase& c = GetParam();
  VELRPLOutputCapture capture;
  Points top = c.m_Top, bottom = c.m_Bottom;
  VELTORWireSupport::CheckAndRepairLoopForWire(top, bottom);
  EXPECT_EQ(top, c.m_ExpectedTop);
  EXPECT_EQ(bottom, c.m_ExpectedBottom);
  const std::string text = capture.GetText();
  int lines = 0;
  for (std::size_t at = text.find("same point in 2d not compatible with wire dt"); at != std::string::npos;
       at = text.find("same point in 2d not compatible with wire dt", at + 1))
    ++lines;
  EXPECT_EQ(lines, c.m_Lines) << text;
}

const Points kTop{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}};
const Points kBottom{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};

INSTANTIATE_TEST_SUITE_P(
    Table, RepairTable,
    ::testing::Values(
        RepairCase{"NoRepeatLeavesBoth", kTop, kBottom, kTop, kBottom, 0},
        RepairCase{"TopRepeatDropsThePair",
                   {{0, 0, 5}, {1, 0, 5}, {1, 0, 5}, {3, 0, 5}}, kBottom,
                   {{0, 0, 5}, {1, 0, 5}, {3, 0, 5}}, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 1},
        // Pair 2 repeats the kept pair 1 on the bottom and pair 3 then repeats pair 1 on the top.
        RepairCase{"RepeatsAgainstTheLastKeptPair",
                   {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {1, 0, 5}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {3, 0, 0}},
                   {{0, 0, 5}, {1, 0, 5}}, {{0, 0, 0}, {1, 0, 0}}, 2},
        RepairCase{"OnePointIsLeft", {{0, 0, 5}}, {{0, 0, 0}}, {{0, 0, 5}}, {{0, 0, 0}}, 0},
        // A bottom wire shorter than the top one was read beyond its end: now left alone.
        RepairCase{"ShortBottomIsLeft", {{0, 0, 5}, {0, 0, 5}, {1, 0, 5}}, {{0, 0, 0}, {1, 0, 0}},
                   {{0, 0, 5}, {0, 0, 5}, {1, 0, 5}}, {{0, 0, 0}, {1, 0, 0}}, 0},
        RepairCase{"EmptyIsLeft", {}, {}, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// ---- fragment -----------------------------------------------------------------------------------

TEST(FragmentForAnchors, NoAnchorsMakeOneTallRun) {
  auto [top, bottom] = Curtain({5, 6, 7, 6});
  Runs tall, shortRuns;
  VELTORWireSupport::FragmentForAnchors(nullptr, nullptr, top, bottom, tall, shortRuns);
  ASSERT_EQ(tall.size(), 1u);
  EXPECT_TRUE(shortRuns.empty());
  EXPECT_EQ(tall[0].first, top);
  EXPECT_EQ(tall[0].second, bottom);
}

TEST(FragmentForAnchors, SinglePairIsOneRunOfOnePoint) {
  auto [top, bottom] = Curtain({5});
  VELTORSupportAnchor anchor = Anchor(-10, 10);  // reach 10: the pair is short
  Runs tall, shortRuns;
  VELTORWireSupport::FragmentForAnchors(&anchor, nullptr, top, bottom, tall, shortRuns);
  ASSERT_EQ(shortRuns.size(), 1u);
  EXPECT_TRUE(tall.empty());
  EXPECT_EQ(shortRuns[0].first, top);
  EXPECT_EQ(shortRuns[0].second, bottom);
}

// Heights 2, 2, 8, 8 under anchors of reach 4 (top box low y -4, bottom box high y 3): one short
// run then one tall run, sharing the cut, which lies where the pair distance is 4 x 1.001.
TEST(FragmentForAnchors, RiseAboveTheThresholdCutsOnceOnTheThreshold) {
  auto [top, bottom] = Curtain({2, 2, 8, 8});
  VELTORSupportAnchor topAnchor = Anchor(-4, 1);
  VELTORSupportAnchor bottomAnchor = Anchor(-1, 3);
  Runs tall, shortRuns;
  VELTORWireSupport::FragmentForAnchors(&topAnchor, &bottomAnchor, top, bottom, tall, shortRuns);
  ASSERT_EQ(shortRuns.size(), 1u);
  ASSERT_EQ(tall.size(), 1u);
  const auto& [shortTop, shortBottom] = shortRuns[0];
  const auto& [tallTop, tallBottom] = tall[0];
  ASSERT_EQ(shortTop.size(), 3u);
  ASSERT_EQ(tallTop.size(), 3u);
  EXPECT_EQ(shortTop.back(), tallTop.front());
  EXPECT_EQ(shortBottom.back(), tallBottom.front());
  EXPECT_NEAR(shortTop.back().DistanceTo(shortBottom.back()), 4 * 1.001, 1e-9);
  // The cut lies on the top segment from (1, 0, 2) to (2, 0, 8) and on the bottom segment below.
  EXPECT_NEAR(shortTop.back().y, 0.0, 1e-12);
  EXPECT_NEAR(shortTop.back().z, 2 + 6 * (shortTop.back().x - 1), 1e-9);
  EXPECT_NEAR(shortBottom.back().z, 0.0, 1e-12);
  EXPECT_EQ(tallTop.back(), top.back());
}

// Degenerate and parallel directions: the closest points of the two lines are undefined there,
// so the cut is placed by interpolating the pair distance between the neighbouring pairs. Each
// row: top and bottom points of pairs 0 and 1 with a reach of 4 (the cut at distance 4.004).
struct DegenerateCase {
  const char* m_Name;
  Points m_Top, m_Bottom;
};

class FragmentDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(FragmentDegenerate, CutByInterpolationBetweenThePairs) {
  const DegenerateCase& c = GetParam();
  VELTORSupportAnchor anchor = Anchor(-4, 0);
  Runs tall, shortRuns;
  VELTORWireSupport::FragmentForAnchors(&anchor, nullptr, c.m_Top, c.m_Bottom, tall, shortRuns);
  ASSERT_EQ(shortRuns.size(), 1u);
  ASSERT_EQ(tall.size(), 1u);
  const VELMathPoint& x = shortRuns[0].first.back();
  const VELMathPoint& y = shortRuns[0].second.back();
  ASSERT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z));
  ASSERT_TRUE(std::isfinite(y.x) && std::isfinite(y.y) && std::isfinite(y.z));
  const double h0 = c.m_Top[0].DistanceTo(c.m_Bottom[0]);
  const double h1 = c.m_Top[1].DistanceTo(c.m_Bottom[1]);
  const double lambda = (4 * 1.001 - h0) / (h1 - h0);
  const VELMathPoint ex = c.m_Top[0].Lerp(c.m_Top[1], lambda);
  const VELMathPoint ey = c.m_Bottom[0].Lerp(c.m_Bottom[1], lambda);
  EXPECT_NEAR(x.DistanceTo(ex), 0.0, 1e-12);
  EXPECT_NEAR(y.DistanceTo(ey), 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FragmentDegenerate,
    ::testing::Values(
        // The top wire stands still while the bottom one moves away: no top direction.
        DegenerateCase{"TopStandsStill", {{0, 0, 3}, {0, 0, 3}}, {{0, 0, 0}, {0, 0, -3}}},
        // The bottom stands still (a vertical wire segment of the curtain's foot).
        DegenerateCase{"BottomStandsStill", {{0, 0, 2}, {1, 0, 6}}, {{0, 0, 0}, {0, 0, 0}}},
        // Parallel segments of different lengths: the pair distance grows from 3 to 5.
        DegenerateCase{"ParallelSegments", {{0, 0, 3}, {2, 0, 7}}, {{0, 0, 0}, {1, 0, 2}}},
        // The first pair's points coincide: no pair direction.
        DegenerateCase{"PairDirectionNull", {{0, 0, 0}, {1, 0, 6}}, {{0, 0, 0}, {1, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// Out-of-range inputs were read beyond the bottom wire's end: now nothing is appended.
TEST(FragmentForAnchors, EmptyTopOrShortBottomAppendsNothing) {
  Runs tall{{{{1, 1, 1}}, {{1, 1, 0}}}}, shortRuns;
  VELTORWireSupport::FragmentForAnchors(nullptr, nullptr, {}, {}, tall, shortRuns);
  auto [top, bottom] = Curtain({5, 6, 7});
  bottom.pop_back();
  VELTORWireSupport::FragmentForAnchors(nullptr, nullptr, top, bottom, tall, shortRuns);
  EXPECT_EQ(tall.size(), 1u);
  EXPECT_TRUE(shortRuns.empty());
}

// ---- optimise -----------------------------------------------------------------------------------

struct OptimizeCase {
  const char* m_Name;
  std::vector<double> m_TopHeights;
  std::vector<double> m_BottomHeights;
  double m_Tolerance;
  std::size_t m_MaxCount;  // the thinning must drop points down to at most this count
};

namespace {

double DistanceToSegment(const VELMathPoint& iPoint, const VELMathPoint& iA, const VELMathPoint& iB) {
  const VELMathVector ab = iB - iA;
  const double t = ab.SquareNorm() > 0.0 ? std::clamp(((iPoint - iA) * ab) / ab.SquareNorm(), 0.0, 1.0) : 0.0;
  return iPoint.DistanceTo(iA + ab * t);
}

}  // namespace

class OptimizeTable : public ::testing::TestWithParam<OptimizeCase> {};

TEST_P(OptimizeTable, ThinsBothWiresAtTheSameIndices) {
  const OptimizeCase& c = GetParam();
  Points top, bottom;
  for (std::size_t i = 0; i < c.m_TopHeights.size(); ++i) {
    top.emplace_back(static_cast<double>(i), 0.0, c.m_TopHeights[i]);
    bottom.emplace_back(static_cast<double>(i), 1.0, c.m_BottomHeights[i]);
  }
  const auto [newTop, newBottom] = VELTORWireSupport::OptimizeCoupleWire(top, bottom, c.m_Tolerance);
  ASSERT_EQ(newTop.size(), newBottom.size());
  EXPECT_LE(newTop.size(), c.m_MaxCount);
  // Kept points are input points of the same index in both wires (x is the index), and every
  // dropped point lies within the tolerance of the chord between its kept neighbours, in both.
  for (std::size_t j = 0; j < newTop.size(); ++j) {
    const auto i = static_cast<std::size_t>(newTop[j].x);
    EXPECT_EQ(newTop[j], top[i]);
    EXPECT_EQ(newBottom[j], bottom[i]);
    if (j == 0) continue;
    const auto previous = static_cast<std::size_t>(newTop[j - 1].x);
    for (std::size_t k = previous + 1; k < i; ++k) {
      EXPECT_LE(DistanceToSegment(top[k], top[previous], top[i]), c.m_Tolerance) << k;
      EXPECT_LE(DistanceToSegment(bottom[k], bottom[previous], bottom[i]), c.m_Tolerance) << k;
    }
  }
  EXPECT_EQ(newTop.front(), top.front());
  EXPECT_EQ(newTop.back(), top.back());
}

INSTANTIATE_TEST_SUITE_P(Table, OptimizeTable,
                         ::testing::Values(OptimizeCase{"StraightBecomesItsEnds", {5, 5, 5, 5}, {0, 0, 0, 0}, 0.1, 2},
                                           // The bottom's bump keeps its index in the top too.
                                           OptimizeCase{"BottomBumpKeptInBoth", {5, 5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0.1, 8},
                                           OptimizeCase{"WithinToleranceDropped", {5, 5.05, 5, 4.95, 5}, {0, 0, 0.05, 0, 0}, 0.1, 2}),
                         [](const auto& info) { return std::string(info.param.m_Name); });
