#pragma once
/// The cleaner of a wire support's thickened mesh: checks that the mesh is a valid solid and,
/// when it is not, repairs it by the collision mode the host chose: healing by overlay under a
/// time limit (bit 1), wrapping by a voxel convex hull (bit 2), the host's own callback (bit 4).
/// Every step prints a "[VELTOR_LOGTIME:" line on the host's output stream.
///
/// Use: build it on the stack, assign `CollisionMode`, `SetWrappingVoxelSize`, `Run` once, then
/// read `_HealingTimeLimitReached`.
/// Units: mm for the cell size, milliseconds for the time limit (0: no limit).
/// Outputs: `Run`'s out mesh always holds a mesh: the input, or the last repair that gave one
///   (a failed heal, or a callback that hands back no mesh, keeps the previous mesh).
/// Ownership: the configuration and tolerance are borrowed; the callback's count is shared with
///   the caller's record. Thread-safety: one cleaner, one thread; the wrap runs on
///   max(1, hardware threads - 1) threads of its own.
#include <functional>

#include "VELTORWireSupport.h"
#include "body/VELPolyBody.h"
#include "math/VELTolerance.h"
#include "mesh/VELIPolyMesh.h"
#include "stream/VELProgressCallback.h"
#include "stream/VELSoftwareConfiguration.h"

namespace VELTORWireSupportCommon {

class VELTORWireSupportThickCleaner {
public:
  /// Milliseconds on a monotonic clock; the healing's time limit is measured with it.
  using Clock = std::function<double()>;

  /// The healer's progress callback: stops the healing once the time spent since its
  /// construction exceeds the limit (a limit of 0 or less never stops it), and prints the
  /// progress at most once a second.
  class MyVELProgressCallback : public VELProgressCallback {
  public:
    MyVELProgressCallback(int iTimeLimitMs, Clock iClock);
    bool OnProgress(double iPercentage) override;
    bool IsLimitReached() const { return m_LimitReached; }

  private:
    int m_TimeLimitMs;
    bool m_LimitReached = false;
    Clock m_Clock;
    double m_Start;                ///< clock at the stopwatch's start
    double m_AccumulatedMs = 0.0;  ///< time since construction
    double m_LastLapMs = 0.0;      ///< length of the last lap
    int m_NbCalls = 0;             ///< progress calls so far
    double m_LastPrintMs = 0.0;    ///< accumulated time at the last progress print
  };

  VELTORWireSupportThickCleaner(VELSoftwareConfiguration* iConfig, const VELTolerance* iTolerance);

  void SetWrappingVoxelSize(double iCellSize) { _WrappingVoxelSize = iCellSize; }
  /// Replaces the clock of the healing's time limit (tests); the default is the steady clock.
  void SetClock(Clock iClock) { m_Clock = std::move(iClock); }

  /// Cleans iThickMesh into oCleaned (see the class comment). False only when bit 4 is set without
  /// a callback, or when the callback returns false.
  bool Run(VELTORWireSupport* iSupportMaker, VELIPolyMesh* iThickMesh, rpl::SharedPtr<VELIPolyMesh>& oCleaned,
           unsigned iHealTimeLimit);
  /// The healed body, or null when the healer fails or throws (one error or "[FATAL] from healer "
  /// line). Sets `_HealingTimeLimitReached` when the healer ran.
  rpl::SharedPtr<VELPolyBody> Heal(VELPolyBody& iBody, unsigned iHealTimeLimit);
  /// The voxel hull of the body in a new mesh. A cell size of 0 or less becomes the diagonal of
  /// the body's box (grown by 0.001 of its diagonal) divided by 50; at least 4 cells per axis,
  /// the total capped by the hull, which prints the cell size it used.
  rpl::SharedPtr<VELIPolyMesh> DoWrap(VELPolyBody& iBody, double iCellSize);
  /// Removes every vertex that no triangle uses.
  static void RemoveUnreferencedVertex(VELIPolyMesh& ioMesh);
  /// True when the geometric checker finds no defect (the diagnosis is printed otherwise). A mesh
  /// is checked as the one face of a body typed solid: a border is a defect.
  static bool IsValidPolyBody(const VELPolyBody& iPolyBody);
  static bool IsValidPolyBody(VELIPolyMesh& iMesh);

  VELTORWireSupport::CollisionOptions CollisionMode;
  bool _HealingTimeLimitReached = false;

private:
  VELSoftwareConfiguration* _SoftwareConfig;
  const VELTolerance* _VELTolerance;
  double _WrappingVoxelSize = 0.0;
  Clock m_Clock;
};

}  // namespace VELTORWireSupportCommon
