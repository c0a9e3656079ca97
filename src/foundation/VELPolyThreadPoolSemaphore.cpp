#include <string>
#include <string_view>

#include "VELPolyThreadPool.h"
#include "stream/VELLogLines.h"

// Trace lines of a named semaphore, written whole on the output stream (standard output unless
// a host or a test replaced its sink). A semaphore without a name writes nothing.

namespace {

/// "<name><text>": every trace line starts with the semaphore's name, or with a tab then the name.
void WriteTrace(std::string_view iIndent, const char* iName, const std::string& iText) {
  std::string line(iIndent);
  line.append(iName).append(iText);
  vel::log::WritePlain(line);
}

std::string Count(std::int32_t iCount) { return std::to_string(iCount); }

}  // namespace

void VELPolyThreadPool::Semaphore::Notify() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_Count;
  if (m_Name) WriteTrace("", m_Name, " notify : count  " + Count(m_Count) + "\n");
  m_Condition.notify_all();
}

void VELPolyThreadPool::Semaphore::Unnotify() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const std::int32_t before = m_Count;
  --m_Count;
  if (m_Name) WriteTrace("", m_Name, " unnotify : count is now " + Count(m_Count) + " (before " + Count(before) + ")\n");
  m_Condition.notify_all();
}

void VELPolyThreadPool::Semaphore::Wait() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_Name) WriteTrace("", m_Name, " wait in : count " + Count(m_Count) + " vs 0\n");
  m_Condition.wait(lock, [this] { return m_Count > 0; });
  --m_Count;
  if (m_Name) WriteTrace("", m_Name, " wait out : count " + Count(m_Count) + "\n");
  // Another waiter may be waiting for the new count.
  m_Condition.notify_all();
}

// "\t <name> wait count <count>/<target>", before a wait and after it (then with "evolve" and a
// blank line).
void VELPolyThreadPool::Semaphore::TraceWaitStep(bool iAfter, int iCount) const {
  WriteTrace("\t ", m_Name,
             std::string(iAfter ? " wait count evolve " : " wait count ") + Count(m_Count) + "/" + Count(iCount) +
                 (iAfter ? "\n\n" : "\n"));
}

void VELPolyThreadPool::Semaphore::WaitForCount(int iCount) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_Name) WriteTrace("", m_Name, " wait count " + Count(m_Count) + " vs " + Count(iCount) + "\n");
  while (m_Count != iCount) {
    if (m_Name) TraceWaitStep(false, iCount);
    m_Condition.wait(lock);
    if (m_Name) TraceWaitStep(true, iCount);
  }
  if (m_Name) WriteTrace("", m_Name, " wait end  count " + Count(m_Count) + "\n!!!\n");
}

void VELPolyThreadPool::Semaphore::WaitForCountNot(int iCount) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_Name) WriteTrace("", m_Name, " wait count " + Count(m_Count) + " != " + Count(iCount) + "\n");
  while (m_Count == iCount) {
    if (m_Name) TraceWaitStep(false, iCount);
    m_Condition.wait(lock);
    if (m_Name) TraceWaitStep(true, iCount);
  }
}

std::int32_t VELPolyThreadPool::Semaphore::GetCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Count;
}
