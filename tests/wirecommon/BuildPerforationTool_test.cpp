/*
 * Checks a tool that cuts perforations through a surface: a 2D loop is carried onto the surface by
 * a projector, then extruded to both sides of it into a closed solid. FromLoop2D turns the loop
 * and projector into a 3D curve and its plane, and Run extrudes that pair by the thicknesses set
 * beforehand with SetThickness. Results are judged by volume, bounding box and solid validity, so
 * the tests don't depend on how the body is meshed. A tool that can't be built comes back as a
 * body without faces, not as null. Split, which cuts a long loop into overlapping windows along x,
 * is tested on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PerforationFixtures.h"
#include "VELTORBuildPerforationTool.h"
#include "testing/FailureInjection.h"

using VELTORWireSupportCommon::PerforationProjector;
using VELTORWireSupportCommon::VELTORBuildPerforationTool;
using namespace perforation_fixtures;

namespace {

// The frame is the plane z = 0, normal +z.
PerforationProjector FlatProjector() {
  return [](const VELMathPoint2D& p) { return std::make_pair(VELMathPoint(p.x, p.y, 0.0), VELMathVector(0, 0, 1)); };
}

// Corners run counter-clockwise from the lower left, and the first one isn't repeated, so the loop
// is open and has exactly four points.
std::vector<VELMathPoint2D> Square(double iX0, double iY0, double iSide) {
  return {{iX0, iY0}, {iX0 + iSide, iY0}, {iX0 + iSide, iY0 + iSide}, {iX0, iY0 + iSide}};
}

// The tolerance is absolute, which suits the unit directions and small offsets compared here.
bool Near(const VELMathVector& a, const VELMathVector& b) { return (a - b).Norm() < 1e-12; }

// Clearing after each test keeps an injected failure from reaching the next one, even when an
// ASSERT leaves the test body early.
class BuildPerforationToolTest : public ::testing::Test {
protected:
  void TearDown() override { vel::testing::ClearFailures(); }
};

TEST_F(BuildPerforationToolTest, SquareLoopGivesClosedToolAcrossThePlane) {
  auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(Square(0, 0, 2), FlatProjector());
  ASSERT_EQ(curve.size(), 4u);
  // The origin is the centre of the projected square, (0 + 2) / 2 = 1 in x and y, not its first
  // corner.
  EXPECT_TRUE(Near(plane.GetOrigin() - VELMathPoint(0, 0, 0), VELMathVector(1, 1, 0)));
  EXPECT_TRUE(Near(plane.GetSecondDirection(), VELMathVector(0, 1, 0)));
  // The first direction completes the frame as second x normal: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
  EXPECT_TRUE(Near(plane.GetFirstDirection(), VELMathVector(1, 0, 0)));
  EXPECT_TRUE(Near(plane.GetNormal(), VELMathVector(0, 0, 1)));

  VELTORBuildPerforationTool builder;
  builder.SetThickness(1.0, 2.0);
  rpl::SharedPtr<VELPolyBody> tool = builder.Run(curve, plane);
  ASSERT_TRUE(tool);
  ASSERT_GT(tool->GetNbFaces(), 0);
  EXPECT_TRUE(Poly::IsSolid(*tool));
  EXPECT_TRUE(IsValidSolid(*tool));
  VELMathBox box;
  tool->GetBoundingBox(box);
  // Each thickness is lengthened by a tenth: 1.0 gives 1.1 on the normal's side and 2.0 gives -2.2
  // on the other. Unequal values show which argument belongs to which side.
  EXPECT_NEAR(box.GetHigh().z, 1.1, 1e-9);
  EXPECT_NEAR(box.GetLow().z, -2.2, 1e-9);
  // Only the depth is enlarged; across the plane the tool keeps the loop's own extent, 0 to 2.
  EXPECT_NEAR(box.GetLow().x, 0.0, 1e-9);
  EXPECT_NEAR(box.GetHigh().y, 2.0, 1e-9);
  EXPECT_NEAR(BodyVolume(*tool), 4.0 * 1.1 * (1.0 + 2.0), 1e-9);
}

TEST_F(BuildPerforationToolTest, ToolOnATiltedFaceStraddlesThatFace) {
  // The face x + z = 10 seen through (u, v) -> (u, v, 10 - u); its normal (1, 0, 1) / sqrt 2.
  const double s = 1.0 / std::sqrt(2.0);
  PerforationProjector tilted = [s](const VELMathPoint2D& p) {
    return std::make_pair(VELMathPoint(p.x, p.y, 10.0 - p.x), VELMathVector(s, 0, s));
  };
  auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(Square(2, 3, 1), tilted);
  VELTORBuildPerforationTool builder;
  // With the added tenth the tool is 1.1 x (0.5 + 0.5) = 1.1 deep in total, measured along the
  // tilted normal.
  builder.SetThickness(0.5, 0.5);
  rpl::SharedPtr<VELPolyBody> tool = builder.Run(curve, plane);
  ASSERT_GT(tool->GetNbFaces(), 0);
  EXPECT_TRUE(IsValidSolid(*tool));
  // The loop's image is a rectangle of sides sqrt 2 and 1 on the face, extruded by 1.1 on both sides.
  EXPECT_NEAR(BodyVolume(*tool), std::sqrt(2.0) * 1.0 * 1.1, 1e-9);
}

TEST_F(BuildPerforationToolTest, ClosedCurveGivesTheSameToolAsOpenCurve) {
  auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(Square(0, 0, 2), FlatProjector());
  std::vector<VELMathPoint> closed = curve;
  closed.push_back(closed.front());
  VELTORBuildPerforationTool builder;
  builder.SetThickness(1.0, 1.0);
  rpl::SharedPtr<VELPolyBody> open = builder.Run(curve, plane);
  rpl::SharedPtr<VELPolyBody> shut = builder.Run(closed, plane);
  ASSERT_GT(shut->GetNbFaces(), 0);
  EXPECT_TRUE(IsValidSolid(*shut));
  // Equal triangle counts show that the repeated end point adds no sliver faces, which the volume
  // alone would not reveal.
  EXPECT_EQ(TriangleCount(*shut), TriangleCount(*open));
  EXPECT_NEAR(BodyVolume(*shut), BodyVolume(*open), 1e-12);
}

// Projectors whose v direction gives no usable U: the plane still has the face's normal and
// two directions across it.
TEST_F(BuildPerforationToolTest, PlaneWithoutUsableVDirectionTakesAnyDirectionAcrossTheNormal) {
  struct Case {
    const char* name;
    PerforationProjector projector;
  };
  const Case cases[] = {
      {"v maps to nothing", [](const VELMathPoint2D& p) {
         // p.y is dropped, so moving along v leaves the point where it is and yields a zero
         // vector.
         return std::make_pair(VELMathPoint(p.x, 0.0, 0.0), VELMathVector(0, 0, 1));
       }},
      {"v runs along the normal", [](const VELMathPoint2D& p) {
         // v moves the point along z, which is also the normal, so nothing is left of it once its
         // normal part is removed.
         return std::make_pair(VELMathPoint(p.x, 0.0, p.y), VELMathVector(0, 0, 1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(Square(0, 0, 2), c.projector);
    ASSERT_FALSE(plane.IsDegenerate());
    EXPECT_TRUE(Near(plane.GetNormal(), VELMathVector(0, 0, 1)));
    // The direction itself is left open; only unit length and a right angle to the normal are
    // required.
    EXPECT_NEAR(plane.GetSecondDirection().Norm(), 1.0, 1e-12);
    EXPECT_NEAR(plane.GetSecondDirection() * VELMathVector(0, 0, 1), 0.0, 1e-12);
  }
}

TEST_F(BuildPerforationToolTest, UnbuildableToolIsAnEmptyBody) {
  auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(Square(0, 0, 2), FlatProjector());
  VELTORBuildPerforationTool builder;
  builder.SetThickness(1.0, 1.0);
  struct Case {
    const char* name;
    const char* seam;
    int count;
  };
  // The check fails on the tool and on its repair; the volume build's stitch fails and gives no body.
  const Case cases[] = {{"tool stays invalid", "VELPolyBodyGeoChecker::FullCheck", 2},
                        {"volume build gives nothing", "VELPolyBodyJoinDecimateBuilder::Run", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each case has its own injection, while the same builder
    // serves all of them.
    vel::testing::ScopedFailures failures(c.seam, c.count);
    rpl::SharedPtr<VELPolyBody> tool = builder.Run(curve, plane);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->GetNbFaces(), 0);
  }
  // With the check failing once only, the repaired tool is returned.
  vel::testing::ScopedFailures once("VELPolyBodyGeoChecker::FullCheck", 1);
  rpl::SharedPtr<VELPolyBody> repaired = builder.Run(curve, plane);
  ASSERT_GT(repaired->GetNbFaces(), 0);
  // The repair must keep the full size: area 4 times depth 1.1 + 1.1 = 8.8.
  EXPECT_NEAR(BodyVolume(*repaired), 4.0 * 2.2, 1e-9);
}

TEST_F(BuildPerforationToolTest, DegenerateInputsGiveAnEmptyBody) {
  VELTORBuildPerforationTool builder;
  builder.SetThickness(1.0, 1.0);
  auto [none, defaultPlane] = VELTORBuildPerforationTool::FromLoop2D(Square(0, 0, 2), PerforationProjector());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(builder.Run(none, defaultPlane)->GetNbFaces(), 0);
  auto [curve, plane] = VELTORBuildPerforationTool::FromLoop2D(Square(0, 0, 2), FlatProjector());
  // Two points enclose no area, though the plane is still the valid one of the full square.
  curve.resize(2);
  EXPECT_EQ(builder.Run(curve, plane)->GetNbFaces(), 0);
}

// Windows start a quarter width before the loop and advance by three quarters: width 4 from x0 = 0
// starts at -1 and steps by 3. Width 10 starts at -2.5 and 5, hence two windows.
TEST(BuildPerforationToolSplit, WindowsCoverTheLoopWhereverItsBoxStarts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x0;      // the loop is the rectangle x0 .. x0 + 10, 0 .. 3
    double width;
    size_t windows;
  };
  const Case cases[] = {
      {0.0, 4.0, 4},     // windows at -1, 2, 5, 8
      {100.0, 4.0, 4},   // 99, 102, 105, 108: the loop's far end is covered
      {-20.0, 4.0, 4},   // -21, -18, -15, -12: no run of empty windows
      {0.0, 10.0, 2},    // a width equal to the loop's: windows are made
      {0.0, 10.5, 1},    // wider than the loop: the loop itself
      {0.0, 0.0, 1},     // a width that never advances: the loop itself
      {0.0, -2.0, 1},
      {0.0, nan, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " width " << c.width);
    const std::vector<VELMathPoint2D> loop = {{c.x0, 0}, {c.x0 + 10, 0}, {c.x0 + 10, 3}, {c.x0, 3}};
    const auto windows = VELTORBuildPerforationTool::Split(loop, c.width);
    ASSERT_EQ(windows.size(), c.windows);
    // Gathered over all windows of a case, these show that the outermost windows reach both ends
    // of the loop and, with the checks below, that none passes them.
    double low = 1e300, high = -1e300;
    for (const auto& window : windows) {
      ASSERT_GE(window.size(), 3u);
      for (const VELMathPoint2D& p : window) {
        EXPECT_GE(p.x, c.x0 - 1e-9);
        EXPECT_LE(p.x, c.x0 + 10 + 1e-9);
        low = std::min(low, p.x);
        high = std::max(high, p.x);
      }
    }
    EXPECT_NEAR(low, c.x0, 1e-9);
    EXPECT_NEAR(high, c.x0 + 10, 1e-9);
  }
}

TEST(BuildPerforationToolSplit, ConsecutiveWindowsOverlapByAQuarterWidth) {
  const std::vector<VELMathPoint2D> loop = {{0, 0}, {10, 0}, {10, 3}, {0, 3}};
  const auto windows = VELTORBuildPerforationTool::Split(loop, 4.0);
  ASSERT_EQ(windows.size(), 4u);
  // The raw windows [-1, 3], [2, 6], [5, 9] and [8, 12] are clipped to the loop's 0 to 10, which
  // shortens the first and last. Neighbours share a length of 1, a quarter of 4.
  const double expectedLow[] = {0.0, 2.0, 5.0, 8.0};
  const double expectedHigh[] = {3.0, 6.0, 9.0, 10.0};
  for (size_t i = 0; i < windows.size(); ++i) {
    double low = 1e300, high = -1e300;
    for (const VELMathPoint2D& p : windows[i]) low = std::min(low, p.x), high = std::max(high, p.x);
    EXPECT_NEAR(low, expectedLow[i], 1e-9) << i;
    EXPECT_NEAR(high, expectedHigh[i], 1e-9) << i;
  }
}

}  // namespace
