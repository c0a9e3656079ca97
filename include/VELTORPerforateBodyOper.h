#pragma once
/// Subtracts many tool bodies from one support body by parts: the support's box (grown by 2 mm)
/// is cut into N horizontal slabs, the support's part in each slab is taken, the slab's tools are
/// merged into group bodies of tools whose boxes do not meet, the groups are subtracted from the
/// part, and the perforated parts are united again.
///
/// Units/frame: the bodies' frame, mm; slabs are horizontal (z).
/// Tolerances (constructor): the model tolerance and software configuration of every body Boolean
///   (through the wire supports' default Boolean options, one volume per result).
/// Options: the environment variable `ZQ5WireLevel`, read at every Run: the number of slabs
///   (N = min(level, number of tools)); unset, not a number, or below 1 means 6.
/// Outputs (Run): the perforated body, or NULL when there is nothing to do (no tool) or when the
///   support could not be cut into slabs or put back together (a slab's intersection or the final
///   union failed: one warning line): the caller keeps its unperforated body, never a body that
///   lost a slab. A subtraction that fails keeps the part it started from (that group's tools are
///   not cut, one warning line). Null tools are skipped; empty tools cut nothing.
/// Log lines: "NBLevel of split", "SplitTools NBVolume", "DoQuickUnionBodys NBVolume",
///   "Substract NBVolume" and the "[LOGTIME:" lines of the steps DecomposePerforation,
///   0_DivideInBox, 1_GroupInBox, 2_SubstractByBox, 3_FinalUnion.
/// Ownership: the support body and the tools are only read; the slabs hold copies of the tools.
///   Copies of the operator share the configuration.
/// Thread-safety: the slabs are grouped and perforated in parallel (oneTBB); each slab writes only
///   its own result slot, so the result does not depend on the thread count. One operator may
///   serve one Run at a time per thread; the configuration and tolerance are read only.
/// Cost: one intersection per slab, one subtraction per group, about log2(N) union passes.
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathBox.h"
#include "math/VELTolerance.h"
#include "stream/VELSoftwareConfiguration.h"

namespace VELTORWireSupportCommon {

class VELTOR_EXPORT VELTORPerforateBodyOper {
public:
  /// The number of slabs when `ZQ5WireLevel` gives none.
  static constexpr int kDefaultLevel = 6;
  /// The margin (mm) added around the support's box before it is cut into slabs.
  static constexpr double kBoxMargin = 2.0;

  /// iConfig may be null (a reference is taken); iTolerance is borrowed (null: the default one).
  VELTORPerforateBodyOper(VELSoftwareConfiguration* iConfig, VELTolerance* iTolerance)
      : _SoftwareConfig(iConfig), _VELTolerance(iTolerance) {}
  VELTORPerforateBodyOper(const VELTORPerforateBodyOper&) = default;
  VELTORPerforateBodyOper(VELTORPerforateBodyOper&&) noexcept = default;
  VELTORPerforateBodyOper& operator=(const VELTORPerforateBodyOper&) = default;
  VELTORPerforateBodyOper& operator=(VELTORPerforateBodyOper&&) noexcept = default;
  ~VELTORPerforateBodyOper() = default;

  rpl::SharedPtr<VELPolyBody> Run(VELPolyBody& iBody, std::vector<rpl::SharedPtr<VELPolyBody>>& iTools);

  /// The slab count `ZQ5WireLevel` asks for now (kDefaultLevel when unset, not a number or < 1).
  static int ReadLevel();

protected:
  std::vector<VELMathBox> DecomposeInArea(VELPolyBody& iBody, std::vector<rpl::SharedPtr<VELPolyBody>>& iTools);
  std::vector<std::vector<rpl::SharedPtr<VELPolyBody>>> SplitTools(std::vector<rpl::SharedPtr<VELPolyBody>>& iTools,
                                                                   const std::vector<VELMathBox>& iSlabs);
  /// The slab's tools gathered into bodies of tools with pairwise disjoint boxes, the last made first.
  static std::vector<rpl::SharedPtr<VELPolyBody>> DoQuickUnionBodys(const std::vector<rpl::SharedPtr<VELPolyBody>>& iTools);

private:
  rpl::SharedPtr<VELPolyBody> DoSubstractPairList(const rpl::SharedPtr<VELPolyBody>& iPart,
                                                  const std::vector<rpl::SharedPtr<VELPolyBody>>& iGroups) const;

  rpl::SharedPtr<VELSoftwareConfiguration> _SoftwareConfig;
  VELTolerance* _VELTolerance = nullptr;
};

}  // namespace VELTORWireSupportCommon
