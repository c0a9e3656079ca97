#pragma once
/// The stock's lines on the host output, all written whole through VELRPLOutput:
/// - report lines: "*-*-*", the key (ending in '='), the value, an optional suffix and a newline;
/// - plain lines: a function name and a message (" : error in ... !!!" and the like), the
///   host's own texts kept as they are;
/// - error, warning and information lines go through the log-line helpers (stream/VELLogLines.h).
/// Times are single-precision seconds of the steady clock (ReportClock).
#include <chrono>
#include <string_view>

#include "stream/VELRPLOutput.h"

namespace vel::stock {

template <class T>
void WriteReportLine(std::string_view iKey, const T& iValue, std::string_view iSuffix = {}) {
  VELRPLOutput::GetOut() << "*-*-*" << iKey << iValue << iSuffix << "\n";
}

/// The parts one after the other (a function name and a message, or a text and its numbers),
/// then a newline, as one line.
template <class... Parts>
void WritePlainLine(const Parts&... iParts) {
  (VELRPLOutput::GetOut() << ... << iParts) << "\n";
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
