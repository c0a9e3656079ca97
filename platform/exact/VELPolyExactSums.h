#pragma once
/// Exact signs of sums of products of doubles, for the polygon tools (internal to the platform).
#include <cstddef>

#include "math/VELMathPoint2D.h"

/// Exact sign of the signed area of the closed point list (+1 counter-clockwise, -1 clockwise, 0
/// for zero area, fewer than three points, a null list or a non-finite coordinate).
int VELPolyExactSignOfArea(const VELMathPoint2D* iPoints, std::size_t iNbPoints);
