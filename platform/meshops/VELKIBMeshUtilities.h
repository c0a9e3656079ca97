#pragma once
/// Mesh utilities of the support-zone preparation: verticality, orientation against the build
/// axis, and the passage of coordinates through single precision.
///
/// Orientation. A triangle (a, b, c) faces up when its xy projection turns counter-clockwise
/// (n_z > 0 for n = (b - a) x (c - a)), down when it turns clockwise, and is strictly vertical
/// when its projection has no area (n_z = 0, degenerate triangles included). These three cases
/// are decided exactly (VELExpSignOfDeterminant). A zone's role is given as a direction: 1 for a
/// bottom zone, which must face up (+z), -1 (any value other than 1) for a top zone, which must
/// face down (-z).
/// Thread-safety: no state; the const operations read the mesh only. Cost: O(n) for n triangles.
#include <array>

#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"
#include "system/VELKIBErrorTypes.h"

class VELKIBMeshUtilities {
public:
  /// True when the triangle is vertical within the tolerance given as a sine:
  /// |n_z| <= iSinTolerance * |n|. A degenerate triangle (n = 0) and a triangle whose projection
  /// has no area (exact test) are vertical whatever the tolerance; with a tolerance of 0 or less
  /// only those are. The comparison for other triangles is in double precision.
  static bool IsTriangleVertical(const std::array<VELMathPoint, 3>& iTriangle, double iSinTolerance);

  /// A new mesh (the caller's reference, double precision) holding the triangles of iMesh that
  /// face the zone's way, in ascending id with their orientation: strictly vertical triangles
  /// and undercut ones (facing against the zone's direction) are left out. Vertices are those the
  /// kept triangles use, in order of first use. Null (with one error line) for a null mesh, a
  /// failed addition or the failure seam "VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles".
  /// The result may have no triangle. The input is not changed.
  static rpl::SharedPtr<VELIPolyMesh> CopyMeshWithoutStrictlyVerticalAndUndercutTriangles(const VELIPolySurface* iMesh,
                                                                                         int iDirection);

  /// The number of triangles facing against the zone's direction (strictly vertical ones do not
  /// count); 0 for a null mesh; never negative.
  static int CheckMeshNormalZOrientations(const VELIPolySurface* iMesh, int iDirection);

  /// Rounds every vertex coordinate to the nearest single-precision value and back, in place.
  /// eKIBNoError; eKIBNullObject for a null mesh; eKIBHostFailure (one error line, vertices before
  /// the failing one already rounded) when the mesh refuses a position or on the failure seam
  /// "VELKIBMeshUtilities::TwoWayDoubleFloatForMesh" (then nothing is changed).
  static int TwoWayDoubleFloatForMesh(VELIPolyMesh* ioMesh);

  /// +1 facing up, -1 facing down, 0 strictly vertical (exact).
  static int ComputeFacingZ(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC);

private:
  static rpl::SharedPtr<VELIPolyMesh> CopyFacing(const VELIPolySurface& iMesh, int iRequired);
};
