#include "VELPolyThreadPool.h"

#include <exception>
#include <system_error>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "VELPolyThreadPoolTesting.h"
#include "stream/VELLogLines.h"

namespace {

std::atomic<unsigned> gThreadStartsToSkip{0};
std::atomic<unsigned> gThreadStartsToFail{0};

// True when the injected failures say this thread start must fail.
bool TakeInjectedThreadStartFailure() {
  if (gThreadStartsToFail.load(std::memory_order_relaxed) == 0) return false;
  unsigned skip = gThreadStartsToSkip.load(std::memory_order_relaxed);
  while (skip > 0)
    if (gThreadStartsToSkip.compare_exchange_weak(skip, skip - 1, std::memory_order_relaxed)) return false;
  unsigned fail = gThreadStartsToFail.load(std::memory_order_relaxed);
  while (fail > 0)
    if (gThreadStartsToFail.compare_exchange_weak(fail, fail - 1, std::memory_order_relaxed)) return true;
  return false;
}

// Starts a thread on iBody; throws std::system_error as std::thread does when it cannot.
template <class Body>
std::thread StartThread(Body&& iBody) {
  if (TakeInjectedThreadStartFailure())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "VELPolyThreadPool: thread start failed");
  return std::thread(std::forward<Body>(iBody));
}

// Names the calling thread for debuggers and tools; Linux keeps at most 15 characters.
void NameThisThread(const char* iName) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), iName);
#else
  (void)iName;
#endif
}

void RunTaskGuarded(VELPolyThreadPoolTask* iTask) {
  try {
    iTask->Run();
  } catch (const std::exception& exception) {
    VEL_LOG_ERROR("A task of the thread pool threw an exception: " << exception.what());
  } catch (...) {
    VEL_LOG_ERROR("A task of the thread pool threw an exception of unknown type");
  }
}

}  // namespace

namespace VELPolyThreadPoolTesting {
void FailThreadStarts(unsigned iSkip, unsigned iCount) {
  gThreadStartsToSkip.store(iSkip, std::memory_order_relaxed);
  gThreadStartsToFail.store(iCount, std::memory_order_relaxed);
}
}  // namespace VELPolyThreadPoolTesting

VELPolyThreadPool::VELPolyThreadPool(unsigned iNbThreads) : m_NbThreads(iNbThreads) {
  StartWorkers();
}

VELPolyThreadPool::~VELPolyThreadPool() {
  {
    // Tasks never handed out are dropped; the count of m_PendingTasks follows the queue.
    std::lock_guard<std::mutex> lock(m_PendingQueueMutex);
    while (!m_PendingQueue.empty()) {
      m_PendingQueue.pop_front();
      m_PendingTasks.Wait();
    }
  }
  Shutdown();
  std::lock_guard<std::mutex> lock(m_WorkerQueueMutex);
  m_WorkerQueue.clear();
}

void VELPolyThreadPool::StartWorkers() {
  m_Threads.reserve(m_NbThreads);
  try {
    for (unsigned worker = 0; worker < m_NbThreads; ++worker)
      m_Threads.push_back(StartThread([this, worker] { ThreadRun(worker); }));
  } catch (...) {
    StopWorkers();
    throw;
  }
}

void VELPolyThreadPool::StopWorkers() {
  const int nbStarted = static_cast<int>(m_Threads.size());
  m_AliveWorkers.WaitForCount(nbStarted);
  m_Stop.store(true);
  for (int worker = 0; worker < nbStarted; ++worker) m_HandedTasks.Notify();
  m_AliveWorkers.WaitForCount(0);
  for (std::thread& thread : m_Threads)
    if (thread.joinable()) thread.join();
  m_Threads.clear();
}

void VELPolyThreadPool::AddTask(VELPolyThreadPoolTask* iTask) {
  if (!iTask) {
    VEL_LOG_NULLPOINTER("iTask");
    return;
  }
  std::lock_guard<std::mutex> lock(m_PendingQueueMutex);
  m_PendingQueue.push_back(iTask);
  m_PendingTasks.Notify();
}

VELPolyThreadPoolTask* VELPolyThreadPool::PopTask() {
  std::lock_guard<std::mutex> lock(m_PendingQueueMutex);
  if (m_PendingQueue.empty()) return nullptr;
  VELPolyThreadPoolTask* task = m_PendingQueue.front();
  m_PendingQueue.pop_front();
  m_PendingTasks.Wait();  // never blocks: the count equals the queue size before the pop
  return task;
}

bool VELPolyThreadPool::HasPendingTasks() const {
  std::lock_guard<std::mutex> lock(m_PendingQueueMutex);
  return !m_PendingQueue.empty();
}

bool VELPolyThreadPool::HasQueuedWorkerTasks() const {
  std::lock_guard<std::mutex> lock(m_WorkerQueueMutex);
  return !m_WorkerQueue.empty();
}

std::size_t VELPolyThreadPool::GetNbPendingTasks() const {
  std::lock_guard<std::mutex> lock(m_PendingQueueMutex);
  return m_PendingQueue.size();
}

void VELPolyThreadPool::Start() {
  m_IsStarted = true;
  if (m_Threads.empty()) {
    RunTasksSequentially();
    return;
  }
  JoinLauncher();
  m_Stop.store(false);
  m_ActiveLaunchers.WaitForCount(0);
  StartLauncher();
}

// Counts the launcher as active before its thread runs; a thread that cannot be started is not
// counted, and leaves the pool not started.
void VELPolyThreadPool::StartLauncher() {
  m_ActiveLaunchers.Notify();
  try {
    m_Launcher = StartThread([this] { LaunchTasks(); });
  } catch (...) {
    m_ActiveLaunchers.Unnotify();
    m_IsStarted = false;
    throw;
  }
}

void VELPolyThreadPool::JoinLauncher() {
  if (m_Launcher.joinable()) m_Launcher.join();
}

void VELPolyThreadPool::WaitForTasks() {
  if (!m_IsStarted) return;
  if (m_Threads.empty()) {
    RunTasksSequentially();
  } else {
    JoinLauncher();
    // A task added by another thread after the launcher's last look at the queue is handed out by
    // a new launcher, so that nothing added before this call is left behind.
    while (HasPendingTasks()) {
      StartLauncher();
      JoinLauncher();
    }
  }
  m_IsStarted = false;
}

void VELPolyThreadPool::RunTasksSequentially() {
  while (VELPolyThreadPoolTask* task = PopTask()) RunTaskGuarded(task);
}

void VELPolyThreadPool::Shutdown() {
  if (m_IsShutDown) return;
  WaitForTasks();
  StopWorkers();
  m_IsShutDown = true;
}

void VELPolyThreadPool::ThreadRun(unsigned /*iWorker*/) {
  m_AliveWorkers.Notify();
  NameThisThread("VELPoolWorker");
  m_IdleWorkers.Notify();
  while (!m_Stop.load()) {
    m_HandedTasks.Wait();
    m_IdleWorkers.Unnotify();
    m_BusyWorkers.Notify();
    VELPolyThreadPoolTask* task = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_WorkerQueueMutex);
      if (!m_WorkerQueue.empty()) {
        task = m_WorkerQueue.front();
        m_WorkerQueue.pop_front();
      }
    }
    if (task) RunTaskGuarded(task);  // a shutdown signal finds the queue empty and runs nothing
    m_IdleWorkers.Notify();
    m_BusyWorkers.Unnotify();
  }
  m_IdleWorkers.Unnotify();
  m_AliveWorkers.Unnotify();
}

void VELPolyThreadPool::LaunchTasks() {
  NameThisThread("VELPoolLauncher");
  // Tasks added while a pass runs (by tasks or by other threads) are handed out by the next pass.
  while (HasPendingTasks()) {
    HandOutPendingTasks();
    WaitUntilWorkersIdle();
  }
  // The launcher's last access to the pool; the controlling thread joins it.
  m_ActiveLaunchers.Unnotify();
}

void VELPolyThreadPool::HandOutPendingTasks() {
  while (HasPendingTasks()) {
    m_IdleWorkers.WaitForCountNot(0);
    std::lock_guard<std::mutex> lock(m_WorkerQueueMutex);
    if (VELPolyThreadPoolTask* task = PopTask()) {
      m_WorkerQueue.push_back(task);
      m_HandedTasks.Notify();
    }
  }
}

void VELPolyThreadPool::WaitUntilWorkersIdle() {
  // Every handed task is first taken by a worker, which leaves the idle count before taking it;
  // once the worker queue is empty, N idle workers means every handed task has finished.
  while (HasQueuedWorkerTasks()) {
    m_BusyWorkers.WaitForCount(0);
    std::this_thread::yield();
  }
  m_IdleWorkers.WaitForCount(static_cast<int>(m_NbThreads));
}
