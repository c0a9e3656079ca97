/*
 * Converts millimetre paths to Clipper's integer grid, offsets them together in one run and
 * converts the resulting area back to mm².
 */
#include "common/ClipperBaseline.h"

#include <polyclipping/clipper.hpp>

#include <cmath>

namespace vel::bench {
namespace {

/// Miter limit of the round offsets (Clipper's default; it plays no part with round joins).
constexpr double kMiterLimit = 2.0;

ClipperLib::Path ToGrid(const std::vector<VELMathPoint2D>& iPoints) {
  ClipperLib::Path path;
  path.reserve(iPoints.size());
  for (const VELMathPoint2D& p : iPoints) {
    path.emplace_back(ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale)));
  }
  return path;
}

}  // namespace

double ComputeClipperRoundOffsetArea(std::span<const std::vector<VELMathPoint2D>> iPaths, ClipperPaths iKind,
                                     double iDistance, double iSag) {
  // The arc tolerance is a length in grid units, so it is scaled like the points: a sag of 0.001
  // mm becomes 1000.
  ClipperLib::ClipperOffset offset(kMiterLimit, iSag * kClipperScale);
  const ClipperLib::EndType ends = iKind == ClipperPaths::eClosed ? ClipperLib::etClosedPolygon : ClipperLib::etOpenRound;
  for (const std::vector<VELMathPoint2D>& points : iPaths) offset.AddPath(ToGrid(points), ClipperLib::jtRound, ends);
  ClipperLib::Paths solution;
  offset.Execute(solution, iDistance * kClipperScale);
  double area = 0.0;
  // Holes come back with the opposite orientation and a negative area, so the plain sum is already
  // net of them.
  for (const ClipperLib::Path& path : solution) area += ClipperLib::Area(path);
  // Areas carry the scale twice: 1 mm² is 1e12 square grid units.
  return area / (kClipperScale * kClipperScale);
}

}  // namespace vel::bench
