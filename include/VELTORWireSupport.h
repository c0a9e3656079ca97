#pragma once
/// The wire-support interface: a curtain of support material drawn face by face between a top wire
/// (on the part) and a bottom wire (on the plate or the part below). The host gets an object from
/// a factory, sets its inputs, calls `Run`, reads envelopes, slices, 3D points, meshes or bodies,
/// and deletes it through the virtual destructor. The interface holds no state.
///
/// Conventions of every operation: result codes are VELKIBErrorTypes (0 success); setters store
/// their arguments (pointers stay owned by the caller and must outlive the object); no exception
/// leaves an operation.
///
/// Also here: the progress observer of `ComputeBodys`, the collision options of the thick mesh
/// pipelines, and three static helpers on a pair of paired wires (point i of the top wire faces
/// point i of the bottom wire).
#include <utility>
#include <vector>

#include "VELTORExport.h"
#include "VELTORHealingUserCallBack.h"
#include "VELTORSupport.h"
#include "VELTORSupportAnchor.h"
#include "VELTORSupportPerforation.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "math/VELMathTransformation.h"
#include "mesh/VELIPolyMesh.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "system/VELPolyRefCounted.h"

class VELTOR_EXPORT VELTORWireSupport : public VELTORSupport {
public:
  /// Bits of CollisionOptions::mode.
  enum CollisionMode : int {
    CollisionModeHeal = 1,          ///< heal the thickened body
    CollisionModeWrap = 2,          ///< wrap it by a voxel hull
    CollisionModeUserCallBack = 4,  ///< call the user callback
  };

  /// How the thick mesh pipelines clean their bodies. A plain record copied by value; copies
  /// share the callback (its count is atomic), and assignment releases the target's callback and
  /// takes one reference on the source's.
  struct CollisionOptions {
    /// Bit set of CollisionMode; 0 = no cleaning. Default: heal and wrap.
    int mode = CollisionModeHeal | CollisionModeWrap;
    /// Cell size of the wrap when > 0; otherwise the pipelines compute one.
    double wrappringLength = 0.0;
    /// Time limit of the healing in milliseconds (0: none).
    double healingTimeLimit = 0.0;
    /// Called when mode has CollisionModeUserCallBack; may be null.
    rpl::SharedPtr<VELTORHealingUserCallBack> healingUserCallBack;
  };

  /// Told of the stages of a body made by `ComputeBodys` (the defaults do nothing). Reference
  /// counted: every constructor starts at a count of 1 (a copy does not copy the count) and
  /// assignments copy nothing; deleted when its last rpl::SharedPtr lets go.
  class VELTOR_EXPORT ComputeBodysObserver : public VELPolyRefCounted {
  public:
    ComputeBodysObserver() = default;
    ComputeBodysObserver(const ComputeBodysObserver&) : VELPolyRefCounted() {}
    ComputeBodysObserver(ComputeBodysObserver&&) noexcept : VELPolyRefCounted() {}
    ComputeBodysObserver& operator=(const ComputeBodysObserver&) { return *this; }
    ComputeBodysObserver& operator=(ComputeBodysObserver&&) noexcept { return *this; }

    virtual void OnThickenDone(rpl::SharedPtr<VELPolyBody> iBody);
    virtual void OnRelimitationDone(rpl::SharedPtr<VELPolyBody> iBody);
    virtual void OnShrinkDone(rpl::SharedPtr<VELPolyBody> iBody);
    virtual void OnAnchorDone(rpl::SharedPtr<VELPolyBody> iBody);
    virtual void OnPerforationDone(rpl::SharedPtr<VELPolyBody> iBody);

  protected:
    ~ComputeBodysObserver() override = default;
  };

  /// A wire pair (top run, bottom run) of equal length.
  using WirePair = std::pair<std::vector<VELMathPoint>, std::vector<VELMathPoint>>;

  ~VELTORWireSupport() override;

  // Slots 9 to 42, in order.
  virtual VELKIBErrorTypes AddFace(const std::vector<VELMathPoint>& iTopWireZone,
                                   const std::vector<VELMathPoint>& iBottomWireZone) = 0;
  virtual void Clear() = 0;
  virtual void SetSurfaces(rpl::SharedPtr<VELIPolyMesh>& iTop, rpl::SharedPtr<VELIPolyMesh>& iBottom) = 0;
  virtual void GetSurfaces(rpl::SharedPtr<VELIPolyMesh>& oTop, rpl::SharedPtr<VELIPolyMesh>& oBottom) = 0;
  virtual void SetTransformations(const VELMathTransformation& iTop, const VELMathTransformation& iBottom) = 0;
  virtual void GetTransformations(VELMathTransformation& oTop, VELMathTransformation& oBottom) = 0;
  virtual void SetAutoAdjustSpacingAndShiftForTransfo(bool iAutoAdjust) = 0;
  virtual bool GetAutoAdjustSpacingAndShiftForTransfo() = 0;
  virtual void SetDrivingMode(int iMode) = 0;
  virtual int GetDrivingMode() = 0;
  /// One mesh per face; the caller receives one reference on each (entries may be null).
  virtual VELKIBErrorTypes ComputeMeshes(std::vector<VELIPolyMesh*>& oMeshes) = 0;
  /// Bodies of the support, appended to oBodys (the list is not emptied first).
  /// Default: one body of one face per non-null mesh of `ComputeMeshes`, whose code it returns
  /// (also when it is not 0: the bodies of the meshes delivered are appended all the same). The
  /// default never calls the observer; it lets go of its reference before returning.
  virtual VELKIBErrorTypes ComputeBodys(std::vector<rpl::SharedPtr<VELPolyBody>>& oBodys,
                                        rpl::SharedPtr<ComputeBodysObserver> iObserver);
  virtual void SetThickness(double iIn, double iOut) = 0;
  virtual void GetThickness(double& oIn, double& oOut) = 0;
  virtual void SetMargins(const double& iTop, const double& iBottom) = 0;
  virtual void SetPerforation(VELTORSupportPerforation* iPerforation) = 0;
  virtual void SetTopHeightAndPenetration(const double& iHeight, const double& iPenetration) = 0;
  virtual void SetBottomHeightAndPenetration(const double& iHeight, const double& iPenetration) = 0;
  virtual void SetTopAnchor(VELTORSupportAnchor* iAnchor) = 0;
  virtual void SetBottomAnchor(VELTORSupportAnchor* iAnchor) = 0;
  virtual void SetShrinkTop(double iShrink) = 0;
  virtual void SetShrinkBottom(double iShrink) = 0;
  virtual void SetDoRemoveDisconnectedAnchor(bool iRemove) = 0;
  virtual bool GetAllFacesArePlanar() = 0;
  virtual void SetAllFacesArePlanar(bool iPlanar) = 0;
  virtual bool GetUniqueDirTopToBottom() = 0;
  virtual void SetUniqueDirTopToBottom(bool iUnique) = 0;
  virtual bool GetAllPerforations() = 0;
  virtual void SetAllPerforations(bool iAll) = 0;
  virtual VELKIBErrorTypes CheckInputs() = 0;
  virtual bool IsHealingTimeLimitReached() = 0;
  virtual CollisionOptions GetCollisionOptions() = 0;
  virtual void SetCollisionOptions(const CollisionOptions& iOptions) = 0;
  /// The latest 2D result (pointers owned by the support).
  virtual std::vector<VELPolyPolygon2D*> GetResultPolygons() = 0;

  /// Drops the pairs that repeat the previous point of either wire (distance 0 in 3D), printing
  /// "same point in 2d not compatible with wire dt<dTop> db<dBottom>" for each; the lists are
  /// replaced only when a pair was dropped. Fewer than two top points, or a bottom wire shorter
  /// than the top one: nothing happens.
  static void CheckAndRepairLoopForWire(std::vector<VELMathPoint>& ioTop, std::vector<VELMathPoint>& ioBottom);

  /// Cuts the wire pair into runs tall enough for both anchors (squared pair distance above both
  /// thresholds: the squared low y of the top anchor's use-full box, the squared high y of the
  /// bottom one's, 0 for a null anchor) and runs that are not, appended in order to oTallRuns and
  /// oShortRuns. Consecutive runs share their cut points: where the pair distance crosses the
  /// larger threshold's root r between pairs i - 1 and i, the cut is where the top segment's line
  /// comes nearest to the bottom segment's line shifted by r x 1.001 towards the top; where that
  /// is undefined or off the top segment (a degenerate or parallel direction), the cut is placed
  /// where the linearly interpolated pair distance reaches r x 1.001. An empty top wire or a
  /// bottom wire shorter than the top one appends nothing.
  static void FragmentForAnchors(VELTORSupportAnchor* iTopAnchor, VELTORSupportAnchor* iBottomAnchor,
                                 std::vector<VELMathPoint> iTop, std::vector<VELMathPoint> iBottom,
                                 std::vector<WirePair>& oTallRuns, std::vector<WirePair>& oShortRuns);

  /// Thins the two wires together by chord distance (the same point indices kept in both).
  static WirePair OptimizeCoupleWire(std::vector<VELMathPoint>& iTop, std::vector<VELMathPoint>& iBottom,
                                     double iTolerance);

protected:
  VELTORWireSupport() = default;
  VELTORWireSupport(const VELTORWireSupport&) = default;
  VELTORWireSupport& operator=(const VELTORWireSupport&) = default;
};
