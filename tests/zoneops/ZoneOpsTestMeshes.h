#pragma once
// Meshes built in code for the tests of the border matching, the volume support and the zone
// tangency cleaner: flat plates and discs seen from above, and a few measures on them.
#include <array>
#include <vector>

#include "math/VELMathPoint.h"
#include "mesh/VELPolyMeshImpl.h"

namespace zoneopstest {

/// The rectangle [x0, x1] x [y0, y1] at height z as a grid of iCellsX x iCellsY cells, two
/// triangles each, turning counter-clockwise seen from above (or clockwise with iFlipped, as the
/// underside of a part looks from above).
rpl::SharedPtr<VELPolyMeshImpl> Plate(double iX0, double iY0, double iX1, double iY1, double iZ, int iCellsX,
                                      int iCellsY, bool iFlipped = false);

/// A disc of radius iRadius centred on (0, 0, z) as a fan of iNbBorder triangles around its
/// centre: iNbBorder border vertices, the first at angle 0. Counter-clockwise seen from above
/// unless iFlipped.
rpl::SharedPtr<VELPolyMeshImpl> Disc(double iRadius, int iNbBorder, double iZ, bool iFlipped = false);

/// A closed polyline of iNbPoints points on the circle of radius iRadius at height iZ.
std::vector<VELMathPoint> CirclePoints(double iRadius, int iNbPoints, double iZ);

/// The total area of the mesh's triangles.
double MeshArea(const VELIPolySurface& iMesh);

/// The corners of every live triangle.
std::vector<std::array<VELMathPoint, 3>> Triangles(const VELIPolySurface& iMesh);

/// Whether the undirected edge between the vertices at positions iA and iB is an edge of a
/// triangle of the mesh (positions compared exactly).
bool HasEdgeBetween(const VELIPolySurface& iMesh, const VELMathPoint& iA, const VELMathPoint& iB);

}  // namespace zoneopstest
