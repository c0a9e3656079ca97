#pragma once
/// A fixed pool of worker threads fed first-in first-out by a launcher thread.
///
/// Use, from one controlling thread: construct with N workers (they start and wait idle), add
/// tasks with `AddTask`, then either `Start` (a launcher thread hands the tasks to idle workers in
/// the order they were added) followed by `WaitForTasks`, or `RunTasksSequentially` (the tasks run
/// on the calling thread, in order, while the workers stay idle). Destroy the pool when done; the
/// destructor stops and joins every thread it started.
///
/// Contract:
/// - Every task added before `WaitForTasks` returns has run when it returns, including tasks added
///   by running tasks or by another thread while the launcher runs. The launcher thread has been
///   joined by then: no thread of the pool touches the pool or a task after `WaitForTasks`
///   returns, except idle workers, which run nothing more until the next `Start`.
/// - `AddTask` may be called from any thread, including from inside a running task. Every other
///   operation belongs to the controlling thread and must not run concurrently with another one.
/// - With N = 0, or after `Shutdown`, the pool has no workers: `Start` runs the pending tasks on
///   the calling thread (as `RunTasksSequentially` does) and `WaitForTasks` returns at once.
/// - `Shutdown` first lets the launcher, if any, finish the pending tasks, then stops and joins
///   the workers; a second call does nothing.
/// - The destructor drops the tasks that were never handed out (without running or freeing them),
///   waits for the tasks that are running, then stops and joins every thread.
/// - A task that throws is caught by the thread that ran it, reported with one error line on the
///   output stream, and the pool goes on with the next task.
/// - Failures to start a thread throw `std::system_error` (resource unavailable, try again). From
///   the constructor, the workers already started are stopped and joined first; from `Start`, the
///   pool is left as before the call, so `Start` may be called again.
/// - Threads are named "VELPoolWorker" and "VELPoolLauncher" (Linux allows 15 characters).
/// - The semaphores of the pool have no name, so the pool writes nothing to standard output.
///
/// Lock order: worker-queue mutex, then pending-queue mutex, then a semaphore's own mutex; no
/// other path holds two of them, and no lock is held while a task runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "VELPolyThreadPoolTask.h"

class VELPolyThreadPool {
public:
  /// A counting semaphore: a count guarded by a mutex, with waits on a condition variable. Every
  /// operation holds the semaphore's mutex for its whole duration and wakes all waiters after a
  /// change (several threads may wait for different counts). When built with a name, each
  /// operation traces its counts in whole lines on the output stream (VELRPLOutput, standard
  /// output by default); without one it is silent.
  class Semaphore {
  public:
    explicit Semaphore(const char* iName = nullptr) : m_Name(iName) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    /// Count + 1.
    void Notify();
    /// Count - 1 (the count may become negative).
    void Unnotify();
    /// Blocks while the count is 0 (or less), then count - 1.
    void Wait();
    /// Blocks until the count equals iCount; the count is unchanged.
    void WaitForCount(int iCount);
    /// Blocks while the count equals iCount; the count is unchanged.
    void WaitForCountNot(int iCount);
    /// The count at the moment of the call.
    std::int32_t GetCount() const;

  private:
    void TraceWaitStep(bool iAfter, int iCount) const;

    const char* m_Name;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Condition;
    std::int32_t m_Count = 0;
  };

  /// Starts iNbThreads workers, in worker order. Throws std::system_error when one cannot start.
  explicit VELPolyThreadPool(unsigned iNbThreads);
  ~VELPolyThreadPool();
  VELPolyThreadPool(const VELPolyThreadPool&) = delete;
  VELPolyThreadPool& operator=(const VELPolyThreadPool&) = delete;

  /// Appends iTask (not owned, not null) to the pending queue. Any thread.
  void AddTask(VELPolyThreadPoolTask* iTask);
  /// Starts the launcher that hands the pending tasks to the workers (after joining the launcher
  /// of an earlier `Start`, if any). Without workers, runs the pending tasks here instead.
  void Start();
  /// Returns once every task added so far has run and the launcher has been joined.
  void WaitForTasks();
  /// Runs the pending tasks on the calling thread, in order, until none is left.
  void RunTasksSequentially();
  /// Finishes the pending tasks of a started pool, then stops and joins the workers. Idempotent.
  void Shutdown();

  /// Number of workers asked at construction.
  unsigned GetNbThreads() const { return m_NbThreads; }
  /// Number of tasks added and not yet handed out or run.
  std::size_t GetNbPendingTasks() const;

private:
  VELPolyThreadPoolTask* PopTask();
  bool HasPendingTasks() const;
  bool HasQueuedWorkerTasks() const;
  void StartWorkers();
  void StopWorkers();
  void StartLauncher();
  void JoinLauncher();
  void ThreadRun(unsigned iWorker);
  void LaunchTasks();
  void HandOutPendingTasks();
  void WaitUntilWorkersIdle();

  Semaphore m_AliveWorkers;     // workers inside their thread body
  Semaphore m_IdleWorkers;      // workers waiting for work
  Semaphore m_HandedTasks;      // one signal per handed task, one per worker at shutdown
  Semaphore m_PendingTasks;     // equals the size of m_PendingQueue whenever its mutex is free
  Semaphore m_BusyWorkers;      // workers between taking a signal and finishing that cycle
  Semaphore m_ActiveLaunchers;  // 0 or 1
  const unsigned m_NbThreads;
  std::atomic<bool> m_Stop{false};
  bool m_IsShutDown = false;      // controlling thread only
  bool m_IsStarted = false;       // controlling thread only: a Start not yet waited for
  std::deque<VELPolyThreadPoolTask*> m_PendingQueue;
  std::deque<VELPolyThreadPoolTask*> m_WorkerQueue;
  mutable std::mutex m_WorkerQueueMutex;
  mutable std::mutex m_PendingQueueMutex;
  std::vector<std::thread> m_Threads;
  std::thread m_Launcher;         // controlling thread only
};
