/*
 * Stores the orientation convention, which starts as eFlipBottomMeshes and can be replaced by its
 * setter; the check configuration and the spy are accepted without effect here.
 */
#include "VELTORComputeSupportZone.h"

VELTORComputeSupportZone::VELTORComputeSupportZone() : m_ResultOrientationConvention(eFlipBottomMeshes) {}

VELTORComputeSupportZone::~VELTORComputeSupportZone() = default;

void VELTORComputeSupportZone::SetSupportVolumeCheckConfig(double iTolerance, unsigned char iMergeFace) {}

void VELTORComputeSupportZone::SetResultOrientationConvention(OrientationConvention iConvention) {
  m_ResultOrientationConvention = iConvention;
}

void VELTORComputeSupportZone::SetSpy(VELKIBPerfo* iSpy) {}
