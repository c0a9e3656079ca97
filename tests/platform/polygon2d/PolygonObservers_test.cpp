// Observer callbacks of the polygon's own edits: which ones fire, in which order, and the cells
// the edit leaves. Cells are named by kind and index (v3, b5, l0, f1, w2).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "fixtures/PolygonRecordingObserver.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::testing;

namespace {

// A polygon and its cells by index, as the setups made them.
struct Scene {
  VELPolyPolygon2D Polygon;
  std::vector<VELPolyVertex2D*> V;
  VELPolyVertex2D* Vertex(int i) const { return Polygon.GetVertex(i); }
  VELPolyBar2D* Bar(int i) const {
    VELPolyBarIter2D bars(Polygon);
    for (VELPolyBar2D* bar = bars.Current(); bar; bar = bars.Next()) {
      if (bar->GetIndex() == i) return bar;
    }
    return nullptr;
  }
  VELPolyLoop2D* Loop(int i) const {
    VELPolyLoopIter2D loops(Polygon);
    for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
      if (loop->GetIndex() == i) return loop;
    }
    return nullptr;
  }
  VELPolyFace2D* Face(int i) const {
    VELPolyFaceIter2D faces(Polygon, 0);
    for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
      if (face->GetIndex() == i) return face;
    }
    return nullptr;
  }
  VELPolyWire2D* Wire(int i) const {
    VELPolyWireIter2D wires(Polygon);
    for (VELPolyWire2D* wire = wires.Current(); wire; wire = wires.Next()) {
      if (wire->GetIndex() == i) return wire;
    }
    return nullptr;
  }
};

// Setups. Square: v0 (0,0) v1 (10,0) v2 (10,10) v3 (0,10); bars b0 v0->v1, b1 v1->v2, b2 v2->v3,
// b3 v3->v0; loop l0 and face f0.
void Square(Scene& s) {
  s.V = AddVertices(s.Polygon, RectanglePoints(0, 0, 10, 10));
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(s.Polygon.AddFace(s.V, face), S_OK);
}
// Square, then v4..v7 and the clockwise loop l1 through them (b4..b7), in no face.
void SquareAndFreeInnerLoop(Scene& s) {
  Square(s);
  std::vector<VELPolyVertex2D*> inner = AddVertices(s.Polygon, RectanglePoints(3, 3, 7, 7, false));
  VELPolyLoop2D* loop = nullptr;
  ASSERT_EQ(s.Polygon.AddLoop(inner, loop), S_OK);
}
// Square with the reversed loop l1 (v0 v3 v2 v1) on the same bars, and v4 at (5, 0).
void SquareTwiceAndMidVertex(Scene& s) {
  Square(s);
  VELPolyLoop2D* loop = nullptr;
  ASSERT_EQ(s.Polygon.AddLoop({s.V[0], s.V[3], s.V[2], s.V[1]}, loop), S_OK);
  VELPolyVertex2D* mid = nullptr;
  ASSERT_EQ(s.Polygon.AddVertex({5, 0}, mid), S_OK);
}
// Wire w0 v0 (0,0) -> v1 (2,0) -> v2 (4,0) on b0 b1, and v3 at (1,0).
void WireAndMidVertex(Scene& s) {
  s.V = AddVertices(s.Polygon, {{0, 0}, {2, 0}, {4, 0}, {1, 0}});
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(s.Polygon.AddWire({s.V[0], s.V[1], s.V[2]}, wire), S_OK);
}
// Square and the wire w0 v0 -> v1 on the square's bar b0.
void SquareAndWireOnBar(Scene& s) {
  Square(s);
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(s.Polygon.AddWire({s.V[0], s.V[1]}, wire), S_OK);
}
// Square, the bar b4 v1 -> v0 parallel to b0, and the wire w0 on b4.
void SquareAndParallelBarInWire(Scene& s) {
  Square(s);
  VELPolyBar2D* bar = nullptr;
  ASSERT_EQ(s.Polygon.AddBar(s.V[1], s.V[0], bar), S_OK);
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(s.Polygon.AddWire({s.V[1], s.V[0]}, wire), S_OK);
}
// Square and the triangle face f1 v4 (20,0) -> v1 -> v5 (20,5) on b4 v4->v1, b5 v1->v5, b6 v5->v4.
void SquareAndTriangle(Scene& s) {
  Square(s);
  std::vector<VELPolyVertex2D*> extra = AddVertices(s.Polygon, {{20, 0}, {20, 5}});
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(s.Polygon.AddFace({extra[0], s.V[1], extra[1]}, face), S_OK);
}
// Triangle face f0 v0 v1 v2 on b0 b1 b2.
void Triangle(Scene& s) {
  s.V = AddVertices(s.Polygon, {{0, 0}, {1, 0}, {0, 1}});
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(s.Polygon.AddFace(s.V, face), S_OK);
}
// Face f0 of the two-bar loop l0: b0 v0 -> v1, b1 v1 -> v0.
void Lens(Scene& s) {
  s.V = AddVertices(s.Polygon, {{0, 0}, {1, 0}});
  VELPolyBar2D *a = nullptr, *b = nullptr;
  ASSERT_EQ(s.Polygon.AddBar(s.V[0], s.V[1], a), S_OK);
  ASSERT_EQ(s.Polygon.AddBar(s.V[1], s.V[0], b), S_OK);
  const VELPolyDirectedBar2D bars[] = {{a, false}, {b, false}};
  VELPolyLoop2D* loop = nullptr;
  ASSERT_EQ(s.Polygon.AddLoop(std::span<const VELPolyDirectedBar2D>(bars), loop), S_OK);
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(s.Polygon.AddFace(loop, face), S_OK);
}
// Square as a face with the inner loop l1 (b4..b7): the annulus.
void Annulus(Scene& s) {
  SquareAndFreeInnerLoop(s);
  ASSERT_EQ(s.Polygon.FaceAddLoop(s.Face(0), s.Loop(1)), S_OK);
}
// Square, then v4..v7 at the corners of (3, 3)-(7, 7), clockwise, and v8 at (20, 20): no bar
// among them.
void SquareAndFreeVertices(Scene& s) {
  Square(s);
  std::vector<VELPolyVertex2D*> more = AddVertices(s.Polygon, RectanglePoints(3, 3, 7, 7, false));
  s.V.insert(s.V.end(), more.begin(), more.end());
  VELPolyVertex2D* v = nullptr;
  ASSERT_EQ(s.Polygon.AddVertex({20, 20}, v), S_OK);
  s.V.push_back(v);
}
// Square, the wire w0 v0 -> v2 on b4 and the isolated vertex v4.
void SquareWireAndIsolatedVertex(Scene& s) {
  Square(s);
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(s.Polygon.AddWire({s.V[0], s.V[2]}, wire), S_OK);
  VELPolyVertex2D* v = nullptr;
  ASSERT_EQ(s.Polygon.AddVertex({50, 50}, v), S_OK);
}

struct EditCase {
  const char* Name;
  std::function<void(Scene&)> Setup;
  std::function<HRESULT(Scene&)> Edit;
  std::vector<std::string> Events;
  // Loops and wires after the edit, as "l0: 0 1 2 3" / "w0: 0 1", in index order.
  std::vector<std::string> Chains;
};

// "<kind><index>: <vertex indices>" (built by appending: GCC 12 warns falsely on "literal" +
// std::string temporaries).
std::string Chain(char iKind, int iIndex, const std::string& iVertices) {
  std::string text(1, iKind);
  text += std::to_string(iIndex);
  text += ": ";
  text += iVertices;
  return text;
}

std::vector<std::string> Chains(const Scene& s) {
  std::vector<std::string> chains;
  VELPolyLoopIter2D loops(s.Polygon);
  for (const VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    chains.push_back(Chain('l', loop->GetIndex(), LoopVertexIndices(loop)));
  }
  VELPolyWireIter2D wires(s.Polygon);
  for (const VELPolyWire2D* wire = wires.Current(); wire; wire = wires.Next()) {
    chains.push_back(Chain('w', wire->GetIndex(), WireVertexIndices(wire)));
  }
  return chains;
}

std::vector<EditCase> EditCases() {
  return {
      {"AddVertex", Square, [](Scene& s) { VELPolyVertex2D* v; return s.Polygon.AddVertex({5, 5}, v); },
       {"ReactToAddVertex v4"}, {"l0: 0 1 2 3"}},
      {"SetVertexPosition", Square, [](Scene& s) { return s.Polygon.SetVertexPosition(s.V[0], {1, 1}); },
       {"ReactToSetVertexPosition v0 from 0.000000 0.000000"}, {"l0: 0 1 2 3"}},
      {"AddBar", Square, [](Scene& s) { VELPolyBar2D* b; return s.Polygon.AddBar(s.V[0], s.V[2], b); },
       {"ReactToAddBar b4"}, {"l0: 0 1 2 3"}},
      {"AddFaceFromNewVertices",
       [](Scene& s) {
         Square(s);
         s.V = AddVertices(s.Polygon, {{20, 0}, {21, 0}, {20, 1}});
       },
       [](Scene& s) { VELPolyFace2D* f; return s.Polygon.AddFace(s.V, f); },
       {"ReactToAddBar b4", "ReactToAddBar b5", "ReactToAddBar b6", "ReactToAddLoop l1", "ReactToAddFace f1",
        "ReactToFaceAddLoop f1 l1"},
       {"l0: 0 1 2 3", "l1: 4 5 6"}},
      {"AddLoopAgainstTheBarsReusesThem", Square,
       [](Scene& s) { VELPolyLoop2D* l; return s.Polygon.AddLoop({s.V[0], s.V[3], s.V[2], s.V[1]}, l); },
       {"ReactToAddLoop l1"}, {"l0: 0 1 2 3", "l1: 0 3 2 1"}},
      {"AddLoopAlongTakenBarsMakesNewOnes", Square,
       [](Scene& s) { VELPolyLoop2D* l; return s.Polygon.AddLoop(s.V, l); },
       {"ReactToAddBar b4", "ReactToAddBar b5", "ReactToAddBar b6", "ReactToAddBar b7", "ReactToAddLoop l1"},
       {"l0: 0 1 2 3", "l1: 0 1 2 3"}},
      {"FaceAddLoop", SquareAndFreeInnerLoop, [](Scene& s) { return s.Polygon.FaceAddLoop(s.Face(0), s.Loop(1)); },
       {"ReactToFaceAddLoop f0 l1"}, {"l0: 0 1 2 3", "l1: 4 5 6 7"}},
      {"SplitBarUsedBothWays", SquareTwiceAndMidVertex,
       [](Scene& s) { VELPolyBar2D* b; return s.Polygon.SplitBar(s.Bar(0), s.Vertex(4), b); },
       {"PrepareToSplitBar b0 v4", "ReactToSplitBar b0 v4 b4"}, {"l0: 0 4 1 2 3", "l1: 0 3 2 1 4"}},
      {"SplitBarOfAWire", WireAndMidVertex,
       [](Scene& s) { VELPolyBar2D* b; return s.Polygon.SplitBar(s.Bar(0), s.Vertex(3), b); },
       {"PrepareToSplitBar b0 v3", "ReactToSplitBar b0 v3 b2"}, {"w0: 0 3 1 2"}},
      {"SplitTheLastBarOfAWire", WireAndMidVertex,
       [](Scene& s) { VELPolyBar2D* b; return s.Polygon.SplitBar(s.Bar(1), s.Vertex(3), b); },
       {"PrepareToSplitBar b1 v3", "ReactToSplitBar b1 v3 b2"}, {"w0: 0 1 3 2"}},
      {"MergeBars", SquareAndParallelBarInWire, [](Scene& s) { return s.Polygon.MergeBars(s.Bar(0), s.Bar(4)); },
       {"PrepareToMergeBars b0 b4"}, {"l0: 0 1 2 3", "w0: 1 0"}},
      {"RemoveBarUsedByALoopAndAWire", SquareAndWireOnBar, [](Scene& s) { return s.Polygon.RemoveBar(s.Bar(0)); },
       {"PrepareToRemoveBar b0", "PrepareToRemoveWire w0", "PrepareToRemoveLoop l0"}, {}},
      {"RemoveVertex", Square, [](Scene& s) { return s.Polygon.RemoveVertex(s.V[1]); },
       {"PrepareToRemoveVertex v1", "PrepareToRemoveBar b1", "PrepareToRemoveLoop l0", "PrepareToRemoveBar b0"}, {}},
      {"MergeVerticesCollapsesTheirBar", Square, [](Scene& s) { return s.Polygon.MergeVertices(s.V[0], s.V[1]); },
       {"PrepareToMergeVertices v0 v1", "PrepareToRemoveBar b0"}, {"l0: 0 2 3"}},
      {"MergeVerticesMergesTheBarsItMakesParallel", SquareAndTriangle,
       [](Scene& s) { return s.Polygon.MergeVertices(s.Vertex(2), s.Vertex(4)); },
       {"PrepareToMergeVertices v2 v4", "PrepareToMergeBars b1 b4"}, {"l0: 0 1 2 3", "l1: 2 1 5"}},
      {"MergeVerticesOfATriangle", Triangle, [](Scene& s) { return s.Polygon.MergeVertices(s.V[0], s.V[1]); },
       {"PrepareToMergeVertices v0 v1", "PrepareToRemoveBar b0", "PrepareToMergeBars b2 b1"}, {"l0: 0 2"}},
      {"MergeVerticesRemovesALoopLeftWithoutBar", Lens, [](Scene& s) { return s.Polygon.MergeVertices(s.V[0], s.V[1]); },
       {"PrepareToMergeVertices v0 v1", "PrepareToRemoveBar b1", "PrepareToRemoveLoop l0", "PrepareToRemoveBar b0"}, {}},
      {"FaceRemoveLoop", Annulus, [](Scene& s) { return s.Polygon.FaceRemoveLoop(s.Face(0), s.Loop(1)); },
       {"PrepareToRemoveLoop l1"}, {"l0: 0 1 2 3"}},
      {"RemoveFace", Annulus, [](Scene& s) { return s.Polygon.RemoveFace(s.Face(0)); },
       {"PrepareToRemoveFace f0", "PrepareToRemoveLoop l0", "PrepareToRemoveLoop l1"}, {}},
      {"RemoveLoop", Square, [](Scene& s) { return s.Polygon.RemoveLoop(s.Loop(0)); }, {"PrepareToRemoveLoop l0"}, {}},
      {"AddWireOnNewBar", Square, [](Scene& s) { VELPolyWire2D* w; return s.Polygon.AddWire({s.V[0], s.V[2]}, w); },
       {"ReactToAddBar b4", "ReactToAddWire w0"}, {"l0: 0 1 2 3", "w0: 0 2"}},
      {"AddWireOnLoopBarsReusesThem", Square,
       [](Scene& s) { VELPolyWire2D* w; return s.Polygon.AddWire({s.V[0], s.V[1], s.V[2]}, w); },
       {"ReactToAddWire w0"}, {"l0: 0 1 2 3", "w0: 0 1 2"}},
      {"RemoveWire", SquareAndWireOnBar, [](Scene& s) { return s.Polygon.RemoveWire(s.Wire(0)); },
       {"PrepareToRemoveWire w0"}, {"l0: 0 1 2 3"}},
      {"Clear", SquareWireAndIsolatedVertex,
       [](Scene& s) {
         s.Polygon.Clear();
         return S_OK;
       },
       {"PrepareToRemoveFace f0", "PrepareToRemoveWire w0", "PrepareToRemoveLoop l0", "PrepareToRemoveBar b0",
        "PrepareToRemoveBar b1", "PrepareToRemoveBar b2", "PrepareToRemoveBar b3", "PrepareToRemoveBar b4",
        "PrepareToRemoveVertex v0", "PrepareToRemoveVertex v1", "PrepareToRemoveVertex v2", "PrepareToRemoveVertex v3",
        "PrepareToRemoveVertex v4"},
       {}},
      {"RemoveAllBarsKeepsTheVertices", SquareWireAndIsolatedVertex,
       [](Scene& s) {
         s.Polygon.RemoveAllBars();
         return S_OK;
       },
       {"PrepareToRemoveFace f0", "PrepareToRemoveWire w0", "PrepareToRemoveLoop l0", "PrepareToRemoveBar b0",
        "PrepareToRemoveBar b1", "PrepareToRemoveBar b2", "PrepareToRemoveBar b3", "PrepareToRemoveBar b4"},
       {}},
      // The bulk face: the callbacks of AddLoop, AddFace and FaceAddLoop, in their order, with a
      // bar made for every pair of consecutive vertices (AddLoop would take the square's b0 for
      // v1 -> v0, which no loop uses in that direction).
      {"AddFaceOfNewBarsTellsAsTheSingleCalls", SquareAndFreeVertices,
       [](Scene& s) {
         VELPolyVertex2D* const vertices[] = {s.V[1], s.V[0], s.V[8], s.V[4], s.V[5], s.V[6], s.V[7]};
         const int sizes[] = {3, 4};
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars(vertices, sizes, f);
       },
       {"ReactToAddBar b4", "ReactToAddBar b5", "ReactToAddBar b6", "ReactToAddLoop l1", "ReactToAddFace f1",
        "ReactToFaceAddLoop f1 l1", "ReactToAddBar b7", "ReactToAddBar b8", "ReactToAddBar b9", "ReactToAddBar b10",
        "ReactToAddLoop l2", "ReactToFaceAddLoop f1 l2"},
       {"l0: 0 1 2 3", "l1: 1 0 8", "l2: 4 5 6 7"}},
      {"RemoveIsolatedVerticesInCreationOrder", SquareAndFreeVertices,
       [](Scene& s) {
         s.Polygon.RemoveIsolatedVertices();
         return s.Polygon.GetNbVertices() == 4 && !s.Polygon.GetVertex(8) && s.Polygon.GetVertex(3) ? S_OK : E_FAIL;
       },
       {"PrepareToRemoveVertex v4", "PrepareToRemoveVertex v5", "PrepareToRemoveVertex v6", "PrepareToRemoveVertex v7",
        "PrepareToRemoveVertex v8"},
       {"l0: 0 1 2 3"}},
      {"ReverseLoopTellsNothing", Square, [](Scene& s) { return s.Polygon.ReverseLoop(s.Loop(0)); }, {}, {"l0: 0 3 2 1"}},
      {"HoleFlagAndLayerTellNothing", Square,
       [](Scene& s) {
         const HRESULT hole = s.Polygon.SetHoleFace(s.Face(0), true);
         return FAILED(hole) ? hole : s.Polygon.SetFaceLayer(s.Face(0), 3);
       },
       {}, {"l0: 0 1 2 3"}},
  };
}

class PolygonEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(PolygonEdit, TellsEveryCallbackInOrder) {
  const EditCase& c = GetParam();
  Scene scene;
  c.Setup(scene);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(CheckPolygonInvariants(scene.Polygon), "");
  PolygonRecordingObserver observer;
  ASSERT_EQ(scene.Polygon.RegisterObserver(&observer), S_OK);
  EXPECT_EQ(c.Edit(scene), S_OK);
  EXPECT_EQ(observer.GetEvents(), c.Events);
  EXPECT_EQ(CheckPolygonInvariants(scene.Polygon), "");
  EXPECT_EQ(Chains(scene), c.Chains);
  EXPECT_EQ(scene.Polygon.UnregisterObserver(&observer), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Table, PolygonEdit, ::testing::ValuesIn(EditCases()),
                         [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.Name); });

// ---- refused edits: a code, no change, no callback ------------------------------------------

struct RefusedCase {
  const char* Name;
  std::function<HRESULT(Scene&, Scene& other)> Edit;
  HRESULT Expected;
};

std::vector<RefusedCase> RefusedCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"AddVertexNotFinite", [=](Scene& s, Scene&) { VELPolyVertex2D* v; return s.Polygon.AddVertex({nan, 0}, v); }, E_INVALIDARG},
      {"SetVertexPositionNotFinite", [=](Scene& s, Scene&) { return s.Polygon.SetVertexPosition(s.V[0], {0, inf}); }, E_INVALIDARG},
      {"SetVertexPositionNull", [](Scene& s, Scene&) { return s.Polygon.SetVertexPosition(nullptr, {0, 0}); }, E_POINTER},
      {"AddBarOnOneVertex", [](Scene& s, Scene&) { VELPolyBar2D* b; return s.Polygon.AddBar(s.V[0], s.V[0], b); }, E_INVALIDARG},
      {"AddBarToAVertexOfAnotherPolygon",
       [](Scene& s, Scene& o) { VELPolyBar2D* b; return s.Polygon.AddBar(s.V[0], o.V[1], b); }, E_INVALIDARG},
      {"AddLoopOfTwoVertices", [](Scene& s, Scene&) { VELPolyLoop2D* l; return s.Polygon.AddLoop({s.V[0], s.V[1]}, l); }, E_INVALIDARG},
      {"AddLoopRepeatingAVertex",
       [](Scene& s, Scene&) { VELPolyLoop2D* l; return s.Polygon.AddLoop({s.V[0], s.V[1], s.V[1], s.V[2]}, l); }, E_INVALIDARG},
      {"AddLoopEndingOnItsFirstVertex",
       [](Scene& s, Scene&) { VELPolyLoop2D* l; return s.Polygon.AddLoop({s.V[0], s.V[1], s.V[2], s.V[0]}, l); }, E_INVALIDARG},
      {"AddLoopWithANullVertex",
       [](Scene& s, Scene&) { VELPolyLoop2D* l; return s.Polygon.AddLoop({s.V[0], nullptr, s.V[2]}, l); }, E_POINTER},
      {"AddLoopOfBarsThatDoNotChain",
       [](Scene& s, Scene&) {
         const VELPolyDirectedBar2D bars[] = {{s.Bar(0), false}, {s.Bar(2), false}};
         VELPolyLoop2D* l;
         return s.Polygon.AddLoop(std::span<const VELPolyDirectedBar2D>(bars), l);
       },
       E_INVALIDARG},
      {"AddLoopFromBarsThatDoNotChain",
       [](Scene& s, Scene&) { VELPolyLoop2D* l; return s.Polygon.AddLoopFromBars({s.Bar(0), s.Bar(2), s.Bar(1)}, l); }, E_INVALIDARG},
      {"AddWireOfOneVertex", [](Scene& s, Scene&) { VELPolyWire2D* w; return s.Polygon.AddWire({s.V[0]}, w); }, E_INVALIDARG},
      {"AddWireOfNoBar",
       [](Scene& s, Scene&) { VELPolyWire2D* w; return s.Polygon.AddWire(std::span<const VELPolyDirectedBar2D>(), w); }, E_INVALIDARG},
      {"SplitBarAtItsOwnEnd", [](Scene& s, Scene&) { VELPolyBar2D* b; return s.Polygon.SplitBar(s.Bar(0), s.V[1], b); }, E_INVALIDARG},
      {"SplitNullBar", [](Scene& s, Scene&) { VELPolyBar2D* b; return s.Polygon.SplitBar(nullptr, s.V[2], b); }, E_POINTER},
      {"SplitBarOfAnotherPolygon",
       [](Scene& s, Scene& o) { VELPolyBar2D* b; return s.Polygon.SplitBar(o.Bar(0), s.V[2], b); }, E_INVALIDARG},
      {"MergeBarsThatAreNotParallel", [](Scene& s, Scene&) { return s.Polygon.MergeBars(s.Bar(0), s.Bar(1)); }, E_INVALIDARG},
      {"MergeABarIntoItself", [](Scene& s, Scene&) { return s.Polygon.MergeBars(s.Bar(0), s.Bar(0)); }, E_INVALIDARG},
      {"MergeAVertexIntoItself", [](Scene& s, Scene&) { return s.Polygon.MergeVertices(s.V[0], s.V[0]); }, E_INVALIDARG},
      {"MergeAVertexOfAnotherPolygon", [](Scene& s, Scene& o) { return s.Polygon.MergeVertices(s.V[0], o.V[0]); }, E_INVALIDARG},
      {"FaceAddLoopAlreadyInAFace", [](Scene& s, Scene&) { return s.Polygon.FaceAddLoop(s.Face(0), s.Loop(0)); }, E_INVALIDARG},
      {"AddFaceOnALoopAlreadyInAFace", [](Scene& s, Scene&) { VELPolyFace2D* f; return s.Polygon.AddFace(s.Loop(0), f); }, E_INVALIDARG},
      {"FaceRemoveLoopOfAnotherFace", [](Scene& s, Scene& o) { return s.Polygon.FaceRemoveLoop(s.Face(0), o.Loop(0)); }, E_INVALIDARG},
      {"RemoveFaceOfAnotherPolygon", [](Scene& s, Scene& o) { return s.Polygon.RemoveFace(o.Face(0)); }, E_INVALIDARG},
      {"RemoveNullVertex", [](Scene& s, Scene&) { return s.Polygon.RemoveVertex(nullptr); }, E_POINTER},
      {"RemoveNullBar", [](Scene& s, Scene&) { return s.Polygon.RemoveBar(nullptr); }, E_POINTER},
      {"AddFaceOfNewBarsWithANullVertex",
       [](Scene& s, Scene&) {
         VELPolyVertex2D* const v[] = {s.V[0], nullptr, s.V[2]};
         const int sizes[] = {3};
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars(v, sizes, f);
       },
       E_POINTER},
      {"AddFaceOfNewBarsOnAVertexOfAnotherPolygon",
       [](Scene& s, Scene& o) {
         VELPolyVertex2D* const v[] = {s.V[0], s.V[1], o.V[2]};
         const int sizes[] = {3};
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars(v, sizes, f);
       },
       E_INVALIDARG},
      {"AddFaceOfNewBarsWhoseSecondLoopIsShort",
       [](Scene& s, Scene&) {
         VELPolyVertex2D* const v[] = {s.V[0], s.V[1], s.V[2], s.V[3], s.V[0]};
         const int sizes[] = {3, 2};
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars(v, sizes, f);
       },
       E_INVALIDARG},
      {"AddFaceOfNewBarsEndingOnItsFirstVertex",
       [](Scene& s, Scene&) {
         VELPolyVertex2D* const v[] = {s.V[0], s.V[1], s.V[2], s.V[0]};
         const int sizes[] = {4};
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars(v, sizes, f);
       },
       E_INVALIDARG},
      {"AddFaceOfNewBarsWhoseCountsDoNotAddUp",
       [](Scene& s, Scene&) {
         VELPolyVertex2D* const v[] = {s.V[0], s.V[1], s.V[2], s.V[3]};
         const int sizes[] = {3};
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars(v, sizes, f);
       },
       E_INVALIDARG},
      {"AddFaceOfNewBarsWithoutLoop",
       [](Scene& s, Scene&) {
         VELPolyFace2D* f;
         return s.Polygon.AddFaceOfNewBars({}, {}, f);
       },
       E_INVALIDARG},
      {"RegisterNullObserver", [](Scene& s, Scene&) { return s.Polygon.RegisterObserver(nullptr); }, E_POINTER},
  };
}

class RefusedEdit : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedEdit, ChangesNothingAndTellsNothing) {
  const RefusedCase& c = GetParam();
  Scene scene, other;
  Square(scene);
  Square(other);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::vector<std::string> before = Chains(scene);
  const int vertices = scene.Polygon.GetNbVertices(), bars = scene.Polygon.GetNbBars();
  PolygonRecordingObserver observer;
  ASSERT_EQ(scene.Polygon.RegisterObserver(&observer), S_OK);
  EXPECT_EQ(c.Edit(scene, other), c.Expected);
  EXPECT_TRUE(observer.GetEvents().empty()) << observer.GetEvents().front();
  EXPECT_EQ(Chains(scene), before);
  EXPECT_EQ(scene.Polygon.GetNbVertices(), vertices);
  EXPECT_EQ(scene.Polygon.GetNbBars(), bars);
  EXPECT_EQ(scene.Polygon.GetNbFaces(0), 1);
  EXPECT_EQ(CheckPolygonInvariants(scene.Polygon), "");
  EXPECT_EQ(CheckPolygonInvariants(other.Polygon), "");
  EXPECT_EQ(Chains(other), (std::vector<std::string>{"l0: 0 1 2 3"}));
  scene.Polygon.UnregisterObserver(&observer);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedEdit, ::testing::ValuesIn(RefusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.Name); });

// ---- registration -------------------------------------------------------------------------

// Appends "<tag> <event>" to a log shared by several observers.
class TaggedObserver : public PolygonRecordingObserver {
public:
  TaggedObserver(std::string iTag, std::vector<std::string>& ioLog) : m_Tag(std::move(iTag)), m_Log(ioLog) {}
  HRESULT ReactToAddVertex(VELPolyVertex2D* iVertex) override {
    m_Log.push_back(m_Tag + " " + std::to_string(iVertex->GetIndex()));
    return S_OK;
  }

private:
  std::string m_Tag;
  std::vector<std::string>& m_Log;
};

TEST(PolygonObservers, AreToldInRegistrationOrderUntilUnregistered) {
  VELPolyPolygon2D polygon;
  std::vector<std::string> log;
  TaggedObserver first("first", log), second("second", log);
  ASSERT_EQ(polygon.RegisterObserver(&first), S_OK);
  ASSERT_EQ(polygon.RegisterObserver(&second), S_OK);
  EXPECT_EQ(polygon.RegisterObserver(&first), E_INVALIDARG) << "registering twice is refused";
  EXPECT_EQ(polygon.GetObservers().size(), 2u);
  VELPolyVertex2D* v = nullptr;
  ASSERT_EQ(polygon.AddVertex({0, 0}, v), S_OK);
  ASSERT_EQ(polygon.UnregisterObserver(&first), S_OK);
  EXPECT_EQ(polygon.UnregisterObserver(&first), S_FALSE);
  ASSERT_EQ(polygon.AddVertex({1, 0}, v), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"first 0", "second 0", "second 1"}));
}

TEST(PolygonObservers, ClearWithoutObserversAndObserversAfterClear) {
  Scene scene;
  Square(scene);
  scene.Polygon.Clear();
  PolygonRecordingObserver observer;
  ASSERT_EQ(scene.Polygon.RegisterObserver(&observer), S_OK);
  scene.Polygon.Clear();
  EXPECT_TRUE(observer.GetEvents().empty()) << "clearing an empty polygon tells nothing";
  VELPolyVertex2D* v = nullptr;
  ASSERT_EQ(scene.Polygon.AddVertex({0, 0}, v), S_OK);
  EXPECT_EQ(observer.GetEvents(), (std::vector<std::string>{"ReactToAddVertex v0"}));
  EXPECT_EQ(scene.Polygon.GetObservers().size(), 1u) << "observers stay registered through Clear";
}

// A split as an engine makes it: the new vertex lies on the bar and already exists when
// PrepareToSplitBar runs, so an observer can read all three positions and interpolate.
class InterpolatingObserver : public VELPolyPolygonObserver2D {
public:
  HRESULT PrepareToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex) override {
    const VELMathPoint2D s = Poly::Position(Poly::StartVertex(iBar)), e = Poly::Position(Poly::EndVertex(iBar));
    const VELMathPoint2D p = Poly::Position(iNewVertex);
    Ratio = std::hypot(p.x - s.x, p.y - s.y) / std::hypot(e.x - s.x, e.y - s.y);
    return S_OK;
  }
  HRESULT ReactToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex, VELPolyBar2D* iNewBar) override {
    ChainHolds = iBar->GetEndVertex() == iNewVertex && iNewBar->GetStartVertex() == iNewVertex;
    return S_OK;
  }
  double Ratio = -1.0;
  bool ChainHolds = false;
};

TEST(PolygonObservers, SplitCallbacksSeeTheBarBeforeAndAfter) {
  Scene scene;
  Square(scene);
  VELPolyVertex2D* mid = nullptr;
  ASSERT_EQ(scene.Polygon.AddVertex({2.5, 0}, mid), S_OK);
  InterpolatingObserver observer;
  ASSERT_EQ(scene.Polygon.RegisterObserver(&observer), S_OK);
  VELPolyBar2D* newBar = nullptr;
  ASSERT_EQ(scene.Polygon.SplitBar(scene.Bar(0), mid, newBar), S_OK);
  EXPECT_DOUBLE_EQ(observer.Ratio, 0.25);
  EXPECT_TRUE(observer.ChainHolds);
  EXPECT_EQ(newBar->GetEndVertex(), scene.V[1]);
  scene.Polygon.UnregisterObserver(&observer);
}

}  // namespace
