// The box and neighbourhood caches of a mesh and of a sub-mesh are built on first use by
// whichever of 8 threads comes first: every thread must see the same, complete result.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"
#include "mesh/VELPolySubMesh.h"

namespace {

constexpr int kThreads = 8;

struct Seen {
  VELMathBox m_Box;
  VELIPolySurfaceVertexFacetNeighborhood* m_Neighborhood = nullptr;
  std::vector<int> m_Around;
};

std::vector<Seen> ReadConcurrently(const VELIPolySurface& iSurface, int iVertex) {
  std::vector<Seen> seen(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread writes only seen[i].
      iSurface.GetBoundingBox(seen[i].m_Box);
      rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> around = iSurface.GetVertexFacetNeighborhood();
      seen[i].m_Neighborhood = around.Get();
      around->GetVertexFacets(iVertex, seen[i].m_Around);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return seen;
}

}  // namespace

TEST(PolyMeshConcurrency, FirstReadsOfBoxAndNeighborhoodAgreeOnEveryThread) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(60);
  const int centre = 30 * 61 + 31;
  for (int round = 0; round < 3; ++round) {
    mesh->SetVertexPosition(1, {-1.0 * round, 0, 0});  // drops the caches
    const std::vector<Seen> seen = ReadConcurrently(*mesh, centre);
    for (const Seen& s : seen) {
      EXPECT_EQ(s.m_Box, VELMathBox({-1.0 * round, 0, 0}, {60, 60, 0}));
      EXPECT_EQ(s.m_Neighborhood, seen[0].m_Neighborhood) << "one snapshot, shared";
      EXPECT_EQ(s.m_Around.size(), 6u);
    }
  }
}

TEST(PolyMeshConcurrency, SubMeshListsAreBuiltOnceForConcurrentReaders) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(40);
  rpl::SharedPtr<VELPolySubMesh> sub = VELPolySubMesh::New(*mesh);
  for (int t = 1; t <= 800; ++t) sub->AddParentTriangle(t);
  const std::vector<Seen> seen = ReadConcurrently(*sub, 5 * 41 + 21);  // an inner vertex of the view
  for (const Seen& s : seen) {
    EXPECT_EQ(s.m_Box, VELMathBox({0, 0, 0}, {40, 10, 0}));
    EXPECT_EQ(s.m_Neighborhood, seen[0].m_Neighborhood);
    EXPECT_EQ(s.m_Around, seen[0].m_Around);
    EXPECT_EQ(s.m_Around.size(), 6u);
  }
}
