#pragma once
/// The union of two plane regions on the integer backend of the 2D Boolean, for callers that
/// hold their regions as point lists and loops (no polygon, no observer, no vertex map).
///
/// Region: points, and faces as loops of point indices, each face's outer loop first, then its
/// holes. The faces of one region must not overlap one another (they may touch); the loops of
/// one face are read even-odd, so their orientation does not matter on input. A loop needs at
/// least three distinct points to bound anything.
///
/// Result: the union of the two regions as a region of the same form, keeping the integer
/// backend's contract (VELPolyClipperBoolean2D.h): outer loops counter-clockwise, holes
/// clockwise, no two bars crossing or touching except at shared points, every point lying on
/// a bar splitting it, faces and holes as the exact engine finds them, up to slivers thinner
/// than the grid step. A result point at an input point's grid position is that input point
/// (same double position); any other lies within 0.71 grid steps of the exact crossing that
/// made it. The result's points are only those its loops use.
///
/// Codes: eRegionOk (an empty result is eRegionOk with no face), eRegionInvalidInput (a
/// non-finite coordinate or a loop naming a missing point; oUnion is empty), eRegionFailed (the
/// Boolean failed, or the failure seam "vel::boolean2d::UniteRegions2D" is armed; oUnion is
/// empty). No error line is written: the caller reports with its own context.
///
/// Thread-safety: re-entrant, no shared state. Ownership: nothing is kept. Cost: the integer
/// backend's, O((n + k) log n) for n bars with k crossings.
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::boolean2d {

struct Region2D {
  std::vector<VELMathPoint2D> m_Points;
  /// Faces; each face: loops of indices into m_Points, the outer loop first.
  std::vector<std::vector<std::vector<int>>> m_Faces;
};

enum RegionCode : int {
  eRegionOk = 0,
  eRegionInvalidInput = 1,
  eRegionFailed = 2,
};

/// oUnion = iA united with iB (oUnion may not be iA or iB).
RegionCode UniteRegions2D(const Region2D& iA, const Region2D& iB, Region2D& oUnion);

}  // namespace vel::boolean2d
