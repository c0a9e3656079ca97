// The shrink tools: the bands on both sides of a projected contact wire, their lifted far edges
// and hanging walls, for the default parameters and the ones callers change; the order of the
// tools; the wires and directions that give no tool; the side chains of a ribbon.
#include <gtest/gtest.h>

#include <cmath>

#include "Polygon2D3D.h"
#include "Polygon2D3DOper.h"
#include "VELTORBuildShrinkElementOper.h"
#include "VELTORRubbanSides.h"
#include "WireSolidFixtures.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using namespace vel::wirefixtures;
using VELTORWireSupportCommon::VELTORBuildShrinkElementOper;
using Parameters = VELTORBuildShrinkElementOper::Parameters;

/// The square loop as a closed polyline (its first point repeated at the end).
Loop ClosedSquare(double iHalfSide, double iZ, int iPointsPerSide = 1) {
  Loop loop = SquareLoop(iHalfSide, iZ, false, iPointsPerSide);
  loop.push_back(loop.front());
  return loop;
}

const auto Vertices = SurfaceVertices;

struct ShrinkCase {
  const char* m_Name;
  double m_In, m_Out, m_Ratio, m_Height;
  VELMathVector m_Direction;
  double m_WireZ;  ///< the wire lies in this plane; the surface is the plane z = 0
};

class ShrinkBands : public testing::TestWithParam<ShrinkCase> {};

// Every tool vertex is one of three kinds, told apart by its height: on the surface (the near
// edge, at ratio x thickness from the projected wire), lifted by 1.5 x height (the far edge, at
// 1.5 x thickness once the shift along the direction is taken back), or one direction length
// below a near-edge vertex (the wall).
TEST_P(ShrinkBands, NearAndFarEdgesLieAtTheirDistancesAndTheWallHangsFromTheNearEdge) {
  const ShrinkCase& c = GetParam();
  const double half = 5.0;
  VELTORBuildShrinkElementOper oper;
  Parameters p;
  p._ThicknessIn = c.m_In;
  p._ThicknessOut = c.m_Out;
  p._Ratio = c.m_Ratio;
  p._Height = c.m_Height;
  p._Direction = c.m_Direction;
  p._Wires = {ClosedSquare(half, c.m_WireZ, 4)};
  oper.SetOptions(p);
  rpl::SharedPtr<VELPolyBody> surface = BodyOf({Sheet(20.0, 0.0, 0.0, false, 4)});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> tools = oper.Run(*surface);
  ASSERT_EQ(tools.size(), 2u);

  const VELMathVector& d = c.m_Direction;
  const double t = -c.m_WireZ / d.z;  // the rays' parameter from the wire to the surface
  const double cx = d.x * t, cy = d.y * t;
  const double lift = 1.5 * c.m_Height, f = lift / d.z;
  const double tol = 1e-6;
  for (int side = 0; side < 2; ++side) {
    const double sign = side == 0 ? 1.0 : -1.0;  // outer band outside the wire, inner band inside
    const double thickness = side == 0 ? c.m_Out : c.m_In;
    const double nearDistance = sign * c.m_Ratio * thickness, farDistance = sign * 1.5 * thickness;
    ASSERT_TRUE(tools[side]);
    EXPECT_GT(tools[side]->GetNbTriangles(), 0);
    int nbNear = 0, nbFar = 0, nbWall = 0;
    for (const VELMathPoint& v : Vertices(*tools[side])) {
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
      if (std::abs(v.z) < tol) {
        ++nbNear;
        EXPECT_NEAR(SignedSquareDistance(v, cx, cy, half), nearDistance, tol) << "near edge, band " << side;
      } else if (std::abs(v.z - lift) < tol) {
        ++nbFar;
        const VELMathPoint back{v.x - d.x * f, v.y - d.y * f, v.z};
        EXPECT_NEAR(SignedSquareDistance(back, cx, cy, half), farDistance, tol) << "far edge, band " << side;
      } else {
        ++nbWall;
        const VELMathPoint top = v + d;
        EXPECT_NEAR(top.z, 0.0, tol) << "wall vertex, band " << side;
        EXPECT_NEAR(SignedSquareDistance(top, cx, cy, half), nearDistance, tol) << "wall vertex, band " << side;
      }
    }
    EXPECT_GT(nbNear, 0);
    EXPECT_GT(nbFar, 0);
    EXPECT_EQ(nbWall, nbNear) << "one wall vertex under every near-edge vertex";
    EXPECT_TRUE(tools[side]->HasVertexNormals());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ShrinkBands,
    testing::Values(ShrinkCase{"defaults", 2.0, 2.0, 1.0, 5.0, {0, 0, 1}, -1.0},
                    ShrinkCase{"half_ratio_thick_outside", 2.0, 4.0, 0.5, 5.0, {0, 0, 1}, -1.0},
                    ShrinkCase{"negative_height_top_side", 2.0, 2.0, 1.0, -5.0, {0, 0, -1}, 1.0},
                    ShrinkCase{"tilted_direction", 1.0, 1.5, 0.8, 4.0, {0.6, 0.0, 0.8}, -1.0}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// Two wires give four tools: outer then inner of the first wire, then of the second.
TEST(ShrinkTools, TwoWiresGiveFourToolsInWireOrder) {
  VELTORBuildShrinkElementOper oper;
  Parameters p;
  p._Direction = {0, 0, 1};
  p._Wires = {ClosedSquare(4.0, -1.0, 2), ClosedSquare(4.0, -1.0, 2)};
  for (VELMathPoint& q : p._Wires[1]) q.x += 30.0;
  oper.SetOptions(p);
  rpl::SharedPtr<VELPolyBody> surface = BodyOf({Sheet(50.0, 0.0, 0.0, false, 2)});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> tools = oper.Run(*surface);
  ASSERT_EQ(tools.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    VELMathBox box;
    tools[i]->GetBoundingBox(box);
    const double centre = (box.GetLow().x + box.GetHigh().x) / 2.0;
    EXPECT_NEAR(centre, i < 2 ? 0.0 : 30.0, 1e-6) << i;
    // The outer band reaches 1.5 x 2 outside the wire, the inner one stays inside it.
    EXPECT_NEAR(box.GetHigh().x - centre, i % 2 == 0 ? 7.0 : 4.0 - 2.0, 1e-6) << i;
  }
}

// An open projected wire is closed by walking back: its outer band surrounds the polyline, and
// its wall hangs under near-edge vertices only.
TEST(ShrinkTools, OpenWireIsClosedByWalkingBack) {
  VELTORBuildShrinkElementOper oper;
  Parameters p;
  p._Direction = {0, 0, 1};
  p._Wires = {{{-6, 0, -1}, {-2, 0, -1}, {2, 0, -1}, {6, 0, -1}}};
  oper.SetOptions(p);
  rpl::SharedPtr<VELPolyBody> surface = BodyOf({Sheet(20.0, 0.0)});
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> tools = oper.Run(*surface);
  ASSERT_EQ(tools.size(), 2u);
  ASSERT_GT(tools[0]->GetNbTriangles(), 0);
  for (const VELMathPoint& v : Vertices(*tools[0])) {
    const double dx = std::max(std::abs(v.x) - 6.0, 0.0);
    const double distance = std::hypot(dx, v.y);  // to the segment from (-6, 0) to (6, 0)
    if (std::abs(v.z - 7.5) < 1e-6)
      EXPECT_NEAR(distance, 3.0, 1e-6);
    else
      EXPECT_NEAR(distance, 2.0, 1e-6);
  }
}

// ---- Wires and directions that give no tool (each used to read an empty list or divide by 0) --

struct NoToolCase {
  const char* m_Name;
  std::vector<VELMathPoint> m_Wire;
  VELMathVector m_Direction;
  const char* m_Line;
};

class ShrinkNoTool : public testing::TestWithParam<NoToolCase> {};

TEST_P(ShrinkNoTool, GivesNoToolAndOneWarning) {
  const NoToolCase& c = GetParam();
  VELTORBuildShrinkElementOper oper;
  Parameters p;
  p._Direction = c.m_Direction;
  p._Wires = {c.m_Wire};
  oper.SetOptions(p);
  rpl::SharedPtr<VELPolyBody> surface = BodyOf({Sheet(10.0, 0.0)});
  VELRPLOutputCapture capture;
  EXPECT_TRUE(oper.Run(*surface).empty());
  EXPECT_NE(capture.GetText().find(c.m_Line), std::string::npos) << capture.GetText();
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ShrinkNoTool,
    testing::Values(NoToolCase{"wire_off_the_surface", ClosedSquare(2.0, -1.0), {0, 0, -1}, "meets the surface at 0"},
                    NoToolCase{"one_point_on_the_surface", {{0, 0, -1}, {30, 0, -1}, {30, 5, -1}}, {0, 0, 1},
                               "meets the surface at 1"},
                    NoToolCase{"horizontal_direction", ClosedSquare(2.0, -1.0), {1, 0, 0}, "not a unit vector"},
                    NoToolCase{"zero_direction", ClosedSquare(2.0, -1.0), {0, 0, 0}, "not a unit vector"},
                    NoToolCase{"direction_not_unit", ClosedSquare(2.0, -1.0), {0, 0, 2}, "not a unit vector"}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- Side chains --------------------------------------------------------------------------------

// A ring ribbon: each side is a whole loop, one closed chain each; the first side's chain holds
// exactly the first side.
TEST(SideChains, RingRibbonGivesOneClosedChainPerSide) {
  Polygon2D3D square(ClosedSquare(5.0, 0.0, 2), true, nullptr);
  std::map<int, int> inside, outside;
  Polygon2D3D band = Polygon2D3DOper::DoRubban(square, -1.0, 2.0, &inside, &outside);
  ASSERT_TRUE(band._Polygon);
  const Polygon2D3DOper::RubbanSides_st sides = VELTORWireSupportCommon::MakeRubbanSides(inside, outside, true);
  ASSERT_FALSE(sides._First.empty());
  ASSERT_FALSE(sides._Second.empty());
  for (const std::set<int>* side : {&sides._First, &sides._Second}) {
    const auto chains = VELTORWireSupportCommon::CollectSideChains(*band._Polygon, *side);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0]._Closed);
    EXPECT_EQ(std::set<int>(chains[0]._Vertices.begin(), chains[0]._Vertices.end()), *side);
  }
  const Polygon2D3DOper::RubbanSides_st keys = VELTORWireSupportCommon::MakeRubbanSides(inside, outside, false);
  EXPECT_EQ(keys._First.size(), std::set<int>([&] {
              std::set<int> k;
              for (const auto& entry : inside) k.insert(entry.first);
              return k;
            }()).size());
}

// A side that covers part of a loop gives its runs as open chains, never split at the loop's
// start: a square's loop with its first and last vertex on the side is one run.
TEST(SideChains, PartOfALoopGivesOpenRunsUnsplitByTheLoopStart) {
  Polygon2D3D square(ClosedSquare(5.0, 0.0, 2), true, nullptr);
  ASSERT_TRUE(square._Polygon);
  std::vector<int> loop;
  VELPolyFaceIter2D faces;
  for (VELPolyFace2D* face = FaceIter2DBegin(faces, 0, *square._Polygon); face; face = faces.Next()) {
    VELPolyFaceLoopIter2D loops(face);
    VELPolyLoopVertexIter2D vertices(loops.Current());
    for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) loop.push_back(static_cast<int>(v->GetIndex()));
  }
  ASSERT_EQ(loop.size(), 8u);
  const std::set<int> side{loop[0], loop[1], loop[7], loop[4]};
  const auto chains = VELTORWireSupportCommon::CollectSideChains(*square._Polygon, side);
  ASSERT_EQ(chains.size(), 2u);
  size_t total = 0;
  for (const auto& chain : chains) {
    EXPECT_FALSE(chain._Closed);
    total += chain._Vertices.size();
  }
  EXPECT_EQ(total, 4u);
}

}  // namespace
