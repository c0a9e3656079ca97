#pragma once
/// Removes the sliver triangles that make a mesh intersect itself, on a checked editor's
/// working copy.
///
/// A sliver is a triangle whose smallest altitude h (VELPolyTriangleUtil) is below
/// max(10 L, 0.01 * its longest bar), L being the editor's model tolerance length: thin against
/// the model's resolution, or thin against its own size. `Run` repeats, at most 16 rounds:
///  1. find the intersecting pairs of the working mesh (VELPolyBodySelfIntersector's rules);
///     none: success;
///  2. take the slivers among the triangles of those pairs, in ascending id, and collapse each
///     whose vertices no earlier collapse of the round touched: a needle (shortest bar below the
///     sliver bound) loses its shortest bar (its second vertex merged into its first); a cap
///     (a vertex S near the longest bar E1 E2) has that bar split at S's position and the new
///     vertex merged into S, which removes the sliver and keeps the neighbour across the bar as
///     two triangles. Triangles left with a repeated vertex are removed. No coordinate is made:
///     vertices only move onto existing vertices;
///  3. when no pair holds a sliver, or after the last round, the mesh still intersects itself:
///     failure.
/// Results of `Run`: S_OK (the working mesh no longer intersects itself; it may be unchanged
///   when it never did); E_FAIL with one error line when intersections remain (the working mesh
///   then holds the collapses made), when the editor has no working mesh, or on the failure
///   seam "VELPolyBodyRemoveIntersectingSlivers::Run"; the self-intersection test's own failure
///   code with one error line.
/// Outputs: `GetResult(1)`: after a `Run` that returned S_OK, a new body (the caller's
///   reference) with one face on a copy of the cleaned mesh; null before, or after a failure.
/// Ownership: the editor is borrowed and must outlive the operator.
/// Thread-safety: one operator, one thread. Cost: O(r (n log n + s n)) for r rounds, n triangles
///   and s collapses (a merge passes over the triangles once).
#include "body/VELPolyBody.h"
#include "meshops/VELPolyBodyCheckedEditor.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyRemoveIntersectingSlivers {
public:
  explicit VELPolyBodyRemoveIntersectingSlivers(VELPolyBodyCheckedEditor& ioEditor) : m_Editor(&ioEditor) {}
  HRESULT Run();
  rpl::SharedPtr<VELPolyBody> GetResult(int iFlag) const { return m_Result; }
  /// The number of triangles collapsed by the last `Run`.
  int GetNbCollapsedSlivers() const { return m_NbCollapsed; }

private:
  HRESULT Remove();

  VELPolyBodyCheckedEditor* m_Editor;
  rpl::SharedPtr<VELPolyBody> m_Result;
  int m_NbCollapsed = 0;
};
