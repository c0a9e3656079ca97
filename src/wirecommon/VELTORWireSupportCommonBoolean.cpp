// Boolean helpers of the wire supports: 2D Boolean into a new polygon, body
// Boolean with its retry by division of the second operand, combine, and the
// multiple union by parallel passes.
#include "VELTORWireSupportCommonBoolean.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <execution>
#include <memory>
#include <string>
#include <utility>

#include "VELTORProcessStatics.h"
#include "VELTORSPowderBedStockUtilities.h"
#include "VELTORWireSupportCommonDebug.h"
#include "VELTORWireSupportTimed.h"
#include "body/VELPolyBodyCopier.h"
#include "json/HOVSysJSONValue.h"
#include "math/VELMathBox2D.h"
#include "meshops/VELPolyBodyCombine.h"
#include "stream/VELLogLines.h"

namespace {

constexpr char kSourceName[] = "VELTORWireSupportCommonBoolean";
/// The division retry never makes more groups than this, whatever the number of
/// volumes.
constexpr int kMaxDivisionGroups = 4;

using VELTORWireSupportCommon::Timed;

/// The volumes of iBody divided into K = min(n, 4) groups: volume i (1-based)
/// into group i mod K.
std::vector<std::vector<const VELPolyVolume*>> DivideVolumes(const VELPolyBody& iBody) {
  const int nbVolumes = iBody.GetNbVolumes();
  const int nbGroups = std::min(nbVolumes, kMaxDivisionGroups);
  std::vector<std::vector<const VELPolyVolume*>> groups(static_cast<size_t>(nbGroups));
  for (int i = 1; i <= nbVolumes; ++i) groups[static_cast<size_t>(i % nbGroups)].push_back(iBody.GetVolume(i - 1));
  return groups;
}

/// The part of iBody made of the volumes of iGroup, with iBody's type; null
/// when the copy fails.
rpl::SharedPtr<VELPolyBody> CopyGroup(const VELPolyBody& iBody, const std::vector<const VELPolyVolume*>& iGroup) {
  rpl::SharedPtr<VELPolyBody> part = VELPolyBody::NewNative(true);
  const VELPolyBodyCopier copier(0);
  const std::unique_ptr<VELPolyBodySelectionFilter> filter = VELPolyBodyCopier::NewSelectionFilter(iGroup, true);
  if (FAILED(copier.Run(iBody, *part, nullptr, nullptr, filter.get()))) return {};
  part->SetType(iBody.GetType());
  return part;
}

/// The retry of a Boolean that gave nothing: iB's volumes in groups, each
/// group's Boolean run in turn. Union and subtraction carry the result of a
/// group forward as the first operand of the next; intersection distributes
/// over the groups, whose results are united. Null when a group step gives
/// nothing.
rpl::SharedPtr<VELPolyBody> DivideAndConquer(int iOper, VELPolyBody& iA, VELPolyBody& iB,
                                             const VELPolyBodyBooleanOptions& iOptions, VELPolyBodyNaryObserver* iObs) {
  const bool distribute = iOper == VELPolyBoolean::eBooleanIntersection;
  rpl::SharedPtr<VELPolyBody> current(&iA);
  rpl::SharedPtr<VELPolyBody> united;
  for (const std::vector<const VELPolyVolume*>& group : DivideVolumes(iB)) {
    rpl::SharedPtr<VELPolyBody> B0 = CopyGroup(iB, group);
    if (!B0) return {};
    rpl::SharedPtr<VELPolyBody> newcurrent =
        Timed("BooleanOnDivide", "auto newcurrent = DoBoolean(iOper, *current, *B0, iOptions, iObs);",
              [&] { return Boolean::DoBoolean(iOper, *current, *B0, iOptions, iObs); });
    if (!newcurrent) return {};
    if (!distribute) {
      current = std::move(newcurrent);
    } else if (!united) {
      united = std::move(newcurrent);
    } else {
      united = Boolean::DoBoolean(VELPolyBoolean::eBooleanUnion, *united, *newcurrent, iOptions, nullptr);
      if (!united) return {};
    }
  }
  return distribute ? united : current;
}

rpl::SharedPtr<VELPolyBody> DoBooleanUnguarded(int iOper, VELPolyBody& iA, VELPolyBody& iB,
                                               const VELPolyBodyBooleanOptions& iOptions,
                                               VELPolyBodyNaryObserver* iObs) {
  using VELTORWireSupportCommonDebug::DUMPJSON;
  using VELTORWireSupportCommonDebug::DUMPPOLY;
  rpl::SharedPtr<VELPolyBody> result;
  const std::string& name = VELTORProcessStatics::GetBooleanOperationName(iOper);

  VELPolyBodyBoolean oper;
  oper.SetOptions(iOptions);
  oper.AddOperand(iA, nullptr, 1);
  oper.AddOperand(iB, nullptr, 2);

  HOVSysJSONObject json;
  json.Add("OperA", DUMPPOLY(iA, name + "A.poly"));
  json.Add("OperB", DUMPPOLY(iB, name + "B.poly"));
  json.Add("operation", iOper);

  HRESULT hr = oper.Run();
  if (hr >= 0) {
    result = oper.GetResult(iObs, iOper);
    if (!result) {
      vel::log::WritePlain(VEL_LOG_MESSAGE("Intersection return nullptr HR is " << hr << "\n"));
    } else {
      json.Add("Result", DUMPPOLY(*result, name + "Resu.poly"));
    }
  }
  const bool done = result && hr == 0;
  if (!done && iB.GetNbVolumes() >= 2) {
    vel::log::WritePlain("Try to divide and conquer the problem\n");
    DUMPPOLY(iA, name + "A.poly");
    DUMPPOLY(iB, name + "B_ToDivide.poly");
    rpl::SharedPtr<VELPolyBody> divided = DivideAndConquer(iOper, iA, iB, iOptions, iObs);
    vel::log::WritePlain("End Try to divide and conquer the problem\n");
    // A failed retry keeps the result from before it, if there was one.
    if (divided) result = std::move(divided);
  }
  if (!result) {
    DUMPPOLY(iA, "FAIL" + name + "A.poly");
    DUMPPOLY(iB, "FAIL" + name + "B.poly");
  }
  DUMPJSON(HOVSysJSONValue(std::move(json)), "Boolean" + name + ".json");
  return result;
}

/// Appends the faces of iSource to ioTarget and makes its volumes there: one
/// per volume of iSource, or one of all its faces when it has none.
HRESULT AppendAsVolumes(const VELPolyBody& iSource, VELPolyBody& ioTarget) {
  const int firstFace = ioTarget.GetNbFaces();
  const int firstVolume = ioTarget.GetNbVolumes();
  const VELPolyBodyCopier copier(0);
  const HRESULT hr = copier.Run(iSource, ioTarget);
  if (FAILED(hr)) return hr;
  if (ioTarget.GetNbVolumes() > firstVolume || ioTarget.GetNbFaces() == firstFace) return S_OK;
  VELPolyVolume* volume = ioTarget.MakeVolume();
  for (int f = firstFace; f < ioTarget.GetNbFaces(); ++f) {
    const HRESULT added = ioTarget.VolumeAddFace(volume, ioTarget.GetFace(f));
    if (FAILED(added)) return added;
  }
  return S_OK;
}

}  // namespace

namespace VELTORWireSupportCommon::Boolean2D {

VELKIBErrorTypes ComputeBooleanOperation(VELPolyPolygonOverlayOptions2D iOptions,
                                         VELPolyBooleanOper2DBase::BooleanOperation iOper, VELPolyPolygon2D* iPolyA,
                                         VELPolyPolygon2D* iPolyB, VELPolySpatialPartition2D* iPartition,
                                         VELPolyPolygon2D*& oResult, VertexMap* iMapA, VertexMap* iMapB,
                                         VELPolyPolygonObserver2D* iObserver, bool iFlag) {
  oResult = nullptr;
  if (!iPolyA || !iPolyB) return eKIBNullObject;

  VELPolyPolygonOverlayOptions2D options = iOptions;
  if (iOptions.IsBentleyOttmann()) {
    VELMathBox2D boxA, boxB;
    VELPolyGetBoundingBox(*iPolyA, boxA);
    VELPolyGetBoundingBox(*iPolyB, boxB);
    VELMathBox2D box = boxA;
    box.AddInside(boxB);
    if (!box.IsEmpty()) {
      constexpr double kSweepMargin = 0.1;
      box = VELMathBox2D(box.GetLow().x - kSweepMargin, box.GetLow().y - kSweepMargin, box.GetHigh().x + kSweepMargin,
                         box.GetHigh().y + kSweepMargin);
    }
    options.SetBentleyOttmann(box);
  } else {
    options.SetSpatialPartition(iPartition);
  }

  VELPolyBooleanOper2D oper(options);
  oper.SetMergeOverlappingFaces(iFlag);
  auto result = std::make_unique<VELPolyPolygon2D>();
  if (iObserver) result->RegisterObserver(iObserver);
  const auto fail = [&](std::string_view iMessage, int iLine) {
    if (iObserver) result->UnregisterObserver(iObserver);
    vel::log::WriteErrorAt(iMessage, "VELTORWireSupportCommon::Boolean2D::ComputeBooleanOperation", kSourceName, iLine);
    return eKIBHostFailure;
  };
  oper.Set(result.get(), 0, nullptr);
  if (VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(oper, *iPolyA, 0, iMapA) < 0 ||
      VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(oper, *iPolyB, 1, iMapB) < 0) {
    return fail("[FAILUREOF:CopyPolygonInBooleanOperator]", 80);
  }
  const HRESULT hr = oper.Run(iOper, nullptr);
  if (hr < 0) return fail("VELPolyBooleanOper2D::Run Failed", 89);
  if (iObserver) result->UnregisterObserver(iObserver);
  oResult = result.release();
  return eKIBNoError;
}

}  // namespace VELTORWireSupportCommon::Boolean2D

namespace Boolean {

VELPolyBodyBooleanOptions DefaultOptions(VELSoftwareConfiguration* iConfig, const VELTolerance* iTolerance,
                                         bool allowMulti) {
  VELPolyBodyBooleanOptions options;
  options.SetNVTolerance(iTolerance ? iTolerance : &VELGetDefaultTolerance());
  options.SetOptionBit(kOptionBitSet1, true);
  options.SetOptionBit(kOptionBitCleared, false);
  if (!allowMulti) options.SetOptionBit(kMultipleResultsBit, true);
  options.SetOptionBit(kOptionBitSet2, true);
  options.SetOptionBit(kOptionBitSet3, true);
  options.SetSoftwareConfiguration(iConfig);
  return options;
}

rpl::SharedPtr<VELPolyBody> DoBoolean(int iOper, VELPolyBody& iA, VELPolyBody& iB,
                                      const VELPolyBodyBooleanOptions& iOptions, VELPolyBodyNaryObserver* iObs) {
  try {
    return DoBooleanUnguarded(iOper, iA, iB, iOptions, iObs);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("Boolean " << iOper << " failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("Boolean " << iOper << " failed: unknown exception");
  }
  return {};
}

rpl::SharedPtr<VELPolyBody> DoCombine(int sides, VELPolyBody& iA, VELPolyBody& iB,
                                      const VELPolyBodyOverlayOptions* iOptions, VELPolyBodyNaryObserver* iObs) {
  using VELTORWireSupportCommonDebug::DUMPJSON;
  using VELTORWireSupportCommonDebug::DUMPPOLY;
  try {
    VELPolyBodyCombine CombineOper(iOptions);
    CombineOper.AddOperand(iA, nullptr, 1);
    CombineOper.AddOperand(iB, nullptr, 2);
    HOVSysJSONObject json;
    json.Add("OperA", DUMPPOLY(iA, "CombineA.poly"));
    json.Add("OperB", DUMPPOLY(iB, "CombineB.poly"));
    const HRESULT HR = Timed("DoCombine", "auto HR = CombineOper.Run();", [&] { return CombineOper.Run(); });
    rpl::SharedPtr<VELPolyBody> Combined;
    if (HR == S_OK) {
      Combined = Timed("DoCombineResult", "Combined = CombineOper.GetResult(iObs, sides);",
                       [&] { return CombineOper.GetResult(iObs, sides); });
    }
    json.Add("operation", sides);
    if (Combined) json.Add("Result", DUMPPOLY(*Combined, "CombineResu.poly"));
    DUMPJSON(HOVSysJSONValue(std::move(json)), "Combine.json");
    return Combined;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("Combine failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("Combine failed: unknown exception");
  }
  return {};
}

rpl::SharedPtr<VELPolyBody> JoinAsVolumes(const VELPolyBody& iA, const VELPolyBody& iB) {
  rpl::SharedPtr<VELPolyBody> joined = VELPolyBody::NewNative(true);
  if (FAILED(AppendAsVolumes(iA, *joined)) || FAILED(AppendAsVolumes(iB, *joined))) return {};
  Poly::SetSolidType(*joined);
  return joined;
}

rpl::SharedPtr<VELPolyBody> DoUnionsMulti(std::vector<rpl::SharedPtr<VELPolyBody>> iBodies,
                                          const VELPolyBodyBooleanOptions& iOptions) {
  std::vector<rpl::SharedPtr<VELPolyBody>> current = std::move(iBodies);
  if (current.size() == 1) return current.front();
  current.erase(std::remove_if(current.begin(), current.end(), [](const auto& iBody) { return !iBody; }),
                current.end());
  while (current.size() >= 2) {
    const size_t nbPairs = current.size() / 2;
    std::vector<size_t> pairs(nbPairs);
    for (size_t j = 0; j < nbPairs; ++j) pairs[j] = j;
    std::vector<rpl::SharedPtr<VELPolyBody>> united(nbPairs);
    // Each task reads the two bodies of its pair (const, shared by nobody else
    // in this pass) and the shared read-only options, and writes only its own
    // slot united[j]: writes cannot collide.
    std::for_each(std::execution::par, pairs.begin(), pairs.end(), [&](size_t j) {
      VELPolyBody& A = *current[2 * j];
      VELPolyBody& B = *current[2 * j + 1];
      united[j] = Timed("Union",
                        "auto resu = "
                        "DoBoolean(VELPolyBoolean::eBooleanUnion,*A,*B,iOptions);",
                        [&] { return DoBoolean(VELPolyBoolean::eBooleanUnion, A, B, iOptions); });
    });
    // The next pass, in a fixed order: each pair's union in its place; the
    // first body of a failed pair in its place and its second at the end, so
    // that the two meet other partners next.
    std::vector<rpl::SharedPtr<VELPolyBody>> next;
    std::vector<rpl::SharedPtr<VELPolyBody>> moved;
    for (size_t j = 0; j < nbPairs; ++j) {
      if (united[j]) {
        next.push_back(std::move(united[j]));
        continue;
      }
      vel::log::WriteWarningAt(
          VEL_LOG_MESSAGE("union of bodies " << 2 * j << " and " << 2 * j + 1 << " of the pass failed: both are kept"),
          "Boolean::DoUnionsMulti", kSourceName, __LINE__);
      next.push_back(current[2 * j]);
      moved.push_back(current[2 * j + 1]);
    }
    if (current.size() % 2 == 1) next.push_back(current.back());
    const bool progressed = moved.size() < nbPairs;
    next.insert(next.end(), moved.begin(), moved.end());
    current = std::move(next);
    if (!progressed) {
      // No union of the pass succeeded: keep every body left as volumes of one
      // body.
      rpl::SharedPtr<VELPolyBody> joined = current.front();
      for (size_t i = 1; i < current.size() && joined; ++i) joined = JoinAsVolumes(*joined, *current[i]);
      return joined;
    }
  }
  return current.empty() ? rpl::SharedPtr<VELPolyBody>() : current.front();
}

}  // namespace Boolean
