#pragma once
// Tasks and probes shared by the thread-pool tests.
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VELPolyThreadPool.h"

namespace pooltest {

// Records its index, in the order the tasks ran, and the thread it ran on.
class RecordingTask : public VELPolyThreadPoolTask {
public:
  RecordingTask(int iIndex, std::vector<int>& ioOrder, std::mutex& ioMutex)
      : m_Index(iIndex), m_Order(ioOrder), m_Mutex(ioMutex) {}
  void Run() override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Order.push_back(m_Index);
    m_ThreadId = std::this_thread::get_id();
    ++m_NbRuns;
  }
  std::thread::id m_ThreadId;
  int m_NbRuns = 0;

private:
  int m_Index;
  std::vector<int>& m_Order;
  std::mutex& m_Mutex;
};

// Runs any callable.
class LambdaTask : public VELPolyThreadPoolTask {
public:
  explicit LambdaTask(std::function<void()> iBody) : m_Body(std::move(iBody)) {}
  void Run() override { m_Body(); }

private:
  std::function<void()> m_Body;
};

// Number of threads of this process whose name is iName.
inline int CountThreadsNamed(const std::string& iName) {
  int count = 0;
  DIR* directory = opendir("/proc/self/task");
  if (!directory) return -1;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == iName) ++count;
  }
  closedir(directory);
  return count;
}

// A joined thread can stay listed by the kernel for a few microseconds after its exit: poll
// until the count drops to iExpected or a generous deadline passes.
inline int SettledCountOfThreadsNamed(const std::string& iName, int iExpected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int count = CountThreadsNamed(iName);
  while (count != iExpected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = CountThreadsNamed(iName);
  }
  return count;
}

}  // namespace pooltest
