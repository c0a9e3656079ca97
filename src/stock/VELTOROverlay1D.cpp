/*
 * Cuts overlapping input intervals into consecutive pieces, each carrying the ids of all the
 * inputs that cover it. ComputeIntervals sweeps the sorted end points with a list of active inputs
 * and appends the pieces to the output; RemoveShortIntervals can then thin that output.
 */
#include "VELTOROverlay1D.h"

#include <algorithm>
#include <list>
#include <stdexcept>
#include <tbb/parallel_for_each.h>

namespace {

struct EndPoint_t {
  double m_Value;
  int m_Kind;  // 0 lower end, 1 upper end
  std::size_t m_Interval;
};

}  // namespace

template <class Id, class T>
void VELTOROverlay1D<Id, T>::ComputeIntervals() {
  // Inverted inputs would stay active to the end of the sweep or unmatch their ends depending on
  // where the ends land: reject them before any work.
  for (const Interval& input : m_Input) {
    if (!(input.m_Low <= input.m_High)) throw std::runtime_error("unable to match interval end points !!!");
  }
  std::vector<EndPoint_t> ends;
  ends.reserve(2 * m_Input.size());
  for (std::size_t i = 0; i < m_Input.size(); ++i) {
    ends.push_back({m_Input[i].m_Low, 0, i});
    ends.push_back({m_Input[i].m_High, 1, i});
  }
  // At equal values lower ends come first, so a point interval such as [3,3] opens before it
  // closes and its two ends still match.
  std::stable_sort(ends.begin(), ends.end(), [](const EndPoint_t& a, const EndPoint_t& b) {
    if (a.m_Value != b.m_Value) return a.m_Value < b.m_Value;
    return a.m_Kind < b.m_Kind;
  });

  const std::size_t firstNew = m_Output.size();
  m_Output.reserve(m_Output.size() + 2 * m_Input.size());
  std::list<std::size_t> active;
  // List iterators survive the insertion and removal of other elements, so each input can be taken
  // out directly when its upper end comes.
  std::vector<std::list<std::size_t>::iterator> position(m_Input.size(), active.end());
  std::vector<char> isActive(m_Input.size(), 0);

  // Covers the stretch between end k - 1 and end k, so k must be at least 1; a non-empty active
  // list ensures it. Inputs [0,4] with id 1 and [2,6] with id 2 give [0,2] {1}, [2,4] {1,2} and
  // [4,6] {2}.
  auto appendCandidate = [&](std::size_t k) {
    Interval candidate(ends[k - 1].m_Value, ends[k].m_Value);
    if (!(candidate.m_Low < candidate.m_High)) return;
    for (std::size_t interval : active)
      candidate.m_Ids.insert(candidate.m_Ids.end(), m_Input[interval].m_Ids.begin(), m_Input[interval].m_Ids.end());
    m_Output.push_back(std::move(candidate));
  };
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const EndPoint_t& end = ends[k];
    if (end.m_Kind == 0) {
      if (!active.empty()) appendCandidate(k);
      position[end.m_Interval] = active.insert(active.end(), end.m_Interval);
      isActive[end.m_Interval] = 1;
      continue;
    }
    if (active.empty()) continue;
    appendCandidate(k);
    if (!isActive[end.m_Interval]) throw std::runtime_error("unable to match interval end points !!!");
    active.erase(position[end.m_Interval]);
    isActive[end.m_Interval] = 0;
  }

  // Reads and writes only the ids of one output interval per body.
  tbb::parallel_for_each(m_Output.begin() + static_cast<std::ptrdiff_t>(firstNew), m_Output.end(),
                         [](Interval& ioInterval) {
                           std::sort(ioInterval.m_Ids.begin(), ioInterval.m_Ids.end());
                           ioInterval.m_Ids.erase(std::unique(ioInterval.m_Ids.begin(), ioInterval.m_Ids.end()),
                                                  ioInterval.m_Ids.end());
                         });
}

template <class Id, class T>
void VELTOROverlay1D<Id, T>::RemoveShortIntervals(T iMinLength) {
  std::erase_if(m_Output, [iMinLength](const Interval& iInterval) { return iInterval.m_High - iInterval.m_Low < iMinLength; });
  // Stretches each piece up to the next one. With a minimum of 1, the pieces [0,2], [2,2.5],
  // [2.5,5] become [0,2.5], [2.5,5]; stretches that no input covered are closed likewise.
  for (std::size_t i = 1; i < m_Output.size(); ++i) {
    if (m_Output[i - 1].m_High != m_Output[i].m_Low) m_Output[i - 1].m_High = m_Output[i].m_Low;
  }
}

template class VELTOROverlay1D<unsigned int, double>;
