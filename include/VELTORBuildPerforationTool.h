#pragma once
/// Builds the cutting tool of one perforation or anchor cut-out: a closed solid that straddles a
/// support wall, made from a closed loop of the support face's (u, v) frame.
///
/// Units/frame: the projector maps a frame point (u, v) to the support face (3D point, mm) and
///   gives the face's normal there; the tool is in that 3D frame.
/// Tolerances: none of the caller's; the tool is offset by 1.1 times each thickness (10 % margin),
///   its two caps stitched within 0.001 mm.
/// Options: SetThickness(in, out): the wall's extent on the side of the plane's normal (in) and on
///   the other side (out), mm; both 0 after construction.
/// Outputs:
///   - FromLoop2D: the loop's 3D curve (one point per loop point, as open or closed as the list)
///     and the loop's local plane: origin and normal N from the projector at the centre c of the
///     loop's 2D box, second direction U the unit vector from that origin to the image of
///     c + (0, 1), first direction W = U x N. When U comes out zero, not finite or along N, any
///     unit vector normal to N serves as U. An empty loop or an empty projector gives an empty
///     curve and a default plane.
///   - Run: a new closed solid body (one face, outward normals, no defect of the geometric
///     checker), or an EMPTY native body when no valid tool could be made (fewer than 3 distinct
///     curve points, a degenerate plane, a failed volume build or a tool that stays invalid after
///     repair). Subtracting an empty body leaves the support unchanged, so an invalid tool is
///     harmless. Never null.
///   - Split: windows of the loop by vertical strips of width w overlapping by w / 4: strips start
///     at (low x - w / 4) and advance by 3 w / 4 while their left side lies below the loop's high
///     x, so every part of the loop is covered wherever its box starts. One window, the loop's own
///     points, when w is larger than the loop's width, or when w is not a positive finite number.
///     Each window is one loop of the loop's intersection with a strip, as its points.
/// Ownership: bodies returned belong to the caller. The projector is borrowed for the call.
/// Thread-safety: a builder per thread; the static operations share no state.
/// Cost: Run is dominated by the triangulation of the two caps and the stitch, linear-logarithmic
///   in the curve's points; Split runs one 2D Boolean per window.
#include <functional>
#include <utility>
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPlane.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "math/VELMathVector.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace VELTORWireSupportCommon {

/// A frame point -> (its point on the support face, the face's normal there).
using PerforationProjector = std::function<std::pair<VELMathPoint, VELMathVector>(const VELMathPoint2D&)>;

class VELTOR_EXPORT VELTORBuildPerforationTool {
public:
  VELTORBuildPerforationTool() = default;

  void SetThickness(double iThicknessIn, double iThicknessOut) {
    _ThicknessIn = iThicknessIn;
    _ThicknessOut = iThicknessOut;
  }
  double GetThicknessIn() const { return _ThicknessIn; }
  double GetThicknessOut() const { return _ThicknessOut; }

  static std::pair<std::vector<VELMathPoint>, VELMathPlane> FromLoop2D(const std::vector<VELMathPoint2D>& iLoop,
                                                                      const PerforationProjector& iProjector);
  /// The same from the loop's vertex positions in loop order.
  static std::pair<std::vector<VELMathPoint>, VELMathPlane> FromLoop2D(const VELPolyLoop2D& iLoop,
                                                                      const PerforationProjector& iProjector);

  rpl::SharedPtr<VELPolyBody> Run(std::vector<VELMathPoint> iCurve, VELMathPlane iPlane) const;

  static std::vector<std::vector<VELMathPoint2D>> Split(const VELPolyLoop2D& iLoop, double iWidth);
  /// The same from the loop's points in order (a repeated closing point is ignored).
  static std::vector<std::vector<VELMathPoint2D>> Split(const std::vector<VELMathPoint2D>& iLoop, double iWidth);

  /// The factor of the thicknesses applied to the tool (the 10 % margin).
  static constexpr double kThicknessMargin = 1.1;

private:
  double _ThicknessIn = 0.0;
  double _ThicknessOut = 0.0;
};

}  // namespace VELTORWireSupportCommon
