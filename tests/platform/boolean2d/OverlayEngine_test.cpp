// The exact overlay engine on plain input: faces, classifications, provenance and pieces.
#include <gtest/gtest.h>

#include "boolean2d/VELPolyOverlayEngine2D.h"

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
