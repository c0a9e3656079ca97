/*
 * Models a ruled surface between two rows of points and evaluates its position and normal at a
 * given (u, v). BuildRuledBiPar has to run first: it pairs the rows by index and stores one
 * bilinear patch per span. EvalPointAndNormal finds the span by u, scales v over the 2D box and
 * blends the four corners. If no patch can be used, it falls back to the nearest stored row point.
 */
#include "VELTORNurbsTool.h"

#include <algorithm>
#include <cmath>

#include "stream/VELLogLines.h"

void VELTORNurbsTool::BuildRuledBiPar(const Row& iTop, const Row& iBottom) {
  m_Knots.clear();
  m_Patches.clear();
  m_NonEmptyPatches.clear();
  m_RowPoints2D.clear();
  m_RowPoints3D.clear();
  _Box3D = VELMathBox();
  const std::size_t n = iTop.first.size();
  // Row points are stored before the sizes are compared, so NearestRowPoint has something to
  // answer with even when the rows do not pair up.
  for (const Row* row : {&iTop, &iBottom}) {
    const std::size_t count = std::min(row->first.size(), row->second.size());
    for (std::size_t i = 0; i < count; ++i) {
      _Box2D.AddInside(row->first[i]);
      m_RowPoints2D.push_back(row->first[i]);
      m_RowPoints3D.push_back(row->second[i]);
    }
  }
  if (iTop.second.size() != n || iBottom.first.size() != n || iBottom.second.size() != n) {
    VEL_LOG_ERROR("The rows of the ruled surface do not pair up: top " << n << " (u, v) and " << iTop.second.size()
                                                                         << " 3D points, bottom " << iBottom.first.size()
                                                                         << " and " << iBottom.second.size());
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The spans take their u from the top row alone. The search in EvalPointAndNormal relies on
    // these values being in ascending order.
    m_Knots.push_back(iTop.first[i].x);
    _Box3D.AddInside(iBottom.second[i]);
    _Box3D.AddInside(iTop.second[i]);
  }
  _Box3D.Inflate(kBox3DMargin);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Corners: bottom (r = 0) and top (r = 1) at the span's start (s = 0) and end (s = 1).
    const VELMathPoint& b0 = iBottom.second[i];
    const VELMathPoint& b1 = iBottom.second[i + 1];
    const VELMathPoint& t0 = iTop.second[i];
    const VELMathPoint& t1 = iTop.second[i + 1];
    Patch patch;
    patch.m_U0 = m_Knots[i];
    patch.m_U1 = m_Knots[i + 1];
    patch.m_Origin = b0;
    patch.m_DU = b1 - b0;
    patch.m_DV = t0 - b0;
    // The twist term makes all four corners exact: at s = 1, r = 1 the sum b0 + DU + DV + DUV
    // reduces to t1. It is zero when the top and bottom edges are equal vectors.
    patch.m_DUV = (t1 - t0) - (b1 - b0);
    // Knots 0, 1, 1, 3 give three patches, of which 0 and 2 are listed here. Leaving out the empty
    // span prevents a division by zero when s is computed.
    if (patch.m_U1 > patch.m_U0) m_NonEmptyPatches.push_back(static_cast<int>(m_Patches.size()));
    m_Patches.push_back(patch);
  }
}

// Squared distances rank the points as true distances would. The first point wins a tie, and
// without any points the default point is returned.
VELMathPoint VELTORNurbsTool::NearestRowPoint(const VELMathPoint2D& iUV) const {
  VELMathPoint nearest;
  double best = INFINITY;
  for (std::size_t i = 0; i < m_RowPoints2D.size(); ++i) {
    const double d = m_RowPoints2D[i].SquareDistanceTo(iUV);
    if (d < best) {
      best = d;
      nearest = m_RowPoints3D[i];
    }
  }
  return nearest;
}

VELMathPoint VELTORNurbsTool::EvalPointAndNormal(const VELMathPoint2D& iUV, VELMathVector* oNormal) const {
  const double vLow = _Box2D.GetLow().y;
  const double vHigh = _Box2D.GetHigh().y;
  if (m_NonEmptyPatches.empty() || _Box2D.IsEmpty() || !(vHigh > vLow)) {
    VEL_LOG_ERROR("The ruled surface has no patch to evaluate at (" << iUV.x << ", " << iUV.y << "): "
                                                                     << m_Patches.size() << " spans, v from " << vLow
                                                                     << " to " << vHigh);
    if (oNormal) *oNormal = VELMathVector();
    return NearestRowPoint(iUV);
  }
  // The last non-empty span whose start is at or below u (the first one below every knot): a
  // u at the last knot falls in the last span, and repeated knots are never chosen.
  const auto after = std::upper_bound(m_NonEmptyPatches.begin(), m_NonEmptyPatches.end(), iUV.x,
                                      [&](double u, int patch) { return u < m_Patches[patch].m_U0; });
  const Patch& patch = m_Patches[after == m_NonEmptyPatches.begin() ? m_NonEmptyPatches.front() : *(after - 1)];
  // Neither s nor r is clamped, so a point outside the rows is extrapolated from the chosen patch:
  // on the span from 1 to 3, u = 4 gives s = 1.5.
  const double s = (iUV.x - patch.m_U0) / (patch.m_U1 - patch.m_U0);
  const double r = (iUV.y - vLow) / (vHigh - vLow);
  if (oNormal) {
    // The normal is the cross product of the two partial derivatives at (s, r). Where they are
    // parallel or zero it cannot be normalized, and the caller gets a zero vector.
    const VELMathVector dS = patch.m_DU + patch.m_DUV * r;
    const VELMathVector dR = patch.m_DV + patch.m_DUV * s;
    VELMathVector normal = dS ^ dR;
    if (!normal.Normalize()) normal = VELMathVector();
    *oNormal = normal;
  }
  return patch.m_Origin + patch.m_DU * s + patch.m_DV * r + patch.m_DUV * (s * r);
}
