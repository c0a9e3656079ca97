// Machining offsets: the sweep of segments and polylines by a disc, as segments and true arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MfgOffsetTestTools.h"
#include "offset2d/VELMfgOffsetCompute2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace VELMfg;
using namespace vel::testing::mfg;
constexpr double kPi = std::numbers::pi;

// The cast is unchecked, so arc members may be read only when the object's type is eOffsetArc.
const OffsetArc2D& AsArc(const OffsetObject2D& iObject) { return static_cast<const OffsetArc2D&>(iObject); }

int CountArcs(const OffsetContour2D& iContour) {
  int n = 0;
  for (const auto& object : iContour) n += object->type() == eOffsetArc;
  return n;
}

// Runs the same segment twice, once with the trailing zero-length segment of a trajectory and once
// alone. Both must give the same four objects, which shows that the disc about q adds nothing to
// the capsule.
TEST(MfgOffsetSegment, SweepIsTwoHalfCirclesAndTwoSegmentsCounterClockwise) {
  const VELMathPoint2D p(1.0, 2.0), q(4.0, 6.0);  // length 5
  const double radius = 0.5;
  for (const auto& contour : {BuildTrajectoryContour({p, q}), [&] {
         OffsetContour2D single;
         single.push_back(OffsetSegment2D(nullptr, nullptr, true, p.x, p.y, q.x, q.y, false));
         return single;
       }()}) {
    OffsetContourList2D result;
    ASSERT_EQ(Compute(contour, StockParameters(radius, 0.01), result), eMfgOk);
    ASSERT_EQ(result.size(), 1u);
    const OffsetContour2D& c = result.front();
    ASSERT_EQ(c.size(), 4u);
    ASSERT_EQ(c[0].type(), eOffsetSegment);
    ASSERT_EQ(c[1].type(), eOffsetArc);
    ASSERT_EQ(c[2].type(), eOffsetSegment);
    ASSERT_EQ(c[3].type(), eOffsetArc);
    EXPECT_TRUE(IsClosedChain(c));
    // The right flank runs from p to q, the left one back; n = (-0.8, 0.6).
    EXPECT_NEAR(c[0].extr1_x(), 1.4, 1e-15);
    // The direction is (3, 4) / 5 = (0.6, 0.8), so the right flank starts at p - 0.5 * n = (1 +
    // 0.4, 2 - 0.3) = (1.4, 1.7).
    EXPECT_NEAR(c[0].extr1_y(), 1.7, 1e-15);
    EXPECT_NEAR(c[0].extr2_x(), 4.4, 1e-15);
    EXPECT_NEAR(c[0].extr2_y(), 5.7, 1e-15);
    EXPECT_EQ(AsArc(c[1]).center(), q);
    EXPECT_EQ(AsArc(c[3]).center(), p);
    for (int i : {1, 3}) {
      EXPECT_EQ(AsArc(c[i]).radius(), radius);
      // A positive sweep means counter-clockwise; both caps are half circles.
      EXPECT_DOUBLE_EQ(AsArc(c[i]).sweep(), kPi);
    }
    // The middle point of the arc about q lies ahead of q along p -> q.
    EXPECT_NEAR(AsArc(c[1]).middle().x, 4.3, 1e-14);
    // q + 0.5 * (0.6, 0.8) = (4.3, 6.4). The complementary half circle has the same extremities,
    // so the middle point is what tells them apart.
    EXPECT_NEAR(AsArc(c[1]).middle().y, 6.4, 1e-14);
    // A 5 by 1 rectangle plus two half discs: 5 + 0.785 = 5.785.
    EXPECT_NEAR(c.ComputeSignedArea(), 2 * radius * 5.0 + kPi * radius * radius, 1e-12);
    const auto zones = MakeZones(result);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones.front().GetNbHoles(), 0u);
  }
}

// Without a direction there are no flanks, and the sweep shrinks to the disc itself: one arc of 2
// pi whose start and end coincide exactly. The area is pi / 16, about 0.196.
TEST(MfgOffsetSegment, ZeroLengthSegmentGivesFullCircle) {
  const VELMathPoint2D p(-3.0, 7.5);
  OffsetContour2D contour;
  contour.push_back(OffsetSegment2D(nullptr, nullptr, true, p, p, false));
  OffsetContourList2D result;
  ASSERT_EQ(Compute(contour, StockParameters(0.25, 0.001), result), eMfgOk);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_EQ(result.front().size(), 1u);
  const auto& arc = AsArc(result.front()[0]);
  ASSERT_EQ(arc.type(), eOffsetArc);
  EXPECT_EQ(arc.center(), p);
  EXPECT_DOUBLE_EQ(arc.sweep(), 2 * kPi);
  EXPECT_EQ(arc.extremity1(), arc.extremity2());
  EXPECT_NEAR(arc.extremity1().DistanceTo(p), 0.25, 1e-15);
  EXPECT_NEAR(result.front().ComputeSignedArea(), kPi * 0.0625, 1e-14);
}

TEST(MfgOffsetSegment, UserDataAndFlagsAreCarried) {
  // Only the address of tag matters: it has to come back unchanged through the contour and its
  // copy.
  int tag = 0;
  const OffsetSegment2D s(&tag, nullptr, true, 0, 0, 1, 0, false);
  OffsetContour2D contour;
  contour.push_back(s);
  const OffsetContour2D copy = contour;  // deep copy
  const auto& read = static_cast<const OffsetSegment2D&>(copy[0]);
  EXPECT_EQ(read.GetUserData1(), &tag);
  EXPECT_EQ(read.GetUserData2(), nullptr);
  EXPECT_TRUE(read.GetFlag());
  EXPECT_FALSE(read.GetSecondFlag());
  // Different addresses show that the copy holds its own object instead of sharing the one in the
  // source contour.
  EXPECT_NE(&copy[0], &contour[0]);
}

struct SweepCase {
  const char* m_Name;
  std::vector<VELMathPoint2D> m_Path;
  double m_Radius;
  double m_Area;          // exact area of the sweep
  std::size_t m_Zones;
  std::size_t m_Holes;    // holes of the first zone
};

class MfgOffsetPolyline : public ::testing::TestWithParam<SweepCase> {};

// Checks one path in two independent ways. The summed area is compared with the closed formula,
// and the discretised outlines with the sweep boundary, which also catches a shape that has the
// right area in the wrong place.
TEST_P(MfgOffsetPolyline, MatchesAnalyticSweep) {
  const SweepCase& c = GetParam();
  // The sag scales with the radius, so the relative precision is the same for any case; R = 0.5
  // gives 0.0005.
  const double sag = 1e-3 * c.m_Radius;
  OffsetContourList2D result;
  ASSERT_EQ(Compute(BuildTrajectoryContour(c.m_Path), StockParameters(c.m_Radius, sag), result), eMfgOk);
  const OffsetZoneList2D zones = MakeZones(result);
  // This has to stop the test on a mismatch, because front() below needs at least one zone.
  ASSERT_EQ(zones.size(), c.m_Zones);
  EXPECT_EQ(zones.front().GetNbHoles(), c.m_Holes);

  double area = 0.0;
  std::vector<std::vector<VELMathPoint2D>> outlines;
  for (const OffsetZone2D& zone : zones) {
    EXPECT_TRUE(IsClosedChain(zone));
    EXPECT_TRUE(HasMergedPieces(zone));
    EXPECT_GT(zone.ComputeSignedArea(), 0.0) << "outer contours run counter-clockwise";
    area += zone.ComputeSignedArea();
    outlines.push_back(DiscretiseContour(zone, sag));
    for (auto hole = zone.holes_begin(); hole != zone.holes_end(); ++hole) {
      EXPECT_TRUE(IsClosedChain(*hole));
      EXPECT_TRUE(HasMergedPieces(*hole));
      EXPECT_LT(hole->ComputeSignedArea(), 0.0) << "holes run clockwise";
      // Hole areas are negative, so adding them subtracts the holes and leaves the net swept area.
      area += hole->ComputeSignedArea();
      outlines.push_back(DiscretiseContour(*hole, sag));
    }
  }
  // The flanks lie within 1e-9 R of the true ones: the area is exact to that order.
  EXPECT_NEAR(area, c.m_Area, 1e-6 * c.m_Area);
  // Outlines cut within the sag are within the sag of the analytic outline (plus rounding).
  EXPECT_LE(HausdorffToSweep(outlines, c.m_Path, c.m_Radius), sag * (1.0 + 1e-6));
}

constexpr double kR = 0.5;
// Expected areas count overlaps once. With R = 0.5 the L shape gives 15 - 0.25 + 0.982 = 15.732.
// The closed square gives 25 - 0.215 for the rounded outside, less the 3 by 3 hole, so 15.785. The
// hole keeps sharp corners because the disc rounds only the outer side of a turn.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MfgOffsetPolyline,
    ::testing::Values(
        // Right angle: two flank rectangles overlapping by R x R, two half discs, a quarter disc.
        SweepCase{"LShape", {{0, 0}, {10, 0}, {10, 5}}, kR,
                  2 * kR * 15 - kR * kR + 1.25 * kPi * kR * kR, 1, 0},
        // Closed square of side 4: outer rounded square minus the inner square.
        SweepCase{"ClosedSquare", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, kR,
                  (4 + 2 * kR) * (4 + 2 * kR) - (4 - kPi) * kR * kR - (4 - 2 * kR) * (4 - 2 * kR), 1, 1},
        // Straight line through a middle vertex: the same as one capsule.
        SweepCase{"Collinear", {{0, 0}, {3, 0}, {7, 0}}, kR, 2 * kR * 7 + kPi * kR * kR, 1, 0},
        // Going back over itself: the capsule of the longer reach.
        SweepCase{"BackTrack", {{0, 0}, {6, 0}, {2, 0}}, kR, 2 * kR * 6 + kPi * kR * kR, 1, 0}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.m_Name); });

TEST(MfgOffsetZones, SeparateSweepsAndIslandsAreNested) {
  // A square ring and a far segment, plus a disc in the middle of the ring's hole.
  OffsetContour2D contour = BuildTrajectoryContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  // The hole spans 1 to 9 in both directions and this disc 4 to 6, so they do not touch and the
  // disc becomes a zone of its own.
  contour.push_back(OffsetSegment2D(nullptr, nullptr, true, VELMathPoint2D(5, 5), VELMathPoint2D(5, 5), false));
  contour.push_back(OffsetSegment2D(nullptr, nullptr, false, VELMathPoint2D(20, 0), VELMathPoint2D(25, 0), false));
  OffsetContourList2D result;
  ASSERT_EQ(Compute(contour, StockParameters(1.0, 0.01), result), eMfgOk);
  const OffsetZoneList2D zones = MakeZones(result);
  ASSERT_EQ(zones.size(), 3u);
  // Zones in order of their lowest extremity: the ring, the island, the far capsule.
  EXPECT_EQ(zones[0].GetNbHoles(), 1u);
  // A 12 by 12 square less what the four rounded corners of radius 1 cut off, 4 - pi.
  EXPECT_NEAR(zones[0].ComputeSignedArea(), 144 - (4 - kPi), 1e-6);
  // The 8 by 8 hole runs clockwise, hence the minus sign.
  EXPECT_NEAR(zones[0].holes().front().ComputeSignedArea(), -64.0, 1e-6);
  ASSERT_EQ(zones[1].size(), 1u);
  EXPECT_EQ(AsArc(zones[1][0]).center(), VELMathPoint2D(5, 5));
  EXPECT_EQ(zones[2].GetNbHoles(), 0u);
  EXPECT_EQ(CountArcs(zones[2]), 2);
  // Length 5 times width 2, plus the two half discs of radius 1.
  EXPECT_NEAR(zones[2].ComputeSignedArea(), 10 + kPi, 1e-6);
}

// Reversing the points changes both the order and the direction of the segments but not the swept
// region. The comparison is exact and in order, so the result must also start each contour at the
// same object.
TEST(MfgOffsetZones, ResultDoesNotDependOnSegmentOrder) {
  // The last leg crosses the first near (0.43, 0.09), so the case includes a self-intersection and
  // not just joins at vertices.
  const std::vector<VELMathPoint2D> path = {{0, 0}, {5, 1}, {3, 4}, {-1, 2}, {2, -2}};
  std::vector<VELMathPoint2D> reversed(path.rbegin(), path.rend());
  OffsetContourList2D a, b;
  ASSERT_EQ(Compute(BuildTrajectoryContour(path), StockParameters(0.7, 0.01), a), eMfgOk);
  ASSERT_EQ(Compute(BuildTrajectoryContour(reversed), StockParameters(0.7, 0.01), b), eMfgOk);
  ExpectSameContours(a, b);
}

TEST(MfgOffsetZones, MakeZonesOfEmptyListIsEmpty) { EXPECT_TRUE(MakeZones({}).empty()); }

struct BadInputCase {
  const char* m_Name;
  OffsetContour2D m_Contour;
  HomogeneousOffsetParameters m_Parameters;
  int m_Code;
};

// Runs from (0, 0) to (x, 1). The fixed height keeps the segment from having zero length, and x
// can be made infinite to spoil one coordinate.
OffsetContour2D OneSegment(double x) {
  OffsetContour2D c;
  c.push_back(OffsetSegment2D(nullptr, nullptr, true, 0, 0, x, 1, false));
  return c;
}

// Each case departs from a valid call in one respect, so the expected code can be tied to that
// departure.
TEST(MfgOffsetErrors, BadInputsGiveCodeAndEmptyResult) {
  OffsetContour2D withArc = OneSegment(1);
  // The arc is consistent in itself, with a sweep of 1 radian ending at (cos 1, sin 1), so it is
  // refused for its type and not for its geometry.
  withArc.push_back(OffsetArc2D({0, 0}, 1, 1, {1, 0}, {std::cos(1.0), std::sin(1.0)}));
  const std::vector<BadInputCase> cases = {
      {"Empty", OffsetContour2D(), StockParameters(1, 0.1), eMfgEmptyContour},
      {"ZeroRadius", OneSegment(1), StockParameters(0, 0.1), eMfgBadParameters},
      {"NegativeRadius", OneSegment(1), StockParameters(-1, 0.1), eMfgBadParameters},
      {"NanRadius", OneSegment(1), StockParameters(std::nan(""), 0.1), eMfgBadParameters},
      {"NegativeTolerance", OneSegment(1), StockParameters(1, -0.1), eMfgBadParameters},
      {"OneSidedMode", OneSegment(1), HomogeneousOffsetParameters(0.1, 0.01, 1, 1, 1.0, 2), eMfgUnsupported},
      {"SharpJoin", OneSegment(1), HomogeneousOffsetParameters(0.1, 0.01, 0, 1, 1.0, 0), eMfgUnsupported},
      {"ArcInInput", withArc, StockParameters(1, 0.1), eMfgUnsupported},
      {"InfiniteCoordinate", OneSegment(INFINITY), StockParameters(1, 0.1), eMfgNonFiniteInput},
  };
  for (const BadInputCase& c : cases) {
    // A fresh capture per case keeps the message of an earlier case from satisfying this one.
    VELRPLOutputCapture capture;
    // Starts with two contours so that an empty result proves the failing call cleared it.
    OffsetContourList2D result(2);
    EXPECT_EQ(Compute(c.m_Contour, c.m_Parameters, result), c.m_Code) << c.m_Name;
    EXPECT_TRUE(result.empty()) << c.m_Name;
    EXPECT_NE(capture.GetText().find("[E] "), std::string::npos) << c.m_Name;
  }
}

TEST(MfgOffsetErrors, InjectedFailureLooksLikeAFailedUnion) {
  // One failure is armed: the first Compute below fails and the second, with the same input,
  // succeeds. That shows the failure leaves nothing behind that would spoil a later call.
  vel::testing::ScopedFailures failures("VELMfg::Compute", 1);
  VELRPLOutputCapture capture;
  OffsetContourList2D result(1);
  EXPECT_EQ(Compute(OneSegment(1), StockParameters(1, 0.1), result), eMfgInternalFailure);
  EXPECT_TRUE(result.empty());
  EXPECT_NE(capture.GetText().find("[E] "), std::string::npos);
  EXPECT_EQ(Compute(OneSegment(1), StockParameters(1, 0.1), result), eMfgOk);
}

// The chord runs along the x axis and back, so the polygon through the extremities has area 0. The
// whole pi / 2 must therefore come from the arc's own contribution, (pi - sin pi) / 2 for radius
// 1.
TEST(MfgOffsetObjects, SignedAreaCountsArcSegments) {
  // Half disc of radius 1 closed by its diameter, both orientations.
  OffsetContour2D ccw;
  ccw.push_back(OffsetSegment2D(nullptr, nullptr, false, -1, 0, 1, 0, false));
  ccw.push_back(OffsetArc2D({0, 0}, 1, kPi, {1, 0}, {-1, 0}));
  EXPECT_NEAR(ccw.ComputeSignedArea(), kPi / 2, 1e-15);
  // The same half disc walked the other way: negating the sweep and swapping the extremities must
  // flip the sign of the area and keep its size.
  OffsetContour2D cw;
  cw.push_back(OffsetArc2D({0, 0}, 1, -kPi, {-1, 0}, {1, 0}));
  cw.push_back(OffsetSegment2D(nullptr, nullptr, false, 1, 0, -1, 0, false));
  EXPECT_NEAR(cw.ComputeSignedArea(), -kPi / 2, 1e-15);
  EXPECT_NEAR(AsArc(cw[0]).middle().y, 1.0, 1e-15);  // clockwise from (-1, 0) over the top
}

}  // namespace
