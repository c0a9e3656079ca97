// In-place triangulation on the polygon model: area kept, no vertex added, counter-clockwise
// triangles, layers carried, hole faces skipped, the regulariser's flip function honoured, and a
// failure that leaves the polygon as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "testing/FailureInjection.h"
#include "triangulate2d/VELPolyTriangulateOper2D.h"
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

namespace {

using Loop = std::vector<VELMathPoint2D>;

// Uses EXPECT_NE because the ASSERT macros need a void function. A null face is recorded as a
// failure and still returned, so the caller goes on with it.
VELPolyFace2D* AddFace(VELPolyPolygon2D& ioPolygon, const std::vector<Loop>& iLoops) {
  VELPolyFace2D* face = vel::testing::AddFaceWithLoops(ioPolygon, iLoops);
  EXPECT_NE(face, nullptr);
  return face;
}

using vel::testing::SquarePoints;

// Totals over the triangles read from one polygon. m_Corners is a set, so a vertex shared by
// several triangles counts once and its size can be compared with the polygon's vertex count. The
// pointers are the polygon's own and must not be followed once it is gone.
struct Triangles {
  int m_NbTriangles = 0;
  double m_Area = 0.0;
  bool m_AreAllCounterClockwise = true;
  std::set<const VELPolyVertex2D*> m_Corners;
};

/// Reads every face that is not a hole as a triangle; fails the test for any other face.
Triangles ReadTriangles(const VELPolyPolygon2D& iPolygon) {
  Triangles t;
  VELPolyFaceIter2D faces(iPolygon, 1);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    VELPolyVertex2D *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_EQ(VELPolyPolygonTools2D::GetTriangularFace(face, a, b, c), S_OK);
    // The corners stay null when the face was not read as a triangle. The expectation above has
    // then failed already, and skipping keeps the area formula from using null vertices.
    if (!a) continue;
    // The cross product of two sides is twice the signed area, positive for counter-clockwise
    // corners: (0, 0), (2, 0), (0, 2) give 0.5 * (2 * 2 - 0 * 0) = 2.
    const double area = 0.5 * ((Poly::Position(b) - Poly::Position(a)) ^ (Poly::Position(c) - Poly::Position(a)));
    // Negated rather than written as area <= 0, so that a NaN area clears the flag as well as a
    // flat or clockwise triangle.
    if (!(area > 0.0)) t.m_AreAllCounterClockwise = false;
    t.m_Area += area;
    ++t.m_NbTriangles;
    t.m_Corners.insert({a, b, c});
  }
  return t;
}

// One row of the table: the first loop is the outside and each further loop a hole, which is why
// the expected triangle count can take the number of holes from the size of m_Loops.
struct TriangulationCase {
  const char* m_Name;
  std::vector<Loop> m_Loops;
  double m_Area;
};

class PolyTriangulateFaces : public ::testing::TestWithParam<TriangulationCase> {};

TEST_P(PolyTriangulateFaces, AreaKeptNoVertexAddedCounterClockwise) {
  const TriangulationCase& c = GetParam();
  VELPolyPolygon2D polygon;
  polygon.SetOrientation(1);
  ASSERT_EQ(polygon.SetFaceLayer(AddFace(polygon, c.m_Loops), 7), S_OK);
  // Taken before the run, because Run changes the polygon in place and the old count could not be
  // read afterwards.
  const int nbVertices = polygon.GetNbVertices();
  VELPolyTriangulateOper2D oper{VELPolyExactArithmetic(VELPolyExactArithmetic::eDouble)};
  ASSERT_EQ(oper.Run(polygon), S_OK);
  EXPECT_EQ(oper.GetError(), 0);
  const Triangles t = ReadTriangles(polygon);
  EXPECT_EQ(polygon.GetNbVertices(), nbVertices);
  // Relies on the check before it: with no vertex added, a set as large as the vertex count can
  // leave none out.
  EXPECT_EQ(int(t.m_Corners.size()), nbVertices) << "every vertex is a corner of some triangle";
  EXPECT_TRUE(t.m_AreAllCounterClockwise);
  EXPECT_NEAR(t.m_Area, c.m_Area, 1e-9 * c.m_Area);
  // A triangulation of a face of n vertices and h holes without new vertex has n + 2h - 2
  // triangles.
  EXPECT_EQ(t.m_NbTriangles, nbVertices + 2 * (int(c.m_Loops.size()) - 1) - 2);
  VELPolyFaceIter2D faces(polygon, 0);
  for (VELPolyFace2D* f = faces.Current(); f; f = faces.Next()) EXPECT_EQ(polygon.GetFaceLayer(f), 7);
}

// A 21 x 21 square with 100 unit holes, one unit apart and one unit from the sides (the last spans
// 19 to 20). Every other hole is clockwise, so the result cannot depend on the holes' direction.
// With 4 + 400 vertices and 100 holes, 404 + 200 - 2 = 602 triangles are expected.
std::vector<Loop> ManyHoles() {
  std::vector<Loop> loops{SquarePoints(0, 0, 21)};
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) loops.push_back(SquarePoints(1 + 2 * i, 1 + 2 * j, 1, (i + j) % 2 == 0));
  }
  return loops;
}

// The last function turns m_Name into the test's name, so names must be unique and hold only
// letters, digits or underscores. The comb's area is its 6 x 1 base plus three teeth of 1 x 2,
// that is 12.
INSTANTIATE_TEST_SUITE_P(
    Table, PolyTriangulateFaces,
    ::testing::Values(
        TriangulationCase{"Ring", {SquarePoints(0, 0, 10), SquarePoints(3, 3, 4, true)}, 84},
        // The inner loop counter-clockwise too: read even-odd, it is still a hole.
        TriangulationCase{"RingSameOrientation", {SquarePoints(0, 0, 10), SquarePoints(3, 3, 4)}, 84},
        TriangulationCase{"ManyHoles", ManyHoles(), 441 - 100},
        // Vertices in the middle of bars, three in a row on the bottom side.
        TriangulationCase{"CollinearVertices",
                          {Loop{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}}},
                          16},
        TriangulationCase{"ConcaveComb",
                          {Loop{{0, 0}, {6, 0}, {6, 3}, {5, 3}, {5, 1}, {4, 1}, {4, 3}, {3, 3}, {3, 1}, {2, 1},
                                {2, 3}, {1, 3}, {1, 1}, {0, 1}}},
                          6 + 3 * 2 + 0}),
    [](const ::testing::TestParamInfo<TriangulationCase>& info) { return std::string(info.param.m_Name); });

TEST(PolyTriangulateOper, HoleFacesAndUnlistedFacesStayAndClockwiseLoopsGiveCounterClockwiseTriangles) {
  VELPolyPolygon2D polygon;
  polygon.SetOrientation(2);
  VELPolyFace2D* clockwise = AddFace(polygon, {SquarePoints(0, 0, 2, true)});
  VELPolyFace2D* hole = AddFace(polygon, {SquarePoints(5, 0, 2)});
  VELPolyFace2D* unlisted = AddFace(polygon, {SquarePoints(10, 0, 2)});
  ASSERT_EQ(polygon.SetHoleFace(hole, true), S_OK);
  VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
  // The hole face is listed on purpose: it must survive because of its hole flag, while the third
  // face must survive because it is not in the list.
  const std::vector<VELPolyFace2D*> listed{clockwise, hole};
  ASSERT_EQ(oper.Run(polygon, &listed), S_OK);
  EXPECT_EQ(polygon.GetNbFaces(0), 2 + 1 + 1) << "two triangles, the hole face and the unlisted face";
  EXPECT_TRUE(polygon.IsHoleFace(hole));
  EXPECT_EQ(unlisted->GetOuterLoop()->GetNbVertices(), 4);
  VELPolyFaceIter2D faces(polygon, 1);
  for (VELPolyFace2D* f = faces.Current(); f; f = faces.Next()) {
    // The untouched square is left out, so the sign is checked on the two triangles made from the
    // clockwise square.
    if (f != unlisted) {
      EXPECT_GT(Poly::GetSignedArea(*f->GetOuterLoop()), 0.0);
    }
  }
}

/// Asks for the flip of one chosen bar, once, and records every question.
struct FlipContext {
  // The two ends in either order; the callback compares both ways round.
  std::pair<const VELPolyVertex2D*, const VELPolyVertex2D*> m_BarToFlip;
  int m_NbQuestions = 0;
  bool m_IsOrderRight = true;
};

// iContext is the pointer given to SetExternalFlipBarFunction, so the FlipContext must live until
// Run returns. V1-V2 is the bar offered, V3 the corner on its left and V4 the one on its right.
// The answer is 1 to flip and -1 to keep.
int FlipChosenBar(void* iContext, const VELPolyVertex2D* iV1, const VELPolyVertex2D* iV2, const VELPolyVertex2D* iV3,
                  const VELPolyVertex2D* iV4) {
  auto* context = static_cast<FlipContext*>(iContext);
  ++context->m_NbQuestions;
  const VELPolyExactArithmetic arithmetic;
  // (V1, V2, V3) and (V2, V1, V4) counter-clockwise.
  if (arithmetic.Orientation2D(Poly::Position(iV1), Poly::Position(iV2), Poly::Position(iV3)) != 1 ||
      arithmetic.Orientation2D(Poly::Position(iV2), Poly::Position(iV1), Poly::Position(iV4)) != 1) {
    context->m_IsOrderRight = false;
  }
  const auto& [a, b] = context->m_BarToFlip;
  // After the flip the bar joins the other two corners and no longer matches the pair, so the new
  // bar gets -1 and is not flipped back.
  return (iV1 == a && iV2 == b) || (iV1 == b && iV2 == a) ? 1 : -1;
}

int KeepEveryBar(void*, const VELPolyVertex2D*, const VELPolyVertex2D*, const VELPolyVertex2D*, const VELPolyVertex2D*) {
  return -1;
}

/// The inner bar of a polygon made of two triangles.
std::pair<VELPolyVertex2D*, VELPolyVertex2D*> InnerBar(const VELPolyPolygon2D& iPolygon) {
  VELPolyBarIter2D bars(iPolygon);
  for (VELPolyBar2D* bar = bars.Current(); bar; bar = bars.Next()) {
    // A bar between two triangles is used by both their loops, an outer bar by one. With more than
    // two triangles this would return just the first such bar found.
    if (bar->GetNbLoopUses() == 2) return {Poly::StartVertex(bar), Poly::EndVertex(bar)};
  }
  return {nullptr, nullptr};
}

TEST(PolyTriangulateOper, FlipFunctionIsHonoured) {
  // The kite (-1, 0), (0, -1), (3, 0), (0, 1): its Delaunay diagonal is the short one,
  // (0, -1) - (0, 1); the function asks for it to be flipped into the long one.
  const Loop kite{{-1, 0}, {0, -1}, {3, 0}, {0, 1}};
  // Holds vertices of the polygon in the block below, so they may be read only inside that block.
  std::pair<VELPolyVertex2D*, VELPolyVertex2D*> delaunay;
  {
    VELPolyPolygon2D polygon;
    AddFace(polygon, {kite});
    VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
    VELPolyRegularizeOper2D regularizer{VELPolyExactArithmetic()};
    regularizer.SetExternalFlipBarFunction(&KeepEveryBar, nullptr);
    oper.SetRegularizeOperator(&regularizer);
    ASSERT_EQ(oper.Run(polygon), S_OK);
    delaunay = InnerBar(polygon);
    ASSERT_NE(delaunay.first, nullptr);
    // The circle through (-1, 0), (0, -1) and (0, 1) has radius 1 about the origin, and (3, 0)
    // lies outside it, so the short diagonal on x = 0 is the Delaunay one.
    EXPECT_EQ(Poly::Position(delaunay.first).x, 0.0) << "the Delaunay diagonal is kept";
    EXPECT_EQ(Poly::Position(delaunay.second).x, 0.0);
  }
  VELPolyPolygon2D polygon;
  AddFace(polygon, {kite});
  FlipContext context;
  context.m_BarToFlip = {polygon.GetVertex(1), polygon.GetVertex(3)};
  VELPolyRegularizeOper2D regularizer{VELPolyExactArithmetic()};
  regularizer.SetExternalFlipBarFunction(&FlipChosenBar, &context);
  // FlipChosenBar never answers 0, so this option must not undo the flip it asks for, although the
  // long diagonal is not Delaunay.
  regularizer.SetDelaunayOnNoOpinion(true);
  VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
  oper.SetRegularizeOperator(&regularizer);
  ASSERT_EQ(oper.Run(polygon), S_OK);
  EXPECT_GE(context.m_NbQuestions, 2) << "the bar, then the new bar, are offered";
  EXPECT_TRUE(context.m_IsOrderRight);
  const auto flipped = InnerBar(polygon);
  ASSERT_NE(flipped.first, nullptr);
  EXPECT_EQ(Poly::Position(flipped.first).y, 0.0) << "the function's flip made the long diagonal";
  EXPECT_EQ(Poly::Position(flipped.second).y, 0.0);
  const Triangles t = ReadTriangles(polygon);
  EXPECT_EQ(t.m_NbTriangles, 2);
  EXPECT_TRUE(t.m_AreAllCounterClockwise);
  // Half the product of the kite's diagonals: 0.5 * 4 * 2.
  EXPECT_NEAR(t.m_Area, 4, 1e-12);
}

TEST(PolyTriangulateOper, FaceThatNeedsANewVertexFailsAndLeavesThePolygon) {
  VELPolyPolygon2D polygon;
  // A good face goes in before the bad one, so the counts below also show that it was not left
  // split: that would give 3 faces and 9 bars.
  AddFace(polygon, {SquarePoints(20, 0, 1)});
  AddFace(polygon, {Loop{{0, 0}, {2, 2}, {2, 0}, {0, 2}}});  // a bow-tie: its bars cross
  VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
  EXPECT_EQ(oper.Run(polygon), E_FAIL);
  EXPECT_EQ(oper.GetError(), vel::triangulate2d::eTriangulationCrossingBars);
  EXPECT_EQ(polygon.GetNbFaces(0), 2);
  EXPECT_EQ(polygon.GetNbVertices(), 8);
  EXPECT_EQ(polygon.GetNbBars(), 8);
  {
    // One failure is injected. The first run uses it up, and the second, on the same operator and
    // square, must succeed, so a failed run leaves both usable.
    vel::testing::ScopedFailures failures("VELPolyTriangulateOper2D::Run", 1);
    VELPolyPolygon2D square;
    AddFace(square, {SquarePoints(0, 0, 1)});
    EXPECT_EQ(oper.Run(square), E_FAIL);
    EXPECT_EQ(square.GetNbFaces(0), 1);
    EXPECT_EQ(oper.Run(square), S_OK);
    EXPECT_EQ(square.GetNbFaces(0), 2);
  }
  VELPolyPolygon2D other;
  // A sound square, refused only because it belongs to another polygon.
  const std::vector<VELPolyFace2D*> foreign{AddFace(other, {SquarePoints(0, 0, 1)})};
  EXPECT_EQ(oper.Run(polygon, &foreign), E_INVALIDARG);
}

int ThrowOnFirstQuestion(void*, const VELPolyVertex2D*, const VELPolyVertex2D*, const VELPolyVertex2D*,
                         const VELPolyVertex2D*) {
  throw std::runtime_error("flip function failed");
}

TEST(PolyTriangulateOper, ThrowingFlipFunctionFailsTheRunAndLeavesThePolygon) {
  VELPolyPolygon2D polygon;
  // Splitting a square makes one inner bar, which is enough for the flip function to be called and
  // throw.
  AddFace(polygon, {SquarePoints(0, 0, 1)});
  VELPolyRegularizeOper2D regularizer{VELPolyExactArithmetic()};
  regularizer.SetExternalFlipBarFunction(&ThrowOnFirstQuestion, nullptr);
  VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
  oper.SetRegularizeOperator(&regularizer);
  EXPECT_EQ(oper.Run(polygon), E_FAIL);
  EXPECT_EQ(oper.GetError(), vel::triangulate2d::eTriangulationInternal);
  // The exception must come back as an error code, with the square still whole: once split it
  // would have 2 faces and 5 bars.
  EXPECT_EQ(polygon.GetNbFaces(0), 1);
  EXPECT_EQ(polygon.GetNbBars(), 4);
}

TEST(PolyTriangulateOper, FaceWithoutAreaIsRemoved) {
  VELPolyPolygon2D polygon;
  // Three points on one line enclose nothing. The engine reports such a loop as
  // eTriangulationEmpty, but here the run succeeds and drops the face.
  AddFace(polygon, {Loop{{0, 0}, {1, 0}, {2, 0}}});
  AddFace(polygon, {SquarePoints(5, 0, 1)});
  VELPolyTriangulateOper2D oper{VELPolyExactArithmetic()};
  ASSERT_EQ(oper.Run(polygon), S_OK);
  EXPECT_EQ(polygon.GetNbFaces(0), 2) << "the flat face is gone, the square is two triangles";
  EXPECT_EQ(ReadTriangles(polygon).m_NbTriangles, 2);
}

}  // namespace
