#pragma once
// Closed meshes with known geometry for the distance tests, and a brute-force distance oracle.
#include <array>
#include <vector>

#include "math/VELMathPoint.h"
#include "mesh/VELPolyMeshImpl.h"

namespace vel::distancetests {

/// The axis-aligned box [iLow, iHigh] as 12 triangles with outward normals (8 vertices).
/// iInward reverses every triangle.
rpl::SharedPtr<VELPolyMeshImpl> MeshBox(const VELMathPoint& iLow, const VELMathPoint& iHigh, bool iInward = false);
/// Appends the box's 12 triangles (and 8 new vertices) to ioMesh.
void AddBox(VELPolyMeshImpl& ioMesh, const VELMathPoint& iLow, const VELMathPoint& iHigh, bool iInward);
/// A closed UV sphere: iRings bands of iSegments quads between two poles, outward normals.
rpl::SharedPtr<VELPolyMeshImpl> MeshSphere(const VELMathPoint& iCentre, double iRadius, int iRings, int iSegments);

/// The positions of the mesh's live triangles.
std::vector<std::array<VELMathPoint, 3>> TrianglesOf(const VELIPolySurface& iMesh);
/// Distance from p to the closed triangle (a, b, c), by the closest-point regions (the
/// triangle may be degenerate).
double DistanceToTriangle(const VELMathPoint& p, const VELMathPoint& a, const VELMathPoint& b, const VELMathPoint& c);
/// Minimum over all triangles.
double BruteForceDistance(const VELMathPoint& p, const std::vector<std::array<VELMathPoint, 3>>& iTriangles);

}  // namespace vel::distancetests
