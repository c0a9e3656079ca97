#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "StockTestSupport.h"
#include "VELTORSPowderBedLayerUnion.h"
#include "VELTORSPowderBedTrajectorySweeper.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"

using vel::stocktest::ToleranceSettings;
using Sweeper = VELTORSPowderBedTrajectorySweeper;

namespace {

constexpr double kPi = std::numbers::pi;

rpl::SharedPtr<VELTORPowderBedTrajectory> Trajectory(int iType, std::vector<VELMathPoint2D> iPoints,
                                                    const VELMathPoint& iOrigin = VELMathPoint(0, 0, 0)) {
  const VELMathPlane plane(iOrigin, VELMathVector(1, 0, 0), VELMathVector(0, 1, 0));
  return rpl::MakeShared<VELTORPowderBedTrajectory>(plane, iType, std::move(iPoints), 7u);
}

// Area of a capsule of length L and radius R: the exact swept area of one segment.
double CapsuleArea(double iLength, double iRadius) { return 2.0 * iRadius * iLength + kPi * iRadius * iRadius; }

// Chords lie inside the true arcs: the polygon loses at most sag times the arcs' length.
void ExpectSweptArea(const VELPolyPolygon2D& iPolygon, double iExact, double iArcLength, double iSag, const char* iName) {
  const double area = Poly::GetArea(iPolygon);
  EXPECT_LE(area, iExact * (1 + 1e-12)) << iName;
  EXPECT_GE(area, iExact - iArcLength * iSag) << iName;
}

}  // namespace

TEST(StockSweep, ContourOfTwoPointsIsOneCapsule) {
  const VELTORPBLaserTool tool(0.5, -0.05, 0.0);
  const double sag = 0.001;
  // Points relative to the plane origin (10, 20).
  const auto trajectory = Trajectory(0, {{0, 0}, {3, 4}}, VELMathPoint(10, 20, 0.3));
  Sweeper::PolygonOwner polygon;
  ASSERT_EQ(Sweeper(ToleranceSettings(sag)).SweepToPolygon(*trajectory, &tool, polygon), eKIBNoError);
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
  EXPECT_EQ(polygon->GetNbFaces(1), 1);
  ExpectSweptArea(*polygon, CapsuleArea(5.0, 0.5), 2 * kPi * 0.5, sag, "capsule");
  VELMathBox2D box;
  Poly::ComputeBoundingBox(*polygon, box);
  // The end discs reach x = 9.5 and y = 24.5; their chords' vertices lie on them, within the sag.
  EXPECT_LE(box.GetLow().x, 9.5 + sag);
  EXPECT_GE(box.GetLow().x, 9.5 - 1e-12);
  EXPECT_GE(box.GetHigh().y, 24.5 - sag);
  EXPECT_LE(box.GetHigh().y, 24.5 + 1e-12);
}

TEST(StockSweep, ContourPolylineIsTheUnionOfItsCapsules) {
  const VELTORPBLaserTool tool(0.25, -0.05, 0.0);
  // An L of two legs (lengths 4 and 3) meeting at a right angle.
  const auto trajectory = Trajectory(0, {{0, 0}, {4, 0}, {4, 3}});
  Sweeper::PolygonOwner polygon;
  ASSERT_EQ(Sweeper(ToleranceSettings(0.0005)).SweepToPolygon(*trajectory, &tool, polygon), eKIBNoError);
  ASSERT_NE(polygon, nullptr);
  const double r = 0.25;
  // |C1 u C2| = |C1| + |C2| - |C1 n C2|; the two capsules share the disc at the corner and,
  // beyond it, the r x r square inside the corner.
  const double intersection = kPi * r * r + r * r - kPi * r * r / 4.0;
  const double exact = CapsuleArea(4, r) + CapsuleArea(3, r) - intersection;
  ExpectSweptArea(*polygon, exact, 3 * kPi * r, 0.0005, "L");
}

TEST(StockSweep, HatchPairsAndUnpairedPoint) {
  const VELTORPBLaserTool tool(0.1, -0.05, 0.0);
  const std::vector<VELMathPoint2D> four = {{0, 0}, {2, 0}, {0, 1}, {2, 1}};
  std::vector<VELMathPoint2D> five = four;
  five.push_back({5, 5});
  for (const auto& points : {four, five}) {
    VELRPLOutputCapture capture;
    Sweeper::PolygonOwner polygon;
    ASSERT_EQ(Sweeper(ToleranceSettings(0.001)).SweepToPolygon(*Trajectory(1, points), &tool, polygon),
              eKIBNoError);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetNbFaces(1), 2);  // two separate capsules, the fifth point ignored
    ExpectSweptArea(*polygon, 2 * CapsuleArea(2, 0.1), 2 * 2 * kPi * 0.1, 0.001, "hatch");
    const bool warned = capture.GetText().find("unpaired last point is ignored") != std::string::npos;
    EXPECT_EQ(warned, points.size() == 5);
  }
}

TEST(StockSweep, ErrorCodes) {
  const VELTORPBLaserTool laser(0.1, -0.05, 0.0);
  const VELTORPBLaserTool zeroRadius(0.0, -0.05, 0.0);
  const VELTORPBLaserTool nanRadius(std::nan(""), -0.05, 0.0);
  const std::vector<VELMathPoint2D> segment = {{0, 0}, {1, 0}};
  struct Case {
    const char* name;
    int type;
    std::vector<VELMathPoint2D> points;
    const VELTORPBLaserTool* tool;
    double tolerance;
    VELKIBErrorTypes code;
    const char* line;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"no tool", 0, segment, nullptr, 0.001, eKIBNullObject, ""},
      {"one point", 0, {{0, 0}}, &laser, 0.001, eKIBTooFewPoints, "Not enough points in trajectory"},
      {"no point", 1, {}, &laser, 0.001, eKIBTooFewPoints, "Not enough points in trajectory"},
      {"unsupported type", 4, segment, &laser, 0.001, eKIBOffsetFailed, "Uusupported Trajectory Type\n"},
      {"zero radius", 0, segment, &zeroRadius, 0.001, eKIBOffsetFailed, ""},
      {"NaN radius", 0, segment, &nanRadius, 0.001, eKIBOffsetFailed, ""},
      {"NaN tolerance", 0, segment, &laser, nan, eKIBOffsetFailed, ""},
      {"NaN point of a hatch", 1, {{0, 0}, {nan, 0}}, &laser, 0.001, eKIBOffsetFailed, "VELMfg::Compute Err"},
  };
  for (const Case& c : cases) {
    VELRPLOutputCapture capture;
    Sweeper::PolygonOwner polygon = std::make_unique<VELPolyPolygon2D>();
    EXPECT_EQ(Sweeper(ToleranceSettings(c.tolerance)).SweepToPolygon(*Trajectory(c.type, c.points), c.tool,
                                                 polygon),
              c.code)
        << c.name;
    EXPECT_EQ(polygon, nullptr) << c.name;
    EXPECT_NE(capture.GetText().find(c.line), std::string::npos) << c.name << ": " << capture.GetText();
  }
  // A sag of 0 in tolerance mode cannot cut the end arcs: the offsets' runtime error passes.
  Sweeper::PolygonOwner polygon;
  EXPECT_THROW(Sweeper(ToleranceSettings(0.0)).SweepToPolygon(*Trajectory(0, segment), &laser, polygon),
               std::runtime_error);
}

// Mode 0: sag = (1 - cos(pi / N)) R; a tolerance above R is clamped to R.
TEST(StockSweep, SagFromTheSettings) {
  const VELTORPBLaserTool tool(1.0, -0.05, 0.0);
  const auto segment = Trajectory(0, {{0, 0}, {2, 0}});
  VELKIBMoveToolSettings byPoints;
  byPoints.SetDiscretizationMode(0);
  byPoints.SetNbPointsOnCircle(8);
  const double sag8 = 1.0 - std::cos(kPi / 8);
  Sweeper::PolygonOwner polygon;
  ASSERT_EQ(Sweeper(byPoints).SweepToPolygon(*segment, &tool, polygon), eKIBNoError);
  // Each half circle is cut into ceil((pi / 2) / acos(1 - sag)) = 4 chords: 8 vertices of arcs
  // plus nothing else (the flanks join the arcs' ends).
  EXPECT_EQ(polygon->GetNbVertices(), 10);
  ExpectSweptArea(*polygon, CapsuleArea(2, 1), 2 * kPi, sag8, "8 points");
  // Tolerance 5 > R: sag R, each half circle becomes the minimum of 2 chords.
  ASSERT_EQ(Sweeper(ToleranceSettings(5.0)).SweepToPolygon(*segment, &tool, polygon), eKIBNoError);
  EXPECT_EQ(polygon->GetNbVertices(), 6);
}

// The layer step sweeps straight into regions, without the discretised zones: every sweep must
// give the region of the polygon that ComputeSweepOnTrajectory_MFG makes from those zones, point
// for point. The cases alternate radii and sags, so the rotation table kept between arcs is
// rebuilt and reused in every order.
TEST(StockSweep, RegionOfTheLayerStepIsTheRegionOfTheSweepPolygon) {
  const VELTORPBLaserTool thin(0.05, -0.05, 0.0), wide(0.3, -0.05, 0.0);
  VELKIBMoveToolSettings byPoints;
  byPoints.SetDiscretizationMode(0);
  byPoints.SetNbPointsOnCircle(7);
  const VELKIBMoveToolSettings fine = ToleranceSettings(0.0005), medium = ToleranceSettings(0.001),
                               coarse = ToleranceSettings(0.002), aboveRadius = ToleranceSettings(1.0);
  struct Case {
    const char* name;
    int type;
    std::vector<VELMathPoint2D> points;
    const VELTORPBLaserTool* tool;
    const VELKIBMoveToolSettings* settings;
  };
  const Case cases[] = {
      {"capsule", 0, {{0, 0}, {2, 0.5}}, &thin, &fine},
      {"capsule, wide tool", 0, {{0, 0}, {2, 0.5}}, &wide, &fine},
      {"capsule, 7 points on a circle", 0, {{-1, 3}, {-1, 1}}, &wide, &byPoints},
      {"capsule, sag above the radius", 0, {{0, 0}, {1, 1}}, &thin, &aboveRadius},
      {"disc", 0, {{1, 1}, {1, 1}}, &wide, &medium},
      {"polyline with a sharp turn", 0, {{0, 0}, {2, 0}, {0.2, 0.3}, {1, 2}}, &wide, &coarse},
      {"closed square: a zone with a hole", 0, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, &wide, &medium},
      {"hatch of three pairs", 1, {{0, 0}, {3, 0}, {3, 0.4}, {0, 0.4}, {0, 0.8}, {0.5, 0.9}}, &thin, &fine},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const Case& c = cases[pass == 0 ? k : std::size(cases) - 1 - k];
      const auto trajectory = Trajectory(c.type, c.points, VELMathPoint(0.5, -0.25, 0.0));
      Sweeper::PolygonOwner polygon;
      ASSERT_EQ(Sweeper(*c.settings).SweepToPolygon(*trajectory, c.tool, polygon), eKIBNoError) << c.name;
      const vel::boolean2d::Region2D expected = VELTORSPowderBedLayerUnion::BuildRegion(*polygon);
      vel::boolean2d::Region2D region;
      ASSERT_EQ(Sweeper(*c.settings).SweepToRegion(*trajectory, c.tool, region), eKIBNoError) << c.name;
      ASSERT_FALSE(region.m_Faces.empty()) << c.name;
      EXPECT_EQ(region.m_Faces, expected.m_Faces) << c.name;
      ASSERT_EQ(region.m_Points.size(), expected.m_Points.size()) << c.name;
      for (std::size_t i = 0; i < region.m_Points.size(); ++i)
        EXPECT_TRUE(region.m_Points[i] == expected.m_Points[i]) << c.name << " point " << i;
    }
  }
  // An arc that must be cut with sag 0 throws on both roads.
  vel::boolean2d::Region2D region;
  EXPECT_THROW(Sweeper(ToleranceSettings(0.0)).SweepToRegion(*Trajectory(0, {{0, 0}, {1, 0}}), &thin, region),
               std::runtime_error);
}

TEST(StockCircle, NumberOfPoints) {
  struct Case {
    double tolerance, radius;
    VELKIBErrorTypes code;
    int points;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {0.01, 1.0, eKIBNoError, static_cast<int>(std::ceil(kPi / std::acos(0.99)))},
      {1.0, 1.0, eKIBNoError, 2},
      {2.0, 1.0, eKIBGeometryFailed, 0},  // x = -1
      {3.0, 1.0, eKIBGeometryFailed, 0},
      {0.0, 1.0, eKIBGeometryFailed, 0},  // x = 1
      {nan, 1.0, eKIBGeometryFailed, 0},
      {0.01, nan, eKIBGeometryFailed, 0},
      {1e-300, 1.0, eKIBGeometryFailed, 0},  // x rounds to 1
  };
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(Sweeper(ToleranceSettings(c.tolerance)).ComputeNbPointsOnCircle(c.radius, n), c.code)
        << c.tolerance << " " << c.radius;
    if (c.code == eKIBNoError) {
      EXPECT_EQ(n, c.points);
    }
  }
}

TEST(StockCircle, DiscretizeCircle) {
  struct Case {
    const char* name;
    int mode, points;
    double tolerance;
    VELKIBErrorTypes code;
    int expected;
  };
  const Case cases[] = {
      {"5 points raised to 6", 0, 5, 0.0, eKIBNoError, 6},
      {"8 points", 0, 8, 0.0, eKIBNoError, 8},
      {"2 points", 0, 2, 0.0, eKIBGeometryFailed, 0},
      {"negative count", 0, -4, 0.0, eKIBGeometryFailed, 0},
      {"tolerance 0.01", 1, 0, 0.01, eKIBNoError, 32},  // ceil(pi / acos(0.995)) = 32
      {"tolerance 2R", 1, 0, 4.0, eKIBGeometryFailed, 0},
      {"tolerance 0", 1, 0, 0.0, eKIBGeometryFailed, 0},
  };
  for (const Case& c : cases) {
    VELKIBMoveToolSettings settings;
    settings.SetDiscretizationMode(c.mode);
    settings.SetNbPointsOnCircle(c.points);
    settings.SetDiscretizationTolerance(c.tolerance);
    Sweeper::PolygonOwner polygon;
    std::vector<VELMathPoint2D> points;
    EXPECT_EQ(Sweeper(settings).DiscretizeCircle(VELMathPoint2D(1, 2), 2.0, polygon, points), c.code) << c.name;
    if (c.code != eKIBNoError) {
      EXPECT_EQ(polygon, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(polygon, nullptr) << c.name;
    EXPECT_EQ(polygon->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
    ASSERT_EQ(static_cast<int>(points.size()), c.expected) << c.name;
    EXPECT_EQ(polygon->GetNbVertices(), c.expected) << c.name;
    EXPECT_EQ(polygon->GetNbFaces(1), 1);
    for (const VELMathPoint2D& p : points) EXPECT_NEAR(p.DistanceTo(VELMathPoint2D(1, 2)), 2.0, 1e-12);
    EXPECT_EQ(points[0], VELMathPoint2D(3, 2));
  }
}
