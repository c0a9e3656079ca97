#pragma once
/// Whether a triangle mesh is the boundary of a solid, as a user checks it before trusting it:
/// - closed: every edge (pair of vertex ids) is used by two triangles, or by 2k where k solids
///   touch along it (a shared edge);
/// - consistently oriented: as many of those triangles run the edge one way as the other;
/// - no degenerate triangle: three distinct vertex ids whose positions are not collinear;
/// - no self-intersection: two triangles meet only as the body self-intersector allows
///   (VELPolyBodySelfIntersector.h: sharing a vertex or an edge, not folded onto each other),
///   decided with exact predicates on the stored double positions, and no two triangles lie on
///   the same three positions;
/// - no empty shell: every closed shell (triangles joined through edges by vertex id) is on
///   average at least 1e-6 mm thick (twice its volume over its area), so a sheet folded onto
///   itself, walls around a slit narrower than the 2D grid, is refused.
/// Edges are told apart by vertex id, intersections by position: two ids at one position are two
/// vertices for the edge counts and one point for the intersection tests. A vertex where two
/// bodies touch (non-manifold vertex, every edge still used twice) is allowed.
/// An empty mesh is valid.
///
/// Results: S_OK with the report filled; E_FAIL (report zeroed, error line) when a live
/// triangle or vertex cannot be read, a position is not finite, or the pair tests fail.
/// Failure seam: "VELPolyMeshValidity::Check".
/// Cost: O(n log n + k) for n triangles whose boxes meet in k pairs, the pair tests run in
/// parallel (oneTBB); the result does not depend on the thread count.
/// Check after a change: a mesh that passed the check and was then changed (triangles removed,
/// triangles added, no vertex moved) is checked again by giving the change: the ids of the
/// triangles added, a box holding every removed triangle, and the triangles near the change (a
/// list holding at least every other triangle whose box meets the change's box, the box of the
/// removed and the added triangles; the caller knows them without a pass over the mesh).
/// Triangles away from the change were tested against one another when the mesh passed, so
/// only the triangles whose boxes meet the change's box are read: the exact pair tests, the
/// degenerate and repeated triangles, and the edges lying in the box (every triangle using such
/// an edge meets the box; an edge outside it kept its uses). Shells: a closed shell made wholly
/// of triangles near the change, through edges in the box, is measured; one that reaches beyond
/// them holds triangles that passed and is not. So when the mesh passed before and the lists are
/// right, the counts are those of the whole check, shells reaching beyond the change aside, and
/// m_NbTriangles is the whole mesh's; otherwise defects away from the change go unseen.
/// Cost after a change: O(m log m + k) for the m triangles near the change, whatever the mesh.
/// Thread-safety: re-entrant; the surface is only read.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "math/VELMathBox.h"
#include "mesh/VELIPolySurface.h"
#include "meshops/VELPolyBodyTriangleSoup.h"

struct VELPolyMeshValidityReport {
  int m_NbTriangles = 0;
  int m_NbBoundaryEdges = 0;        ///< edges used by one triangle
  int m_NbOverusedEdges = 0;        ///< edges used by more than two triangles, unbalanced
  int m_NbMisorientedEdges = 0;     ///< edges used by two triangles in the same direction
  int m_NbSharedEdges = 0;          ///< edges used by 2k > 2 triangles, k each way (allowed)
  int m_NbDegenerateTriangles = 0;  ///< repeated vertex id, or collinear positions
  int m_NbIntersectingPairs = 0;    ///< pairs of triangles meeting beyond what they share
  int m_NbEmptyShells = 0;          ///< closed shells enclosing no volume (counted when closed)

  bool IsValid() const {
    return m_NbBoundaryEdges == 0 && m_NbOverusedEdges == 0 && m_NbMisorientedEdges == 0 &&
           m_NbDegenerateTriangles == 0 && m_NbIntersectingPairs == 0 && m_NbEmptyShells == 0;
  }
  /// "N boundary edges, N edges used more than twice, N edges used twice in one direction,
  /// N degenerate triangles, N pairs of intersecting triangles (of N triangles)", then ", N closed
  /// shells enclosing no volume" when there are any: the defects.
  std::string Describe() const;
};

/// What the check reads of a surface before it judges it, for the tools that list the defects
/// one by one (VELPolyMeshChecker, VELPolySelfIntersectOper) on the same rules.
struct VELPolyMeshCensus {
  /// Edge (smaller id, larger id) -> (uses from the smaller to the larger, uses the other way);
  /// corner pairs with equal ids are no edge.
  std::map<std::pair<int, int>, std::pair<int, int>> m_EdgeUses;
  /// Per live triangle, in ascending id: its id, its corners and their positions.
  std::vector<int> m_Triangles;
  std::vector<std::array<int, 3>> m_Corners;
  std::vector<std::array<VELMathPoint, 3>> m_Points;
  /// Ids of the degenerate triangles (repeated vertex id, or collinear positions), ascending.
  std::vector<int> m_DegenerateTriangles;
  /// The other triangles as a soup, vertices identified by position (m_IdOfTriangle: their ids).
  vel::meshops::TriangleSoup m_Soup;
  /// Pairs of soup triangles on the same three positions (a repeat with each earlier one of the
  /// same positions taken once: the smaller id first), ascending.
  std::vector<std::array<int, 2>> m_DuplicatePairs;
};

/// What changed in a mesh since it last passed the check (see the class comment).
struct VELPolyMeshValidityChange {
  std::vector<int> m_AddedTriangles;   ///< live triangle ids of the surface added since
  VELMathBox m_RemovedBox;             ///< holds every triangle removed since (empty: none)
  std::vector<int> m_NearbyTriangles;  ///< live ids: at least every other triangle meeting the box
};

class VELPolyMeshValidity {
public:
  static HRESULT Check(const VELIPolySurface& iSurface, VELPolyMeshValidityReport& oReport);
  /// The check of a mesh that passed it before iChange (see the class comment); null iChange
  /// checks the whole mesh.
  static HRESULT Check(const VELIPolySurface& iSurface, VELPolyMeshValidityReport& oReport,
                       const VELPolyMeshValidityChange* iChange);
  /// Reads the surface as the check does. S_OK; E_FAIL (census emptied, error line) when a live
  /// triangle or vertex cannot be read or a position is not finite. With iChange, only the
  /// triangles the check after that change reads (the added ones and the nearby ones whose boxes
  /// meet the change's box, in ascending id; E_FAIL also when one of them is not a live
  /// triangle), and m_EdgeUses only the edges with both ends in that box.
  static HRESULT TakeCensus(const VELIPolySurface& iSurface, VELPolyMeshCensus& oCensus,
                            const VELPolyMeshValidityChange* iChange = nullptr);
};
