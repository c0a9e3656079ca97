#pragma once
/// The points of an offset contour (VELMfgOffset2D.h) with its arcs drawn as chords.
///
/// DiscretiseContour(contour, sag): each object's first extremity, in contour order, and after it,
/// for an arc, the points that cut it into equal chords lying within iSag (> 0) of the true arc
/// (at least one chord per arc; the arc's last extremity is the next object's first). The list is
/// not closed: its first point is not repeated. Thread-safety: no state.
#include <vector>

#include "math/VELMathPoint2D.h"
#include "offset2d/VELMfgOffset2D.h"

namespace VELMfg {

std::vector<VELMathPoint2D> DiscretiseContour(const OffsetContour2D& iContour, double iSag);

}  // namespace VELMfg
