#pragma once
/// Internal step of VELMfg::Compute: the exact union of the capsules of segments, in its own
/// translation unit so that only it pulls in CGAL.
#include <vector>

#include "math/VELMathPoint2D.h"
#include "offset2d/VELMfgOffset2D.h"

namespace VELMfg::internal {

struct SweptSegment2D {
  VELMathPoint2D m_Start;
  VELMathPoint2D m_End;  ///< equal to m_Start for a disc
};

/// Appends to oContours the union of the capsules of radius iRadius of iSegments (a segment of
/// zero length is a disc), in the order and form VELMfg::Compute documents. iRadius > 0 and all
/// coordinates finite are preconditions. Throws what CGAL throws; the caller catches.
/// Appends to oContours the union of simple polygons (each a loop of vertices, in either
/// orientation) on the same circle-segment polygon sets, in the same order and form.
void JoinPolygons(const std::vector<std::vector<VELMathPoint2D>>& iLoops, OffsetContourList2D& oContours);

void BuildCapsuleUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius, OffsetContourList2D& oContours);

}  // namespace VELMfg::internal
