#pragma once
/// Thins a set of 3D polylines whose points correspond index by index (the top and the bottom
/// wire of a support face), by recursive chord distance in the manner of Douglas-Peucker: a point
/// index survives in every polyline of the set or in none, so the results keep equal counts and
/// stay paired.
/// Units/frame: the points' own; iTolerance is a length in that unit. A polyline needs splitting
///   only when its largest deviation from its chord is strictly greater than iTolerance.
/// Rules:
/// - Open set (no polyline's ends closer than 1e-10): deviations are scanned polyline by
///   polyline; the split index is taken from the last polyline (in set order) whose largest
///   deviation exceeds the tolerance (later polylines are scanned only up to the index found so
///   far; among equal deviations the last index wins). The set is split there (at the next index
///   unless that is the last but one) and both halves are simplified. A set that needs no split
///   becomes its first and last points; a 3-point set that needs one comes back unchanged.
/// - Closed set (some polyline's ends closer than 1e-10) of n points: it is halved before any
///   deviation is measured, at k = n / 2 + 1 for n >= 5 and at k = n / 2 for n = 3 or 4 (so
///   that both halves are shorter than the whole and the recursion ends). Two-point sets become
///   one midpoint per polyline when every chord is below the tolerance, else their first and last
///   points; one-point sets come back unchanged.
/// - Outside the contract (an empty set, an empty polyline, polylines of unequal counts): a copy
///   of the input is returned unchanged.
/// Outputs: one polyline per input polyline, in input order, all of equal count; point j of each
///   comes from the same input index (or is the midpoint of the same two points).
/// Thread-safety: no state; calls may run at the same time. Cost: O(n log n) typical, O(n^2)
///   worst case, per polyline; each level copies the set once.
#include <cstdint>
#include <utility>
#include <vector>

#include "math/VELMathLine.h"
#include "math/VELMathPoint.h"

/// One working record per polyline of a set, built at every level of the recursion.
struct PolylineChord_t {
  VELMathPoint m_First;
  VELMathPoint m_Last;
  std::uint64_t m_NbPoints = 0;
  double m_ChordLength = 0.0;
  VELMathLine m_Chord;  // default (degenerate) when the chord is shorter than 1e-10
  double m_LargestDeviation = 0.0;
  double m_LargestDeviationIndex = 0.0;  // a point index, read back by truncation
};

std::vector<std::vector<VELMathPoint>> SimplifyPolylinesByChordDistance(
    const std::vector<std::vector<VELMathPoint>>& iPolylines, double iTolerance);

/// For each polyline in order: points 0..k (k + 1 points) into the first set, points k..end into
/// the second; point k is in both. Polylines with fewer than k + 1 points give what they hold
/// (nothing into the second set beyond their end).
std::pair<std::vector<std::vector<VELMathPoint>>, std::vector<std::vector<VELMathPoint>>> SplitPolylinesAt(
    std::vector<std::vector<VELMathPoint>> iPolylines, std::uint64_t iIndex);
