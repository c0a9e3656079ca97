// The split of self-overlapping zones by propagation: named fixtures for each refusal rule and
// the options. The random folded sheets against an exact oracle are in
// SplitOverlapingByPropagationOracle_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "VELTORSplitOverlapingByPropagationOper.h"
#include "body/VELPolyBodyArea.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolySubMesh.h"
#include "stream/VELRPLOutputCapture.h"

using vel::fixtures::MeshFrom;

namespace {

// A strip y in [0, 1] of unit cells along u = 0 .. iNbCells, folded back at u = iFold: x = u
// before the fold and 2 iFold - u after it, where the sheet rises by iRise per cell (so the
// folded layer lies over the lower one). Two triangles per cell, counter-clockwise from above in
// the lower layer; triangle 1 is the cell at u = 0.
rpl::SharedPtr<VELPolyMeshImpl> FoldedStrip(int iNbCells, int iFold, double iRise) {
  std::vector<VELMathPoint> points;
  for (int u = 0; u <= iNbCells; ++u) {
    const double x = u <= iFold ? u : 2.0 * iFold - u;
    const double z = u <= iFold ? 0.0 : iRise * (u - iFold);
    points.emplace_back(x, 0.0, z);
    points.emplace_back(x, 1.0, z);
  }
  std::vector<std::array<int, 3>> triangles;
  for (int u = 0; u < iNbCells; ++u) {
    const int a = 2 * u + 1, b = 2 * u + 3, c = 2 * u + 4, d = 2 * u + 2;
    triangles.push_back({a, b, c});
    triangles.push_back({a, c, d});
  }
  return MeshFrom(points, triangles);
}

// A ring of unit cells around the hole [1, 2]^2 of a 3 x 3 grid, walked bottom row, right
// column, top row, left column. The last cell (0, 1) ends below at iLastBottom: its bottom edge
// is replaced by the given points (one: a triangle; two: a quad), with their own vertex ids, so
// the ring does not close through shared vertices.
rpl::SharedPtr<VELPolyMeshImpl> RingWithLooseEnd(const std::vector<VELMathPoint>& iLastBottom) {
  std::vector<VELMathPoint> points;
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) points.emplace_back(i, j, 0.0);
  auto id = [](int i, int j) { return j * 4 + i + 1; };
  std::vector<std::array<int, 3>> triangles;
  const int cells[7][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}};
  for (const auto& c : cells) {
    const int i = c[0], j = c[1];
    triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
    triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
  }
  const int first = static_cast<int>(points.size()) + 1;
  for (const VELMathPoint& p : iLastBottom) points.push_back(p);
  if (iLastBottom.size() == 1) {
    triangles.push_back({first, id(1, 2), id(0, 2)});
  } else {
    triangles.push_back({first, first + 1, id(1, 2)});
    triangles.push_back({first, id(1, 2), id(0, 2)});
  }
  return MeshFrom(points, triangles);
}

std::vector<int> TriangleCounts(const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iGroups) {
  std::vector<int> counts;
  for (const auto& g : iGroups) counts.push_back(g->GetNbTriangles());
  return counts;
}

}  // namespace

struct PropagationCase {
  const char* m_Name;
  rpl::SharedPtr<VELPolyMeshImpl> (*m_Build)();
  std::vector<int> m_GroupSizes;  // triangles per group, in order
};

class PropagationCases : public ::testing::TestWithParam<PropagationCase> {};

TEST_P(PropagationCases, Groups) {
  const PropagationCase& c = GetParam();
  auto mesh = c.m_Build();
  VELRPLOutputCapture capture;
  VELTORSplitOverlapingByPropagationOper oper;
  const auto groups = oper.Run(*mesh, false);
  EXPECT_EQ(TriangleCounts(groups), c.m_GroupSizes);
  EXPECT_NE(capture.GetText().find("VELTORSplitOverlapingByPropagationOper:AreaTot "), std::string::npos);
  // The same object run again gives the same answer.
  EXPECT_EQ(TriangleCounts(oper.Run(*mesh, false)), c.m_GroupSizes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PropagationCases,
    ::testing::Values(
        PropagationCase{"Empty", [] { return MeshFrom({}, {}); }, {}},
        PropagationCase{"FlatGridIsOneGroup", [] { return vel::fixtures::MeshGrid(4); }, {32}},
        // The lower layer (u 0..3, lowest, holding triangle 1) first, then the folded layer.
        PropagationCase{"FoldedOnceGivesTwoGroupsLowestFirst", [] { return FoldedStrip(5, 3, 0.5); }, {6, 4}},
        PropagationCase{"DisconnectedPatchesGiveTwoGroups",
                        [] {
                          return MeshFrom({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}},
                                          {{1, 2, 3}, {4, 5, 7}, {4, 7, 6}});
                        },
                        {2, 1}},
        // A vertex 5e-7 from the first cell's top edge, sharing no vertex with it: refused.
        PropagationCase{"VertexOnEdgeWithinContactIsRefused",
                        [] { return RingWithLooseEnd({{0.25, 1 + 5e-7, 0}, {0.75, 1 + 5e-7, 0}}); },
                        {14, 2}},
        PropagationCase{"VertexClearOfEdgeIsAccepted",
                        [] { return RingWithLooseEnd({{0.25, 1 + 1e-3, 0}, {0.75, 1 + 1e-3, 0}}); },
                        {16}},
        // Touching the first cells only at the point (1, 1), but higher there: refused.
        PropagationCase{"StackedVertexIsRefusedEvenWhenOnlyTouching",
                        [] { return RingWithLooseEnd({{1, 1, 0.5}}); },
                        {14, 1}},
        PropagationCase{"TouchingAtAPointAtTheSameHeightIsAccepted", [] { return RingWithLooseEnd({{1, 1, 0}}); },
                        {15}}),
    [](const ::testing::TestParamInfo<PropagationCase>& i) { return std::string(i.param.m_Name); });

TEST(SplitOverlapingByPropagation, TriangleOneIsNeverLostAndSubMeshesKeepParentIds) {
  // Triangle 1 is the highest one of the fold and not the seed: it must still end in a group.
  auto mesh = MeshFrom({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {4, 5, 6}});
  VELRPLOutputCapture capture;
  VELTORSplitOverlapingByPropagationOper oper;
  const auto groups = oper.Run(*mesh, true);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->GetNextTriangle(0), 2);  // the lowest triangle seeds the first group
  EXPECT_EQ(groups[1]->GetNextTriangle(0), 1);
}

TEST(SplitOverlapingByPropagation, SmallGroupsAreDiscardedByAreaRatioWithOneLineEach) {
  // Lower layer 8 cells, folded layer 2 cells: about 20 % of the area.
  auto mesh = FoldedStrip(10, 8, 0.1);
  VELTORSplitOverlapingByPropagationOper oper;
  EXPECT_EQ(oper.GetFilterAreaRatio(), 0.0);
  oper.SetFilterAreaRatio(0.5);
  EXPECT_EQ(oper.GetFilterAreaRatio(), 0.5);
  VELRPLOutputCapture capture;
  const auto groups = oper.Run(*mesh, false);
  EXPECT_EQ(TriangleCounts(groups), std::vector<int>{16});
  const std::string text = capture.GetText();
  const std::string discard = "VELTORSplitOverlapingByPropagationOper discard zone du to ratio";
  const auto at = text.find(discard);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find(discard, at + 1), std::string::npos);
  EXPECT_NE(text.find("<_FilterAreaRatio=0.5\n"), std::string::npos);
}

TEST(SplitOverlapingByPropagation, StopAtFirstGroupKeepsTheFirstGroupThatIsNotDiscarded) {
  // Folded at u = 2: the lower layer (2 cells, about 20 %) seeds first, the long folded layer
  // comes second.
  auto mesh = FoldedStrip(10, 2, 0.1);
  VELRPLOutputCapture capture;
  VELTORSplitOverlapingByPropagationOper oper;
  EXPECT_EQ(TriangleCounts(oper.Run(*mesh, false)), (std::vector<int>{4, 16}));
  oper.SetStopAtFirstGroup(true);
  EXPECT_EQ(TriangleCounts(oper.Run(*mesh, false)), std::vector<int>{4});
  oper.SetFilterAreaRatio(0.5);
  EXPECT_EQ(TriangleCounts(oper.Run(*mesh, false)), std::vector<int>{16});
  // A copy carries both settings.
  VELTORSplitOverlapingByPropagationOper copy(oper);
  EXPECT_EQ(copy.GetFilterAreaRatio(), 0.5);
  EXPECT_EQ(TriangleCounts(copy.Run(*mesh, false)), std::vector<int>{16});
}

TEST(SplitOverlapingByPropagation, ZeroAreaMeshDiscardsNothing) {
  // Degenerate triangles only: every ratio is not a number, nothing is discarded.
  auto mesh = MeshFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 2, 3}, {2, 3, 4}});
  VELRPLOutputCapture capture;
  VELTORSplitOverlapingByPropagationOper oper;
  oper.SetFilterAreaRatio(0.5);
  const auto groups = oper.Run(*mesh, false);
  int total = 0;
  for (const auto& g : groups) total += g->GetNbTriangles();
  EXPECT_EQ(total, 2);
}
