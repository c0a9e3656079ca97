#pragma once
/// Process-wide counters of the support-zone computation. Both are constant-initialised, so they
/// are valid during the static initialisation of other translation units.
#include <atomic>
#include <cstdint>

namespace VELTORComputeSupportZoneCounters {

/// Numbers the computations of the process: each construction takes the current value as its
/// instance number and adds 1 in one atomic step; the first computation gets 0.
std::atomic<std::int32_t>& GetInstanceCounter();

/// The support-zone dump number: -1 at load, advanced by one by the factories; the support-zone
/// debug dumps put its current value into their file names, so the dumps of the first
/// computation of a process carry 0. Atomic, so that factories called from several threads at
/// once neither race nor lose a step.
std::atomic<std::int32_t>& GetDumpCounter();

}  // namespace VELTORComputeSupportZoneCounters
