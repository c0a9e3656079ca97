/*
 * Cuts a family of parallel lines into the pieces that lie inside each face. ComputeDashes moves
 * the points into the family's (s, t) frame, where every line has a constant t, CollectCrossings
 * finds where the bars change sides of a line, and PairCrossings turns the sorted crossings into
 * intervals of s. When the boundary is included, a second reading of the same loops is merged in.
 * The intervals are then mapped back to the plane as dashes.
 */
#include "triangulate2d/VELPolyHatchEngine2D.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace vel::hatch2d {
namespace {

struct FramePoint {
  double s, t;
};

using Interval = std::pair<double, double>;

/// Crossing abscissas of every line with the face's bars, by line index, under the rule "a
/// point with t >= c is above line c" (iStrict false) or "t > c" (iStrict true).
void CollectCrossings(const std::vector<std::vector<FramePoint>>& iLoops, double iSpacing, bool iStrict,
                      std::map<long long, std::vector<double>>& oCrossings) {
  auto above = [&](double t, double c) { return iStrict ? t > c : t >= c; };
  for (const auto& loop : iLoops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const FramePoint& a = loop[i];
      const FramePoint& b = loop[(i + 1) % loop.size()];
      if (a.t == b.t) continue;  // a bar along a line never crosses it
      const double tLow = std::min(a.t, b.t), tHigh = std::max(a.t, b.t);
      // Candidate lines, widened by one on each side; the exact test below decides.
      for (long long k = static_cast<long long>(std::floor(tLow / iSpacing)) - 1;
           k <= static_cast<long long>(std::ceil(tHigh / iSpacing)) + 1; ++k) {
        const double c = static_cast<double>(k) * iSpacing;
        if (above(a.t, c) == above(b.t, c)) continue;
        // The divisor is not zero, since bars with equal t were skipped above. The clamp keeps
        // rounding from placing the crossing beyond the bar's ends.
        const double s = a.s + (c - a.t) * (b.s - a.s) / (b.t - a.t);
        oCrossings[k].push_back(std::clamp(s, std::min(a.s, b.s), std::max(a.s, b.s)));
      }
    }
  }
}

/// Even-odd pairing of one line's crossings into intervals of positive length.
std::vector<Interval> PairCrossings(std::vector<double> ioCrossings) {
  std::sort(ioCrossings.begin(), ioCrossings.end());
  std::vector<Interval> intervals;
  // Going round a closed loop changes sides an even number of times, so no crossing is left
  // without a partner. Crossings 0, 2, 2, 5 give (0, 2) and (2, 5).
  for (std::size_t i = 0; i + 1 < ioCrossings.size(); i += 2) {
    if (ioCrossings[i] < ioCrossings[i + 1]) intervals.emplace_back(ioCrossings[i], ioCrossings[i + 1]);
  }
  return intervals;
}

// Sorting by start means that only the last merged piece can meet the next one. The test is <=, so
// touching pieces join: (0, 2) and (2, 5) become (0, 5).
std::vector<Interval> MergeIntervals(std::vector<Interval> ioIntervals) {
  std::sort(ioIntervals.begin(), ioIntervals.end());
  std::vector<Interval> merged;
  for (const Interval& i : ioIntervals) {
    if (!merged.empty() && i.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, i.second);
    } else {
      merged.push_back(i);
    }
  }
  return merged;
}

}  // namespace

int ComputeDashes(const std::vector<Face2D>& iFaces, const LineFamily2D& iFamily, bool iIncludeBoundary,
                  std::vector<Dash2D>& ioDashes) {
  // Written as a negated > so that a NaN spacing is refused too.
  if (!(iFamily.m_Spacing > 0.0) || !std::isfinite(iFamily.m_Spacing) || !std::isfinite(iFamily.m_Angle) ||
      !std::isfinite(iFamily.m_Origin.x) || !std::isfinite(iFamily.m_Origin.y)) {
    return eHatchBadFamily;
  }
  // An angle of 0 keeps s = x - ox and t = y - oy exact.
  const double cosA = iFamily.m_Angle == 0.0 ? 1.0 : std::cos(iFamily.m_Angle);
  const double sinA = iFamily.m_Angle == 0.0 ? 0.0 : std::sin(iFamily.m_Angle);
  const VELMathVector2D u(cosA, sinA), v(-sinA, cosA);

  for (const Face2D& face : iFaces) {
    std::vector<std::vector<FramePoint>> loops;
    double tMin = INFINITY, tMax = -INFINITY;
    for (const Loop2D& loop : face) {
      std::vector<FramePoint> framed;
      for (const VELMathPoint2D& p : loop) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return eHatchNonFinite;
        const VELMathVector2D d = p - iFamily.m_Origin;
        framed.push_back({d * u, d * v});
        tMin = std::min(tMin, framed.back().t);
        tMax = std::max(tMax, framed.back().t);
      }
      // A single point has no bar to cross a line, but it has already widened tMin and tMax.
      if (framed.size() >= 2) loops.push_back(std::move(framed));
    }
    if (loops.empty()) continue;
    // Checked before the maps are filled: a face 10 high with a spacing of 1e-8 would need 1e9
    // lines. Dashes of the faces before a refused one are already in ioDashes.
    if ((tMax - tMin) / iFamily.m_Spacing > static_cast<double>(kMaxHatchLines)) return eHatchTooManyLines;

    std::map<long long, std::vector<double>> fromAbove, fromBelow;
    CollectCrossings(loops, iFamily.m_Spacing, false, fromAbove);
    if (iIncludeBoundary) CollectCrossings(loops, iFamily.m_Spacing, true, fromBelow);
    std::map<long long, std::vector<Interval>> byLine;
    for (auto& [k, crossings] : fromAbove) byLine[k] = PairCrossings(std::move(crossings));
    for (auto& [k, crossings] : fromBelow) {
      std::vector<Interval> more = PairCrossings(std::move(crossings));
      // Creates an empty entry for a line met only in the second reading, such as one along the
      // bottom bar of a square.
      auto& all = byLine[k];
      all.insert(all.end(), more.begin(), more.end());
      all = MergeIntervals(std::move(all));
    }
    // The map's key order gives increasing k, and the sorted intervals give increasing s.
    for (const auto& [k, intervals] : byLine) {
      const double c = static_cast<double>(k) * iFamily.m_Spacing;
      const VELMathPoint2D base = iFamily.m_Origin + v * c;
      for (const Interval& i : intervals) ioDashes.push_back({base + u * i.first, base + u * i.second, k});
    }
  }
  return eHatchOk;
}

}  // namespace vel::hatch2d
