#include "VELTORComputeSupportZoneImplQIN.h"

#include <cmath>
#include <cstdlib>

#include "VELTORComputeSupportZoneCounters.h"
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELProgressCallback.h"
#include "system/VELGetEnv.h"

namespace {

// Category of the process-wide tolerance a new computation uses as its model tolerance.
constexpr int kDefaultToleranceCategory = 3;

// Whether `KIB_DISABLE_PPL` was set when the first computation of the process was constructed.
bool IsParallelWorkDisabled() {
  static const bool disabled = VELGetEnv("KIB_DISABLE_PPL").has_value();
  return disabled;
}

// -1, 0 or +1; a NaN orders after every number and equal to another NaN.
int CompareCoordinates(double iA, double iB) {
  const bool isNaNA = std::isnan(iA);
  const bool isNaNB = std::isnan(iB);
  if (isNaNA || isNaNB) return isNaNA == isNaNB ? 0 : (isNaNA ? 1 : -1);
  if (iA < iB) return -1;
  return iB < iA ? 1 : 0;
}

// The warning of a refused minimum tolerance, located in the setter that refused it.
void WarnRefusedTolerance(const char* iSetter, const char* iFunction, double iKeptValue) {
  VEL_LOG_WARNING_AT(iFunction, "VELTORComputeSupportZoneImplQIN", __LINE__,
                     iSetter << " : Input value is null or negative. Default value is used : " << iKeptValue);
}

// Sets ioValue to iValue when it is > 0 (a NaN is not) and says so; otherwise warns and keeps it.
void SetPositiveTolerance(double iValue, double& ioValue, const char* iSetter, const char* iFunction) {
  if (iValue > 0.0) {
    ioValue = iValue;
    VEL_LOG_INFO(iSetter << " : " << ioValue);
  } else {
    WarnRefusedTolerance(iSetter, iFunction, ioValue);
  }
}

}  // namespace

bool ZoneIdOrder::operator()(const VELTORSupportZone::ZoneId& iA, const VELTORSupportZone::ZoneId& iB) const {
  for (int axis = 0; axis < 3; ++axis) {
    const int comparison = CompareCoordinates(iA.m_RefPt[axis], iB.m_RefPt[axis]);
    if (comparison != 0) return comparison < 0;
  }
  return iA.m_UniqueId < iB.m_UniqueId;
}

VELTORComputeSupportZoneImplQIN::VELTORComputeSupportZoneImplQIN()
    : m_InstanceNumber(VELTORComputeSupportZoneCounters::GetInstanceCounter().fetch_add(1)),
      _NVTolerance(GetIsolatedScaledVELTolerance(kDefaultToleranceCategory)),
      m_BottomsOverlaidPolygon2D(std::make_unique<VELPolyPolygon2D>()),
      m_UseParallel(!IsParallelWorkDisabled()) {
  // The order refers to this object, which is neither copied nor moved.
  m_ExtendedZoneIdOrder = [this](const ExtendedZoneId_t& iA, const ExtendedZoneId_t& iB) {
    return IsHigherBeyondZTolerance(iA, iB);
  };
}

VELTORComputeSupportZoneImplQIN::~VELTORComputeSupportZoneImplQIN() {
  m_BottomsOverlaidPolygon2D.reset();
  m_Spy = nullptr;
  // Every mesh of m_ZonesById is owned by the counted references of the zones that hold it, so
  // clearing the map releases the meshes a run made.
  m_ZonesById.clear();
  m_ProgressCallback.Reset();
  _NVTolerance = nullptr;
}

bool VELTORComputeSupportZoneImplQIN::IsHigherBeyondZTolerance(const ExtendedZoneId_t& iA,
                                                               const ExtendedZoneId_t& iB) const {
  if (std::fabs(iA.m_Z - iB.m_Z) > m_ZTolerance) return iA.m_Z > iB.m_Z;
  return false;
}

void VELTORComputeSupportZoneImplQIN::SetProgressCallback(VELProgressCallback* iCallback) {
  // The new reference is taken before the old one goes: the same callback may be set again.
  m_ProgressCallback = rpl::SharedPtr<VELProgressCallback>(iCallback);
}

void VELTORComputeSupportZoneImplQIN::SetMinimumThinnessTolerance(double iTolerance) {
  SetPositiveTolerance(iTolerance, m_ThinnessTol, "SetMinimumThinnessTolerance",
                       "VELTORComputeSupportZoneImplQIN::SetMinimumThinnessTolerance");
}

void VELTORComputeSupportZoneImplQIN::SetMinimumAreaTolerance(double iTolerance) {
  SetPositiveTolerance(iTolerance, m_AreaTol, "SetMinimumAreaTolerance",
                       "VELTORComputeSupportZoneImplQIN::SetMinimumAreaTolerance");
}

void VELTORComputeSupportZoneImplQIN::SetInputs(const std::vector<VELTORSupportZone>& iTopZones,
                                                const std::vector<VELTORSupportZone>& iBottomZones) {
  // Copy first, so that passing a list the object holds itself changes nothing.
  std::vector<VELTORSupportZone> topZones(iTopZones);
  std::vector<VELTORSupportZone> bottomZones(iBottomZones);
  m_InputTopZones.swap(topZones);
  m_InputBottomZones.swap(bottomZones);
}

void VELTORComputeSupportZoneImplQIN::GetInputs(std::vector<VELTORSupportZone>& oTopZones,
                                                std::vector<VELTORSupportZone>& oBottomZones) {
  std::vector<VELTORSupportZone> topZones(m_InputTopZones);
  std::vector<VELTORSupportZone> bottomZones(m_InputBottomZones);
  oTopZones.swap(topZones);
  oBottomZones.swap(bottomZones);
}

void VELTORComputeSupportZoneImplQIN::SetHealingOptions(bool iHealInput, bool iHealOutput, double iHealTolerance,
                                                        const VELTolerance* iTolerance) {
  m_HealInput = iHealInput;
  m_HealOutput = iHealOutput;
  m_HealTolerance = iHealTolerance;
  _NVTolerance = iTolerance;
}

void VELTORComputeSupportZoneImplQIN::SetSupportVolumeCheckConfig(double iTolerance, unsigned char iMergeFace) {
  m_SupportVolumeTol = iTolerance;
  m_SupportVolumeMergeFace = iMergeFace;
}

void VELTORComputeSupportZoneImplQIN::GetResult(std::vector<VELTORSupportZonePair>& oResult) {
  std::vector<VELTORSupportZonePair> pairs(m_ResultPairs);
  oResult.swap(pairs);
}
