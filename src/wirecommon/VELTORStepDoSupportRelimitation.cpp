/*
 * Combines a support body with a relimitation face and returns the part that is kept, or null when
 * there is none. The support is checked first and combined only if valid, and every failure,
 * exceptions included, ends in the same null result, so the caller needs a single test.
 */
#include "VELTORStepDoSupportRelimitation.h"

#include <exception>
#include <utility>

#include "VELTORWireSupportCommonBoolean.h"
#include "VELTORWireSupportThickCleaner.h"
#include "stream/VELLogLines.h"

// Shares ownership of the configuration but keeps only the address of the tolerance, which must
// outlive this object.
VELTORStepDoSupportRelimitation::VELTORStepDoSupportRelimitation(rpl::SharedPtr<VELSoftwareConfiguration> iConfig,
                                                                 const VELTolerance* iTolerance)
    : _SoftwareConfig(std::move(iConfig)), _VELTolerance(iTolerance) {}

// The swap leaves the old configuration with ioOther, which releases it in its turn. The tolerance
// is not owned, so copying its address is enough.
VELTORStepDoSupportRelimitation& VELTORStepDoSupportRelimitation::operator=(
    VELTORStepDoSupportRelimitation&& ioOther) noexcept {
  std::swap(_SoftwareConfig, ioOther._SoftwareConfig);
  _VELTolerance = ioOther._VELTolerance;
  return *this;
}

rpl::SharedPtr<VELPolyBody> VELTORStepDoSupportRelimitation::Run(VELPolyBody& iCurrentSupport,
                                                                 VELPolyBody& iRelimitationFace) {
  rpl::SharedPtr<VELPolyBody> result;
  try {
    if (VELTORWireSupportCommon::VELTORWireSupportThickCleaner::IsValidPolyBody(iCurrentSupport)) {
      const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(_SoftwareConfig.Get(), _VELTolerance, false);
      result = Boolean::DoCombine(2, iCurrentSupport, iRelimitationFace, &options, nullptr);
      // A combine that keeps nothing gives an empty body; handed on, it would replace the
      // caller's support by nothing, so it counts as no result.
      if (result && result->GetNbFaces() == 0) result = nullptr;
    } else {
      vel::log::WritePlain("Cannot combine if the body has self intersection!\n");
    }
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the relimitation failed: " << e.what());
    result = nullptr;
  } catch (...) {
    VEL_LOG_ERROR("the relimitation failed: unknown exception");
    result = nullptr;
  }
  // Reached on every path without a result, so an invalid support or an exception logs this line
  // after its own message.
  if (!result)
    vel::log::WritePlain(
        "Cannot combine iCurrentSupport and iRelimitationFace, iRelimitationFace cut fully iCurrentSupport ? \n");
  return result;
}
