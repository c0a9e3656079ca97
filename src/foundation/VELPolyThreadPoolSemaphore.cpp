#include <cstdio>

#include "VELPolyThreadPool.h"

// Trace lines of a named semaphore (standard output, flushed after each line except the entry
// lines of the count waits). A semaphore without a name prints nothing.

void VELPolyThreadPool::Semaphore::Notify() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_Count;
  if (m_Name) {
    std::printf("%s notify : count  %d\n", m_Name, static_cast<int>(m_Count));
    std::fflush(stdout);
  }
  m_Condition.notify_all();
}

void VELPolyThreadPool::Semaphore::Unnotify() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const int before = m_Count;
  --m_Count;
  if (m_Name) {
    std::printf("%s unnotify : count is now %d (before %d)\n", m_Name, static_cast<int>(m_Count), before);
    std::fflush(stdout);
  }
  m_Condition.notify_all();
}

void VELPolyThreadPool::Semaphore::Wait() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_Name) {
    std::printf("%s wait in : count %d vs 0\n", m_Name, static_cast<int>(m_Count));
    std::fflush(stdout);
  }
  m_Condition.wait(lock, [this] { return m_Count > 0; });
  --m_Count;
  if (m_Name) {
    std::printf("%s wait out : count %d\n", m_Name, static_cast<int>(m_Count));
    std::fflush(stdout);
  }
  // Another waiter may be waiting for the new count.
  m_Condition.notify_all();
}

void VELPolyThreadPool::Semaphore::TraceWaitStep(const char* iFormat, int iCount) const {
  std::printf(iFormat, m_Name, static_cast<int>(m_Count), iCount);
  std::fflush(stdout);
}

void VELPolyThreadPool::Semaphore::WaitForCount(int iCount) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_Name) std::printf("%s wait count %d vs %d\n", m_Name, static_cast<int>(m_Count), iCount);
  while (m_Count != iCount) {
    if (m_Name) TraceWaitStep("\t %s wait count %d/%d\n", iCount);
    m_Condition.wait(lock);
    if (m_Name) TraceWaitStep("\t %s wait count evolve %d/%d\n\n", iCount);
  }
  if (m_Name) {
    std::printf("%s wait end  count %d\n!!!\n", m_Name, static_cast<int>(m_Count));
    std::fflush(stdout);
  }
}

void VELPolyThreadPool::Semaphore::WaitForCountNot(int iCount) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_Name) std::printf("%s wait count %d != %d\n", m_Name, static_cast<int>(m_Count), iCount);
  while (m_Count == iCount) {
    if (m_Name) TraceWaitStep("\t %s wait count %d/%d\n", iCount);
    m_Condition.wait(lock);
    if (m_Name) TraceWaitStep("\t %s wait count evolve %d/%d\n\n", iCount);
  }
}

std::int32_t VELPolyThreadPool::Semaphore::GetCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Count;
}
