// Zones sharing one mesh are copied, assigned, moved and destroyed on 8 threads at once: the
// mesh's count must come out exact, and zone ids drawn at once must all differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <thread>
#include <vector>

#include "VELTORSupportZone.h"
#include "fixtures/MeshFixtures.h"

namespace {

constexpr int kThreads = 8;
constexpr int kCopiesPerThread = 200;

}  // namespace

TEST(SupportZoneConcurrency, CopiesOnEightThreadsKeepTheExactReferenceCount) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(4);
  const VELTORSupportZone source(mesh.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, 0));
  std::barrier sync(kThreads + 1);
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::vector<VELTORSupportZone> zones;
      for (int k = 0; k < kCopiesPerThread; ++k) {
        VELTORSupportZone copy(source);  // reads the shared mesh's box at the same time
        zones.push_back(std::move(copy));
        VELTORSupportZone assigned;  // draws two ids
        ids[i].push_back(assigned.GetZoneId().m_UniqueId);
        ids[i].push_back(assigned.GetParentZoneId().m_UniqueId);
        assigned = zones.back();
        zones.push_back(assigned);
      }
      sync.arrive_and_wait();  // every thread holds its copies
      sync.arrive_and_wait();  // the count has been read
      zones.clear();
    });
  }
  sync.arrive_and_wait();
  EXPECT_EQ(mesh->GetRefCount(), 2u + 2u * kThreads * kCopiesPerThread);
  sync.arrive_and_wait();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mesh->GetRefCount(), 2u);

  // The default-constructed zones drew their ids concurrently: no two are equal.
  std::vector<int> all;
  for (const std::vector<int>& list : ids) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}
