#pragma once
/// Cuts a finished support body back to the region between the top and bottom surfaces: the
/// combine (first operand in front of the second) of the support and the relimitation face, a
/// body of those surfaces facing into the region to keep.
///
/// Units/frame: those of the bodies, mm, build frame.
/// Tolerances: the Boolean options of the wire supports, built from the configuration and the
///   tolerance given to the constructor (null tolerance: the default one).
/// Preconditions of Run: the support passes the geometric check (closed, free of
///   self-intersection); otherwise Run writes the check's diagnosis and the line "Cannot combine
///   if the body has self intersection!".
/// Outputs of Run: the relimited body (new, the caller's), or null when the support was refused or
///   the combine kept nothing (no empty body is returned); every null result also writes the line "Cannot combine
///   iCurrentSupport and iRelimitationFace, iRelimitationFace cut fully iCurrentSupport ? ".
///   The caller then keeps its unrelimited support.
/// Ownership: the step holds one reference on the configuration; the tolerance is borrowed.
/// Thread-safety: distinct steps may run at once on const bodies. Cost: one check and one combine.
#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELTolerance.h"
#include "stream/VELSoftwareConfiguration.h"

class VELTOR_EXPORT VELTORStepDoSupportRelimitation {
public:
  VELTORStepDoSupportRelimitation(rpl::SharedPtr<VELSoftwareConfiguration> iConfig, const VELTolerance* iTolerance);
  VELTORStepDoSupportRelimitation(const VELTORStepDoSupportRelimitation&) = default;
  VELTORStepDoSupportRelimitation& operator=(const VELTORStepDoSupportRelimitation&) = default;
  VELTORStepDoSupportRelimitation(VELTORStepDoSupportRelimitation&&) noexcept = default;
  /// Exchanges the configuration with the source; copies the tolerance pointer.
  VELTORStepDoSupportRelimitation& operator=(VELTORStepDoSupportRelimitation&& ioOther) noexcept;
  ~VELTORStepDoSupportRelimitation() = default;

  /// See the header comment. Never throws.
  rpl::SharedPtr<VELPolyBody> Run(VELPolyBody& iCurrentSupport, VELPolyBody& iRelimitationFace);

private:
  rpl::SharedPtr<VELSoftwareConfiguration> _SoftwareConfig;
  const VELTolerance* _VELTolerance = nullptr;
};
