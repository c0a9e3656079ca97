#pragma once
/// Process-wide objects of the library, made when it is loaded and destroyed when it is unloaded
/// (in the reverse order of their creation): the mutexes that serialise diagnostic dumps and a
/// few host calls, the exact arithmetic and point-in-polygon operator shared by the support-zone
/// polygon tools, the table of Boolean operation names, and the process-wide counters.
///
/// Mutexes: standard mutexes; no code path holds two of them.
/// Shared operators: constant after load; the point-in-polygon operator is stateless and is
/// queried by any number of threads at once without a lock.
/// Names: constant after load, read from any thread without a lock.
/// Counters: atomic, 0 when the library is loaded; constant-initialised, so they are valid even
/// during the static initialisation of other translation units.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"

namespace VELTORProcessStatics {

/// Serialises the support-zone debug dumps.
std::mutex& GetSupportZoneDumpMutex();
/// Serialises the match-border operator's input dump.
std::mutex& GetMatchBorderDumpMutex();
/// Serialises the volume support's join-and-decimate step.
std::mutex& GetVolumeSupportDecimationMutex();
/// Serialises the JSON and body writers of the wire-support debug dumps.
std::mutex& GetWireSupportDumpMutex();
/// Serialises the creation and deletion of the first wire-support implementation's ruled surface.
std::mutex& GetRuledSurfaceMutex();

/// The exact arithmetic of the support-zone polygon tools, in mode `eDouble`.
const VELPolyExactArithmetic& GetSupportZoneExactArithmetic();
/// The point-in-polygon operator of the support-zone polygon tools, built on the arithmetic above.
const VELPolyPointInPolygonOper2D& GetSupportZonePointInPolygonOper();

/// Number of Boolean operation names: operations 0 to 3.
constexpr int kNbBooleanOperationNames = 4;
/// The name of a body Boolean operation: 0 "None", 1 "Union", 2 "Intersection",
/// 3 "Subtraction"; any other value gives "Unknown". The reference stays valid until unload.
const std::string& GetBooleanOperationName(int iOperation);

/// Numbers the match-border operator's input dumps: a plain counter, 0 at load, read and changed
/// only while GetMatchBorderDumpMutex() is held; never reset.
std::int32_t& GetMatchBorderDumpCounter();

/// Wire supports constructed so far (either implementation): each construction takes the current
/// value as its number and adds 1.
std::atomic<std::int32_t>& GetWireSupportCounter();
/// Numbers the wire-support debug dump files: each writing call takes its number and adds 1 in one
/// atomic step (`fetch_add(1)`); every construction of the first wire-support implementation sets
/// it back to 0.
std::atomic<std::int32_t>& GetWireSupportDumpCounter();

}  // namespace VELTORProcessStatics
