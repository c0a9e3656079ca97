/*
 * Builds a text report of the load-time switches, one line per variable or pair of variables, in a
 * fixed order. The values are the copies taken when the library was loaded, so later changes to
 * the environment do not show.
 */
#include "VELTORSwitchReport.h"

#include "VELTORLoadSwitches.h"

namespace {

void AddFlag(std::string& ioText, const char* iName, bool iSet) {
  ioText += iName;
  ioText += iSet ? " : set\n" : " : not set\n";
}

void AddText(std::string& ioText, const char* iName, const char* iValue) {
  ioText += iName;
  // Null must be handled before the append below, which needs a valid C string. An empty value is
  // different from null and prints as "".
  if (!iValue) {
    ioText += " : not set\n";
    return;
  }
  ioText += " : \"";
  ioText += iValue;
  ioText += "\"\n";
}

}  // namespace

std::string VELTORDescribeLoadSwitches() {
  namespace sw = VELTORLoadSwitches;
  std::string text;
  AddFlag(text, "TORComputeZoneQIN", sw::IsComputeZoneQINSet());
  AddFlag(text, "TORDumpDebug", sw::IsDumpDebugSet());
  // The stored flag is already the OR of both variables, so the line cannot tell which one is set.
  AddFlag(text, "TORSaveSupportZone or TORSupportZoneMeshData", sw::IsSaveSupportZoneSet());
  AddFlag(text, "TORSaveSupportZoneResultOBJ or TORSaveSupportZoneResultOFF", sw::IsSaveSupportZoneResultSet());
  // The stored flag tells whether the feature is on, which is the inverse of the variable being
  // set; negating it again reports the variable itself.
  AddFlag(text, "TORDisableTwoWayDoubleFloat", !sw::IsTwoWayDoubleFloatOn());
  AddFlag(text, "TORDumpOverlaySupportZone", sw::IsDumpOverlaySupportZoneSet());
  AddFlag(text, "QONOSplitTopOverlap", !sw::IsSplitTopOverlapOn());
  AddText(text, "VELTORLatticeSupportSaveInput", sw::GetLatticeSupportSaveInput());
  AddText(text, "VELTORLatticeSupportDoDump", sw::GetLatticeSupportDoDump());
  AddText(text, "VELTORLatticeSupportAccuracy", sw::GetLatticeSupportAccuracy());
  AddText(text, "VELTORLatticeSupportAllComponent", sw::GetLatticeSupportAllComponent());
  AddText(text, "VELTORMatchBorderIn2DOperSaveInput", sw::GetMatchBorderIn2DOperSaveInput());
  AddText(text, "VELTORVolumeSupportSaveInput", sw::GetVolumeSupportSaveInput());
  AddText(text, "VELTORVolumeSupportSaveOutput", sw::GetVolumeSupportSaveOutput());
  AddFlag(text, "BRENSaveSupport", sw::IsSaveSupportSet());
  AddFlag(text, "TORDumpFacesSupport", sw::IsDumpFacesSupportSet());
  const std::string& bentleyOttmann = sw::GetWireUseBentleyOttmann();
  // This switch is stored as a string in which an unset variable became empty, so empty is turned
  // back into null and reported as not set.
  AddText(text, "VELTORWireUseBentleyOttmann", bentleyOttmann.empty() ? nullptr : bentleyOttmann.c_str());
  AddText(text, "VELTORZoneTangencyCleanerSaveInput", sw::GetZoneTangencyCleanerSaveInput());
  AddText(text, "VELTORZoneTangencyCleanerDoDump", sw::GetZoneTangencyCleanerDoDump());
  return text;
}
