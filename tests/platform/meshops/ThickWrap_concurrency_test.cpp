// Thickening and voxel wrapping of one shared body from several threads at once: each thread's
// result is the one a lone run gives.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BodyCheckFixtures.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyThicknessOperator.h"
#include "meshops/VELPolyVoxelConvexHull.h"

namespace {

struct Results {
  vel::fixtures::MeshSnapshot m_Thick;
  vel::fixtures::MeshSnapshot m_Wrap;
};

Results ThickenAndWrap(const VELPolyBody& iWall, const VELPolyBody& iSolid, int iWrapThreads) {
  Results out;
  VELPolyBodyThicknessOperator oper;
  oper.SetThicknessValues(0.1, 0.2);
  if (SUCCEEDED(oper.Run(iWall))) out.m_Thick = vel::fixtures::Snapshot(*oper.GetResult()->GetFace(0)->GetSurface());
  std::unique_ptr<VELPolyVoxelConvexHull> hull = VELPolyVoxelConvexHull::New("concurrent", nullptr);
  hull->SetNbThreads(iWrapThreads);
  hull->SetBox(-1.2, 2.2, -1.2, 1.2, -1.2, 1.2, 40, 30, 30);
  hull->SetBody(iSolid);
  rpl::SharedPtr<VELPolyMeshImpl> wrap = VELPolyMeshImpl::New();
  if (SUCCEEDED(hull->Compute(*wrap))) out.m_Wrap = vel::fixtures::Snapshot(*wrap);
  return out;
}

TEST(ThickWrapConcurrency, SharedBodiesGiveEveryThreadTheLoneResult) {
  rpl::SharedPtr<VELPolyMeshImpl> wall = vel::fixtures::MeshSphere(8);  // a closed mesh: a wall with no border
  rpl::SharedPtr<VELPolyBody> wallBody = vel::fixtures::BodyOf(*wall);
  rpl::SharedPtr<VELPolyBody> solid = vel::fixtures::BodyOf(
      {vel::fixtures::MeshSphere(12), vel::fixtures::MeshBox({0.5, -0.3, -0.3}, {2.0, 0.3, 0.3})});
  const Results lone = ThickenAndWrap(*wallBody, *solid, 1);
  ASSERT_FALSE(lone.m_Thick.m_Triangles.empty());
  ASSERT_FALSE(lone.m_Wrap.m_Triangles.empty());
  constexpr int kThreads = 4;
  std::vector<Results> results(kThreads);
  std::vector<std::thread> workers;
  // Each worker writes its own slot; the bodies are only read.
  for (int k = 0; k < kThreads; ++k)
    workers.emplace_back([&, k] { results[static_cast<std::size_t>(k)] = ThickenAndWrap(*wallBody, *solid, 2); });
  for (std::thread& worker : workers) worker.join();
  for (const Results& r : results) {
    EXPECT_TRUE(r.m_Thick == lone.m_Thick);
    EXPECT_TRUE(r.m_Wrap == lone.m_Wrap);
  }
}

}  // namespace
