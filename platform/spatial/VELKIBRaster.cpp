// The raster of the tray. A triangle is rasterised row by row: the triangle is clipped to the
// row's slab (widened by the margin), and the x extent of the clipped polygon, widened by the
// margin too, gives the row's column span. The clipping interpolates in double; the effective
// margin adds a slack of a few rounding units of the largest coordinate involved, so the rule
// stays conservative: a pixel is dropped only when the triangle lies farther from it than that.
#include "spatial/VELKIBRaster.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "stream/VELLogLines.h"

namespace {

/// Rounding slack in units of the largest magnitude: the interpolation of an edge against a
/// horizontal line costs a few roundings; 64 leaves a wide safety factor.
constexpr double kRoundingUnits = 64.0 * DBL_EPSILON;

bool IsFinite(const VELMathPoint2D& iPoint) { return std::isfinite(iPoint.x) && std::isfinite(iPoint.y); }

/// Keeps the part of the convex polygon ioPolygon where sign * (y - iLimit) <= 0.
void ClipAgainstHorizontal(std::vector<VELMathPoint2D>& ioPolygon, double iLimit, double iSign) {
  // One pass of convex clipping: the edges p to q are walked in a ring, and the corners on the
  // kept side are copied along with the crossing points. An empty polygon stays empty.
  std::vector<VELMathPoint2D> kept;
  const std::size_t n = ioPolygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const VELMathPoint2D& p = ioPolygon[i];
    const VELMathPoint2D& q = ioPolygon[(i + 1) % n];
    const double dp = iSign * (p.y - iLimit), dq = iSign * (q.y - iLimit);
    if (dp <= 0.0) kept.push_back(p);
    // Both tests are strict, so a corner lying exactly on the limit is kept once by the line above
    // and adds no crossing point. Opposite signs also keep dp - dq away from zero: dp = -1 and dq
    // = 3 give t = 0.25.
    if ((dp < 0.0 && dq > 0.0) || (dp > 0.0 && dq < 0.0)) {
      const double t = dp / (dp - dq);
      // The crossing takes iLimit itself as its y rather than an interpolated value, so rounding
      // cannot move it off the line.
      kept.push_back({p.x + t * (q.x - p.x), iLimit});
    }
  }
  ioPolygon.swap(kept);
}

// One buffer per thread, shared by all rasters used on that thread. The pointer form of
// GetPixelsImpactedByTriangle refills it and may reallocate it, which ends the life of the pointer
// handed out before. The vector form leaves it alone.
std::vector<int>& ThreadSpans() {
  thread_local std::vector<int> spans;
  return spans;
}

}  // namespace

VELKIBRaster::VELKIBRaster(double iLowX, double iLowY, double iCellWidthX, double iCellWidthY, int iNbCellsX,
                           int iNbCellsY, double iMargin) {
  // The return code is dropped here, so a caller of this constructor learns of a refusal through
  // IsEmpty.
  Init(iLowX, iLowY, iCellWidthX, iCellWidthY, iNbCellsX, iNbCellsY, iMargin);
}

int VELKIBRaster::Init(double iLowX, double iLowY, double iCellWidthX, double iCellWidthY, int iNbCellsX,
                       int iNbCellsY, double iMargin) {
  // The counts are zeroed before any check, so a refused call also empties a raster that was valid
  // before.
  m_NbCellsX = m_NbCellsY = 0;
  const bool finite = std::isfinite(iLowX) && std::isfinite(iLowY) && std::isfinite(iCellWidthX) &&
                      std::isfinite(iCellWidthY) && std::isfinite(iMargin);
  const bool positive = finite && iCellWidthX > 0.0 && iCellWidthY > 0.0 && iNbCellsX > 0 && iNbCellsY > 0 &&
                        iMargin >= 0.0;
  // The product is formed in long long because pixel numbers and the pixel count of a triangle are
  // ints. The far corner is tested too, since a finite low and a finite width can still overflow
  // once multiplied by the count.
  const bool fits = positive && static_cast<long long>(iNbCellsX) * iNbCellsY <= INT_MAX &&
                    std::isfinite(iLowX + iCellWidthX * iNbCellsX) && std::isfinite(iLowY + iCellWidthY * iNbCellsY);
  if (!fits) {
    VEL_LOG_ERROR("eKIBInvalidInput: raster low (" << iLowX << ", " << iLowY << "), cell (" << iCellWidthX << ", "
                                                   << iCellWidthY << "), cells (" << iNbCellsX << ", " << iNbCellsY
                                                   << "), margin " << iMargin);
    return eKIBInvalidInput;
  }
  m_LowX = iLowX;
  m_LowY = iLowY;
  m_CellWidthX = iCellWidthX;
  m_CellWidthY = iCellWidthY;
  m_NbCellsX = iNbCellsX;
  m_NbCellsY = iNbCellsY;
  const double extent = std::max({std::fabs(iLowX), std::fabs(iLowY), std::fabs(iLowX + iCellWidthX * iNbCellsX),
                                  std::fabs(iLowY + iCellWidthY * iNbCellsY)});
  // The slack grows with the largest corner coordinate: for an extent of 300 it is about 4.3e-12,
  // added on top of the given margin.
  m_Margin = iMargin + kRoundingUnits * extent;
  return eKIBNoError;
}

int VELKIBRaster::Init(const VELMathBox2D& iBox, int iNbCellsX, int iNbCellsY, double iMargin) {
  // The counts are checked here because the sizes are divided by them below. A flat box passes
  // this test, gives a zero width and is then refused by the other Init.
  if (iBox.IsEmpty() || iNbCellsX <= 0 || iNbCellsY <= 0) {
    m_NbCellsX = m_NbCellsY = 0;
    VEL_LOG_ERROR("eKIBInvalidInput: raster over " << (iBox.IsEmpty() ? "an empty box" : "a box") << " with cells ("
                                                   << iNbCellsX << ", " << iNbCellsY << ")");
    return eKIBInvalidInput;
  }
  const VELMathVector2D size = iBox.GetSize();
  return Init(iBox.GetLow().x, iBox.GetLow().y, size.x / iNbCellsX, size.y / iNbCellsY, iNbCellsX, iNbCellsY, iMargin);
}

int VELKIBRaster::CellIndex(double iCoordinate, double iLow, double iWidth, int iCount) {
  const double cell = std::floor((iCoordinate - iLow) / iWidth);
  // The negated comparison sends NaN to -1 along with the negative values. With low 10, width 2
  // and 5 cells, 13 gives 1, 9.5 gives -1, and 20, the upper border itself, gives 5, which callers
  // must clamp or reject.
  if (!(cell >= 0.0)) return -1;
  if (cell >= static_cast<double>(iCount)) return iCount;
  return static_cast<int>(cell);
}

int VELKIBRaster::GetPixelsImpactedByTriangle(const VELMathPoint2D& iA, const VELMathPoint2D& iB,
                                              const VELMathPoint2D& iC, int oRowRange[2], int*& oRowSpans) const {
  std::vector<int>& spans = ThreadSpans();
  // The two extra ints keep data() on real storage when the raster has no rows. Rows left
  // untouched hold 0, 0, which reads like a span over column 0, so only rows inside oRowRange
  // carry meaning.
  spans.assign(2 * static_cast<std::size_t>(m_NbCellsY) + 2, 0);
  oRowSpans = spans.data();
  const VELMathPoint2D corners[3] = {iA, iB, iC};
  return Rasterize(corners, oRowRange, oRowSpans);
}

int VELKIBRaster::GetPixelsImpactedByTriangle(const VELMathPoint2D& iA, const VELMathPoint2D& iB,
                                              const VELMathPoint2D& iC, int oRowRange[2],
                                              std::vector<int>& oRowSpans) const {
  oRowSpans.assign(2 * static_cast<std::size_t>(m_NbCellsY) + 2, 0);
  const VELMathPoint2D corners[3] = {iA, iB, iC};
  return Rasterize(corners, oRowRange, oRowSpans.data());
}

int VELKIBRaster::Rasterize(const VELMathPoint2D iCorners[3], int oRowRange[2], int* oRowSpans) const {
  if (!IsFinite(iCorners[0]) || !IsFinite(iCorners[1]) || !IsFinite(iCorners[2])) {
    VEL_LOG_ERROR("eKIBInvalidInput: triangle with a coordinate that is not finite");
    return -1;
  }
  // This comes after the finiteness test, so an empty raster still answers -1 for a corner that is
  // not finite.
  if (IsEmpty()) return 0;
  double magnitude = 0.0, minY = iCorners[0].y, maxY = iCorners[0].y;
  for (int k = 0; k < 3; ++k) {
    magnitude = std::max({magnitude, std::fabs(iCorners[k].x), std::fabs(iCorners[k].y)});
    minY = std::min(minY, iCorners[k].y);
    maxY = std::max(maxY, iCorners[k].y);
  }
  // Corners may lie far outside the grid, where interpolation rounds in proportion to their own
  // size, so the triangle's magnitude adds its own slack to that of the grid.
  const double margin = m_Margin + kRoundingUnits * magnitude;
  // A triangle wholly below the grid gets lastRow = -1 and one wholly above gets firstRow =
  // m_NbCellsY. In both cases the loop does not run and oRowRange is left as it was.
  const int firstRow = std::max(0, CellIndex(minY - margin, m_LowY, m_CellWidthY, m_NbCellsY));
  const int lastRow = std::min(m_NbCellsY - 1, CellIndex(maxY + margin, m_LowY, m_CellWidthY, m_NbCellsY));
  int count = 0;
  std::vector<VELMathPoint2D> polygon;
  for (int row = firstRow; row <= lastRow; ++row) {
    // Each row restarts from the whole triangle, because the two clips overwrite the polygon.
    polygon.assign(iCorners, iCorners + 3);
    const double bottom = m_LowY + row * m_CellWidthY - margin;
    const double top = m_LowY + (row + 1) * m_CellWidthY + margin;
    // Sign -1 keeps y >= bottom and sign +1 keeps y <= top. For the triangle (0, 0), (4, 0), (0,
    // 4) on unit cells from 0, row 1 leaves about (3, 1), (2, 2), (0, 2), (0, 1), so x runs from 0
    // to 3 and the span is columns 0 to 3.
    ClipAgainstHorizontal(polygon, bottom, -1.0);
    ClipAgainstHorizontal(polygon, top, 1.0);
    if (polygon.empty()) continue;
    double minX = polygon[0].x, maxX = polygon[0].x;
    for (const VELMathPoint2D& p : polygon) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
    }
    const int firstColumn = std::max(0, CellIndex(minX - margin, m_LowX, m_CellWidthX, m_NbCellsX));
    const int lastColumn = std::min(m_NbCellsX - 1, CellIndex(maxX + margin, m_LowX, m_CellWidthX, m_NbCellsX));
    if (firstColumn > lastColumn) continue;
    // A touched row adds at least one pixel, so a zero count marks the first touched row.
    if (count == 0) oRowRange[0] = row;
    oRowRange[1] = row;
    oRowSpans[2 * row] = firstColumn;
    oRowSpans[2 * row + 1] = lastColumn;
    count += lastColumn - firstColumn + 1;
  }
  return count;
}

int VELKIBRaster::GetPixelImpactedByVertex(const VELMathPoint2D& iPoint) const {
  if (IsEmpty() || !IsFinite(iPoint)) return -1;
  auto index = [this](double iCoordinate, double iLow, double iWidth, int iCount) {
    int cell = CellIndex(iCoordinate, iLow, iWidth, iCount);
    // CellIndex knows nothing of the margin, so points just outside are pulled back here. With 10
    // unit cells from 0 and a margin of 0.1, 10.05 goes to cell 9 and 10.2 is refused; the upper
    // border 10 also goes to cell 9.
    if (cell == -1 && iCoordinate >= iLow - m_Margin) cell = 0;
    if (cell == iCount && iCoordinate <= iLow + iWidth * iCount + m_Margin) cell = iCount - 1;
    return (cell < 0 || cell >= iCount) ? -1 : cell;
  };
  const int column = index(iPoint.x, m_LowX, m_CellWidthX, m_NbCellsX);
  const int row = index(iPoint.y, m_LowY, m_CellWidthY, m_NbCellsY);
  if (column < 0 || row < 0) return -1;
  return row * m_NbCellsX + column;
}
