#pragma once
/// Decimation of a triangle mesh by edge collapses bounded by a chordal deviation.
///
/// Contract.
/// - Input: a mesh (not owned; the caller keeps it alive and does not use it elsewhere while
///   `Run` works). It may hold border edges, non-manifold edges or vertices and degenerate
///   triangles: the triangles that cannot enter a manifold half-edge structure (in ascending id,
///   the first ones win) are set aside, and their vertices are pinned, so they come out as they
///   went in.
/// - Output, in place: first every collapse that leaves the surface the same point set (a
///   vertex inside a flat region, or on a straight crease between two flat regions, moved onto
///   a neighbour along them with no face turning over: found with exact predicates; the flat
///   caps and the wall strips of a layer stack are mostly such), then the other edges, cheapest
///   first (Lindstrom-Turk cost and placement), as long as a collapse
///     * keeps the input within the chordal deviation d of the result, everywhere: every face
///       carries the pieces of the input surface it stands for (convex polygons cut from the
///       input triangles, each within d of its face, checked at its corners, which is exact for
///       a convex piece and a triangle); a collapse cuts the pieces of the faces it replaces by
///       the angular sectors of the new fan and must find every part within d of a new
///       triangle, else it is refused;
///     * keeps the result near the input: the new vertex, the centroid and the edge midpoints of
///       every new triangle lie within d of the input (distances to an AABB tree of the input
///       triangles). This direction is checked at these points, not over whole triangles;
///     * flips no triangle normal in the star of the collapsed edge (a triangle whose normal
///       turns by 90 degrees or more refuses the collapse);
///     * keeps the surface a manifold of the same topology (CGAL's link condition): a closed
///       mesh stays closed, a border stays a border;
///     * makes no two triangles intersect: every new triangle is tested exactly (CGAL's
///       filtered predicates; triangles sharing a vertex or an edge meet only beyond it) against
///       the other new triangles and against the current faces near it, found in a uniform grid
///       of the current faces (cells twice the input's mean edge length), updated at every
///       collapse, each face with its box (only faces whose box meets the new triangle's are
///       tested).
///   With `SetFreezeBoundary(true)` border edges are never collapsed and their vertices never
///   move. Vertices given to `SetFrozenVertices` neither move nor go (no edge at them is
///   collapsed); edges given to `SetFrozenEdges` are never collapsed and their vertices never
///   move (a neighbour may be collapsed onto one of them). Either way a slab of a larger mesh,
///   decimated apart with its border frozen, joins its neighbours exactly: the same border
///   vertices, ids and positions. Each slab is then free of intersections within itself; where
///   slabs meet, only a check of the joined mesh can tell. Triangles whose three vertex ids are unchanged keep their ids; every other input
///   triangle is removed and the new ones get new ids; vertices that survive keep their ids
///   (some at a new position), removed vertices are removed from the mesh.
/// - Stopping criterion: only `eStopOnChordalDeviation` (2): collapse while some edge can be
///   collapsed within the rules above.
/// - Results of `Run`: S_OK (the mesh may be unchanged when no collapse fits); S_FALSE (stopped
///   by the progress callback, the mesh unchanged); E_POINTER (no
///   mesh); E_INVALIDARG (deviation not finite or negative, stopping criterion not supported);
///   E_FAIL (the geometry library failed, or the result failed its checks: the mesh is left
///   exactly as it was, with one error line). A deviation of 0 changes nothing.
/// - Checks of the result before it replaces anything: a valid triangle half-edge structure
///   (so every edge is used by two triangles in opposite directions, or is a border), no more
///   border edges than the input (a closed input stays closed; with a frozen border, the same
///   border), and no two intersecting triangles (CGAL's `does_self_intersect` on the result,
///   O(m log m) for the m triangles of the result, a few percent of the run). An input whose
///   own triangles already intersect is checked too, only then, and its result is accepted:
///   the check refuses the intersections decimation makes, not those it was given.
/// - Failure seams: "VELPolyDecimateOper::Run" (fails the call); "VELPolyDecimateOper::
///   IntersectionGuard" (turns the per-collapse intersection test off for one call, so that
///   tests reach the final check).
/// - Progress: with `SetProgressCallback` and work to do (a positive deviation, a triangle),
///   `SetProgress(fraction, 100)` is called at the start,
///   at least every kProgressPeriodSeconds while the run works (between collapses and between
///   its steps), and at the end. The fraction grows from 0 to 1 through the steps (reading the
///   input, collapsing, checking and writing back); it is not a time estimate. A callback that
///   answers S_FALSE stops the run at once: `Run` returns S_FALSE, the mesh is left exactly as
///   it was and no line is written.
/// Thread-safety: one operator, one thread, one mesh. Operators on different meshes may run on
///   different threads at once: an operator keeps no state shared with another (no static or
///   global mutable data; the failure seams are atomic), and the result does not depend on how
///   many run at once nor on the thread that runs it (same bytes).
/// Cost: O(n log n) for n triangles. A collapse that keeps the surface the same point set costs
///   a few exact predicates per face of its star; another costs a few distance queries (to the
///   pieces of its star, else to an AABB tree of the input, O(log n)), the cutting of a bounded
///   number of pieces (a collapse that would hand a new triangle more than 256 parts is refused)
///   and exact intersection tests against the faces in the grid cells its new triangles meet.
///   The Lindstrom-Turk placement and cost of an edge share one reading of its star, and the
///   merges of pieces skip pairs known apart (boxes that do not meet, or found apart by an
///   earlier merge and not cut since). The collapses run in two passes: first the exact
///   removals, vertex by vertex from a worklist with no queue of edges (on a layer stack most
///   vertices go so: the rows of the walls of one outline, the centres of the end caps); then
///   all the edges in CGAL's queue, exact removals that the other collapses make still first.
///   Measured (bench/meshops/DecimateBench.cpp, layer stacks of 10^4, 10^5 and 10^6 triangles,
///   thread CPU time, on a shared machine at a load of 2 to 11): 0.5 to 1.0, 1.0 to 1.9 and 1.4
///   to 1.9 times CGAL's plain Lindstrom-Turk edge collapse stopped at the same size, over three
///   runs, where the exact removals made in CGAL's queue gave 1.3 to 3.2, 2.0 to 2.5 and 2.1 to
///   2.2 in the same windows. At 10^6 the worklist takes about 2 % of the run; the rest is the
///   queue (CGAL's profiles, heap and Lindstrom-Turk readings), the coverage's cutting and
///   merging of pieces, the nearness tests and the intersection tests, and the final check.
///   Memory a few hundred bytes per triangle. The pieces of the coverage and their lists live
///   in a pool of the run (chunks of a few sizes, reused as pieces are cut and merged), released
///   at once at the end.
#include <utility>
#include <vector>

#include "mesh/VELIPolyMesh.h"
#include "stream/VELProgressCallback.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyDecimateOper {
public:
  enum StoppingCriterion : int {
    eStopOnChordalDeviation = 2,  ///< collapse while any edge collapse fits within the deviation
  };

  /// The mesh to decimate in place (may be null: `Run` then answers E_POINTER).
  explicit VELPolyDecimateOper(VELIPolyMesh* ioMesh);
  VELPolyDecimateOper(const VELPolyDecimateOper&) = delete;
  VELPolyDecimateOper& operator=(const VELPolyDecimateOper&) = delete;

  /// Largest distance, in mesh units, of the result from the input surface (default 0).
  void SetChordalDeviation(double iDeviation) { m_ChordalDeviation = iDeviation; }
  void SetStoppingCriterion(int iCriterion) { m_StoppingCriterion = iCriterion; }
  /// Border edges are kept as they are (default false).
  void SetFreezeBoundary(bool iFreeze) { m_FreezeBoundary = iFreeze; }
  /// Vertex ids that neither move nor go; ids that are not vertices of a triangle are ignored
  /// (default none).
  void SetFrozenVertices(std::vector<int> iVertexIds) { m_FrozenVertices = std::move(iVertexIds); }
  /// Edges, as pairs of vertex ids in either order, that are never collapsed; pairs that are not
  /// edges of the mesh are ignored (default none).
  void SetFrozenEdges(std::vector<std::pair<int, int>> iEdges) { m_FrozenEdges = std::move(iEdges); }
  /// The callback told of progress and asked whether to go on (not owned; null for none, the
  /// default). It must outlive `Run`.
  void SetProgressCallback(VELProgressCallback* iCallback) { m_Progress = iCallback; }

  /// The longest time, in seconds, between two progress calls while `Run` works (between two
  /// calls of its steps, one step may take longer on a mesh of many millions of triangles).
  static constexpr double kProgressPeriodSeconds = 0.25;

  HRESULT Run();

  /// After a successful `Run`: number of edges collapsed; 0 before or after a failure.
  int GetNbCollapsedEdges() const { return m_NbCollapsedEdges; }

private:
  VELIPolyMesh* m_Mesh;
  double m_ChordalDeviation = 0.0;
  int m_StoppingCriterion = eStopOnChordalDeviation;
  bool m_FreezeBoundary = false;
  std::vector<int> m_FrozenVertices;
  std::vector<std::pair<int, int>> m_FrozenEdges;
  VELProgressCallback* m_Progress = nullptr;
  int m_NbCollapsedEdges = 0;
};
