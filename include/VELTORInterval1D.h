#pragma once
/// Closed 1D intervals: the stock's Z intervals and the layer manager's results.
///
/// `VELTORAbstractInterval1D<T>` is a value type [m_Low, m_High] (copied freely). An interval is
/// empty when m_Low >= m_High (zero length counts as empty). Comparisons are exact (no tolerance).
/// The operations are virtual (the host's interval interface) but the destructor is not: nothing
/// deletes an interval through a base pointer.
///
/// `VELTORDecoratedInterval1D<Id, T>` adds a list of ids (layer ids in the stock), kept sorted
/// ascending without repeats wherever the overlay (VELTOROverlay1D) produced it. Between two
/// decorated intervals, equality compares bounds and ids, and inequality is its negation.
#include <algorithm>
#include <utility>
#include <vector>

template <class T>
class VELTORAbstractInterval1D {
public:
  T m_Low{};
  T m_High{};

  VELTORAbstractInterval1D() = default;
  VELTORAbstractInterval1D(T iLow, T iHigh) : m_Low(iLow), m_High(iHigh) {}
  VELTORAbstractInterval1D(const VELTORAbstractInterval1D&) = default;
  VELTORAbstractInterval1D& operator=(const VELTORAbstractInterval1D&) = default;
  ~VELTORAbstractInterval1D() = default;

  /// [max of the lows, min of the highs] when the two overlap with positive length
  /// (m_Low < other.m_High and other.m_Low < m_High); otherwise [0, 0].
  virtual VELTORAbstractInterval1D Intersection(const VELTORAbstractInterval1D& iOther) const {
    if (m_Low < iOther.m_High && iOther.m_Low < m_High)
      return {std::max(m_Low, iOther.m_Low), std::min(m_High, iOther.m_High)};
    return {T{}, T{}};
  }
  /// Strict: m_Low < value < m_High; not strict: m_Low <= value <= m_High.
  virtual bool Contains(T iValue, bool iStrict) const {
    return iStrict ? (m_Low < iValue && iValue < m_High) : (m_Low <= iValue && iValue <= m_High);
  }
  /// m_Low >= other.m_Low and other.m_High >= m_High.
  virtual bool IsIncludedIn(const VELTORAbstractInterval1D& iOther) const {
    return m_Low >= iOther.m_Low && iOther.m_High >= m_High;
  }
  /// True when the two are equal, else when one contains an end of the other (with iStrict).
  virtual bool Intersects(const VELTORAbstractInterval1D& iOther, bool iStrict) const {
    if (*this == iOther) return true;
    return Contains(iOther.m_Low, iStrict) || Contains(iOther.m_High, iStrict) || iOther.Contains(m_Low, iStrict) ||
           iOther.Contains(m_High, iStrict);
  }
  /// Grows the interval to hold the other's two ends.
  virtual void Extend(const VELTORAbstractInterval1D& iOther) {
    Extend(iOther.m_Low);
    Extend(iOther.m_High);
  }
  /// Grows the interval to hold iValue.
  virtual void Extend(T iValue) {
    if (iValue > m_High) m_High = iValue;
    if (m_Low > iValue) m_Low = iValue;
  }
  virtual bool IsEmpty() const { return m_Low >= m_High; }
  virtual bool operator==(const VELTORAbstractInterval1D& iOther) const {
    return m_Low == iOther.m_Low && m_High == iOther.m_High;
  }
  virtual bool operator!=(const VELTORAbstractInterval1D& iOther) const { return !(*this == iOther); }
};

template <class Id, class T>
class VELTORDecoratedInterval1D : public VELTORAbstractInterval1D<T> {
public:
  using Base = VELTORAbstractInterval1D<T>;
  using Base::Intersection;
  using Base::operator==;

  std::vector<Id> m_Ids;

  VELTORDecoratedInterval1D() = default;
  VELTORDecoratedInterval1D(T iLow, T iHigh, std::vector<Id> iIds = {}) : Base(iLow, iHigh), m_Ids(std::move(iIds)) {}

  /// The bounds as the base's Intersection; when the result has positive length, the ids common
  /// to both (one merge walk; both id lists must be sorted ascending); otherwise [0, 0], no ids.
  virtual VELTORDecoratedInterval1D Intersection(const VELTORDecoratedInterval1D& iOther) const {
    const Base bounds = Base::Intersection(iOther);
    VELTORDecoratedInterval1D result(bounds.m_Low, bounds.m_High);
    if (!(bounds.m_Low < bounds.m_High)) return VELTORDecoratedInterval1D(T{}, T{});
    auto left = m_Ids.begin(), right = iOther.m_Ids.begin();
    while (left != m_Ids.end() && right != iOther.m_Ids.end()) {
      if (*left < *right) {
        ++left;
      } else if (*right < *left) {
        ++right;
      } else {
        result.m_Ids.push_back(*left);
        ++left;
        ++right;
      }
    }
    return result;
  }
  /// Equal bounds and the same ids in the same order.
  virtual bool operator==(const VELTORDecoratedInterval1D& iOther) const {
    return !(Base(this->m_Low, this->m_High) != Base(iOther.m_Low, iOther.m_High)) && m_Ids == iOther.m_Ids;
  }
};
