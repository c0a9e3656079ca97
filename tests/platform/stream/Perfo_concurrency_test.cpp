/*
 * Each thread repeats start, count and stop on a timer of its own, while the counter is common to
 * all of them. The totals are read only after the join, when 8 x 2000 rounds must have left 16000
 * steps and 2000 intervals in each timer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "stream/VELKIBPerfo.h"

// Eight threads time their own steps and add into one shared counter through one spy.
TEST(KIBPerfoConcurrency, EightThreadsShareOneSpy) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  VELKIBPerfo spy;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&spy, t] {
      const std::string name = "Task" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        spy.StartTimer("Run", name, 0);
        // The combining function is passed into the spy, so reading, adding and storing must
        // happen as one step there, or steps from other threads would be lost.
        spy.UpdateCounterInt("Run", "steps", 1, std::plus<std::int64_t>());
        spy.StopTimer("Run", name);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::int64_t steps = 0;
  ASSERT_TRUE(spy.GetCounterInt("Run", "steps", steps));
  EXPECT_EQ(steps, kThreads * kRounds);
  for (int t = 0; t < kThreads; ++t) {
    double seconds = -1.0;
    int count = 0;
    ASSERT_TRUE(spy.GetTimer("Run", "Task" + std::to_string(t), seconds, count));
    EXPECT_EQ(count, kRounds);
    EXPECT_GE(seconds, 0.0);
  }
}
