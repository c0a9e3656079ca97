// The component separator: one new mesh per edge-connected component, in the order of the
// components' smallest triangle id, sharing nothing with the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fixtures/MeshFixtures.h"
#include "VELTORMeshComponentSeparator.h"
#include "mesh/VELIPolyMeshRanges.h"

using vel::fixtures::MeshFrom;

namespace {

// The triangles of a mesh as sorted triples of rounded positions, to compare meshes whose ids
// differ.
std::multiset<std::array<std::array<double, 3>, 3>> TriangleShapes(const VELIPolySurface& iMesh) {
  std::multiset<std::array<std::array<double, 3>, 3>> shapes;
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(iMesh, hr)) {
    std::array<std::array<double, 3>, 3> shape;
    for (int k = 0; k < 3; ++k) shape[k] = {t.m_Positions[k].x, t.m_Positions[k].y, t.m_Positions[k].z};
    // Rotate so that the smallest corner comes first: orientation is kept, start is not.
    std::rotate(shape.begin(), std::min_element(shape.begin(), shape.end()), shape.end());
    shapes.insert(shape);
  }
  return shapes;
}

}  // namespace

struct ComponentCase {
  const char* m_Name;
  std::vector<VELMathPoint> m_Points;
  std::vector<std::array<int, 3>> m_Triangles;
  std::vector<int> m_ExpectedSizes;  // triangles per component, in result order
};

class MeshComponentSeparatorCases : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(MeshComponentSeparatorCases, ComponentsPartitionTheTrianglesInSeedOrder) {
  const ComponentCase& c = GetParam();
  auto mesh = MeshFrom(c.m_Points, c.m_Triangles);
  const auto components = VELTORMeshComponentSeparator::DecomposeMesh(*mesh);
  ASSERT_EQ(components.size(), c.m_ExpectedSizes.size());
  std::multiset<std::array<std::array<double, 3>, 3>> all;
  for (std::size_t i = 0; i < components.size(); ++i) {
    EXPECT_EQ(components[i]->GetNbTriangles(), c.m_ExpectedSizes[i]) << "component " << i;
    for (const auto& s : TriangleShapes(*components[i])) all.insert(s);
  }
  // Together the components hold exactly the input's triangles, orientation kept.
  EXPECT_EQ(all, TriangleShapes(*mesh));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeshComponentSeparatorCases,
    ::testing::Values(
        ComponentCase{"Empty", {}, {}, {}},
        ComponentCase{"OneTriangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, {1}},
        ComponentCase{"SquareIsOneComponent", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}}, {2}},
        // Two fans meeting at one vertex are two components (neighbourhood by edge).
        ComponentCase{"BowTieTouchingAtAVertex",
                      {{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}},
                      {{1, 2, 3}, {1, 4, 5}},
                      {1, 1}},
        // Seeds are the smallest unvisited triangle: triangle 1 (of the right patch, 2 triangles)
        // seeds first although the left patch has more triangles.
        ComponentCase{"OrderBySmallestTriangleNotBySize",
                      {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                       {2, 0, 0}},
                      {{1, 2, 3}, {5, 6, 7}, {1, 3, 4}, {5, 7, 8}, {6, 9, 7}},
                      {2, 3}},
        // An edge held by three triangles joins all three (non-manifold edge).
        ComponentCase{"NonManifoldEdgeJoins",
                      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                      {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}},
                      {3}}),
    [](const ::testing::TestParamInfo<ComponentCase>& i) { return std::string(i.param.m_Name); });

TEST(MeshComponentSeparator, ResultsAreIndependentOfTheInputAndOfEachOther) {
  auto mesh = MeshFrom({{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}, {{1, 2, 3}, {1, 4, 5}});
  const unsigned long countBefore = mesh->GetRefCount();
  auto components = VELTORMeshComponentSeparator::DecomposeMesh(*mesh);
  EXPECT_EQ(mesh->GetRefCount(), countBefore);
  ASSERT_EQ(components.size(), 2u);
  int vertices[3];
  ASSERT_EQ(components[0]->GetTriangle(components[0]->GetNextTriangle(0), vertices), S_OK);
  components[0]->SetVertexPosition(vertices[0], VELMathPoint(5, 5, 5));
  int removed = components[1]->GetNextTriangle(0);
  EXPECT_EQ(components[1]->RemoveTriangle(removed, true), S_OK);
  VELMathPoint p;
  mesh->GetVertexPosition(1, p);
  EXPECT_EQ(p, VELMathPoint(0, 0, 0));
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(components[1]->GetNbTriangles(), 0);
  EXPECT_EQ(components[0]->GetNbTriangles(), 1);
  for (const auto& c : components) EXPECT_EQ(c->GetRefCount(), 1u);
}
