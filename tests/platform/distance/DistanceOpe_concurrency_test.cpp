// The parallel distance operator and dexel sampler: the same bytes on 1 thread and on all, and
// several operators measuring against one shared mesh at once.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <barrier>
#include <cstring>
#include <random>
#include <thread>

#include "fixtures/DistanceTestMeshes.h"
#include "distance/VELBRENManyPointsToMeshDistanceOpe.h"
#include "distance/VELBRENPolyMeshDexelSampler.h"

namespace {

std::vector<VELMathPoint> RandomPoints(int iCount, unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  std::vector<VELMathPoint> points;
  for (int i = 0; i < iCount; ++i) points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
  return points;
}

// Builds its own container and operator, so calls running at the same time share the mesh alone.
// The distances are copied out before the container is released.
std::vector<double> Distances(const VELIPolySurface& iMesh, const std::vector<VELMathPoint>& iPoints, int iOption) {
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = VELBRENBuildDistanceMapPoints<double>(iPoints);
  std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> ope = VELBRENCreateCPUDistanceOpe();
  ope->SetMesh(&iMesh);
  ope->SetPoints(points.Get());
  ope->SetOption(iOption);
  // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that returns
  // void.
  EXPECT_EQ(ope->Run(), 0);
  return std::vector<double>(points->GetDistancesData(), points->GetDistancesData() + points->GetNbPoints());
}

// Stricter than ==, which takes 0.0 and -0.0 as equal. The sizes are compared first, so memcmp
// stays inside both buffers.
bool SameBytes(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(DistanceOpeConcurrency, OneThreadAndAllThreadsGiveTheSameBytes) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere({0, 0, 0}, 2.0, 24, 32);
  const std::vector<VELMathPoint> points = RandomPoints(20000, 99);
  std::vector<double> serial;
  // An arena of one slot keeps the run on the calling thread; the second run, outside it, may use
  // every worker.
  tbb::task_arena one(1);
  one.execute([&] { serial = Distances(*sphere, points, 1); });
  const std::vector<double> parallel = Distances(*sphere, points, 1);
  EXPECT_TRUE(SameBytes(serial, parallel));
}

TEST(DistanceOpeConcurrency, OperatorsOnManyThreadsShareOneMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere({0, 0, 0}, 2.0, 16, 24);
  const std::vector<VELMathPoint> points = RandomPoints(5000, 5);
  const std::vector<double> reference = Distances(*sphere, points, 1);
  constexpr int kThreads = 4;
  std::vector<std::vector<double>> seen(kThreads);
  // Releases the threads together so that their runs overlap. The count must equal the number of
  // threads started, or the wait never ends.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only seen[t]; the mesh is shared and only read.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      seen[t] = Distances(*sphere, points, t % 2);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
      // Odd threads run option 1 and must match the signed reference exactly; even ones run option
      // 0 and must give its magnitude, so -0.5 is expected as 0.5.
      ASSERT_EQ(seen[t][i], t % 2 == 1 ? reference[i] : std::abs(reference[i])) << "thread " << t << " point " << i;
    }
  }
}

TEST(DexelSamplerConcurrency, OneThreadAndAllThreadsGiveTheSameSamples) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere({0.1, 0.2, 0.3}, 2.0, 40, 60);
  // The sphere spans z from about -1.7 to 2.3, so the range cuts it at both ends.
  const VELTORSPowderBedLayerAbstractMesher::ZRange range{-1.0, 1.5};
  std::vector<VELMathPoint> serial;
  tbb::task_arena one(1);
  one.execute([&] { serial = CreatePolyMeshSampleUsingDexels(0.05, sphere.Get(), range)->Sample(); });
  const std::vector<VELMathPoint> parallel = CreatePolyMeshSampleUsingDexels(0.05, sphere.Get(), range)->Sample();
  // Two empty samples would compare equal and prove nothing.
  ASSERT_FALSE(serial.empty());
  EXPECT_TRUE(serial == parallel);
}

}  // namespace
