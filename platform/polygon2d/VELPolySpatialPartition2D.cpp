/*
 * Cuts a box into square cells and finds which of them a point, a box or a triangle touches. The
 * constructor fixes the cell size and counts, and all later lookups derive cell bounds from them
 * through the same two formulas, so neighbouring cells agree on their common side. The triangle
 * iterator first asks the grid for the range of cells around the triangle's box, then keeps those
 * that pass a separating-axis test built on exact orientation signs. It does all this work when
 * constructed; stepping through it only moves along the stored list.
 */
#include "polygon2d/VELPolySpatialPartition2D.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "exact/VELPolyExactArithmetic.h"

namespace {

// Cells along the longer side are clamped to this, so that the cell count fits an int.
constexpr unsigned int kMaxCellsPerSide = 1u << 15;

}  // namespace

// The cell size comes from the longer side alone. A 10 by 3 box with 5 cells gets size 2, 5
// columns and ceil(1.5) = 2 rows, so the top row reaches past the box.
VELPolySpatialPartition2D::VELPolySpatialPartition2D(const VELMathBox2D& iBox, unsigned int iNbCells, double iTolerance)
    : m_Box(iBox), m_Tolerance(iTolerance) {
  const VELMathVector2D size = iBox.GetSize();
  // Returning here keeps the member defaults of one column, one row and size 0, which ColumnOf and
  // RowOf test before dividing.
  if (iBox.IsEmpty() || !std::isfinite(size.x) || !std::isfinite(size.y)) {
    m_Box = VELMathBox2D(VELMathPoint2D(0.0, 0.0), VELMathPoint2D(0.0, 0.0));
    return;
  }
  const double longer = std::max(size.x, size.y);
  if (longer <= 0.0) return;
  const unsigned int cells = std::clamp(iNbCells, 1u, kMaxCellsPerSide);
  m_CellSize = longer / cells;
  const auto count = [&](double iLength) {
    // Rounding in the division could push the ceiling one above the requested count, and a side of
    // length 0 would give no cells; the clamp prevents both.
    return std::clamp(static_cast<int>(std::ceil(iLength / m_CellSize)), 1, static_cast<int>(cells));
  };
  m_NbX = count(size.x);
  m_NbY = count(size.y);
}

int VELPolySpatialPartition2D::ColumnOf(double iX) const {
  const double low = m_Box.GetLow().x;
  if (m_CellSize <= 0.0 || !(iX >= low)) return 0;  // also NaN
  const double t = (iX - low) / m_CellSize;
  // The comparison comes before the cast because converting a double beyond the int range is
  // undefined. Large and infinite coordinates therefore land in the last column.
  int column = t >= m_NbX ? m_NbX - 1 : static_cast<int>(t);
  // Agree with the bounds low + i * size exactly as GetColumnLow computes them.
  while (column > 0 && iX < GetColumnLow(column)) --column;
  while (column < m_NbX - 1 && iX >= GetColumnLow(column + 1)) ++column;
  return column;
}

int VELPolySpatialPartition2D::RowOf(double iY) const {
  const double low = m_Box.GetLow().y;
  if (m_CellSize <= 0.0 || !(iY >= low)) return 0;
  const double t = (iY - low) / m_CellSize;
  int row = t >= m_NbY ? m_NbY - 1 : static_cast<int>(t);
  while (row > 0 && iY < GetRowLow(row)) --row;
  while (row < m_NbY - 1 && iY >= GetRowLow(row + 1)) ++row;
  return row;
}

void VELPolySpatialPartition2D::GetCellOfPoint(const VELMathPoint2D& iPoint, int& oColumn, int& oRow) const {
  oColumn = ColumnOf(iPoint.x);
  oRow = RowOf(iPoint.y);
}

VELMathBox2D VELPolySpatialPartition2D::GetCellBox(int iColumn, int iRow) const {
  return VELMathBox2D(VELMathPoint2D(GetColumnLow(iColumn), GetRowLow(iRow)),
                      VELMathPoint2D(GetColumnLow(iColumn + 1), GetRowLow(iRow + 1)));
}

// The low and high ends are treated differently because a cell holds its low side. With cells of
// size 2 from 0, a box from 2 to 4 first gives columns 1 to 2; the low end then steps down to 0,
// whose closed rectangle ends at 2. The high end needs no step, as 4 already falls in column 2.
void VELPolySpatialPartition2D::GetCellRange(const VELMathBox2D& iBox, double iMargin, int& oColumnLow, int& oRowLow,
                                             int& oColumnHigh, int& oRowHigh) const {
  const double lowX = iBox.GetLow().x - iMargin, lowY = iBox.GetLow().y - iMargin;
  oColumnLow = ColumnOf(lowX);
  oRowLow = RowOf(lowY);
  // Cells are closed rectangles here: a box starting exactly on a cell bound also touches the
  // cell below that bound (which does not hold the bound as a point).
  if (oColumnLow > 0 && lowX == GetColumnLow(oColumnLow)) --oColumnLow;
  if (oRowLow > 0 && lowY == GetRowLow(oRowLow)) --oRowLow;
  oColumnHigh = ColumnOf(iBox.GetHigh().x + iMargin);
  oRowHigh = RowOf(iBox.GetHigh().y + iMargin);
}

namespace {

struct Rectangle {
  double LowX, LowY, HighX, HighY;
  std::array<VELMathPoint2D, 4> Corners() const {
    return {VELMathPoint2D(LowX, LowY), VELMathPoint2D(HighX, LowY), VELMathPoint2D(HighX, HighY),
            VELMathPoint2D(LowX, HighY)};
  }
};

// The comparisons include equality, so a segment whose box only meets the rectangle's side counts
// as overlapping.
bool BoxesOverlap(const Rectangle& iRect, const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  return std::max(iA.x, iB.x) >= iRect.LowX && std::min(iA.x, iB.x) <= iRect.HighX &&
         std::max(iA.y, iB.y) >= iRect.LowY && std::min(iA.y, iB.y) <= iRect.HighY;
}

// Every corner strictly on the side iSide of the line (a, b).
bool AreCornersStrictlyOnSide(const Rectangle& iRect, const VELMathPoint2D& iA, const VELMathPoint2D& iB, int iSide) {
  for (const VELMathPoint2D& corner : iRect.Corners()) {
    if (VELPolyExactOrientation2D(iA, iB, corner) != iSide) return false;
  }
  return true;
}

bool SegmentTouches(const Rectangle& iRect, const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  if (!BoxesOverlap(iRect, iA, iB)) return false;
  // A segment of length zero has no line to take sides of, and the box test above has already
  // settled whether the point lies in the rectangle.
  if (iA == iB) return true;
  // The line separates only if all four corners lie strictly on one side. A corner exactly on the
  // line has sign 0, which defeats both tests and counts as a touch.
  return !AreCornersStrictlyOnSide(iRect, iA, iB, 1) && !AreCornersStrictlyOnSide(iRect, iA, iB, -1);
}

// Closed counter-clockwise triangle against a closed rectangle whose box overlaps the triangle's:
// separated only along an edge normal (separating axes of two convex polygons).
bool TriangleTouches(const Rectangle& iRect, const std::array<VELMathPoint2D, 3>& iTriangle) {
  for (int i = 0; i < 3; ++i) {
    // In a counter-clockwise triangle the interior is to the left of each edge, so four corners
    // strictly to the right prove separation.
    if (AreCornersStrictlyOnSide(iRect, iTriangle[i], iTriangle[(i + 1) % 3], -1)) return false;
  }
  return true;
}

}  // namespace

// Collects the touched cells at once. The partition is held by reference and must outlive the
// iterator, as GetCellIndex reads it. A non-finite corner leaves the list empty, so the iterator
// is at its end from the start.
VELPolySpatialPartitionTrianglePixelIter2D::VELPolySpatialPartitionTrianglePixelIter2D(
    const VELPolySpatialPartition2D& iPartition, const VELMathPoint2D& iA, const VELMathPoint2D& iB,
    const VELMathPoint2D& iC, double iMargin)
    : m_Partition(iPartition) {
  for (const VELMathPoint2D* p : {&iA, &iB, &iC}) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) return;
  }
  const double margin = std::max(iMargin, 0.0);
  VELMathBox2D box(iA, iB);
  box.AddInside(iC);
  int columnLow = 0, rowLow = 0, columnHigh = 0, rowHigh = 0;
  iPartition.GetCellRange(box, margin, columnLow, rowLow, columnHigh, rowHigh);
  const int orientation = VELPolyExactOrientation2D(iA, iB, iC);
  std::array<VELMathPoint2D, 3> triangle = {iA, iB, iC};
  // TriangleTouches takes the right side of each edge as outside; swapping two corners turns a
  // clockwise triangle round without changing its shape.
  if (orientation < 0) std::swap(triangle[1], triangle[2]);
  for (int row = rowLow; row <= rowHigh; ++row) {
    for (int column = columnLow; column <= columnHigh; ++column) {
      const VELMathBox2D cell = iPartition.GetCellBox(column, row);
      // The cell is grown in place of the triangle. Its corners stay square, so near a corner a
      // triangle slightly farther than the margin can still be accepted.
      Rectangle rect{cell.GetLow().x - margin, cell.GetLow().y - margin, cell.GetHigh().x + margin,
                     cell.GetHigh().y + margin};
      // The outer cells reach beyond the grid's box (points there belong to them): stretch them
      // over the triangle's extent.
      if (column == 0) rect.LowX = std::min(rect.LowX, box.GetLow().x - margin);
      if (row == 0) rect.LowY = std::min(rect.LowY, box.GetLow().y - margin);
      // In a grid with one column and one row all four stretches apply, so the rectangle covers
      // the triangle's box and the cell is kept, even at cell size 0.
      if (column == iPartition.GetNbCellsX() - 1) rect.HighX = std::max(rect.HighX, box.GetHigh().x + margin);
      if (row == iPartition.GetNbCellsY() - 1) rect.HighY = std::max(rect.HighY, box.GetHigh().y + margin);
      // Covers the x and y axes of the separating-axis test, which TriangleTouches leaves out as
      // it checks edge normals only.
      const bool boxesMeet = box.GetHigh().x >= rect.LowX && box.GetLow().x <= rect.HighX &&
                             box.GetHigh().y >= rect.LowY && box.GetLow().y <= rect.HighY;
      bool touches = false;
      if (boxesMeet) {
        // Collinear corners enclose no interior, so the three segments are tested instead;
        // together they cover the shape whichever corner lies between the other two.
        touches = orientation != 0 ? TriangleTouches(rect, triangle)
                                   : SegmentTouches(rect, iA, iB) || SegmentTouches(rect, iB, iC) ||
                                         SegmentTouches(rect, iC, iA);
      }
      if (touches) m_Cells.push_back({column, row});
    }
  }
}
