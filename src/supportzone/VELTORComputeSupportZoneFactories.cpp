// The exported factories of the support-zone computation. Both build the same implementation;
// they differ only in their notice and in when they advance the dump number.
#include <cstdio>

#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneCounters.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"

namespace {

// The notices go to standard output, without tag or colour, flushed so that they keep their
// place among the lines of the host's output stream.
void PrintNotice(const char* iNotice) {
  std::fputs(iNotice, stdout);
  std::fflush(stdout);
}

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
