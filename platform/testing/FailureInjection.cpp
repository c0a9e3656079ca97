/*
 * Counts down how many calls of a named operator must still fail. One process-wide map holds the
 * counts behind one mutex, and its size is copied into an atomic whenever a name is added or
 * removed, so ShouldFail can skip the mutex while that number is zero. A test arms a name,
 * ConsumeFailure takes one failure per call, and the name leaves the map with its last one.
 */
#include "testing/FailureInjection.h"

#include <map>
#include <mutex>
#include <string>

namespace vel::testing {

namespace detail {
std::atomic<int> g_ArmedNames{0};
}  // namespace detail

namespace {

struct Registry {
  std::mutex m_Mutex;
  std::map<std::string, int, std::less<>> m_Remaining;  // only positive counts are kept
};

// Built on first use, so a call made during static initialisation finds it ready.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

// The caller must hold the registry's mutex, or a late store could overwrite a newer size.
void PublishArmedCount(const Registry& iRegistry) {
  detail::g_ArmedNames.store(static_cast<int>(iRegistry.m_Remaining.size()), std::memory_order_release);
}

}  // namespace

bool detail::ConsumeFailure(std::string_view iOperator) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.m_Mutex);
  const auto found = registry.m_Remaining.find(iOperator);
  if (found == registry.m_Remaining.end()) return false;
  // Armed with 2, a name goes 2, 1, gone: the third call finds no entry.
  if (--found->second == 0) {
    registry.m_Remaining.erase(found);
    PublishArmedCount(registry);
  }
  return true;
}

void InjectFailures(std::string_view iOperator, int iCount) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.m_Mutex);
  if (iCount > 0) {
    registry.m_Remaining.insert_or_assign(std::string(iOperator), iCount);
  } else if (const auto found = registry.m_Remaining.find(iOperator); found != registry.m_Remaining.end()) {
    registry.m_Remaining.erase(found);
  }
  PublishArmedCount(registry);
}

int GetRemainingFailures(std::string_view iOperator) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.m_Mutex);
  const auto found = registry.m_Remaining.find(iOperator);
  return found == registry.m_Remaining.end() ? 0 : found->second;
}

void ClearFailures() {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.m_Mutex);
  registry.m_Remaining.clear();
  PublishArmedCount(registry);
}

}  // namespace vel::testing
