#pragma once
/// Cutting of a top and a bottom zone mesh with a 2D cutter, and the polygon and mesh tools of
/// the cutting of zone pairs.
///
/// Units/frame: the meshes' frame; the cutter lies in its xy plane. Lengths in the meshes' unit.
/// Thread-safety: every call builds its own operators and polygons and only reads its inputs
/// (outputs excepted), so up to one call per zone task runs at once on shared meshes and
/// cutters. The counters numbering the debug dumps are atomic.
#include <array>
#include <vector>

#include "VELTORSplitAlong2DPoly.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "system/VELKIBErrorTypes.h"

namespace VELTORComputeSupportZoneImplQINTool {

/// The triangle filter of the bottom cut: a triangle passes when one of its vertices lies
/// strictly below m_Zmax.
class ZmaxFilter final : public VELTORSplitAlong2DPoly::TriangleFilter {
public:
  explicit ZmaxFilter(double iZmax = 0.0) : m_Zmax(iZmax) {}
  bool operator()(const int& iTriangle, const std::array<int, 3>& iVertexIds,
                  const std::array<VELMathPoint, 3>& iPositions) const override;

  double m_Zmax;
};

/// Cuts the top mesh with the cutter, keeps its best component, cuts the bottom mesh with the
/// outline of that piece where it lies below the piece's highest point, keeps the bottom's best
/// component (never one above the top piece's low z unless it is the only one), and cuts the top
/// mesh again with the bottom piece's outline when its area differs from the cutter's by more
/// than 0.1 %. oTopCut and oBottomCut receive the new meshes of the steps that ran (null for a
/// step that did not run or gave nothing).
/// True when both cuts exist and hold at least one triangle: a cut without triangle is a failed
/// cut, and the call stops at the first one. No line of its own on failure (the caller warns).
/// Prints the timing line of each split, the top's z range, the bottom outline's area gap and,
/// when it re-cuts, "Recut Top"; dumps its steps with TORDumpDebug.
bool CutWith2DCutter(const VELIPolyMesh& iMeshTop, const VELIPolyMesh& iMeshBot, const VELPolyPolygon2D& iCutter,
                     rpl::SharedPtr<VELIPolyMesh>& oTopCut, rpl::SharedPtr<VELIPolyMesh>& oBottomCut);

/// The number of CutWith2DCutter calls so far (each call takes the value before its increment).
std::int32_t GetCutWith2DCutterCallCount();
/// The number of offsets ApplyOffset2D refused so far.
std::int32_t GetRefusedOffsetCount();

/// Offsets ioPolygon in place by iOffset (negative shrinks) with round corners drawn within
/// iSag. True when the offset gave a polygon, which replaced ioPolygon; false leaves ioPolygon
/// unchanged (a refused offset is counted and dumped).
bool ApplyOffset2D(VELPolyPolygon2D& ioPolygon, double iOffset, double iSag);

/// Removes the faces that vanish under an inward offset of iWidth / 2 (sharp corners). With
/// iUnite the faces of ioPolygon are first merged (the union of the polygon with itself). The
/// polygon is left exactly as it was when no face is thin. 0, or 37 (polygon unchanged) when an
/// offset fails.
VELKIBErrorTypes RemoveFacesWithSmallWidthFace(VELPolyPolygon2D& ioPolygon, double iWidth, bool iUnite);

/// True when the triangles around the vertex form one fan joined through edges at the vertex,
/// each such edge held by at most two of them (an isolated vertex is manifold). False for a
/// vertex that names nothing.
bool IsManifoldVertex(const VELIPolySurface& iMesh, int iVertex);

/// The positions of the vertices that are not manifold, in ascending vertex id.
std::vector<VELMathPoint> NonManifoldVertexPositions(const VELIPolySurface& iMesh);

/// A cleaned copy of the mesh without the slivers that make it intersect itself, or the mesh
/// itself (one more reference) when the removal fails.
rpl::SharedPtr<VELIPolyMesh> RemoveSlivers(VELIPolyMesh& iMesh);

}  // namespace VELTORComputeSupportZoneImplQINTool
