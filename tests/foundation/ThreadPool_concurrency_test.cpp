#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ThreadPoolTestTasks.h"
#include "VELPolyThreadPool.h"

using pooltest::LambdaTask;

// Many short runs of the whole life cycle, the way the support-zone run uses the pool: the tasks
// write shared data under their own lock, some add tasks while running, another thread adds tasks
// meanwhile, and the pool is destroyed right after WaitForTasks. Under ThreadSanitizer this shows
// any thread of the pool touching the pool or a task after WaitForTasks returned.
TEST(ThreadPoolConcurrency, StressLifeCycleLeavesNoWorkBehind) {
  constexpr int kRuns = 60;
  constexpr int kTasksPerRun = 40;
  for (int run = 0; run < kRuns; ++run) {
    std::mutex resultMutex;
    std::vector<int> results;
    std::atomic<int> nbRuns{0};
    std::vector<std::unique_ptr<LambdaTask>> tasks;
    std::mutex tasksMutex;
    auto record = [&](int iValue) {
      {
        std::lock_guard<std::mutex> lock(resultMutex);
        results.push_back(iValue);
      }
      ++nbRuns;
    };
    auto makeTask = [&](std::function<void()> iBody) {
      std::lock_guard<std::mutex> lock(tasksMutex);
      tasks.push_back(std::make_unique<LambdaTask>(std::move(iBody)));
      return tasks.back().get();
    };
    {
      VELPolyThreadPool pool(8);
      for (int i = 0; i < kTasksPerRun; ++i) {
        LambdaTask* spawned = makeTask([&record, i] { record(1000 + i); });
        pool.AddTask(makeTask([&pool, &record, spawned, i] {
          record(i);
          if (i % 4 == 0) pool.AddTask(spawned);
        }));
      }
      pool.Start();
      std::thread adder([&] {
        for (int i = 0; i < 5; ++i) pool.AddTask(makeTask([&record, i] { record(2000 + i); }));
      });
      adder.join();
      pool.WaitForTasks();
      EXPECT_EQ(pool.GetNbPendingTasks(), 0u);
    }
    EXPECT_EQ(nbRuns.load(), kTasksPerRun + kTasksPerRun / 4 + 5) << "run " << run;
    EXPECT_EQ(results.size(), static_cast<std::size_t>(nbRuns.load()));
  }
}

// Destruction while the launcher is still handing out tasks: pending tasks are dropped, running
// ones finish, every thread is joined, and no task runs twice.
TEST(ThreadPoolConcurrency, DestroyWhileLauncherRuns) {
  for (int run = 0; run < 40; ++run) {
    std::vector<std::atomic<int>> counts(64);
    std::vector<std::unique_ptr<LambdaTask>> tasks;
    {
      VELPolyThreadPool pool(4);
      for (std::size_t i = 0; i < counts.size(); ++i) {
        tasks.push_back(std::make_unique<LambdaTask>([&counts, i] { ++counts[i]; }));
        pool.AddTask(tasks.back().get());
      }
      pool.Start();
    }
    for (const auto& count : counts) EXPECT_LE(count.load(), 1);
  }
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolWorker", 0), 0);
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolLauncher", 0), 0);
}

// Start, wait and Shutdown repeated on one pool while tasks count on a shared atomic.
TEST(ThreadPoolConcurrency, RepeatedStartsOnOnePool) {
  VELPolyThreadPool pool(8);
  std::atomic<int> nbRuns{0};
  std::vector<std::unique_ptr<LambdaTask>> tasks;
  for (int i = 0; i < 32; ++i) tasks.push_back(std::make_unique<LambdaTask>([&] { ++nbRuns; }));
  for (int pass = 0; pass < 50; ++pass) {
    for (auto& task : tasks) pool.AddTask(task.get());
    pool.Start();
    pool.WaitForTasks();
    ASSERT_EQ(nbRuns.load(), 32 * (pass + 1));
  }
  pool.Shutdown();
  pool.Shutdown();
}
