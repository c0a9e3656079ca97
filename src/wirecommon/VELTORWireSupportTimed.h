// A step of the wire-support building blocks run between two clock readings, with its timing line.
#pragma once

#include <chrono>
#include <string_view>
#include <utility>

#include "stream/VELLogLines.h"

namespace VELTORWireSupportCommon {

/// Runs iStep and writes its "[LOGTIME:" line (tag, wall time in seconds, the statement it stands
/// for); returns what the step returned.
template <class Step>
auto Timed(std::string_view iTag, std::string_view iStatement, Step&& iStep) {
  const auto start = std::chrono::steady_clock::now();
  auto result = std::forward<Step>(iStep)();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  vel::log::WriteTime(iTag, elapsed.count(), iStatement);
  return result;
}

/// The same with the module's own "VELTOR" timing line.
template <class Step>
auto TimedVeltor(std::string_view iTag, std::string_view iStatement, Step&& iStep) {
  const auto start = std::chrono::steady_clock::now();
  auto result = std::forward<Step>(iStep)();
  const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - start;
  vel::log::WriteVeltorTime(iTag, elapsed.count(), iStatement);
  return result;
}

}  // namespace VELTORWireSupportCommon
