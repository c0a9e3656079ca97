// Copy and orientation inversion of 2D polygons.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "fixtures/PolygonRecordingObserver.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyInvertOrientationOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::testing;

namespace {

// The structure of a polygon with every cell named by its rank in its kind's iteration order
// (so that two polygons compare equal when one is a copy of the other, whatever their indices),
// with positions, attributes, hole flags and layers.
std::string Describe(const VELPolyPolygon2D& iPolygon) {
  // One map serves vertices, bars and loops, keyed by address. Wires and faces get no rank because
  // no other line refers to them.
  std::map<const void*, int> rank;
  std::ostringstream text;
  int r = 0;
  VELPolyVertexIter2D vertices(iPolygon);
  for (const VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) {
    rank[v] = r++;
    // The attribute is printed as a pointer, so a copy matches when it carries the same address as
    // its source.
    text << "v " << v->GetPosition().x << ' ' << v->GetPosition().y << ' ' << v->GetAttribute() << '\n';
  }
  // Ranks restart for each kind. The kinds must be walked in the order vertices, bars, loops,
  // faces, because a lookup in rank of a cell not yet ranked would quietly insert 0 instead of
  // failing.
  r = 0;
  VELPolyBarIter2D bars(iPolygon);
  for (const VELPolyBar2D* b = bars.Current(); b; b = bars.Next()) {
    rank[b] = r++;
    text << "b " << rank[b->GetStartVertex()] << ' ' << rank[b->GetEndVertex()] << '\n';
  }
  r = 0;
  VELPolyLoopIter2D loops(iPolygon);
  for (const VELPolyLoop2D* l = loops.Current(); l; l = loops.Next()) {
    rank[l] = r++;
    text << "l";
    VELPolyLoopBarIter2D uses(l);
    for (const VELPolyBarUse2D* u = uses.Current(); u; u = uses.Next()) {
      // The sign tells which way the loop runs along the bar. For two squares sharing a bar the
      // lines read "+0 +1 +2 +3" and "+4 +5 +6 -1", so a copy that lost the direction would
      // differ.
      text << ' ' << (u->IsReversed() ? '-' : '+') << rank[u->GetBar()];
    }
    text << '\n';
  }
  // Flag 0 takes in hole faces too; with flag 1 they would drop out of the text and a lost hole
  // would pass unseen.
  VELPolyFaceIter2D faces(iPolygon, 0);
  for (const VELPolyFace2D* f = faces.Current(); f; f = faces.Next()) {
    text << "f hole " << f->IsHole() << " layer " << f->GetLayer() << " loops";
    for (const VELPolyLoop2D* l = f->GetFirstLoop(); l; l = l->GetNextLoopOfFace()) text << ' ' << rank[l];
    text << '\n';
  }
  VELPolyWireIter2D wires(iPolygon);
  for (const VELPolyWire2D* w = wires.Current(); w; w = wires.Next()) {
    text << "w";
    VELPolyWireBarIter2D uses(w);
    for (const VELPolyBarUse2D* u = uses.Current(); u; u = uses.Next()) {
      text << ' ' << (u->IsReversed() ? '-' : '+') << rank[u->GetBar()];
    }
    text << '\n';
  }
  return text.str();
}

// Records every Map call as "<kind> <source index> <copy index>" and checks each copy against
// its source on the spot.
class CopyRecorder : public VELPolyCopyOper2D::Observer {
public:
  // The comparison runs inside the callback, so the copy must already have its hole flag, layer
  // and loops when the face is reported, not just by the end of the run.
  void Map(VELPolyFace2D* iSource, VELPolyFace2D* iCopy) override {
    Record("face", iSource->GetIndex(), iCopy->GetIndex());
    Consistent = Consistent && iSource->IsHole() == iCopy->IsHole() && iSource->GetLayer() == iCopy->GetLayer() &&
                 iSource->GetNbLoops() == iCopy->GetNbLoops();
  }
  void Map(VELPolyLoop2D* iSource, VELPolyLoop2D* iCopy) override {
    Record("loop", iSource->GetIndex(), iCopy->GetIndex());
    Consistent = Consistent && LoopPoints(iSource) == LoopPoints(iCopy);
  }
  // Compares start with start and end with end, so a bar copied in the opposite direction counts
  // as inconsistent.
  void Map(VELPolyBar2D* iSource, VELPolyBar2D* iCopy) override {
    Record("bar", iSource->GetIndex(), iCopy->GetIndex());
    Consistent = Consistent && iSource->GetStartVertex()->GetPosition() == iCopy->GetStartVertex()->GetPosition() &&
                 iSource->GetEndVertex()->GetPosition() == iCopy->GetEndVertex()->GetPosition();
  }
  // Also demands that the two vertices belong to different polygons, so this recorder does not
  // suit a copy of a polygon into itself.
  void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override {
    Record("vertex", iSource->GetIndex(), iCopy->GetIndex());
    Consistent = Consistent && iSource->GetPosition() == iCopy->GetPosition() &&
                 iSource->GetAttribute() == iCopy->GetAttribute() && iSource->GetPolygon() != iCopy->GetPolygon();
  }
  std::vector<std::string> Calls;
  // Once false it stays false, as each check is joined to the earlier result. Tests read it after
  // the run.
  bool Consistent = true;

private:
  // Builds the same "kind source copy" text as the lambda in ExpectedCalls; the two formats must
  // be changed together.
  void Record(const char* iKind, int iSource, int iCopy) {
    std::string line = iKind;
    line += ' ';
    line += std::to_string(iSource);
    line += ' ';
    line += std::to_string(iCopy);
    Calls.push_back(line);
  }
};

// The Map calls a copy must make: every vertex, bar, loop and face of the source, in that order,
// each kind in creation order, with the copies numbered from the target's next indices.
std::vector<std::string> ExpectedCalls(const VELPolyPolygon2D& iSource, int iVertexBase, int iBarBase, int iLoopBase,
                                       int iFaceBase) {
  std::vector<std::string> calls;
  auto add = [&](const char* kind, int source, int copy) {
    std::string line = kind;
    line += ' ';
    line += std::to_string(source);
    line += ' ';
    line += std::to_string(copy);
    calls.push_back(line);
  };
  int n = 0;
  VELPolyVertexIter2D vertices(iSource);
  // Source indices keep the gaps left by removals while the copies are numbered without gaps. In
  // AfterRemovals vertex 3 is gone, so with base 0 the fourth line is "vertex 4 3", and with base
  // 4 it is "vertex 4 7".
  for (const VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) add("vertex", v->GetIndex(), iVertexBase + n++);
  n = 0;
  VELPolyBarIter2D bars(iSource);
  for (const VELPolyBar2D* b = bars.Current(); b; b = bars.Next()) add("bar", b->GetIndex(), iBarBase + n++);
  n = 0;
  VELPolyLoopIter2D loops(iSource);
  for (const VELPolyLoop2D* l = loops.Current(); l; l = loops.Next()) add("loop", l->GetIndex(), iLoopBase + n++);
  n = 0;
  VELPolyFaceIter2D faces(iSource, 0);
  // Faces come last, hole faces included. Wires add no line here: they are copied, but the
  // recorder has no Map call for them.
  for (const VELPolyFace2D* f = faces.Current(); f; f = faces.Next()) add("face", f->GetIndex(), iFaceBase + n++);
  return calls;
}

// Only the address is used, as a vertex attribute. At namespace scope it outlives the polygons
// that point to it.
int g_Attribute = 0;

// A named recipe. Build fills the polygon it is given, and each test calls it on a fresh one, so
// no state passes between tests.
struct CopyCase {
  const char* Name;
  std::function<void(VELPolyPolygon2D&)> Build;
};

// The order of the rows matters: SharedVerticesAndBarsStaySharedInTheCopy picks the two squares by
// position, as entry 2.
std::vector<CopyCase> CopyCases() {
  return {
      {"Empty", [](VELPolyPolygon2D&) {}},
      {"Annulus", [](VELPolyPolygon2D& p) { AddSquareAnnulus(p); }},
      {"TwoSquaresSharingABar",
       [](VELPolyPolygon2D& p) {
         std::vector<VELPolyVertex2D*> v = AddVertices(p, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}});
         VELPolyFace2D* f = nullptr;
         p.AddFace({v[0], v[1], v[2], v[3]}, f);
         // Runs from v[2] back to v[1], against the bar the first square made from v[1] to v[2].
         // That bar is reused, leaving 4 + 4 - 1 = 7 bars.
         p.AddFace({v[1], v[4], v[5], v[2]}, f);
       }},
      {"HoleFacesLayersAndAttributes",
       [](VELPolyPolygon2D& p) {
         VELPolyFace2D* a = AddFaceWithLoops(p, {RectanglePoints(0, 0, 4, 4)});
         VELPolyFace2D* b = AddFaceWithLoops(p, {RectanglePoints(1, 1, 2, 2)}, true);
         VELPolyFace2D* c = AddFaceWithLoops(p, {RectanglePoints(5, 0, 6, 1)});
         p.SetFaceLayer(a, 2);
         p.SetFaceLayer(b, -1);
         p.SetFaceLayer(c, 7);
         // Vertex 5 is the second corner of face b, as each rectangle brings four vertices of its
         // own.
         Poly::SetAttribute(p.GetVertex(5), &g_Attribute);
       }},
      {"WiresFreeLoopsFreeBarsAndIsolatedVertices",
       [](VELPolyPolygon2D& p) {
         std::vector<VELPolyVertex2D*> v = AddVertices(p, {{0, 0}, {1, 0}, {1, 1}, {9, 9}, {5, 5}});
         VELPolyLoop2D* loop = nullptr;
         p.AddLoop({v[0], v[1], v[2]}, loop);  // in no face
         VELPolyWire2D* w = nullptr;
         p.AddWire({v[2], v[1], v[3]}, w);     // first bar shared with the loop, run against it
         VELPolyBar2D* bar = nullptr;
         p.AddBar(v[3], v[0], bar);            // free bar; v[4] stays isolated
       }},
      {"AfterRemovals",
       [](VELPolyPolygon2D& p) {
         AddSquareAnnulus(p);
         VELPolyFace2D* f = AddFaceWithLoops(p, {RectanglePoints(20, 0, 21, 1)});
         AddFaceWithLoops(p, {RectanglePoints(30, 0, 31, 1)});
         p.RemoveFace(f);
         p.RemoveVertex(p.GetVertex(3));  // opens the annulus's outer loop
         VELPolyVertex2D* mid = nullptr;
         p.AddVertex({5, 3}, mid);
         VELPolyBar2D* newBar = nullptr;
         // Splits the bar that closes the inner loop, between its last vertex 7 and its first
         // vertex 4. The loop then passes through a vertex and a bar created much later than its
         // others, so loop order and index order no longer agree.
         p.SplitBar(p.FindBar(p.GetVertex(4), p.GetVertex(7)), mid, newBar);
       }},
  };
}

class PolygonCopy : public ::testing::TestWithParam<CopyCase> {};

// Source and target are compared by structure through Describe, and the reported pairs through
// ExpectedCalls. Both are needed, since Describe ignores indices.
TEST_P(PolygonCopy, IntoAnEmptyPolygonGivesTheSameStructureAndMapsEveryCell) {
  VELPolyPolygon2D source;
  GetParam().Build(source);
  ASSERT_EQ(CheckPolygonInvariants(source), "");
  // A label other than the target's 0, so that copying it by mistake would be noticed.
  source.SetOrientation(2);
  VELPolyPolygon2D target;
  CopyRecorder recorder;
  ASSERT_EQ(VELPolyCopyOper2D().Run(source, target, &recorder), S_OK);
  EXPECT_EQ(CheckPolygonInvariants(target), "");
  EXPECT_EQ(Describe(target), Describe(source));
  EXPECT_EQ(recorder.Calls, ExpectedCalls(source, 0, 0, 0, 0));
  EXPECT_TRUE(recorder.Consistent);
  EXPECT_EQ(target.GetOrientation(), 0) << "the target's label is not changed";
  // Exact comparison is fine here: the same points in the same order go through the same
  // arithmetic.
  EXPECT_EQ(Poly::GetArea(target), Poly::GetArea(source));
}

TEST_P(PolygonCopy, AppendsAfterTheTargetsCellsAndTellsItsObservers) {
  VELPolyPolygon2D source;
  GetParam().Build(source);
  VELPolyPolygon2D target;
  // Gives the target four vertices, four bars, one loop and one face, which are the bases 4, 4, 1
  // and 1 passed to ExpectedCalls below.
  ASSERT_NE(AddFaceWithLoops(target, {RectanglePoints(-5, -5, -4, -4)}), nullptr);
  const std::string before = Describe(target);
  PolygonRecordingObserver targetObserver;
  ASSERT_EQ(target.RegisterObserver(&targetObserver), S_OK);
  CopyRecorder recorder;
  ASSERT_EQ(VELPolyCopyOper2D().Run(source, target, &recorder), S_OK);
  target.UnregisterObserver(&targetObserver);
  EXPECT_EQ(CheckPolygonInvariants(target), "");
  EXPECT_EQ(recorder.Calls, ExpectedCalls(source, 4, 4, 1, 1));
  // Only the first line is compared. Describe lists the vertices of the whole polygon before its
  // bars, so the copied vertices come between the old vertex lines and the old bar lines, and the
  // full old text is no longer a prefix.
  EXPECT_EQ(Describe(target).rfind(before.substr(0, before.find('\n')), 0), 0u) << "the target's own cells come first";
  EXPECT_EQ(target.GetNbVertices(), 4 + source.GetNbVertices());
  EXPECT_EQ(target.GetNbBars(), 4 + source.GetNbBars());
  EXPECT_EQ(target.GetNbLoops(), 1 + source.GetNbLoops());
  EXPECT_EQ(target.GetNbFaces(0), 1 + source.GetNbFaces(0));
  EXPECT_EQ(target.GetNbWires(), source.GetNbWires());
  // The target's observers hear one addition per copied cell.
  int additions = 0;
  // rfind with position 0 tests whether the event starts with the text. The expected sum includes
  // wires, which the target's observers hear about although the copy recorder does not.
  for (const std::string& e : targetObserver.GetEvents()) additions += e.rfind("ReactToAdd", 0) == 0 ? 1 : 0;
  EXPECT_EQ(additions, source.GetNbVertices() + source.GetNbBars() + source.GetNbLoops() + source.GetNbFaces(0) +
                           source.GetNbWires());
}

TEST_P(PolygonCopy, IntoItselfDoublesThePolygonOnce) {
  VELPolyPolygon2D polygon;
  GetParam().Build(polygon);
  // Taken before the run because source and target are the same object. A copy that walked on into
  // the cells it was appending would end above twice these counts, or not end at all.
  const int vertices = polygon.GetNbVertices(), bars = polygon.GetNbBars(), faces = polygon.GetNbFaces(0);
  ASSERT_EQ(VELPolyCopyOper2D().Run(polygon, polygon), S_OK);
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  EXPECT_EQ(polygon.GetNbVertices(), 2 * vertices);
  EXPECT_EQ(polygon.GetNbBars(), 2 * bars);
  EXPECT_EQ(polygon.GetNbFaces(0), 2 * faces);
}

INSTANTIATE_TEST_SUITE_P(Table, PolygonCopy, ::testing::ValuesIn(CopyCases()),
                         [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.Name); });

// A plain TEST can share this name with the parameterised suite because that one is registered
// under its prefix, as Table/PolygonCopy.
TEST(PolygonCopy, SharedVerticesAndBarsStaySharedInTheCopy) {
  VELPolyPolygon2D source;
  CopyCases()[2].Build(source);  // two squares sharing a bar
  VELPolyPolygon2D target;
  std::map<const VELPolyVertex2D*, VELPolyVertex2D*> copyOf;
  struct VertexMap : VELPolyCopyOper2D::Observer {
    // A local class cannot reach the variables of the function around it, so the map is passed in
    // by pointer and must be set before Run.
    std::map<const VELPolyVertex2D*, VELPolyVertex2D*>* Out = nullptr;
    void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override { (*Out)[iSource] = iCopy; }
  } observer;
  observer.Out = &copyOf;
  ASSERT_EQ(VELPolyCopyOper2D().Run(source, target, &observer), S_OK);
  // Two squares have 2 * 4 - 2 = 6 vertices and 2 * 4 - 1 = 7 bars when the common side is kept
  // common; copying face by face would give 8 and 8.
  EXPECT_EQ(target.GetNbVertices(), 6);
  EXPECT_EQ(target.GetNbBars(), 7);
  VELPolyBar2D* shared = target.FindBar(copyOf[source.GetVertex(1)], copyOf[source.GetVertex(2)]);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetNbLoopUses(), 2);
  EXPECT_FALSE(VELPolyIsBoundaryBar(shared));
}

// ---- inversion ----------------------------------------------------------------------------

struct InvertCase {
  const char* Name;
  int Label;
  // Labels 1 and 2 change places; other values, such as 0 and 5 in the table, stay as they are.
  int InvertedLabel;
};

class PolygonInvert : public ::testing::TestWithParam<InvertCase> {};

// Inverts twice. After the first run the loops are reversed and the label is swapped; the second
// must bring back the starting label and vertex orders.
TEST_P(PolygonInvert, ReversesEveryLoopAndSwapsTheLabel) {
  const InvertCase& c = GetParam();
  VELPolyPolygon2D polygon;
  VELPolyFace2D* annulus = AddSquareAnnulus(polygon);
  ASSERT_NE(annulus, nullptr);
  // A triangle on vertices 8 to 10, after the annulus's 0 to 7, to show that loops of hole faces
  // are reversed too.
  VELPolyFace2D* hole = AddFaceWithLoops(polygon, {{{20, 0}, {23, 0}, {20, 4}}}, true);
  ASSERT_NE(hole, nullptr);
  polygon.SetFaceLayer(hole, 4);
  std::vector<VELPolyVertex2D*> w = AddVertices(polygon, {{30, 0}, {31, 0}, {31, 1}});
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(polygon.AddWire(w, wire), S_OK);
  polygon.SetOrientation(c.Label);

  // Filled in loop iteration order and matched by position after the inversion, which works
  // because inverting neither adds nor removes loops.
  std::vector<double> areas;
  std::vector<VELPolyVertex2D*> firsts;
  VELPolyLoopIter2D loops(polygon);
  for (const VELPolyLoop2D* l = loops.Current(); l; l = loops.Next()) {
    areas.push_back(Poly::GetSignedArea(*l));
    firsts.push_back(l->GetFirstVertex());
  }
  const std::string wireBefore = WireVertexIndices(wire);
  const double areaBefore = Poly::GetArea(polygon);

  PolygonRecordingObserver observer;
  // Registered after the polygon is built, so the event list covers nothing but the inversion,
  // which is expected to report none.
  ASSERT_EQ(polygon.RegisterObserver(&observer), S_OK);
  ASSERT_EQ(VELPolyInvertOrientationOper2D().Run(polygon), S_OK);
  EXPECT_TRUE(observer.GetEvents().empty());
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  EXPECT_EQ(polygon.GetOrientation(), c.InvertedLabel);
  std::size_t i = 0;
  for (const VELPolyLoop2D* l = loops.Reset(); l; l = loops.Next(), ++i) {
    // The coordinates are small integers, so the areas are exact and flipping the order gives
    // precisely the opposite value.
    EXPECT_EQ(Poly::GetSignedArea(*l), -areas[i]) << "loop " << l->GetIndex();
    EXPECT_EQ(l->GetFirstVertex(), firsts[i]) << "the first vertex stays";
  }
  // The first vertex stays and the rest run backwards, so "0 1 2 3" becomes "0 3 2 1".
  EXPECT_EQ(LoopVertexIndices(annulus->GetOuterLoop()), "0 3 2 1");
  EXPECT_EQ(LoopVertexIndices(hole->GetOuterLoop()), "8 10 9");
  EXPECT_EQ(WireVertexIndices(wire), wireBefore) << "wires are not loops: they keep their direction";
  EXPECT_TRUE(hole->IsHole());
  EXPECT_EQ(hole->GetLayer(), 4);
  EXPECT_EQ(Poly::GetArea(polygon), areaBefore);

  ASSERT_EQ(VELPolyInvertOrientationOper2D().Run(polygon), S_OK);
  EXPECT_EQ(polygon.GetOrientation(), c.Label);
  EXPECT_EQ(LoopVertexIndices(annulus->GetOuterLoop()), "0 1 2 3");
  EXPECT_EQ(LoopVertexIndices(annulus->GetOuterLoop()->GetNextLoopOfFace()), "4 5 6 7");
  EXPECT_EQ(LoopVertexIndices(hole->GetOuterLoop()), "8 9 10");
  polygon.UnregisterObserver(&observer);
}

INSTANTIATE_TEST_SUITE_P(Table, PolygonInvert,
                         ::testing::Values(InvertCase{"CounterClockwise", 1, 2}, InvertCase{"Clockwise", 2, 1},
                                           InvertCase{"Unknown", 0, 0}, InvertCase{"OtherValue", 5, 5}),
                         [](const ::testing::TestParamInfo<InvertCase>& i) { return std::string(i.param.Name); });

TEST(PolygonInvert, EmptyPolygon) {
  VELPolyPolygon2D polygon;
  polygon.SetOrientation(1);
  EXPECT_EQ(VELPolyInvertOrientationOper2D().Run(polygon), S_OK);
  // The label is swapped even when there is no loop to reverse.
  EXPECT_EQ(polygon.GetOrientation(), 2);
  EXPECT_TRUE(polygon.IsEmpty());
}

}  // namespace
