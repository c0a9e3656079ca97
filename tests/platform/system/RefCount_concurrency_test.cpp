#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "system/VELPolyRefCounted.h"

namespace {

struct Counted : VELPolyRefCounted {
  explicit Counted(std::atomic<int>& ioDeaths) : m_Deaths(ioDeaths) {}
  ~Counted() override { m_Deaths.fetch_add(1); }
  std::atomic<int>& m_Deaths;
};

}  // namespace

// Eight threads copy, move and drop handles to one object; it must die exactly once, after the
// last handle goes.
TEST(RefCountConcurrency, EightThreadsShareOneObject) {
  std::atomic<int> deaths{0};
  auto shared = rpl::MakeShared<Counted>(deaths);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < kRounds; ++i) {
        rpl::SharedPtr<Counted> copy(shared);
        rpl::SharedPtr<Counted> moved(std::move(copy));
        copy = moved;
        moved->AddRef();
        moved->Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared->GetRefCount(), 1u);
  EXPECT_EQ(deaths.load(), 0);
  shared.Reset();
  EXPECT_EQ(deaths.load(), 1);
}
