// The union of capsules through the integer grid against the exact union of capsules (CGAL) and
// against the analytic sweep: same zones and holes, same area, outlines within the sag; and the
// CGAL polygon sets of the exact union on a pair of polygons whose union CGAL has got wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "MfgOffsetTestTools.h"
#include "offset2d/VELMfgCapsuleUnion2D.h"
#include "offset2d/VELMfgGridSweep2D.h"
#include "offset2d/VELMfgOffsetComputeInternal2D.h"

namespace {

using namespace VELMfg;
using namespace vel::testing::mfg;
using internal::GridSweepStatus;
using internal::SweepMethod;
using internal::SweptSegment2D;
using Paths = std::vector<std::vector<VELMathPoint2D>>;

/// The segments of the paths as Compute keeps them: zero-length ones left out unless a path is
/// a single point (a disc), repeated segments left out.
std::vector<SweptSegment2D> ToSegments(const Paths& iPaths) {
  std::vector<SweptSegment2D> segments;
  const auto isNew = [&](const VELMathPoint2D& a, const VELMathPoint2D& b) {
    return std::none_of(segments.begin(), segments.end(), [&](const SweptSegment2D& s) {
      return (s.m_Start == a && s.m_End == b) || (s.m_Start == b && s.m_End == a);
    });
  };
  for (const auto& path : iPaths) {
    if (path.size() == 1) segments.push_back({path[0], path[0]});
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      if (path[k] != path[k + 1] && isNew(path[k], path[k + 1])) segments.push_back({path[k], path[k + 1]});
    }
  }
  return segments;
}

OffsetContour2D ToContour(const std::vector<SweptSegment2D>& iSegments) {
  OffsetContour2D contour;
  for (const SweptSegment2D& s : iSegments) contour.push_back(OffsetSegment2D(nullptr, nullptr, true, s.m_Start, s.m_End, false));
  return contour;
}

double ComputeArea(const OffsetContourList2D& iContours) {
  double area = 0.0;
  for (const OffsetContour2D& c : iContours) area += c.ComputeSignedArea();
  return area;
}

double ComputeLength(const OffsetContourList2D& iContours) {
  double length = 0.0;
  for (const OffsetContour2D& c : iContours) {
    for (const auto& object : c) {
      length += object->type() == eOffsetArc
                    ? std::abs(static_cast<const OffsetArc2D&>(*object).sweep()) * static_cast<const OffsetArc2D&>(*object).radius()
                    : object->extremity1().DistanceTo(object->extremity2());
    }
  }
  return length;
}

/// Hole counts of the zones, leaving out holes whose area is below iTinyArea.
std::vector<int> CountHoles(const OffsetZoneList2D& iZones, double iTinyArea) {
  std::vector<int> counts;
  for (const OffsetZone2D& zone : iZones) {
    counts.push_back(int(std::count_if(zone.holes().begin(), zone.holes().end(),
                                       [&](const OffsetContour2D& h) { return -h.ComputeSignedArea() >= iTinyArea; })));
  }
  return counts;
}

/// The grid union's result (through Compute's own retries with finer chords) is well formed
/// and holds the exact union's zones and holes and area. The exact union's flanks lie 1e-9 R
/// inside the true ones; holes of the true sweep thinner than the chord tolerance may be filled
/// by the grid union, so only holes of area tol R or more are counted. Answers whether the grid
/// union settled the case at the first chord tolerance (else Compute refined or fell back).
bool ExpectGridMatchesExact(const Paths& iPaths, double iRadius, const std::string& iWhat) {
  const double tolerance = 1e-2 * iRadius;
  const std::vector<SweptSegment2D> segments = ToSegments(iPaths);
  OffsetContourList2D direct, grid, exact;
  const bool isDirect = internal::BuildGridCapsuleUnion(segments, iRadius, tolerance, direct) == GridSweepStatus::eGridSweepOk;
  EXPECT_EQ(internal::ComputeSweep(ToContour(segments), StockParameters(iRadius, tolerance), SweepMethod::eGridUnion, grid), eMfgOk)
      << iWhat;
  if (isDirect) ExpectSameContours(direct, grid);
  EXPECT_EQ(internal::ComputeSweep(ToContour(segments), StockParameters(iRadius, tolerance), SweepMethod::eExactUnion, exact),
            eMfgOk)
      << iWhat;
  const OffsetZoneList2D gridZones = MakeZones(grid), exactZones = MakeZones(exact);
  for (const OffsetContour2D& c : grid) {
    EXPECT_TRUE(IsClosedChain(c)) << iWhat;
    EXPECT_TRUE(HasMergedPieces(c)) << iWhat;
  }
  EXPECT_EQ(gridZones.size(), exactZones.size()) << iWhat;
  EXPECT_EQ(CountHoles(gridZones, tolerance * iRadius), CountHoles(exactZones, tolerance * iRadius)) << iWhat;
  const double length = ComputeLength(exact);
  EXPECT_NEAR(ComputeArea(grid), ComputeArea(exact), 1e-9 * ComputeArea(exact) + 2e-9 * iRadius * length + tolerance * tolerance * 4)
      << iWhat;
  // Both boundaries are made of the same true curves: sampled within a small part of the sag.
  std::vector<std::vector<VELMathPoint2D>> a, b;
  for (const OffsetContour2D& c : grid) a.push_back(DiscretiseContour(c, 1e-4 * iRadius));
  for (const OffsetContour2D& c : exact) b.push_back(DiscretiseContour(c, 1e-4 * iRadius));
  for (const auto& outline : a) {
    for (const VELMathPoint2D& p : outline) {
      double best = std::numeric_limits<double>::infinity();
      for (const auto& other : b) best = std::min(best, DistanceToPolyline(p, other, true));
      if (best > 2e-4 * iRadius + 1e-8 * iRadius) {
        ADD_FAILURE() << iWhat << ": (" << p.x << ", " << p.y << ") lies " << best << " off the exact union's boundary";
        return isDirect;
      }
    }
  }
  return isDirect;
}

struct GridCase {
  const char* m_Name;
  Paths m_Paths;
  double m_Radius;
};

std::vector<VELMathPoint2D> BuildCircle(int iSides, double iRadius, double iTurns = 1.0) {
  std::vector<VELMathPoint2D> path;
  for (int i = 0; i <= iSides; ++i) {
    const double a = 2.0 * std::numbers::pi * iTurns * (i % iSides) / iSides;
    path.push_back({iRadius * std::cos(a), iRadius * std::sin(a)});
  }
  return path;
}

/// A sine wave of n segments of length about iStep, amplitude iAmplitude.
std::vector<VELMathPoint2D> BuildWave(int iSegments, double iStep, double iAmplitude, double iWaveLength) {
  std::vector<VELMathPoint2D> path;
  for (int k = 0; k <= iSegments; ++k) {
    const double x = k * iStep;
    path.push_back({x, iAmplitude * std::sin(2.0 * std::numbers::pi * x / iWaveLength)});
  }
  return path;
}

class MfgGridSweep : public ::testing::TestWithParam<GridCase> {};

TEST_P(MfgGridSweep, MatchesExactUnion) {
  const GridCase& c = GetParam();
  ExpectGridMatchesExact(c.m_Paths, c.m_Radius, c.m_Name);
}

TEST_P(MfgGridSweep, ReversedAndReorderedPathsGiveTheSameRegion) {
  const GridCase& c = GetParam();
  Paths reversed;
  for (auto path = c.m_Paths.rbegin(); path != c.m_Paths.rend(); ++path) reversed.emplace_back(path->rbegin(), path->rend());
  OffsetContourList2D a, b;
  const HomogeneousOffsetParameters parameters = StockParameters(c.m_Radius, 1e-2 * c.m_Radius);
  ASSERT_EQ(internal::ComputeSweep(ToContour(ToSegments(c.m_Paths)), parameters, SweepMethod::eGridUnion, a), eMfgOk);
  ASSERT_EQ(internal::ComputeSweep(ToContour(ToSegments(reversed)), parameters, SweepMethod::eGridUnion, b), eMfgOk);
  // Where one direction needs the exact union's fallback, its flanks lie 1e-9 R inside.
  ASSERT_EQ(MakeZones(a).size(), MakeZones(b).size());
  EXPECT_NEAR(ComputeArea(a), ComputeArea(b), 1e-12 * ComputeArea(a) + 2e-9 * c.m_Radius * ComputeLength(a));
}

constexpr double kR = 0.5;
INSTANTIATE_TEST_SUITE_P(
    Shapes, MfgGridSweep,
    ::testing::Values(
        GridCase{"Hairpin", {{{0, 0}, {10, 0}, {0, 0.5}}}, kR},
        // Turns back exactly along itself: the chain is split there.
        GridCase{"BackTrack", {{{0, 0}, {6, 0}, {2, 0}}}, kR},
        GridCase{"NarrowLoop", {{{0, 0}, {10, 0}, {10, 0.9}, {0, 0.9}, {0, 0}}}, kR},
        GridCase{"SmallTriangle", {{{0, 0}, {1, 0}, {0.5, 0.8660254037844386}, {0, 0}}}, kR},
        GridCase{"ShortStep", {{{0, 0}, {5, 0}, {5, 0.3}, {10, 0.3}}}, kR},
        GridCase{"SelfCrossing", {{{0, 0}, {6, 0}, {6, 6}, {3, 6}, {3, -5}}}, kR},
        // A hole bounded by four capsules, and one closed by a fifth.
        GridCase{"CrossedBars", {{{0, 0}, {6, 0}}, {{0, 3}, {6, 3}}, {{1, -1}, {1, 4}}, {{5, -1}, {5, 4}}}, kR},
        GridCase{"StarThroughOnePoint", {{{-3, 0}, {3, 0}}, {{0, -3}, {0, 3}}, {{-2, -2}, {2, 2}}, {{-2, 2}, {2, -2}}}, kR},
        // Disjoint collinear pieces of one line, and overlapping ones.
        GridCase{"CollinearPieces", {{{0, 0}, {2, 0}}, {{3, 0}, {5, 0}}, {{4, 0}, {7, 0}}, {{9, 0}, {8, 0}}}, kR},
        GridCase{"DiscsAndSegments", {{{0, 0}}, {{0.8, 0}}, {{3, 3}}, {{1, -1}, {1, 1}}}, kR},
        // The hole of the simulated layer's wall: sides of 0.056, shorter than the spot's 2R.
        GridCase{"LayerHoleContour", {BuildCircle(96, 0.85)}, 0.05},
        // Segments much shorter than R along a wave, and a path that turns twice around.
        GridCase{"ShortSegmentWave", {BuildWave(400, 0.02, 0.05, 1.0)}, 0.05},
        GridCase{"DoubleLoop", {BuildCircle(60, 2.0, 2.0)}, 0.3},
        GridCase{"TinyHatchCluster",
                 {{{0, 0}, {0.2, 0}}, {{0.1, 0.07}, {0.35, 0.07}}, {{0.05, 0.14}, {0.2, 0.14}}, {{0.3, 0}, {0.45, 0.01}}},
                 0.05},
        // Far from the origin: the grid is centred on the input.
        GridCase{"FarFromOrigin", {{{1e4, 1e4}, {1e4 + 6, 1e4}, {1e4 + 6, 1e4 + 0.7}, {1e4, 1e4 + 0.7}}}, kR}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.m_Name); });

/// Random walks of short steps and random sets of hatch segments, against the exact union.
TEST(MfgGridSweepRandom, MatchesExactUnionOnRandomInputs) {
  constexpr unsigned kSeed = 20261227;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kTrials = 40;
  int direct = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const double radius = 0.05 + 0.5 * unit(rng);
    Paths paths;
    if (trial % 2 == 0) {
      // A walk of steps from R / 5 to 3 R, turning up to 2.8 rad.
      std::vector<VELMathPoint2D> path = {{0, 0}};
      double heading = 0.0;
      for (int k = 0; k < 10 + trial; ++k) {
        heading += 2.8 * (2.0 * unit(rng) - 1.0);
        const double l = radius * (0.2 + 2.8 * unit(rng));
        path.push_back(path.back() + VELMathVector2D(l * std::cos(heading), l * std::sin(heading)));
      }
      paths.push_back(path);
    } else {
      // Hatch segments of 1 to 6 R in a box of 8 R, some of them points.
      for (int k = 0; k < 6 + trial / 2; ++k) {
        const VELMathPoint2D p(8 * radius * unit(rng), 8 * radius * unit(rng));
        if (unit(rng) < 0.15) {
          paths.push_back({p});
          continue;
        }
        const double a = 2.0 * std::numbers::pi * unit(rng), l = radius * (1.0 + 5.0 * unit(rng));
        paths.push_back({p, p + VELMathVector2D(l * std::cos(a), l * std::sin(a))});
      }
    }
    direct += ExpectGridMatchesExact(paths, radius, "seed " + std::to_string(kSeed) + ", trial " + std::to_string(trial));
  }
  // Most cases must be settled by the grid union itself, or the test would hold only the fallback.
  EXPECT_GE(direct, kTrials * 3 / 4);
}

/// The two-stage union (strips united, then their results) gives the region of the one-stage
/// union: on a field of overlapping hatches and on a wave cut into many chains.
/// Patches of overlapping hatches (spot radius 0.05, rows 0.07 apart) where a small hole of the
/// union lies between circles and flanks closer than the chord tolerance, so that the chords
/// cannot settle it: the hole is redone alone at a finer tolerance (in the second patch the finer
/// chords open a neck and the hole outgrows its first window), and the grid union settles the
/// whole input at its first tolerance, matching the exact union.
TEST(MfgGridSweepLocalRepair, UnsettledHolesAreRedoneAlone) {
  const std::vector<GridCase> cases = {
      {"hole between three rows", {
       {{94.091502461785666, 23.380000000000003}, {94.339702829312088, 23.380000000000003}},
       {{94.216705633262109, 23.380000000000003}, {94.402865621416453, 23.380000000000003}},
       {{94.398817682105332, 23.380000000000003}, {94.530473954043899, 23.380000000000003}},
       {{94.082194990043433, 23.450000000000003}, {94.289245801706301, 23.450000000000003}},
       {{94.200397358213223, 23.450000000000003}, {94.302411196793415, 23.450000000000003}},
       {{94.397491466787514, 23.450000000000003}, {94.50267999486347, 23.450000000000003}},
       {{94.050836523463232, 23.520000000000003}, {94.34500468594409, 23.520000000000003}},
       {{94.224735369270689, 23.520000000000003}, {94.395878312967056, 23.520000000000003}},
       {{94.371517200877449, 23.520000000000003}, {94.60297142256141, 23.520000000000003}},
       }, 0.05},
      {"hole that outgrows its window", {
       {{11.581151095878644, 16.170000000000002}, {11.86820314921127, 16.170000000000002}},
       {{11.717532934615434, 16.170000000000002}, {11.862555436320902, 16.170000000000002}},
       {{11.865953078313451, 16.170000000000002}, {12.135863364197823, 16.170000000000002}},
       {{11.581160228963689, 16.240000000000002}, {11.847808411324488, 16.240000000000002}},
       {{11.736135232617821, 16.240000000000002}, {11.876008547580595, 16.240000000000002}},
       {{11.890317872591844, 16.240000000000002}, {12.112405867493584, 16.240000000000002}},
       {{11.578569930572204, 16.310000000000002}, {11.772697501439938, 16.310000000000002}},
       {{11.702077429832014, 16.310000000000002}, {11.805177739577376, 16.310000000000002}},
       {{11.898321449378283, 16.310000000000002}, {12.183860316508529, 16.310000000000002}},
       {{11.580803833361342, 16.380000000000003}, {11.7949416149381, 16.380000000000003}},
       {{11.731274710654979, 16.380000000000003}, {11.865812946924578, 16.380000000000003}},
       {{11.889289253581786, 16.380000000000003}, {12.056202901594745, 16.380000000000003}},
       }, 0.05},
      {"hole between four rows", {
       {{6.0174585743717524, 13.720000000000001}, {6.1843389144990102, 13.720000000000001}},
       {{6.1833896080190005, 13.720000000000001}, {6.3153762283749897, 13.720000000000001}},
       {{6.3425332719667216, 13.720000000000001}, {6.6134405884015584, 13.720000000000001}},
       {{6.0267270429106476, 13.790000000000001}, {6.2956564041481844, 13.790000000000001}},
       {{6.1920408925949477, 13.790000000000001}, {6.3780007824408091, 13.790000000000001}},
       {{6.3052543908441638, 13.790000000000001}, {6.5498393540881015, 13.790000000000001}},
       {{6.0154557403243798, 13.860000000000001}, {6.2179548630446986, 13.860000000000001}},
       {{6.1526747033199944, 13.860000000000001}, {6.2545413852966929, 13.860000000000001}},
       {{6.3481185797688413, 13.860000000000001}, {6.5364357654842538, 13.860000000000001}},
       {{6.0089372187641361, 13.930000000000001}, {6.1990649185498947, 13.930000000000001}},
       {{6.1948913408434558, 13.930000000000001}, {6.3271726573667566, 13.930000000000001}},
       {{6.3292648735591781, 13.930000000000001}, {6.6159020643051631, 13.930000000000001}},
       }, 0.05},
  };
  for (const GridCase& c : cases) EXPECT_TRUE(ExpectGridMatchesExact(c.m_Paths, c.m_Radius, c.m_Name)) << c.m_Name;
}

TEST(MfgGridSweepStrips, StripsGiveTheSameRegionAsOneUnion) {
  constexpr unsigned kSeed = 99;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double radius = 0.05;
  Paths hatches;
  for (int k = 0; k < 300; ++k) {
    const VELMathPoint2D p(0.15 * (k % 20) + 0.05 * unit(rng), 0.07 * (k / 20));
    hatches.push_back({p, p + VELMathVector2D(0.1 + 0.2 * unit(rng), 0.0)});
  }
  for (const Paths& paths : {hatches, Paths{BuildWave(3000, 0.02, 0.05, 0.7)}}) {
    OffsetContourList2D one, strips;
    ASSERT_EQ(internal::BuildGridCapsuleUnion(ToSegments(paths), radius, 1e-2 * radius, one), GridSweepStatus::eGridSweepOk);
    ASSERT_EQ(internal::BuildGridCapsuleUnion(ToSegments(paths), radius, 1e-2 * radius, strips, 400),
              GridSweepStatus::eGridSweepOk);
    const OffsetZoneList2D a = MakeZones(one), b = MakeZones(strips);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(CountHoles(a, 0.0), CountHoles(b, 0.0));
    EXPECT_NEAR(ComputeArea(one), ComputeArea(strips), 1e-12 * ComputeArea(one) + 1e-9 * radius * ComputeLength(one));
    for (const OffsetContour2D& c : strips) EXPECT_TRUE(IsClosedChain(c));
  }
}

/// The analytic sweep of long contours of short segments (too long for the exact union to be
/// an oracle in a test): outlines within the sag of the sweep's boundary.
TEST(MfgGridSweepLong, LongContourOfShortSegmentsMatchesAnalyticSweep) {
  const double radius = 0.05, sag = 5e-4;
  const std::vector<VELMathPoint2D> path = BuildWave(200, 0.02, 0.01, 0.4);
  OffsetContourList2D result;
  ASSERT_EQ(Compute(BuildTrajectoryContour(path), StockParameters(radius, sag), result), eMfgOk);
  const OffsetZoneList2D zones = MakeZones(result);
  ASSERT_EQ(zones.size(), 1u);
  std::vector<std::vector<VELMathPoint2D>> outlines;
  for (const OffsetContour2D& c : result) {
    EXPECT_TRUE(IsClosedChain(c));
    outlines.push_back(DiscretiseContour(c, sag));
  }
  EXPECT_LE(HausdorffToSweep(outlines, path, radius), sag * (1.0 + 1e-6) + 1e-9);
}

// CGAL 5.5's polygon sets on the filtered exact kernel have been seen, with NDEBUG, to unite
// these two polygons wrongly (one crossing off by 4.5e-7 in x, area 0.76659646834942841). The
// exact union of capsules is built on the same kind of polygon sets: both forms must be right.
const std::vector<VELMathPoint2D> kPolygonT = {{0.83347534007169555, -0.061326723093046639},
                                               {0.61043944208466938, 0.35392124004905701},
                                               {0.61688516619427858, -0.2338436723146686}};
const std::vector<VELMathPoint2D> kPolygonH = {{0.61043944205344636, 0.35392124010291015},
                                               {0.83347534007710578, -0.061326723019517221},
                                               {0.6168851662149083, -0.23384367226024683},
                                               {0.67495781875839755, -0.53452198308080678},
                                               {-0.31335277326291466, -0.90930722924096807},
                                               {-0.49958683670134207, -0.58512487138669811}};

TEST(MfgCapsuleUnionCgalDefect, UnionOfTwoNearlyTouchingPolygonsIsExact) {
  OffsetContourList2D result;
  internal::JoinPolygons({kPolygonT, kPolygonH}, result);
  // The exact area of the union (rational arithmetic on the input doubles), to double rounding.
  constexpr double kExactArea = 0.76659640808649143;
  EXPECT_NEAR(ComputeArea(result), kExactArea, 1e-14);
  EXPECT_EQ(MakeZones(result).size(), 1u);
}

TEST(MfgCapsuleUnionCgalDefect, CapsulesOfTheBarsLieAtTheRadiusFromTheBars) {
  Paths bars;
  for (const auto* polygon : {&kPolygonT, &kPolygonH}) {
    for (std::size_t i = 0; i < polygon->size(); ++i) bars.push_back({(*polygon)[i], (*polygon)[(i + 1) % polygon->size()]});
  }
  for (const double radius : {1e-3, 0.02}) {
    const std::vector<SweptSegment2D> segments = ToSegments(bars);
    OffsetContourList2D exact;
    ASSERT_EQ(internal::ComputeSweep(ToContour(segments), StockParameters(radius, 1e-2 * radius), SweepMethod::eExactUnion, exact),
              eMfgOk);
    EXPECT_EQ(MakeZones(exact).size(), 1u);
    // Every boundary point lies at distance R from the nearest bar: the true flanks and arcs,
    // less the exact union's flank margin of 1e-9 R. The defect moved a crossing by 4.5e-7.
    double worst = 0.0;
    for (const OffsetContour2D& c : exact) {
      for (const VELMathPoint2D& p : DiscretiseContour(c, 1e-6 * radius)) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& bar : bars) nearest = std::min(nearest, DistanceToPolyline(p, bar, false));
        worst = std::max(worst, std::abs(nearest - radius));
      }
    }
    EXPECT_LE(worst, 2e-9 * radius + 1e-12) << "radius " << radius;
  }
}

}  // namespace
