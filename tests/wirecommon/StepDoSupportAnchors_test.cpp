#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "PerforationFixtures.h"
#include "VELTORStepDoSupportAnchors.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathConstants.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "stream/VELRPLOutputCapture.h"

using namespace perforation_fixtures;

namespace {

// A support wall standing on the frame: (u, v) -> (u, 0, v), the wall between y = -t and y = t.
// iTurn gives the normal's turn (radians, about z) at u; 0 everywhere for a flat support.
VELTORStepDoSupportAnchors::Projector Wall(double (*iTurn)(double)) {
  return [iTurn](const VELMathPoint2D& p) {
    const double a = iTurn ? iTurn(p.x) : 0.0;
    return std::make_pair(VELMathPoint(p.x, 0.0, p.y), VELMathVector(std::sin(a), std::cos(a), 0.0));
  };
}

// Constant up to u = 40, 10 degrees more between 40 and 60, constant after.
double TurnAt40To60(double u) { return VELDegreeToRadian * 10.0 * std::clamp((u - 40.0) / 20.0, 0.0, 1.0); }

std::unique_ptr<VELPolyPolygon2D> Polygon(const std::vector<std::vector<VELMathPoint2D>>& iFaces) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  for (const auto& face : iFaces) VELPolyBuildSimplePolygonOper2D(polygon.get()).Run(face, 0, nullptr);
  return polygon;
}

class StepDoSupportAnchorsTest : public ::testing::Test {
protected:
  VELTORStepDoSupportAnchors Step(double iIn, double iOut) {
    return VELTORStepDoSupportAnchors(rpl::SharedPtr<VELSoftwareConfiguration>(), nullptr,
                                      VELPolyPolygonOverlayOptions2D(&m_Arithmetic), nullptr, nullptr, iIn, iOut);
  }
  VELPolyExactArithmetic m_Arithmetic{VELPolyExactArithmetic::eDouble};
  const VELMathBox2D m_FrameBox{VELMathPoint2D(0, 0), VELMathPoint2D(100, 10)};
};

TEST_F(StepDoSupportAnchorsTest, NormalTurnSplitsTheZoneWhereItExceedsTheLimit) {
  // Vertices at u = 0, 20, ..., 100 on a zig-zag between v = 1.5 and 2 (so that none is
  // collinear with its neighbours), back along v = 4.
  auto zone = Polygon({{{0, 2}, {20, 1.5}, {40, 2}, {60, 1.5}, {80, 2}, {100, 1.5}, {100, 4}, {0, 4}}});
  rpl::SharedPtr<VELPolyBody> wall = Box({-10, -0.5, 0}, {110, 0.5, 10});
  VELTORStepDoSupportAnchors step = Step(0.5, 0.5);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> result = step.Run(*wall, *zone, m_FrameBox, Wall(&TurnAt40To60));
  EXPECT_NE(capture.GetText().find("Clamping zone :0,60,100,\n"), std::string::npos);
  ASSERT_TRUE(result);
  EXPECT_NE(result.Get(), wall.Get());
  EXPECT_TRUE(IsClosed(*result));
  // The first piece's tool is flat and goes through the wall along its u range 0 .. 63; the
  // second one's plane is turned away from this (flat) wall, so it cuts less.
  const double zoneArea = 100.0 * (4.0 - 1.75);
  const double removed = BodyVolume(*wall) - BodyVolume(*result);
  EXPECT_LE(removed, zoneArea * 1.0 + 1e-9);
  EXPECT_GT(removed, 63.0 * (4.0 - 1.75) - 1e-6);
}

TEST_F(StepDoSupportAnchorsTest, SlowTurnAddsAnAbscissaAboutEverySecondVertex) {
  std::vector<VELMathPoint2D> face;
  for (int i = 0; i <= 10; ++i) face.push_back({10.0 * i, i % 2 ? 1.5 : 2.0});
  face.push_back({100.0, 4.0});
  face.push_back({0.0, 4.0});
  auto zone = Polygon({face});
  rpl::SharedPtr<VELPolyBody> wall = Box({-10, -0.5, 0}, {110, 0.5, 10});
  // One degree per 10 mm of u.
  VELRPLOutputCapture capture;
  Step(0.5, 0.5).Run(*wall, *zone, m_FrameBox, Wall([](double u) { return VELDegreeToRadian * u / 10.0; }));
  // Vertices at u = 0, 10, ...: 1.8 degrees is passed at every second vertex.
  EXPECT_NE(capture.GetText().find("Clamping zone :0,20,40,60,80,100,100,\n"), std::string::npos) << capture.GetText();
}

TEST_F(StepDoSupportAnchorsTest, FlatSupportGivesOnePieceAndOneToolPerLoop) {
  auto zone = Polygon({{{10, 2}, {30, 2}, {30, 5}, {10, 5}}, {{50, 2}, {70, 2}, {70, 5}, {50, 5}}});
  // A wall 4 thick: the tools reach 1.5 x 1.1 x (in, out) = 1.65 and 3.3 on either side.
  rpl::SharedPtr<VELPolyBody> wall = Box({-10, -2, 0}, {110, 2, 10});
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> result = Step(1.0, 2.0).Run(*wall, *zone, m_FrameBox, Wall(nullptr));
  EXPECT_NE(capture.GetText().find("Clamping zone :10,70,\n"), std::string::npos);
  ASSERT_TRUE(result);
  EXPECT_TRUE(IsValidSolid(*result));
  // Inner side (the normal's, +y) cut to 1.65, the outer side through the wall.
  EXPECT_NEAR(BodyVolume(*wall) - BodyVolume(*result), 2 * 20.0 * 3.0 * (1.65 + 2.0), 1e-6);
}

TEST_F(StepDoSupportAnchorsTest, ZoneClampedToTheBoxUAndWidenedV) {
  // The zone runs from u = -20 to 120 and from v = -1 to 11: u is clamped to 0 .. 100, v only to
  // -2 .. 12, so all of v stays.
  auto zone = Polygon({{{-20, -1}, {120, -1}, {120, 11}, {-20, 11}}});
  rpl::SharedPtr<VELPolyBody> wall = Box({-30, -0.5, -5}, {130, 0.5, 15});
  rpl::SharedPtr<VELPolyBody> result = Step(0.5, 0.5).Run(*wall, *zone, m_FrameBox, Wall(nullptr));
  ASSERT_TRUE(result);
  EXPECT_NEAR(BodyVolume(*wall) - BodyVolume(*result), 100.0 * 12.0 * 1.0, 1e-6);
}

TEST_F(StepDoSupportAnchorsTest, NothingToCutReturnsTheBodyItself) {
  rpl::SharedPtr<VELPolyBody> wall = Box({-10, -0.5, 0}, {110, 0.5, 10});
  auto outside = Polygon({{{200, 2}, {220, 2}, {220, 4}, {200, 4}}});
  EXPECT_EQ(Step(0.5, 0.5).Run(*wall, *outside, m_FrameBox, Wall(nullptr)).Get(), wall.Get());
  auto empty = Polygon({});
  EXPECT_EQ(Step(0.5, 0.5).Run(*wall, *empty, m_FrameBox, Wall(nullptr)).Get(), wall.Get());

  // No projector: an error line, and the body comes back unchanged.
  auto zone = Polygon({{{10, 2}, {30, 2}, {30, 5}, {10, 5}}});
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> result = Step(0.5, 0.5).Run(*wall, *zone, m_FrameBox, VELTORStepDoSupportAnchors::Projector());
  EXPECT_EQ(result.Get(), wall.Get());
  EXPECT_NE(capture.GetText().find("[E] "), std::string::npos);
  EXPECT_NEAR(BodyVolume(*wall), 120.0 * 10.0, 1e-9);
}

}  // namespace
