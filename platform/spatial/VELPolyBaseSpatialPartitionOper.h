#pragma once
/// The 3D grid base of the spatial partitions: a box cut into nx x ny x nz equal cells, the cell
/// of a point, the cells near a point, and one slot per cell for a cell object that a derived
/// partition creates and owns (the vertex partition, the callers' point pools).
///
/// Grid (Init): cells numbered x fastest, then y, then z. A flat box (zero extent on an axis)
///   gets cells of width 1 on that axis, so one layer holds every point.
/// Preconditions (Init): a non-empty box with finite corners, nx, ny, nz > 0 with at most 2^26
///   cells; otherwise eKIBInvalidInput and one error line (the grid stays empty: no cell).
/// Cell of a point: `GetCellIndex` gives the cell holding a point of the box (a point on a shared
///   cell face belongs to the upper cell; on the box's upper face, to the last cell) and -1
///   outside the box or for a non-finite point; `GetClampedCellIndex` sends a point outside the box
///   to the nearest border cell.
/// Cells near a point: `GetCellsNear` lists the slots' cells (non-null ones), in ascending cell
///   number, of every cell whose box lies within the distance of the point: a superset of the
///   cells holding a point within that distance (cell boxes are widened by a relative 1e-9 so
///   that rounding loses none). Cells that `IsCellToVisit` refuses are left out (every cell by
///   default).
/// Ownership: the slots only point at cells; the derived partition creates and deletes them.
/// Printing: `PrintCell` writes one information line with the cell's number, its (i, j, k) and
///   its box; a derived partition may say more.
/// Thread-safety: Init and SetCell need exclusive access; the const queries may run on many
///   threads at once.
#include <vector>

#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"

/// What a slot of the grid points at; derived partitions derive their cells from it.
class VELPolySpatialPartitionCell {
public:
  virtual ~VELPolySpatialPartitionCell() = default;
};

class VELPolyBaseSpatialPartitionOper {
public:
  VELPolyBaseSpatialPartitionOper() = default;
  virtual ~VELPolyBaseSpatialPartitionOper() = default;

  /// eKIBNoError, or eKIBInvalidInput (see the preconditions).
  int Init(const VELMathBox& iBox, int iNbCellsX, int iNbCellsY, int iNbCellsZ);
  bool IsInitialized() const { return !m_Slots.empty(); }
  const VELMathBox& GetBox() const { return m_Box; }
  int GetNbCells(int iAxis) const { return m_Counts[iAxis]; }
  int GetNbCells() const { return static_cast<int>(m_Slots.size()); }

  int GetCellIndex(const VELMathPoint& iPoint) const;
  int GetClampedCellIndex(const VELMathPoint& iPoint) const;
  int GetCellNumber(int iX, int iY, int iZ) const { return (iZ * m_Counts[1] + iY) * m_Counts[0] + iX; }
  /// The box of a cell.
  VELMathBox GetCellBox(int iCell) const;

  VELPolySpatialPartitionCell* GetCell(int iCell) const {
    return iCell >= 0 && iCell < GetNbCells() ? m_Slots[iCell] : nullptr;
  }
  /// Points the slot at a cell (null empties it); false for a cell number outside the grid.
  bool SetCell(int iCell, VELPolySpatialPartitionCell* iContent);

  void GetCellsNear(const VELMathPoint& iPoint, double iDistance, std::vector<VELPolySpatialPartitionCell*>& oCells) const;
  /// The cell numbers x, y and z (inclusive ranges, clamped to the grid) that a box of half-width
  /// iReach around the point touches; false when the grid is empty or the input not finite.
  bool GetCellRange(const VELMathPoint& iPoint, double iReach, int oLow[3], int oHigh[3]) const;

  /// The query of GetCellsNear: whether a non-null cell is listed.
  virtual bool IsCellToVisit(const VELPolySpatialPartitionCell& /*iCell*/) const { return true; }
  virtual void PrintCell(int iCell) const;

protected:
  /// The cell coordinate of a value on an axis, clamped to the grid.
  int ClampedCoordinate(double iValue, int iAxis) const;

private:
  VELMathBox m_Box;
  int m_Counts[3] = {0, 0, 0};
  double m_Widths[3] = {0.0, 0.0, 0.0};
  std::vector<VELPolySpatialPartitionCell*> m_Slots;
};
