/*
 * Measures elapsed time as integer tick counts read from a clock that is either passed in or the
 * shared steady clock. Start notes the tick an interval begins at, and the first Start also fixes
 * the origin of the overall span. Stop closes the interval and adds it to the running totals, and
 * the getters turn the stored ticks into seconds.
 */
#include "VELKIBTimeMeasure.h"

#include <algorithm>
#include <chrono>

namespace {

class SteadyClock final : public VELKIBTimeMeasureClock {
public:
  std::int64_t GetTicks() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t GetFrequency() const override { return 1000000000; }
};

}  // namespace

const VELKIBTimeMeasureClock& VELKIBTimeMeasureClock::GetSteadyClock() {
  static const SteadyClock clock;
  return clock;
}

VELKIBTimeMeasure::VELKIBTimeMeasure(VELUnicodeString iName)
    : VELKIBTimeMeasure(std::move(iName), VELKIBTimeMeasureClock::GetSteadyClock()) {}

// Only the clock's address is kept, so iClock must outlive this object. A frequency of zero or
// less is raised to 1.
VELKIBTimeMeasure::VELKIBTimeMeasure(VELUnicodeString iName, const VELKIBTimeMeasureClock& iClock)
    : m_Name(std::move(iName)), m_Frequency(std::max<std::int64_t>(1, iClock.GetFrequency())), m_Clock(&iClock) {}

double VELKIBTimeMeasure::Start() {
  m_LastStartTicks = m_Clock->GetTicks();
  const double t = Seconds(m_LastStartTicks);
  m_LastStartTime = t;
  // A negative last duration marks a measure not started yet; setting it to 0 keeps later Starts
  // from moving the first start.
  if (m_LastDuration < 0.0) {
    m_FirstStartTime = t;
    m_FirstStartTicks = m_LastStartTicks;
    m_LastDuration = 0.0;
  }
  return t;
}

double VELKIBTimeMeasure::Stop() {
  const std::int64_t now = m_Clock->GetTicks();
  // Never started: there is no interval to end, so nothing changes.
  if (!isAlreadyStarted()) return Seconds(now);
  m_LastStopTicks = now;
  const std::int64_t interval = m_LastStopTicks - m_LastStartTicks;
  m_AccumulatedTicks += interval;
  m_LastIntervalTicks = interval;
  const double t = Seconds(m_LastStopTicks);
  m_LastStopTime = t;
  m_LastDuration = t - m_LastStartTime;
  m_AccumulatedTime += m_LastDuration;
  return t;
}

double VELKIBTimeMeasure::GetWallTime() const { return Seconds(m_LastIntervalTicks); }

double VELKIBTimeMeasure::GetAccumulatedWallTime() const { return Seconds(m_AccumulatedTicks); }

double VELKIBTimeMeasure::GetWallTimeBetweenFirstStartAndLastStop() const {
  return Seconds(m_LastStopTicks - m_FirstStartTicks);
}
