#pragma once
/// Internal engine of VELPolyTriangulateOper2D: the constrained triangulation of one face given
/// as loops of point indices, without new points, and the bar flips of the regulariser. Kept
/// apart from the polygon model so that only its translation unit pulls in CGAL.
#include <array>
#include <functional>
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::triangulate2d {

/// Answers about the bar (a, b) shared by the triangles (a, b, c) and (b, a, d), both
/// counter-clockwise (c on the left of a -> b, d on the right): 1 flip the bar into (c, d),
/// -1 keep it, 0 no opinion.
using FlipFunction = std::function<int(int iA, int iB, int iC, int iD)>;

enum TriangulationResult : int {
  eTriangulationOk = 0,
  eTriangulationNonFinite = 1,        ///< a coordinate is not finite
  eTriangulationDuplicatePoint = 2,   ///< two distinct indices at one position
  eTriangulationCrossingBars = 3,     ///< loops cross: a new point would be needed
  eTriangulationEmpty = 4,            ///< the face covers no area
  eTriangulationInternal = 5,         ///< CGAL threw
};

struct TriangulationOptions {
  /// Called for every bar inside the face, when set, bars in index order; after a flip the new
  /// bar and the four bars around it are asked again, until no answer flips. A bar that would
  /// be made by a flip more than 8 times is not made again (a function that keeps flipping
  /// back and forth cannot loop forever).
  const FlipFunction* m_Flip = nullptr;
  /// Bars on which the flip function has no opinion (or with no function) are flipped when
  /// they are not locally Delaunay; the triangulation starts Delaunay, so this only repairs
  /// what the function's flips changed.
  bool m_DelaunayOnNoOpinion = false;
};

/// Triangulates the region of the loops read even-odd (an outer loop and hole loops of one
/// face), with exact predicates. iLoops hold indices into iPoints; every bar of every loop is
/// kept as a triangle edge (a bar through a point of another loop is split there). oTriangles
/// receives counter-clockwise index triples. Deterministic for a given input.
int TriangulateLoops(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                     const TriangulationOptions& iOptions, std::vector<std::array<int, 3>>& oTriangles);

struct RefinementOptions {
  /// A triangle whose smallest height is below this is refined (0: none is).
  double m_MinHeight = 0.0;
  /// ...when its smallest angle is below this (degrees): a well-shaped triangle below the height
  /// has short bars of the input, which no added point lengthens.
  double m_MinAngleDegrees = 25.0;
  /// At most this many points are added (0: 4 per point of the loops, plus 64).
  std::size_t m_MaxNewPoints = 0;
};

/// TriangulateLoops (without flip function), then a Delaunay refinement with new points, worst
/// triangle first, while some inside triangle is refined (see RefinementOptions): the first of
/// its mending points that can go in is added (the circumcentre or the off-centre on its
/// shortest edge, the off-centres on its other edges, then the far corners of the squares on its
/// edges). A point inside the diametral circle of a bar that may be split, or beyond such a bar,
/// splits the bar at its middle instead (a bar shorter than 3 times m_MinHeight is not split);
/// a point beyond a bar that may not be split, within m_MinHeight of one, or within twice
/// m_MinHeight of a vertex is not added. A triangle no point mends is left as it is: where the
/// loops themselves hold features under the bound, triangles under it remain.
/// iSplittable[l][k] says whether bar k of loop l (from iLoops[l][k] to the next index) may take
/// new points; empty: every bar may. Bars that may not be split stay bars of the result with no
/// point added on them, so a neighbouring triangulation sharing them still matches.
/// oNewPoints receives the added points; in oTriangles, index i >= iPoints.size() is
/// oNewPoints[i - iPoints.size()]. The region covered is the loops' (no point moves).
/// Deterministic for a given input; same codes as TriangulateLoops.
int TriangulateLoopsRefined(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                            const std::vector<std::vector<char>>& iSplittable, const RefinementOptions& iOptions,
                            std::vector<VELMathPoint2D>& oNewPoints, std::vector<std::array<int, 3>>& oTriangles);

}  // namespace vel::triangulate2d
