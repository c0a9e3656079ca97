#pragma once
/// A regular grid of square cells over a 2D box, for acceleration structures: the grid only
/// narrows down which items to look at, so a result built with it never depends on its cell
/// count.
///
/// VELPolySpatialPartition2D(box, cells, tolerance): the box is cut along its longer side into
/// `cells` square cells (at least 1; the shorter side gets as many as it needs to be covered, at
/// least 1). Cell (i, j) is column i (from low x) and row j (from low y); its index is
/// j * GetNbCellsX() + i. Cell bounds are low + i * size (computed once, the same everywhere), a
/// cell holds its low sides, and a point outside the box is clamped to the nearest cell. The
/// tolerance is the default margin of the queries: an item covers the cells within that
/// distance of it. An empty or non-finite box gives a grid of one cell of size 0.
///
/// VELPolySpatialPartitionTrianglePixelIter2D walks the cells that a triangle (closed, grown by
/// a margin) touches, row by row from low y, in increasing column within a row. The test is
/// exact for margin 0 (exact predicates against the cell rectangles, bounds included): two
/// triangles that share no cell neither overlap nor touch. A degenerate triangle (collinear
/// points) covers the cells its segments touch.
///
/// Thread-safety: a partition is constant after construction; iterators are per thread.
#include <vector>

#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"

class VELPolySpatialPartition2D {
public:
  VELPolySpatialPartition2D(const VELMathBox2D& iBox, unsigned int iNbCells, double iTolerance);

  const VELMathBox2D& GetBox() const { return m_Box; }
  double GetTolerance() const { return m_Tolerance; }
  double GetCellSize() const { return m_CellSize; }
  int GetNbCellsX() const { return m_NbX; }
  int GetNbCellsY() const { return m_NbY; }
  int GetNbCells() const { return m_NbX * m_NbY; }
  int GetCellIndex(int iColumn, int iRow) const { return iRow * m_NbX + iColumn; }

  /// Column and row of the cell holding the point (clamped to the grid).
  void GetCellOfPoint(const VELMathPoint2D& iPoint, int& oColumn, int& oRow) const;
  /// Low and high bounds of a column / a row.
  double GetColumnLow(int iColumn) const { return m_Box.GetLow().x + iColumn * m_CellSize; }
  double GetRowLow(int iRow) const { return m_Box.GetLow().y + iRow * m_CellSize; }
  /// The closed rectangle of a cell.
  VELMathBox2D GetCellBox(int iColumn, int iRow) const;
  /// The columns and rows of the cells whose closed rectangles the box, grown by iMargin, touches
  /// (clamped): a box that starts exactly on a cell bound also gets the cell below that bound.
  void GetCellRange(const VELMathBox2D& iBox, double iMargin, int& oColumnLow, int& oRowLow, int& oColumnHigh,
                    int& oRowHigh) const;

private:
  int ColumnOf(double iX) const;
  int RowOf(double iY) const;
  VELMathBox2D m_Box;
  double m_Tolerance = 0.0;
  double m_CellSize = 0.0;
  int m_NbX = 1;
  int m_NbY = 1;
};

class VELPolySpatialPartitionTrianglePixelIter2D {
public:
  VELPolySpatialPartitionTrianglePixelIter2D(const VELPolySpatialPartition2D& iPartition, const VELMathPoint2D& iA,
                                             const VELMathPoint2D& iB, const VELMathPoint2D& iC, double iMargin = 0.0);

  /// Back to the first touched cell.
  void Reset() { m_Position = 0; }
  bool IsAtEnd() const { return m_Position >= m_Cells.size(); }
  void Next() { ++m_Position; }
  int GetColumn() const { return m_Cells[m_Position].Column; }
  int GetRow() const { return m_Cells[m_Position].Row; }
  int GetCellIndex() const { return m_Partition.GetCellIndex(GetColumn(), GetRow()); }
  /// Number of touched cells.
  int GetNbCells() const { return static_cast<int>(m_Cells.size()); }

private:
  struct Cell {
    int Column;
    int Row;
  };
  const VELPolySpatialPartition2D& m_Partition;
  std::vector<Cell> m_Cells;
  std::size_t m_Position = 0;
};
