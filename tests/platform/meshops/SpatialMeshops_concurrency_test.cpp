// Contact operators sharing tree sets on eight threads, and the deviation's parallel run: the
// same answers as serial, whatever the thread count.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cstring>
#include <random>
#include <thread>

#include "SpatialMeshopsFixtures.h"
#include "meshops/VELPolyBodyDeviation.h"
#include "meshops/VELPolyInterfClashContactOper.h"

namespace {

using namespace vel::meshopstests;

// The plate lies at z = 1, the height of the block's top, so the two touch over the square from 2
// to 8.
TEST(SpatialMeshopsConcurrency, ContactOperatorsShareTreeSets) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = MeshCells(12, [](int, int) { return true; }, [](double, double) { return 1.0; });
  rpl::SharedPtr<VELPolyMeshImpl> block = MeshBox({2, 2, 0}, {8, 8, 1});
  VELPolyBodyBVHTreeSet top(1), bottom(1);
  ASSERT_EQ(top.AddPolyBody(1, BodyOf(*plate).Get(), nullptr, 0), S_OK);
  ASSERT_EQ(bottom.AddPolyBody(2, BodyOf(*block).Get(), nullptr, 0), S_OK);
  // Each call makes its own operator, so the threads share only the two tree sets.
  auto contactAreas = [&] {
    VELPolyInterfClashContactOper contact(VELGetDefaultTolerance());
    contact.SetOperands(&top, &bottom);
    EXPECT_EQ(contact.Run(), S_OK);
    std::vector<double> areas;
    for (int i = 0; i < contact.GetContacts()->Size(); ++i) {
      areas.push_back(MeshArea(*contact.GetContacts()->Get(i).GetFirstObjectContact()));
      areas.push_back(MeshArea(*contact.GetContacts()->Get(i).GetSecondObjectContact()));
    }
    return areas;
  };
  const std::vector<double> serial = contactAreas();
  // One contact, with an area for each of its two sides.
  ASSERT_EQ(serial.size(), 2u);
  // Sized before the threads start, so each thread writes only to its own element and needs no
  // lock.
  std::vector<std::vector<double>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Three runs in a row make overlap between threads more likely. The last one is kept.
      for (int k = 0; k < 3; ++k) results[t] = contactAreas();
    });
  for (std::thread& thread : threads) thread.join();
  // The areas are compared exactly, without a tolerance, and only once all the threads have been
  // joined.
  for (const auto& result : results) EXPECT_EQ(result, serial);
}

TEST(SpatialMeshopsConcurrency, DeviationGivesTheSameBytesOnOneThreadAndOnAll) {
  rpl::SharedPtr<VELPolyMeshImpl> wave = MeshCells(16, [](int, int) { return true; },
                                                   [](double x, double y) { return std::sin(x) * std::cos(y); });
  VELPolyBodyBVHTreeSet set(1);
  ASSERT_EQ(set.AddPolyBody(1, BodyOf(*wave).Get(), nullptr, 0), S_OK);
  std::mt19937 rng(17);
  // The mesh spans 0 to 16 in x and y, so some points fall up to one unit outside its border.
  // Divided by 10, the same range gives heights from -0.1 to 1.7.
  std::uniform_real_distribution<double> coordinate(-1.0, 17.0);
  std::vector<VELMathPoint> points;
  for (int i = 0; i < 5000; ++i) points.push_back({coordinate(rng), coordinate(rng), coordinate(rng) / 10.0});
  VEL3DPointSetKDTree tree(points, 10);
  // Both runs read the same point tree and mesh tree, and each has its own deviation object.
  auto run = [&] {
    VELPolyBodyDeviation deviation(VELGetDefaultTolerance());
    deviation.Initialize(&tree, set.GetTree(1));
    EXPECT_EQ(deviation.Run(), S_OK);
    return deviation.GetResult();
  };
  VELPolyBodyDeviationMap serial;
  // An arena with one slot keeps the parallel loops started inside it on the calling thread. The
  // second run is made outside it, with the default number of threads.
  tbb::task_arena one(1);
  one.execute([&] { serial = run(); });
  const VELPolyBodyDeviationMap parallel = run();
  ASSERT_EQ(serial.size(), parallel.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(serial[i].m_PointIndex, parallel[i].m_PointIndex);
    // Comparing bytes is stricter than comparing values: it tells 0.0 from -0.0, which == takes as
    // equal.
    EXPECT_EQ(std::memcmp(&serial[i].m_Point, &parallel[i].m_Point, sizeof(VELMathPoint)), 0);
    EXPECT_EQ(std::memcmp(&serial[i].m_Distance, &parallel[i].m_Distance, sizeof(double)), 0);
    EXPECT_EQ(serial[i].m_Triangle, parallel[i].m_Triangle);
  }
}

}  // namespace
