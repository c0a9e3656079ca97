// Polygons with heights: building from 3D curves (closure threshold, walked-back curves, curves
// too short to make a cell), reading heights back (point lists, wire bodies, vertex maps),
// copies and clones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Polygon2D3D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Curve = std::vector<VELMathPoint>;

// Four points of a square of side 10 in xy, with heights 1, 2, 3, 4, and a last point at iGap
// from the first along x (same height as the first: the gap is measured in 3D).
Curve SquareWithGap(double iGap) {
  return {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {iGap, 0, 1}};
}

// Every live vertex's position and height, as the polygon reads them.
std::map<VELMathPoint2D, double> HeightsByPosition(Polygon2D3D& ioPolygon) {
  // Keyed by position so that results can be compared without relying on vertex numbering.
  // Vertices at the same place collapse to one entry, the last one read: an open five-point curve
  // walked back without overlay has 8 vertices but gives 5 entries. The parameter is not const
  // because reading the points can add missing heights to _MapZ.
  std::map<VELMathPoint2D, double> heights;
  for (const auto& [index, point] : ioPolygon.ComputeMapVertex2DVELMathPoint()) heights[{point.x, point.y}] = point.z;
  return heights;
}

// Sums both kinds of use, so a bar that one loop runs along out and back counts 2, the same as a
// bar shared by two loops.
int NbBarUses(const VELPolyBar2D* iBar) { return iBar->GetNbLoopUses() + iBar->GetNbWireUses(); }

}  // namespace

// ---- closure threshold -------------------------------------------------------------------

struct ClosureCase {
  const char* m_Name;
  double m_Gap;
  // Chooses the constructor under test. m_CloseOpenCurves has an effect only when this is true,
  // since the single-curve constructor is not given that flag.
  bool m_ListConstructor;
  bool m_CloseOpenCurves;
  int m_Faces;
  int m_Wires;
  int m_Vertices;
};

class ClosureThreshold : public ::testing::TestWithParam<ClosureCase> {};

TEST_P(ClosureThreshold, FaceOrWire) {
  const ClosureCase& c = GetParam();
  const Curve curve = SquareWithGap(c.m_Gap);
  // Overlay is off in both branches, so points at the same place stay separate vertices and the
  // expected vertex counts are those of the points handed to the builder.
  Polygon2D3D p = c.m_ListConstructor ? Polygon2D3D(std::vector<Curve>{curve}, false, c.m_CloseOpenCurves)
                                      : Polygon2D3D(curve, false, nullptr);
  EXPECT_EQ(p._Polygon->GetNbFaces(1), c.m_Faces);
  EXPECT_EQ(p._Polygon->GetNbWires(), c.m_Wires);
  EXPECT_EQ(p._Polygon->GetNbVertices(), c.m_Vertices);
  EXPECT_EQ(p._Polygon->GetOrientation(), 1);
  // Every created vertex carries the height of the input point at its position.
  for (const auto& [position, z] : HeightsByPosition(p)) {
    bool found = false;
    // Positions are compared with exact equality, so a vertex that building had shifted, even
    // slightly, would match no input point and leave found false.
    for (const VELMathPoint& q : curve)
      if (q.x == position.x && q.y == position.y) found = found || q.z == z;
    EXPECT_TRUE(found) << position.x << " " << position.y << " z " << z;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosureThreshold,
    ::testing::Values(
        // 0.099 is inside the gap: the last point, which stands for the first, is left out.
        ClosureCase{"SingleJustClosed", 0.099, false, false, 1, 0, 4},
        ClosureCase{"SingleAtGapIsOpen", 0.1, false, false, 0, 1, 5},
        ClosureCase{"ListJustClosed", 0.099, true, false, 1, 0, 4},
        ClosureCase{"ListAtGapIsWire", 0.1, true, false, 0, 1, 5},
        // Walked back without overlay: one vertex per point of p0 ... p4, p3 ... p1.
        ClosureCase{"ListAtGapWalkedBack", 0.1, true, true, 1, 0, 8}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST(Polygon2D3DBuild, ClosedCurveMapsEveryVertexToItsPoint) {
  // 99 is no index of the five-point curve, so a surviving entry is easy to tell from a written
  // one. If building left it there beside four new keys, the size would be 5 and the assertion
  // below would stop the test before curve[99] is read.
  std::map<int, int> vertexToPoint{{0, 99}};
  Curve curve = SquareWithGap(0.0);
  Polygon2D3D p(curve, false, &vertexToPoint);
  ASSERT_EQ(vertexToPoint.size(), 4u);
  for (const auto& [vertex, point] : vertexToPoint) {
    const VELPolyVertex2D* v = p._Polygon->GetVertex(vertex);
    ASSERT_NE(v, nullptr);
    // The map goes from vertex index to index in the input curve. Position and height are both
    // checked against that one point, so a height attached to the wrong vertex fails even if the
    // set of heights is right.
    EXPECT_EQ(v->GetPosition(), VELMathPoint2D(curve[point].x, curve[point].y));
    EXPECT_EQ(p.GetZ(vertex), curve[point].z);
  }
  EXPECT_NE(vertexToPoint[0], 99) << "an earlier entry for the same index is overwritten";
}

TEST(Polygon2D3DBuild, OpenCurveLeavesTheVertexMapUntouched) {
  // The entry put in beforehand shows that an open curve neither adds to the map nor clears it. A
  // caller that reuses a map across curves therefore still finds the old entries after a wire is
  // built.
  std::map<int, int> vertexToPoint{{7, 3}};
  Polygon2D3D p(SquareWithGap(5.0), false, &vertexToPoint);
  EXPECT_EQ(p._Polygon->GetNbWires(), 1);
  EXPECT_EQ(vertexToPoint, (std::map<int, int>{{7, 3}}));
}

// Curves too short or empty make no cell, whatever the constructor (the builders would otherwise
// be asked for a face of fewer than three points, and an empty curve has no ends to compare).
struct ShortCurveCase {
  const char* m_Name;
  std::vector<Curve> m_Curves;
  bool m_CloseOpenCurves;
  int m_Faces;
  int m_Wires;
};

class ShortCurves : public ::testing::TestWithParam<ShortCurveCase> {};

TEST_P(ShortCurves, MakeOnlyValidCells) {
  const ShortCurveCase& c = GetParam();
  // The expected counts are the same for both values: overlay must neither rescue a curve that is
  // too short nor drop the valid cell beside it.
  for (const bool overlay : {false, true}) {
    Polygon2D3D p(c.m_Curves, overlay, c.m_CloseOpenCurves);
    EXPECT_EQ(p._Polygon->GetNbFaces(0), c.m_Faces) << "overlay " << overlay;
    EXPECT_EQ(p._Polygon->GetNbWires(), c.m_Wires) << "overlay " << overlay;
  }
  // Cases with several curves cannot go through the single-curve constructor. Only an upper bound
  // is checked here: one curve may give a face or a wire, never both.
  if (c.m_Curves.size() == 1) {
    Polygon2D3D single(c.m_Curves.front(), true, nullptr);
    EXPECT_LE(single._Polygon->GetNbFaces(0) + single._Polygon->GetNbWires(), 1);
  }
}

// Each case holds at least one curve, so Empty means a list with one empty curve, not an empty
// list. ClosedTwoPoints has three points, but the last repeats the first and leaves two, too few
// for a face; the same two points without the repeat make a wire.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortCurves,
    ::testing::Values(ShortCurveCase{"Empty", {Curve{}}, false, 0, 0},
                      ShortCurveCase{"EmptyWalkedBack", {Curve{}}, true, 0, 0},
                      ShortCurveCase{"OnePoint", {Curve{{1, 1, 1}}}, false, 0, 0},
                      ShortCurveCase{"ClosedTwoPoints", {Curve{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}}, false, 0, 0},
                      ShortCurveCase{"OpenTwoPointsIsAWire", {Curve{{0, 0, 0}, {1, 0, 0}}}, false, 0, 1},
                      ShortCurveCase{"EmptyBesideASquare", {Curve{}, SquareWithGap(0.0)}, false, 1, 0}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// ---- walked-back curves --------------------------------------------------------------------

TEST(Polygon2D3DWalkedBack, OverlayKeepsTheFaceWithEachBarUsedBothWays) {
  // An L-shaped polyline of three points, walked back: one face of three vertices and two bars.
  const Curve polyline{{0, 0, 0}, {10, 0, 5}, {10, 10, 10}};
  // Walking back visits p0, p1, p2, p1. Overlay merges the two visits to p1, giving 3 vertices
  // where there would be 4, and merges the outward and return segments into 2 bars.
  Polygon2D3D p(std::vector<Curve>{polyline}, true, true);
  ASSERT_EQ(p._Polygon->GetNbFaces(1), 1);
  EXPECT_EQ(p._Polygon->GetNbVertices(), 3);
  EXPECT_EQ(p._Polygon->GetNbBars(), 2);
  VELPolyBarIter2D bars(*p._Polygon);
  // The face has no area, so its loop runs along both sides of each bar. A count of 1 would mean
  // that the return path was lost.
  for (VELPolyBar2D* bar = bars.Current(); bar; bar = bars.Next()) EXPECT_EQ(NbBarUses(bar), 2);
  const std::map<VELMathPoint2D, double> heights = HeightsByPosition(p);
  EXPECT_EQ(heights, (std::map<VELMathPoint2D, double>{{{0, 0}, 0.0}, {{10, 0}, 5.0}, {{10, 10}, 10.0}}));
}

TEST(Polygon2D3DWalkedBack, ClosedByDoCloseLoopThenBuiltWithOverlay) {
  Curve h{{0, 0, 1}, {5, 0, 2}, {5, 5, 3}, {8, 5, 4}};
  // Has to run before building: the single-curve constructor does not walk an open curve back, it
  // makes a wire of it. The return value 0 says that points were added, here p2, p1 and p0, for 7
  // in all.
  ASSERT_EQ(Polygon2D3D::DoCloseLoop(h), 0);
  std::map<int, int> vertexToPoint;
  Polygon2D3D n(h, true, &vertexToPoint);
  ASSERT_EQ(n._Polygon->GetNbFaces(1), 1);
  EXPECT_EQ(n._Polygon->GetNbBars(), 3);
  EXPECT_EQ(n._Polygon->GetNbVertices(), 4);
  // The 7 points lose the closing repeat of p0, which leaves p0, p1, p2, p3, p2, p1. The loop thus
  // has 6 points although the polygon has only 4 vertices, because inner vertices are passed
  // twice.
  EXPECT_EQ(n.To3DPoints().front().size(), 6u) << "the loop walks the polyline out and back";
}

// ---- DoCloseLoop -----------------------------------------------------------------------------

TEST(Polygon2D3DCloseLoop, WalksBackAnOpenList) {
  // Must exist before the call, since it collects what DoCloseLoop prints while it runs.
  VELRPLOutputCapture capture;
  Curve points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  EXPECT_EQ(Polygon2D3D::DoCloseLoop(points), 0);
  // The way back starts at the point before the last, so the turning point is not doubled: n
  // points become 2n - 1, here 3 become 5.
  EXPECT_EQ(points, (Curve{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
  const std::string text = capture.GetText();
  // The distance is between the first and last points before closing: from (0, 0, 0) to (1, 1, 0)
  // it is the square root of 2. The message also names both ends.
  EXPECT_NE(text.find("DoCloseLoop was not close dist is 1.41421"), std::string::npos) << text;
  EXPECT_NE(text.find("(0, 0, 0)"), std::string::npos) << text;
  EXPECT_NE(text.find("(1, 1, 0)"), std::string::npos) << text;
}

TEST(Polygon2D3DCloseLoop, ClosedAndEmptyListsAreLeftAsTheyAre) {
  VELRPLOutputCapture capture;
  // The ends are 0.05 apart, which counts as closed. The last point is not moved onto the first,
  // so a list reported as closed can still have ends that differ slightly.
  Curve closed{{0, 0, 0}, {1, 0, 0}, {0.05, 0, 0}};
  const Curve before = closed;
  EXPECT_EQ(Polygon2D3D::DoCloseLoop(closed), 1);
  EXPECT_EQ(closed, before);
  Curve empty;
  // An empty list gives the same 1 as a closed one, so the return value alone does not tell a
  // caller that there are points.
  EXPECT_EQ(Polygon2D3D::DoCloseLoop(empty), 1);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(capture.GetText(), "");
}

// ---- reading back ------------------------------------------------------------------------------

struct RotationCase {
  const char* m_Name;
  bool m_WithStart;
  VELMathPoint m_Start;
  std::size_t m_FirstIndex;  // index in the input pentagon of the first point returned
};

class To3DPointsRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(To3DPointsRotation, LoopStartsNearestTheStartPoint) {
  const RotationCase& c = GetParam();
  const Curve pentagon{{0, 0, 0}, {4, 0, 1}, {5, 3, 2}, {2, 5, 3}, {-1, 3, 4}, {0, 0, 0}};
  const Curve wire{{20, 0, 7}, {30, 0, 8}};
  Polygon2D3D p(std::vector<Curve>{pentagon, wire}, false, false);
  // A null start leaves the loop as it is stored. The loop of the face comes first in the result
  // and the wire second.
  const auto lists = p.To3DPoints(c.m_WithStart ? &c.m_Start : nullptr);
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(lists[0].size(), 5u);
  // The closing repeat of the first point is not returned, hence 5 points and the modulo 5. With
  // m_FirstIndex 2 the expected order is input points 2, 3, 4, 0, 1: the loop is rotated, its
  // direction kept.
  for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(lists[0][j], pentagon[(j + c.m_FirstIndex) % 5]) << j;
  EXPECT_EQ(lists[1], wire) << "wires are never rotated";
}

INSTANTIATE_TEST_SUITE_P(Table, To3DPointsRotation,
                         ::testing::Values(RotationCase{"NoStartKeepsLoopOrder", false, {}, 0},
                                           RotationCase{"NearThirdVertex", true, {5.1, 3.2, 2}, 2},
                                           RotationCase{"NearFirstVertex", true, {-0.5, -0.5, 0}, 0},
                                           // (2, 0) is as near to (0, 0) as to (4, 0): the first wins.
                                           RotationCase{"TieKeepsTheFirst", true, {2, 0, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST(Polygon2D3DRead, WireBodyHasAClosedLoopEdgeAndAnOpenWireEdge) {
  const Curve square{{0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}, {0, 0, 1}};
  const Curve wire{{5, 0, 0}, {6, 0, 1}, {7, 1, 2}};
  Polygon2D3D p(std::vector<Curve>{square, wire}, true, false);
  rpl::SharedPtr<VELPolyBody> body = p.To3DWireBody();
  ASSERT_TRUE(body);
  ASSERT_EQ(body->GetNbEdges(), 2);
  // Two per edge: inner points of a loop or wire exist only in the curve of its edge, not as body
  // vertices.
  EXPECT_EQ(body->GetNbVertices(), 4);
  const std::vector<VELMathPoint>& loop = body->GetEdge(0)->GetCurve()->GetPoints();
  // Unlike To3DPoints, the curve of the edge repeats the first point at its end, so 4 loop points
  // become 5.
  ASSERT_EQ(loop.size(), 5u);
  EXPECT_EQ(loop.front(), loop.back());
  // The closed edge has two separate end vertices at the same place. Code that looks for closed
  // edges in this body has to compare positions, not vertex pointers.
  EXPECT_NE(body->GetEdge(0)->GetStartVertex(), body->GetEdge(0)->GetEndVertex());
  EXPECT_EQ(body->GetEdge(1)->GetCurve()->GetPoints(), wire);
}

TEST(Polygon2D3DRead, MissingHeightsReadAsZeroAndAreAdded) {
  Polygon2D3D p(SquareWithGap(0.0), false, nullptr);
  // Heights in this square run from 1 to 4, so a 0 read back can only come from the erased entry.
  p._MapZ.erase(p._MapZ.begin());
  const std::size_t before = p._MapZ.size();
  const auto points = p.ComputeMapVertex2DVELMathPoint();
  EXPECT_EQ(points.begin()->second.z, 0.0);
  // Reading is not free of side effects: the missing height is stored as 0, so a later read finds
  // an entry and the gap can no longer be detected.
  EXPECT_EQ(p._MapZ.size(), before + 1);
}

TEST(Polygon2D3DRead, DumpWritesEachHeight) {
  Polygon2D3D p(Curve{{0, 0, 1.5}, {1, 0, 2.25}, {1, 1, -3}, {0, 0, 1.5}}, false, nullptr);
  const std::string path = (std::filesystem::temp_directory_path() / "wirecommon_dump_test.txt").string();
  p.Dump(path);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // Heights are written with six decimals at the end of a line. The leading space and the newline
  // in the searched text keep it from matching part of a longer number.
  EXPECT_NE(text.str().find(" 1.500000\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(" 2.250000\n"), std::string::npos);
  EXPECT_NE(text.str().find(" -3.000000\n"), std::string::npos);
  std::filesystem::remove(path);
}

// ---- copies and clones -------------------------------------------------------------------------

TEST(Polygon2D3DCopies, CopiesShareThePolygonButNotTheHeights) {
  Polygon2D3D source(SquareWithGap(0.0), false, nullptr);
  Polygon2D3D copy = source;
  EXPECT_EQ(copy._Polygon, source._Polygon);
  // An index from the source is valid in the copy because both refer to the same polygon, and so
  // to the same vertex numbering.
  const int index = source._MapZ.begin()->first;
  copy._MapZ[index] = 42.0;
  EXPECT_NE(source.GetZ(index), 42.0);
  Polygon2D3D assigned;
  assigned = source;
  EXPECT_EQ(assigned._Polygon, source._Polygon);
  EXPECT_EQ(assigned._MapZ, source._MapZ);
  const Polygon2D3D& self = assigned;
  assigned = self;  // self-assignment keeps everything
  EXPECT_EQ(assigned._MapZ, source._MapZ);
  Polygon2D3D moved = std::move(assigned);
  EXPECT_EQ(moved._Polygon, source._Polygon);
  // A moved-from object has no polygon and no heights, so it needs a new value before its cells
  // are read again.
  EXPECT_FALSE(assigned._Polygon);
  EXPECT_TRUE(assigned._MapZ.empty());
}

TEST(Polygon2D3DCopies, CloneSharesNothingAndTellsTheObserver) {
  Polygon2D3D source(SquareWithGap(0.0), false, nullptr);
  // The override of one Map would hide the other overloads of the base class; the using
  // declaration keeps them visible.
  struct Counter : VELPolyCopyOper2D::Observer {
    using VELPolyCopyOper2D::Observer::Map;
    void Map(VELPolyVertex2D*, VELPolyVertex2D*) override { ++m_Vertices; }
    int m_Vertices = 0;
  } counter;
  Polygon2D3D clone = source.Clone(&counter);
  EXPECT_EQ(counter.m_Vertices, 4);
  EXPECT_NE(clone._Polygon, source._Polygon);
  // Compared by position, not through _MapZ directly, so the test does not require the clone to
  // number its vertices as the source does.
  EXPECT_EQ(HeightsByPosition(clone), HeightsByPosition(source));
  const std::map<int, double> sourceHeights = source._MapZ;
  for (auto& [index, z] : clone._MapZ) z += 1.0;
  EXPECT_EQ(source._MapZ, sourceHeights);
  Polygon2D3D withoutObserver = source.Clone(nullptr);
  EXPECT_EQ(withoutObserver._Polygon->GetNbVertices(), 4);
}
