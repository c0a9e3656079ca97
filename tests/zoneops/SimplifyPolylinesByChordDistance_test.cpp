// Paired polyline simplification by chord distance: a table of the rules and the mended
// degenerate sets, and a seeded property check of the chord-distance guarantee.
#include <gtest/gtest.h>

#include <random>

#include "VELTORSimplifyPolylinesByChordDistance.h"

namespace {

using Polyline = std::vector<VELMathPoint>;
using PolylineSet = std::vector<Polyline>;

// A polyline along x with the given heights in z (point i at x = i).
Polyline Heights(const std::vector<double>& iZ) {
  Polyline p;
  for (std::size_t i = 0; i < iZ.size(); ++i) p.emplace_back(static_cast<double>(i), 0.0, iZ[i]);
  return p;
}

// A closed polyline of n points on the unit circle, its last point equal to its first.
Polyline ClosedCircle(int iNbPoints) {
  Polyline p;
  for (int i = 0; i + 1 < iNbPoints; ++i) {
    const double a = 2.0 * 3.141592653589793 * i / (iNbPoints - 1);
    p.emplace_back(std::cos(a), std::sin(a), 0.0);
  }
  p.push_back(p.front());
  return p;
}

}  // namespace

struct SimplifyCase {
  const char* m_Name;
  PolylineSet m_Input;
  double m_Tolerance;
  PolylineSet m_Expected;
};

class SimplifyCases : public ::testing::TestWithParam<SimplifyCase> {};

TEST_P(SimplifyCases, Result) {
  const SimplifyCase& c = GetParam();
  const PolylineSet input = c.m_Input;
  EXPECT_EQ(SimplifyPolylinesByChordDistance(c.m_Input, c.m_Tolerance), c.m_Expected);
  EXPECT_EQ(c.m_Input, input);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimplifyCases,
    ::testing::Values(
        SimplifyCase{"StraightBecomesItsEnds", {Heights({0, 0.01, -0.01, 0.005, 0})}, 0.1, {{{0, 0, 0}, {4, 0, 0}}}},
        SimplifyCase{"ThreePointsDeviatingComeBackUnchanged", {Heights({0, 1, 0})}, 0.1, {Heights({0, 1, 0})}},
        SimplifyCase{"DeviationEqualToToleranceDoesNotSplit", {Heights({0, 0.5, 0, 0})}, 0.5, {{{0, 0, 0}, {3, 0, 0}}}},
        // The second polyline's peak decides the splits for both: alone, the flat first polyline
        // would become its two ends.
        SimplifyCase{"PairedPolylinesKeepEqualCounts",
                     {Heights({0, 0, 0, 0, 0}), Heights({0, 0, 1, 0, 0})},
                     0.1,
                     {Heights({0, 0, 0, 0, 0}), Heights({0, 0, 1, 0, 0})}},
        SimplifyCase{"OnePointSetsComeBackUnchanged", {{{1, 2, 3}}, {{4, 5, 6}}}, 0.1, {{{1, 2, 3}}, {{4, 5, 6}}}},
        SimplifyCase{"ShortTwoPointSetsBecomeMidpoints",
                     {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0.02, 0, 0}}},
                     0.1,
                     {{{0, 0, 0}}, {{0.01, 0, 0}}}},
        // Mend: a closed two-point set with a chord at or over the tolerance keeps its ends.
        SimplifyCase{"ClosedTwoPointSetWithLongChordKeepsItsEnds",
                     {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}},
                     0.1,
                     {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}}},
        // Mend: sets outside the contract come back as they are.
        SimplifyCase{"EmptySet", {}, 0.1, {}},
        SimplifyCase{"EmptyPolyline", {{}, Heights({0, 1})}, 0.1, {{}, Heights({0, 1})}},
        SimplifyCase{"UnequalCounts", {Heights({0, 1, 0}), Heights({0, 1})}, 0.1, {Heights({0, 1, 0}), Heights({0, 1})}}),
    [](const ::testing::TestParamInfo<SimplifyCase>& i) { return std::string(i.param.m_Name); });

TEST(SplitPolylinesAt, SplitPointIsInBothParts) {
  const auto [first, second] = SplitPolylinesAt({Heights({0, 1, 2, 3, 4, 5, 6})}, 4);
  EXPECT_EQ(first, PolylineSet{Heights({0, 1, 2, 3, 4})});
  EXPECT_EQ(second.size(), 1u);
  ASSERT_EQ(second[0].size(), 3u);
  EXPECT_EQ(second[0].front(), VELMathPoint(4, 0, 4));
}

// Closed sets are halved before any deviation is measured; the result starts and ends at the
// common point. The 3- and 4-point sets are the mended counts (a split at n / 2 + 1 never ends).
class ClosedSets : public ::testing::TestWithParam<int> {};

TEST_P(ClosedSets, TerminateAndStartAndEndAtTheCommonPoint) {
  const Polyline closed = ClosedCircle(GetParam());
  const PolylineSet result = SimplifyPolylinesByChordDistance({closed}, 1e-3);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_GE(result[0].size(), 2u);
  EXPECT_EQ(result[0].front(), closed.front());
  EXPECT_EQ(result[0].back(), closed.front());
  EXPECT_LE(result[0].size(), closed.size());
}

INSTANTIATE_TEST_SUITE_P(Counts, ClosedSets, ::testing::Values(3, 4, 5, 7, 8, 33));

TEST(SimplifyClosedSet, SevenPointsAreHalvedAtIndexFour) {
  // A closed set whose halves are straight: points 0..4 on one line, 4..6 on another. A first
  // split anywhere but at 4 would keep more points than {0, 4, 6}.
  const Polyline closed = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {2, 0.001, 0}, {0, 0, 0}};
  const PolylineSet result = SimplifyPolylinesByChordDistance({closed}, 0.01);
  EXPECT_EQ(result, PolylineSet{Polyline({{0, 0, 0}, {4, 0, 0}, {0, 0, 0}})});
}

// Every dropped point lies within the tolerance of the chord of the kept span around it, in
// every polyline of the set; kept indices are the same in all polylines; ends are kept.
TEST(SimplifyPolylinesByChordDistance, DroppedPointsLieWithinToleranceOfTheirSpanInEveryPolyline) {
  std::mt19937 rng(20261226);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  int nonTrivial = 0;
  for (int round = 0; round < 200; ++round) {
    const int n = 2 + static_cast<int>(rng() % 40);
    PolylineSet set(2);
    for (int i = 0; i < n; ++i) {
      set[0].emplace_back(i, noise(rng), 0.3 * noise(rng));
      set[1].emplace_back(i, noise(rng) + 5.0, 0.3 * noise(rng));
    }
    const double tolerance = 0.05 + 0.5 * (noise(rng) + 1.0);
    const PolylineSet result = SimplifyPolylinesByChordDistance(set, tolerance);
    ASSERT_EQ(result.size(), 2u);
    ASSERT_EQ(result[0].size(), result[1].size()) << "seed round " << round;
    // Recover the kept indices from polyline 0 (x = index) and check polyline 1 holds the same.
    std::vector<int> kept;
    for (const auto& p : result[0]) kept.push_back(static_cast<int>(p.x));
    ASSERT_EQ(kept.front(), 0);
    ASSERT_EQ(kept.back(), n - 1);
    for (std::size_t j = 0; j < kept.size(); ++j) ASSERT_EQ(result[1][j], set[1][kept[j]]) << "round " << round;
    for (std::size_t j = 0; j + 1 < kept.size(); ++j) {
      for (int p = 0; p < 2; ++p) {
        const VELMathLine chord(set[p][kept[j]], set[p][kept[j + 1]] - set[p][kept[j]]);
        for (int i = kept[j] + 1; i < kept[j + 1]; ++i)
          ASSERT_LE(chord.DistanceTo(set[p][i]), tolerance) << "round " << round << " polyline " << p << " point " << i;
      }
    }
    if (static_cast<int>(kept.size()) > 2 && static_cast<int>(kept.size()) < n) ++nonTrivial;
  }
  EXPECT_GT(nonTrivial, 20);  // the property was exercised, not vacuous
}
