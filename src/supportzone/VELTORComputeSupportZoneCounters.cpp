/*
 * Keeps the two process-wide atomics in this file and hands out references, so callers step the
 * shared value itself.
 */
#include "VELTORComputeSupportZoneCounters.h"

namespace {
constinit std::atomic<std::int32_t> gInstanceCounter{0};
constinit std::atomic<std::int32_t> gDumpCounter{-1};
}  // namespace

namespace VELTORComputeSupportZoneCounters {

std::atomic<std::int32_t>& GetInstanceCounter() { return gInstanceCounter; }
std::atomic<std::int32_t>& GetDumpCounter() { return gDumpCounter; }

}  // namespace VELTORComputeSupportZoneCounters
