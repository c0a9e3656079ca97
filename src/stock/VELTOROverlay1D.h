#pragma once
/// 1D overlay: cuts a set of decorated intervals into elementary intervals, each labelled with
/// the ids of every input interval covering it.
///
/// Use: append to `m_Input`, call `ComputeIntervals`, read `m_Output`; optionally
/// `RemoveShortIntervals`. The input list is never changed.
/// Outcome of `ComputeIntervals`: output intervals in ascending order, not overlapping, each of
///   positive length; a stretch no input covers gives no interval; each interval's ids are the
///   ids of the inputs covering it, sorted ascending without repeats. Zero-length inputs cover
///   nothing. End points with equal values are taken lower ends first, then upper ends, each
///   group in input order, so the result does not depend on the sort.
/// Errors: an input whose low is not at or below its high (low > high, or a NaN bound) makes
///   `ComputeIntervals` throw std::runtime_error("unable to match interval end points !!!")
///   before anything is computed; the output list is then left as it was.
/// Thread-safety: one thread at a time per overlay; the id sort runs in parallel internally.
/// Cost: O(n log n) for the sort plus the size of the output (ids included).
/// Instantiated for <unsigned int, double>.
#include <vector>

#include "VELTORInterval1D.h"

template <class Id, class T>
class VELTOROverlay1D {
public:
  using Interval = VELTORDecoratedInterval1D<Id, T>;

  std::vector<Interval> m_Input;
  std::vector<Interval> m_Output;

  /// Appends the elementary intervals of m_Input to m_Output (see the class comment).
  void ComputeIntervals();
  /// Erases the output intervals shorter than iMinLength (strictly), keeping the order of the
  /// others, then raises every interval's high to the next interval's low, so that the result
  /// tiles [first low, last high] without gaps (a gap goes to the interval below it).
  void RemoveShortIntervals(T iMinLength);
};

extern template class VELTOROverlay1D<unsigned int, double>;
