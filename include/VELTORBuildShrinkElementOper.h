#pragma once
/// Builds the tools that shrink a thick wire support where it meets the part (top) or the plate
/// (bottom). For each contact wire: the wire is projected onto the contact surface along the
/// support's direction, a flat band is laid on each side of the projected wire (outside the wall,
/// from _Ratio x _ThicknessOut to 1.5 x _ThicknessOut, and inside it, from _Ratio x _ThicknessIn
/// to 1.5 x _ThicknessIn), the far edge of each band is moved along the direction by
/// 1.5 x _Height / |z of the direction| (lifted by 1.5 x _Height), and a wall of unit length
/// hangs from the near edge, away from the support.
///
/// Units/frame: mm, build frame. _Direction: unit vector from the contact side into the support.
/// Options (SetOptions): the Parameters record, defaults (2.0, 2.0, 1.0, 5.0, no wire, (0, 0, 0)).
/// Preconditions: _Direction a unit vector (within kUnitTolerance) whose z is not near 0 (above
///   kMinDirectionZ in magnitude); otherwise every wire is skipped with one warning line. A wire of
///   which fewer than two points meet the surface gives no tool (one warning line).
/// Outputs of Run: two new meshes per wire that meets the surface, the outer band's then the
///   inner band's, wire by wire, with vertex normals. A band the ribbon leaves empty (the inner
///   band of an open wire) is an empty mesh.
/// Ownership: the meshes belong to the caller. Thread-safety: one builder per thread; the surface
///   is only read. Cost: one ray per wire point, two ribbons per wire.
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "math/VELMathVector.h"
#include "mesh/VELIPolyMesh.h"

namespace VELTORWireSupportCommon {

class VELTOR_EXPORT VELTORBuildShrinkElementOper {
public:
  struct Parameters {
    double _ThicknessIn = 2.0;
    double _ThicknessOut = 2.0;
    double _Ratio = 1.0;
    double _Height = 5.0;
    std::vector<std::vector<VELMathPoint>> _Wires;
    VELMathVector _Direction{0.0, 0.0, 0.0};
  };

  /// Bands end at this many thicknesses from the wire, and far edges are lifted by this many
  /// heights.
  static constexpr double kBandFactor = 1.5;
  /// How far from 1 the direction's length may be.
  static constexpr double kUnitTolerance = 1e-9;
  /// The smallest |z| of the direction: the far edges move by height / z along it.
  static constexpr double kMinDirectionZ = 1e-6;

  void SetOptions(const Parameters& iParameters) { _Parameters = iParameters; }
  const Parameters& GetOptions() const { return _Parameters; }

  /// See the header comment. Never throws.
  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(VELPolyBody& iSurface);

private:
  Parameters _Parameters;
};

}  // namespace VELTORWireSupportCommon
