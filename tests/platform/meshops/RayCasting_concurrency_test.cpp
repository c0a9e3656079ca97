// Many rays at a sphere: the same hits, bit for bit, on one thread and on all of them.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include "BodyCheckFixtures.h"
#include "meshops/VELPolyBodyRayCastingOper.h"

namespace {

using Hits = std::vector<std::vector<VELPolyBodyRayCastingOper::Intersection>>;

Hits Cast(const VELPolyBodyBVHTreeSet& iTrees, const std::vector<VELMathPoint>& iOrigins) {
  Hits hits;
  VELPolyBodyRayCastingOper oper(iTrees);
  EXPECT_EQ(oper.CastMultipleRays(iOrigins, {{0.1, 0.2, 1.0}}, hits), S_OK);
  return hits;
}

TEST(RayCastingConcurrency, HitsDoNotDependOnTheThreadCount) {
  rpl::SharedPtr<VELPolyBody> sphere = vel::fixtures::BodyOf(*vel::fixtures::MeshSphere(32));
  VELPolyBodyBVHTreeSet trees;
  ASSERT_EQ(trees.AddPolyBody(1, sphere.Get(), nullptr, 1), S_OK);
  std::vector<VELMathPoint> origins;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 60; ++j) origins.emplace_back(-1.2 + i * 0.04, -1.2 + j * 0.04, -3.0);
  Hits serial;
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    serial = Cast(trees, origins);
  }
  const Hits parallel = Cast(trees, origins);
  ASSERT_EQ(parallel.size(), serial.size());
  std::size_t total = 0;
  for (std::size_t r = 0; r < serial.size(); ++r) {
    ASSERT_EQ(parallel[r].size(), serial[r].size()) << r;
    // A ray meets a closed surface an even number of times (grazing rays aside, none here).
    EXPECT_EQ(serial[r].size() % 2, 0u) << r;
    total += serial[r].size();
    for (std::size_t k = 0; k < serial[r].size(); ++k) {
      EXPECT_EQ(parallel[r][k].m_Parameter, serial[r][k].m_Parameter);
      EXPECT_EQ(parallel[r][k].m_Triangle, serial[r][k].m_Triangle);
    }
  }
  EXPECT_GT(total, 0u);
}

}  // namespace
