#pragma once
/// The host's timing spy: named accumulating timers and integer counters that an operation
/// fills while it runs and that its caller reads afterwards. The spy writes nothing itself.
///
/// Timers are keyed by (category, name); both are labels only. `StartTimer(category, name, 0)`
/// starts an interval (a timer already running restarts its current interval: the time since the
/// earlier start is dropped); `StopTimer(category, name)` ends it and adds its seconds to the
/// timer's total and 1 to its count. Stopping a timer that is not running changes nothing and
/// returns false. A timer left running (a step that failed) keeps its earlier total. The third
/// argument of `StartTimer` is accepted as the host passes it (always 0) and not used.
///
/// Counters are keyed by (group, name): `UpdateCounterInt(group, name, value, combine)` stores
/// value at the first update and combine(old, value) afterwards (std::plus<> sums them).
///
/// Time comes from the steady clock, or from the clock given to the constructor (seconds as a
/// double, for tests). Thread-safety: every operation may be called from any thread; each takes
/// the spy's lock. The spy is not copyable. Ownership: callers hold a spy by pointer and do not
/// own it; it must outlive the operations that use it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class VELKIBPerfo {
public:
  using Clock = std::function<double()>;
  using Combine = std::function<std::int64_t(std::int64_t, std::int64_t)>;

  VELKIBPerfo();
  /// A spy reading its time from iSecondsClock (seconds, non-decreasing).
  explicit VELKIBPerfo(Clock iSecondsClock);
  VELKIBPerfo(const VELKIBPerfo&) = delete;
  VELKIBPerfo& operator=(const VELKIBPerfo&) = delete;

  void StartTimer(const std::string& iCategory, const std::string& iName, int iFlags);
  bool StopTimer(const std::string& iCategory, const std::string& iName);
  void UpdateCounterInt(const std::string& iGroup, const std::string& iName, std::int64_t iValue,
                        const Combine& iCombine);

  /// Total seconds and number of completed intervals of a timer; false (outputs unchanged) when
  /// the timer was never started.
  bool GetTimer(const std::string& iCategory, const std::string& iName, double& oSeconds, int& oCount) const;
  bool IsTimerRunning(const std::string& iCategory, const std::string& iName) const;
  /// The counter's value; false (output unchanged) when it was never updated.
  bool GetCounterInt(const std::string& iGroup, const std::string& iName, std::int64_t& oValue) const;

  /// Forgets every timer and counter.
  void Clear();

private:
  struct Timer {
    double m_Total = 0.0;
    double m_StartedAt = 0.0;
    int m_Count = 0;
    bool m_Running = false;
  };
  using Key = std::pair<std::string, std::string>;

  Clock m_Clock;
  mutable std::mutex m_Mutex;
  std::map<Key, Timer> m_Timers;
  std::map<Key, std::int64_t> m_Counters;
};
