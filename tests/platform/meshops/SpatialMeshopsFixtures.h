#pragma once
// Small meshes for the clash, contact, deviation, splitter and projection tests.
#include <functional>

#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint2D.h"
#include "fixtures/MeshFixtures.h"

namespace vel::meshopstests {

/// A closed axis-aligned box [iLow, iHigh] with outward normals (8 vertices, 12 triangles).
rpl::SharedPtr<VELPolyMeshImpl> MeshBox(const VELMathPoint& iLow, const VELMathPoint& iHigh);
/// A flat square [x0, x1] x [y0, y1] at height iZ, two triangles facing up.
rpl::SharedPtr<VELPolyMeshImpl> MeshPlate(double iX0, double iY0, double iX1, double iY1, double iZ);
/// The unit cells (c, r) of [0, n)^2 for which iKeep(c, r) holds, two triangles each, welded,
/// with the heights z = iHeight(x, y).
rpl::SharedPtr<VELPolyMeshImpl> MeshCells(int iCells, const std::function<bool(int, int)>& iKeep,
                                          const std::function<double(double, double)>& iHeight);
/// A vertical band through the 2D loop iLoop, from z = -1 to z = 1 (open if iClosed is false:
/// the loop's last point is not joined back to its first).
rpl::SharedPtr<VELPolyMeshImpl> MeshBand(const std::vector<VELMathPoint2D>& iLoop, bool iClosed);
/// A one-face body on the mesh.
rpl::SharedPtr<VELPolyBody> BodyOf(VELIPolyMesh& iMesh);
/// The sum of the triangles' 3D areas.
double MeshArea(const VELIPolySurface& iMesh);

}  // namespace vel::meshopstests
