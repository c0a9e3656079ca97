// The exact overlay engine on plain input: faces, classifications, provenance and pieces.
#include <gtest/gtest.h>

#include "boolean2d/VELPolyOverlayEngine2D.h"
#include "boolean2d/VELPolySegmentContacts2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vel::boolean2d;

namespace {

// Appends a closed loop (CCW as given) of one face group of an operand.
void AddLoop(OverlayInput2D& io, const std::vector<VELMathPoint2D>& iPoints, int iOperand, int iGroup) {
  const int first = int(io.m_Vertices.size());
  for (const auto& p : iPoints) io.m_Vertices.push_back(p);
  const int n = int(iPoints.size());
  for (int i = 0; i < n; ++i) io.m_Bars.push_back({first + i, first + (i + 1) % n, iOperand, iGroup, 0});
}

std::vector<VELMathPoint2D> Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

double LoopArea(const OverlayArrangement2D& a, const ResultLoop2D& loop) {
  double area = 0;
  for (int h : loop.m_Halfedges) {
    const auto& s = a.m_Vertices[a.m_Halfedges[h].m_Source].m_Position;
    const auto& t = a.m_Vertices[a.m_Halfedges[h].m_Target].m_Position;
    area += s.x * t.y - t.x * s.y;
  }
  return area / 2;
}

double FaceArea(const OverlayArrangement2D& a, const ResultFace2D& f) {
  double area = 0;
  for (int l : f.m_Loops) area += LoopArea(a, a.m_Loops[l]);
  return area;
}

}  // namespace

TEST(OverlayEngine, TwoOverlappingSquaresGiveThreeCells) {
  OverlayInput2D in;
  AddLoop(in, Square(0, 0, 2, 2), 0, 0);
  AddLoop(in, Square(1, 1, 3, 3), 1, 0);
  OverlayArrangement2D a;
  OverlayRequest2D req;
  req.m_Rule = OverlayRule2D::eOverlay;
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, a), eOverlayOk);
  ASSERT_EQ(a.m_ResultFaces.size(), 3u);
  int only0 = 0, only1 = 0, both = 0;
  for (const auto& f : a.m_ResultFaces) {
    ASSERT_EQ(f.m_Loops.size(), 1u);
    EXPECT_TRUE(a.m_Loops[f.m_Loops[0]].m_IsOuter);
    if (f.m_Inside[0] && f.m_Inside[1]) { ++both; EXPECT_DOUBLE_EQ(FaceArea(a, f), 1.0); }
    else if (f.m_Inside[0]) { ++only0; EXPECT_DOUBLE_EQ(FaceArea(a, f), 3.0); }
    else if (f.m_Inside[1]) { ++only1; EXPECT_DOUBLE_EQ(FaceArea(a, f), 3.0); }
  }
  EXPECT_EQ(only0, 1);
  EXPECT_EQ(only1, 1);
  EXPECT_EQ(both, 1);
  // Two made vertices, at (2,1) and (1,2), each the crossing of one bar of each operand.
  int made = 0;
  for (const auto& v : a.m_Vertices)
    if (v.m_InputVertices.empty()) {
      ++made;
      EXPECT_LT(v.m_CrossingBars[0], 4);
      EXPECT_GE(v.m_CrossingBars[1], 4);
    }
  EXPECT_EQ(made, 2);
}

TEST(OverlayEngine, AnnulusIsOneCellWithAHole) {
  OverlayInput2D in;
  AddLoop(in, Square(0, 0, 4, 4), 0, 0);
  AddLoop(in, Square(1, 1, 3, 3), 0, 0);  // same face, same orientation: even-odd makes the hole
  OverlayArrangement2D a;
  OverlayRequest2D req;
  req.m_Rule = OverlayRule2D::eOverlay;
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, a), eOverlayOk);
  ASSERT_EQ(a.m_ResultFaces.size(), 1u);
  ASSERT_EQ(a.m_ResultFaces[0].m_Loops.size(), 2u);
  EXPECT_TRUE(a.m_Loops[a.m_ResultFaces[0].m_Loops[0]].m_IsOuter);
  EXPECT_FALSE(a.m_Loops[a.m_ResultFaces[0].m_Loops[1]].m_IsOuter);
  EXPECT_DOUBLE_EQ(FaceArea(a, a.m_ResultFaces[0]), 12.0);
}

TEST(OverlayEngine, BarPiecesCoverEachBarInOrder) {
  OverlayInput2D in;
  AddLoop(in, Square(0, 0, 4, 4), 0, 0);
  AddLoop(in, Square(1, -1, 2, 5), 1, 0);
  AddLoop(in, Square(3, -1, 3.5, 5), 1, 1);
  OverlayArrangement2D a;
  OverlayRequest2D req;
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, a), eOverlayOk);
  // Bar 0 runs (0,0)->(4,0) and is cut at x = 1, 2, 3, 3.5.
  const auto& pieces = a.m_BarPieces[0];
  ASSERT_EQ(pieces.size(), 5u);
  double x = 0;
  for (int h : pieces) {
    EXPECT_DOUBLE_EQ(a.m_Vertices[a.m_Halfedges[h].m_Source].m_Position.x, x);
    x = a.m_Vertices[a.m_Halfedges[h].m_Target].m_Position.x;
  }
  EXPECT_DOUBLE_EQ(x, 4);
}

namespace {

// The contract of a result whose crossings were rounded, checked on the output alone: kept
// edges meet only at shared ends and no two kept vertices share a position, every result loop
// keeps its orientation, each bar's pieces chain from its start to its end, and every vertex
// lies within iReach of some input vertex or of the exact crossing region.
void ExpectSoundRounding(const OverlayInput2D& iIn, const OverlayArrangement2D& iOut) {
  std::vector<VELMathPoint2D> positions;
  for (const ArrangementVertex2D& v : iOut.m_Vertices) positions.push_back(v.m_Position);
  std::vector<std::pair<int, int>> kept;
  std::vector<int> keptVertices;
  for (const ArrangementEdge2D& e : iOut.m_Edges) {
    if (!e.m_Kept) continue;
    const ArrangementHalfedge2D& h = iOut.m_Halfedges[size_t(e.m_Halfedge)];
    kept.emplace_back(h.m_Source, h.m_Target);
    keptVertices.push_back(h.m_Source);
    keptVertices.push_back(h.m_Target);
  }
  std::sort(keptVertices.begin(), keptVertices.end());
  keptVertices.erase(std::unique(keptVertices.begin(), keptVertices.end()), keptVertices.end());
  EXPECT_FALSE(HasCoincidentPoints2D(positions, keptVertices));
  SegmentContacts2D contacts;
  FindSegmentContacts2D(positions, kept, true, contacts);
  EXPECT_TRUE(contacts.IsClean());
  for (const ResultLoop2D& loop : iOut.m_Loops) {
    std::vector<int> vertices;
    for (int h : loop.m_Halfedges) vertices.push_back(iOut.m_Halfedges[size_t(h)].m_Source);
    EXPECT_EQ(LoopOrientation2D(positions, vertices), loop.m_IsOuter ? 1 : -1);
  }
  for (size_t b = 0; b < iIn.m_Bars.size(); ++b) {
    const std::vector<int>& pieces = iOut.m_BarPieces[b];
    ASSERT_FALSE(pieces.empty()) << b;
    EXPECT_EQ(iOut.m_Halfedges[size_t(pieces.front())].m_Source, iOut.m_VertexOfInput[size_t(iIn.m_Bars[b].m_Start)]);
    EXPECT_EQ(iOut.m_Halfedges[size_t(pieces.back())].m_Target, iOut.m_VertexOfInput[size_t(iIn.m_Bars[b].m_End)]);
    for (size_t i = 1; i < pieces.size(); ++i)
      EXPECT_EQ(iOut.m_Halfedges[size_t(pieces[i - 1])].m_Target, iOut.m_Halfedges[size_t(pieces[i])].m_Source);
  }
  for (const ArrangementVertex2D& v : iOut.m_Vertices) {
    if (!v.m_InputVertices.empty()) continue;
    EXPECT_GE(v.m_CrossingBars[0], 0);
    EXPECT_GT(v.m_CrossingBars[1], v.m_CrossingBars[0]);
  }
}

bool SamePositions(const OverlayArrangement2D& a, const OverlayArrangement2D& b) {
  if (a.m_Vertices.size() != b.m_Vertices.size() || a.m_Loops.size() != b.m_Loops.size()) return false;
  for (size_t v = 0; v < a.m_Vertices.size(); ++v)
    if (std::memcmp(&a.m_Vertices[v].m_Position, &b.m_Vertices[v].m_Position, sizeof(VELMathPoint2D)) != 0) return false;
  return true;
}

}  // namespace

TEST(OverlayEngine, CrossingsRoundedOntoTheWrongSidesAreRoundedAgain) {
  // Three bars through nearly one point: their three crossings lie within an ulp of each other,
  // and rounding them once to doubles makes the small triangle between them cross itself.
  const std::vector<VELMathPoint2D> ends = {
      {-0x1.8p+1, -0x1.0e25aca24daeap+1},         {0x1.8p+1, 0x1.0e25aca24daeap+1},
      {0x1.a34543a1986b8p+0, 0x1.4e41abb11dcc5p+0}, {0x1.4682cd82833c4p-3, -0x1.52aaaf9c715cp-5},
      {0x1.ad0a3c8785fcap+0, 0x1.94ab0d1d004p-9},   {0x1.f0b60ca62d66p-4, 0x1.42e200adabc15p+0}};
  OverlayInput2D in;
  in.m_Vertices = ends;
  for (int i = 0; i < 6; i += 2) in.m_Bars.push_back({i, i + 1, 0, -1, 0});
  OverlayRequest2D req;
  req.m_Rule = OverlayRule2D::eWinding;
  req.m_WindingPredicate = [](int) { return true; };
  OverlayArrangement2D once;
  req.m_SkipRoundingCheck = true;
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, once), eOverlayOk);
  {
    // Rounded once, the edges cross or their ends meet: the case needs another round.
    std::vector<VELMathPoint2D> positions;
    for (const ArrangementVertex2D& v : once.m_Vertices) positions.push_back(v.m_Position);
    std::vector<std::pair<int, int>> edges;
    std::vector<int> all;
    for (const ArrangementEdge2D& e : once.m_Edges)
      edges.emplace_back(once.m_Halfedges[size_t(e.m_Halfedge)].m_Source, once.m_Halfedges[size_t(e.m_Halfedge)].m_Target);
    for (size_t v = 0; v < positions.size(); ++v) all.push_back(int(v));
    SegmentContacts2D contacts;
    FindSegmentContacts2D(positions, edges, true, contacts);
    EXPECT_TRUE(!contacts.IsClean() || HasCoincidentPoints2D(positions, all));
  }
  req.m_SkipRoundingCheck = false;
  OverlayArrangement2D out, again;
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, out), eOverlayOk);
  ExpectSoundRounding(in, out);
  // Every made vertex stays within a few ulps of the rounded-once crossings.
  double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
  for (const ArrangementVertex2D& v : once.m_Vertices)
    if (v.m_InputVertices.empty()) {
      lowX = std::min(lowX, v.m_Position.x), highX = std::max(highX, v.m_Position.x);
      lowY = std::min(lowY, v.m_Position.y), highY = std::max(highY, v.m_Position.y);
    }
  const double reach = 8 * std::ldexp(1.0, -52) * std::max({1.0, std::abs(lowX), std::abs(lowY)});
  for (const ArrangementVertex2D& v : out.m_Vertices)
    if (v.m_InputVertices.empty()) {
      EXPECT_GE(v.m_Position.x, lowX - reach);
      EXPECT_LE(v.m_Position.x, highX + reach);
      EXPECT_GE(v.m_Position.y, lowY - reach);
      EXPECT_LE(v.m_Position.y, highY + reach);
    }
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, again), eOverlayOk);
  EXPECT_TRUE(SamePositions(out, again));
  req.m_ResultOnly = true;
  ASSERT_EQ(BuildOverlayArrangement2D(in, req, again), eOverlayOk);
  EXPECT_EQ(again.m_Loops.size(), out.m_Loops.size());
}

TEST(OverlayEngine, RegressionCutOfAPinionZoneRefusedAtRounding) {
  // Three bars of a cut of a real part's zone: the third crosses the first within an ulp of the
  // end it shares with the second, so the crossing rounds onto that end and the wedge between
  // them, narrower than an ulp, loses a vertex. Rounded again, the wedge collapses onto its bars:
  // no face is left, every bar still runs from its start to its end, the same every time.
  const VELMathPoint2D a{-0x1.df8082p+0, -0x1.2d2b8ep+2}, b{-0x1.09d6a3f75eb9cp+0, -0x1.18e75e416b47fp+2},
      c{-0x1.0d87d6p+0, -0x1.17a9ecp+2}, d{-0x1.f19768p-1, -0x1.1ea0acp+2};
  OverlayInput2D in;
  in.m_Vertices = {a, b, c, d};
  in.m_Bars = {{0, 1, 0, 1, 0}, {1, 2, 0, 1, 0}, {2, 3, 0, 22, 0}};
  for (bool singleSweep : {false, true}) {
    OverlayRequest2D req;
    req.m_Rule = OverlayRule2D::eOverlay;
    req.m_SingleSweep = singleSweep;
    OverlayArrangement2D out, again;
    ASSERT_EQ(BuildOverlayArrangement2D(in, req, out), eOverlayOk) << singleSweep;
    ExpectSoundRounding(in, out);
    EXPECT_TRUE(out.m_Loops.empty());
    ASSERT_EQ(BuildOverlayArrangement2D(in, req, again), eOverlayOk);
    EXPECT_TRUE(SamePositions(out, again));
  }
}
