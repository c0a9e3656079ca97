#pragma once
/// The stock's report lines on the host output: "*-*-*", the key (ending in '='), the value and
/// a newline, written as one line. Times are single-precision seconds of the steady clock.
#include <chrono>
#include <string_view>

#include "stream/VELRPLOutput.h"

namespace vel::stock {

template <class T>
void WriteReportLine(std::string_view iKey, const T& iValue) {
  VELRPLOutput::GetOut() << "*-*-*" << iKey << iValue << "\n";
}

/// A steady-clock stopwatch started at construction (or at Restart).
class ReportClock {
public:
  ReportClock() : m_Start(std::chrono::steady_clock::now()) {}
  void Restart() { m_Start = std::chrono::steady_clock::now(); }
  /// Elapsed nanoseconds divided by 1e9, as a float.
  float Seconds() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_Start);
    return static_cast<float>(static_cast<double>(elapsed.count()) / 1e9);
  }

private:
  std::chrono::steady_clock::time_point m_Start;
};

}  // namespace vel::stock
