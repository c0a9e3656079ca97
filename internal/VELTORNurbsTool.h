#pragma once
/// The ruled surface between two rows of 3D points, evaluated patch by patch.
///
/// A row is a list of (u, v) points of the wire support's 2D frame and the list of their 3D
/// points, of equal length. The surface is the non-rational surface of degree 1 in u and in v
/// whose control points are, for every index i, the bottom row's 3D point i (at the low v of the
/// 2D box) and the top row's 3D point i (at its high v), with the u knots the top row's u values
/// (end knots doubled). Each knot span [u(i), u(i+1)] is one bilinear patch, kept as its
/// polynomial P(s, r) = O + s DU + r DV + s r DUV in the local parameters s, r in [0, 1]; the
/// surface passes through every row point and is straight along v.
///
/// Evaluation: u picks the span whose knots enclose it, spans of zero length (repeated u values,
/// from vertical wire segments) skipped; u below the first knot takes the first span and u at or
/// beyond the last knot the last span; no parameter is clamped (the caller clamps). The normal is
/// dP/ds x dP/dr, normalised (zero where that product vanishes).
/// Without a patch (rows of fewer than two points, rows of unequal lengths, no span of positive
/// length) or with a v range of zero height, the evaluation returns the row point nearest in
/// (u, v) with a zero normal and writes one error line.
///
/// Thread-safety: after BuildRuledBiPar the tool is only read: evaluations may run on any number
/// of threads at once. Cost: BuildRuledBiPar O(n), an evaluation O(log n).
#include <utility>
#include <vector>

#include "math/VELMathBox.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "math/VELMathVector.h"
#include "stream/VELSoftwareConfiguration.h"

class VELTORNurbsTool {
public:
  /// The (u, v) points and the 3D points of one side, index by index.
  using Row = std::pair<std::vector<VELMathPoint2D>, std::vector<VELMathPoint>>;

  /// The margin by which the 3D box of the control points is inflated.
  static constexpr double kBox3DMargin = 0.1;

  VELTORNurbsTool() = default;
  virtual ~VELTORNurbsTool() = default;
  VELTORNurbsTool(const VELTORNurbsTool&) = delete;
  VELTORNurbsTool& operator=(const VELTORNurbsTool&) = delete;

  /// Builds the surface between the rows (see the file comment). Adds the rows' (u, v) points to
  /// _Box2D, which the owner may have preset (its low and high v are the v knots), and sets
  /// _Box3D. Rows that do not pair up give no patch and one error line.
  void BuildRuledBiPar(const Row& iTop, const Row& iBottom);

  /// The surface point at (u, v); oNormal (may be null) receives the unit normal.
  VELMathPoint EvalPointAndNormal(const VELMathPoint2D& iUV, VELMathVector* oNormal = nullptr) const;

  /// Number of knot spans, those of zero length included.
  int GetNbPatches() const { return static_cast<int>(m_Patches.size()); }

  /// Kept for the owner; not owned, never released. The surface is made without it.
  VELSoftwareConfiguration* _Config = nullptr;
  /// The 2D box of the rows' (u, v) points; its low and high v are the v knots.
  VELMathBox2D _Box2D;
  /// The 3D box of the control points, inflated by kBox3DMargin.
  VELMathBox _Box3D;

private:
  struct Patch {
    double m_U0 = 0.0, m_U1 = 0.0;
    VELMathPoint m_Origin;
    VELMathVector m_DU, m_DV, m_DUV;
  };
  /// The row point nearest to (u, v), for evaluations without a patch.
  VELMathPoint NearestRowPoint(const VELMathPoint2D& iUV) const;

  std::vector<double> m_Knots;        ///< u knots (top row's u values)
  std::vector<Patch> m_Patches;       ///< one per span, empty ones included
  std::vector<int> m_NonEmptyPatches; ///< indices of the spans of positive length, in order
  std::vector<VELMathPoint2D> m_RowPoints2D;
  std::vector<VELMathPoint> m_RowPoints3D;
};
