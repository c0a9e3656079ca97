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
/// Thread-safety: re-entrant; the surface is only read.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

class VELPolyMeshValidity {
public:
  static HRESULT Check(const VELIPolySurface& iSurface, VELPolyMeshValidityReport& oReport);
  /// Reads the surface as the check does. S_OK; E_FAIL (census emptied, error line) when a live
  /// triangle or vertex cannot be read or a position is not finite.
  static HRESULT TakeCensus(const VELIPolySurface& iSurface, VELPolyMeshCensus& oCensus);
};
