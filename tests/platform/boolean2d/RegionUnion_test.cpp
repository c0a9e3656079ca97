// The region-level union: areas and face counts of small unions, invalid input, and the
// failure seam.
#include <gtest/gtest.h>

#include <cmath>

#include "boolean2d/VELPolyClipperBoolean2D.h"
#include "boolean2d/VELPolyRegionUnion2D.h"
#include "testing/FailureInjection.h"

using namespace vel::boolean2d;

namespace {

Region2D Square(double iX, double iY, double iSide, bool iClockwise = false) {
  Region2D region;
  region.m_Points = {{iX, iY}, {iX + iSide, iY}, {iX + iSide, iY + iSide}, {iX, iY + iSide}};
  region.m_Faces = {{iClockwise ? std::vector<int>{3, 2, 1, 0} : std::vector<int>{0, 1, 2, 3}}};
  return region;
}

double SignedArea(const Region2D& iRegion, const std::vector<int>& iLoop) {
  double area = 0;
  for (size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& p = iRegion.m_Points[size_t(iLoop[k])];
    const VELMathPoint2D& q = iRegion.m_Points[size_t(iLoop[(k + 1) % iLoop.size()])];
    area += (p.x * q.y - q.x * p.y) / 2;
  }
  return area;
}

double Area(const Region2D& iRegion) {
  double area = 0;
  for (const auto& face : iRegion.m_Faces)
    for (const auto& loop : face) area += SignedArea(iRegion, loop);
  return area;
}

struct UnionCase {
  const char* m_Name;
  Region2D m_A, m_B;
  double m_Area;
  size_t m_Faces;
};

TEST(RegionUnion, UnitesSmallRegions) {
  Region2D ring = Square(0, 0, 4);
  ring.m_Points.insert(ring.m_Points.end(), {{1, 1}, {3, 1}, {3, 3}, {1, 3}});
  ring.m_Faces[0].push_back({4, 5, 6, 7});  // a hole given counter-clockwise: read even-odd
  const UnionCase cases[] = {
      {"disjoint", Square(0, 0, 1), Square(3, 0, 1), 2, 2},
      {"overlapping", Square(0, 0, 2), Square(1, 1, 2, true), 7, 1},
      {"sharing an edge", Square(0, 0, 1), Square(1, 0, 1), 2, 1},
      {"empty operand", Square(0, 0, 1), Region2D(), 1, 1},
      {"both empty", Region2D(), Region2D(), 0, 0},
      {"ring and a square in its hole", ring, Square(1.5, 1.5, 1), 13, 2},
      {"ring and a square filling its hole", ring, Square(1, 1, 2), 16, 1},
  };
  for (const UnionCase& c : cases) {
    Region2D united;
    ASSERT_EQ(UniteRegions2D(c.m_A, c.m_B, united), eRegionOk) << c.m_Name;
    EXPECT_NEAR(Area(united), c.m_Area, 1e-9) << c.m_Name;
    EXPECT_EQ(united.m_Faces.size(), c.m_Faces) << c.m_Name;
    for (const auto& face : united.m_Faces) {
      EXPECT_GT(SignedArea(united, face[0]), 0) << c.m_Name << ": outer loops run counter-clockwise";
      for (size_t l = 1; l < face.size(); ++l) EXPECT_LT(SignedArea(united, face[l]), 0) << c.m_Name;
    }
  }
}

TEST(RegionUnion, RefusesInvalidInput) {
  Region2D missing = Square(0, 0, 1);
  missing.m_Faces[0][0].push_back(9);
  Region2D infinite = Square(0, 0, 1);
  infinite.m_Points[2].x = INFINITY;
  for (const Region2D* bad : {&missing, &infinite}) {
    Region2D united = Square(5, 5, 1);
    EXPECT_EQ(UniteRegions2D(Square(0, 0, 1), *bad, united), eRegionInvalidInput);
    EXPECT_TRUE(united.m_Faces.empty() && united.m_Points.empty());
  }
}

TEST(RegionUnion, FailureSeamFailsTheCall) {
  vel::testing::ScopedFailures failures("vel::boolean2d::UniteRegions2D", 1);
  Region2D united;
  EXPECT_EQ(UniteRegions2D(Square(0, 0, 1), Square(0.5, 0, 1), united), eRegionFailed);
  EXPECT_TRUE(united.m_Faces.empty());
  EXPECT_EQ(UniteRegions2D(Square(0, 0, 1), Square(0.5, 0, 1), united), eRegionOk);
  EXPECT_NEAR(Area(united), 1.5, 1e-9);
}

}  // namespace

// A laser sweep: a capsule of radius iRadius around the hatch iFrom -> iTo, its arcs as chords;
// appended to ioRegion as a face of its own.
void AddCapsule(Region2D& ioRegion, VELMathPoint2D iFrom, VELMathPoint2D iTo, double iRadius) {
  constexpr int kChords = 8;
  const double pi = std::acos(-1.0);
  const double length = iFrom.DistanceTo(iTo);
  const double dx = (iTo.x - iFrom.x) / length, dy = (iTo.y - iFrom.y) / length;
  std::vector<int> loop;
  const auto arc = [&](VELMathPoint2D iCentre, double iStart) {
    for (int k = 0; k <= kChords; ++k) {
      const double a = iStart + pi * k / kChords, c = std::cos(a), s = std::sin(a);
      loop.push_back(int(ioRegion.m_Points.size()));
      ioRegion.m_Points.push_back({iCentre.x + iRadius * (c * dx - s * dy), iCentre.y + iRadius * (c * dy + s * dx)});
    }
  };
  arc(iTo, -pi / 2);   // the far end, from its right side to its left
  arc(iFrom, pi / 2);  // the near end, back
  ioRegion.m_Faces.push_back({loop});
}

// Two hatch sweeps 2r apart touch along a line, closed at both ends by two crossing sweeps: a
// gap of a grid step or two between them (the rounding of the sweeps' corners) was kept as a
// hole that thin along the whole contact, which the stock then walled into a zero-volume sheet
// inside the solid. A loop thinner than a couple of grid steps vanishes; a wider gap stays a hole.
TEST(RegionUnion, TouchingSweepsLeaveNoSliverHole) {
  constexpr double kRadius = 0.05, kLow = 0.071132, kLeft = -0.4407706335, kRight = 0.3215687657;
  const double step = std::ldexp(1.0, -ComputeClipperGridExponent2D(kLow + 2 * kRadius + kRadius + 0.01));
  struct GapCase {
    double m_Steps;  // gap between the hatch sweeps, in grid steps
    bool m_Hole;
  };
  const GapCase cases[] = {{0, false}, {1, false}, {2, false}, {16, true}, {1000, true}};
  for (const GapCase& c : cases) {
    const double gap = c.m_Steps * step, high = kLow + 2 * kRadius + gap;
    Region2D hatches, crossing;
    AddCapsule(hatches, {kLeft, kLow}, {kRight, kLow}, kRadius);
    AddCapsule(hatches, {kLeft, high}, {kRight, high}, kRadius);
    AddCapsule(crossing, {kLeft + 0.1, kLow - 0.01}, {kLeft + 0.1, high + 0.01}, kRadius);
    AddCapsule(crossing, {kRight - 0.1, kLow - 0.01}, {kRight - 0.1, high + 0.01}, kRadius);
    Region2D united;
    ASSERT_EQ(UniteRegions2D(hatches, crossing, united), eRegionOk) << c.m_Steps;
    ASSERT_EQ(united.m_Faces.size(), 1u) << c.m_Steps;
    EXPECT_EQ(united.m_Faces[0].size(), c.m_Hole ? 2u : 1u) << c.m_Steps << " steps";
    // A kept hole is the gap between the crossing sweeps, to the rounding of its long sides.
    const double outer = SignedArea(united, united.m_Faces[0][0]);
    const double hole = c.m_Hole ? gap * (kRight - kLeft - 0.2 - 2 * kRadius) : 0;
    EXPECT_NEAR(outer - Area(united), hole, 2 * step * (kRight - kLeft)) << c.m_Steps;
  }
}
