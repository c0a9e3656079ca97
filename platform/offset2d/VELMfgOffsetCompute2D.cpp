#include "offset2d/VELMfgOffsetCompute2D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

#include "offset2d/VELMfgCapsuleUnion2D.h"
#include "offset2d/VELMfgGridSweep2D.h"
#include "offset2d/VELMfgOffsetComputeInternal2D.h"
#include "offset2d/VELMfgPolylineSweep2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace VELMfg {
namespace {

using internal::SweptSegment2D;

bool IsFinite(const VELMathPoint2D& iPoint) { return std::isfinite(iPoint.x) && std::isfinite(iPoint.y); }

int CheckParameters(const HomogeneousOffsetParameters& iParameters) {
  if (!std::isfinite(iParameters.m_Distance) || !(iParameters.m_Distance > 0.0) ||
      !std::isfinite(iParameters.m_Tolerance) || iParameters.m_Tolerance < 0.0 ||
      !std::isfinite(iParameters.m_SquaredTolerance) || iParameters.m_SquaredTolerance < 0.0) {
    VEL_LOG_ERROR("bad offset parameters: distance " << iParameters.m_Distance << ", tolerance "
                                                     << iParameters.m_Tolerance);
    return eMfgBadParameters;
  }
  if (iParameters.m_Side != 0 || iParameters.m_EndCap != 1 || iParameters.m_Join != 2) {
    VEL_LOG_ERROR("unsupported offset mode: side " << iParameters.m_Side << ", end " << iParameters.m_EndCap
                                                   << ", join " << iParameters.m_Join);
    return eMfgUnsupported;
  }
  return eMfgOk;
}

/// Reads the contour's segments; arcs and non-finite coordinates are refused.
int CollectSegments(const OffsetContour2D& iContour, std::vector<SweptSegment2D>& oSegments) {
  oSegments.reserve(iContour.size());
  for (std::size_t i = 0; i < iContour.size(); ++i) {
    const OffsetObject2D& object = iContour[i];
    if (object.type() != eOffsetSegment) {
      VEL_LOG_ERROR("object " << i << " of the contour is not a segment: only segments can be swept");
      return eMfgUnsupported;
    }
    if (!IsFinite(object.extremity1()) || !IsFinite(object.extremity2())) {
      VEL_LOG_ERROR("object " << i << " of the contour has a coordinate that is not finite");
      return eMfgNonFiniteInput;
    }
    oSegments.push_back({object.extremity1(), object.extremity2()});
  }
  return eMfgOk;
}

/// Drops what adds nothing to the sweep: repeated segments (in either direction) and discs at
/// an end point of a segment of non-zero length, or repeated. Keeps the first occurrence, in
/// contour order. Sorting the keys keeps it O(n log n) on long contours.
std::vector<SweptSegment2D> RemoveRedundantSegments(const std::vector<SweptSegment2D>& iSegments) {
  std::vector<VELMathPoint2D> endPoints;
  for (const SweptSegment2D& s : iSegments) {
    if (s.m_Start == s.m_End) continue;
    endPoints.push_back(s.m_Start);
    endPoints.push_back(s.m_End);
  }
  std::sort(endPoints.begin(), endPoints.end());

  // A segment's key is its end points in increasing order, a disc's its centre twice: the two
  // kinds never share a key. Equal keys sort by contour position, so the first one is kept.
  using Key = std::pair<VELMathPoint2D, VELMathPoint2D>;
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(iSegments.size());
  for (std::size_t i = 0; i < iSegments.size(); ++i) {
    const SweptSegment2D& s = iSegments[i];
    if (s.m_Start == s.m_End && std::binary_search(endPoints.begin(), endPoints.end(), s.m_Start)) continue;
    const auto ordered = std::minmax(s.m_Start, s.m_End);
    keys.push_back({Key(ordered.first, ordered.second), i});
  }
  std::sort(keys.begin(), keys.end());
  std::vector<bool> isKept(iSegments.size(), false);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k == 0 || keys[k].first != keys[k - 1].first) isKept[keys[k].second] = true;
  }
  std::vector<SweptSegment2D> kept;
  for (std::size_t i = 0; i < iSegments.size(); ++i) {
    if (isKept[i]) kept.push_back(iSegments[i]);
  }
  return kept;
}

/// Chord tolerance of the grid union: the caller's sag within [kMinChordTolerance,
/// kMaxChordTolerance] R (kDefaultChordTolerance R for a zero sag). The result's curves do not
/// depend on it; it bounds the features the chords can decide (see VELMfgGridSweep2D.h).
constexpr double kMinChordTolerance = 1e-4;
constexpr double kMaxChordTolerance = 1e-2;
constexpr double kDefaultChordTolerance = 1e-3;
/// Each retry of the grid union divides the tolerance by this factor.
constexpr double kRetryRefinement = 16.0;
constexpr int kGridRetries = 2;
/// Largest count of segments for which the exact union answers when the grid union cannot.
constexpr std::size_t kExactUnionLimit = 4000;

/// The grid union; when its checks cannot settle the topology, refined (only above
/// kExactUnionLimit segments: below it the exact union costs less than a finer grid); false when
/// they never do.
bool BuildGridUnion(const std::vector<SweptSegment2D>& iSegments, double iRadius, double iSag,
                    OffsetContourList2D& oContours) {
  double tolerance = iSag > 0.0 ? std::clamp(iSag, kMinChordTolerance * iRadius, kMaxChordTolerance * iRadius)
                                : kDefaultChordTolerance * iRadius;
  const int retries = iSegments.size() > kExactUnionLimit ? kGridRetries : 0;
  for (int attempt = 0; attempt <= retries; ++attempt, tolerance /= kRetryRefinement) {
    OffsetContourList2D contours;
    const internal::GridSweepStatus status = internal::BuildGridCapsuleUnion(iSegments, iRadius, tolerance, contours);
    if (status == internal::GridSweepStatus::eGridSweepOk) {
      for (OffsetContour2D& c : contours) oContours.push_back(std::move(c));
      return true;
    }
    if (status == internal::GridSweepStatus::eGridSweepOutOfRange) return false;
  }
  return false;
}

OffsetContour2D BuildCapsule(const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd, double iRadius) {
  VELMathVector2D d = iEnd - iStart;
  d.Normalize();
  const VELMathVector2D n(-d.y * iRadius, d.x * iRadius);
  const VELMathPoint2D a = iStart - n, b = iEnd - n, c = iEnd + n, e = iStart + n;
  OffsetContour2D contour;
  contour.push_back(OffsetSegment2D(nullptr, nullptr, false, a, b, false));
  contour.push_back(OffsetArc2D(iEnd, iRadius, std::numbers::pi, b, c));
  contour.push_back(OffsetSegment2D(nullptr, nullptr, false, c, e, false));
  contour.push_back(OffsetArc2D(iStart, iRadius, std::numbers::pi, e, a));
  return contour;
}

OffsetContour2D BuildCircle(const VELMathPoint2D& iCentre, double iRadius) {
  const VELMathPoint2D start(iCentre.x + iRadius, iCentre.y);
  OffsetContour2D contour;
  contour.push_back(OffsetArc2D(iCentre, iRadius, 2.0 * std::numbers::pi, start, start));
  return contour;
}

}  // namespace

int Compute(const OffsetContour2D& iContour, const HomogeneousOffsetParameters& iParameters,
            OffsetContourList2D& oContours) {
  return internal::ComputeSweep(iContour, iParameters, internal::SweepMethod::eClosedFormFirst, oContours);
}

int internal::ComputeSweep(const OffsetContour2D& iContour, const HomogeneousOffsetParameters& iParameters,
                           SweepMethod iMethod, OffsetContourList2D& oContours) {
  oContours.clear();
  if (vel::testing::ShouldFail("VELMfg::Compute")) {
    VEL_LOG_ERROR("exact union of capsules failed (injected)");
    return eMfgInternalFailure;
  }
  if (const int code = CheckParameters(iParameters); code != eMfgOk) return code;
  if (iContour.empty()) {
    VEL_LOG_ERROR("the contour to sweep holds no object");
    return eMfgEmptyContour;
  }
  std::vector<SweptSegment2D> segments;
  if (const int code = CollectSegments(iContour, segments); code != eMfgOk) return code;

  const std::vector<SweptSegment2D> kept = RemoveRedundantSegments(segments);
  const double radius = iParameters.m_Distance;
  if (kept.size() == 1) {
    const SweptSegment2D& s = kept.front();
    oContours.push_back(s.m_Start == s.m_End ? BuildCircle(s.m_Start, radius)
                                             : BuildCapsule(s.m_Start, s.m_End, radius));
    return eMfgOk;
  }
  try {
    if (iMethod == SweepMethod::eExactUnion) {
      internal::BuildCapsuleUnion(kept, radius, oContours);
      return eMfgOk;
    }
    if (iMethod == SweepMethod::eClosedFormFirst && internal::BuildPolylineSweep(kept, radius, oContours)) return eMfgOk;
    if (BuildGridUnion(kept, radius, iParameters.m_Tolerance, oContours)) return eMfgOk;
    if (kept.size() > kExactUnionLimit) {
      VEL_LOG_ERROR("union of " << kept.size() << " capsules of radius " << radius
                                << " failed: the grid union could not settle its topology and the exact union is"
                                   " limited to "
                                << kExactUnionLimit << " segments");
      return eMfgInternalFailure;
    }
    internal::BuildCapsuleUnion(kept, radius, oContours);
  } catch (const std::exception& e) {
    oContours.clear();
    VEL_LOG_ERROR("exact union of " << kept.size() << " capsules of radius " << radius << " failed: " << e.what());
    return eMfgInternalFailure;
  } catch (...) {
    oContours.clear();
    VEL_LOG_ERROR("exact union of " << kept.size() << " capsules of radius " << radius << " failed");
    return eMfgInternalFailure;
  }
  return eMfgOk;
}

OffsetZoneList2D MakeZones(const OffsetContourList2D& iContours) {
  OffsetZoneList2D zones;
  for (const OffsetContour2D& contour : iContours) {
    if (contour.empty()) continue;
    if (contour.ComputeSignedArea() > 0.0) {
      zones.emplace_back(contour);
    } else if (!zones.empty()) {
      zones.back().push_back(contour);
    }
  }
  return zones;
}

}  // namespace VELMfg
