// The 2D polygon model: areas and boxes of faces with holes, iteration order and flags, index
// stability, the boundary-bar test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::testing;

namespace {

// ---- areas and boxes ----------------------------------------------------------------------

struct FaceCase {
  const char* Name;
  std::vector<PointList> Loops;  // outer first
  bool IsHole;
  // The outer loop's area less the inner ones, without regard to their direction: the annulus
  // gives 10 * 10 - 4 * 4 = 84, and TwoHoles 100 - 4 - 6 = 90. In InnerLargerThanOuter, 1 - 9
  // would be negative and the result is held at 0.
  double Area;                   // of the face
  // Equals Area for a filled face and is 0 for a hole face, which adds nothing to the polygon's
  // total.
  double PolygonArea;            // of the polygon holding only this face
  VELMathBox2D Box;              // of the face (and of the polygon)
};

// Areas are exact in binary (integers, halves) except where noted, so EXPECT_DOUBLE_EQ holds.
std::vector<FaceCase> FaceCases() {
  // Products of such coordinates are near 1e16, beyond 2^53, where neighbouring doubles are 2
  // apart. Measuring relative to a nearby point keeps the triangle's 0.5.
  const double far = 1.0e8;  // coordinates where a shoelace on absolute coordinates loses the 0.5
  return {
      {"Square", {RectanglePoints(0, 0, 10, 10)}, false, 100, 100, {0, 0, 10, 10}},
      {"ClockwiseSquare", {RectanglePoints(0, 0, 10, 10, false)}, false, 100, 100, {0, 0, 10, 10}},
      {"Annulus", {RectanglePoints(0, 0, 10, 10), RectanglePoints(3, 3, 7, 7, false)}, false, 84, 84, {0, 0, 10, 10}},
      // Inner loops subtract whatever their orientation.
      {"AnnulusWithCounterClockwiseInner", {RectanglePoints(0, 0, 10, 10), RectanglePoints(3, 3, 7, 7)}, false, 84, 84,
       {0, 0, 10, 10}},
      {"TwoHoles",
       {RectanglePoints(0, 0, 10, 10), RectanglePoints(1, 1, 3, 3, false), RectanglePoints(6, 6, 9, 8, false)},
       false, 90, 90, {0, 0, 10, 10}},
      {"LShape", {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}}, false, 6, 6, {0, 0, 4, 3}},
      // A hole face measures its region but does not count in the polygon's area.
      {"HoleFace", {RectanglePoints(0, 0, 10, 10), RectanglePoints(3, 3, 7, 7, false)}, true, 84, 0, {0, 0, 10, 10}},
      {"FarTriangle", {{{far, far}, {far + 1, far}, {far, far + 1}}}, false, 0.5, 0.5, {far, far, far + 1, far + 1}},
      // Zero-area ring: a triangle whose points are collinear.
      {"CollinearTriangle", {{{0, 0}, {1, 1}, {2, 2}}}, false, 0, 0, {0, 0, 2, 2}},
      // Inner loops larger than the outer one cannot make a negative area.
      {"InnerLargerThanOuter", {RectanglePoints(0, 0, 1, 1), RectanglePoints(-1, -1, 2, 2, false)}, false, 0, 0,
       {-1, -1, 2, 2}},
  };
}

class FaceAreaAndBox : public ::testing::TestWithParam<FaceCase> {};

// Builds a polygon with the row's single face, then measures it both as a face and as a polygon,
// so the two routes are checked against the same table.
TEST_P(FaceAreaAndBox, MeasuresTheRegion) {
  const FaceCase& c = GetParam();
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = AddFaceWithLoops(polygon, c.Loops, c.IsHole);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(CheckPolygonInvariants(polygon), "");
  EXPECT_EQ(face->GetNbLoops(), static_cast<int>(c.Loops.size()));
  EXPECT_DOUBLE_EQ(Poly::GetArea(face), c.Area);
  EXPECT_DOUBLE_EQ(Poly::GetArea(polygon), c.PolygonArea);

  // Three routes to the same box: the face, the polygon and VELPolyGetBoundingBox. They are
  // compared exactly, since a box takes its limits from the coordinates themselves.
  VELMathBox2D faceBox, polygonBox, hostBox;
  ASSERT_EQ(Poly::ComputeBoundingBox(face, faceBox), S_OK);
  ASSERT_EQ(Poly::ComputeBoundingBox(polygon, polygonBox), S_OK);
  ASSERT_EQ(VELPolyGetBoundingBox(polygon, hostBox), S_OK);
  EXPECT_EQ(faceBox, c.Box);
  EXPECT_EQ(polygonBox, c.Box);
  EXPECT_EQ(hostBox, c.Box);
}

INSTANTIATE_TEST_SUITE_P(Table, FaceAreaAndBox, ::testing::ValuesIn(FaceCases()),
                         [](const ::testing::TestParamInfo<FaceCase>& i) { return std::string(i.param.Name); });

TEST(PolygonModel, PolygonAreaSumsFacesThatAreNotHoles) {
  VELPolyPolygon2D polygon;
  ASSERT_NE(AddSquareAnnulus(polygon), nullptr);                                              // 84
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(20, 0, 22, 3)}), nullptr);             // 6
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(3, 3, 7, 7)}, /*hole*/ true), nullptr);  // not counted
  // 84 + 6 = 90. The hole face of area 16 fills the gap in the annulus and is neither added nor
  // subtracted.
  EXPECT_DOUBLE_EQ(Poly::GetArea(polygon), 90.0);
  VELMathBox2D box;
  ASSERT_EQ(Poly::ComputeBoundingBox(polygon, box), S_OK);
  // The box spans both filled faces, x from 0 to 22 and y from 0 to 10.
  EXPECT_EQ(box, VELMathBox2D(0, 0, 22, 10));
}

TEST(PolygonModel, EmptyAndLooplessCellsHaveEmptyBoxesAndNoArea) {
  VELPolyPolygon2D polygon;
  // Starts as a real box, so a call that returned S_OK without touching its output would fail the
  // IsEmpty check.
  VELMathBox2D box(0, 0, 1, 1);
  EXPECT_EQ(Poly::ComputeBoundingBox(polygon, box), S_OK);
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(Poly::GetArea(polygon), 0.0);

  VELPolyFace2D* face = nullptr;
  // The cast picks the overload that takes a loop. A null loop is accepted and makes a face with
  // no boundary.
  ASSERT_EQ(polygon.AddFace(static_cast<VELPolyLoop2D*>(nullptr), face), S_OK);
  EXPECT_EQ(Poly::ComputeBoundingBox(face, box), S_OK);
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(Poly::GetArea(face), 0.0);
  // For a null face the area is simply 0, while the box below is refused with E_POINTER. The cast
  // selects the face overload.
  EXPECT_EQ(Poly::GetArea(static_cast<const VELPolyFace2D*>(nullptr)), 0.0);
  EXPECT_EQ(Poly::ComputeBoundingBox(static_cast<const VELPolyFace2D*>(nullptr), box), E_POINTER);

  // Isolated vertices count in the polygon's box.
  VELPolyVertex2D* vertex = nullptr;
  ASSERT_EQ(polygon.AddVertex({-2, 5}, vertex), S_OK);
  ASSERT_EQ(Poly::ComputeBoundingBox(polygon, box), S_OK);
  // A single point gives a box of zero size, which is not the same as an empty box, and the origin
  // is not drawn into it.
  EXPECT_EQ(box, VELMathBox2D(-2, 5, -2, 5));
}

// ---- iteration ----------------------------------------------------------------------------

template <class Iter>
std::string Indices(Iter& ioIter) {
  // Walks an iterator from its start and joins the indices with blanks. Reset comes first, so an
  // iterator that has already moved, such as one started by FaceIter2DBegin, gives the full
  // sequence too.
  std::string text;
  for (auto* cell = ioIter.Reset(); cell; cell = ioIter.Next()) {
    if (!text.empty()) text += ' ';
    text += std::to_string(cell->GetIndex());
  }
  // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_EQ(ioIter.Next(), nullptr) << "Next past the end stays null";
  EXPECT_EQ(ioIter.Current(), nullptr);
  return text;
}

TEST(PolygonIteration, FacesWalkInCreationOrderAndTheFlagSkipsHoleFaces) {
  VELPolyPolygon2D polygon;
  VELPolyFace2D* f0 = AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 1, 1)});
  ASSERT_NE(f0, nullptr);
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(2, 0, 3, 1)}, true), nullptr);  // f1 hole
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(4, 0, 5, 1)}), nullptr);        // f2
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(6, 0, 7, 1)}, true), nullptr);  // f3 hole

  struct FlagCase {
    int Flag;
    const char* Expected;
  };
  // Only the value 1 filters out hole faces; 0, 2 and -1 let them through, so the flag is not a
  // plain true or false.
  for (const FlagCase& c : {FlagCase{1, "0 2"}, FlagCase{0, "0 1 2 3"}, FlagCase{2, "0 1 2 3"}, FlagCase{-1, "0 1 2 3"}}) {
    VELPolyFaceIter2D faces(polygon, c.Flag);
    EXPECT_EQ(Indices(faces), c.Expected) << "flag " << c.Flag;
    VELPolyFaceIter2D begun;
    // Begin sets up a default-made iterator and returns its first face. Face 0 is no hole at this
    // point, so it comes first under each of the flags.
    VELPolyFace2D* first = FaceIter2DBegin(begun, c.Flag, polygon);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_EQ(Indices(begun), c.Expected);
  }
  EXPECT_EQ(polygon.GetNbFaces(1), 2);
  EXPECT_EQ(polygon.GetNbFaces(0), 4);
  VELPolyFaceIter2D byDefault(polygon);
  EXPECT_EQ(Indices(byDefault), "0 2") << "the face iterator's default flag is 1";

  // A first face that is a hole is skipped too; clearing the hole flag brings it back.
  ASSERT_EQ(polygon.SetHoleFace(f0, true), S_OK);
  VELPolyFaceIter2D filled(polygon, 1);
  // Face 0 is now a hole as well, so the walk has to skip ahead before giving its first result.
  EXPECT_EQ(Indices(filled), "2");
  EXPECT_EQ(polygon.GetNbFaces(1), 1);
}

// Builds a known numbering, removes one vertex in the middle and checks what each iterator still
// gives. The index comments beside the calls are the key to the expected strings.
TEST(PolygonIteration, CellsComeOnceInIndexOrderAfterRemovals) {
  VELPolyPolygon2D polygon;
  ASSERT_NE(AddSquareAnnulus(polygon), nullptr);                             // v0..v7, b0..b7, l0 l1, f0
  ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(20, 0, 22, 3)}), nullptr);  // v8..v11, b8..b11, l2, f1
  std::vector<VELPolyVertex2D*> wireVertices = AddVertices(polygon, {{30, 0}, {31, 0}, {32, 1}});  // v12..v14
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(polygon.AddWire(wireVertices, wire), S_OK);  // b12 b13, w0

  ASSERT_EQ(polygon.RemoveVertex(polygon.GetVertex(9)), S_OK);  // b8, b9 and l2 go; f1 stays without loop
  ASSERT_EQ(CheckPolygonInvariants(polygon), "");

  VELPolyVertexIter2D vertices(polygon);
  EXPECT_EQ(Indices(vertices), "0 1 2 3 4 5 6 7 8 10 11 12 13 14");
  VELPolyBarIter2D bars(polygon);
  EXPECT_EQ(Indices(bars), "0 1 2 3 4 5 6 7 10 11 12 13");
  // The three switches choose bars used by loops, bars used by wires and bars used by neither.
  // Bars 10 and 11 are missing here because their loop went with vertex 9.
  VELPolyBarIter2D loopBars(polygon, true, false, false);
  EXPECT_EQ(Indices(loopBars), "0 1 2 3 4 5 6 7");
  VELPolyBarIter2D wireBars(polygon, false, true, false);
  EXPECT_EQ(Indices(wireBars), "12 13");
  VELPolyBarIter2D freeBars(polygon, false, false, true);
  EXPECT_EQ(Indices(freeBars), "10 11") << "the bars of the removed loop are left free";
  VELPolyLoopIter2D loops(polygon);
  EXPECT_EQ(Indices(loops), "0 1");
  VELPolyFaceIter2D faces(polygon, 0);
  EXPECT_EQ(Indices(faces), "0 1");
  VELPolyWireIter2D wires(polygon);
  EXPECT_EQ(Indices(wires), "0");

  // Removed indices are never reused; GetMaxVertexIndex stays one past the largest given out.
  EXPECT_EQ(polygon.GetVertex(9), nullptr);
  // Indices 0 to 14 have been given out, hence 15, although 14 vertices remain.
  EXPECT_EQ(polygon.GetMaxVertexIndex(), 15);
  VELPolyVertex2D* added = nullptr;
  ASSERT_EQ(polygon.AddVertex({5, 5}, added), S_OK);
  EXPECT_EQ(added->GetIndex(), 15);
  EXPECT_EQ(polygon.GetMaxVertexIndex(), 16);
  // Lookups outside the range, below 0 or at the maximum itself, give null just as a removed index
  // does.
  EXPECT_EQ(polygon.GetVertex(-1), nullptr);
  EXPECT_EQ(polygon.GetVertex(16), nullptr);

  // VertexIter2DBegin / VertexIter2DNext walk the same sequence.
  std::string walked;
  // Made without a polygon; VertexIter2DBegin attaches it and returns the first vertex, so the
  // loop needs no separate setup.
  VELPolyVertexIter2D iter;
  for (VELPolyVertex2D* v = VertexIter2DBegin(iter, polygon); v; v = VertexIter2DNext(iter)) {
    walked += std::to_string(v->GetIndex()) + ",";
  }
  EXPECT_EQ(walked, "0,1,2,3,4,5,6,7,8,10,11,12,13,14,15,");
}

TEST(PolygonIteration, LoopsOfAFaceAndVerticesOfLoopsAndWires) {
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = AddSquareAnnulus(polygon);
  ASSERT_NE(face, nullptr);
  VELPolyFaceLoopIter2D faceLoops(face);
  EXPECT_EQ(Indices(faceLoops), "0 1");
  EXPECT_EQ(face->GetOuterLoop()->GetIndex(), 0);
  EXPECT_EQ(LoopVertexIndices(face->GetOuterLoop()), "0 1 2 3");
  EXPECT_EQ(LoopVertexIndices(face->GetOuterLoop()->GetNextLoopOfFace()), "4 5 6 7");
  EXPECT_EQ(LoopPoints(face->GetOuterLoop()), RectanglePoints(0, 0, 10, 10));

  // The loop vertex iterator gives the use leaving each vertex.
  VELPolyLoopVertexIter2D loopVertices(face->GetOuterLoop());
  for (VELPolyVertex2D* v = loopVertices.Current(); v; v = loopVertices.Next()) {
    // The use must move along with the vertex, so both have to be read before the next call to
    // Next.
    EXPECT_EQ(loopVertices.CurrentUse()->GetStartVertex(), v);
  }

  // A wire that goes back over its own bar: every vertex in order, bars + 1 of them.
  std::vector<VELPolyVertex2D*> w = AddVertices(polygon, {{20, 0}, {21, 0}, {21, 1}});
  VELPolyWire2D* wire = nullptr;
  // Three steps over two bars: the annulus has 8, the wire adds 8-9 and 9-10, and the step from 10
  // back to 9 runs the last one in reverse. That makes 10 bars in the polygon, but three bar uses
  // and four vertices in the wire.
  ASSERT_EQ(polygon.AddWire({w[0], w[1], w[2], w[1]}, wire), S_OK);
  EXPECT_EQ(WireVertexIndices(wire), "8 9 10 9");
  EXPECT_EQ(wire->GetNbVertices(), 4);
  EXPECT_EQ(polygon.GetNbBars(), 10) << "the wire's way back reuses its bar in the other direction";
  VELPolyWireBarIter2D wireBars(wire);
  int count = 0;
  for (VELPolyBarUse2D* use = wireBars.Current(); use; use = wireBars.Next()) ++count;
  EXPECT_EQ(count, 3);

  // Iterators on nothing are at their end.
  VELPolyFaceLoopIter2D none(nullptr);
  EXPECT_EQ(none.Current(), nullptr);
  VELPolyLoopVertexIter2D noLoop(nullptr);
  EXPECT_EQ(noLoop.Current(), nullptr);
  VELPolyWireVertexIter2D noWire(nullptr);
  EXPECT_EQ(noWire.Current(), nullptr);
  VELPolyPolygon2D empty;
  VELPolyVertexIter2D emptyVertices(empty);
  EXPECT_EQ(emptyVertices.Current(), nullptr);
  VELPolyFaceIter2D emptyFaces;
  EXPECT_EQ(FaceIter2DBegin(emptyFaces, 1, empty), nullptr);
}

// Fixes the order a removing loop must follow: step the iterator first, then remove the face it
// has left.
TEST(PolygonIteration, TheCellJustReturnedMayBeRemovedAfterNext) {
  VELPolyPolygon2D polygon;
  for (int i = 0; i < 5; ++i) ASSERT_NE(AddFaceWithLoops(polygon, {RectanglePoints(i, 0, i + 0.5, 1)}), nullptr);
  VELPolyFaceIter2D faces(polygon, 0);
  // The step is missing from the loop header on purpose, since next has to be fetched inside the
  // body before the face may go.
  for (VELPolyFace2D* face = faces.Current(); face;) {
    VELPolyFace2D* next = faces.Next();
    if (face->GetIndex() % 2 == 0) {
      // Removes faces 0, 2 and 4, covering the first, a middle and the last one of the walk.
      ASSERT_EQ(polygon.RemoveFace(face), S_OK);
    }
    face = next;
  }
  VELPolyFaceIter2D left(polygon, 0);
  EXPECT_EQ(Indices(left), "1 3");
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
}

// Unlike single removals, which leave gaps for good, Clear starts the numbering at 0 again, so the
// rebuilt face has index 0 and vertices 0 to 3.
TEST(PolygonModel, ClearRestartsNumberingAndKeepsLabelAndObservers) {
  VELPolyPolygon2D polygon;
  polygon.SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  ASSERT_NE(AddSquareAnnulus(polygon), nullptr);
  polygon.Clear();
  EXPECT_TRUE(polygon.IsEmpty());
  EXPECT_EQ(polygon.GetNbBars() + polygon.GetNbLoops() + polygon.GetNbFaces(0) + polygon.GetNbWires(), 0);
  EXPECT_EQ(polygon.GetMaxVertexIndex(), 0);
  EXPECT_EQ(polygon.GetOrientation(), 1);
  VELPolyFace2D* face = AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 1, 1)});
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetIndex(), 0);
  EXPECT_EQ(LoopVertexIndices(face->GetOuterLoop()), "0 1 2 3");
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
}

// The bulk removal leaves what removing each bar leaves: isolated vertices, their indices and
// bars, with the numbering of bars, loops and faces going on.
TEST(PolygonModel, RemoveAllBarsKeepsVerticesAndNumbering) {
  VELPolyPolygon2D polygon;
  ASSERT_NE(AddSquareAnnulus(polygon), nullptr);
  VELPolyWire2D* wire = nullptr;
  // Joins the outer loop to the inner one by a ninth bar, so the bulk removal has a wire to deal
  // with besides the loops and the face.
  ASSERT_EQ(polygon.AddWire({polygon.GetVertex(0), polygon.GetVertex(4)}, wire), S_OK);
  const int nbVertices = polygon.GetNbVertices();
  // One past the highest bar index, read before the removal because no bar is left afterwards.
  // Starting at -1 makes the result 0 for a polygon without bars; here it is 9.
  const Poly::Index nextBar = [&] {
    Poly::Index last = -1;
    for (VELPolyBarIter2D it(polygon); it.Current(); it.Next()) last = std::max(last, it.Current()->GetIndex());
    return last + 1;
  }();
  polygon.RemoveAllBars();
  EXPECT_EQ(polygon.GetNbVertices(), nbVertices);
  EXPECT_EQ(polygon.GetNbBars() + polygon.GetNbLoops() + polygon.GetNbFaces(0) + polygon.GetNbWires(), 0);
  // A null first bar means that the vertex holds no link to the removed bars.
  for (VELPolyVertexIter2D it(polygon); it.Current(); it.Next()) EXPECT_EQ(it.Current()->GetFirstBar(), nullptr);
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  // The polygon builds again on the kept vertices, in the freed storage.
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(polygon.AddFace({polygon.GetVertex(0), polygon.GetVertex(1), polygon.GetVertex(2)}, face), S_OK);
  // The new face's first bar must carry the number that would have come next, so the removal has
  // not restarted the count the way Clear does.
  EXPECT_EQ(face->GetOuterLoop()->GetFirstUse()->GetBar()->GetIndex(), nextBar);
  EXPECT_EQ(polygon.GetNbBars(), 3);
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  polygon.RemoveAllBars();
  polygon.RemoveAllBars();  // nothing left to remove
  EXPECT_EQ(polygon.GetNbVertices(), nbVertices);
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
}

// Callers may hold vertex pointers while adding more, so growth must not move vertices already
// made. The first pointer is checked after 5000 additions.
TEST(PolygonModel, VerticesKeepTheirAddressWhileThePolygonGrows) {
  VELPolyPolygon2D polygon;
  VELPolyVertex2D* first = nullptr;
  ASSERT_EQ(polygon.AddVertex({1, 2}, first), S_OK);
  int bad = 0;
  VELPolyVertex2D* v = nullptr;
  // Failures are counted and checked once after the loop, so a broken AddVertex gives one report
  // instead of thousands.
  for (int i = 0; i < 5000; ++i) bad += polygon.AddVertex({double(i), 0.0}, v) == S_OK ? 0 : 1;
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(polygon.GetVertex(0), first);
  EXPECT_EQ(first->GetPosition(), VELMathPoint2D(1, 2));
  int attribute = 7;
  Poly::SetAttribute(first, &attribute);
  EXPECT_EQ(Poly::GetAttribute(polygon.GetVertex(0)), &attribute);
}

TEST(PolygonModel, BoundaryBarsSeparateFillFromTheRest) {
  VELPolyPolygon2D polygon;
  // Two filled squares sharing the bar (1,0)-(1,1), and a hole face on the right of the second.
  std::vector<VELPolyVertex2D*> v = AddVertices(polygon, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}});
  VELPolyFace2D *left = nullptr, *right = nullptr, *hole = nullptr;
  ASSERT_EQ(polygon.AddFace({v[0], v[1], v[2], v[3]}, left), S_OK);
  ASSERT_EQ(polygon.AddFace({v[1], v[4], v[5], v[2]}, right), S_OK);  // reuses bar v2->v1 reversed
  ASSERT_EQ(polygon.AddFace({v[4], v[6], v[7], v[5]}, hole), S_OK);
  ASSERT_EQ(polygon.SetHoleFace(hole, true), S_OK);
  EXPECT_EQ(polygon.GetNbBars(), 10);
  VELPolyBar2D* free = nullptr;
  // A diagonal across the left square, used by no loop. It lies inside filled area but has no face
  // on either side as far as the model knows.
  ASSERT_EQ(polygon.AddBar(v[0], v[2], free), S_OK);

  struct BarCase {
    int From, To;
    bool IsBoundary;
    const char* Why;
  };
  // A bar is a boundary when exactly one of its sides is filled, and a hole face counts as not
  // filled. Bar 4-5 therefore is one, while bar 6-7, touching just the hole face, is not.
  for (const BarCase& c : {BarCase{0, 1, true, "filled on one side only"}, BarCase{1, 2, false, "between two filled faces"},
                           BarCase{4, 5, true, "between a filled face and a hole face"},
                           BarCase{6, 7, false, "on a hole face only"}}) {
    VELPolyBar2D* bar = polygon.FindBar(v[c.From], v[c.To]);
    ASSERT_NE(bar, nullptr) << c.Why;
    EXPECT_EQ(VELPolyIsBoundaryBar(bar), c.IsBoundary) << c.Why;
  }
  EXPECT_FALSE(VELPolyIsBoundaryBar(free)) << "a free bar";
  EXPECT_FALSE(VELPolyIsBoundaryBar(nullptr));
}

}  // namespace
