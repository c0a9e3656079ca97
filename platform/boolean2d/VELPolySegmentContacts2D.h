#pragma once
/// Where the segments of a planar result meet other than at a shared end, decided exactly on
/// their double ends (CGAL's filtered predicates). The Boolean's two backends check their
/// results with it: the integer backend before it hands a result out, the exact engine after
/// rounding its crossings to doubles.
///
/// Input: points (finite) and segments as pairs of distinct point indices; distinct indices
/// are taken as distinct positions (the caller checks that, see `HasCoincidentPoints2D`).
/// Output, for every pair of segments that meet outside their shared ends:
/// - a proper crossing (the two interiors cross at one point that is no end): `m_Crossing`;
/// - each end of one segment lying inside the other (a T-junction, or the ends of a
///   collinear overlap): `m_Splits`, the segment and the point lying inside it.
/// Segments that share both ends are reported as a split-free duplicate (`m_Duplicates`).
///
/// Method: up to 256 segments, the boxes are split into two bands at mid-height (a box reaching
/// both lies in both; a pair of such boxes is tested in the lower band only), each band's boxes
/// are sorted by their low x and each is scanned against the later ones until their low x
/// passes its high x; a pair whose boxes overlap and that a floating-point filter (a static
/// bound from the box of all segments first, then a bound per turn) cannot put on one side of
/// the other's line is tested exactly; two segments sharing one end need only the turn of the
/// other's free end.
/// Beyond, the segments are hashed into a uniform grid of about two cells per segment, and each
/// pair sharing a cell is tested once. Cost: O(n log n + box overlaps) for the scan, O(n +
/// number of shared cells) for the grid; long segments through many cells cost one insertion
/// per cell.
/// Thread-safety: re-entrant.
#include <utility>
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::boolean2d {

struct SegmentContacts2D {
  bool m_Crossing = false;
  std::vector<std::pair<int, int>> m_Splits;      ///< (segment, point inside it), sorted, unique
  std::vector<std::pair<int, int>> m_Duplicates;  ///< pairs of segments with the same ends
  bool IsClean() const { return !m_Crossing && m_Splits.empty() && m_Duplicates.empty(); }
};

/// Finds the contacts. iStopAtFirst: return as soon as anything is found (a yes/no check).
void FindSegmentContacts2D(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::pair<int, int>>& iSegments,
                           bool iStopAtFirst, SegmentContacts2D& oContacts);

/// True when two of the listed points (indices into iPoints) have the same position.
bool HasCoincidentPoints2D(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iIndices);

/// Exact sign of the signed area of a closed loop of points (+1 counter-clockwise, -1
/// clockwise, 0 when zero).
int LoopOrientation2D(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iLoop);

/// Exact sign of the turn p, q, r (+1 left, -1 right, 0 collinear).
int Orientation2D(const VELMathPoint2D& p, const VELMathPoint2D& q, const VELMathPoint2D& r);

}  // namespace vel::boolean2d
