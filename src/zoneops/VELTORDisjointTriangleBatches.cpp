/*
 * Turns each triangle into a list of grid cells once, then sweeps the unplaced triangles
 * repeatedly, each sweep filling one batch by claiming cells first come, first served.
 */
#include "VELTORDisjointTriangleBatches.h"

#include <algorithm>
#include <cmath>

#include "polygon2d/VELPolySpatialPartition2D.h"

namespace {

// Margin of the grid around the triangles' box.
constexpr double kGridMargin = 0.1;
// Upper bound on the grid's cells along its longer side (beyond it the bit set of a batch would
// outgrow the triangles it serves).
constexpr double kMaxCellsAlongSide = 4096.0;

}  // namespace

std::vector<std::vector<std::size_t>> BuildDisjointTriangleBatches(
    const std::vector<std::array<VELMathPoint2D, 3>>& iTriangles, const VELMathBox2D& iBox) {
  std::vector<std::vector<std::size_t>> batches;
  if (iTriangles.empty()) return batches;
  VELMathBox2D box = iBox;
  box.Inflate(kGridMargin);
  const double sx = box.GetHigh().x - box.GetLow().x, sy = box.GetHigh().y - box.GetLow().y;
  // The floor keeps the division below finite-safe for a zero side; however large the quotient,
  // the clamp bounds it.
  const double longer = std::max(sx, sy), shorter = std::max(std::min(sx, sy), 1e-300);
  const double n = static_cast<double>(iTriangles.size());
  // For 100 triangles in a grown box of 40 by 10, sqrt(100 * 4) gives 20 cells along the longer
  // side.
  const double cells = std::clamp(std::ceil(std::sqrt(n * longer / shorter)), 1.0, kMaxCellsAlongSide);
  const VELPolySpatialPartition2D grid(box, static_cast<unsigned int>(cells), 0.0);
  std::vector<std::vector<int>> cellsOf(iTriangles.size());
  for (std::size_t t = 0; t < iTriangles.size(); ++t) {
    const auto& p = iTriangles[t];
    for (VELPolySpatialPartitionTrianglePixelIter2D it(grid, p[0], p[1], p[2], 0.0); !it.IsAtEnd(); it.Next())
      cellsOf[t].push_back(it.GetCellIndex());
  }
  std::vector<char> placed(iTriangles.size(), 0);
  // Holding a batch number rather than a flag spares clearing between sweeps: older numbers, and
  // -1, never equal the current one.
  std::vector<int> takenBy(static_cast<std::size_t>(grid.GetNbCells()), -1);  // batch number holding a cell
  std::size_t remaining = iTriangles.size();
  // Ends because a new number holds no cell yet, so each sweep places at least one triangle.
  while (remaining > 0) {
    const int batchNumber = static_cast<int>(batches.size());
    batches.emplace_back();
    for (std::size_t t = 0; t < iTriangles.size(); ++t) {
      if (placed[t]) continue;
      const auto& cells = cellsOf[t];
      if (std::any_of(cells.begin(), cells.end(), [&](int c) { return takenBy[c] == batchNumber; })) continue;
      // Claimed only after the whole list passed, so a refused triangle blocks nothing.
      for (int c : cells) takenBy[c] = batchNumber;
      placed[t] = 1;
      batches.back().push_back(t);
      --remaining;
    }
  }
  return batches;
}
