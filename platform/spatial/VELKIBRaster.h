#pragma once
/// A regular pixel grid over a 2D box (the build tray seen from above), and the conservative
/// rasterisation of triangles and points onto it.
///
/// Units/frame: those of the caller's 2D points (mm in the build-plate frame for the tray).
/// Pixels: nx columns of width dx from low x and ny rows of height dy from low y; the pixel of
///   row r and column c covers [lx + c dx, lx + (c + 1) dx] x [ly + r dy, ly + (r + 1) dy] and
///   is numbered r * nx + c.
/// Tolerance (Init / constructor): iMargin widens every pixel by that much on each side when a
///   triangle or a point is tested against it, in the points' unit; valid range [0, +inf).
///   The effective margin is never below a few units of rounding of the grid's coordinates, so
///   that the answers stay conservative when the margin is 0.
/// Triangles (GetPixelsImpactedByTriangle): every pixel that the closed triangle meets (each
///   pixel widened by the margin) is listed; so no point of the triangle lies in a pixel that is
///   not listed. Pixels beyond the grid are dropped (the grid does not grow). Touched rows are
///   contiguous and so are the touched columns of a row, because a triangle is convex: the answer
///   is a row range and one column span per row. Degenerate triangles (a segment, a point) are
///   rasterised as the segment or the point.
/// Points (GetPixelImpactedByVertex): the pixel containing the point; a point on a border
///   between pixels goes to the pixel above / to the right; a point within the margin outside the
///   grid goes to the nearest border pixel; farther, or not finite, -1.
/// Preconditions (Init): a non-empty box (the box form), finite corner, finite dx, dy > 0,
///   nx, ny > 0 with nx * ny within int,
///   finite margin >= 0; otherwise Init returns eKIBInvalidInput, writes one error line and the
///   raster is left empty (every triangle touches 0 pixels, every point gives -1).
/// Outputs: see each function; a raster that was never initialised is empty.
/// Ownership: the row-span array handed out by GetPixelsImpactedByTriangle belongs to the raster
///   machinery of the calling thread and stays valid until that thread's next call on any raster.
/// Thread-safety: after Init, every const query may run on any number of threads at once (the
///   span array is per thread). Init needs exclusive access.
/// Cost: O(rows touched) per triangle; O(1) per point; memory O(ny) per thread for the spans.
#include <vector>

#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"
#include "system/VELKIBErrorTypes.h"

class VELKIBRaster {
public:
  VELKIBRaster() = default;
  /// The same as a default raster followed by Init with the arguments (a failure leaves it empty
  /// and writes the error line).
  VELKIBRaster(double iLowX, double iLowY, double iCellWidthX, double iCellWidthY, int iNbCellsX, int iNbCellsY,
               double iMargin);

  /// Sets the grid (see the file comment); 0 or eKIBInvalidInput.
  int Init(double iLowX, double iLowY, double iCellWidthX, double iCellWidthY, int iNbCellsX, int iNbCellsY,
           double iMargin);
  /// The grid of iNbCellsX x iNbCellsY pixels covering the box exactly (cell widths: the box's
  /// sizes divided by the counts); an empty or flat box is refused like a zero cell width.
  int Init(const VELMathBox2D& iBox, int iNbCellsX, int iNbCellsY, double iMargin);

  bool IsEmpty() const { return m_NbCellsX == 0; }
  int GetNbCellsX() const { return m_NbCellsX; }
  int GetNbCellsY() const { return m_NbCellsY; }
  double GetMargin() const { return m_Margin; }

  /// The pixels the triangle (iA, iB, iC) touches: returns their number (0 when it touches none,
  /// -1 with one error line when a coordinate is not finite). oRowRange receives the first and
  /// last touched row (left as handed in when none is touched); oRowSpans points at an array in
  /// which the ints 2r and 2r + 1 are the first and last touched column of row r, for the rows of
  /// oRowRange (the other entries are unspecified).
  int GetPixelsImpactedByTriangle(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC,
                                  int oRowRange[2], int*& oRowSpans) const;
  /// The same, with the spans written into the caller's vector (resized to 2 ny).
  int GetPixelsImpactedByTriangle(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC,
                                  int oRowRange[2], std::vector<int>& oRowSpans) const;

  /// The number of the pixel containing the point, or -1 (see the file comment).
  int GetPixelImpactedByVertex(const VELMathPoint2D& iPoint) const;

private:
  /// The column or row index of a coordinate, clamped to [-1, iCount] (so that far values do not
  /// overflow an int).
  static int CellIndex(double iCoordinate, double iLow, double iWidth, int iCount);
  int Rasterize(const VELMathPoint2D iCorners[3], int oRowRange[2], int* oRowSpans) const;

  double m_LowX = 0.0, m_LowY = 0.0;
  double m_CellWidthX = 0.0, m_CellWidthY = 0.0;
  int m_NbCellsX = 0, m_NbCellsY = 0;
  double m_Margin = 0.0;  ///< the effective margin (the given one, at least the rounding slack)
};
