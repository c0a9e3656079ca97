#pragma once
// Groups triangles into batches whose xy projections neither overlap nor touch, for operators
// that clip many triangles with one 2D Boolean each batch.
//
// A grid over the box (grown by 0.1) is sized so that a cell holds about one triangle (at most
// 4096 cells along its longer side): the grid shapes the batches and their number, never a
// result. Batches are filled in turn: walking the triangles not yet placed, in the given order, a
// triangle joins the current batch when none of the cells it touches (exact test, margin 0) is
// held by an earlier triangle of that batch; the first one always joins. So every triangle is in
// exactly one batch, batches list triangles in ascending position, and two triangles of one batch
// share no cell, hence neither overlap nor touch.
// Thread-safety: no state. Cost: O(n c) per batch for n triangles covering c cells each.
#include <array>
#include <cstddef>
#include <vector>

#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"

std::vector<std::vector<std::size_t>> BuildDisjointTriangleBatches(
    const std::vector<std::array<VELMathPoint2D, 3>>& iTriangles, const VELMathBox2D& iBox);
