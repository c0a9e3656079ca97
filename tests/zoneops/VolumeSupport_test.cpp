// The volume support: the bands between wall borders, the body typing, and the volume of two
// border-matched meshes checked end to end by the geometric checker.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORVolumeSupport.h"
#include "ZoneOpsTestMeshes.h"
#include "fixtures/MeshChecks.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using zoneopstest::CirclePoints;
using zoneopstest::Disc;
using zoneopstest::HasEdgeBetween;
using zoneopstest::Plate;

// RunOperator hands back a raw pointer, which Attach puts straight into a smart pointer so that
// the test holds the body until the end of its scope. A null result becomes an empty pointer that
// tests false, and the tests of failed or empty runs rely on that.
rpl::SharedPtr<VELPolyBody> Adopt(VELPolyBody* iBody) { return rpl::SharedPtr<VELPolyBody>::Attach(iBody); }

// Shifts z alone and keeps the count and the order, so point i of the result lies straight above
// point i of the input. Wall borders pair their points by index, which makes this the simplest way
// to get a valid top polyline.
std::vector<VELMathPoint> Lifted(const std::vector<VELMathPoint>& iPoints, double iDz) {
  std::vector<VELMathPoint> lifted;
  for (const VELMathPoint& p : iPoints) lifted.emplace_back(p.x, p.y, p.z + iDz);
  return lifted;
}

TEST(VolumeSupport, WallBordersOfDifferentSizesAreRefusedWithoutTakingAnIndex) {
  struct Case {
    std::size_t nbTop, nbBot;
    int expected;
  };
  VELTORVolumeSupport support;
  // One support takes the pairs in this order, so the expected index counts the pairs accepted so
  // far: 3/3 gets 0, the refused 4/3 uses up no number, 0/0 gets 1 and 5/5 gets 2. Two empty
  // polylines have equal sizes and are therefore accepted, while 1/0 is refused.
  const std::vector<Case> cases = {{3, 4, -1}, {3, 3, 0}, {4, 3, -1}, {0, 0, 1}, {5, 5, 2}, {1, 0, -1}};
  for (const Case& c : cases) {
    const std::vector<VELMathPoint> top = CirclePoints(1.0, static_cast<int>(c.nbTop), 1.0);
    const std::vector<VELMathPoint> bot = CirclePoints(1.0, static_cast<int>(c.nbBot), 0.0);
    EXPECT_EQ(support.AddWallBorder(top, bot), c.expected) << c.nbTop << " / " << c.nbBot;
  }
  EXPECT_EQ(support.GetNbWallBorders(), 3);
}

TEST(VolumeSupport, OutOfRangeWallBorderIndexGivesAnEmptyWallBorder) {
  VELTORVolumeSupport support;
  support.AddWallBorder(CirclePoints(1.0, 3, 1.0), CirclePoints(1.0, 3, 0.0));
  // With a single wall border stored, 0 is the valid index. The list takes the values just outside
  // on both sides, 1 being the first past the end, and one far beyond.
  for (const int index : {-1, 1, 2, 1 << 30}) {
    const VELTORVolumeSupport::WallBorder border = support.GetWAllBorder(index);
    EXPECT_TRUE(border.TopCurve.empty() && border.BotCurve.empty()) << index;
  }
  // CirclePoints gives the same values for the same arguments, so the exact comparison shows that
  // the stored points come back unrounded and that the bad indices before left them alone.
  EXPECT_EQ(support.GetWAllBorder(0).TopCurve, CirclePoints(1.0, 3, 1.0));
}

TEST(VolumeSupport, BandOfSeparatePolylinesIsClosedFromLastPointsToFirst) {
  for (const int n : {3, 4, 17}) {
    VELTORVolumeSupport support;
    const std::vector<VELMathPoint> bot = CirclePoints(2.0, n, 0.0);
    support.AddWallBorder(Lifted(bot, 1.0), bot);
    const auto walls = support.BuildWallOnly(nullptr);
    ASSERT_EQ(walls.size(), 1u);
    // A closed band of n points per polyline has n quads, the closing one included, and two
    // triangles per quad. For n = 4 that is 8 vertices and 8 triangles; an open band would have 6
    // triangles.
    EXPECT_EQ(walls[0]->GetNbVertices(), 2 * n);
    EXPECT_EQ(walls[0]->GetNbTriangles(), 2 * n);
    // A closed band: two border loops, the top and the bottom polyline, and the closing quad
    // joins point n-1 to point 0 on both.
    VELPolySurfaceBorderLoopsExtractor loops(*walls[0]);
    loops.Run();
    EXPECT_EQ(loops.GetNbLoops(), 2) << n;
    EXPECT_TRUE(HasEdgeBetween(*walls[0], bot[n - 1], bot[0]));
    EXPECT_TRUE(HasEdgeBetween(*walls[0], Lifted(bot, 1.0)[n - 1], Lifted(bot, 1.0)[0]));
  }
}

// Which diagonal splits the first quad B0, B1, T1, T0.
struct DiagonalCase {
  const char* name;
  VELMathPoint b0, b1, t0, t1;
  // True expects the edge B1-T0 in the wall mesh and no edge B0-T1; false expects the reverse.
  bool isSplitAlongB1T0;
};

class VolumeSupportDiagonal : public ::testing::TestWithParam<DiagonalCase> {};

TEST_P(VolumeSupportDiagonal, QuadIsSplitAlongItsShorterDiagonal) {
  const DiagonalCase& c = GetParam();
  VELTORVolumeSupport support;
  // A third point far away closes the band without touching the first quad.
  support.AddWallBorder({c.t0, c.t1, {0, -50, 1}}, {c.b0, c.b1, {0, -50, 0}});
  const auto walls = support.BuildWallOnly(nullptr);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(HasEdgeBetween(*walls[0], c.b1, c.t0), c.isSplitAlongB1T0);
  EXPECT_EQ(HasEdgeBetween(*walls[0], c.b0, c.t1), !c.isSplitAlongB1T0);
}

// Lengths behind the cases: in LongerB0T1, B0-T1 is sqrt(10), about 3.16, against sqrt(1.25),
// about 1.12, for B1-T0. In LongerB1T0, B1-T0 is sqrt(17), about 4.12, against sqrt(2), about
// 1.41. In Tie both are sqrt(2), which pins the choice made when neither is shorter.
INSTANTIATE_TEST_SUITE_P(Cases, VolumeSupportDiagonal,
                         ::testing::Values(
                             // B0-T1 longer than B1-T0.
                             DiagonalCase{"LongerB0T1", {0, 0, 0}, {1, 0, 0}, {0.5, 0, 1}, {3, 0, 1}, true},
                             // B1-T0 longer than B0-T1.
                             DiagonalCase{"LongerB1T0", {0, 0, 0}, {3, 0, 0}, {-1, 0, 1}, {1, 0, 1}, false},
                             // Equal diagonals (a rectangle): the split goes along B0-T1.
                             DiagonalCase{"Tie", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeSupport, CoincidentTopAndBottomPointsShareAVertexAndLoseTheJoiningTriangles) {
  const int n = 6;
  std::vector<VELMathPoint> bot = CirclePoints(2.0, n, 0.0);
  std::vector<VELMathPoint> top = Lifted(bot, 1.0);
  top[2] = VELMathPoint(bot[2].x + 5e-7, bot[2].y, bot[2].z);  // within 1e-6 of the bottom point
  VELTORVolumeSupport support;
  support.AddWallBorder(top, bot);
  std::vector<VELTORVolumeSupport::MappingWallBorderTo3DVertex_st> mappings;
  const auto walls = support.BuildWallOnly(&mappings);
  // Of the 12 points, top 2 reuses the vertex of bottom 2, leaving 11. The quads 1-2 and 2-3 both
  // have the joining edge from bottom 2 to top 2; in either quad one triangle stands on that edge
  // and collapses, so 12 triangles become 10.
  EXPECT_EQ(walls[0]->GetNbVertices(), 2 * n - 1);
  EXPECT_EQ(walls[0]->GetNbTriangles(), 2 * n - 2);
  EXPECT_EQ(mappings[0].TopMap.at(2), mappings[0].BotMap.at(2));
}

TEST(VolumeSupport, CoincidentPointsOfOnePolylineShareAVertexAndKeepTheirTriangles) {
  std::vector<VELMathPoint> bot = CirclePoints(2.0, 5, 0.0);
  // The copy goes in right after its original, so bottom points 1 and 2 coincide and the polyline
  // grows to 6 points, the size of the top one.
  bot.insert(bot.begin() + 2, bot[1]);  // a repeated bottom point
  std::vector<VELMathPoint> top = Lifted(CirclePoints(2.0, 6, 0.0), 1.0);
  VELTORVolumeSupport support;
  support.AddWallBorder(top, bot);
  const auto walls = support.BuildWallOnly(nullptr);
  // Six top vertices and five distinct bottom ones make 11. All 12 triangles of the six quads
  // stay, even the one standing on the repeated bottom edge, unlike when a top point meets a
  // bottom point.
  EXPECT_EQ(walls[0]->GetNbVertices(), 11);
  EXPECT_EQ(walls[0]->GetNbTriangles(), 12);
}

// Vertex sharing against a scan of every earlier point: points jittered around a few lattice
// positions by about the sharing distance, so that many pairs fall on either side of it.
TEST(VolumeSupport, SharedVerticesAreThoseOfAScanOfEarlierPoints) {
  std::mt19937 random(20261227);
  // Lattice positions are 1e-5 apart in x and 0.25 in y. Jitter moves two points of one position
  // up to 3e-6 apart per axis, while points of different positions stay at least 7e-6 apart.
  // Sharing near 1e-6 is thus decided within one position, and 80 points over 36 positions make
  // many such pairs.
  std::uniform_int_distribution<int> site(0, 5);
  std::uniform_real_distribution<double> jitter(-1.5e-6, 1.5e-6);
  const auto point = [&] {
    return VELMathPoint(site(random) * 1e-5 + jitter(random), site(random) * 0.25 + jitter(random), jitter(random));
  };
  for (int round = 0; round < 20; ++round) {
    const int n = 40;
    std::vector<VELMathPoint> top, bot;
    for (int i = 0; i < n; ++i) bot.push_back(point()), top.push_back(point());
    // The oracle: points resolved bottom then top, index by index; the first earlier point within
    // the distance gives the vertex, else the next new id.
    std::vector<std::pair<int, VELMathPoint>> records;
    // Returns the first record in range, not the nearest, and a point that shares a vertex adds no
    // record, so sharing does not chain. With a distance of 1e-6, points at 0, 0.8e-6 and 1.6e-6
    // along a line get ids 1, 1 and 2: the third is near the second, but it is measured against
    // the first.
    const auto resolve = [&](const VELMathPoint& p) {
      for (const auto& [id, q] : records)
        if (q.DistanceTo(p) <= VELTORVolumeSupport::kSharedVertexDistance) return id;
      records.emplace_back(static_cast<int>(records.size()) + 1, p);
      return records.back().first;
    };
    std::vector<int> expectedTop, expectedBot;
    for (int i = 0; i < n; ++i) {
      // Bottom goes before top at the same index because ids are handed out in the order of the
      // calls. Swapping the two lines would change the expected ids, and can also change which
      // points share.
      expectedBot.push_back(resolve(bot[static_cast<std::size_t>(i)]));
      expectedTop.push_back(resolve(top[static_cast<std::size_t>(i)]));
    }
    VELTORVolumeSupport support;
    support.AddWallBorder(top, bot);
    std::vector<VELTORVolumeSupport::MappingWallBorderTo3DVertex_st> mappings;
    const auto walls = support.BuildWallOnly(&mappings);
    // Checked before the ids, since a wrong number of vertices would make the comparisons below
    // fail in long runs without telling more.
    ASSERT_EQ(walls[0]->GetNbVertices(), static_cast<int>(records.size())) << "round " << round;
    for (int i = 0; i < n; ++i) {
      // The ids themselves are compared, not just which points share one, so the numbering from 1
      // in order of first appearance is part of what the test fixes.
      EXPECT_EQ(mappings[0].BotMap.at(i), expectedBot[static_cast<std::size_t>(i)]) << "round " << round << " point " << i;
      EXPECT_EQ(mappings[0].TopMap.at(i), expectedTop[static_cast<std::size_t>(i)]) << "round " << round << " point " << i;
    }
  }
}

TEST(VolumeSupport, NonFinitePointsGetVerticesOfTheirOwn) {
  const double nan = std::nan("");
  VELTORVolumeSupport support;
  // A distance to a NaN point is NaN, and no comparison with it holds, so the two identical NaN
  // points do not share. They give 2 vertices and the top point (0, 0, 1) a third. The bottom
  // points at z = 0 and z = 1e-7 share one and (1, 0, 0) has its own, which makes 5.
  support.AddWallBorder({{nan, 0, 1}, {nan, 0, 1}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1e-7}});
  const auto walls = support.BuildWallOnly(nullptr);
  EXPECT_EQ(walls[0]->GetNbVertices(), 5);
}

TEST(VolumeSupport, MappingsAreAppendedOnePerWallBorderAndEmptyBorderGivesAnEmptyMesh) {
  VELTORVolumeSupport support;
  const std::vector<VELMathPoint> bot = CirclePoints(1.0, 4, 0.0);
  support.AddWallBorder(Lifted(bot, 2.0), bot);
  support.AddWallBorder({}, {});
  support.AddWallBorder(Lifted(CirclePoints(3.0, 5, 0.0), 1.0), CirclePoints(3.0, 5, 0.0));
  // The vector starts with one record, so the three wall borders bring it to four and the record
  // of border w sits at w + 1. The empty border 1 still takes its place, at index 2; without it
  // the later records would shift.
  std::vector<VELTORVolumeSupport::MappingWallBorderTo3DVertex_st> mappings(1);
  mappings[0].TopMap[7] = 7;
  const auto walls = support.BuildWallOnly(&mappings);
  ASSERT_EQ(walls.size(), 3u);
  ASSERT_EQ(mappings.size(), 4u);
  EXPECT_EQ(mappings[0].TopMap.at(7), 7) << "earlier records are kept";
  EXPECT_EQ(walls[1]->GetNbVertices(), 0);
  EXPECT_EQ(walls[1]->GetNbTriangles(), 0);
  EXPECT_TRUE(mappings[2].TopMap.empty() && mappings[2].BotMap.empty());
  for (const int w : {0, 2}) {
    const VELTORVolumeSupport::WallBorder border = support.GetWAllBorder(w);
    const auto& mapping = mappings[static_cast<std::size_t>(w) + 1];
    ASSERT_EQ(mapping.TopMap.size(), border.TopCurve.size());
    for (const auto& [index, vertex] : mapping.TopMap) {
      VELMathPoint p;
      walls[static_cast<std::size_t>(w)]->GetVertexPosition(vertex, p);
      // Exact equality works here because no points of these borders coincide. A point that shares
      // a vertex may differ from the stored position by up to the sharing distance.
      EXPECT_EQ(p, border.TopCurve[static_cast<std::size_t>(index)]);
    }
    for (const auto& [index, vertex] : mapping.BotMap) {
      VELMathPoint p;
      walls[static_cast<std::size_t>(w)]->GetVertexPosition(vertex, p);
      EXPECT_EQ(p, border.BotCurve[static_cast<std::size_t>(index)]);
    }
  }
  // RunOperator goes through the empty wall border too.
  EXPECT_TRUE(Adopt(support.RunOperator()));
}

// The body's type and faces with and without the join step, by meshes set.
struct TypingCase {
  const char* name;
  bool hasTop, hasBot;
  // A negative value turns the join step off, as the NoJoin cases do with -1.0.
  double stitching;
  bool isSolid;
  int nbFaces;  // -1: not looked at
};

class VolumeSupportTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(VolumeSupportTyping, BodyIsASolidOnlyWithBothMeshes) {
  const TypingCase& c = GetParam();
  // Plates of one cell: their borders are the four corners of the wall border.
  auto top = Plate(0, 0, 4, 4, 5.0, 1, 1, true);
  auto bot = Plate(0, 0, 4, 4, 0.0, 1, 1);
  VELTORVolumeSupport support;
  const std::vector<VELMathPoint> botLoop = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  support.AddWallBorder(Lifted(botLoop, 5.0), botLoop);
  // A null pointer stands for a mesh that is not set. The local pointers top and bot keep both
  // meshes alive through the two runs below.
  support.SetTopBottomMesh(c.hasTop ? top.Get() : nullptr, c.hasBot ? bot.Get() : nullptr);
  support.SetStitchingOptions(c.stitching, 0);
  const rpl::SharedPtr<VELPolyBody> body = Adopt(support.RunOperator());
  ASSERT_TRUE(body);
  EXPECT_EQ(Poly::IsSolid(*body), c.isSolid);
  if (c.nbFaces >= 0) {
    EXPECT_EQ(body->GetNbFaces(), c.nbFaces);
  }
  // The volume count is looked at just for joined solids. Without the join step the body is still
  // typed as a solid, but the test makes no claim about its volumes.
  if (c.isSolid && c.stitching >= 0.0) {
    EXPECT_EQ(body->GetNbVolumes(), 1);
  }
  // The object is unchanged by the run: a second run gives an equal body.
  const rpl::SharedPtr<VELPolyBody> again = Adopt(support.RunOperator());
  ASSERT_TRUE(again);
  // The second run builds a new body instead of handing out the first one again, so the two smart
  // pointers hold different objects.
  EXPECT_NE(again.Get(), body.Get());
  EXPECT_EQ(again->GetNbFaces(), body->GetNbFaces());
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeSupportTyping,
                         ::testing::Values(TypingCase{"Neither", false, false, 0.001, false, -1},
                                           TypingCase{"TopOnly", true, false, 0.001, false, -1},
                                           TypingCase{"BottomOnly", false, true, 0.001, false, -1},
                                           TypingCase{"Both", true, true, 0.001, true, -1},
                                           // No join step: one face per wall mesh and per mesh.
                                           TypingCase{"NoJoinBoth", true, true, -1.0, true, 3},
                                           TypingCase{"NoJoinNeither", false, false, -1.0, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeSupport, MergeFaceOptionMakesOneFace) {
  // Plates of one cell: their borders are the four corners of the wall border.
  auto top = Plate(0, 0, 4, 4, 5.0, 1, 1, true);
  auto bot = Plate(0, 0, 4, 4, 0.0, 1, 1);
  const std::vector<VELMathPoint> botLoop = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  VELTORVolumeSupport support;
  support.AddWallBorder(Lifted(botLoop, 5.0), botLoop);
  support.SetTopBottomMesh(top.Get(), bot.Get());
  support.SetStitchingOptions(0.001, 1);
  // Both variables start with values other than the expected ones, so a getter that left them
  // untouched would fail the checks below.
  double tolerance = 0.0;
  unsigned char merge = 0;
  support.GetStitchingOptions(tolerance, merge);
  EXPECT_EQ(tolerance, 0.001);
  EXPECT_EQ(merge, 1);
  const rpl::SharedPtr<VELPolyBody> body = Adopt(support.RunOperator());
  ASSERT_TRUE(body);
  EXPECT_EQ(body->GetNbFaces(), 1);
  // A copy shares the meshes and gives the same volume.
  VELTORVolumeSupport copy = support;
  const rpl::SharedPtr<VELIPolyMesh> a = support.RunOperatorAsMesh();
  const rpl::SharedPtr<VELIPolyMesh> b = copy.RunOperatorAsMesh();
  ASSERT_TRUE(a && b);
  // The box measures 4 x 4 x 5 = 80. The absolute value leaves the orientation out of this test;
  // the end-to-end test checks the sign.
  EXPECT_NEAR(std::abs(vel::fixtures::SignedVolume(*a)), 80.0, 1e-9);
  EXPECT_EQ(vel::fixtures::SignedVolume(*a), vel::fixtures::SignedVolume(*b));
}

TEST(VolumeSupport, FailedJoinGivesNullWithOneErrorLine) {
  VELTORVolumeSupport support;
  const std::vector<VELMathPoint> bot = CirclePoints(1.0, 4, 0.0);
  support.AddWallBorder(Lifted(bot, 1.0), bot);
  VELRPLOutputCapture capture;
  {
    // The inner block ends the life of this object before the last RunOperator, which has to
    // succeed on the same support and so shows that a failed join leaves nothing behind in it.
    vel::testing::ScopedFailures failures("VELPolyBodyJoinDecimateBuilder::Run", 1);
    EXPECT_FALSE(Adopt(support.RunOperator()));
  }
  EXPECT_NE(capture.GetText().find("the join-decimate step gave no body"), std::string::npos) << capture.GetText();
  // The next run joins again.
  EXPECT_TRUE(Adopt(support.RunOperator()));
}

TEST(VolumeSupport, OpenVolumeIsReturnedAsAnUnconvertedSolidWithAWarning) {
  // The wall border misses the meshes' borders: the shell cannot close.
  auto top = Plate(0, 0, 4, 4, 5.0, 1, 1, true);
  auto bot = Plate(0, 0, 4, 4, 0.0, 1, 1);
  VELTORVolumeSupport support;
  const std::vector<VELMathPoint> loop = CirclePoints(1.0, 4, 0.0);
  support.AddWallBorder(Lifted(loop, 5.0), loop);
  support.SetTopBottomMesh(top.Get(), bot.Get());
  VELRPLOutputCapture capture;
  const rpl::SharedPtr<VELPolyBody> body = Adopt(support.RunOperator());
  ASSERT_TRUE(body);
  EXPECT_TRUE(Poly::IsSolid(*body));
  // A body can thus be typed as a solid and hold no volume. A caller that needs a closed result
  // has to look at the number of volumes, or at the warning, and not at the type alone.
  EXPECT_EQ(body->GetNbVolumes(), 0);
  EXPECT_NE(capture.GetText().find("the volume is not closed"), std::string::npos) << capture.GetText();
}

TEST(VolumeSupport, NothingToJoinGivesNull) {
  VELTORVolumeSupport support;
  // Neither wall borders nor meshes were given. A single wall border is enough to get a body, as
  // the Neither case of the typing test shows.
  EXPECT_FALSE(Adopt(support.RunOperator()));
  EXPECT_FALSE(support.RunOperatorAsMesh());
}

// Two cut meshes, the top one seen from below (flipped), border-matched and made a volume: a
// closed solid that the geometric checker accepts, whose volume lies between the prisms of its
// two faces.
struct EndToEndCase {
  const char* name;
  // Plain function pointers, which lambdas without captures convert to, so the meshes are built
  // when the case runs and not when the table is set up.
  rpl::SharedPtr<VELPolyMeshImpl> (*top)();
  rpl::SharedPtr<VELPolyMeshImpl> (*bot)();
  double height;
  double minVolume, maxVolume;
};

class VolumeSupportEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(VolumeSupportEndToEnd, MatchedBordersAndMeshesMakeAClosedSolid) {
  const EndToEndCase& c = GetParam();
  const rpl::SharedPtr<VELPolyMeshImpl> top = c.top();
  const rpl::SharedPtr<VELPolyMeshImpl> bot = c.bot();
  VELTORMatchBorderIn2DOper matcher;
  std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> matched;
  ASSERT_TRUE(matcher.Run(*top, *bot, matched));
  VELTORVolumeSupport support;
  for (const auto& loop : matched) {
    std::vector<VELMathPoint> topCurve, botCurve;
    for (const auto& v : loop.TopLoop) topCurve.emplace_back(v.x, v.y, v.z);
    for (const auto& v : loop.BotLoop) botCurve.emplace_back(v.x, v.y, v.z);
    // A refused pair would return -1, so this also checks that the matcher gives both loops the
    // same number of points.
    ASSERT_GE(support.AddWallBorder(topCurve, botCurve), 0);
  }
  support.SetTopBottomMesh(top.Get(), bot.Get());
  const rpl::SharedPtr<VELPolyBody> body = Adopt(support.RunOperator());
  ASSERT_TRUE(body);
  EXPECT_TRUE(Poly::IsSolid(*body));
  EXPECT_EQ(body->GetNbVolumes(), 1);
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(*body), S_OK) << checker.GetDefects().size() << " defects, first code "
                                            << (checker.GetDefects().empty() ? 0 : checker.GetDefects()[0].m_Code);
  const rpl::SharedPtr<VELIPolyMesh> mesh = support.RunOperatorAsMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*mesh), "");
  const double volume = vel::fixtures::SignedVolume(*mesh);
  EXPECT_GT(volume, 0.0) << "outward normals";
  // The relative margin absorbs rounding where both bounds are equal: for 80 it allows 8e-8 on
  // either side.
  EXPECT_GE(volume, c.minVolume * (1 - 1e-9));
  EXPECT_LE(volume, c.maxVolume * (1 + 1e-9));
}

// Used both to build the disc meshes and to compute their volume bounds, so the two stay in step
// when a value changes.
constexpr double kDiscRadius = 10.0;
constexpr double kDiscHeight = 8.0;
// The area of the regular n-gon inscribed in the disc.
double PolygonArea(int n) { return 0.5 * n * kDiscRadius * kDiscRadius * std::sin(2.0 * 3.14159265358979323846 / n); }

// The bounds are face area times height. SameSquares gives 4 x 4 x 5 = 80 for both; TaperedSquares
// gives 3 x 3 x 5 = 45 and 80, with a true frustum near 61.7. The discs give about 2513.09 for 300
// sides and 2513.27 for 2000, a narrow window that a badly matched wall would easily leave. Cell
// and side counts differ between top and bottom, so the borders do not match point for point
// beforehand.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeSupportEndToEnd,
    ::testing::Values(
        EndToEndCase{"SameSquares", [] { return Plate(0, 0, 4, 4, 5.0, 4, 4, true); },
                     [] { return Plate(0, 0, 4, 4, 0.0, 6, 6); }, 5.0, 80.0, 80.0},
        EndToEndCase{"TaperedSquares", [] { return Plate(0, 0, 4, 4, 5.0, 4, 4, true); },
                     [] { return Plate(0.5, 0.5, 3.5, 3.5, 0.0, 5, 3); }, 5.0, 45.0, 80.0},
        EndToEndCase{"Discs2000Over300", [] { return Disc(kDiscRadius, 2000, kDiscHeight, true); },
                     [] { return Disc(kDiscRadius, 300, 0.0); }, kDiscHeight, PolygonArea(300) * kDiscHeight,
                     PolygonArea(2000) * kDiscHeight}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
