#pragma once
/// Internal step of VELMfg::Compute: do two segments of a polyline that share no vertex come
/// close to each other?
///
/// HasCloseNonAdjacentSegments(vertices, closed, distance): segment k joins vertices k and k + 1.
///   Two segments are adjacent when they follow each other (k and k + 1), and, for a closed
///   polyline (first vertex == last vertex), the first and the last one. Answers true when two
///   segments that are not adjacent lie within iDistance of each other (closed segments: a
///   crossing or a touching counts, at distance 0). Crossings are decided with exact predicates;
///   the distances of disjoint segments are computed in double precision, so the caller passes
///   a distance that includes its safety margin.
/// Preconditions: at least two vertices, no two consecutive vertices equal, every coordinate
///   finite, iDistance finite and > 0.
/// Cost: about linear in the number of segments: each segment is cut into pieces no longer than
///   the grid step (the larger of iDistance and the mean segment length), each piece is listed
///   in the grid cells its box widened by iDistance / 2 touches (at most 9), the list is sorted,
///   and only segments sharing a cell are compared. Stops at the first close pair.
/// Thread-safety: re-entrant, no shared state.
#include <vector>

#include "math/VELMathPoint2D.h"

namespace VELMfg::internal {

bool HasCloseNonAdjacentSegments(const std::vector<VELMathPoint2D>& iVertices, bool iIsClosed, double iDistance);

}  // namespace VELMfg::internal
