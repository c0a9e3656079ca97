#pragma once
/// The anchor step of the thick support bodies: cuts a zone of the support's 2D frame out of the
/// support body. The zone is clamped to the frame's box, split along u wherever the surface
/// normal turns, and every loop of every piece becomes a cutting tool (VELTORBuildPerforationTool)
/// subtracted from the body by slabs (VELTORWireSupportCommon::VELTORPerforateBodyOper).
///
/// Units/frame: the zone and the box are in the frame (u, v), mm; the projector maps a frame point
///   to the support surface and gives its unit normal there.
/// Tolerances (constructor): the model tolerance of the body Booleans (borrowed, may be null).
/// Options (constructor): the overlay options of the 2D clamps (copied); the wall's thickness on the
///   inner and the outer side: the tools reach 1.5 times each (and 10 % more, see the builder); a
///   piece is widened along u by in + out so that neighbouring pieces' tools overlap.
/// Pieces: the clamped zone's vertices sorted by u; a new piece starts at the first vertex whose
///   normal is more than (pi / 2) / 50 away from the normal where the current piece started.
/// Outputs (Run): the cut body (a new body); THE BODY ITSELF (one more reference) when nothing is
///   cut: a zone outside the box, an empty clamp, or an empty projector (one error line); NULL
///   when the perforation failed (the caller keeps its body).
/// Log line: "Clamping zone :" and each cut abscissa followed by ",".
/// Ownership: the anchors are borrowed and unused by Run; one reference on the configuration.
/// Thread-safety: one step, one thread; the perforation runs its slabs in parallel.
#include "VELTORBuildPerforationTool.h"
#include "VELTORExport.h"
#include "VELTORSupportAnchor.h"
#include "body/VELPolyBody.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "math/VELMathBox2D.h"
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELSoftwareConfiguration.h"

class VELTOR_EXPORT VELTORStepDoSupportAnchors {
public:
  using Projector = VELTORWireSupportCommon::PerforationProjector;

  VELTORStepDoSupportAnchors(rpl::SharedPtr<VELSoftwareConfiguration> iConfig, VELTolerance* iTolerance,
                             VELPolyPolygonOverlayOptions2D iOptions, const VELTORSupportAnchor* iTopAnchor,
                             const VELTORSupportAnchor* iBottomAnchor, double iThicknessIn, double iThicknessOut)
      : _TopAnchor(iTopAnchor),
        _BottomAnchor(iBottomAnchor),
        _ThicknessIn(iThicknessIn),
        _ThicknessOut(iThicknessOut),
        _Options(iOptions),
        _SoftwareConfig(std::move(iConfig)),
        _Tolerance(iTolerance) {}
  VELTORStepDoSupportAnchors(const VELTORStepDoSupportAnchors&) = default;
  VELTORStepDoSupportAnchors(VELTORStepDoSupportAnchors&&) noexcept = default;
  VELTORStepDoSupportAnchors& operator=(const VELTORStepDoSupportAnchors&) = default;
  VELTORStepDoSupportAnchors& operator=(VELTORStepDoSupportAnchors&&) noexcept = default;
  ~VELTORStepDoSupportAnchors() = default;

  rpl::SharedPtr<VELPolyBody> Run(VELPolyBody& iBody, VELPolyPolygon2D& iZone, VELMathBox2D iBox,
                                  const Projector& iProjector);

  /// The largest turn of the normal (radians) within one piece.
  static double MaxNormalTurn();

protected:
  /// The polygon's part within the box's u range (its v range widened by 2 on both sides): a new
  /// polygon owned by the caller, or null when the clamp failed.
  VELPolyPolygon2D* ClampByBox(VELPolyPolygon2D& iPolygon, VELMathBox2D iBox);

private:
  const VELTORSupportAnchor* _TopAnchor = nullptr;
  const VELTORSupportAnchor* _BottomAnchor = nullptr;
  double _ThicknessIn = 0.0;
  double _ThicknessOut = 0.0;
  VELPolyPolygonOverlayOptions2D _Options;
  rpl::SharedPtr<VELSoftwareConfiguration> _SoftwareConfig;
  VELTolerance* _Tolerance = nullptr;
};
