// The closed-form sweep of simple polylines against the exact union of capsules: same region,
// same zones, same orientation; and the cases it must leave to the exact union.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "MfgOffsetTestTools.h"
#include "offset2d/VELMfgOffsetComputeInternal2D.h"
#include "offset2d/VELMfgPolylineSweep2D.h"
#include "offset2d/VELMfgSegmentProximity2D.h"

namespace {

using namespace VELMfg;
using namespace vel::testing::mfg;
using internal::SweepMethod;

/// The segments Compute hands to its polyline step: the contour's, without the zero-length ones.
std::vector<internal::SweptSegment2D> ToSegments(const std::vector<VELMathPoint2D>& iPath) {
  std::vector<internal::SweptSegment2D> segments;
  for (std::size_t k = 0; k + 1 < iPath.size(); ++k) {
    if (iPath[k] != iPath[k + 1]) segments.push_back({iPath[k], iPath[k + 1]});
  }
  return segments;
}

double ComputeArea(const OffsetZoneList2D& iZones) {
  double area = 0.0;
  for (const OffsetZone2D& zone : iZones) {
    area += zone.ComputeSignedArea();
    for (const OffsetContour2D& hole : zone.holes()) area += hole.ComputeSignedArea();
  }
  return area;
}

std::vector<std::vector<VELMathPoint2D>> Discretise(const OffsetZoneList2D& iZones, double iSag) {
  std::vector<std::vector<VELMathPoint2D>> outlines;
  for (const OffsetZone2D& zone : iZones) {
    outlines.push_back(DiscretiseContour(zone, iSag));
    for (const OffsetContour2D& hole : zone.holes()) outlines.push_back(DiscretiseContour(hole, iSag));
  }
  return outlines;
}

/// Largest distance from a point of one set of outlines (vertices and chord midpoints) to the
/// other set, both ways.
double ComputeHausdorff(const std::vector<std::vector<VELMathPoint2D>>& iA, const std::vector<std::vector<VELMathPoint2D>>& iB) {
  const auto oneWay = [](const auto& from, const auto& to) {
    double worst = 0.0;
    for (const auto& outline : from) {
      for (std::size_t i = 0; i < outline.size(); ++i) {
        for (const VELMathPoint2D& p : {outline[i], outline[i].Lerp(outline[(i + 1) % outline.size()], 0.5)}) {
          double best = std::numeric_limits<double>::infinity();
          for (const auto& other : to) best = std::min(best, DistanceToPolyline(p, other, true));
          worst = std::max(worst, best);
        }
      }
    }
    return worst;
  };
  return std::max(oneWay(iA, iB), oneWay(iB, iA));
}

/// Every contour closed; outer contours counter-clockwise, holes clockwise.
void ExpectWellFormed(const OffsetZoneList2D& iZones, const std::string& iWhat) {
  for (const OffsetZone2D& zone : iZones) {
    EXPECT_TRUE(IsClosedChain(zone)) << iWhat;
    EXPECT_GT(zone.ComputeSignedArea(), 0.0) << iWhat;
    for (const OffsetContour2D& hole : zone.holes()) {
      EXPECT_TRUE(IsClosedChain(hole)) << iWhat;
      EXPECT_LT(hole.ComputeSignedArea(), 0.0) << iWhat;
    }
  }
}

/// The two methods give the same region: zones and holes, areas, outlines.
void ExpectSameRegion(const std::vector<VELMathPoint2D>& iPath, double iRadius, const std::string& iWhat) {
  const double sag = 1e-3 * iRadius;
  const HomogeneousOffsetParameters parameters = StockParameters(iRadius, sag);
  const OffsetContour2D contour = BuildTrajectoryContour(iPath);
  OffsetContourList2D fast, exact;
  ASSERT_EQ(internal::ComputeSweep(contour, parameters, SweepMethod::eClosedFormFirst, fast), eMfgOk) << iWhat;
  ASSERT_EQ(internal::ComputeSweep(contour, parameters, SweepMethod::eExactUnion, exact), eMfgOk) << iWhat;
  const OffsetZoneList2D fastZones = MakeZones(fast), exactZones = MakeZones(exact);
  ExpectWellFormed(fastZones, iWhat + " (closed form)");
  ExpectWellFormed(exactZones, iWhat + " (exact union)");
  ASSERT_EQ(fastZones.size(), exactZones.size()) << iWhat;
  for (std::size_t z = 0; z < fastZones.size(); ++z) {
    EXPECT_EQ(fastZones[z].GetNbHoles(), exactZones[z].GetNbHoles()) << iWhat << ", zone " << z;
  }
  // The exact union's straight flanks lie up to kFlankMargin = 1e-9 R (plus rounding) inside the
  // true ones, so its area is smaller by at most that margin times the length of the boundary.
  const double fastArea = ComputeArea(fastZones), exactArea = ComputeArea(exactZones);
  double boundaryLength = 0.0;
  for (const auto& outline : Discretise(exactZones, sag)) {
    for (std::size_t i = 0; i < outline.size(); ++i) boundaryLength += outline[i].DistanceTo(outline[(i + 1) % outline.size()]);
  }
  EXPECT_NEAR(fastArea, exactArea, 1e-9 * fastArea + 2e-9 * iRadius * boundaryLength) << iWhat;
  // Both outlines lie within the sag of the same arcs, and the flanks within 1e-9 R of each other.
  EXPECT_LE(ComputeHausdorff(Discretise(fastZones, sag), Discretise(exactZones, sag)), sag * (1.0 + 1e-6) + 2e-9 * iRadius)
      << iWhat;
}

struct PolylineCase {
  const char* m_Name;
  std::vector<VELMathPoint2D> m_Path;
  double m_Radius;
  bool m_HasClosedForm;  ///< the closed form applies (else the exact union answers)
};

std::vector<VELMathPoint2D> BuildRegularPolygon(int iSides, double iRadius, bool iIsCounterClockwise) {
  std::vector<VELMathPoint2D> path;
  for (int i = 0; i <= iSides; ++i) {
    const double a = 2.0 * std::numbers::pi * (i % iSides) / iSides * (iIsCounterClockwise ? 1.0 : -1.0);
    path.push_back({iRadius * std::cos(a), iRadius * std::sin(a)});
  }
  return path;
}

class MfgPolylineSweep : public ::testing::TestWithParam<PolylineCase> {};

TEST_P(MfgPolylineSweep, ClosedFormMatchesExactUnion) {
  const PolylineCase& c = GetParam();
  OffsetContourList2D direct;
  EXPECT_EQ(internal::BuildPolylineSweep(ToSegments(c.m_Path), c.m_Radius, direct), c.m_HasClosedForm);
  if (!c.m_HasClosedForm) {
    EXPECT_TRUE(direct.empty());
  }
  ExpectSameRegion(c.m_Path, c.m_Radius, c.m_Name);
}

TEST_P(MfgPolylineSweep, ReversedPathGivesTheSameContours) {
  const PolylineCase& c = GetParam();
  if (!c.m_HasClosedForm) {
    GTEST_SKIP() << "the exact union's own order is tested elsewhere";
  }
  const std::vector<VELMathPoint2D> reversed(c.m_Path.rbegin(), c.m_Path.rend());
  OffsetContourList2D a, b;
  ASSERT_EQ(Compute(BuildTrajectoryContour(c.m_Path), StockParameters(c.m_Radius, 1e-3), a), eMfgOk);
  ASSERT_EQ(Compute(BuildTrajectoryContour(reversed), StockParameters(c.m_Radius, 1e-3), b), eMfgOk);
  ExpectSameContours(a, b);
}

constexpr double kR = 0.5;
INSTANTIATE_TEST_SUITE_P(
    Shapes, MfgPolylineSweep,
    ::testing::Values(
        PolylineCase{"LShape", {{0, 0}, {10, 0}, {10, 5}}, kR, true},
        // A shallow turn, a sharp turn back (about 139 degrees) and a shallow one again.
        PolylineCase{"Zigzag", {{0, 0}, {4, 0.3}, {8, 0}, {9.5, 4}, {11, 0}, {15, 0.2}}, kR, true},
        PolylineCase{"ClosedSquare", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, kR, true},
        PolylineCase{"ClosedSquareClockwise", {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, kR, true},
        PolylineCase{"ClosedTriangle", {{0, 0}, {6, 0}, {2, 5}, {0, 0}}, kR, true},
        PolylineCase{"Closed96Gon", BuildRegularPolygon(96, 20.0, true), kR, true},
        PolylineCase{"Closed96GonClockwise", BuildRegularPolygon(96, 20.0, false), kR, true},
        PolylineCase{"OpenCollinearRunsAndRepeats", {{0, 0}, {2, 0}, {2, 0}, {5, 0}, {5, 4}, {5, 4}, {5, 6}, {1, 6}}, kR, true},
        PolylineCase{"ClosedCollinearRunsAndRepeats",
                     {{0, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 3}, {4, 6}, {0, 6}, {0, 3}, {0, 0}}, kR, true},
        // The loop closes in the middle of a straight run.
        PolylineCase{"ClosedAcrossARun", {{2, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}, {2, 0}}, kR, true},
        PolylineCase{"StraightRun", {{0, 0}, {3, 0}, {3, 0}, {7, 0}}, kR, true},
        // Falls back: the return leg runs inside the first one's capsule.
        PolylineCase{"Hairpin", {{0, 0}, {10, 0}, {0, 0.5}}, kR, false},
        PolylineCase{"BackTrack", {{0, 0}, {6, 0}, {2, 0}}, kR, false},
        // Falls back: the long sides of the loop, or of the U, come within 2R of each other.
        PolylineCase{"NarrowLoop", {{0, 0}, {10, 0}, {10, 0.9}, {0, 0.9}, {0, 0}}, kR, false},
        PolylineCase{"NarrowU", {{0, 0}, {10, 0}, {10, 0.9}, {0, 0.9}}, kR, false},
        // Falls back: the open path touches itself.
        PolylineCase{"SelfTouching", {{0, 0}, {6, 0}, {6, 6}, {3, 6}, {3, 0}, {3, -5}}, kR, false},
        // Falls back: the inner trims of a small triangle overrun its sides (it has no hole).
        PolylineCase{"SmallTriangle", {{0, 0}, {1, 0}, {0.5, 0.8660254037844386}, {0, 0}}, kR, false},
        // Falls back: a step shorter than the inner trim of its corners.
        PolylineCase{"ShortStep", {{0, 0}, {5, 0}, {5, 0.3}, {10, 0.3}}, kR, false}),
    [](const ::testing::TestParamInfo<PolylineCase>& info) { return std::string(info.param.m_Name); });

TEST(MfgPolylineSweepRandom, ClosedFormMatchesExactUnionOnRandomPaths) {
  constexpr unsigned kSeed = 20261226;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> step(0.3, 4.0), turn(-2.6, 2.6), radius(0.05, 0.6);
  int closedForms = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int segments = 2 + trial % 7;
    std::vector<VELMathPoint2D> path = {{0, 0}};
    double heading = 0.0;
    for (int k = 0; k < segments; ++k) {
      heading += turn(rng);
      const double l = step(rng);
      path.push_back(path.back() + VELMathVector2D(l * std::cos(heading), l * std::sin(heading)));
    }
    const double r = radius(rng);
    OffsetContourList2D direct;
    closedForms += internal::BuildPolylineSweep(ToSegments(path), r, direct);
    ExpectSameRegion(path, r, "seed " + std::to_string(kSeed) + ", trial " + std::to_string(trial));
  }
  EXPECT_GT(closedForms, 20) << "too few random paths took the closed form to test it";
}

TEST(MfgPolylineSweepParts, ExtractMergesRunsAndClosesAtTheLowestVertex) {
  internal::SweepPolyline2D polyline;
  ASSERT_TRUE(internal::ExtractSweepPolyline(ToSegments({{2, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}, {2, 0}}), polyline));
  EXPECT_TRUE(polyline.m_IsClosed);
  const std::vector<VELMathPoint2D> expected = {{0, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}};
  EXPECT_EQ(polyline.m_Vertices, expected);
  // A chain with a gap, and a disc, are no polyline.
  EXPECT_FALSE(internal::ExtractSweepPolyline({{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}}, polyline));
  EXPECT_FALSE(internal::ExtractSweepPolyline({{{0, 0}, {1, 0}}, {{1, 0}, {1, 0}}}, polyline));
}

TEST(MfgPolylineSweepParts, OverflowingLengthsLeaveItToTheExactUnion) {
  // The first segment's length overflows a double: no normal can be computed from it.
  OffsetContourList2D result;
  EXPECT_FALSE(internal::BuildPolylineSweep(ToSegments({{-1.5e308, 0}, {1.5e308, 0}, {1.5e308, 1e308}}), 1.0, result));
  EXPECT_TRUE(result.empty());
}

TEST(MfgPolylineSweepParts, ProximityGridFindsWhatAllPairsFind) {
  constexpr unsigned kSeed = 77;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> coordinate(0.0, 10.0), distance(0.05, 1.5);
  int closeCount = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<VELMathPoint2D> path;
    for (int k = 0; k < 4 + trial % 9; ++k) path.push_back({coordinate(rng), coordinate(rng)});
    const bool isClosed = trial % 2 == 1;
    if (isClosed) path.push_back(path.front());
    const double d = distance(rng);
    // All pairs, with a sampled distance (an upper bound close to the true one); -1 when a draw
    // comes too near d for sampling to settle it.
    const auto allPairs = [&]() {
      int close = 0;
      const std::size_t n = path.size() - 1;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
          if (isClosed && i == 0 && j == n - 1) continue;
          double best = std::numeric_limits<double>::infinity();
          for (int s = 0; s <= 400; ++s) {
            best = std::min(best, DistanceToPolyline(path[i].Lerp(path[i + 1], s / 400.0), {path[j], path[j + 1]}, false));
          }
          if (std::abs(best - d) < 0.05) return -1;
          close |= best <= d;
        }
      }
      return close;
    };
    const int expected = allPairs();
    if (expected < 0) continue;
    closeCount += expected;
    EXPECT_EQ(internal::HasCloseNonAdjacentSegments(path, isClosed, d), expected == 1) << "seed " << kSeed << ", trial " << trial;
  }
  EXPECT_GT(closeCount, 10);
}

}  // namespace
