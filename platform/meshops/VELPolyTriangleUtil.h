#pragma once
/// Measures of one triangle in space.
///
/// `GetBarLengthsAndHeightAndCosines(P, Q, R, ...)` gives:
/// - oBarLengths: the lengths of the bars PQ, QR and RP, in that order (the points' unit);
/// - oHeight: the smallest altitude of the triangle, the one dropped onto its longest bar
///   (2 * area / longest bar); 0 when the corners are collinear or coincide;
/// - oVertex: the index (0 for P, 1 for Q, 2 for R) of the corner that altitude starts from,
///   which is the corner opposite the longest bar; with S the corner of index oVertex, the bar
///   from corner oVertex + 1 to corner oVertex + 2 (modulo 3) is the one to split at S's foot to
///   remove the triangle. Among bars of equal length the first in the order PQ, QR, RP counts as
///   the longest;
/// - oCosines: the cosines of the angles at P, Q and R; at a corner one of whose bars has zero
///   length the cosine is 1 (a closed angle).
/// Units: lengths in the points' unit; the area is 0.5 * |PQ x PR| in double precision, so a
/// height is exact to a few units of the last place of the coordinates, not better.
/// Returns S_OK; E_INVALIDARG (outputs 0) when a coordinate is not finite.
/// Thread-safety: no state. Cost: constant.
#include "math/VELMathPoint.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyTriangleUtil {
public:
  static HRESULT GetBarLengthsAndHeightAndCosines(const VELMathPoint& iP, const VELMathPoint& iQ, const VELMathPoint& iR,
                                                  double oBarLengths[3], double& oHeight, int& oVertex,
                                                  double oCosines[3]);
  /// The smallest altitude alone (0 for collinear corners or a non-finite coordinate).
  static double ComputeSmallestHeight(const VELMathPoint& iP, const VELMathPoint& iQ, const VELMathPoint& iR);
  /// The area, 0.5 * |PQ x PR| (0 for a non-finite coordinate).
  static double ComputeArea(const VELMathPoint& iP, const VELMathPoint& iQ, const VELMathPoint& iR);
};
