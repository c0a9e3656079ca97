#pragma once
/// The environment switches read once, when the library is loaded.
///
/// Every variable below is read during the library's static initialisation, in one translation
/// unit, in a fixed order (VELTORProcessStatics.cpp), before any exported function can run. What
/// was read is copied into storage owned by the library: setting, changing or clearing a variable
/// after load has no effect on these answers. A variable counts as set whatever its value, the
/// empty string included.
///
/// Kinds of switch:
/// - flag: true when the variable is set;
/// - inverted flag: true when the variable is NOT set (named after the behaviour it keeps on);
/// - text: the variable's value, or null when it is not set. The pointer stays valid until the
///   library is unloaded.
///
/// Thread-safety: written once during loading, only read afterwards, from any thread, without
/// locks. Nothing here prints, opens a file or starts a thread.
#include <string>

namespace VELTORLoadSwitches {

// Support-zone computation.
bool IsComputeZoneQINSet();           ///< flag `TORComputeZoneQIN`
bool IsDumpDebugSet();                ///< flag `TORDumpDebug`
bool IsSaveSupportZoneSet();          ///< flag: `TORSaveSupportZone`, or else `TORSupportZoneMeshData`
bool IsSaveSupportZoneResultSet();    ///< flag: `TORSaveSupportZoneResultOBJ`, or else `...ResultOFF`
bool IsTwoWayDoubleFloatOn();         ///< inverted flag `TORDisableTwoWayDoubleFloat`
bool IsDumpOverlaySupportZoneSet();   ///< flag `TORDumpOverlaySupportZone`
bool IsSplitTopOverlapOn();           ///< inverted flag `QONOSplitTopOverlap`

// Lattice support.
const char* GetLatticeSupportSaveInput();     ///< text `VELTORLatticeSupportSaveInput`
const char* GetLatticeSupportDoDump();        ///< text `VELTORLatticeSupportDoDump`
const char* GetLatticeSupportAccuracy();      ///< text `VELTORLatticeSupportAccuracy` (an integer for its user)
const char* GetLatticeSupportAllComponent();  ///< text `VELTORLatticeSupportAllComponent`

// Match-border operator and volume support.
const char* GetMatchBorderIn2DOperSaveInput();  ///< text `VELTORMatchBorderIn2DOperSaveInput`
const char* GetVolumeSupportSaveInput();        ///< text `VELTORVolumeSupportSaveInput`
const char* GetVolumeSupportSaveOutput();       ///< text `VELTORVolumeSupportSaveOutput`

// Wire supports.
bool IsSaveSupportSet();       ///< flag `BRENSaveSupport`
bool IsDumpFacesSupportSet();  ///< flag `TORDumpFacesSupport`
/// Text of `VELTORWireUseBentleyOttmann`, the empty string when it is not set.
const std::string& GetWireUseBentleyOttmann();

// Zone tangency cleaner.
const char* GetZoneTangencyCleanerSaveInput();  ///< text `VELTORZoneTangencyCleanerSaveInput`
const char* GetZoneTangencyCleanerDoDump();     ///< text `VELTORZoneTangencyCleanerDoDump`

}  // namespace VELTORLoadSwitches
