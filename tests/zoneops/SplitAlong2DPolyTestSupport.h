#pragma once
// Helpers shared by the tests of the split along a 2D polygon: zone polygons and measures of a
// result mesh.
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELIPolySurface.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace vel::zoneops::testing {

/// A zone polygon of one face per outer loop given (each loop counter-clockwise).
inline void AddZoneFaces(VELPolyPolygon2D& ioPolygon, const std::vector<std::vector<VELMathPoint2D>>& iLoops) {
  for (const auto& loop : iLoops) vel::testing::AddFaceWithLoops(ioPolygon, {loop});
}

/// The area of the result's xy projection: the sum of its triangles' projected areas.
double ProjectedArea(const VELIPolySurface& iMesh);

/// The sum of the signed projected areas (positive for counter-clockwise triangles).
double SignedProjectedArea(const VELIPolySurface& iMesh);

}  // namespace vel::zoneops::testing
