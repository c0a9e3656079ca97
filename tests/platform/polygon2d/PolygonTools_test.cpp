// The static polygon tools, loops from bars, and the failure seams of the polygon operations.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "fixtures/PolygonFixtures.h"
#include "fixtures/PolygonRecordingObserver.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIO2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "testing/FailureInjection.h"

using namespace vel::testing;

namespace {

// Passed to every ArePointsTurningCCW call of the turning test. The sliver cases there expect the
// exact sign although this object is built with eDouble.
const VELPolyExactArithmetic kArithmetic(VELPolyExactArithmetic::eDouble);

// One polygon serves the whole test. The vertex v[3] at (9, 9) is in no loop, so moving it later
// must leave the points of the triangle's loop as they were.
TEST(PolygonTools, VerticesPositionsAndTriangularFaces) {
  VELPolyPolygon2D polygon;
  std::vector<VELPolyVertex2D*> v = AddVertices(polygon, {{0, 0}, {4, 0}, {0, 3}, {9, 9}});
  VELPolyLoop2D* loop = nullptr;
  ASSERT_EQ(VELPolyPolygonTools2D::AddLoop(polygon, {v[0], v[1], v[2]}, loop), S_OK);
  EXPECT_EQ(loop->GetFace(), nullptr) << "the tool's loop is in no face";
  VELPolyFace2D* triangle = nullptr;
  ASSERT_EQ(polygon.AddFace(loop, triangle), S_OK);

  // The three vertices must come back in loop order, starting at the loop's first vertex, hence
  // the comparison of whole lists.
  VELPolyVertex2D *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(VELPolyPolygonTools2D::GetTriangularFace(triangle, a, b, c), S_OK);
  EXPECT_EQ((std::vector<VELPolyVertex2D*>{a, b, c}), (std::vector<VELPolyVertex2D*>{v[0], v[1], v[2]}));
  VELPolyFace2D* square = AddFaceWithLoops(polygon, {RectanglePoints(10, 0, 11, 1)});
  EXPECT_EQ(VELPolyPolygonTools2D::GetTriangularFace(square, a, b, c), E_FAIL);
  // The successful call before left v[0] in `a`, so a null here proves that a failing call clears
  // its outputs.
  EXPECT_EQ(a, nullptr);
  VELPolyFace2D* holed = AddFaceWithLoops(polygon, {{{20, 0}, {30, 0}, {20, 10}}, {{21, 1}, {22, 1}, {21, 2}}});
  EXPECT_EQ(VELPolyPolygonTools2D::GetTriangularFace(holed, a, b, c), E_FAIL) << "a triangle with a hole";
  // Failure codes are negative HRESULTs. Any of them is accepted for a null face, unlike the exact
  // codes asked for above.
  EXPECT_LT(VELPolyPolygonTools2D::GetTriangularFace(nullptr, a, b, c), 0);

  // AddLoop made the bar from v[1] to v[2] on its way round the loop, so its start and end follow
  // the order in which the loop was given.
  VELPolyVertex2D *start = nullptr, *end = nullptr;
  ASSERT_EQ(VELPolyPolygonTools2D::GetVertices(polygon.FindBar(v[1], v[2]), start, end), S_OK);
  EXPECT_EQ(start, v[1]);
  EXPECT_EQ(end, v[2]);
  EXPECT_EQ(VELPolyPolygonTools2D::GetVertices(nullptr, start, end), E_POINTER);

  // The observer is registered around a single move so that its event list holds just that one.
  // The event reports the old position, 9 9, since the new one can be read from the vertex.
  // Unregistering matters because the observer is declared after the polygon and is therefore
  // destroyed before it.
  PolygonRecordingObserver observer;
  ASSERT_EQ(polygon.RegisterObserver(&observer), S_OK);
  ASSERT_EQ(VELPolyPolygonTools2D::SetVertexPosition(v[3], {8, 8}), S_OK);
  polygon.UnregisterObserver(&observer);
  EXPECT_EQ(observer.GetEvents(), (std::vector<std::string>{"ReactToSetVertexPosition v3 from 9.000000 9.000000"}));
  VELMathPoint2D position;
  ASSERT_EQ(VELPolyPolygonTools2D::GetVertexPosition(v[3], position), S_OK);
  EXPECT_EQ(position, VELMathPoint2D(8, 8));
  ASSERT_EQ(polygon.GetVertexPosition(v[3], position), S_OK);
  EXPECT_EQ(position, VELMathPoint2D(8, 8));
  EXPECT_EQ(VELPolyPolygonTools2D::GetVertexPosition(nullptr, position), E_POINTER);
  EXPECT_EQ(VELPolyPolygonTools2D::SetVertexPosition(nullptr, position), E_POINTER);
  VELPolyPolygon2D other;
  // The static tool needs only the vertex, while the polygon's own method also checks that the
  // vertex is one of its own. The same valid v[0] is thus refused by `other`.
  EXPECT_EQ(other.GetVertexPosition(v[0], position), E_INVALIDARG) << "a vertex of another polygon";
  EXPECT_EQ(VELPolyPolygonTools2D::GetLoopPoints(loop), (PointList{{0, 0}, {4, 0}, {0, 3}}));
  EXPECT_TRUE(VELPolyPolygonTools2D::GetLoopPoints(nullptr).empty());
}

// The result has three values, so it can't be used as a bool: -1 converts to true, and a flat list
// would pass for a counter-clockwise one.
TEST(PolygonTools, TurningOfPointListsIsDecidedExactly) {
  struct TurnCase {
    const char* Name;
    PointList Points;
    int Expected;  // 1 counter-clockwise, 0 clockwise, -1 flat or too short
  };
  // Doubles in [0.5, 1) are spaced 2^-53 apart, so 0.5 + 2u and 0.5 + 3u are stored exactly. The
  // first three sliver points lie on y = x, and twice the area is 24u - 0.5u = 23.5u: tiny, but
  // positive. Reversing the points flips the sign. In the bow tie the terms -1 and 1 cancel, which
  // counts as flat.
  const double u = std::ldexp(1.0, -53);
  for (const TurnCase& c : std::vector<TurnCase>{
           {"CounterClockwiseSquare", RectanglePoints(0, 0, 1, 1), 1},
           {"ClockwiseSquare", RectanglePoints(0, 0, 1, 1, false), 0},
           {"Flat", {{0, 0}, {1, 1}, {2, 2}}, -1},
           {"TwoPoints", {{0, 0}, {1, 1}}, -1},
           {"Empty", {}, -1},
           {"BowTieOfZeroArea", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, -1},
           // A sliver whose area is below what a double shoelace resolves.
           {"SliverCounterClockwise", {{0.5, 0.5}, {12, 12}, {24, 24}, {0.5 + 2 * u, 0.5 + 3 * u}}, 1},
           {"SliverClockwise", {{0.5 + 2 * u, 0.5 + 3 * u}, {24, 24}, {12, 12}, {0.5, 0.5}}, 0},
       }) {
    EXPECT_EQ(VELPolyPolygonTools2D::ArePointsTurningCCW(c.Points, kArithmetic), c.Expected) << c.Name;
  }
}

// Two of the four bars point against the loop: b21 runs from 2 to 1 and b03 from 0 to 3. The chain
// 0-1, 1-2, 2-3, 3-0 closes only if these two are walked from end to start.
TEST(PolygonLoops, LoopsFromBarsTakeTheDirectionThatChains) {
  VELPolyPolygon2D polygon;
  std::vector<VELPolyVertex2D*> v = AddVertices(polygon, RectanglePoints(0, 0, 1, 1));
  VELPolyBar2D *b01 = nullptr, *b21 = nullptr, *b23 = nullptr, *b03 = nullptr;
  ASSERT_EQ(polygon.AddBar(v[0], v[1], b01), S_OK);
  ASSERT_EQ(polygon.AddBar(v[2], v[1], b21), S_OK);
  ASSERT_EQ(polygon.AddBar(v[2], v[3], b23), S_OK);
  ASSERT_EQ(polygon.AddBar(v[0], v[3], b03), S_OK);
  VELPolyLoop2D* loop = nullptr;
  ASSERT_EQ(polygon.AddLoopFromBars({b01, b21, b23, b03}, loop), S_OK);
  EXPECT_EQ(LoopVertexIndices(loop), "0 1 2 3");
  // The first bar runs backwards when only its start is shared with the second.
  ASSERT_EQ(polygon.AddLoopFromBars({b21, b01, b03, b23}, loop), S_OK);
  // The walk is b21 from 2 to 1, b01 back from 1 to 0, b03 from 0 to 3 and b23 back from 3 to 2.
  EXPECT_EQ(LoopVertexIndices(loop), "2 1 0 3");
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  // Both loops use the same four bars. Building a loop from bars adds no bar, not even for a side
  // walked backwards.
  EXPECT_EQ(polygon.GetNbBars(), 4);
}

// ---- failure seams --------------------------------------------------------------------------

class PolygonSeams : public ::testing::Test {
protected:
  // Armed failures are kept by seam name outside any fixture object. Clearing them here, which
  // also happens after a failed ASSERT, keeps an unused one from hitting a later test.
  void TearDown() override { ClearFailures(); }
};

// Each block arms a seam, calls the operation, then checks the error code and that the counts did
// not move. The blocks share one polygon, so their order matters: the counts expected later rely
// on what earlier blocks added.
TEST_F(PolygonSeams, EachSeamFailsItsOperationOnceAndChangesNothing) {
  VELPolyPolygon2D polygon;
  std::vector<VELPolyVertex2D*> v = AddVertices(polygon, RectanglePoints(0, 0, 1, 1));
  VELPolyVertex2D* vertex = nullptr;
  VELPolyLoop2D* loop = nullptr;
  VELPolyFace2D* face = nullptr;
  VELMathPoint2D position;

  InjectFailures("VELPolyPolygon2D::AddVertex", 1);
  EXPECT_EQ(polygon.AddVertex({5, 5}, vertex), E_OUTOFMEMORY);
  EXPECT_EQ(polygon.GetNbVertices(), 4);
  EXPECT_EQ(polygon.AddVertex({5, 5}, vertex), S_OK) << "only the armed call fails";

  InjectFailures("VELPolyPolygon2D::AddLoop", 1);
  // The static tool goes through the polygon's own AddLoop seam. Zero bars afterwards shows that
  // no side of the refused loop was left behind.
  EXPECT_EQ(VELPolyPolygonTools2D::AddLoop(polygon, v, loop), E_OUTOFMEMORY);
  EXPECT_EQ(polygon.GetNbLoops(), 0);
  EXPECT_EQ(polygon.GetNbBars(), 0);

  InjectFailures("VELPolyPolygon2D::AddLoop", 1);
  EXPECT_EQ(polygon.AddFace(v, face), E_OUTOFMEMORY) << "AddFace from vertices makes its loop first";
  EXPECT_EQ(polygon.GetNbFaces(0), 0);

  InjectFailures("VELPolyPolygon2D::AddLoop", 1);
  // One loop made of all four vertices.
  const int sizes[] = {4};
  EXPECT_EQ(polygon.AddFaceOfNewBars(v, sizes, face), E_OUTOFMEMORY) << "the bulk face shares the loop's seam";
  EXPECT_EQ(polygon.GetNbFaces(0), 0);
  EXPECT_EQ(polygon.GetNbBars(), 0);

  // This loop must succeed, as the two blocks below need a real loop to hand over.
  ASSERT_EQ(polygon.AddLoop(v, loop), S_OK);
  InjectFailures("VELPolyPolygon2D::AddFace", 1);
  EXPECT_EQ(polygon.AddFace(loop, face), E_OUTOFMEMORY);
  EXPECT_EQ(polygon.GetNbFaces(0), 0);
  // A null loop gives a face without loops, which is what FaceAddLoop needs next. The cast selects
  // the overload taking a loop.
  ASSERT_EQ(polygon.AddFace(static_cast<VELPolyLoop2D*>(nullptr), face), S_OK);
  InjectFailures("VELPolyPolygon2D::FaceAddLoop", 1);
  EXPECT_EQ(polygon.FaceAddLoop(face, loop), E_OUTOFMEMORY);
  EXPECT_EQ(face->GetNbLoops(), 0);

  InjectFailures("VELPolyPolygon2D::GetVertexPosition", 1);
  EXPECT_EQ(polygon.GetVertexPosition(v[0], position), E_INVALIDARG);

  // Armed twice because two entry points share the seam: the first failure goes to
  // Poly::ComputeBoundingBox, the second to VELPolyGetBoundingBox, and the third call succeeds.
  // The box starts non-empty so that IsEmpty shows the failure reset it.
  InjectFailures("Poly::ComputeBoundingBox", 2);
  VELMathBox2D box(0, 0, 1, 1);
  EXPECT_EQ(Poly::ComputeBoundingBox(polygon, box), E_FAIL);
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(VELPolyGetBoundingBox(polygon, box), E_FAIL);
  EXPECT_EQ(VELPolyGetBoundingBox(polygon, box), S_OK);

  // The copy and both builders fail on this same target, so one final IsEmpty check covers the
  // builders together.
  VELPolyPolygon2D target;
  InjectFailures("VELPolyCopyOper2D::Run", 1);
  EXPECT_EQ(VELPolyCopyOper2D().Run(polygon, target), E_OUTOFMEMORY);
  EXPECT_TRUE(target.IsEmpty());

  InjectFailures("VELPolyBuildSimplePolygonOper2D::Run", 1);
  VELPolyBuildSimplePolygonOper2D faceBuilder(&target);
  EXPECT_EQ(faceBuilder.Run(RectanglePoints(0, 0, 1, 1)), E_OUTOFMEMORY);
  InjectFailures("VELPolyBuildSimpleWireOper2D::Run", 1);
  VELPolyBuildSimpleWireOper2D wireBuilder(&target);
  EXPECT_EQ(wireBuilder.Run({{0, 0}, {1, 0}}), E_OUTOFMEMORY);
  EXPECT_TRUE(target.IsEmpty());

  // The failure must come before the first character is written, so that the stream holds no
  // partial polygon.
  InjectFailures("VELPolyPolygonIO2D::Write", 1);
  std::ostringstream out;
  EXPECT_EQ(VELPolyPolygonIO2D().Write(polygon, out), E_FAIL);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
}

}  // namespace
