/*
 * Keeps named timers and integer counters in two maps behind one mutex. StartTimer opens an
 * interval and StopTimer folds it into the timer's total, so readers see completed intervals only.
 * UpdateCounterInt merges values into a counter, and Clear empties both maps.
 */
#include "stream/VELKIBPerfo.h"

#include <chrono>

namespace {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

VELKIBPerfo::VELKIBPerfo() : m_Clock(&SteadySeconds) {}

// An empty function would throw at the first timer call, so it is replaced by the steady clock.
VELKIBPerfo::VELKIBPerfo(Clock iSecondsClock) : m_Clock(iSecondsClock ? std::move(iSecondsClock) : Clock(&SteadySeconds)) {}

void VELKIBPerfo::StartTimer(const std::string& iCategory, const std::string& iName, int) {
  const double now = m_Clock();
  std::lock_guard<std::mutex> lock(m_Mutex);
  // The first start creates a zeroed entry, so GetTimer then succeeds with 0 seconds and count 0
  // until a stop.
  Timer& timer = m_Timers[Key(iCategory, iName)];
  timer.m_StartedAt = now;
  timer.m_Running = true;
}

bool VELKIBPerfo::StopTimer(const std::string& iCategory, const std::string& iName) {
  // Read before locking, so waiting for the mutex is not added to the interval.
  const double now = m_Clock();
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto found = m_Timers.find(Key(iCategory, iName));
  if (found == m_Timers.end() || !found->second.m_Running) return false;
  Timer& timer = found->second;
  // Intervals 2.0 to 5.0 and 7.0 to 8.5 give a total of 4.5 and a count of 2.
  timer.m_Total += now - timer.m_StartedAt;
  ++timer.m_Count;
  timer.m_Running = false;
  return true;
}

void VELKIBPerfo::UpdateCounterInt(const std::string& iGroup, const std::string& iName, std::int64_t iValue,
                                   const Combine& iCombine) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto [slot, inserted] = m_Counters.try_emplace(Key(iGroup, iName), iValue);
  // iCombine runs while the lock is held, so it must not call this object: std::mutex is not
  // recursive. Without a function the new value replaces the old.
  if (!inserted) slot->second = iCombine ? iCombine(slot->second, iValue) : iValue;
}

bool VELKIBPerfo::GetTimer(const std::string& iCategory, const std::string& iName, double& oSeconds,
                           int& oCount) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto found = m_Timers.find(Key(iCategory, iName));
  if (found == m_Timers.end()) return false;
  oSeconds = found->second.m_Total;
  oCount = found->second.m_Count;
  return true;
}

bool VELKIBPerfo::IsTimerRunning(const std::string& iCategory, const std::string& iName) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto found = m_Timers.find(Key(iCategory, iName));
  return found != m_Timers.end() && found->second.m_Running;
}

bool VELKIBPerfo::GetCounterInt(const std::string& iGroup, const std::string& iName, std::int64_t& oValue) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const auto found = m_Counters.find(Key(iGroup, iName));
  if (found == m_Counters.end()) return false;
  oValue = found->second;
  return true;
}

void VELKIBPerfo::Clear() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Timers.clear();
  m_Counters.clear();
}
