/*
 * Checks the conversion of offset zones, made of segments and arcs, into polygons.
 * DiscretizeMFGContour replaces arcs by chords that stay within a given sag of the circle, and
 * keeps segments, holes and the order of zones. GetPolygon turns zones into a VELPolyPolygon2D,
 * with one face for each zone whose outer contour can become a loop. The two steps are tested
 * apart: ArcAbout and ZoneOfArc build input for the first, ContourThrough builds the segment-only
 * input of the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "VELTORSFromMFGToPolygonalToolsOpe.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The sweep is signed: positive runs counter-clockwise, negative clockwise. Both end points are
// computed from angles, so a full circle's end may differ from its start by rounding.
VELMfg::OffsetArc2D ArcAbout(const VELMathPoint2D& iCentre, double iRadius, double iStartAngle, double iSweep) {
  const VELMathPoint2D start(iCentre.x + iRadius * std::cos(iStartAngle), iCentre.y + iRadius * std::sin(iStartAngle));
  const VELMathPoint2D end(iCentre.x + iRadius * std::cos(iStartAngle + iSweep),
                           iCentre.y + iRadius * std::sin(iStartAngle + iSweep));
  return VELMfg::OffsetArc2D(iCentre, iRadius, iSweep, start, end);
}

// The contour closes only when the arc is a full circle; DiscretizeMFGContour accepts it either
// way.
std::deque<VELMfg::OffsetZone2D> ZoneOfArc(const VELMfg::OffsetArc2D& iArc) {
  VELMfg::OffsetContour2D contour;
  contour.push_back(iArc);
  return {VELMfg::OffsetZone2D(contour)};
}

// Largest distance from the arc's circle to the chords' midpoints (the chords' sag).
double LargestSag(const VELMfg::OffsetContour2D& iChords, const VELMathPoint2D& iCentre, double iRadius) {
  double sag = 0.0;
  for (const auto& chord : iChords) {
    // A chord is farthest from its circle at its midpoint, so one sample per chord is enough. Six
    // chords over a quarter of the unit circle give 1 - cos(pi / 24) = 0.0086.
    const VELMathPoint2D middle = chord->extremity1().Lerp(chord->extremity2(), 0.5);
    sag = std::max(sag, iRadius - middle.DistanceTo(iCentre));
  }
  return sag;
}

}  // namespace

// A chord spanning the angle 2a has the sag r (1 - cos a), so the expected count is half the sweep
// divided by acos(1 - sag / r), rounded up. The quarter arc gives 0.7854 / 0.1415 = 5.55, hence 6
// chords.
TEST(MFGToPolygon, ArcChordCounts) {
  struct Case {
    const char* name;
    double radius, sweep, sag;
    std::size_t chords;
  };
  const Case cases[] = {
      {"quarter arc, sag 0.01", 1.0, 0.5 * kPi, 0.01, 6},
      {"clockwise quarter arc meets the sag too", 1.0, -0.5 * kPi, 0.01, 6},
      {"half circle always cut", 1.0, kPi, 0.5, 2},
      {"clockwise half circle", 1.0, -kPi, 0.5, 2},
      {"small arc within the sag: one chord", 1.0, 0.1, 0.01, 1},
      {"small clockwise arc within the sag", 1.0, -0.1, 0.01, 1},
      {"full circle: ceil(pi / acos(1 - 0.0005))", 2.0, 2.0 * kPi, 0.001, 100},
  };
  for (const Case& c : cases) {
    const VELMathPoint2D centre(3.0, -2.0);
    const VELMfg::OffsetArc2D arc = ArcAbout(centre, c.radius, 0.3, c.sweep);
    const auto zones = ZoneOfArc(arc);
    const auto result = VELTORSFromMFGToPolygonalToolsOpe(zones).DiscretizeMFGContour(c.sag);
    ASSERT_EQ(result.size(), 1u) << c.name;
    const VELMfg::OffsetContour2D& chords = result[0];
    ASSERT_EQ(chords.size(), c.chords) << c.name;
    // Compared exactly: the arc's own end points must be passed on unchanged, so that the chords
    // still meet the neighbouring elements of a longer contour.
    EXPECT_EQ(chords[0].extremity1(), arc.extremity1()) << c.name;
    EXPECT_EQ(chords[chords.size() - 1].extremity2(), arc.extremity2()) << c.name;
    // The first chord carries the flag true, and the value alternates from chord to chord.
    bool flag = true;
    for (std::size_t i = 0; i < chords.size(); ++i) {
      EXPECT_EQ(chords[i].type(), VELMfg::eOffsetSegment);
      EXPECT_EQ(static_cast<const VELMfg::OffsetSegment2D&>(chords[i]).GetFlag(), flag) << c.name << " " << i;
      flag = !flag;
      if (i > 0) {
        EXPECT_EQ(chords[i].extremity1(), chords[i - 1].extremity2());
      }
    }
    if (c.chords > 1) {
      // The factor leaves room for rounding only, not for a coarser cut.
      EXPECT_LE(LargestSag(chords, centre, c.radius), c.sag * (1 + 1e-9)) << c.name;
    }
  }
}

TEST(MFGToPolygon, BadSagThrows) {
  const std::deque<VELMfg::OffsetZone2D> half = ZoneOfArc(ArcAbout({0, 0}, 1.0, 0.0, kPi));
  // The radius is 1, so the values cover zero, a negative sag, the diameter itself, more than the
  // diameter, and NaN, for which every ordered comparison is false.
  for (double sag : {0.0, -0.1, 2.0, 5.0, std::nan("")}) {
    try {
      VELTORSFromMFGToPolygonalToolsOpe(half).DiscretizeMFGContour(sag);
      ADD_FAILURE() << "no error for sag " << sag;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Bad sag / Offset values");
    }
  }
  // Sag 0 with any arc that needs cutting, however small.
  EXPECT_THROW(VELTORSFromMFGToPolygonalToolsOpe(ZoneOfArc(ArcAbout({0, 0}, 1.0, 0.0, 0.01))).DiscretizeMFGContour(0.0),
               std::runtime_error);
}

TEST(MFGToPolygon, StructureAndSegmentsKept) {
  const std::deque<VELMfg::OffsetZone2D> none;
  // With no arc to cut, even a sag of 0 is accepted.
  EXPECT_TRUE(VELTORSFromMFGToPolygonalToolsOpe(none).DiscretizeMFGContour(0.0).empty());

  VELMfg::OffsetContour2D outer;
  outer.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, false, 0, 0, 4, 0, false));
  // The right side of a 4 by 4 square bulges out as a half circle of radius 2, from (4, 0) to (4,
  // 4).
  outer.push_back(ArcAbout({4, 2}, 2.0, -0.5 * kPi, kPi));
  outer.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, false, 4, 4, 0, 4, false));
  outer.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, false, 0, 4, 0, 0, false));
  VELMfg::OffsetContour2D hole;
  hole.push_back(ArcAbout({2, 2}, 1.0, 0.0, -2.0 * kPi));
  VELMfg::OffsetZone2D zone(outer);
  zone.push_back(hole);
  const std::deque<VELMfg::OffsetZone2D> zones = {zone, VELMfg::OffsetZone2D(outer)};
  const auto result = VELTORSFromMFGToPolygonalToolsOpe(zones).DiscretizeMFGContour(0.01);
  ASSERT_EQ(result.size(), 2u);
  ASSERT_EQ(result[0].GetNbHoles(), 1u);
  EXPECT_EQ(result[1].GetNbHoles(), 0u);
  // Three elements are the segments, which stay whole. For the arc, 1.5708 / acos(0.995) = 15.7,
  // so 16 chords are expected.
  const std::size_t halfCircleChords = result[0].size() - 3;
  EXPECT_EQ(halfCircleChords, static_cast<std::size_t>(std::ceil(0.5 * kPi / std::acos(1 - 0.01 / 2.0))));
  EXPECT_EQ(result[0][0].extremity2(), VELMathPoint2D(4, 0));
  EXPECT_LE(LargestSag(result[0].holes()[0], {2, 2}, 1.0), 0.01 * (1 + 1e-9));
  EXPECT_GT(result[0].holes()[0].size(), 2u);
}

namespace {

// The index wraps round, so the last segment returns to the first point and the contour is closed.
// The order of the points sets the orientation: the tests list outer contours counter-clockwise
// and holes clockwise.
VELMfg::OffsetContour2D ContourThrough(const std::vector<VELMathPoint2D>& iPoints) {
  VELMfg::OffsetContour2D contour;
  for (std::size_t i = 0; i < iPoints.size(); ++i)
    contour.push_back(
        VELMfg::OffsetSegment2D(nullptr, nullptr, i % 2 == 0, iPoints[i], iPoints[(i + 1) % iPoints.size()], false));
  return contour;
}

}  // namespace

TEST(MFGToPolygon, PolygonOfZones) {
  const std::deque<VELMfg::OffsetZone2D> none;
  // The caller owns the returned polygon, and without zones it gets an empty one rather than null.
  std::unique_ptr<VELPolyPolygon2D> empty(VELTORSFromMFGToPolygonalToolsOpe(none).GetPolygon());
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_EQ(empty->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);

  // A square with a square hole, and a second zone beside it.
  VELMfg::OffsetZone2D framed(ContourThrough({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  framed.push_back(ContourThrough({{1, 1}, {1, 3}, {3, 3}, {3, 1}}));
  const std::deque<VELMfg::OffsetZone2D> zones = {framed, VELMfg::OffsetZone2D(ContourThrough({{5, 0}, {6, 0}, {6, 1}}))};
  std::unique_ptr<VELPolyPolygon2D> polygon(VELTORSFromMFGToPolygonalToolsOpe(zones).GetPolygon());
  EXPECT_EQ(polygon->GetNbFaces(1), 2);
  EXPECT_EQ(polygon->GetNbLoops(), 3);
  // Four vertices for the square, four for its hole and three for the triangle.
  EXPECT_EQ(polygon->GetNbVertices(), 11);
  EXPECT_DOUBLE_EQ(Poly::GetArea(*polygon), 16.0 - 4.0 + 0.5);
}

// A zone whose outer contour cannot become a loop is left out with its holes, which would
// otherwise turn into material; the vertices made for it are removed again.
TEST(MFGToPolygon, ZoneWithoutOuterLoopLosesItsHoles) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<VELMathPoint2D> outer;
    const char* line;
  };
  const Case cases[] = {
      {"two segments", {{0, 0}, {4, 0}}, " : error in AllLoop !!!\n"},
      {"a NaN point", {{0, 0}, {4, 0}, {nan, 4}}, ""},
  };
  for (const Case& c : cases) {
    VELMfg::OffsetZone2D zone(ContourThrough(c.outer));
    zone.push_back(ContourThrough({{1, 1}, {1, 3}, {3, 3}, {3, 1}}));
    // The sound triangle behind the broken zone shows that the conversion carries on after leaving
    // a zone out.
    const std::deque<VELMfg::OffsetZone2D> zones = {zone, VELMfg::OffsetZone2D(ContourThrough({{5, 0}, {6, 0}, {6, 1}}))};
    VELRPLOutputCapture capture;
    std::unique_ptr<VELPolyPolygon2D> polygon(VELTORSFromMFGToPolygonalToolsOpe(zones).GetPolygon());
    EXPECT_EQ(polygon->GetNbFaces(), 1) << c.name;
    // Only the triangle's vertices remain: those of the broken contour and of its four-point hole
    // are gone.
    EXPECT_EQ(polygon->GetNbVertices(), 3) << c.name;
    // The 2 by 2 hole taken as material would add 4 to this area.
    EXPECT_DOUBLE_EQ(Poly::GetArea(*polygon), 0.5) << c.name;
    EXPECT_NE(capture.GetText().find(c.line), std::string::npos) << c.name;
  }
}
