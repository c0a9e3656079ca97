/*
 * Thins a set of polylines together by recursive splitting near the point furthest from the chord,
 * with one split index for the whole set. Simplify either reduces each polyline to its two ends or
 * cuts them all at that index, simplifies both halves and joins them at the shared point.
 * Polylines with equal point counts therefore still have equal counts afterwards. A set holding a
 * closed polyline has no chord to measure against there and is cut by point count instead.
 */
#include "VELTORSimplifyPolylinesByChordDistance.h"

#include <algorithm>

namespace {

using PolylineSet = std::vector<std::vector<VELMathPoint>>;

// Ends closer than this make a polyline closed; its chord line is then left undefined.
constexpr double kClosedChordLength = 1e-10;

// One index cuts the whole set, so unequal counts would give halves that no longer correspond;
// Simplify returns such a set, or an empty one, unchanged.
bool IsWithinContract(const PolylineSet& iPolylines) {
  if (iPolylines.empty() || iPolylines.front().empty()) return false;
  const std::size_t n = iPolylines.front().size();
  return std::all_of(iPolylines.begin(), iPolylines.end(), [n](const auto& p) { return p.size() == n; });
}

PolylineChord_t BuildChord(const std::vector<VELMathPoint>& iPolyline) {
  PolylineChord_t chord;
  chord.m_First = iPolyline.front();
  chord.m_Last = iPolyline.back();
  chord.m_NbPoints = iPolyline.size();
  chord.m_ChordLength = chord.m_First.DistanceTo(chord.m_Last);
  if (chord.m_ChordLength >= kClosedChordLength) chord.m_Chord = VELMathLine(chord.m_First, chord.m_Last - chord.m_First);
  return chord;
}

// Appends to each polyline of ioFirst the points of the matching polyline of iSecond but its
// first (the shared split point).
PolylineSet Join(PolylineSet ioFirst, const PolylineSet& iSecond) {
  for (std::size_t i = 0; i < ioFirst.size() && i < iSecond.size(); ++i)
    if (!iSecond[i].empty()) ioFirst[i].insert(ioFirst[i].end(), iSecond[i].begin() + 1, iSecond[i].end());
  return ioFirst;
}

PolylineSet Simplify(const PolylineSet& iPolylines, double iTolerance);

PolylineSet SplitAndSimplify(const PolylineSet& iPolylines, std::uint64_t iIndex, double iTolerance) {
  auto [first, second] = SplitPolylinesAt(iPolylines, iIndex);
  return Join(Simplify(first, iTolerance), Simplify(second, iTolerance));
}

PolylineSet SimplifyClosed(const PolylineSet& iPolylines, const std::vector<PolylineChord_t>& iChords,
                           double iTolerance) {
  const std::uint64_t n = iPolylines.front().size();
  if (n > 2) {
    // n / 2 + 1 is the last index for n = 3 and 4: a split there would give a first half equal to
    // the whole and never end, so these two counts split at n / 2.
    const std::uint64_t k = n >= 5 ? n / 2 + 1 : n / 2;
    return SplitAndSimplify(iPolylines, k, iTolerance);
  }
  if (n == 1) return iPolylines;
  const bool allShort = std::all_of(iChords.begin(), iChords.end(),
                                    [iTolerance](const PolylineChord_t& c) { return c.m_ChordLength < iTolerance; });
  PolylineSet result;
  result.reserve(iPolylines.size());
  for (const PolylineChord_t& c : iChords) {
    // The collapse to midpoints is decided for the set as a whole: one chord of at least
    // iTolerance keeps both ends everywhere, so the counts stay equal.
    if (allShort)
      result.push_back({VELMathPoint((c.m_First.x + c.m_Last.x) * 0.5, (c.m_First.y + c.m_Last.y) * 0.5,
                                     (c.m_First.z + c.m_Last.z) * 0.5)});
    else
      result.push_back({c.m_First, c.m_Last});
  }
  return result;
}

PolylineSet Simplify(const PolylineSet& iPolylines, double iTolerance) {
  if (!IsWithinContract(iPolylines)) return iPolylines;
  const std::uint64_t n = iPolylines.front().size();
  std::vector<PolylineChord_t> chords;
  chords.reserve(iPolylines.size());
  bool isClosed = false;
  for (const auto& polyline : iPolylines) {
    chords.push_back(BuildChord(polyline));
    // One closed polyline is enough, since its m_Chord was not built from its ends.
    isClosed = isClosed || chords.back().m_ChordLength < kClosedChordLength;
  }
  if (isClosed) return SimplifyClosed(iPolylines, chords, iTolerance);

  std::uint64_t split = n;
  bool needsSplit = false;
  for (std::size_t p = 0; p < iPolylines.size(); ++p) {
    PolylineChord_t& chord = chords[p];
    // Bounding the scan by split means a later polyline can only lower it. After a split at 7 the
    // next polyline is scanned from 1 to 7, and a deviation above the tolerance at 3 makes the
    // split 3.
    for (std::uint64_t i = 1; i + 1 < n && i <= split; ++i) {
      const double deviation = chord.m_Chord.DistanceTo(iPolylines[p][i]);
      if (deviation >= chord.m_LargestDeviation) {
        chord.m_LargestDeviation = deviation;
        chord.m_LargestDeviationIndex = static_cast<double>(i);
      }
    }
    if (chord.m_LargestDeviation > iTolerance) {
      split = static_cast<std::uint64_t>(chord.m_LargestDeviationIndex);
      needsSplit = true;
    }
  }
  if (!needsSplit) {
    PolylineSet result;
    result.reserve(iPolylines.size());
    for (const PolylineChord_t& c : chords) result.push_back({c.m_First, c.m_Last});
    return result;
  }
  if (n == 3 && split == 1) return iPolylines;
  // The cut falls one past the chosen point unless that is the last index: for n = 10, split 4
  // gives 5 but split 8 stays 8. k lies in 1 to n - 2, so both halves are shorter than the whole
  // and the recursion ends.
  const std::uint64_t k = split + 1 == n - 1 ? split : split + 1;
  return SplitAndSimplify(iPolylines, k, iTolerance);
}

}  // namespace

// The point at iIndex goes into both parts: 5 points cut at 3 give 0 to 3 and 3 to 4. For an index
// past the end, the first part is the whole polyline and the second is empty.
std::pair<PolylineSet, PolylineSet> SplitPolylinesAt(PolylineSet iPolylines, std::uint64_t iIndex) {
  std::pair<PolylineSet, PolylineSet> parts;
  parts.first.reserve(iPolylines.size());
  parts.second.reserve(iPolylines.size());
  for (const auto& polyline : iPolylines) {
    const std::size_t end = std::min<std::size_t>(polyline.size(), iIndex + 1);
    parts.first.emplace_back(polyline.begin(), polyline.begin() + end);
    if (iIndex < polyline.size())
      parts.second.emplace_back(polyline.begin() + iIndex, polyline.end());
    else
      parts.second.emplace_back();
  }
  return parts;
}

std::vector<std::vector<VELMathPoint>> SimplifyPolylinesByChordDistance(
    const std::vector<std::vector<VELMathPoint>>& iPolylines, double iTolerance) {
  return Simplify(iPolylines, iTolerance);
}
