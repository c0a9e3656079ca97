#pragma once
/// Cuts a triangle mesh with a 2D polygon seen from above: Run returns a new mesh made of the
/// parts of the mesh whose xy projection lies inside the polygon.
/// Units/frame: the mesh's own; the polygon is in the xy plane of the same frame.
/// How: the candidate triangles (xy box meeting the polygon's box, accepted by the filter) are
///   clipped in batches of triangles whose projections neither overlap nor touch (a grid over the
///   candidates' box sized so that a cell holds about one triangle; the grid shapes batches and
///   speed, never geometry). Each batch is clipped against the polygon by the exact 2D engine
///   (the parts of the batch's triangles inside the polygon, each triangle on its own); each piece
///   belongs to the one triangle it came from (exact face membership), is triangulated (with
///   points added strictly inside the piece where its triangles would be lower than 1.25 times
///   the length tolerance: close points along the cut would else make needles; none is added on
///   the piece's border, which the pieces around share), keeps the source vertex where a piece
///   vertex is a vertex of its triangle, and gets every other vertex lifted vertically onto its
///   triangle's plane, so the result lies on the source surface. A
///   triangle wholly inside stays itself (its own vertices and orientation). A polygon face
///   strictly inside one triangle is lifted onto it, whatever else its batch holds.
/// Orientation: every created triangle turns as its own source triangle's projection does, so
///   created pieces face like their sources also in folded meshes. iReverse, set by callers for
///   meshes whose triangles run clockwise seen from above, is accepted and needs nothing more.
/// Tolerances: in each piece, a point within the length tolerance (0.001) of a corner of its
///   triangle moves onto it, and a zone point strictly inside the triangle within 2.5 times that
///   tolerance of the point kept before it (or of a crossing of the triangle's sides after it)
///   is dropped: a chain of close points is thinned, each dropped point within that reach of a
///   kept one; vertices of the result within 0.0001 of each other are welded (the cut makes the
///   vertices on a common edge of two crossed triangles twice); then, repeatedly, a triangle with
///   two edges on the border and a height under the length tolerance (a sliver along the cut) is
///   removed.
/// Outputs: a new mesh, never null; it may hold no triangle (polygon box missing the mesh, a
///   filter refusing everything, an empty polygon). Vertices: the source vertices used, in
///   ascending source id, then the new ones; triangles: the whole source triangles in ascending
///   id, then the pieces. Nothing is mapped back to the input's ids.
/// Failure lines (plain, on the host output): "[error] invalid intersection is not working!"
///   when the 2D engine fails on a batch (its triangles are missing from the result); "Cannot add
///   triangle " and three ids when the result mesh refuses a triangle (it is left out).
/// Ownership: the caller holds the one reference on the result; the mesh and the polygon are
///   only read; the filter is borrowed (never deleted through the operator).
/// Thread-safety: a run keeps no state; several operators may run at once, also on one shared
///   mesh and polygon. A filter shared between threads must be read-only.
/// Cost: O(n log n) for n candidate triangles plus the 2D engine's cost on each batch (the
///   polygon is fed once per batch).
#include <array>

#include "VELTORExport.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"

class VELPolyPolygon2D;

class VELTOR_EXPORT VELTORSplitAlong2DPoly {
public:
  /// Says which triangles are looked at: true to look at the triangle (its index, its vertex ids
  /// and their positions in the mesh's order). Called on the calling thread, once per triangle
  /// whose box meets the polygon's box.
  class VELTOR_EXPORT TriangleFilter {
  public:
    virtual bool operator()(const int& iTriangle, const std::array<int, 3>& iVertexIds,
                            const std::array<VELMathPoint, 3>& iPositions) const = 0;

  protected:
    ~TriangleFilter() = default;
  };

  VELTORSplitAlong2DPoly() = default;
  VELTORSplitAlong2DPoly(const VELTORSplitAlong2DPoly&) = default;
  VELTORSplitAlong2DPoly& operator=(const VELTORSplitAlong2DPoly&) = default;
  VELTORSplitAlong2DPoly& operator=(VELTORSplitAlong2DPoly&&) = default;

  /// The filter of the next runs (not owned; null: every triangle passes).
  void SetFilter(const TriangleFilter* iFilter) { m_Filter = iFilter; }
  const TriangleFilter* GetFilter() const { return m_Filter; }

  rpl::SharedPtr<VELIPolyMesh> Run(const VELIPolyMesh& iMesh, const VELPolyPolygon2D& iPolygon, bool iReverse) const;

private:
  const TriangleFilter* m_Filter = nullptr;
};
