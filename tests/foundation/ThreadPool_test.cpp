/*
 * Drives a pool of worker threads through its public calls: tasks are added, Start sets them
 * going, WaitForTasks, Shutdown or the destructor ends the round, and the test then reads what the
 * tasks left behind. Recording tasks push their index into one shared vector under one shared
 * mutex, so the tests read that vector without the lock only while no task is running. Threads are
 * counted by name across the whole process, so a thread left over from one test would show up in
 * another. The last two tests work on the pool's semaphore alone.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include "ThreadPoolTestTasks.h"
#include "VELPolyThreadPool.h"
#include "VELPolyThreadPoolTesting.h"
#include "stream/VELRPLOutputCapture.h"

using pooltest::LambdaTask;
using pooltest::RecordingTask;

namespace {

// A list of recording tasks, owned by the test as the pool's callers own theirs.
struct RecordedRun {
  // Each task keeps references to this mutex and to m_Order, so the struct must stay alive and in
  // place while a task can still run. A run declared ahead of the pool is destroyed after it.
  std::mutex m_Mutex;
  std::vector<int> m_Order;
  std::vector<std::unique_ptr<RecordingTask>> m_Tasks;

  // Indices continue from the size of m_Tasks, so AddTo(pool, 2) followed by AddTo(pool, 4) gives
  // 0, 1 and then 2 to 5. Growing the vector moves only the owning pointers; the raw pointers
  // already handed to the pool stay valid.
  void AddTo(VELPolyThreadPool& ioPool, int iCount) {
    for (int i = 0; i < iCount; ++i) {
      m_Tasks.push_back(std::make_unique<RecordingTask>(static_cast<int>(m_Tasks.size()), m_Order, m_Mutex));
      ioPool.AddTask(m_Tasks.back().get());
    }
  }
  std::vector<int> Expected() const {
    std::vector<int> all(m_Tasks.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
  }
  // Reads m_Order without the mutex, so call it only once the tasks are done. Sorting hides the
  // order in which workers got their turn but keeps a missing or doubled index visible against
  // Expected.
  std::vector<int> SortedOrder() {
    std::vector<int> order = m_Order;
    std::sort(order.begin(), order.end());
    return order;
  }
};

}  // namespace

TEST(ThreadPool, OneWorkerRunsTasksInTheOrderTheyWereAdded) {
  RecordedRun run;
  VELPolyThreadPool pool(1);
  run.AddTo(pool, 50);
  pool.Start();
  pool.WaitForTasks();
  // With a single worker no two tasks overlap, so the raw order is compared here; with several
  // workers only the sorted list is predictable.
  EXPECT_EQ(run.m_Order, run.Expected());
}

TEST(ThreadPool, EightWorkersRunEveryTaskExactlyOnceBeforeWaitReturns) {
  RecordedRun run;
  VELPolyThreadPool pool(8);
  run.AddTo(pool, 200);
  pool.Start();
  pool.WaitForTasks();
  EXPECT_EQ(run.SortedOrder(), run.Expected());
  for (const auto& task : run.m_Tasks) EXPECT_EQ(task->m_NbRuns, 1);
  EXPECT_EQ(pool.GetNbPendingTasks(), 0u);
}

TEST(ThreadPool, TasksRunOnNamedWorkerThreads) {
  std::string name;
  LambdaTask task([&] {
    // Linux thread names hold at most 15 characters and a terminator, so the buffer is large
    // enough and neither VELPoolWorker (13) nor VELPoolLauncher (15) is cut short.
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    // Written on a worker and read by the test without a lock: the read is in order only because
    // it comes after WaitForTasks.
    name = buffer;
  });
  VELPolyThreadPool pool(2);
  pool.AddTask(&task);
  pool.Start();
  pool.WaitForTasks();
  EXPECT_EQ(name, "VELPoolWorker");
}

TEST(ThreadPool, StartWithoutTasksReturnsAndCanBeRepeated) {
  VELPolyThreadPool pool(8);
  // With an empty queue neither call may block. The five tasks added afterwards show that the
  // empty rounds left the pool able to work.
  for (int pass = 0; pass < 3; ++pass) {
    pool.Start();
    pool.WaitForTasks();
  }
  RecordedRun run;
  run.AddTo(pool, 5);
  pool.Start();
  pool.WaitForTasks();
  EXPECT_EQ(run.SortedOrder(), run.Expected());
}

TEST(ThreadPool, WaitWithoutStartRunsNothing) {
  RecordedRun run;
  VELPolyThreadPool pool(2);
  run.AddTo(pool, 3);
  // Nothing will ever run these three tasks, so the wait has to return with them still queued
  // instead of waiting for the queue to empty.
  pool.WaitForTasks();
  EXPECT_TRUE(run.m_Order.empty());
  EXPECT_EQ(pool.GetNbPendingTasks(), 3u);
}

TEST(ThreadPool, PoolWithoutWorkersRunsTasksOnTheCallingThreadAtStart) {
  RecordedRun run;
  VELPolyThreadPool pool(0);
  // CountThreadsNamed gives -1 when the thread list cannot be opened, so a result of 0 also proves
  // that the list was read.
  EXPECT_EQ(pooltest::CountThreadsNamed("VELPoolWorker"), 0);
  run.AddTo(pool, 10);
  pool.Start();
  EXPECT_EQ(run.m_Order, run.Expected());  // already done when Start returns
  pool.WaitForTasks();
  for (const auto& task : run.m_Tasks) EXPECT_EQ(task->m_ThreadId, std::this_thread::get_id());
}

TEST(ThreadPool, SequentialModeRunsTasksHereInOrderWhileWorkersStayIdle) {
  RecordedRun run;
  {
    VELPolyThreadPool pool(8);
    run.AddTo(pool, 20);
    pool.RunTasksSequentially();
    EXPECT_EQ(run.m_Order, run.Expected());
    for (const auto& task : run.m_Tasks) EXPECT_EQ(task->m_ThreadId, std::this_thread::get_id());
    pool.WaitForTasks();  // returns at once: nothing was started
  }
  // Counted after the block, because the idle workers exist until the destructor has joined them.
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolWorker", 0), 0);
}

TEST(ThreadPool, SequentialModeRunsTasksAddedByRunningTasks) {
  VELPolyThreadPool pool(2);
  std::vector<int> order;
  std::vector<std::unique_ptr<LambdaTask>> tasks;
  // The std::function is captured by reference so that a running task can call it again. Task 0
  // adds task 1, and so on up to depth 9, ten tasks in all. No lock is needed, as everything
  // happens on this thread, and growing the vector does not move the task that is running.
  std::function<void(int)> addChain = [&](int iDepth) {
    tasks.push_back(std::make_unique<LambdaTask>([&, iDepth] {
      order.push_back(iDepth);
      if (iDepth < 9) addChain(iDepth + 1);
    }));
    pool.AddTask(tasks.back().get());
  };
  addChain(0);
  pool.RunTasksSequentially();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ThreadPool, TasksAddedByRunningTasksRunBeforeWaitReturns) {
  VELPolyThreadPool pool(4);
  std::mutex mutex;
  std::atomic<int> nbRuns{0};
  std::vector<std::unique_ptr<LambdaTask>> tasks;
  std::function<void(int)> add = [&](int iDepth) {
    LambdaTask* task = nullptr;
    {
      // Several workers call add at once, so the vector is changed and its last element read under
      // one lock; otherwise another thread's push could slip in between. The lock is released
      // before AddTask.
      std::lock_guard<std::mutex> lock(mutex);
      tasks.push_back(std::make_unique<LambdaTask>([&, iDepth] {
        ++nbRuns;
        if (iDepth < 5) {
          add(iDepth + 1);
          add(iDepth + 1);
        }
      }));
      task = tasks.back().get();
    }
    pool.AddTask(task);
  };
  add(0);
  pool.Start();
  pool.WaitForTasks();
  // Depths 0 to 5 hold 1 + 2 + 4 + 8 + 16 + 32 = 63 tasks.
  EXPECT_EQ(nbRuns.load(), 63);  // a full binary tree of depth 5
  EXPECT_EQ(pool.GetNbPendingTasks(), 0u);
}

TEST(ThreadPool, TasksAddedAfterStartByTheCallerRunBeforeWaitReturns) {
  RecordedRun run;
  VELPolyThreadPool pool(3);
  run.AddTo(pool, 2);
  pool.Start();
  // The launcher may already have ended when these arrive: WaitForTasks must still run them.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run.AddTo(pool, 4);
  pool.WaitForTasks();
  EXPECT_EQ(run.SortedOrder(), run.Expected());
}

TEST(ThreadPool, DestroyingRightAfterConstructionStopsAndJoinsTheWorkers) {
  for (unsigned nb : {1u, 8u}) {
    { VELPolyThreadPool pool(nb); }
    EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolWorker", 0), 0) << nb << " workers";
  }
}

TEST(ThreadPool, DestroyingWithPendingTasksDropsThemUnrun) {
  RecordedRun run;
  {
    VELPolyThreadPool pool(4);
    run.AddTo(pool, 10);
  }
  EXPECT_TRUE(run.m_Order.empty());
}

TEST(ThreadPool, DestroyingAStartedPoolWaitsForTheRunningTasks) {
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  // The block is left only once started is set; before that the destructor could drop the task as
  // pending, and finished would stay false. The sleep leaves time for a destructor that does not
  // wait to be caught.
  LambdaTask slow([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished = true;
  });
  {
    VELPolyThreadPool pool(2);
    pool.AddTask(&slow);
    pool.Start();
    while (!started) std::this_thread::yield();
  }
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolWorker", 0), 0);
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolLauncher", 0), 0);
}

TEST(ThreadPool, NoLauncherThreadOutlivesWaitForTasks) {
  RecordedRun run;
  VELPolyThreadPool pool(4);
  run.AddTo(pool, 16);
  pool.Start();
  pool.WaitForTasks();
  // Checked while the pool is still alive, so it is the wait and not the destructor that must have
  // ended the launcher.
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolLauncher", 0), 0);
  EXPECT_EQ(pooltest::CountThreadsNamed("VELPoolWorker"), 4);  // idle until the pool goes
}

// A throwing task is reported and the others still run, in parallel and sequential modes.
TEST(ThreadPool, ThrowingTaskIsReportedAndThePoolGoesOn) {
  for (bool parallel : {true, false}) {
    VELRPLOutputCapture capture;
    std::atomic<int> nbRuns{0};
    std::vector<std::unique_ptr<LambdaTask>> tasks;
    // Zero workers make Start run the tasks on this thread, which puts the same ten tasks through
    // both paths.
    VELPolyThreadPool pool(parallel ? 3 : 0);
    for (int i = 0; i < 10; ++i) {
      tasks.push_back(std::make_unique<LambdaTask>([&, i] {
        // One exception carries a text and the other is a plain int without one, so both forms of
        // the report appear. Ten tasks less these two leave the eight counted runs.
        if (i == 3) throw std::runtime_error("boom");
        if (i == 6) throw 42;
        ++nbRuns;
      }));
      pool.AddTask(tasks.back().get());
    }
    pool.Start();
    pool.WaitForTasks();
    EXPECT_EQ(nbRuns.load(), 8) << (parallel ? "parallel" : "sequential");
    const std::string text = capture.GetText();
    EXPECT_NE(text.find("[E] A task of the thread pool threw an exception: boom ( Error happened in function "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[E] A task of the thread pool threw an exception of unknown type"), std::string::npos);
  }
}

TEST(ThreadPool, ShutdownIsIdempotentAndLaterStartRunsTasksHere) {
  RecordedRun run;
  VELPolyThreadPool pool(4);
  run.AddTo(pool, 4);
  pool.Start();
  pool.Shutdown();  // finishes the started tasks first
  EXPECT_EQ(run.SortedOrder(), run.Expected());
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolWorker", 0), 0);
  pool.Shutdown();
  run.AddTo(pool, 3);
  pool.Start();
  pool.WaitForTasks();
  EXPECT_EQ(run.SortedOrder(), run.Expected());
  // Tasks 0 to 3 ran before the shutdown. Tasks 4 to 6 came after it, when no worker was left, so
  // they must carry this thread's id.
  for (std::size_t i = 4; i < 7; ++i) EXPECT_EQ(run.m_Tasks[i]->m_ThreadId, std::this_thread::get_id());
}

TEST(ThreadPool, NullTaskIsRefusedWithAnErrorLine) {
  VELRPLOutputCapture capture;
  VELPolyThreadPool pool(1);
  pool.AddTask(nullptr);
  EXPECT_EQ(pool.GetNbPendingTasks(), 0u);
  EXPECT_NE(capture.GetText().find("Error Null Pointer : (iTask)"), std::string::npos);
}

TEST(ThreadPool, WorkerStartFailureStopsTheStartedWorkersAndThrows) {
  // Set before the pool is built, so that the failure strikes inside the constructor. C++ runs no
  // destructor for an object whose constructor throws, so the constructor itself has to stop and
  // join the workers it had already started.
  VELPolyThreadPoolTesting::FailThreadStarts(3, 1);
  try {
    VELPolyThreadPool pool(8);
    ADD_FAILURE() << "construction should have thrown";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  // The hook outlives the pool, so it is put back for the tests that follow in this process.
  VELPolyThreadPoolTesting::FailThreadStarts(0, 0);
  EXPECT_EQ(pooltest::SettledCountOfThreadsNamed("VELPoolWorker", 0), 0);
}

TEST(ThreadPool, LauncherStartFailureLeavesThePoolUsable) {
  RecordedRun run;
  VELPolyThreadPool pool(2);
  run.AddTo(pool, 5);
  // Set after construction: the two workers are already running, and the failure hits the thread
  // that Start creates.
  VELPolyThreadPoolTesting::FailThreadStarts(0, 1);
  EXPECT_THROW(pool.Start(), std::system_error);
  VELPolyThreadPoolTesting::FailThreadStarts(0, 0);
  EXPECT_TRUE(run.m_Order.empty());
  pool.Start();  // must not wait for the launcher that never started
  pool.WaitForTasks();
  EXPECT_EQ(run.SortedOrder(), run.Expected());
}

TEST(ThreadPool, PoolWritesNothingToStandardOutput) {
  RecordedRun run;
  // The capture surrounds the pool's whole life, so output from its constructor and destructor
  // would count too.
  testing::internal::CaptureStdout();
  {
    VELPolyThreadPool pool(4);
    run.AddTo(pool, 8);
    pool.Start();
    pool.WaitForTasks();
    run.AddTo(pool, 2);
    pool.RunTasksSequentially();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Named semaphores trace each operation with its counts, in whole lines of the output stream
// (a capture of the stream sees them all); unnamed ones are silent.
TEST(ThreadPoolSemaphore, NamedSemaphoreTracesItsCounts) {
  VELRPLOutputCapture capture;
  {
    // A single thread makes all these calls, so each wait must find its condition already met or
    // the test would hang. The count goes 1, 2, then 1 after Wait, 0 after Unnotify and 1 after
    // the last Notify.
    VELPolyThreadPool::Semaphore semaphore("S");
    semaphore.Notify();
    semaphore.Notify();
    semaphore.Wait();
    semaphore.Unnotify();
    semaphore.WaitForCount(0);
    semaphore.Notify();
    semaphore.WaitForCountNot(0);
  }
  EXPECT_EQ(capture.GetText(),
            "S notify : count  1\n"
            "S notify : count  2\n"
            "S wait in : count 2 vs 0\n"
            "S wait out : count 1\n"
            "S unnotify : count is now 0 (before 1)\n"
            "S wait count 0 vs 0\n"
            "S wait end  count 0\n!!!\n"
            "S notify : count  1\n"
            "S wait count 1 != 0\n");
}

TEST(ThreadPoolSemaphore, WaitsBlockUntilTheirCountIsReached) {
  VELPolyThreadPool::Semaphore semaphore;
  std::atomic<int> stage{0};
  std::thread waiter([&] {
    semaphore.WaitForCount(3);
    stage = 1;
    semaphore.Wait();
    stage = 2;
    semaphore.WaitForCountNot(2);
    stage = 3;
  });
  for (int i = 0; i < 3; ++i) semaphore.Notify();
  while (stage.load() < 2) std::this_thread::yield();
  // The count went from 3 to 2 by the waiter's own Wait. Unnotify must not come before stage 2: a
  // count lowered too early could miss the 3 that the waiter needs first. Lowering it to 1 now
  // lets WaitForCountNot(2) pass.
  EXPECT_EQ(semaphore.GetCount(), 2);
  semaphore.Unnotify();
  waiter.join();
  EXPECT_EQ(stage.load(), 3);
  EXPECT_EQ(semaphore.GetCount(), 1);
}
