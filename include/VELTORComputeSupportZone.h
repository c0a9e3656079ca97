#pragma once
/// The support-zone computation: from the top zones of a part (where supports touch it) and the
/// bottom zones (on which supports stand), the list of matching (top, bottom) support-zone pairs.
///
/// Use: create an object with `VELTORCreateComputeSupportZone` or
/// `VELTORCreateComputeSupportZoneQIN`, hand over the zones with `SetInputs`, set tolerances and
/// options, call `Run`, copy the pairs out with `GetResult`, and destroy the object through its
/// virtual destructor. One object serves one computation: `Run` resets nothing of an earlier run.
///
/// Ownership: the factories return a new object that belongs to the caller. Tolerance, progress
/// callback and spy pointers are borrowed and must outlive the object (the callback is also
/// referenced, see `SetProgressCallback`). Zones are values: the object keeps its own copies,
/// which share the meshes with the caller's zones (one counted reference per copy).
///
/// Thread-safety: one object is used by one thread at a time; setters must not run while `Run`
/// runs. Different objects may be used on different threads at once. The factories may be called
/// from any thread.
///
/// Run: the zones are prepared (clean-up, split of self-overlapping tops, tangency cleaning, checks
/// and repairs), the bottoms are overlaid in 2D, and one task per top zone (or piece) pairs it with
/// the bottom zones under it and cuts each pair to matching, checked outlines, on eight workers
/// (on the calling thread when `KIB_DISABLE_PPL` was set at load). `Run` returns 0 even when some
/// zone tasks failed (one warning line gives their number); the pairs come out sorted by the
/// centre of their top mesh. A second `Run` keeps the pairs of the first and adds its own.
/// Progress is told to the callback every five finished tasks and at the last, as the fraction of
/// the tasks made, from a worker thread under the computation's lock.
#include <cstdint>
#include <vector>

#include "VELTORExport.h"
#include "VELTORSupportZone.h"
#include "VELTORSupportZonePair.h"
#include "system/VELKIBErrorTypes.h"

class VELKIBPerfo;
class VELProgressCallback;
class VELTolerance;

class VELTOR_EXPORT VELTORComputeSupportZone {
public:
  /// How the bottom meshes of the result pairs are oriented. Only 0 and "not 0" are told apart.
  enum OrientationConvention : std::int32_t {
    /// Every result bottom mesh has its triangles flipped before the pair is stored (the default).
    eFlipBottomMeshes = 0,
    /// Bottom meshes keep the orientation the cutting gives them.
    eKeepBottomMeshes = 1,
  };

  virtual ~VELTORComputeSupportZone();
  VELTORComputeSupportZone(const VELTORComputeSupportZone&) = delete;
  VELTORComputeSupportZone& operator=(const VELTORComputeSupportZone&) = delete;

  /// Keeps the callback with one counted reference of its own (none for null); a callback set
  /// earlier is released. It is told the progress of the zone tasks.
  virtual void SetProgressCallback(VELProgressCallback* iCallback) = 0;
  /// The model tolerance (borrowed). A new object holds a process-wide default tolerance.
  virtual void SetNVTolerance(const VELTolerance* iTolerance) = 0;
  virtual const VELTolerance* GetNVTolerance() const = 0;
  /// Minimum thinness of a zone face (default 0.01). A value that is not > 0 (NaN included) is
  /// refused with a warning line and the current value is kept; an accepted one gives an
  /// information line.
  virtual void SetMinimumThinnessTolerance(double iTolerance) = 0;
  virtual double GetMinimumThinnessTolerance() const = 0;
  /// Minimum area of a zone face (default 0.1); refused and reported like the thinness.
  virtual void SetMinimumAreaTolerance(double iTolerance) = 0;
  virtual double GetMinimumAreaTolerance() const = 0;
  /// Tolerance of the tangency cleaning of the top zones (default 0.1); not checked.
  virtual void SetTangencyTolerance(double iTolerance) = 0;
  virtual double GetTangencyTolerance() const = 0;
  /// Inward offset of each cut intersection polygon, applied when > 0 (default 0); not checked.
  virtual void SetCutterOffset(double iOffset) = 0;
  virtual double GetCutterOffset() const = 0;
  /// Replaces the inputs by copies of the two lists.
  virtual void SetInputs(const std::vector<VELTORSupportZone>& iTopZones,
                         const std::vector<VELTORSupportZone>& iBottomZones) = 0;
  /// Replaces the contents of the two lists by copies of the inputs (top zones, bottom zones).
  virtual void GetInputs(std::vector<VELTORSupportZone>& oTopZones, std::vector<VELTORSupportZone>& oBottomZones) = 0;
  /// Input healing, output healing, the healing tolerance (default 0.1) and the model tolerance
  /// (the same setting as `SetNVTolerance`).
  virtual void SetHealingOptions(bool iHealInput, bool iHealOutput, double iHealTolerance,
                                 const VELTolerance* iTolerance) = 0;
  /// Accepted for compatibility; no step of the computation depends on it.
  virtual void SetOptionalTolerance(double iTolerance) = 0;
  /// When true, the cut pairs get only the manifold check (default false).
  virtual void SetLimitedCheck(bool iLimitedCheck) = 0;
  virtual bool GetLimitedCheck() const = 0;
  /// Stitching tolerance (default 0.001) and merge-faces flag (default 0) of the volume check of
  /// the cut pairs. Does nothing here; the implementation keeps them.
  virtual void SetSupportVolumeCheckConfig(double iTolerance, unsigned char iMergeFace);
  /// Stores the orientation convention of the result (default eFlipBottomMeshes).
  virtual void SetResultOrientationConvention(OrientationConvention iConvention);
  /// Computes the pairs; 0 on success, otherwise the code of the first failing step.
  virtual VELKIBErrorTypes Run() = 0;
  /// Replaces the contents of the list by copies of the result pairs, top then bottom; the object
  /// keeps its result. Empty before a successful `Run`.
  virtual void GetResult(std::vector<VELTORSupportZonePair>& oResult) = 0;
  /// Checks the inputs without computing; 0 when they are usable.
  virtual VELKIBErrorTypes CheckInputs() = 0;
  /// Stores a timing spy (borrowed; null: no timers). Does nothing here.
  virtual void SetSpy(VELKIBPerfo* iSpy);

  OrientationConvention GetResultOrientationConvention() const { return m_ResultOrientationConvention; }

  /// Heals the mesh of every zone of the list in place (for pairs: the top zone, then the
  /// bottom zone of each pair): points closer than iHealTolerance are merged, degenerate and
  /// repeated triangles dropped, the surface oriented. A zone whose healing fails or leaves no
  /// mesh keeps its mesh; zones without mesh are skipped; nothing is printed. iTolerance is the
  /// model tolerance handed to the healer.
  static void ApplyHealer(double iHealTolerance, const VELTolerance& iTolerance, std::vector<VELTORSupportZone>& ioZones);
  static void ApplyHealer(double iHealTolerance, const VELTolerance& iTolerance,
                          std::vector<VELTORSupportZonePair>& ioPairs);

protected:
  /// Convention eFlipBottomMeshes.
  VELTORComputeSupportZone();

  OrientationConvention m_ResultOrientationConvention;
};

/// A new support-zone computation, owned by the caller. Prints a notice on standard output:
/// "Using VELTORComputeSupportZoneImplQIN \n" when the load-time switch `TORComputeZoneQIN` is set;
/// otherwise it first advances the support-zone dump number by one and prints
/// "VELTORComputeSupportZoneImpl is not supported anymore, we automaticaly use
/// VELTORComputeSupportZoneImplQIN instead\n".
VELTOR_EXPORT VELTORComputeSupportZone* VELTORCreateComputeSupportZone();

/// A new support-zone computation, owned by the caller. Prints
/// "Using VELTORComputeSupportZoneImplQIN \n" on standard output, then advances the support-zone
/// dump number by one.
VELTOR_EXPORT VELTORComputeSupportZone* VELTORCreateComputeSupportZoneQIN();
