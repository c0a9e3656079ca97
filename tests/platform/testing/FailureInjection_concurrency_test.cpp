/*
 * One operator is armed with fewer failures than the 8 x 5000 calls made to it, so the count runs
 * out while the threads are still calling. Each failure must be handed to exactly one call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/FailureInjection.h"

// Eight threads call an armed operator at once: exactly N calls fail, whatever the timing.
TEST(FailureInjectionConcurrency, ExactlyNCallsFail) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 5000;
  constexpr int kFailures = 1234;
  vel::testing::InjectFailures("VELPolyMeshImpl::AddTriangle", kFailures);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failed] {
      for (int i = 0; i < kCalls; ++i) {
        // Relaxed order is enough for the tally, because the joins make all additions visible
        // before it is read.
        if (vel::testing::ShouldFail("VELPolyMeshImpl::AddTriangle")) failed.fetch_add(1, std::memory_order_relaxed);
        (void)vel::testing::ShouldFail("Unarmed::Run");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), kFailures);
  EXPECT_EQ(vel::testing::GetRemainingFailures("VELPolyMeshImpl::AddTriangle"), 0);
  vel::testing::ClearFailures();
}
