// The polygon overlay in place (cells with their membership) and the winding-number builder.
#include <gtest/gtest.h>

#include <functional>

#include "BooleanOperTestSupport.h"
#include "boolean2d/VELPolyPolygonOverlay2D.h"
#include "boolean2d/VELPolyPolygonWNBuilder2D.h"
#include "testing/FailureInjection.h"

using namespace booltest;

namespace {

// Builds small polygons with known areas and checks what the overlay and the winding-number
// builder make of them. The overlay rewrites a polygon in place, and afterwards tells for a
// resulting face which input faces cover it. The builder is filled first, vertices before the bars
// that join them, then Run writes the cells accepted by a winding rule into the polygon given at
// construction. Expected areas are worked out by hand from overlapping squares, so a wrong cell
// shows up as a wrong sum.
VELPolyFace2D* AddFace(VELPolyPolygon2D& ioPolygon, const Points& iPoints) {
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : iPoints) {
    VELPolyVertex2D* v = nullptr;
    ioPolygon.AddVertex(p, v);
    vertices.push_back(v);
  }
  VELPolyFace2D* face = nullptr;
  ioPolygon.AddFace(vertices, face);
  return face;
}

// Adapts a callable to the builder's rule interface, so that a test can state which winding
// numbers are inside as a lambda. A temporary Rule passed to Run lives until that call returns.
class Rule : public VELPolyPolygonWNBuilder2D::WindingRule {
public:
  explicit Rule(std::function<bool(int)> iTest) : m_Test(std::move(iTest)) {}
  bool IsInside(int iWindingNumber) const override { return m_Test(iWindingNumber); }

private:
  std::function<bool(int)> m_Test;
};

// Adds the loop to the builder with winding iWinding on every bar.
void AddWindingLoop(VELPolyPolygonWNBuilder2D& ioBuilder, const Points& iPoints, int iWinding) {
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : iPoints) {
    VELPolyVertex2D* v = nullptr;
    // With false each point gets a vertex of its own, even where one already lies at that
    // position.
    ASSERT_EQ(ioBuilder.AddVertex(p, v, false), S_OK);
    vertices.push_back(v);
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    VELPolyBar2D* bar = nullptr;
    // The modulo closes the loop: with four vertices, i = 3 joins vertex 3 back to vertex 0. A
    // failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(ioBuilder.AddBar(vertices[i], vertices[(i + 1) % vertices.size()], bar, iWinding), S_OK);
  }
}

}  // namespace

TEST(PolygonOverlay, OverlappingFacesBecomeCellsWithTheirMembership) {
  VELPolyPolygon2D polygon;
  AddFace(polygon, Square(0, 0, 2, 2));
  AddFace(polygon, Square(1, 1, 3, 3));
  // Keeps the eight vertex pointers from before the run, to check afterwards that the overlay kept
  // these very objects under their own indices.
  const std::vector<VELPolyVertex2D*> before = [&] {
    std::vector<VELPolyVertex2D*> v;
    for (VELPolyVertexIter2D it(polygon); it.Current(); it.Next()) v.push_back(it.Current());
    return v;
  }();
  CrossingRecorder crossings;
  VELPolyPolygonOverlay2D overlay(nullptr);
  // The observer has to be in place before Run. The square outlines cross at (2,1) and (1,2),
  // hence the two crossings expected below.
  overlay.SetSplitBarsObserver(&crossings);
  ASSERT_EQ(overlay.Run(polygon), S_OK);
  EXPECT_EQ(polygon.GetNbFaces(1), 3);
  EXPECT_EQ(crossings.m_Crossings.size(), 2u);
  EXPECT_EQ(polygon.GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
  // A multiset makes the comparison independent of the order in which the faces are visited. The
  // numbers are input faces in the order they were added, so {0, 1} is the shared unit square.
  std::multiset<std::vector<int>> memberships;
  for (VELPolyFaceIter2D faces(polygon); faces.Current(); faces.Next()) {
    std::vector<int> m;
    ASSERT_EQ(overlay.GetFaceMembership(faces.Current(), m), S_OK);
    memberships.insert(m);
  }
  EXPECT_EQ(memberships, (std::multiset<std::vector<int>>{{0}, {1}, {0, 1}}));
  // The polygon's vertices are still there, at their places.
  for (VELPolyVertex2D* v : before) EXPECT_EQ(polygon.GetVertex(v->GetIndex()), v);
  // The cells measure 3 + 1 + 3, which is also the union, 4 + 4 - 1.
  EXPECT_DOUBLE_EQ(Poly::GetArea(polygon), 7.0);
}

TEST(PolygonOverlay, SelfCrossingLoopIsReadEvenOdd) {
  VELPolyPolygon2D polygon;
  AddFace(polygon, {{0, 0}, {2, 2}, {2, 0}, {0, 2}});  // a bow tie crossing at (1,1)
  VELPolyPolygonOverlay2D overlay(nullptr);
  ASSERT_EQ(overlay.Run(polygon), S_OK);
  EXPECT_EQ(polygon.GetNbFaces(1), 2);
  // The left triangle is traversed counter-clockwise and the right one clockwise, so the signed
  // area of the input loop is 0. Each has area 1, and they add up to 2 only when both come out
  // with the same orientation.
  EXPECT_DOUBLE_EQ(Poly::GetArea(polygon), 2.0);
  EXPECT_TRUE(LoopsFollowOrientation(polygon, 1));
}

TEST(PolygonOverlay, FailureLeavesThePolygonAsItWas) {
  VELPolyPolygon2D polygon;
  AddFace(polygon, Square(0, 0, 2, 2));
  AddFace(polygon, Square(1, 1, 3, 3));
  // Arms the named failure point for as long as this object lives, so it has to be declared before
  // Run. The overlay passes the failure on as its own result.
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 1);
  VELPolyPolygonOverlay2D overlay(nullptr);
  EXPECT_EQ(overlay.Run(polygon), E_FAIL);
  EXPECT_EQ(polygon.GetNbFaces(1), 2);
  // Eight vertices means that neither of the two crossings was left behind in the polygon.
  EXPECT_EQ(polygon.GetNbVertices(), 8);
  std::vector<int> m;
  EXPECT_EQ(overlay.GetFaceMembership(nullptr, m), E_FAIL);
}

TEST(WindingBuilder, RulesOnTwoOverlappingSquares) {
  struct Row {
    const char* m_Name;
    std::function<bool(int)> m_Test;
    double m_Area;
  };
  // The winding number is 2 in the shared unit square, 1 in the two L-shaped rests of area 3 each,
  // and 0 outside. The rows follow from that: 3 + 3 + 1 = 7, 1, 3 + 3 = 6 and 0. A rule that
  // accepts nothing still succeeds, with an empty result.
  const Row rows[] = {{"union", [](int w) { return w > 0; }, 7.0},
                      {"intersection", [](int w) { return w == 2; }, 1.0},
                      {"exactly once", [](int w) { return w == 1; }, 6.0},
                      {"nothing", [](int) { return false; }, 0.0}};
  for (const Row& row : rows) {
    // A fresh polygon and builder for each row keep the cells of one rule out of the next.
    VELPolyPolygon2D result;
    VELPolyPolygonWNBuilder2D builder(nullptr, &result, nullptr, nullptr, 0);
    AddWindingLoop(builder, Square(0, 0, 2, 2), 1);
    AddWindingLoop(builder, Square(1, 1, 3, 3), 1);
    ASSERT_EQ(builder.Run(Rule(row.m_Test)), S_OK) << row.m_Name;
    EXPECT_DOUBLE_EQ(Poly::GetArea(result), row.m_Area) << row.m_Name;
    EXPECT_TRUE(LoopsFollowOrientation(result, 1)) << row.m_Name;
  }
}

TEST(WindingBuilder, ReversedLoopSubtractsAndSidesAreTold) {
  // A plus reversed B: winding 1 is A minus B, -1 is B minus A.
  for (const int side : {1, -1}) {
    VELPolyPolygon2D result;
    VELPolyPolygonWNBuilder2D builder(nullptr, &result);
    AddWindingLoop(builder, Square(0, 0, 4, 4), 1);
    AddWindingLoop(builder, {{2, 1}, {2, 3}, {6, 3}, {6, 1}}, 1);  // clockwise: -1 inside
    ASSERT_EQ(builder.Run(Rule([side](int w) { return w == side; })), S_OK);
    // A has area 16, B has 8 and they share 4. The shared part winds 1 - 1 = 0 and belongs to
    // neither side, which leaves 16 - 4 = 12 for A and 8 - 4 = 4 for B.
    EXPECT_DOUBLE_EQ(Poly::GetArea(result), side == 1 ? 12.0 : 4.0);
  }
}

TEST(WindingBuilder, BarsCarryingZeroCutThePolygonsOwnFaces) {
  VELPolyPolygon2D polygon;
  AddFace(polygon, Square(0, 0, 4, 2));
  polygon.SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  // The polygon already holds a face when the builder receives it, and that face takes part in the
  // run along with the bars added below.
  VELPolyPolygonWNBuilder2D builder(nullptr, &polygon, nullptr, nullptr, 2);
  EXPECT_EQ(builder.GetFlag(), 2);
  for (const double x : {1.0, 3.0}) {
    VELPolyVertex2D *top = nullptr, *bottom = nullptr;
    ASSERT_EQ(builder.AddVertex({x, 2}, top, false), S_OK);
    ASSERT_EQ(builder.AddVertex({x, 0}, bottom, false), S_OK);
    VELPolyBar2D* bar = nullptr;
    // Winding 0 lets a bar split a cell without changing the number on either side, so all pieces
    // still satisfy w > 0. Cuts at x = 1 and x = 3 give areas 2 + 4 + 2 = 8.
    ASSERT_EQ(builder.AddBar(top, bottom, bar, 0), S_OK);
  }
  ASSERT_EQ(builder.Run(Rule([](int w) { return w > 0; })), S_OK);
  EXPECT_EQ(polygon.GetNbFaces(1), 3);
  EXPECT_DOUBLE_EQ(Poly::GetArea(polygon), 8.0);
}

TEST(WindingBuilder, MergedVertexAdditionAndErrors) {
  VELPolyPolygon2D result;
  VELPolyPolygonWNBuilder2D builder(nullptr, &result);
  VELPolyVertex2D *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(builder.AddVertex({1, 1}, a, false), S_OK);
  // True reuses the vertex already at this position; the call with false below makes a second one
  // there.
  ASSERT_EQ(builder.AddVertex({1, 1}, b, true), S_OK);
  EXPECT_EQ(a, b);
  ASSERT_EQ(builder.AddVertex({1, 1}, c, false), S_OK);
  EXPECT_NE(a, c);
  VELPolyBar2D* bar = nullptr;
  EXPECT_EQ(builder.AddBar(a, nullptr, bar, 1), E_POINTER);
  EXPECT_EQ(builder.AddBar(a, a, bar, 1), E_INVALIDARG);
  // A builder without a result polygon can be constructed, but adding a vertex and running both
  // report the null pointer.
  VELPolyPolygonWNBuilder2D none(nullptr, nullptr);
  EXPECT_EQ(none.AddVertex({0, 0}, a), E_POINTER);
  EXPECT_EQ(none.Run(Rule([](int) { return true; })), E_POINTER);
}

TEST(WindingBuilder, NearlyConcurrentBarsAreRoundedIntoASoundResult) {
  // Three bars through nearly one point: their three crossings lie within an ulp of each other,
  // and rounding them once breaks the embedding; the crossings are rounded again instead.
  const Points ends = {{-0x1.8p+1, -0x1.0e25aca24daeap+1},         {0x1.8p+1, 0x1.0e25aca24daeap+1},
                       {0x1.a34543a1986b8p+0, 0x1.4e41abb11dcc5p+0}, {0x1.4682cd82833c4p-3, -0x1.52aaaf9c715cp-5},
                       {0x1.ad0a3c8785fcap+0, 0x1.94ab0d1d004p-9},   {0x1.f0b60ca62d66p-4, 0x1.42e200adabc15p+0}};
  VELPolyPolygon2D result;
  VELPolyPolygonWNBuilder2D builder(nullptr, &result);
  std::vector<VELPolyVertex2D*> v(ends.size());
  // Consecutive points are the two ends of one bar, so the vertices must stay in the order of the
  // table.
  for (size_t i = 0; i < ends.size(); ++i) ASSERT_EQ(builder.AddVertex(ends[i], v[i]), S_OK);
  for (size_t i = 0; i < ends.size(); i += 2) {
    VELPolyBar2D* bar = nullptr;
    // The bars are open and carry winding 0, so the only bounded cell is the tiny triangle between
    // their crossings, and the rule accepts whatever number it has.
    ASSERT_EQ(builder.AddBar(v[i], v[i + 1], bar, 0), S_OK);
  }
  EXPECT_EQ(builder.Run(Rule([](int) { return true; })), S_OK);  // every bounded cell kept
}
