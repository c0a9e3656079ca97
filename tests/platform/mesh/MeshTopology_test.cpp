// Neighbourhoods, border loops, components and the closed check.
#include <gtest/gtest.h>

#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"
#include "mesh/VELPolyMeshOpenOrCloseChecker.h"
#include "mesh/VELPolySubMesh.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "mesh/VELPolySurfaceContiguousFacetExtractor.h"

using vel::fixtures::MeshFrom;
using vel::fixtures::SignedLoopArea;

// Tests what can be derived from the triangles of a mesh: which ones meet at a vertex or edge,
// where the border runs, which pieces hang together and whether anything is open. Small hand-made
// meshes have their vertices and triangles numbered from 1 in listing order, so expected id lists
// can be read off the initialisers. Border loops run from a table of mesh builders with one signed
// area per loop, and component extraction reports through callbacks that Recorder stores for
// comparison.
TEST(MeshNeighborhood, ListsTrianglesAroundVerticesAndAcrossEdges) {
  // Three triangles on edge 1-2 (non-manifold), one touching vertex 1 only, one collapsed.
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {-1, 1, 0}},
               {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}, {1, 6, 7}, {6, 6, 7}});
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> around = mesh->GetVertexFacetNeighborhood();
  std::vector<int> list;
  ASSERT_EQ(around->GetVertexFacets(1, list), S_OK);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4}));
  around->GetVertexFacets(6, list);
  EXPECT_EQ(list, (std::vector<int>{4, 5})) << "a collapsed triangle is listed once";
  // The edge is asked for as 2-1 although triangles 1, 3 store it as 1-2: direction must not
  // matter.
  around->GetEdgeFacets(2, 1, list);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
  around->GetAdjacentFacets(1, list);
  EXPECT_EQ(list, (std::vector<int>{2, 3})) << "vertex-only contact is no adjacency";
  // Triangle 5 is {6, 6, 7}, so its one real edge is 6-7, which triangle 4 = {1, 6, 7} also has.
  around->GetAdjacentFacets(5, list);
  EXPECT_EQ(list, (std::vector<int>{4}));
  // A failed query must also empty the list, which still holds the result of the previous call.
  EXPECT_EQ(around->GetVertexFacets(99, list), E_INVALIDARG);
  EXPECT_TRUE(list.empty());

  VELPolySurfaceVertexVertexFacetIterator edge(*mesh, around);
  std::vector<int> walked;
  for (edge.Begin(1, 2); !edge.IsAtEnd(); ++edge) walked.push_back(edge.GetTriangleIndex());
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 3}));

  // The cached snapshot is shared until a change, then rebuilt.
  EXPECT_EQ(mesh->GetVertexFacetNeighborhood().Get(), around.Get());
  // With false, vertex 5 stays in the mesh although triangle 3 was its sole user. The change makes
  // the next request build a new snapshot, while the old one is kept alive by the pointer in
  // around.
  mesh->RemoveTriangle(3, false);
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> after = mesh->GetVertexFacetNeighborhood();
  after->GetEdgeFacets(1, 2, list);
  EXPECT_EQ(list, (std::vector<int>{1, 2}));
  around->GetEdgeFacets(1, 2, list);
  EXPECT_EQ(list.size(), 3u) << "an earlier snapshot keeps its state";
}

struct LoopCase {
  const char* m_Name;
  rpl::SharedPtr<VELPolyMeshImpl> (*m_Build)();
  // The sign gives the direction of the loop: positive is counterclockwise seen from +z. An empty
  // list expects no loop at all.
  std::vector<double> m_SignedAreas;  // per loop, in output order
};

rpl::SharedPtr<VELPolyMeshImpl> UpAnnulus() { return vel::fixtures::MeshAnnulus(false); }
rpl::SharedPtr<VELPolyMeshImpl> DownAnnulus() { return vel::fixtures::MeshAnnulus(true); }
rpl::SharedPtr<VELPolyMeshImpl> Grid3() { return vel::fixtures::MeshGrid(3); }
// From vertex 1 the border goes 1, 2, 3 and there meets the second square. The loop has to go on
// to 4 and not to 5, or both squares would end up in one loop of area 2.
rpl::SharedPtr<VELPolyMeshImpl> BowTieAtLoopMiddle() {
  // Two squares touching at vertex 3 = (1, 1); the border runs through it twice.
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
                  {{1, 2, 3}, {1, 3, 4}, {3, 5, 6}, {3, 6, 7}});
}

class BorderLoops : public testing::TestWithParam<LoopCase> {};

TEST_P(BorderLoops, LoopsFollowTheTrianglesAndSplitAtPinchedVertices) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = GetParam().m_Build();
  VELPolySurfaceBorderLoopsExtractor extractor(*mesh);
  ASSERT_EQ(extractor.Run(), S_OK);
  ASSERT_EQ(extractor.GetNbLoops(), static_cast<int>(GetParam().m_SignedAreas.size()));
  int edges = 0;
  for (int i = 0; i < extractor.GetNbLoops(); ++i) {
    EXPECT_TRUE(extractor.IsLoopClosed(i));
    EXPECT_DOUBLE_EQ(SignedLoopArea(*mesh, extractor.GetLoop(i)), GetParam().m_SignedAreas[i]) << "loop " << i;
    edges += static_cast<int>(extractor.GetLoop(i).size());
  }
  // A closed loop has as many edges as vertices, so equal sums mean that no border edge is lost or
  // used twice.
  EXPECT_EQ(edges, extractor.GetNbBorderEdges());
  // The same extractor runs again, so results of the first run must be replaced and not added to.
  ASSERT_EQ(extractor.Run(), S_OK);
  EXPECT_EQ(extractor.GetNbLoops(), static_cast<int>(GetParam().m_SignedAreas.size())) << "a second run is the same";
}

// Loops keep the direction of their triangles, so a hole runs against the outer border: 16 for the
// outer square and -4 for the hole add up to the ring's area of 12. Turning the triangles over
// flips both signs but not the order of the loops.
INSTANTIATE_TEST_SUITE_P(Table, BorderLoops,
                         testing::Values(LoopCase{"UpFacingAnnulus", &UpAnnulus, {16.0, -4.0}},
                                         LoopCase{"DownFacingAnnulus", &DownAnnulus, {-16.0, 4.0}},
                                         LoopCase{"BowTie", &vel::fixtures::MeshBowTie, {1.0, 1.0}},
                                         LoopCase{"PinchInTheMiddle", &BowTieAtLoopMiddle, {1.0, 1.0}},
                                         LoopCase{"Grid", &Grid3, {9.0}},
                                         LoopCase{"ClosedTetrahedron", &vel::fixtures::MeshTetrahedron, {}}),
                         [](const testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.m_Name); });

TEST(BorderLoops, ASubMeshHasTheBorderOfItsOwnTriangles) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(2);
  rpl::SharedPtr<VELPolySubMesh> cell = VELPolySubMesh::New(*grid);
  cell->AddParentTriangle(1);
  cell->AddParentTriangle(2);
  VELPolySurfaceBorderLoopsExtractor extractor(*cell);
  extractor.Run();
  ASSERT_EQ(extractor.GetNbLoops(), 1);
  // The ids are those of the parent grid. Edges 2-5 and 5-4 are inner edges there, yet border
  // here, because the neighbouring triangles are not part of the view.
  EXPECT_EQ(extractor.GetLoop(0), (std::vector<int>{1, 2, 5, 4}));
}

namespace {

class Recorder : public VELPolySurfaceContiguousFacetExtractor::Observer {
public:
  void BeginComponent() override { m_Components.emplace_back(); }
  // The triangle is recorded before the failure is returned, so a failing run still shows how far
  // it came. BeginComponent must have been called first, as back() needs an entry.
  HRESULT AddFacet(int iTriangle) override {
    m_Components.back().push_back(iTriangle);
    return iTriangle == m_FailOn ? E_FAIL : S_OK;
  }
  void EndComponent() override { ++m_Ended; }
  std::vector<std::vector<int>> m_Components;
  int m_Ended = 0;
  // Triangle ids start at 1, so -1 matches none and the recorder accepts everything.
  int m_FailOn = -1;
};

}  // namespace

TEST(ContiguousFacets, ComponentsShareEdgesNotVertices) {
  // Triangles 2 and 3 share just vertex 1, but 4 = {1, 3, 4} joins them over edges 1-3 and 1-4.
  // Triangle 1 lies apart.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {5, 5, 0}, {6, 5, 0}, {6, 6, 0}},
      {{6, 7, 8}, {1, 2, 3}, {1, 4, 5}, {1, 3, 4}});
  Recorder recorder;
  ASSERT_EQ(VELPolySurfaceContiguousFacetExtractor().Run(*mesh, recorder), S_OK);
  // Going over edges from 2 reaches 4 before 3, so the expected 2, 3, 4 also fixes ascending ids
  // within a component.
  EXPECT_EQ(recorder.m_Components, (std::vector<std::vector<int>>{{1}, {2, 3, 4}}));
  EXPECT_EQ(recorder.m_Ended, 2);

  Recorder bowTie;
  VELPolySurfaceContiguousFacetExtractor().Run(*vel::fixtures::MeshBowTie(), bowTie);
  EXPECT_EQ(bowTie.m_Components.size(), 2u);

  Recorder failing;
  // Component {1} is completed first, then the second one stops at triangle 3, which leaves one
  // ended component.
  failing.m_FailOn = 3;
  EXPECT_EQ(VELPolySurfaceContiguousFacetExtractor().Run(*mesh, failing), E_FAIL);
  EXPECT_EQ(failing.m_Ended, 1) << "the failing component is not ended";

  Recorder empty;
  EXPECT_EQ(VELPolySurfaceContiguousFacetExtractor().Run(*VELPolyMeshImpl::New(), empty), S_OK);
  EXPECT_TRUE(empty.m_Components.empty());
}

TEST(OpenOrClose, CountsBorderEdges) {
  // Starting at -1 shows that the count is written even when it is 0.
  int edges = -1;
  EXPECT_TRUE(VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*vel::fixtures::MeshTetrahedron(), edges));
  EXPECT_EQ(edges, 0);
  rpl::SharedPtr<VELPolyMeshImpl> open = vel::fixtures::MeshTetrahedron();
  // Each edge of the removed triangle keeps one neighbour, which gives three border edges.
  open->RemoveTriangle(1, false);
  EXPECT_FALSE(VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*open, edges));
  EXPECT_EQ(edges, 3);
  // A mesh without triangles has no border edge and therefore counts as closed.
  EXPECT_TRUE(VELPolyMeshOpenOrCloseChecker::IsMeshClosed(*VELPolyMeshImpl::New(), edges));
}
