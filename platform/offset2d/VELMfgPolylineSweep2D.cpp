// The closed-form sweep of a polyline whose capsules meet only at the joins of consecutive
// segments.
//
// Why it is exact under the conditions of the header: a point of an offset segment of segment i
// is at distance R from segment i, and, the non-adjacent segments being more than 2R away, more
// than R from all of them. The neighbours at a corner lie on the inner side of each other's
// lines, so the outer offset segments and the arc about the vertex keep at distance R or more
// from them; on the inner side, moving along an offset line away from the corner moves away
// from the neighbour's line, so the offset line leaves the neighbour's capsule exactly at the
// crossing point of the two offset lines, and what lies beyond it (towards the far end of the
// segment) is outside. The trim condition keeps that crossing point, and the one at the other
// end, within the segment. Every point of the chains is therefore on the boundary of the union,
// and every boundary point, being at distance R of some segment or vertex and inside no other
// capsule, lies on a chain. No two chain pieces of different segments meet except at their
// shared corners, so each chain is a simple closed curve.
#include "offset2d/VELMfgPolylineSweep2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "exact/VELPolyExactArithmetic.h"
#include "offset2d/VELMfgSegmentProximity2D.h"

namespace VELMfg::internal {
namespace {

/// True when v lies strictly between a and b on their common line (a, v, b collinear, distinct).
bool IsBetween(const VELMathPoint2D& iA, const VELMathPoint2D& iV, const VELMathPoint2D& iB) {
  return (iA < iV && iV < iB) || (iB < iV && iV < iA);
}

/// Appends q to the polyline, first removing the last vertex when it lies straight between its
/// predecessor and q. False when the three turn back along one line.
bool AppendMergingCollinear(std::vector<VELMathPoint2D>& ioVertices, const VELMathPoint2D& iNext) {
  const std::size_t n = ioVertices.size();
  if (n >= 2 && VELPolyExactOrientation2D(ioVertices[n - 2], ioVertices[n - 1], iNext) == 0) {
    if (!IsBetween(ioVertices[n - 2], ioVertices[n - 1], iNext)) return false;
    ioVertices.pop_back();
  }
  ioVertices.push_back(iNext);
  return true;
}

/// Unit direction of a -> b, computed from the lower end point to the upper one, so that the
/// reversed segment gives exactly the opposite vector; not finite when the length overflows.
VELMathVector2D ComputeUnitDirection(const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  const bool isUpward = iA < iB;
  const VELMathVector2D d = isUpward ? iB - iA : iA - iB;
  const double length = d.Norm();
  if (!(length > 0.0) || !std::isfinite(length)) {
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  }
  const VELMathVector2D unit = d / length;
  return isUpward ? unit : -unit;
}

VELMathPoint2D Shift(const VELMathPoint2D& iPoint, const VELMathVector2D& iOffset, int iSide) {
  return iSide > 0 ? iPoint + iOffset : iPoint - iOffset;
}

/// One corner of the polyline, between the segments before and after a vertex.
struct Corner {
  int m_Turn = 0;          ///< +1 left turn, -1 right turn (exact)
  double m_Angle = 0.0;    ///< unsigned turning angle, in [0, pi)
  double m_Trim = 0.0;     ///< R tan(angle / 2): how much each offset line loses on the inner side
  VELMathVector2D m_Miter; ///< from the vertex to the crossing of the two left offset lines
};

struct Piece {
  bool m_IsArc = false;
  VELMathPoint2D m_Start;
  VELMathPoint2D m_End;
  VELMathPoint2D m_Centre;
  double m_Sweep = 0.0;
};

class PolylineSweep {
public:
  PolylineSweep(const SweepPolyline2D& iPolyline, double iRadius)
      : m_Vertices(iPolyline.m_Vertices), m_IsClosed(iPolyline.m_IsClosed), m_NbSegments(m_Vertices.size() - 1),
        m_Radius(iRadius) {}

  bool Build(OffsetContourList2D& oContours) {
    ComputeMargin();
    if (!ComputeFrames() || !HasSimpleCorners()) return false;
    if (HasCloseNonAdjacentSegments(m_Vertices, m_IsClosed, 2.0 * m_Radius + m_Margin)) return false;
    if (m_IsClosed) return BuildClosed(oContours);
    return BuildOpen(oContours);
  }

private:
  void ComputeMargin() {
    double scale = m_Radius;
    for (const VELMathPoint2D& v : m_Vertices) scale = std::max({scale, std::abs(v.x), std::abs(v.y)});
    m_Margin = kInteractionMarginRelative * m_Radius + kInteractionMarginUlps * std::numeric_limits<double>::epsilon() * scale;
  }

  /// Offsets and lengths of the segments, corners at the vertices that join two segments.
  bool ComputeFrames() {
    m_Directions.resize(m_NbSegments);
    m_Offsets.resize(m_NbSegments);
    m_Lengths.resize(m_NbSegments);
    for (std::size_t k = 0; k < m_NbSegments; ++k) {
      const VELMathVector2D d = ComputeUnitDirection(m_Vertices[k], m_Vertices[k + 1]);
      if (!std::isfinite(d.x) || !std::isfinite(d.y)) return false;
      m_Directions[k] = d;
      m_Offsets[k] = VELMathVector2D(-d.y, d.x) * m_Radius;
      m_Lengths[k] = m_Vertices[k].DistanceTo(m_Vertices[k + 1]);
    }
    // Corner k sits at vertex k, between segment k - 1 (cyclically) and segment k.
    m_Corners.assign(m_NbSegments + 1, Corner());
    for (std::size_t k = m_IsClosed ? 0 : 1; k < m_NbSegments; ++k) {
      const std::size_t before = k == 0 ? m_NbSegments - 1 : k - 1;
      Corner& c = m_Corners[k];
      c.m_Turn = VELPolyExactOrientation2D(m_Vertices[before], m_Vertices[k], m_Vertices[k + 1]);
      const VELMathVector2D& d0 = m_Directions[before];
      const VELMathVector2D& d1 = m_Directions[k];
      const double sine = std::abs(d0 ^ d1);
      const double cosine = d0 * d1;
      if (c.m_Turn == 0 || !(1.0 + cosine > 0.0)) return false;
      c.m_Angle = std::atan2(sine, cosine);
      c.m_Trim = m_Radius * sine / (1.0 + cosine);
      const VELMathVector2D n0(-d0.y, d0.x), n1(-d1.y, d1.x);
      c.m_Miter = (n0 + n1) * (m_Radius / (1.0 + n0 * n1));
      if (!std::isfinite(c.m_Trim) || !std::isfinite(c.m_Miter.x) || !std::isfinite(c.m_Miter.y)) return false;
    }
    if (m_IsClosed) m_Corners[m_NbSegments] = m_Corners[0];
    return true;
  }

  /// Each offset segment keeps a piece of its own between the trims of its two ends.
  bool HasSimpleCorners() const {
    for (std::size_t k = 0; k < m_NbSegments; ++k) {
      const Corner& start = m_Corners[k];
      const Corner& end = m_Corners[k + 1];
      const double usable = m_Lengths[k] - m_Margin;
      // A corner without a turn (an open polyline's end) trims nothing.
      const bool isSameSide = start.m_Turn != 0 && start.m_Turn == end.m_Turn;
      if (isSameSide ? !(start.m_Trim + end.m_Trim < usable) : !(start.m_Trim < usable && end.m_Trim < usable)) {
        return false;
      }
    }
    return true;
  }

  static void AppendSegment(std::vector<Piece>& ioChain, const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd) {
    if (iStart != iEnd) ioChain.push_back({false, iStart, iEnd, VELMathPoint2D(), 0.0});
  }

  static void AppendArc(std::vector<Piece>& ioChain, const VELMathPoint2D& iCentre, double iSweep,
                        const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd) {
    if (iStart == iEnd) return;  // a turn too small to show after rounding
    if (iSweep == 0.0) {
      AppendSegment(ioChain, iStart, iEnd);
      return;
    }
    ioChain.push_back({true, iStart, iEnd, iCentre, iSweep});
  }

  /// Walks corner k on side iSide (+1 left, -1 right) from ioCurrent: appends the offset segment
  /// that ends there and the arc of an outer corner; ioCurrent becomes where the next offset
  /// segment starts.
  void AppendCorner(std::size_t k, int iSide, std::vector<Piece>& ioChain, VELMathPoint2D& ioCurrent) const {
    const Corner& c = m_Corners[k];
    const VELMathPoint2D& vertex = m_Vertices[k];
    if (c.m_Turn == iSide) {
      const VELMathPoint2D crossing = Shift(vertex, c.m_Miter, iSide);
      AppendSegment(ioChain, ioCurrent, crossing);
      ioCurrent = crossing;
      return;
    }
    const std::size_t before = k == 0 ? m_NbSegments - 1 : k - 1;
    const VELMathPoint2D arrival = Shift(vertex, m_Offsets[before], iSide);
    const VELMathPoint2D departure = Shift(vertex, m_Offsets[k], iSide);
    AppendSegment(ioChain, ioCurrent, arrival);
    AppendArc(ioChain, vertex, -iSide * c.m_Angle, arrival, departure);
    ioCurrent = departure;
  }

  /// The offset chain of an open polyline on one side, from its start to its end.
  std::vector<Piece> BuildOpenChain(int iSide) const {
    std::vector<Piece> chain;
    VELMathPoint2D current = Shift(m_Vertices[0], m_Offsets[0], iSide);
    for (std::size_t k = 1; k < m_NbSegments; ++k) AppendCorner(k, iSide, chain, current);
    AppendSegment(chain, current, Shift(m_Vertices[m_NbSegments], m_Offsets[m_NbSegments - 1], iSide));
    return chain;
  }

  /// The offset loop of a closed polyline on one side, in the polyline's direction.
  std::vector<Piece> BuildClosedChain(int iSide) const {
    std::vector<Piece> chain;
    // Start where corner 0 hands over to segment 0, and end there again.
    const Corner& first = m_Corners[0];
    const VELMathPoint2D start = first.m_Turn == iSide ? Shift(m_Vertices[0], first.m_Miter, iSide)
                                                       : Shift(m_Vertices[0], m_Offsets[0], iSide);
    VELMathPoint2D current = start;
    for (std::size_t k = 1; k < m_NbSegments; ++k) AppendCorner(k, iSide, chain, current);
    if (first.m_Turn == iSide) {
      AppendSegment(chain, current, start);
    } else {
      const VELMathPoint2D arrival = Shift(m_Vertices[0], m_Offsets[m_NbSegments - 1], iSide);
      AppendSegment(chain, current, arrival);
      AppendArc(chain, m_Vertices[0], -iSide * first.m_Angle, arrival, start);
    }
    return chain;
  }

  static void Reverse(std::vector<Piece>& ioChain) {
    std::reverse(ioChain.begin(), ioChain.end());
    for (Piece& p : ioChain) {
      std::swap(p.m_Start, p.m_End);
      p.m_Sweep = -p.m_Sweep;
    }
  }

  /// The chain as a contour starting at its lowest extremity; false when a point is not finite.
  bool ConvertChain(const std::vector<Piece>& iChain, OffsetContour2D& oContour) const {
    if (iChain.empty()) return false;
    std::size_t first = 0;
    for (std::size_t k = 0; k < iChain.size(); ++k) {
      const VELMathPoint2D& p = iChain[k].m_Start;
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      if (p < iChain[first].m_Start) first = k;
    }
    for (std::size_t i = 0; i < iChain.size(); ++i) {
      const Piece& p = iChain[(first + i) % iChain.size()];
      if (p.m_IsArc) {
        oContour.push_back(OffsetArc2D(p.m_Centre, m_Radius, p.m_Sweep, p.m_Start, p.m_End));
      } else {
        oContour.push_back(OffsetSegment2D(nullptr, nullptr, false, p.m_Start, p.m_End, false));
      }
    }
    return true;
  }

  bool BuildOpen(OffsetContourList2D& oContours) const {
    std::vector<Piece> contour = BuildOpenChain(-1);
    const VELMathPoint2D& last = m_Vertices[m_NbSegments];
    const VELMathVector2D& lastOffset = m_Offsets[m_NbSegments - 1];
    contour.push_back({true, Shift(last, lastOffset, -1), Shift(last, lastOffset, +1), last, std::numbers::pi});
    std::vector<Piece> left = BuildOpenChain(+1);
    Reverse(left);
    contour.insert(contour.end(), left.begin(), left.end());
    const VELMathPoint2D& firstVertex = m_Vertices[0];
    contour.push_back({true, Shift(firstVertex, m_Offsets[0], +1), Shift(firstVertex, m_Offsets[0], -1), firstVertex,
                       std::numbers::pi});
    OffsetContour2D outer;
    if (!ConvertChain(contour, outer) || !(outer.ComputeSignedArea() > 0.0)) return false;
    oContours.push_back(std::move(outer));
    return true;
  }

  bool BuildClosed(OffsetContourList2D& oContours) const {
    // The polyline starts at its lowest vertex, where it turns the way it runs around.
    const bool isCounterClockwise = m_Corners[0].m_Turn > 0;
    // The right chain runs like the polyline, outside a counter-clockwise loop and inside a
    // clockwise one; the left chain runs against the outer contour's way in both cases.
    const std::vector<Piece> right = BuildClosedChain(-1);
    std::vector<Piece> left = BuildClosedChain(+1);
    Reverse(left);
    OffsetContour2D outer, hole;
    if (!ConvertChain(isCounterClockwise ? right : left, outer) || !ConvertChain(isCounterClockwise ? left : right, hole)) {
      return false;
    }
    const double outerArea = outer.ComputeSignedArea(), holeArea = hole.ComputeSignedArea();
    if (!(outerArea > 0.0 && holeArea < 0.0 && outerArea + holeArea > 0.0)) return false;
    oContours.push_back(std::move(outer));
    oContours.push_back(std::move(hole));
    return true;
  }

  const std::vector<VELMathPoint2D>& m_Vertices;
  bool m_IsClosed;
  std::size_t m_NbSegments;
  double m_Radius;
  double m_Margin = 0.0;
  std::vector<VELMathVector2D> m_Directions;
  std::vector<VELMathVector2D> m_Offsets;
  std::vector<double> m_Lengths;
  std::vector<Corner> m_Corners;
};

}  // namespace

bool ExtractSweepPolyline(const std::vector<SweptSegment2D>& iSegments, SweepPolyline2D& oPolyline) {
  oPolyline = SweepPolyline2D();
  if (iSegments.empty()) return false;
  std::vector<VELMathPoint2D> chain;
  chain.reserve(iSegments.size() + 1);
  chain.push_back(iSegments.front().m_Start);
  for (const SweptSegment2D& s : iSegments) {
    if (s.m_Start == s.m_End || s.m_Start != chain.back()) return false;
    chain.push_back(s.m_End);
  }
  const bool isClosed = chain.front() == chain.back();
  std::vector<VELMathPoint2D>& merged = oPolyline.m_Vertices;
  merged.reserve(chain.size());
  if (!isClosed) {
    for (const VELMathPoint2D& p : chain) {
      if (!AppendMergingCollinear(merged, p)) return false;
    }
    return merged.size() >= 2;
  }
  // Start at the lowest vertex: it is a strict turn unless the loop turns back there, so the
  // merging never has to go round the end of the list.
  chain.pop_back();
  const std::size_t lowest = std::size_t(std::min_element(chain.begin(), chain.end()) - chain.begin());
  std::rotate(chain.begin(), chain.begin() + std::ptrdiff_t(lowest), chain.end());
  chain.push_back(chain.front());
  for (const VELMathPoint2D& p : chain) {
    if (!AppendMergingCollinear(merged, p)) return false;
  }
  if (merged.size() < 4) return false;
  if (VELPolyExactOrientation2D(merged[merged.size() - 2], merged[0], merged[1]) == 0) return false;
  oPolyline.m_IsClosed = true;
  return true;
}

bool BuildPolylineSweep(const std::vector<SweptSegment2D>& iSegments, double iRadius, OffsetContourList2D& oContours) {
  SweepPolyline2D polyline;
  if (!ExtractSweepPolyline(iSegments, polyline)) return false;
  PolylineSweep sweep(polyline, iRadius);
  return sweep.Build(oContours);
}

}  // namespace VELMfg::internal
