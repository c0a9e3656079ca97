/*
 * Divides a 3D box into a regular grid and keeps one content pointer per cell, so that the
 * contents near a point can be found without scanning the whole grid. Init sets the box, counts,
 * widths and slots that the other methods rely on, so it has to succeed first. A point becomes one
 * clamped coordinate per axis, then a cell number with x varying fastest. A distance query turns
 * its reach into a block of cells and then discards those whose box is too far away.
 */
#include "spatial/VELPolyBaseSpatialPartitionOper.h"

#include <cmath>

#include "stream/VELLogLines.h"
#include "system/VELKIBErrorTypes.h"

namespace {

/// Largest number of cells of a grid.
constexpr long long kMaxCells = 1LL << 26;
/// Relative widening of the reach of a query: larger than its rounding by far.
constexpr double kReachSlack = 1e-9;

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

}  // namespace

int VELPolyBaseSpatialPartitionOper::Init(const VELMathBox& iBox, int iNbCellsX, int iNbCellsY, int iNbCellsZ) {
  // The old grid is dropped before the input is checked, so a refused call leaves no cells.
  // Clearing the slots does not delete the contents they point to.
  m_Slots.clear();
  m_Counts[0] = m_Counts[1] = m_Counts[2] = 0;
  const bool finite = !iBox.IsEmpty() && IsFinite(iBox.GetLow()) && IsFinite(iBox.GetHigh());
  const bool positive = iNbCellsX > 0 && iNbCellsY > 0 && iNbCellsZ > 0 &&
                        static_cast<long long>(iNbCellsX) * iNbCellsY * iNbCellsZ <= kMaxCells;
  if (!finite || !positive) {
    VEL_LOG_ERROR("eKIBInvalidInput: partition box " << (iBox.IsEmpty() ? "empty" : (finite ? "finite" : "not finite"))
                                                     << ", cells " << iNbCellsX << " x " << iNbCellsY << " x "
                                                     << iNbCellsZ);
    return eKIBInvalidInput;
  }
  m_Box = iBox;
  m_Counts[0] = iNbCellsX;
  m_Counts[1] = iNbCellsY;
  m_Counts[2] = iNbCellsZ;
  for (int axis = 0; axis < 3; ++axis) {
    m_Widths[axis] = (iBox.GetHigh()[axis] - iBox.GetLow()[axis]) / m_Counts[axis];
    // A positive width also keeps the division in ClampedCoordinate defined.
    if (!(m_Widths[axis] > 0.0)) m_Widths[axis] = 1.0;  // a flat box: one layer of cells holds all
  }
  m_Slots.assign(static_cast<std::size_t>(iNbCellsX) * iNbCellsY * iNbCellsZ, nullptr);
  return eKIBNoError;
}

int VELPolyBaseSpatialPartitionOper::ClampedCoordinate(double iValue, int iAxis) const {
  const double cell = std::floor((iValue - m_Box.GetLow()[iAxis]) / m_Widths[iAxis]);
  // Values below the box, and NaN, go to cell 0; values at or past the high face go to the last
  // cell. With low 0, width 2.5 and 4 cells, 10 gives 4 and is brought back to 3. The comparison
  // is made in double, before the cast, so far values cannot overflow the int.
  if (!(cell >= 0.0)) return 0;
  return cell >= m_Counts[iAxis] ? m_Counts[iAxis] - 1 : static_cast<int>(cell);
}

int VELPolyBaseSpatialPartitionOper::GetClampedCellIndex(const VELMathPoint& iPoint) const {
  if (!IsInitialized() || !IsFinite(iPoint)) return -1;
  return GetCellNumber(ClampedCoordinate(iPoint.x, 0), ClampedCoordinate(iPoint.y, 1), ClampedCoordinate(iPoint.z, 2));
}

int VELPolyBaseSpatialPartitionOper::GetCellIndex(const VELMathPoint& iPoint) const {
  if (!IsInitialized() || !IsFinite(iPoint)) return -1;
  // Points outside are refused here, whereas GetClampedCellIndex moves them to a border cell. The
  // high face counts as inside and falls in the last cell through the clamp.
  for (int axis = 0; axis < 3; ++axis)
    if (iPoint[axis] < m_Box.GetLow()[axis] || iPoint[axis] > m_Box.GetHigh()[axis]) return -1;
  return GetClampedCellIndex(iPoint);
}

VELMathBox VELPolyBaseSpatialPartitionOper::GetCellBox(int iCell) const {
  if (iCell < 0 || iCell >= GetNbCells()) return VELMathBox();
  // Undoes the cell numbering: with 4 x 3 cells per layer, cell 17 is x = 1, y = 1, z = 1, since 1
  // + 4 * (1 + 3 * 1) = 17.
  const int index[3] = {iCell % m_Counts[0], (iCell / m_Counts[0]) % m_Counts[1], iCell / (m_Counts[0] * m_Counts[1])};
  VELMathPoint low, high;
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = m_Box.GetLow()[axis] + index[axis] * m_Widths[axis];
    // The last cell ends on the box's own high face, not on a rounded multiple of the width. On a
    // flat axis with several layers, low can pass that face, and the max keeps the cell box from
    // being inverted.
    high[axis] = index[axis] + 1 == m_Counts[axis] ? std::max(m_Box.GetHigh()[axis], low[axis])
                                                   : m_Box.GetLow()[axis] + (index[axis] + 1) * m_Widths[axis];
  }
  return VELMathBox(low, high);
}

bool VELPolyBaseSpatialPartitionOper::SetCell(int iCell, VELPolySpatialPartitionCell* iContent) {
  if (iCell < 0 || iCell >= GetNbCells()) return false;
  // The previous pointer is overwritten without being deleted; null empties the cell.
  m_Slots[iCell] = iContent;
  return true;
}

bool VELPolyBaseSpatialPartitionOper::GetCellRange(const VELMathPoint& iPoint, double iReach, int oLow[3],
                                                   int oHigh[3]) const {
  if (!IsInitialized() || !IsFinite(iPoint) || !(iReach >= 0.0) || !std::isfinite(iReach)) return false;
  // Widening keeps rounding from losing a cell at the edge of the reach. With width 2.5, 4 cells
  // from 0, point 4 and reach 2, the range is cells 0 to 2. A point outside the box still gets
  // border cells.
  const double reach = iReach * (1.0 + kReachSlack);
  for (int axis = 0; axis < 3; ++axis) {
    oLow[axis] = ClampedCoordinate(iPoint[axis] - reach, axis);
    oHigh[axis] = ClampedCoordinate(iPoint[axis] + reach, axis);
  }
  return true;
}

void VELPolyBaseSpatialPartitionOper::GetCellsNear(const VELMathPoint& iPoint, double iDistance,
                                                   std::vector<VELPolySpatialPartitionCell*>& oCells) const {
  oCells.clear();
  int low[3], high[3];
  if (!GetCellRange(iPoint, iDistance, low, high)) return;
  // The squared distance takes twice the slack, because (1 + s) squared is about 1 + 2s.
  const double bound = iDistance * iDistance * (1.0 + 2 * kReachSlack);
  for (int z = low[2]; z <= high[2]; ++z)
    for (int y = low[1]; y <= high[1]; ++y)
      for (int x = low[0]; x <= high[0]; ++x) {
        const int cell = GetCellNumber(x, y, z);
        VELPolySpatialPartitionCell* content = m_Slots[cell];
        if (!content || !IsCellToVisit(*content)) continue;
        // The gap between the point and the cell's box (zero inside), compared widened.
        const VELMathBox box = GetCellBox(cell);
        double gap = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
          const double d = std::max({box.GetLow()[axis] - iPoint[axis], iPoint[axis] - box.GetHigh()[axis], 0.0});
          gap += d * d;
        }
        // The block has corners beyond the distance: gaps of 2 along two axes sum to 8, over the
        // 6.25 of a distance of 2.5, so that cell is dropped. A content stored in several cells is
        // listed once per cell that passes.
        if (gap <= bound) oCells.push_back(content);
      }
}

void VELPolyBaseSpatialPartitionOper::PrintCell(int iCell) const {
  const VELMathBox box = GetCellBox(iCell);
  // The max with 1 keeps the divisions defined when the counts are zero, as after a refused Init.
  VEL_LOG_INFO("partition cell " << iCell << " (" << iCell % std::max(1, m_Counts[0]) << ", "
                                 << (iCell / std::max(1, m_Counts[0])) % std::max(1, m_Counts[1]) << ", "
                                 << iCell / std::max(1, m_Counts[0] * m_Counts[1]) << ") box (" << box.GetLow().x << ", "
                                 << box.GetLow().y << ", " << box.GetLow().z << ") - (" << box.GetHigh().x << ", "
                                 << box.GetHigh().y << ", " << box.GetHigh().z << ")"
                                 << (GetCell(iCell) ? "" : " empty"));
}
