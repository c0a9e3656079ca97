// The exported factories of the support-zone computation. Both build the same implementation;
// they differ only in their notice and in when they advance the dump number.
#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneCounters.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"
#include "stream/VELLogLines.h"

namespace {

// The notices are whole lines of the output stream, without tag or colour.
void PrintNotice(const char* iNotice) { vel::log::WritePlain(iNotice); }

constexpr const char* kUsingQINNotice = "Using VELTORComputeSupportZoneImplQIN \n";
constexpr const char* kReplacedNotice =
    "VELTORComputeSupportZoneImpl is not supported anymore, we automaticaly use VELTORComputeSupportZoneImplQIN "
    "instead\n";

}  // namespace

VELTORComputeSupportZone* VELTORCreateComputeSupportZone() {
  if (VELTORLoadSwitches::IsComputeZoneQINSet()) {
    PrintNotice(kUsingQINNotice);
  } else {
    VELTORComputeSupportZoneCounters::GetDumpCounter().fetch_add(1);
    PrintNotice(kReplacedNotice);
  }
  return new VELTORComputeSupportZoneImplQIN();
}

VELTORComputeSupportZone* VELTORCreateComputeSupportZoneQIN() {
  PrintNotice(kUsingQINNotice);
  VELTORComputeSupportZoneCounters::GetDumpCounter().fetch_add(1);
  return new VELTORComputeSupportZoneImplQIN();
}
