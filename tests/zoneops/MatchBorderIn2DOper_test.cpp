// The border matching in 2D: which bottom loop each top loop takes, how both sides are resampled,
// the wire resampling by arc length and the box-to-box transformation, with the degenerate loops
// and boxes that used to divide by zero or read missing points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "VELTORMatchBorderIn2DOper.h"
#include "ZoneOpsTestMeshes.h"
#include "fixtures/MeshFixtures.h"
#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Oper = VELTORMatchBorderIn2DOper;
using Loop = std::vector<Oper::VertexPoint3D_t>;
using zoneopstest::Plate;

// Exposes the protected nearest-pair scan.
class NearestProbe : public Oper {
public:
  using Oper::GetNearestMatchIn2D;
};

Loop MakeLoop(const std::vector<VELMathPoint>& iPoints, int iFirstId = 1) {
  Loop loop;
  for (std::size_t i = 0; i < iPoints.size(); ++i)
    loop.push_back({iFirstId + static_cast<int>(i), iPoints[i].x, iPoints[i].y, iPoints[i].z});
  return loop;
}

std::vector<int> Ids(const Loop& iLoop) {
  std::vector<int> ids;
  for (const auto& v : iLoop) ids.push_back(v.VertexId);
  return ids;
}

// Whether iSide runs once around iOriginal, in its cyclic order, staying or stepping by one, and
// holds every one of its vertices.
::testing::AssertionResult FollowsLoopOnce(const Loop& iSide, const Loop& iOriginal) {
  const std::size_t n = iOriginal.size();
  std::vector<std::size_t> positions;
  for (const auto& v : iSide) {
    const auto it = std::find_if(iOriginal.begin(), iOriginal.end(), [&](const auto& o) { return o.VertexId == v.VertexId; });
    if (it == iOriginal.end()) return ::testing::AssertionFailure() << "vertex " << v.VertexId << " is not of the loop";
    positions.push_back(static_cast<std::size_t>(it - iOriginal.begin()));
  }
  std::size_t steps = 0;
  for (std::size_t k = 0; k + 1 < positions.size(); ++k) {
    const std::size_t step = (positions[k + 1] + n - positions[k]) % n;
    if (step > 1) return ::testing::AssertionFailure() << "jump of " << step << " at " << k;
    steps += step;
  }
  // Once around: it ends on the vertex before its start, or back on its start.
  if (steps + 1 != n && steps != n) return ::testing::AssertionFailure() << steps << " steps around a loop of " << n;
  return ::testing::AssertionSuccess();
}

TEST(MatchBorderIn2DOper, SameLoopInXYGivesOneMatchedLoopOfEqualSides) {
  auto top = Plate(0, 0, 4, 4, 5.0, 4, 4, true);
  auto bot = Plate(0, 0, 4, 4, 0.0, 4, 4);
  Oper oper;
  std::vector<Oper::MatchedLoop_t> matched;
  ASSERT_TRUE(oper.Run(*top, *bot, matched));
  ASSERT_EQ(matched.size(), 1u);
  EXPECT_EQ(matched[0].TopLoop.size(), matched[0].BotLoop.size());
  // Facing points share their xy position: the loops are the same in xy.
  for (std::size_t i = 0; i < matched[0].TopLoop.size(); ++i) {
    EXPECT_EQ(matched[0].TopLoop[i].x, matched[0].BotLoop[i].x) << i;
    EXPECT_EQ(matched[0].TopLoop[i].y, matched[0].BotLoop[i].y) << i;
  }
  // A second run on a second vector gives the same answer.
  std::vector<Oper::MatchedLoop_t> again;
  ASSERT_TRUE(oper.Run(*top, *bot, again));
  EXPECT_EQ(Ids(again[0].TopLoop), Ids(matched[0].TopLoop));
  EXPECT_EQ(Ids(again[0].BotLoop), Ids(matched[0].BotLoop));
}

TEST(MatchBorderIn2DOper, DifferentLoopCountsFailWithMatchedLoopsLeftUnadapted) {
  auto top = vel::fixtures::MeshAnnulus();  // two border loops of 4 vertices
  auto bot = Plate(-2, -2, 2, 2, -1.0, 2, 2);  // one border loop of 8 vertices
  VELRPLOutputCapture capture;
  Oper oper;
  std::vector<Oper::MatchedLoop_t> matched;
  EXPECT_FALSE(oper.Run(*top, *bot, matched));
  EXPECT_NE(capture.GetText().find("[Error]MatchLoop(iTop, iBot, oMatcheds, nbTop, nbBot)"), std::string::npos)
      << capture.GetText();
  ASSERT_EQ(matched.size(), 2u);
  for (const auto& m : matched) {
    EXPECT_EQ(m.TopLoop.size(), 4u);
    EXPECT_EQ(m.BotLoop.size(), 8u);  // not resampled
  }
  const std::vector<int> firstIds = Ids(matched[0].BotLoop);
  const std::vector<int> secondIds = Ids(matched[1].BotLoop);
  EXPECT_EQ(std::set<int>(firstIds.begin(), firstIds.end()), std::set<int>(secondIds.begin(), secondIds.end()))
      << "both use the one bottom loop";
}

TEST(MatchBorderIn2DOper, SingularTransformationIsRefusedBeforeAnythingIsAppended) {
  auto top = Plate(0, 0, 2, 2, 1.0, 1, 1, true);
  auto bot = Plate(0, 0, 2, 2, 0.0, 1, 1);
  Oper oper;
  VELMathTransformation flat;
  flat.SetMatrix(VELMath3x3Matrix(1, 0, 0, 0, 0, 0, 0, 0, 1));  // crushes y: no way back
  oper.SetTransformations(VELMathTransformation(), flat);
  VELRPLOutputCapture capture;
  std::vector<Oper::MatchedLoop_t> matched;
  EXPECT_FALSE(oper.Run(*top, *bot, matched));
  EXPECT_TRUE(matched.empty());
  EXPECT_NE(capture.GetText().find("[Error]S_OK == _BotTransformation.ComputeInverse(botInverse)"), std::string::npos)
      << capture.GetText();
}

TEST(MatchBorderIn2DOper, EntriesAlreadyInTheOutputAreLeftAlone) {
  auto top = Plate(0, 0, 2, 2, 1.0, 2, 2, true);
  auto bot = Plate(0, 0, 2, 2, 0.0, 1, 1);
  Oper oper;
  VELMathTransformation shift;
  shift.SetVector(VELMathVector(5.0, 0.0, 0.0));
  oper.SetTransformations(shift, shift);
  std::vector<Oper::MatchedLoop_t> matched(1);
  matched[0].TopLoop = MakeLoop({{1, 2, 3}, {4, 5, 6}});  // sides of unequal size, not this run's
  ASSERT_TRUE(oper.Run(*top, *bot, matched));
  ASSERT_EQ(matched.size(), 2u);
  EXPECT_EQ(matched[0].TopLoop.size(), 2u);
  EXPECT_EQ(matched[0].TopLoop[0].x, 1.0) << "not mapped back a second time";
  EXPECT_TRUE(matched[0].BotLoop.empty());
  EXPECT_EQ(matched[1].TopLoop.size(), matched[1].BotLoop.size());
}

// Which bottom loop a top loop [0, 1]^2 takes among separate bottom squares.
struct CandidateCase {
  const char* name;
  std::vector<std::array<double, 2>> squares;  // low corners of unit bottom squares, in mesh order
  std::array<double, 2> chosen;                // low corner of the square that must be chosen
};

class MatchBorderCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(MatchBorderCandidates, NearestOrTouchingBottomLoopIsChosen) {
  const CandidateCase& c = GetParam();
  auto top = Plate(0, 0, 1, 1, 1.0, 1, 1, true);
  auto bot = VELPolyMeshImpl::New();
  for (const auto& low : c.squares) {
    const auto square = Plate(low[0], low[1], low[0] + 1, low[1] + 1, 0.0, 1, 1);
    std::vector<int> ids;
    for (int v = 1; v <= 4; ++v) {
      int id = 0;
      bot->AddVertex(square->PositionOf(v), id);
      ids.push_back(id);
    }
    for (int t = 1; t <= 2; ++t) {
      const auto& k = square->CornersOf(t);
      int triangle = 0;
      bot->AddTriangle(ids[k[0] - 1], ids[k[1] - 1], ids[k[2] - 1], triangle);
    }
  }
  Oper oper;
  std::vector<Oper::MatchedLoop_t> matched;
  int nbTop = 0, nbBot = 0;
  EXPECT_EQ(oper.MatchLoop(*top, *bot, matched, nbTop, nbBot), c.squares.size() == 1);
  EXPECT_EQ(nbTop, 1);
  EXPECT_EQ(nbBot, static_cast<int>(c.squares.size()));
  ASSERT_EQ(matched.size(), 1u);
  double lowX = 1e9, lowY = 1e9;
  for (const auto& v : matched[0].BotLoop) lowX = std::min(lowX, v.x), lowY = std::min(lowY, v.y);
  EXPECT_EQ(lowX, c.chosen[0]);
  EXPECT_EQ(lowY, c.chosen[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchBorderCandidates,
    ::testing::Values(
        // Distances 2.0 (right) and 0.5 (left): the nearer wins.
        CandidateCase{"NearerOfTwo", {{3.0, 0.0}, {-1.5, 0.0}}, {-1.5, 0.0}},
        // A square touching the top loop at (1, 1) wins wherever it stands.
        CandidateCase{"TouchingFirst", {{1.0, 1.0}, {3.0, 0.0}, {-1.5, 0.0}}, {1.0, 1.0}},
        CandidateCase{"TouchingLast", {{3.0, 0.0}, {-1.5, 0.0}, {1.0, 1.0}}, {1.0, 1.0}},
        // Two touching squares: the first in the sorted order (greatest start vertex) wins.
        CandidateCase{"TwoTouching", {{-1.0, -1.0}, {1.0, 1.0}}, {1.0, 1.0}},
        CandidateCase{"Single", {{5.0, 5.0}}, {5.0, 5.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchBorderIn2DOper, BottomPointsComeBackInTheBottomMeshCoordinates) {
  auto top = Plate(0, 0, 2, 2, 3.0, 2, 2, true);
  auto bot = Plate(100, 0, 103, 3, 0.0, 3, 3);  // 100 to the right, 1.5 times larger
  Oper oper;
  VELMathTransformation bringBack;
  bringBack.SetVector(VELMathVector(-200.0 / 3.0, 0.0, 0.0));
  bringBack.SetMatrix(VELMath3x3Matrix(2.0 / 3.0, 0, 0, 0, 2.0 / 3.0, 0, 0, 0, 1));
  oper.SetTransformations(VELMathTransformation(), bringBack);
  std::vector<Oper::MatchedLoop_t> matched;
  ASSERT_TRUE(oper.Run(*top, *bot, matched));
  ASSERT_EQ(matched.size(), 1u);
  for (const auto& v : matched[0].BotLoop) {
    const VELMathPoint p = bot->PositionOf(v.VertexId);
    EXPECT_NEAR(v.x, p.x, 1e-12);
    EXPECT_NEAR(v.y, p.y, 1e-12);
    EXPECT_EQ(v.z, p.z);
  }
  for (const auto& v : matched[0].TopLoop) EXPECT_EQ(VELMathPoint(v.x, v.y, v.z), top->PositionOf(v.VertexId));
}

// Resampling of hand-made loops: both sides of equal size, each following its loop once.
struct AdaptCase {
  const char* name;
  std::vector<VELMathPoint> top;
  std::vector<VELMathPoint> bot;
};

class MatchBorderAdapt : public ::testing::TestWithParam<AdaptCase> {};

TEST_P(MatchBorderAdapt, BothSidesOfEqualSizeRunOnceAroundTheirLoops) {
  const AdaptCase& c = GetParam();
  const Loop top = MakeLoop(c.top, 1);
  const Loop bot = MakeLoop(c.bot, 100);
  Oper::MatchedLoop_t match{top, bot};
  auto dummy = VELPolyMeshImpl::New();
  Oper oper;
  ASSERT_TRUE(oper.AdaptLoop(*dummy, *dummy, match));
  ASSERT_EQ(match.TopLoop.size(), match.BotLoop.size());
  EXPECT_GE(match.TopLoop.size(), std::max(top.size(), bot.size()));
  EXPECT_TRUE(FollowsLoopOnce(match.TopLoop, top));
  EXPECT_TRUE(FollowsLoopOnce(match.BotLoop, bot));
  for (const auto& v : match.TopLoop) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

const std::vector<VELMathPoint> kSquare = {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};
const std::vector<VELMathPoint> kHexagon = {{2, 0, 0}, {1, 1.7, 0}, {-1, 1.7, 0}, {-2, 0, 0}, {-1, -1.7, 0}, {1, -1.7, 0}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchBorderAdapt,
    ::testing::Values(AdaptCase{"FourAgainstSix", kSquare, kHexagon}, AdaptCase{"SixAgainstFour", kHexagon, kSquare},
                      AdaptCase{"EqualSizes", kSquare, kSquare},
                      // Every top point at one xy position: a closed length of 0, spread evenly in angle.
                      AdaptCase{"ZeroLengthLoop", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, kHexagon},
                      AdaptCase{"ZeroLengthBothSides", {{3, 3, 0}, {3, 3, 1}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
                      AdaptCase{"SinglePointSide", {{0, 0, 5}}, kSquare}),
    [](const auto& info) { return std::string(info.param.name); });

// Random star-shaped loops of 1 to 60 points, with repeated points now and then: the resampled
// sides always have equal sizes and each runs once around its loop.
TEST(MatchBorderIn2DOper, RandomLoopsAreResampledOnceAround) {
  const unsigned seed = 424242;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> size(1, 60);
  std::uniform_real_distribution<double> radius(0.5, 3.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto starLoop = [&](int iFirstId) {
    const int n = size(random);
    std::vector<VELMathPoint> points;
    for (int k = 0; k < n; ++k) {
      if (k > 0 && unit(random) < 0.1) {
        points.push_back(points.back());  // a repeated point
        continue;
      }
      const double angle = 6.283185307179586 * (k + 0.5 * unit(random)) / n;
      const double r = radius(random);
      points.emplace_back(r * std::cos(angle), r * std::sin(angle), unit(random));
    }
    return MakeLoop(points, iFirstId);
  };
  auto dummy = VELPolyMeshImpl::New();
  Oper oper;
  for (int round = 0; round < 200; ++round) {
    const Loop top = starLoop(1);
    const Loop bot = starLoop(1000);
    Oper::MatchedLoop_t match{top, bot};
    ASSERT_TRUE(oper.AdaptLoop(*dummy, *dummy, match)) << "seed " << seed << " round " << round;
    ASSERT_EQ(match.TopLoop.size(), match.BotLoop.size()) << "seed " << seed << " round " << round;
    EXPECT_TRUE(FollowsLoopOnce(match.TopLoop, top)) << "seed " << seed << " round " << round;
    EXPECT_TRUE(FollowsLoopOnce(match.BotLoop, bot)) << "seed " << seed << " round " << round;
  }
}

TEST(MatchBorderIn2DOper, EmptyLoopMakesAdaptLoopFailWithoutChange) {
  auto dummy = VELPolyMeshImpl::New();
  Oper oper;
  for (const bool emptyTop : {true, false}) {
    Oper::MatchedLoop_t match;
    (emptyTop ? match.BotLoop : match.TopLoop) = MakeLoop(kSquare);
    const Oper::MatchedLoop_t before = match;
    EXPECT_FALSE(oper.AdaptLoop(*dummy, *dummy, match)) << emptyTop;
    EXPECT_EQ(Ids(match.TopLoop), Ids(before.TopLoop));
    EXPECT_EQ(Ids(match.BotLoop), Ids(before.BotLoop));
  }
}

TEST(MatchBorderIn2DOper, NearestPairOfEmptyLoopIsNone) {
  const Loop square = MakeLoop(kSquare);
  for (const auto& [first, second] : {std::pair<Loop, Loop>{{}, square}, {square, {}}, {{}, {}}}) {
    const Oper::NearestIn2D nearest = NearestProbe::GetNearestMatchIn2D(first, second);
    EXPECT_EQ(nearest.Index1, -1);
    EXPECT_EQ(nearest.Index2, -1);
    EXPECT_EQ(nearest.Distance, -1.0);
  }
  // The first exact contact in scan order wins, even against later exact contacts.
  const Loop a = MakeLoop({{5, 5, 0}, {0, 0, 0}, {1, 0, 0}});
  const Loop b = MakeLoop({{9, 9, 0}, {1, 0, 7}, {0, 0, 3}});
  const Oper::NearestIn2D nearest = NearestProbe::GetNearestMatchIn2D(a, b);
  EXPECT_EQ(nearest.Index1, 1);
  EXPECT_EQ(nearest.Index2, 2);
  EXPECT_EQ(nearest.Distance, 0.0);
}

// The wire resampling by arc length.
struct WireCase {
  const char* name;
  std::vector<VELMathPoint> top, bot;
  double tolerance;
  std::vector<VELMathPoint> expectedTop, expectedBot;
};

class MatchBorderWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(MatchBorderWire, ResamplesByArcLength) {
  const WireCase& c = GetParam();
  Oper::MatchedLoop_t match{MakeLoop(c.top), MakeLoop(c.bot)};
  std::vector<VELMathPoint> top{{9, 9, 9}}, bot{{9, 9, 9}};  // stale content is cleared
  EXPECT_TRUE(Oper::AdaptLoopForWire(match, top, bot, c.tolerance));
  EXPECT_EQ(top, c.expectedTop);
  EXPECT_EQ(bot, c.expectedBot);
}

const std::vector<VELMathPoint> kPolyline = {{0, 0, 0}, {1, 0, 0}, {1, 2, 1}, {3, 2, 1}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchBorderWire,
    ::testing::Values(
        WireCase{"IdenticalPolylines", kPolyline, kPolyline, 0.01, kPolyline, kPolyline},
        // The top runs ahead: its point (1, 0, 0) is interpolated, its last point is not used.
        WireCase{"TopAhead",
                 {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}},
                 {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                 0.01,
                 {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                 {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        WireCase{"SingleTopPoint", {{0, 0, 1}}, kPolyline, 0.01, {{0, 0, 1}}, {{0, 0, 0}}},
        // An empty side: nothing to resample, both outputs empty.
        WireCase{"EmptyTop", {}, kPolyline, 0.01, {}, {}},
        WireCase{"EmptyBottom", kPolyline, {}, 0.01, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The box-to-box transformation, for meshes and polygons alike.
struct BoxCase {
  const char* name;
  std::array<double, 4> first;   // x0, y0, x1, y1
  std::array<double, 4> second;
  double sx, sy, tx, ty;
};

class MatchBorderBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MatchBorderBoxes, MapsTheFirstBoxOntoTheSecond) {
  const BoxCase& c = GetParam();
  const auto check = [&](const VELMathTransformation& t, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(t.GetMatrix()(0, 0), c.sx);
    EXPECT_EQ(t.GetMatrix()(1, 1), c.sy);
    EXPECT_EQ(t.GetMatrix()(2, 2), 1.0);
    EXPECT_EQ(t.GetMatrix()(0, 1), 0.0);
    EXPECT_EQ(t.GetVector().x, c.tx);
    EXPECT_EQ(t.GetVector().y, c.ty);
    EXPECT_EQ(t.GetVector().z, 0.0);
    EXPECT_TRUE(std::isfinite(t.GetMatrix()(0, 0)) && std::isfinite(t.GetMatrix()(1, 1)));
  };
  // Meshes: a triangle spanning each box (a flat box is a segment's triangle).
  const auto meshOf = [](const std::array<double, 4>& b) {
    return vel::fixtures::MeshFrom({{b[0], b[1], 0}, {b[2], b[1], 0}, {b[2], b[3], 7}}, {{1, 2, 3}});
  };
  auto firstMesh = meshOf(c.first);
  auto secondMesh = meshOf(c.second);
  check(Oper::AutoDetectTranslateScale2D(*firstMesh, *secondMesh), "meshes");
  VELPolyPolygon2D firstPolygon, secondPolygon;
  vel::testing::AddVertices(firstPolygon, {{c.first[0], c.first[1]}, {c.first[2], c.first[3]}});
  vel::testing::AddVertices(secondPolygon, {{c.second[0], c.second[1]}, {c.second[2], c.second[3]}});
  check(Oper::AutoDetectTranslateScale2D(firstPolygon, secondPolygon), "polygons");
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchBorderBoxes,
                         ::testing::Values(BoxCase{"TwoByOneOntoFourByThree", {0, 0, 2, 1}, {1, 1, 5, 4}, 2, 3, 1, 1},
                                           BoxCase{"Identity", {1, 2, 3, 5}, {1, 2, 3, 5}, 1, 1, 0, 0},
                                           // No extent in x: scale 1 there, the low corners mapped.
                                           BoxCase{"FlatInX", {2, 0, 2, 1}, {5, 1, 9, 4}, 1, 3, 3, 1},
                                           BoxCase{"FlatInY", {0, 4, 2, 4}, {1, 1, 5, 4}, 2, 1, 1, -3},
                                           BoxCase{"Point", {2, 3, 2, 3}, {0, 0, 1, 1}, 1, 1, -2, -3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
