#pragma once
/// A watertight wrapping mesh of a body at a given cell size, on a sparse voxel grid (OpenVDB):
/// the body's triangles become a distance field sampled at the cell centres of the grid, and the
/// surface at a distance of 0.75 cell from them (the body dilated by about one cell) becomes the
/// wrapping mesh.
///
/// Use: `New(name, configuration)`, `SetNbThreads`, `SetBox` (the box and the cell count per
/// axis), `SetOption(1)`, `SetBody(body, transformation)`, then `Compute(mesh)`.
///
/// Steps:
///  1. every triangle of every face of the body (placed by the transformation, when given) in
///     the box's frame (coordinates relative to its low corner, so that far-off bodies keep
///     their precision in the grid's single-precision arithmetic);
///  2. the cell size: the largest of the box's side / count on the three axes. When the box
///     holds more cells of that size than the cap (GetMaxNbCells, 2^27 by default: a 512^3
///     grid), the size is enlarged until it holds at most the cap, and one warning line gives
///     the size asked and the size used (GetCellSizeUsed);
///  3. the unsigned distance to the triangles in a band of 2 cells around them (exact up to the cell beyond the level surface) (OpenVDB's
///     meshToUnsignedDistanceField), and its level surface at 0.75 cell (volumeToMesh, no
///     adaptivity); quads are split along their shorter diagonal (the first on a tie). Gaps in
///     the body narrower than 1.5 cells are closed, and every result vertex lies about 0.75 cell
///     from the body (measured: 0.4 to 1 cell on boxes at a tenth of their size, up to 1.3 cells
///     in concave corners, where the grid's vertex is the mean of the level's crossings);
///  4. option 1 (the wrap): of the result's closed shells, those that bound a cavity (negative
///     enclosed volume: the inner walls of a solid more than 1.5 cells thick) are dropped, so
///     the result is the outside of the body; option 0 keeps every shell;
///  5. the mesh in a canonical order (vertices sorted by position, triangles by their vertices
///     from the smallest), so the result is the same whatever the thread count or the order in
///     which the grid was filled; then it must pass VELPolyMeshValidity (closed, oriented
///     outward, no degenerate triangle, no self-intersection).
/// The result is appended to the given mesh (vertex ids continue after its own).
/// Threads: OpenVDB runs in a task arena of SetNbThreads threads (1 when 0 or less).
/// Results of `Compute`: S_OK; E_INVALIDARG (one error line) without a body, for a box that is
///   empty, inverted or not finite, a cell count below 1, a non-finite coordinate, or a body
///   without a triangle; E_FAIL (one error line, mesh untouched) when OpenVDB fails, when nothing
///   is left, when the result is not a valid closed surface, when memory runs out, or on the failure seam
///   "VELPolyVoxelConvexHull::Compute".
/// Units: the body's length unit. Ownership: the body is borrowed (kept alive by a reference)
///   until the next SetBody; the configuration is not used.
/// Thread-safety: one hull, one caller thread. Cost: about the surface area over the cell area
///   times the band, in time and memory (sparse grid), plus O(n) for the n input triangles.
#include <memory>
#include <string>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "mesh/VELIPolyMesh.h"
#include "stream/VELSoftwareConfiguration.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyVoxelConvexHull {
public:
  /// A new hull; the name (may be null) only labels its log lines.
  static std::unique_ptr<VELPolyVoxelConvexHull> New(const char* iName = nullptr,
                                                     VELSoftwareConfiguration* iConfiguration = nullptr);

  void SetNbThreads(int iNbThreads) { m_NbThreads = iNbThreads; }
  void SetBox(double iXLow, double iXHigh, double iYLow, double iYHigh, double iZLow, double iZHigh, int iNbX,
              int iNbY, int iNbZ);
  /// 1: keep only the outside (fill cavities); 0: keep every shell.
  void SetOption(int iOption) { m_Option = iOption; }
  void SetBody(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr);
  /// The cap on the box's cell count (a value below 1 restores the default).
  void SetMaxNbCells(double iMaxNbCells);
  double GetMaxNbCells() const { return m_MaxNbCells; }

  HRESULT Compute(VELIPolyMesh& ioMesh);
  /// The cell size the last Compute used (0 before).
  double GetCellSizeUsed() const { return m_CellSizeUsed; }

  static constexpr double eDefaultMaxNbCells = 134217728.0;  // 2^27

private:
  VELPolyVoxelConvexHull() = default;
  HRESULT Wrap(VELIPolyMesh& ioMesh);

  std::string m_Name;
  int m_NbThreads = 1;
  double m_Box[6] = {0, 0, 0, 0, 0, 0};
  int m_Counts[3] = {0, 0, 0};
  int m_Option = 1;
  rpl::SharedPtr<const VELPolyBody> m_Body;
  bool m_HasTransformation = false;
  VELMathTransformation m_Transformation;
  double m_MaxNbCells = eDefaultMaxNbCells;
  double m_CellSizeUsed = 0.0;
};
