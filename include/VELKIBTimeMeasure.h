#pragma once
/// A named wall-clock stopwatch: `Start` begins an interval, `Stop` ends it; the getters give
/// the latest interval, the sum of all intervals and the span from the first start to the
/// latest stop, in seconds. The stopwatch prints nothing; callers write their own timing lines.
///
/// Time comes from a tick counter with a fixed frequency: by default the steady clock
/// (nanosecond ticks), or a clock given to the constructor (tests inject one). Times returned by
/// `Start` and `Stop` are absolute: the counter value divided by the frequency, not durations.
/// The getters compute from ticks.
///
/// Rules:
/// - a new stopwatch is not started and its three getters return 0;
/// - a second `Start` without `Stop` restarts the current interval and keeps the first start;
/// - `Stop` before any `Start` changes nothing (it only reads and returns the current time);
/// - `Stop` after a `Stop` ends the interval again from the latest `Start`, counting its
///   length once more into the accumulated time;
/// - `isAlreadyStarted` is true from the first `Start` on, also after `Stop`.
///
/// A value type: copies take every field, the name and the clock pointer included. Not
/// synchronised: one stopwatch is used by one thread at a time. An injected clock is not owned
/// and must outlive the stopwatch and its copies.
#include <cstdint>

#include "VELTORExport.h"
#include "system/VELUnicodeString.h"

class VELTOR_EXPORT VELKIBTimeMeasureClock {
public:
  virtual ~VELKIBTimeMeasureClock() = default;
  /// The counter's current value; never decreases.
  virtual std::int64_t GetTicks() const = 0;
  /// Ticks per second; a value below 1 is taken as 1.
  virtual std::int64_t GetFrequency() const = 0;
  /// The steady clock in nanoseconds.
  static const VELKIBTimeMeasureClock& GetSteadyClock();
};

class VELTOR_EXPORT VELKIBTimeMeasure {
public:
  explicit VELKIBTimeMeasure(VELUnicodeString iName = VELUnicodeString());
  VELKIBTimeMeasure(VELUnicodeString iName, const VELKIBTimeMeasureClock& iClock);
  VELKIBTimeMeasure(const VELKIBTimeMeasure&) = default;
  VELKIBTimeMeasure& operator=(const VELKIBTimeMeasure&) = default;
  ~VELKIBTimeMeasure() = default;

  /// Starts an interval; returns the current time in seconds.
  double Start();
  /// Ends the interval; returns the stop time in seconds.
  double Stop();

  bool isAlreadyStarted() const { return m_LastDuration >= 0.0; }
  /// Seconds of the latest Start-to-Stop interval.
  double GetWallTime() const;
  /// Seconds of all intervals together.
  double GetAccumulatedWallTime() const;
  /// Seconds from the first Start to the latest Stop.
  double GetWallTimeBetweenFirstStartAndLastStop() const;

  const VELUnicodeString& GetName() const { return m_Name; }

private:
  double Seconds(std::int64_t iTicks) const { return static_cast<double>(iTicks) / static_cast<double>(m_Frequency); }

  VELUnicodeString m_Name;
  double m_FirstStartTime = 0.0;
  double m_LastStartTime = 0.0;
  double m_LastDuration = -1.0;
  double m_AccumulatedTime = 0.0;
  double m_LastStopTime = 0.0;
  std::int64_t m_Frequency = 1;
  std::int64_t m_FirstStartTicks = 0;
  std::int64_t m_LastStartTicks = 0;
  std::int64_t m_LastIntervalTicks = 0;
  std::int64_t m_AccumulatedTicks = 0;
  std::int64_t m_LastStopTicks = 0;
  const VELKIBTimeMeasureClock* m_Clock;
};
