// The exact union of capsules, on CGAL general polygon sets with circle-segment traits.
//
// A capsule whose flanks are tangent to its end circles cannot be written with rational
// numbers: the tangent points are irrational. Each capsule is therefore the union of its two
// end discs (rational centre, rational squared radius: exact) and a rectangle whose corners are
// rounded to double. The rectangle's half-width is R less a margin well above the corners'
// rounding error, so that every corner lies strictly inside its end disc: rounding then never
// makes a corner poke out of the sweep, and the flanks lie within that margin of the true ones.
//
// The kernel is plain exact rationals (CGAL's Cartesian kernel on Exact_rational). CGAL 5.5's
// polygon sets on the filtered exact kernel (Exact_predicates_exact_constructions_kernel), built
// with NDEBUG, unite some pairs of polygons wrongly: two triangles with nearly shared vertices
// gave a crossing off by about 1e-7 and a wrong area (the regression test of this unit holds
// the pair). Plain rationals give the exact union there, at about twice the cost. Every call
// builds its own objects, so that calls from parallel loops share nothing.
#include "offset2d/VELMfgCapsuleUnion2D.h"

#include <CGAL/Cartesian.h>
#include <CGAL/Exact_rational.h>
#include <CGAL/General_polygon_set_2.h>
#include <CGAL/Gps_circle_segment_traits_2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace VELMfg::internal {
namespace {

using Kernel = CGAL::Cartesian<CGAL::Exact_rational>;
using Traits = CGAL::Gps_circle_segment_traits_2<Kernel>;
using PolygonSet = CGAL::General_polygon_set_2<Traits>;
using Polygon = Traits::General_polygon_2;
using PolygonWithHoles = Traits::General_polygon_with_holes_2;
using Curve = Traits::Curve_2;
using XCurve = Traits::X_monotone_curve_2;
using RationalPoint = Kernel::Point_2;

/// Relative margin by which the rectangle flanks stay inside the capsule.
constexpr double kFlankMarginRelative = 1e-9;
/// Units of the coordinates' rounding added to the margin.
constexpr double kFlankMarginUlps = 64.0;

Polygon BuildDisc(const Traits& iTraits, const VELMathPoint2D& iCentre, const Kernel::FT& iSquaredRadius) {
  const Curve circle(Kernel::Circle_2(RationalPoint(iCentre.x, iCentre.y), iSquaredRadius, CGAL::COUNTERCLOCKWISE));
  std::vector<boost::variant<Traits::Point_2, XCurve>> pieces;
  iTraits.make_x_monotone_2_object()(circle, std::back_inserter(pieces));
  Polygon disc;
  for (const auto& piece : pieces) {
    if (const XCurve* arc = boost::get<XCurve>(&piece)) disc.push_back(*arc);
  }
  return disc;
}

/// The rectangle of a segment, counter-clockwise; false when the segment is too short for its
/// rounded corners to make a proper rectangle (its end discs then cover its capsule to within
/// its length).
bool BuildRectangle(const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd, double iRadius, Polygon& oRectangle) {
  VELMathVector2D d = iEnd - iStart;
  const double length = d.Norm();
  const double scale = std::max({std::abs(iStart.x), std::abs(iStart.y), std::abs(iEnd.x), std::abs(iEnd.y), iRadius});
  const double margin = kFlankMarginRelative * iRadius + kFlankMarginUlps * std::numeric_limits<double>::epsilon() * scale;
  if (length <= 4.0 * margin || iRadius <= 2.0 * margin) return false;
  d = d / length;
  const double halfWidth = iRadius - margin;
  const VELMathVector2D n(-d.y * halfWidth, d.x * halfWidth);
  const VELMathPoint2D corners[4] = {iStart - n, iEnd - n, iEnd + n, iStart + n};
  RationalPoint rational[4];
  for (int i = 0; i < 4; ++i) rational[i] = RationalPoint(corners[i].x, corners[i].y);
  for (int i = 0; i < 4; ++i) {
    if (CGAL::orientation(rational[i], rational[(i + 1) % 4], rational[(i + 2) % 4]) != CGAL::LEFT_TURN) return false;
  }
  oRectangle.clear();
  for (int i = 0; i < 4; ++i) oRectangle.push_back(XCurve(rational[i], rational[(i + 1) % 4]));
  return true;
}

/// An exact rational rounded to the nearest double. The kernel's numbers are plain rationals, not
/// lazy ones, so no build (a debug build's CGAL assertions included) can narrow an approximation
/// that the rounding would read: the same geometry gives the same bits in every build and run.
double RoundExact(const Kernel::FT& iValue) { return CGAL::to_double(iValue); }

/// A coordinate a0 + a1 sqrt(root) rounded from its exact parts (the square root in double).
double RoundExact(const Traits::CoordNT& iValue) {
  const double a0 = RoundExact(iValue.a0());
  if (iValue.is_rational()) return a0;
  return a0 + RoundExact(iValue.a1()) * std::sqrt(RoundExact(iValue.root()));
}

VELMathPoint2D ToDouble(const Traits::Point_2& iPoint) { return {RoundExact(iPoint.x()), RoundExact(iPoint.y())}; }

bool IsSameSupport(const XCurve& iFirst, const XCurve& iSecond) {
  if (iFirst.is_linear() != iSecond.is_linear()) return false;
  if (iFirst.is_linear()) return iFirst.supporting_line() == iSecond.supporting_line();
  const Kernel::Circle_2 a = iFirst.supporting_circle();
  const Kernel::Circle_2 b = iSecond.supporting_circle();
  return a.center() == b.center() && a.squared_radius() == b.squared_radius() && a.orientation() == b.orientation();
}

/// Signed sweep of an x-monotone arc (at most a half circle), from its rounded extremities and
/// its exact orientation.
double ComputeArcSweep(const VELMathPoint2D& iCentre, const VELMathPoint2D& iSource, const VELMathPoint2D& iTarget,
                       CGAL::Orientation iOrientation) {
  double sweep = (iSource - iCentre).GetAngleTo(iTarget - iCentre);
  const bool counterClockwise = iOrientation == CGAL::COUNTERCLOCKWISE;
  if (counterClockwise ? sweep < 0.0 : sweep > 0.0) {
    // A sign against the orientation is either a half circle read as -pi, or a rounding of a
    // vanishing arc.
    sweep = std::abs(sweep) > 0.5 * std::numbers::pi ? sweep + (counterClockwise ? 2.0 : -2.0) * std::numbers::pi
                                                     : 0.0;
  }
  return sweep;
}

/// One run of curves of one circle or one line, as one object.
void AppendMergedRun(const std::vector<XCurve>& iCurves, std::size_t iFirst, std::size_t iCount,
                     OffsetContour2D& ioContour) {
  const XCurve& first = iCurves[iFirst % iCurves.size()];
  const XCurve& last = iCurves[(iFirst + iCount - 1) % iCurves.size()];
  const VELMathPoint2D start = ToDouble(first.source());
  const VELMathPoint2D end = ToDouble(last.target());
  if (first.is_linear()) {
    ioContour.push_back(OffsetSegment2D(nullptr, nullptr, false, start, end, false));
    return;
  }
  const Kernel::Circle_2 circle = first.supporting_circle();
  const VELMathPoint2D centre(RoundExact(circle.center().x()), RoundExact(circle.center().y()));
  double sweep = 0.0;
  for (std::size_t k = 0; k < iCount; ++k) {
    const XCurve& piece = iCurves[(iFirst + k) % iCurves.size()];
    sweep += ComputeArcSweep(centre, ToDouble(piece.source()), ToDouble(piece.target()), circle.orientation());
  }
  const double radius = std::sqrt(RoundExact(circle.squared_radius()));
  ioContour.push_back(OffsetArc2D(centre, radius, sweep, start, end));
}

/// The boundary as segments and arcs, consecutive pieces of one support merged, starting at
/// its lowest extremity.
OffsetContour2D ConvertBoundary(const Polygon& iBoundary) {
  const std::vector<XCurve> curves(iBoundary.curves_begin(), iBoundary.curves_end());
  OffsetContour2D contour;
  const std::size_t n = curves.size();
  if (n == 0) return contour;
  // A run starts where a curve does not continue the support of the one before it.
  std::vector<std::size_t> runStarts;
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsSameSupport(curves[(i + n - 1) % n], curves[i])) runStarts.push_back(i);
  }
  if (runStarts.empty()) {
    AppendMergedRun(curves, 0, n, contour);  // one full circle
    return contour;
  }
  // Start at the run whose first extremity is the lowest, for a result independent of where
  // the arrangement happened to start the boundary.
  std::size_t firstRun = 0;
  for (std::size_t r = 1; r < runStarts.size(); ++r) {
    if (ToDouble(curves[runStarts[r]].source()) < ToDouble(curves[runStarts[firstRun]].source())) firstRun = r;
  }
  for (std::size_t k = 0; k < runStarts.size(); ++k) {
    const std::size_t r = (firstRun + k) % runStarts.size();
    const std::size_t begin = runStarts[r];
    const std::size_t next = runStarts[(r + 1) % runStarts.size()];
    const std::size_t count = next > begin ? next - begin : next + n - begin;
    AppendMergedRun(curves, begin, count, contour);
  }
  return contour;
}

struct ConvertedZone {
  OffsetContour2D m_Outer;
  std::vector<OffsetContour2D> m_Holes;
};

VELMathPoint2D FirstExtremity(const OffsetContour2D& iContour) {
  return iContour.empty() ? VELMathPoint2D() : iContour[0].extremity1();
}

/// The union of the pieces as zones, in the order and form VELMfg::Compute documents.
void JoinAndConvert(const Traits& iTraits, const std::vector<Polygon>& iPieces, OffsetContourList2D& oContours) {
  PolygonSet set(iTraits);
  set.join(iPieces.begin(), iPieces.end());
  std::vector<PolygonWithHoles> regions;
  set.polygons_with_holes(std::back_inserter(regions));

  std::vector<ConvertedZone> zones;
  zones.reserve(regions.size());
  for (const PolygonWithHoles& region : regions) {
    ConvertedZone zone;
    zone.m_Outer = ConvertBoundary(region.outer_boundary());
    for (auto hole = region.holes_begin(); hole != region.holes_end(); ++hole) {
      zone.m_Holes.push_back(ConvertBoundary(*hole));
    }
    std::sort(zone.m_Holes.begin(), zone.m_Holes.end(), [](const OffsetContour2D& a, const OffsetContour2D& b) {
      return FirstExtremity(a) < FirstExtremity(b);
    });
    zones.push_back(std::move(zone));
  }
  std::sort(zones.begin(), zones.end(), [](const ConvertedZone& a, const ConvertedZone& b) {
    return FirstExtremity(a.m_Outer) < FirstExtremity(b.m_Outer);
  });
  for (ConvertedZone& zone : zones) {
    oContours.push_back(std::move(zone.m_Outer));
    for (OffsetContour2D& hole : zone.m_Holes) oContours.push_back(std::move(hole));
  }
}

}  // namespace

void JoinPolygons(const std::vector<std::vector<VELMathPoint2D>>& iLoops, OffsetContourList2D& oContours) {
  const Traits traits;
  std::vector<Polygon> pieces;
  for (const std::vector<VELMathPoint2D>& loop : iLoops) {
    std::vector<RationalPoint> points;
    for (const VELMathPoint2D& p : loop) points.emplace_back(p.x, p.y);
    Polygon polygon;
    for (std::size_t i = 0; i < points.size(); ++i) polygon.push_back(XCurve(points[i], points[(i + 1) % points.size()]));
    if (polygon.orientation() == CGAL::CLOCKWISE) polygon.reverse_orientation();
    pieces.push_back(std::move(polygon));
  }
  JoinAndConvert(traits, pieces, oContours);
}

void BuildCapsuleUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius, OffsetContourList2D& oContours) {
  const Traits traits;
  const Kernel::FT squaredRadius = Kernel::FT(iRadius) * Kernel::FT(iRadius);

  // Discs at every distinct end point, then the rectangles in segment order.
  std::vector<VELMathPoint2D> centres;
  centres.reserve(2 * iSegments.size());
  for (const SweptSegment2D& s : iSegments) {
    centres.push_back(s.m_Start);
    centres.push_back(s.m_End);
  }
  std::sort(centres.begin(), centres.end());
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());

  std::vector<Polygon> pieces;
  pieces.reserve(centres.size() + iSegments.size());
  for (const VELMathPoint2D& c : centres) pieces.push_back(BuildDisc(traits, c, squaredRadius));
  Polygon rectangle;
  for (const SweptSegment2D& s : iSegments) {
    if (s.m_Start != s.m_End && BuildRectangle(s.m_Start, s.m_End, iRadius, rectangle)) pieces.push_back(rectangle);
  }

  JoinAndConvert(traits, pieces, oContours);
}

}  // namespace VELMfg::internal
