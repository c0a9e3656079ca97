// The library's load-time state, in one translation unit so that its order is fixed: objects at
// namespace scope are initialised in the order of their definitions below and destroyed in the
// reverse order when the library is unloaded. Nothing here prints, opens a file or starts a thread.
//
// Order of reading and creation, one group per component:
//   1. support-zone computation: TORComputeZoneQIN; the support-zone dump mutex; TORDumpDebug;
//      TORSaveSupportZone or TORSupportZoneMeshData; TORSaveSupportZoneResultOBJ or
//      TORSaveSupportZoneResultOFF; TORDisableTwoWayDoubleFloat; TORDumpOverlaySupportZone;
//      QONOSplitTopOverlap;
//   2. support-zone 2D polygon tools: the exact arithmetic, then the point-in-polygon operator;
//   3. lattice support: VELTORLatticeSupportSaveInput, VELTORLatticeSupportDoDump,
//      VELTORLatticeSupportAccuracy, VELTORLatticeSupportAllComponent;
//   4. match-border operator: VELTORMatchBorderIn2DOperSaveInput; its dump mutex and counter;
//   5. volume support: VELTORVolumeSupportSaveInput, VELTORVolumeSupportSaveOutput; the
//      decimation mutex;
//   6. wire-support common code: BRENSaveSupport, TORDumpFacesSupport; the wire-support dump
//      mutex; the Boolean operation names;
//   7. first wire-support implementation: VELTORWireUseBentleyOttmann; the ruled-surface mutex;
//   8. zone tangency cleaner: VELTORZoneTangencyCleanerSaveInput, VELTORZoneTangencyCleanerDoDump.
#include <optional>

#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "system/VELGetEnv.h"

namespace {

// An owned copy of the variable's value, or nothing when it is not set. VELGetEnv guards its read
// with a function-local mutex, so it may run during static initialisation.
std::optional<std::string> ReadVariable(const char* iName) { return VELGetEnv(iName); }

bool IsSet(const char* iName) { return ReadVariable(iName).has_value(); }

// The second variable is read only when the first is not set.
bool IsEitherSet(const char* iFirst, const char* iSecond) { return IsSet(iFirst) || IsSet(iSecond); }

// A switch kept as text: an owned copy of the value, or nothing.
class TextSwitch {
public:
  explicit TextSwitch(const char* iName) : m_Value(ReadVariable(iName)) {}
  const char* Get() const { return m_Value ? m_Value->c_str() : nullptr; }

private:
  std::optional<std::string> m_Value;
};

// 1. Support-zone computation.
const bool gComputeZoneQIN = IsSet("TORComputeZoneQIN");
std::mutex gSupportZoneDumpMutex;
const bool gDumpDebug = IsSet("TORDumpDebug");
const bool gSaveSupportZone = IsEitherSet("TORSaveSupportZone", "TORSupportZoneMeshData");
const bool gSaveSupportZoneResult = IsEitherSet("TORSaveSupportZoneResultOBJ", "TORSaveSupportZoneResultOFF");
const bool gTwoWayDoubleFloat = !IsSet("TORDisableTwoWayDoubleFloat");
const bool gDumpOverlaySupportZone = IsSet("TORDumpOverlaySupportZone");
const bool gSplitTopOverlap = !IsSet("QONOSplitTopOverlap");

// 2. Support-zone 2D polygon tools. The operator is built after the arithmetic it is given, and
// destroyed before it.
const VELPolyExactArithmetic gSupportZoneExactArithmetic(VELPolyExactArithmetic::eDouble);
const VELPolyPointInPolygonOper2D gSupportZonePointInPolygonOper(gSupportZoneExactArithmetic);

// 3. Lattice support.
const TextSwitch gLatticeSupportSaveInput("VELTORLatticeSupportSaveInput");
const TextSwitch gLatticeSupportDoDump("VELTORLatticeSupportDoDump");
const TextSwitch gLatticeSupportAccuracy("VELTORLatticeSupportAccuracy");
const TextSwitch gLatticeSupportAllComponent("VELTORLatticeSupportAllComponent");

// 4. Match-border operator.
const TextSwitch gMatchBorderIn2DOperSaveInput("VELTORMatchBorderIn2DOperSaveInput");
std::mutex gMatchBorderDumpMutex;
constinit std::int32_t gMatchBorderDumpCounter = 0;

// 5. Volume support.
const TextSwitch gVolumeSupportSaveInput("VELTORVolumeSupportSaveInput");
const TextSwitch gVolumeSupportSaveOutput("VELTORVolumeSupportSaveOutput");
std::mutex gVolumeSupportDecimationMutex;

// 6. Wire-support common code.
const bool gSaveSupport = IsSet("BRENSaveSupport");
const bool gDumpFacesSupport = IsSet("TORDumpFacesSupport");
std::mutex gWireSupportDumpMutex;
const std::string gBooleanOperationNames[VELTORProcessStatics::kNbBooleanOperationNames] = {
    "None", "Union", "Intersection", "Subtraction"};
const std::string gUnknownBooleanOperationName = "Unknown";

// 7. First wire-support implementation.
const std::string gWireUseBentleyOttmann = ReadVariable("VELTORWireUseBentleyOttmann").value_or(std::string());
std::mutex gRuledSurfaceMutex;

// 8. Zone tangency cleaner.
const TextSwitch gZoneTangencyCleanerSaveInput("VELTORZoneTangencyCleanerSaveInput");
const TextSwitch gZoneTangencyCleanerDoDump("VELTORZoneTangencyCleanerDoDump");

// Counters: constant-initialised to 0, before any dynamic initialisation.
constinit std::atomic<std::int32_t> gWireSupportCounter{0};
constinit std::atomic<std::int32_t> gWireSupportDumpCounter{0};

}  // namespace

namespace VELTORLoadSwitches {

bool IsComputeZoneQINSet() { return gComputeZoneQIN; }
bool IsDumpDebugSet() { return gDumpDebug; }
bool IsSaveSupportZoneSet() { return gSaveSupportZone; }
bool IsSaveSupportZoneResultSet() { return gSaveSupportZoneResult; }
bool IsTwoWayDoubleFloatOn() { return gTwoWayDoubleFloat; }
bool IsDumpOverlaySupportZoneSet() { return gDumpOverlaySupportZone; }
bool IsSplitTopOverlapOn() { return gSplitTopOverlap; }

const char* GetLatticeSupportSaveInput() { return gLatticeSupportSaveInput.Get(); }
const char* GetLatticeSupportDoDump() { return gLatticeSupportDoDump.Get(); }
const char* GetLatticeSupportAccuracy() { return gLatticeSupportAccuracy.Get(); }
const char* GetLatticeSupportAllComponent() { return gLatticeSupportAllComponent.Get(); }

const char* GetMatchBorderIn2DOperSaveInput() { return gMatchBorderIn2DOperSaveInput.Get(); }
const char* GetVolumeSupportSaveInput() { return gVolumeSupportSaveInput.Get(); }
const char* GetVolumeSupportSaveOutput() { return gVolumeSupportSaveOutput.Get(); }

bool IsSaveSupportSet() { return gSaveSupport; }
bool IsDumpFacesSupportSet() { return gDumpFacesSupport; }
const std::string& GetWireUseBentleyOttmann() { return gWireUseBentleyOttmann; }

const char* GetZoneTangencyCleanerSaveInput() { return gZoneTangencyCleanerSaveInput.Get(); }
const char* GetZoneTangencyCleanerDoDump() { return gZoneTangencyCleanerDoDump.Get(); }

}  // namespace VELTORLoadSwitches

namespace VELTORProcessStatics {

std::mutex& GetSupportZoneDumpMutex() { return gSupportZoneDumpMutex; }
std::mutex& GetMatchBorderDumpMutex() { return gMatchBorderDumpMutex; }
std::mutex& GetVolumeSupportDecimationMutex() { return gVolumeSupportDecimationMutex; }
std::mutex& GetWireSupportDumpMutex() { return gWireSupportDumpMutex; }
std::mutex& GetRuledSurfaceMutex() { return gRuledSurfaceMutex; }

const VELPolyExactArithmetic& GetSupportZoneExactArithmetic() { return gSupportZoneExactArithmetic; }
const VELPolyPointInPolygonOper2D& GetSupportZonePointInPolygonOper() { return gSupportZonePointInPolygonOper; }

const std::string& GetBooleanOperationName(int iOperation) {
  if (iOperation < 0 || iOperation >= kNbBooleanOperationNames) return gUnknownBooleanOperationName;
  return gBooleanOperationNames[iOperation];
}

std::int32_t& GetMatchBorderDumpCounter() { return gMatchBorderDumpCounter; }

std::atomic<std::int32_t>& GetWireSupportCounter() { return gWireSupportCounter; }
std::atomic<std::int32_t>& GetWireSupportDumpCounter() { return gWireSupportDumpCounter; }

}  // namespace VELTORProcessStatics
