// The thick cleaner: check, heal under a time limit, wrap, user callback, vertex clean-up.
#include "VELTORWireSupportThickCleaner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VELTORWireSupportCommonDebug.h"
#include "VELTORWireSupportTimed.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "math/VELMathBox.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyDiagnosisPrinter.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyHealingWithOverlay.h"
#include "meshops/VELPolyVoxelConvexHull.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace VELTORWireSupportCommon {

namespace {

constexpr char kSourceName[] = "VELTORWireSupportCommon";
/// The progress is printed at most once per this many milliseconds.
constexpr double kProgressPrintPeriodMs = 1000.0;
/// A wrap without a cell size uses the diagonal of the body's box divided by this.
constexpr double kDefaultCellsPerDiagonal = 50.0;
/// The wrap box is the body's box grown on every side by this fraction of its diagonal.
constexpr double kWrapBoxMargin = 0.001;
constexpr int kMinCellsPerAxis = 4;

// The default clock of the cleaner. A steady clock never runs backwards, so a change of the system
// time cannot distort the healing time limit.
double SteadyMilliseconds() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The body stays typed as not solid. Run gives this form to the healer and the wrap, while the
// validity check uses the solid form below.
rpl::SharedPtr<VELPolyBody> OneFaceBody(VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(iMesh);
  return body;
}

/// The one-face body checked for a thick mesh: typed solid, so that a border counts as a defect
/// (a skin may have borders, a thick wall may not).
rpl::SharedPtr<VELPolyBody> SolidOneFaceBody(VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyBody> body = OneFaceBody(iMesh);
  Poly::SetSolidType(*body);
  return body;
}

rpl::SharedPtr<VELIPolyMesh> MeshOfBody(const VELPolyBody& iBody) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(1, true);
  VELPolyBodyToPolyMeshConverter::Run(iBody, *mesh, nullptr);
  return mesh;
}

}  // namespace

// m_Start is read through m_Clock, so m_Clock must be declared before m_Start in the class:
// members are initialised in declaration order, and iClock has been moved from by then.
VELTORWireSupportThickCleaner::MyVELProgressCallback::MyVELProgressCallback(int iTimeLimitMs, Clock iClock)
    : VELProgressCallback(nullptr, 0.0, 100.0),
      m_TimeLimitMs(iTimeLimitMs),
      m_Clock(std::move(iClock)),
      m_Start(m_Clock()) {}

// Adds the time since the previous call to a running total and returns false once the total
// exceeds the limit. With a limit of 5000, a total of exactly 5000 still continues and 5001 does
// not. A limit of 0 or less means no limit. The time is only looked at here, so a long gap between
// two calls can overrun the limit by that gap.
bool VELTORWireSupportThickCleaner::MyVELProgressCallback::OnProgress(double iPercentage) {
  const double now = m_Clock();
  m_LastLapMs = now - m_Start;
  m_AccumulatedMs += m_LastLapMs;
  // After a print at 1200 ms the next one comes with the first call past 2200 ms.
  if (m_AccumulatedMs > m_LastPrintMs + kProgressPrintPeriodMs) {
    vel::log::WritePlain(VEL_LOG_MESSAGE("MyVELProgressCallback iProgressPercentage=" << iPercentage << " "
                                                                                      << m_AccumulatedMs << " ms \n"));
    VELRPLOutput::GetOut().Flush();
    m_LastPrintMs = m_AccumulatedMs;
  }
  m_Start = now;
  ++m_NbCalls;
  if (m_TimeLimitMs > 0 && m_AccumulatedMs > m_TimeLimitMs) {
    m_LimitReached = true;
    vel::log::WritePlain("Healing reached Time Limit\n");
    return false;
  }
  m_LimitReached = false;
  return true;
}

// By default Run heals and then wraps if needed; the user callback step runs only when its bit is
// added to the mode.
VELTORWireSupportThickCleaner::VELTORWireSupportThickCleaner(VELSoftwareConfiguration* iConfig,
                                                             const VELTolerance* iTolerance)
    : _SoftwareConfig(iConfig), _VELTolerance(iTolerance), m_Clock(SteadyMilliseconds) {
  CollisionMode.mode = VELTORWireSupport::CollisionModeHeal | VELTORWireSupport::CollisionModeWrap;
  CollisionMode.wrappringLength = 0.0;
  CollisionMode.healingTimeLimit = 0.0;
}

bool VELTORWireSupportThickCleaner::IsValidPolyBody(const VELPolyBody& iPolyBody) {
  VELPolyBodyGeoChecker checker;
  checker.SetComputeCurves(false);
  // Only S_OK counts as valid: another success code, such as S_FALSE, is treated as a defect and
  // prints the diagnosis.
  const bool resu = TimedVeltor("VELPolyBodyGeoChecker", "bool resu = S_OK == checker.FullCheck(iPolyBody, -1. );",
                          [&] { return S_OK == checker.FullCheck(iPolyBody, -1.0, VELGetDefaultTolerance()); });
  if (!resu) {
    VELPolyBodyDiagnosisPrinter::Print(iPolyBody, VELRPLOutput::GetOut());
    VELPolyBodyDiagnosisPrinter::PrintAllErrors(iPolyBody, VELRPLOutput::GetOut());
  }
  return resu;
}

bool VELTORWireSupportThickCleaner::IsValidPolyBody(VELIPolyMesh& iMesh) {
  // The temporary body lives until the end of this full expression, so the reference passed on
  // stays valid during the check.
  return IsValidPolyBody(*SolidOneFaceBody(iMesh));
}

// Tries the steps enabled in the mode from heal to wrap to user callback. It returns early when
// the mesh is already valid or healing made it so; those exits skip the removal of unreferenced
// vertices. The wrapped mesh is not checked again, and past the healing step the return value
// depends on the callback alone. iHealTimeLimit is in milliseconds, 0 for no limit.
bool VELTORWireSupportThickCleaner::Run(VELTORWireSupport* iSupportMaker, VELIPolyMesh* iThickMesh,
                                        rpl::SharedPtr<VELIPolyMesh>& oCleaned, unsigned iHealTimeLimit) {
  // The output starts as the caller's own mesh, not a copy. If no step replaces it, the vertex
  // clean-up at the end edits that mesh.
  oCleaned = rpl::SharedPtr<VELIPolyMesh>(iThickMesh);
  if (!oCleaned) {
    VEL_LOG_ERROR("Error Null Pointer : (iThickMesh)");
    return false;
  }
  vel::log::WritePlain(VEL_LOG_MESSAGE("oCleaned->GetNbTriangles() = " << oCleaned->GetNbTriangles() << "\n"));
  vel::log::WritePlain(VEL_LOG_MESSAGE("oCleaned->GetNbVertices() = " << oCleaned->GetNbVertices() << "\n"));
  if (CollisionMode.mode == 0) return true;
  if (IsValidPolyBody(*oCleaned)) {
    vel::log::WritePlain("VELTORWireSupportThickCleaner, Not Required\n");
    return true;
  }
  vel::log::WritePlain("VELTORWireSupportThickCleaner, Heal Required\n");
  rpl::SharedPtr<VELPolyBody> Body = OneFaceBody(*oCleaned);
  bool resu = true;

  if (CollisionMode.mode & VELTORWireSupport::CollisionModeHeal) {
    rpl::SharedPtr<VELPolyBody> Healed =
        TimedVeltor("Healer", "VELRPLSharedPtr<VELPolyBody> Healed = Heal(*Body,iHealTimeLimit);",
              [&] { return Heal(*Body, iHealTimeLimit); });
    if (Healed) {
      oCleaned = MeshOfBody(*Healed);
      // Even a healed body that is still invalid becomes the input of the wrap, which then starts
      // from the healed shape.
      Body = Healed;
      if (IsValidPolyBody(*oCleaned)) return true;
    }
  }
  if (CollisionMode.mode & VELTORWireSupport::CollisionModeWrap) {
    vel::log::WritePlain("VELTORWireSupportThickCleaner, Wrap Required\n");
    rpl::SharedPtr<VELIPolyMesh> wrapped = TimedVeltor("DoWrap", "oCleaned = DoWrap( *Body, _WrappingVoxelSize);",
                                                 [&] { return DoWrap(*Body, _WrappingVoxelSize); });
    // A failed wrap returns null and keeps the mesh obtained so far.
    if (wrapped) oCleaned = wrapped;
  }
  if (CollisionMode.mode & VELTORWireSupport::CollisionModeUserCallBack) {
    if (!CollisionMode.healingUserCallBack) {
      vel::log::WritePlain("Cannot call healingUserCallBack (nullptr)\n");
      resu = false;
    } else {
      rpl::SharedPtr<VELIPolyMesh> userCleaned;
      resu = TimedVeltor("healingUserCallBack",
                   "resu = CollisionMode.healingUserCallBack->Run(*oCleaned, userCleaned,iSupportMaker)", [&] {
                     // An exception from the callback is turned into a false result here, so the
                     // vertex clean-up below still runs.
                     try {
                       return CollisionMode.healingUserCallBack->Run(oCleaned.Get(), userCleaned, iSupportMaker);
                     } catch (...) {
                       VEL_LOG_ERROR("the healing user callback threw");
                       return false;
                     }
                   });
      // A callback that hands back no mesh keeps the previous one.
      if (userCleaned && userCleaned.Get() != oCleaned.Get()) oCleaned = userCleaned;
    }
  }
  TimedVeltor("RemoveUnreferencedVertex", "RemoveUnreferencedVertex(*oCleaned)", [&] {
    RemoveUnreferencedVertex(*oCleaned);
    return 0;
  });
  return resu;
}

// Returns null when the healer reports a negative code or throws; Run then goes on with the
// unhealed body.
rpl::SharedPtr<VELPolyBody> VELTORWireSupportThickCleaner::Heal(VELPolyBody& iBody, unsigned iHealTimeLimit) {
  try {
    VELPolyBodyHealingWithOverlayVolumicOptions options;
    options.AddFillHoleMethod(0);
    options.AddFillHoleMethod(1);
    options.SetGMTolerance(_VELTolerance);
    options.SetSoftwareConfiguration(rpl::SharedPtr<VELSoftwareConfiguration>(_SoftwareConfig));
    options.SetContactMode(0);
    options.m_MaxHoleSize = 100.0;
    options.m_RemoveSelfIntersections = true;
    options.m_RemoveDegenerateFaces = true;
    // The flags are added to those the options already hold, so their defaults stay set.
    options.m_Flags |= static_cast<unsigned>(VELPolyBodyHealingWithOverlaySurfacicOptions::eOrientSurfaces) |
                       static_cast<unsigned>(VELPolyBodyHealingWithOverlayVolumicOptions::eOrientOutward);
    options.m_MinEdgeLength = 0.001;
    options.m_MaxAngle = std::numbers::pi;

    VELPolyBodyHealingWithOverlay healer(options);
    // Clamped before the cast: 3000000000 would become a negative int, which the progress callback
    // reads as no limit.
    const int limit = static_cast<int>(std::min<unsigned>(iHealTimeLimit, std::numeric_limits<int>::max()));
    // The healer receives a raw pointer, so this shared pointer must be held until the run is
    // over; it is also read afterwards for the limit flag.
    rpl::SharedPtr<MyVELProgressCallback> progress = rpl::MakeShared<MyVELProgressCallback>(limit, m_Clock);
    healer.SetProgressCallback(progress.Get());
    VELTORWireSupportCommonDebug::DUMPPOLY(iBody, "ToHeal.poly");
    if (healer.Run(iBody, nullptr, 0) < 0) {
      vel::log::WriteErrorAt("[FAILUREOF:healer.Run(iBody)]",
                             "VELTORWireSupportCommon::VELTORWireSupportThickCleaner::Heal", kSourceName, __LINE__);
      return {};
    }
    rpl::SharedPtr<VELPolyBody> healed = healer.GetResult();
    _HealingTimeLimitReached = progress->IsLimitReached();
    return healed;
  } catch (const char* text) {
    vel::log::WritePlain(VEL_LOG_MESSAGE("[FATAL] from healer " << (text ? text : "") << "\n"));
  } catch (const std::exception& e) {
    vel::log::WritePlain(VEL_LOG_MESSAGE("[FATAL] from healer " << e.what() << "\n"));
  } catch (...) {
    vel::log::WritePlain("[FATAL] from healer unknown exception\n");
  }
  return {};
}

// Builds a closed-in mesh of the body on a voxel grid laid over its slightly enlarged box. An
// empty box gives a new mesh with nothing added rather than null, so Run takes it as the result.
rpl::SharedPtr<VELIPolyMesh> VELTORWireSupportThickCleaner::DoWrap(VELPolyBody& iBody, double iCellSize) {
  VELMathBox box;
  iBody.GetBoundingBox(box);
  if (box.IsEmpty()) return VELPolyMeshImpl::New(1, true);
  // A diagonal of 100 grows the box by 0.1 on every side, which also gives a flat body some
  // thickness. The size is read after this, so the cell size and counts refer to the grown box.
  box.Inflate(kWrapBoxMargin * box.GetSize().Norm());
  const VELMathVector size = box.GetSize();
  const double cellSize = iCellSize > 0.0 ? iCellSize : size.Norm() / kDefaultCellsPerDiagonal;
  vel::log::WritePlain(VEL_LOG_MESSAGE("Wrap using cell size :" << cellSize << "\n"));
  // Whole cells along one side, with a lower bound: with a cell size of 4, a length of 30 gives 7
  // cells, and a length of 10 gives 2, raised to 4. The upper bound is applied while the count is
  // still a double, because casting a value too large for int is undefined.
  const auto cells = [&](double iLength) {
    const double count = std::floor(iLength / cellSize);
    return count < kMinCellsPerAxis ? kMinCellsPerAxis
                                    : static_cast<int>(std::min(count, double(std::numeric_limits<int>::max())));
  };
  std::unique_ptr<VELPolyVoxelConvexHull> hull = VELPolyVoxelConvexHull::New(nullptr, _SoftwareConfig);
  // One hardware thread is left free: 8 give 7. hardware_concurrency may return 0 when the number
  // is unknown, hence the minimum of 1.
  hull->SetNbThreads(std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
  hull->SetBox(box.GetLow().x, box.GetHigh().x, box.GetLow().y, box.GetHigh().y, box.GetLow().z, box.GetHigh().z,
               cells(size.x), cells(size.y), cells(size.z));
  hull->SetOption(1);
  hull->SetBody(iBody, nullptr);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(1, true);
  if (FAILED(hull->Compute(*mesh))) {
    VEL_LOG_ERROR("[FAILUREOF:VELPolyVoxelConvexHull::Compute]");
    return {};
  }
  vel::log::WritePlain(VEL_LOG_MESSAGE("Wrap cell size used :" << hull->GetCellSizeUsed() << "\n"));
  return mesh;
}

// Marks the vertices used by the triangles, then removes the rest. Both walks start from 0 and end
// at the first id that is not positive. The unused ids are collected first, so that no vertex is
// removed while the vertices are being walked.
void VELTORWireSupportThickCleaner::RemoveUnreferencedVertex(VELIPolyMesh& ioMesh) {
  std::set<int> used;
  for (int t = ioMesh.GetNextTriangle(0); t > 0; t = ioMesh.GetNextTriangle(t)) {
    int vertices[3];
    if (SUCCEEDED(ioMesh.GetTriangle(t, vertices))) used.insert(vertices, vertices + 3);
  }
  std::vector<int> unused;
  for (int v = ioMesh.GetNextVertex(0); v > 0; v = ioMesh.GetNextVertex(v)) {
    if (!used.count(v)) unused.push_back(v);
  }
  for (int v : unused) ioMesh.RemoveVertex(v);
}

}  // namespace VELTORWireSupportCommon
