// The height-keeping 2D operators: Booleans (kept and interpolated heights, vertex maps),
// offsets of faces, wires and walked-back curves, ribbons, translation, the border-to-border flip
// table, and meshing. Areas are compared within the offsets' chord sag (0.1 at most) times the
// perimeter, the only approximation the operators make.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Polygon2D3DOper.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using Curve = std::vector<VELMathPoint>;

// A closed rectangle curve, counter-clockwise from (x0, y0), with one height per corner.
Curve Rectangle(double iX0, double iY0, double iX1, double iY1, std::array<double, 4> iZ) {
  return {{iX0, iY0, iZ[0]}, {iX1, iY0, iZ[1]}, {iX1, iY1, iZ[2]}, {iX0, iY1, iZ[3]}, {iX0, iY0, iZ[0]}};
}

Polygon2D3D RectanglePolygon(double iX0, double iY0, double iX1, double iY1, std::array<double, 4> iZ) {
  return Polygon2D3D(Rectangle(iX0, iY0, iX1, iY1, iZ), true, nullptr);
}

// The height of the live vertex at an exact position; NaN when there is none.
double HeightAt(Polygon2D3D& ioPolygon, double iX, double iY) {
  for (const auto& [index, p] : ioPolygon.ComputeMapVertex2DVELMathPoint())
    if (p.x == iX && p.y == iY) return p.z;
  return std::nan("");
}

double Area(const Polygon2D3D& iPolygon) { return Poly::GetArea(*iPolygon._Polygon); }

}  // namespace

// ---- Boolean -----------------------------------------------------------------------------------

TEST(Polygon2D3DBoolean, UnionOfSquaresSharingAnEdgeKeepsEveryHeight) {
  Polygon2D3D a = RectanglePolygon(0, 0, 1, 1, {1, 2, 3, 4});
  Polygon2D3D b = RectanglePolygon(1, 0, 2, 1, {2, 5, 6, 3});
  std::map<int, int> mapA, mapB;
  Polygon2D3D u = Polygon2D3DOper::DoBoolean(a, b, VELPolyBooleanOper2DBase::eBooleanUnion, &mapA, &mapB);
  EXPECT_NEAR(Area(u), 2.0, 1e-12);
  EXPECT_EQ(u._Polygon->GetNbFaces(1), 1);
  EXPECT_EQ(mapA.size(), 4u);
  EXPECT_EQ(mapB.size(), 4u);
  const std::vector<std::tuple<double, double, double>> expected{{0, 0, 1}, {1, 0, 2}, {2, 0, 5},
                                                                 {2, 1, 6}, {1, 1, 3}, {0, 1, 4}};
  for (const auto& [x, y, z] : expected) EXPECT_EQ(HeightAt(u, x, y), z) << x << " " << y;
  // The shared corners of B were merged into A's: B's map names the vertex kept, alive.
  for (const auto& [operand, vertex] : mapB) EXPECT_NE(u._Polygon->GetVertex(vertex), nullptr) << operand;
  EXPECT_EQ(a._Polygon->GetNbVertices(), 4) << "the operands are left as they were";
}

// Crossings get the height along each bar they split, averaged: a height of 0 made spikes.
TEST(Polygon2D3DBoolean, CrossingVerticesInterpolateAlongTheirBars) {
  Polygon2D3D a = RectanglePolygon(0, 0, 2, 2, {0, 4, 4, 0});
  Polygon2D3D b = RectanglePolygon(1, 1, 3, 3, {10, 10, 10, 10});
  for (const auto op : {VELPolyBooleanOper2DBase::eBooleanUnion, VELPolyBooleanOper2DBase::eBooleanIntersection,
                        VELPolyBooleanOper2DBase::eBooleanSubstraction}) {
    Polygon2D3D r = Polygon2D3DOper::DoBoolean(a, b, op, nullptr, nullptr);
    // (1, 2): half-way along A's top bar (z 2) and B's left bar (z 10); (2, 1): A's right bar (4), B's bottom (10).
    EXPECT_DOUBLE_EQ(HeightAt(r, 1, 2), 6.0) << op;
    EXPECT_DOUBLE_EQ(HeightAt(r, 2, 1), 7.0) << op;
  }
}

TEST(Polygon2D3DBoolean, EmptyOperandAndNullPolygonGiveAnEmptyOrCopiedResult) {
  Polygon2D3D a = RectanglePolygon(0, 0, 1, 1, {1, 1, 1, 1});
  Polygon2D3D none;
  Polygon2D3D u = Polygon2D3DOper::DoBoolean(a, none, VELPolyBooleanOper2DBase::eBooleanUnion, nullptr, nullptr);
  EXPECT_NEAR(Area(u), 1.0, 1e-12);
  Polygon2D3D i = Polygon2D3DOper::DoBoolean(a, none, VELPolyBooleanOper2DBase::eBooleanIntersection, nullptr, nullptr);
  ASSERT_TRUE(i._Polygon);
  EXPECT_TRUE(i._Polygon->IsEmpty());
}

// ---- offsets -------------------------------------------------------------------------------------

TEST(Polygon2D3DOffset, ZeroDistanceClonesWithTheIdentityMap) {
  Polygon2D3D p = RectanglePolygon(0, 0, 1, 1, {1, 2, 3, 4});
  std::map<int, int> map;
  Polygon2D3D r = Polygon2D3DOper::DoOffset(p, 0.0, &map);
  EXPECT_NE(r._Polygon, p._Polygon);
  ASSERT_EQ(map.size(), 4u);
  for (const auto& [copy, source] : map) {
    EXPECT_EQ(r._Polygon->GetVertex(copy)->GetPosition(), p._Polygon->GetVertex(source)->GetPosition());
    EXPECT_EQ(r.GetZ(copy), p.GetZ(source));
  }
}

TEST(Polygon2D3DOffset, OutwardOffsetKeepsCornerHeights) {
  Polygon2D3D p = RectanglePolygon(0, 0, 4, 2, {0, 10, 10, 0});
  std::map<int, int> map;
  Polygon2D3D r = Polygon2D3DOper::DoOffset(p, 0.5, &map);
  const double exact = 4 * 2 + 2 * 0.5 * (4 + 2) + std::numbers::pi * 0.25;
  EXPECT_NEAR(Area(r), exact, 0.05 * 12);
  // Every result vertex maps to an input vertex and has that vertex's height (round corners).
  ASSERT_FALSE(map.empty());
  for (const auto& [result, source] : map) {
    ASSERT_NE(p._Polygon->GetVertex(source), nullptr);
    EXPECT_EQ(r.GetZ(result), p.GetZ(source));
  }
}

// Two faces whose offsets meet: the union vertex at (1, -0.5) lies on the offset of A's bottom bar
// (heights 0 to 10 over 4) a quarter along it, so it reads 2.5; B is at 2.5 everywhere.
TEST(Polygon2D3DOffset, SplitAtAQuarterOfABarReadsAQuarterOfTheRise) {
  const Curve a = Rectangle(0, 0, 4, 1, {0, 10, 10, 0});
  const Curve b = Rectangle(-2, -2, 0.5, -0.25, {2.5, 2.5, 2.5, 2.5});
  Polygon2D3D p(std::vector<Curve>{a, b}, false, false);
  Polygon2D3D r = Polygon2D3DOper::DoOffset(p, 0.5, nullptr);
  EXPECT_NEAR(HeightAt(r, 1.0, -0.5), 2.5, 1e-9);
}

// The round corners keep their chords within min(|d| / 10, 0.1) of the arc. Around each corner of
// the rectangle the result vertices of its quadrant (the two tangent points included) lie on the
// circle of radius d; the widest angle between neighbours gives the largest sagitta,
// d (1 - cos(angle / 2)). At d = 2 the corners were drawn with chords of about 54 degrees.
TEST(Polygon2D3DOffset, RoundCornersStayWithinTheirSag) {
  for (const double d : {0.05, 0.5, 1.0, 2.0, 5.0}) {
    Polygon2D3D p = RectanglePolygon(0, 0, 4, 2, {1, 1, 1, 1});
    Polygon2D3D r = Polygon2D3DOper::DoOffset(p, d, nullptr);
    const double bound = std::min(d / 10.0, 0.1);
    const std::vector<std::array<double, 4>> corners{{4, 2, 1, 1}, {0, 2, -1, 1}, {0, 0, -1, -1}, {4, 0, 1, -1}};
    for (const auto& [cx, cy, sx, sy] : corners) {
      std::vector<double> angles;
      for (const auto& [index, q] : r.ComputeMapVertex2DVELMathPoint()) {
        const double dx = q.x - cx, dy = q.y - cy;
        if (dx * sx < -1e-9 || dy * sy < -1e-9) continue;  // not in the corner's quadrant
        EXPECT_NEAR(std::hypot(dx, dy), d, 1e-6) << "d " << d << " corner " << cx << " " << cy;
        angles.push_back(std::atan2(dy * sy, dx * sx));
      }
      ASSERT_GE(angles.size(), 2u) << "d " << d;
      std::sort(angles.begin(), angles.end());
      EXPECT_NEAR(angles.front(), 0.0, 1e-6);
      EXPECT_NEAR(angles.back(), std::numbers::pi / 2, 1e-6);
      double widest = 0.0;
      for (std::size_t i = 1; i < angles.size(); ++i) widest = std::max(widest, angles[i] - angles[i - 1]);
      EXPECT_LE(d * (1.0 - std::cos(widest / 2.0)), bound * (1.0 + 1e-9)) << "d " << d << " corner " << cx << " " << cy;
    }
  }
}

TEST(Polygon2D3DOffset, WiresOnlyGiveNoHeightsAndLeaveTheMap) {
  Polygon2D3D p(Curve{{0, 0, 5}, {10, 0, 5}}, false, nullptr);
  std::map<int, int> map{{1, 2}};
  Polygon2D3D r = Polygon2D3DOper::DoOffset(p, 1.0, &map);
  EXPECT_EQ(r._Polygon->GetNbWires(), 1);
  EXPECT_TRUE(r._MapZ.empty());
  EXPECT_EQ(map, (std::map<int, int>{{1, 2}}));
}

// A failed offset (a null polygon from the 2D operator) is an empty polygon that later
// operations can read: a null polygon crashed every one of them.
TEST(Polygon2D3DOffset, FailedOffsetGivesAnEmptyPolygon) {
  VELRPLOutputCapture capture;
  Polygon2D3D p = RectanglePolygon(0, 0, 4, 2, {0, 10, 10, 0});
  Polygon2D3D r;
  {
    vel::testing::ScopedFailures failures("VELPolyOffsetOper2D::Run", 1);
    r = Polygon2D3DOper::DoOffset(p, 1.0, nullptr);
  }
  ASSERT_TRUE(r._Polygon);
  EXPECT_TRUE(r._Polygon->IsEmpty());
  EXPECT_TRUE(Polygon2D3DOper::DoOffset(r, 1.0, nullptr)._Polygon->IsEmpty());
  EXPECT_TRUE(r.To3DPoints().empty());
  Polygon2D3D rubban;
  {
    vel::testing::ScopedFailures failures("VELPolyOffsetOper2D::Run", 2);
    rubban = Polygon2D3DOper::DoRubban(p, 0.5, 0.5, nullptr, nullptr);
  }
  ASSERT_TRUE(rubban._Polygon);
  EXPECT_TRUE(rubban._Polygon->IsEmpty());
}

struct WireSideCase {
  const char* m_Name;
  double m_Distance;
  double m_ExpectedY;    // the chain's y (the wire runs along y = 0 from x = 0 to 10)
  double m_FirstX;       // x of the chain's first point: the wire's direction or the reverse
};

class OffsetFromWireSide : public ::testing::TestWithParam<WireSideCase> {};

TEST_P(OffsetFromWireSide, SideAndDirection) {
  const WireSideCase& c = GetParam();
  Polygon2D3D p(Curve{{0, 0, 3}, {10, 0, 3}}, false, nullptr);
  Polygon2D3D r = Polygon2D3DOper::DoOffsetFromWire(p, c.m_Distance);
  const auto lists = r.To3DPoints();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_GE(lists[0].size(), 2u);
  for (const VELMathPoint& q : lists[0]) {
    EXPECT_NEAR(q.y, c.m_ExpectedY, 1e-6);
    EXPECT_EQ(q.z, 0.0);
  }
  EXPECT_NEAR(lists[0].front().x, c.m_FirstX, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, OffsetFromWireSide,
                         ::testing::Values(WireSideCase{"NegativeIsSideOneOnTheLeft", -2.0, 2.0, 0.0},
                                           WireSideCase{"PositiveIsSideZeroOnTheRightReversed", 2.0, -2.0, 10.0}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// ---- walked-back curves -------------------------------------------------------------------------

// A straight polyline walked back stands for the polyline: outwards it gives the capsule around
// it (area 2 d L + pi d^2), with heights along it; inwards nothing.
TEST(Polygon2D3DWalkedBackOffset, OutwardIsTheBandInwardIsNothing) {
  const Curve polyline{{0, 0, 0}, {5, 0, 5}, {10, 0, 10}};
  Polygon2D3D p(std::vector<Curve>{polyline}, true, true);
  ASSERT_EQ(p._Polygon->GetNbFaces(1), 1);
  const double d = 1.0;
  std::map<int, int> map;
  Polygon2D3D band = Polygon2D3DOper::DoOffset(p, d, &map);
  const double capsule = 2 * d * 10 + std::numbers::pi * d * d;
  EXPECT_NEAR(Area(band), capsule, 0.1 * (20 + 2 * std::numbers::pi));
  EXPECT_EQ(band._Polygon->GetNbFaces(1), 1);
  for (const auto& [index, point] : band.ComputeMapVertex2DVELMathPoint())
    EXPECT_NEAR(point.z, std::clamp(point.x, 0.0, 10.0), 1e-9) << point.x << " " << point.y;
  EXPECT_FALSE(map.empty());
  Polygon2D3D inward = Polygon2D3DOper::DoOffset(p, -d, nullptr);
  EXPECT_TRUE(inward._Polygon->IsEmpty());
}

// A face beside a walked-back polyline: the face's offset and the polyline's band, each with its
// heights (the square at 1, the polyline at 2); where they overlap they are united.
TEST(Polygon2D3DWalkedBackOffset, FaceAndWalkedBackPolylineTogether) {
  const double d = 0.5;
  const double squareOffset = 16 + d * 16 + std::numbers::pi * d * d;
  const double capsule = 2 * d * 10 + std::numbers::pi * d * d;
  // The polyline runs along y = 2 from x = start to start + 10: apart from the square, or
  // entering it (the union is one face, smaller than the sum).
  for (const double start : {10.0, 2.0}) {
    const Curve square = Rectangle(0, 0, 4, 4, {1, 1, 1, 1});
    const Curve polyline{{start, 2, 2}, {start + 5, 2, 2}, {start + 10, 2, 2}};
    Polygon2D3D p(std::vector<Curve>{square, polyline}, true, true);
    ASSERT_EQ(p._Polygon->GetNbFaces(1), 2);
    std::map<int, int> map;
    Polygon2D3D r = Polygon2D3DOper::DoOffset(p, d, &map);
    const double sagBound = 0.05 * 2 * (16 + 20 + 4 * std::numbers::pi);
    if (start > 5) {
      EXPECT_EQ(r._Polygon->GetNbFaces(1), 2);
      EXPECT_NEAR(Area(r), squareOffset + capsule, sagBound);
    } else {
      EXPECT_EQ(r._Polygon->GetNbFaces(1), 1);
      EXPECT_LT(Area(r), squareOffset + capsule - 1.0);
      EXPECT_GT(Area(r), squareOffset);
    }
    for (const auto& [index, q] : r.ComputeMapVertex2DVELMathPoint()) {
      if (q.x > 5.0) {
        EXPECT_EQ(q.z, 2.0) << q.x << " " << q.y;
      }
      if (q.x < 1.4) {
        EXPECT_EQ(q.z, 1.0) << q.x << " " << q.y;
      }
    }
    EXPECT_FALSE(map.empty());
    for (const auto& [result, source] : map) EXPECT_NE(p._Polygon->GetVertex(source), nullptr);
  }
}

// A zig-zag of 60 bars, heights its walked length: each band vertex reads the height along the
// bar nearest to it (the first of equally near), checked against a scan of every bar.
TEST(Polygon2D3DWalkedBackOffset, BandHeightsFollowTheNearestBar) {
  Curve zigzag;
  double length = 0.0;
  for (int i = 0; i <= 60; ++i) {
    const VELMathPoint p(i * 1.5, (i % 2) * 2.0 + 0.1 * i, 0.0);
    if (!zigzag.empty()) length += std::hypot(p.x - zigzag.back().x, p.y - zigzag.back().y);
    zigzag.emplace_back(p.x, p.y, length);
  }
  Polygon2D3D p(std::vector<Curve>{zigzag}, true, true);
  Polygon2D3D band = Polygon2D3DOper::DoOffset(p, 0.4, nullptr);
  ASSERT_FALSE(band._Polygon->IsEmpty());
  int checked = 0;
  for (const auto& [index, q] : band.ComputeMapVertex2DVELMathPoint()) {
    double best = INFINITY, z = 0.0;
    for (std::size_t i = 0; i + 1 < zigzag.size(); ++i) {
      const VELMathPoint& a = zigzag[i];
      const VELMathPoint& b = zigzag[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      const double d = std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
      if (d < best) best = d, z = a.z + (b.z - a.z) * t;
    }
    EXPECT_LE(best, 0.4 + 0.1) << "band vertex " << index << " lies near the polyline";
    EXPECT_NEAR(q.z, z, 1e-9 * length) << index;
    ++checked;
  }
  EXPECT_GT(checked, 120);
}

TEST(Polygon2D3DWalkedBackOffset, RibbonAroundAWalkedBackWireLiesOutside) {
  // The shrink element's outer band: between the offsets at 0.5 and 1.5 of a walked-back wire.
  Curve h{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  Polygon2D3D::DoCloseLoop(h);
  Polygon2D3D n(h, true, nullptr);
  std::map<int, int> first, second;
  Polygon2D3D band = Polygon2D3DOper::DoRubban(n, -0.5, 1.5, &first, &second);
  // Capsule areas of the L (length 20) at 1.5 and 0.5, within the sag times the perimeters.
  const auto capsule = [](double r) { return 2 * r * 20 + std::numbers::pi * r * r; };
  EXPECT_NEAR(Area(band), capsule(1.5) - capsule(0.5), 0.1 * 2 * (40 + 2 * std::numbers::pi * 2));
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(second.empty());
}

// ---- ribbons ---------------------------------------------------------------------------------------

TEST(Polygon2D3DRubban, TinyInsideFaceIsNotSubtracted) {
  // Inside offsets by 0.1: the large square keeps a 9.8 side, the small one (side 0.2707) keeps an
  // area of 0.005, below the 0.01 threshold: its outside offset stays whole.
  const double side = 0.2 + std::sqrt(0.005);
  const Curve large = Rectangle(0, 0, 10, 10, {0, 0, 0, 0});
  const Curve small = Rectangle(20, 20, 20 + side, 20 + side, {0, 0, 0, 0});
  Polygon2D3D p(std::vector<Curve>{large, small}, true, false);
  Polygon2D3D inside = Polygon2D3DOper::DoOffset(p, -0.1, nullptr);
  ASSERT_EQ(inside._Polygon->GetNbFaces(1), 2);
  Polygon2D3D outside = Polygon2D3DOper::DoOffset(p, 0.2, nullptr);
  Polygon2D3D r = Polygon2D3DOper::DoRubban(p, 0.1, 0.2, nullptr, nullptr);
  EXPECT_NEAR(Area(r), Area(outside) - 9.8 * 9.8, 1e-6);
  const VELPolyPointInPolygonOper2D inside2D{VELPolyExactArithmetic()};
  EXPECT_EQ(inside2D.IsInsidePolygon(VELMathPoint2D(20 + side / 2, 20 + side / 2), *r._Polygon), 1)
      << "the small face keeps its centre";
  EXPECT_EQ(inside2D.IsInsidePolygon(VELMathPoint2D(5, 5), *r._Polygon), -1) << "the large face is hollowed";
}

TEST(Polygon2D3DRubban, FromWireBandHasTheSidesAreaAndNoHeight) {
  Polygon2D3D p(Curve{{0, 0, 4}, {10, 0, 4}}, false, nullptr);
  Polygon2D3D r = Polygon2D3DOper::DoRubbanFromWire(p, 1.0, 2.0);
  EXPECT_NEAR(Area(r), 10 * 3.0, 1e-6);
  EXPECT_EQ(r._Polygon->GetNbFaces(1), 1);
  for (const auto& [index, point] : r.ComputeMapVertex2DVELMathPoint()) EXPECT_EQ(point.z, 0.0);
}

// A side without a chain gave an out-of-range read; now the ribbon is empty.
TEST(Polygon2D3DRubban, FromWireWithoutAChainIsEmpty) {
  Polygon2D3D face = RectanglePolygon(0, 0, 1, 1, {0, 0, 0, 0});  // no wire: no chain on either side
  Polygon2D3D r = Polygon2D3DOper::DoRubbanFromWire(face, 1.0, 1.0);
  ASSERT_TRUE(r._Polygon);
  EXPECT_TRUE(r._Polygon->IsEmpty());
}

// ---- translation -------------------------------------------------------------------------------

TEST(Polygon2D3DTranslate, MovesEveryVertexAndRaisesEveryHeight) {
  Polygon2D3D p(std::vector<Curve>{Rectangle(0, 0, 1, 1, {1, 2, 3, 4}), Curve{{5, 5, 7}, {6, 5, 8}}}, false, false);
  std::map<int, int> map{{0, 77}};
  Polygon2D3D r = Polygon2D3DOper::DoTranslate(p, VELMathVector(1, 2, 3), &map);
  EXPECT_EQ(map.size(), 6u);
  EXPECT_EQ(map[0], 77) << "an index already present keeps its value";
  const auto source = p.ComputeMapVertex2DVELMathPoint();
  for (const auto& [copy, point] : r.ComputeMapVertex2DVELMathPoint()) {
    ASSERT_EQ(source.size(), 6u);
    bool found = false;
    for (const auto& [index, s] : source)
      found = found || (point == VELMathPoint(s.x + 1, s.y + 2, s.z + 3));
    EXPECT_TRUE(found) << copy;
  }
  EXPECT_EQ(HeightAt(p, 0, 0), 1.0) << "the source is not moved";
}

// ---- border-to-border triangulation --------------------------------------------------------------

struct FlipCase {
  const char* m_Sides;  // side of a, b, c, d: F first, S second
  int m_Answer;
};

class FlipTable : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlipTable, Answer) {
  const FlipCase& c = GetParam();
  VELPolyPolygon2D polygon;
  std::vector<VELPolyVertex2D*> v(4);
  for (int k = 0; k < 4; ++k) polygon.AddVertex(VELMathPoint2D(k, k * k), v[k]);
  Polygon2D3DOper::RubbanSides_st sides;
  for (int k = 0; k < 4; ++k) (c.m_Sides[k] == 'F' ? sides._First : sides._Second).insert(v[k]->GetIndex());
  EXPECT_EQ(Polygon2D3DOper::internal::FlipBarBetweenSides(&sides, v[0], v[1], v[2], v[3]), c.m_Answer);
}

INSTANTIATE_TEST_SUITE_P(Table, FlipTable,
                         ::testing::Values(FlipCase{"FFFF", -1}, FlipCase{"FFFS", 1}, FlipCase{"FFSF", 1},
                                           FlipCase{"FFSS", -1}, FlipCase{"FSFF", 0}, FlipCase{"FSFS", -1},
                                           FlipCase{"FSSF", -1}, FlipCase{"FSSS", 0}, FlipCase{"SSSS", -1},
                                           FlipCase{"SSSF", 1}, FlipCase{"SSFS", 1}, FlipCase{"SSFF", -1},
                                           FlipCase{"SFSS", 0}, FlipCase{"SFSF", -1}, FlipCase{"SFFS", -1},
                                           FlipCase{"SFFF", 0}),
                         [](const auto& info) { return std::string(info.param.m_Sides); });

// The ribbon between two offsets of a square, triangulated border to border: the flips leave
// fewer triangles with all three corners on one side than the plain Delaunay triangulation
// (at round corners some remain: the quadrilateral there is not convex), and keep the area.
namespace {

int CountOneSidedTriangles(Polygon2D3D& ioBand, const Polygon2D3DOper::RubbanSides_st& iSides) {
  int oneSided = 0;
  VELPolyFaceIter2D faces(*ioBand._Polygon, 1);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    VELPolyVertex2D *a, *b, *c;
    if (VELPolyPolygonTools2D::GetTriangularFace(face, a, b, c) != S_OK) return -1;
    const std::size_t nbFirst = iSides._First.count(a->GetIndex()) + iSides._First.count(b->GetIndex()) +
                                iSides._First.count(c->GetIndex());
    if (nbFirst == 0 || nbFirst == 3) ++oneSided;
  }
  return oneSided;
}

}  // namespace

TEST(Polygon2D3DTriangulate, RibbonFlipsTowardsTrianglesSpanningBothSides) {
  // A strip whose second side bulges outwards in many points over a first side of two: plain
  // Delaunay cuts ears off the bulge (triangles of three second-side corners).
  Curve strip{{0, -10, 0}, {10, -10, 0}};
  for (int k = 0; k <= 10; ++k) {
    const double x = 10.0 - k;
    strip.emplace_back(x, 3.0 * std::sin(std::numbers::pi * x / 10.0), 1.0);
  }
  strip.push_back(strip.front());
  Polygon2D3D band(strip, false, nullptr);
  Polygon2D3DOper::RubbanSides_st sides;
  for (const auto& [index, point] : band.ComputeMapVertex2DVELMathPoint())
    (point.y == -10.0 ? sides._First : sides._Second).insert(index);
  const double area = Area(band);
  Polygon2D3D plain = band.Clone(nullptr);
  Polygon2D3D flipped = band.Clone(nullptr);
  // A clone numbers its vertices as the source does (copied in order into a fresh polygon).
  Polygon2D3DOper::RubbanSides_st none;
  Polygon2D3DOper::internal::TriangulateBorderToBorder(plain, none);
  Polygon2D3DOper::internal::TriangulateBorderToBorder(flipped, sides);
  EXPECT_NEAR(Area(flipped), area, 1e-9 * area);
  const int before = CountOneSidedTriangles(plain, sides);
  const int after = CountOneSidedTriangles(flipped, sides);
  ASSERT_GE(after, 0) << "every face is a triangle";
  EXPECT_GT(before, 0);
  EXPECT_LT(after, before);
}

// ---- meshing -------------------------------------------------------------------------------------

TEST(Polygon2D3DMake3D, TriangulatedSquareGivesFourVerticesAndTwoTriangles) {
  Polygon2D3D p = RectanglePolygon(0, 0, 1, 1, {1, 2, 3, 4});
  Polygon2D3DOper::RubbanSides_st none;
  Polygon2D3DOper::internal::TriangulateBorderToBorder(p, none);
  ASSERT_EQ(p._Polygon->GetNbFaces(1), 2);
  std::map<int, int> map;
  rpl::SharedPtr<VELIPolyMesh> mesh = Polygon2D3DOper::internal::make3D(p, map, true);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  ASSERT_EQ(map.size(), 4u);
  for (const auto& [vertex, id] : map) {
    VELMathPoint position;
    ASSERT_EQ(mesh->GetVertexPosition(id, position), S_OK);
    EXPECT_EQ(position.z, p.GetZ(vertex));
  }
}

TEST(Polygon2D3DMake3D, UntriangulatedInputIsMeshedThroughAClone) {
  Polygon2D3D p = RectanglePolygon(0, 0, 2, 1, {0, 1, 2, 3});
  std::map<int, int> map;
  rpl::SharedPtr<VELIPolyMesh> mesh = Polygon2D3DOper::internal::make3D(p, map, false);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(p._Polygon->GetNbFaces(1), 1) << "the input stays untriangulated";
}

// A face that is not a triangle read unset vertex ids; now it is skipped with a warning.
TEST(Polygon2D3DMake3D, NonTriangleFaceIsSkipped) {
  VELRPLOutputCapture capture;
  Polygon2D3D p(std::vector<Curve>{Rectangle(0, 0, 1, 1, {0, 0, 0, 0}),
                                   Curve{{5, 0, 1}, {6, 0, 1}, {5, 1, 1}, {5, 0, 1}}},
                false, false);
  std::map<int, int> map;
  rpl::SharedPtr<VELIPolyMesh> mesh = Polygon2D3DOper::internal::make3D(p, map, true);
  EXPECT_EQ(mesh->GetNbTriangles(), 1);
  EXPECT_EQ(mesh->GetNbVertices(), 3);
  EXPECT_NE(capture.GetText().find("Skipped 1 faces that are not triangles"), std::string::npos);
}

// KeepBiggestFace: the largest face stays (the first of equal ones), with its loops and vertices;
// everything else goes, and loops of the kept face smaller than 0.001 across go too.
struct KeepCase {
  const char* m_Name;
  std::vector<Curve> m_Faces;
  bool m_WithWire;
  bool m_WithTinyHole;
  double m_Area;
  VELMathPoint2D m_KeptCorner;  // a corner of the face that must stay
  int m_Vertices;
};

class KeepBiggestFaceTable : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepBiggestFaceTable, KeepsTheLargest) {
  const KeepCase& c = GetParam();
  Polygon2D3D p(c.m_Faces, false, false);
  if (c.m_WithWire) {
    VELPolyBuildSimpleWireOper2D wire(p._Polygon.get());
    wire.Run(std::vector<VELMathPoint2D>{{30, 30}, {31, 31}});
  }
  if (c.m_WithTinyHole) {
    // A hole of 0.0005 across inside the first face.
    VELPolyFaceIter2D faces(*p._Polygon, 1);
    std::vector<VELPolyVertex2D*> hole(3);
    p._Polygon->AddVertex({0.5, 0.5}, hole[0]);
    p._Polygon->AddVertex({0.5005, 0.5}, hole[1]);
    p._Polygon->AddVertex({0.5, 0.5005}, hole[2]);
    VELPolyLoop2D* loop = nullptr;
    ASSERT_EQ(p._Polygon->AddLoop(hole, loop), S_OK);
    ASSERT_EQ(p._Polygon->FaceAddLoop(faces.Current(), loop), S_OK);
  }
  Polygon2D3DOper::KeepBiggestFace(p);
  EXPECT_EQ(p._Polygon->GetNbFaces(0), std::min<int>(1, static_cast<int>(c.m_Faces.size())));
  EXPECT_EQ(p._Polygon->GetNbWires(), c.m_Faces.size() < 2 && c.m_WithWire ? 1 : 0);
  EXPECT_EQ(p._Polygon->GetNbVertices(), c.m_Vertices);
  EXPECT_EQ(p._Polygon->GetNbLoops(), p._Polygon->GetNbFaces(0));
  EXPECT_NEAR(Area(p), c.m_Area, 1e-12);
  EXPECT_FALSE(std::isnan(HeightAt(p, c.m_KeptCorner.x, c.m_KeptCorner.y)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeepBiggestFaceTable,
    ::testing::Values(
        KeepCase{"OneFaceUnchanged", {Rectangle(0, 0, 1, 1, {0, 0, 0, 0})}, true, false, 1.0, {0, 0}, 6},
        KeepCase{"LargestOfThree",
                 {Rectangle(0, 0, 1, 1, {0, 0, 0, 0}), Rectangle(5, 5, 8, 8, {1, 1, 1, 1}), Rectangle(10, 0, 12, 1, {0, 0, 0, 0})},
                 true, false, 9.0, {5, 5}, 4},
        KeepCase{"TieKeepsTheFirst", {Rectangle(0, 0, 2, 1, {0, 0, 0, 0}), Rectangle(5, 5, 6, 7, {1, 1, 1, 1})}, false,
                 false, 2.0, {0, 0}, 4},
        // The first face is the largest and holds the tiny hole: the hole goes with its vertices.
        KeepCase{"TinyHoleOfTheKeptFaceRemoved", {Rectangle(0, 0, 2, 2, {0, 0, 0, 0}), Rectangle(5, 5, 6, 6, {1, 1, 1, 1})},
                 false, true, 4.0, {0, 0}, 4}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// The tiny-face removal of DoRubban needs several inside faces: a lone tiny inside face is kept.
TEST(Polygon2D3DRubban, LoneTinyInsideFaceIsSubtracted) {
  const double side = 0.2 + std::sqrt(0.005);
  Polygon2D3D p = RectanglePolygon(0, 0, side, side, {0, 0, 0, 0});
  Polygon2D3D outside = Polygon2D3DOper::DoOffset(p, 0.2, nullptr);
  Polygon2D3D r = Polygon2D3DOper::DoRubban(p, 0.1, 0.2, nullptr, nullptr);
  EXPECT_NEAR(Area(r), Area(outside) - 0.005, 1e-6);
}

TEST(Polygon2D3DRubban, OneMapForBothSidesEndsWithTheInsideMap) {
  Polygon2D3D p = RectanglePolygon(0, 0, 10, 10, {0, 0, 0, 0});
  std::map<int, int> inside, outside, both;
  Polygon2D3DOper::DoRubban(p, 1.0, 1.0, &inside, &outside);
  Polygon2D3DOper::DoRubban(p, 1.0, 1.0, &both, &both);
  EXPECT_EQ(both, inside);
  EXPECT_NE(inside, outside);
}

TEST(Polygon2D3DKeepBiggestFace, KeepsTheLargestFace) {
  Polygon2D3D p(std::vector<Curve>{Rectangle(0, 0, 1, 1, {0, 0, 0, 0}), Rectangle(5, 5, 8, 8, {1, 1, 1, 1}),
                                   Rectangle(10, 0, 12, 1, {0, 0, 0, 0})},
                false, false);
  Polygon2D3DOper::KeepBiggestFace(p);
  EXPECT_EQ(p._Polygon->GetNbFaces(0), 1);
  EXPECT_EQ(p._Polygon->GetNbVertices(), 4);
  EXPECT_NEAR(Area(p), 9.0, 1e-12);
}
