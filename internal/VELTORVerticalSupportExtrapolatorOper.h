#pragma once
/// The vertical extrapolator: turns the curtain of walls between a top wire and a bottom wire into
/// a closed, thick support body. The curtain is cut by horizontal planes; each section's first
/// loop is offset inward by the inner thickness and outward by the outer thickness; consecutive
/// offset sections are joined by walls into an inner and an outer skin; the skins are closed by
/// the top and bottom meshes and the whole is typed solid with volumes.
///
/// Units/frame: mm, build frame; sections are horizontal (z constant).
/// Tolerances: sections are simplified within kChordTolerance; the skins are welded within
///   kSkinWeldTolerance; the Boolean options are built from the configuration and tolerance.
/// Inputs: _ThicknessIn, _ThicknessOut (mm, written by the caller before Run); SetMeshes(top,
///   bottom): either may be null (that cap is left out).
/// Outputs of Run: a new body: the solid when the combine with the caps closes it; otherwise (the
///   combine keeps nothing, fails, or its result has no volume) the joined inner and outer skins
///   (typed skin, no caps); null when fewer than two sections give an
///   offset (nothing can be built between them: the caller falls back to its own body).
/// Ownership: the operator holds one reference on each mesh and on the configuration; the result
///   belongs to the caller. Thread-safety: one operator per thread. Cost: one planar section per
///   height and one border match per pair of consecutive sections.
#include <string>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "math/VELMathTransformation.h"
#include "math/VELMathVector.h"
#include "math/VELTolerance.h"
#include "mesh/VELIPolyMesh.h"
#include "stream/VELSoftwareConfiguration.h"

class VELTORVerticalSupportExtrapolatorOper {
public:
  /// Builds the curtain between a top and a bottom wire, extended beyond both along a direction.
  class WallBuilder {
  public:
    /// iDirection points from the bottom wire to the top wire; iDistance is the extensions' length.
    void SetBase(const VELMathVector& iDirection, double iDistance);
    /// A new skin body whose faces are, in order: the wall rising iDistance above the top wire,
    /// the walls between the wires, the wall hanging iDistance below the bottom wire. A wall that
    /// cannot be built (an empty wire, wires of different sizes) is left out.
    rpl::SharedPtr<VELPolyBody> BuildWalls(std::vector<VELMathPoint> iTop, std::vector<VELMathPoint> iBottom);

  private:
    /// The wall between the curve and the curve moved by distance x direction (the moved curve on
    /// top when iUpper); null when none is built.
    rpl::SharedPtr<VELIPolyMesh> BuildExtensionWall(std::vector<VELMathPoint> iCurve, bool iUpper);

    double m_Distance = 0.0;
    VELMathVector m_Direction{0.0, 0.0, 0.0};
  };

  /// Simplification tolerance of a section's loop (mm).
  static constexpr double kChordTolerance = 0.1;
  /// Weld tolerance of the joined skins (mm).
  static constexpr double kSkinWeldTolerance = 0.001;
  /// Number of regular steps between the low and the high height.
  static constexpr int kRegularSteps = 10;

  /// iConfig may be null; iTolerance is borrowed (may be null: the default tolerance).
  VELTORVerticalSupportExtrapolatorOper(VELSoftwareConfiguration* iConfig, const VELTolerance* iTolerance);
  VELTORVerticalSupportExtrapolatorOper(const VELTORVerticalSupportExtrapolatorOper&) = delete;
  VELTORVerticalSupportExtrapolatorOper& operator=(const VELTORVerticalSupportExtrapolatorOper&) = delete;
  ~VELTORVerticalSupportExtrapolatorOper();

  /// Takes a reference on each given mesh (null clears), releasing the one it replaces.
  void SetMeshes(const rpl::SharedPtr<VELIPolyMesh>& iTop, const rpl::SharedPtr<VELIPolyMesh>& iBottom);

  /// See the header comment. The two unnamed doubles are not read. Never throws.
  rpl::SharedPtr<VELPolyBody> Run(const VELPolyBody& iCurtain, double, double, double iLowHeight, double iHighHeight,
                                  std::vector<double> iHeights);

  /// The section heights: iHeights merged with the regular heights and sorted ascending. With
  /// s = (zh - zl) / kRegularSteps, the regular heights are zl + k s for k = 0, 1, ... up to
  /// zh + s + min(0.1, s / 2) (one step above zh); none when zh <= zl.
  static std::vector<double> ComputeSectionHeights(std::vector<double> iHeights, double iLowHeight,
                                                   double iHighHeight);

  double _ThicknessOut = 0.0;
  double _ThicknessIn = 0.0;

private:
  /// Walls joining the border loops of iFirst to the matched loops of iSecond (iSecond seen
  /// through iTransformation for the matching).
  std::vector<rpl::SharedPtr<VELIPolyMesh>> BuildWallsBetween(VELIPolyMesh& iFirst, VELIPolyMesh& iSecond,
                                                              VELMathTransformation iTransformation,
                                                              std::string iDumpName);

  rpl::SharedPtr<VELSoftwareConfiguration> m_Configuration;
  const VELTolerance* m_Tolerance = nullptr;
  rpl::SharedPtr<VELIPolyMesh> m_TopMesh;
  rpl::SharedPtr<VELIPolyMesh> m_BottomMesh;
};
