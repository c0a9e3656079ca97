#pragma once
// Internal steps shared by the laser sweep and the offset-to-polygon conversion: the chords of
// an arc and the loops of a region.
#include <vector>

#include "boolean2d/VELPolyRegionUnion2D.h"
#include "math/VELMathPoint2D.h"
#include "offset2d/VELMfgOffset2D.h"

namespace vel::stock {

/// The chords that cut iArc within iSag, as VELTORSFromMFGToPolygonalToolsOpe::DiscretizeMFGContour
/// writes them: false when the single chord A -> B is kept; otherwise true, and oInterior holds
/// the points P(1) .. P(n - 1) between A and B (oInterior is overwritten). Throws
/// std::runtime_error("Bad sag / Offset values") in the cases DiscretizeMFGContour documents.
/// The chord count and the rotations depend only on the sweep, the radius and the sag: the last
/// ones computed are kept per thread, so the two arcs of a capsule and the capsules of one laser
/// share one table (the points are the same doubles as without it).
bool ComputeArcChordPoints(const VELMfg::OffsetArc2D& iArc, double iSag, std::vector<VELMathPoint2D>& oInterior);

/// Appends the points of a loop to the region as a new loop of ioFace, consecutive equal
/// positions taken once (the last point also against the first); a loop left with fewer than
/// three points bounds nothing and is dropped (the integer Boolean chains loops by vertex and
/// needs no zero-length bar). Returns whether the loop was added.
template <class PointRange>
bool AppendLoop(const PointRange& iPoints, std::vector<std::vector<int>>& ioFace, vel::boolean2d::Region2D& ioRegion) {
  std::vector<VELMathPoint2D>& points = ioRegion.m_Points;
  const std::size_t first = points.size();
  for (const VELMathPoint2D& p : iPoints)
    if (points.size() == first || !(points.back() == p)) points.push_back(p);
  while (points.size() > first + 1 && points.back() == points[first]) points.pop_back();
  if (points.size() < first + 3) {
    points.resize(first);
    return false;
  }
  std::vector<int>& loop = ioFace.emplace_back();
  loop.reserve(points.size() - first);
  for (std::size_t i = first; i < points.size(); ++i) loop.push_back(static_cast<int>(i));
  return true;
}

}  // namespace vel::stock
