#pragma once
/// Objects of the 2D machining offsets: straight segments and circular arcs, chained into
/// contours; a zone is an outer contour with its hole contours.
///
/// Units/frame: lengths in the caller's unit (mm for the stock), angles in radians, all in one
///   2D frame. Positive sweeps turn counter-clockwise.
/// Ownership: a contour owns its objects (push_back copies them in); copying a contour copies
///   its objects. Values are plain: no reference counting, no shared state.
/// Thread-safety: const member functions only read the object; distinct objects may be used
///   from distinct threads freely.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "math/VELMathPoint2D.h"

namespace VELMfg {

/// Answers of OffsetObject2D::type().
enum OffsetObjectType : int {
  eOffsetSegment = 1,
  eOffsetArc = 2,
};

/// One element of a contour, from extremity1 to extremity2.
class OffsetObject2D {
public:
  virtual ~OffsetObject2D() = default;

  /// eOffsetSegment (1) for a segment, eOffsetArc (2) for an arc.
  virtual int type() const = 0;
  /// A copy of the object with its dynamic type.
  virtual std::unique_ptr<OffsetObject2D> Clone() const = 0;

  const VELMathPoint2D& extremity1() const { return m_Extremity1; }
  const VELMathPoint2D& extremity2() const { return m_Extremity2; }
  double extr1_x() const { return m_Extremity1.x; }
  double extr1_y() const { return m_Extremity1.y; }
  double extr2_x() const { return m_Extremity2.x; }
  double extr2_y() const { return m_Extremity2.y; }

protected:
  OffsetObject2D(const VELMathPoint2D& iExtremity1, const VELMathPoint2D& iExtremity2)
      : m_Extremity1(iExtremity1), m_Extremity2(iExtremity2) {}
  OffsetObject2D(const OffsetObject2D&) = default;
  OffsetObject2D& operator=(const OffsetObject2D&) = default;

private:
  VELMathPoint2D m_Extremity1;
  VELMathPoint2D m_Extremity2;
};

/// A straight segment. The two user pointers and the two flags are the caller's: they are
/// stored and returned unchanged, and no computation reads them (the sweep of a contour is the
/// same whatever their values). The segment p -> p (zero length) is valid: its sweep is a disc.
class OffsetSegment2D final : public OffsetObject2D {
public:
  OffsetSegment2D(void* iUserData1, void* iUserData2, bool iFlag, double iX1, double iY1, double iX2,
                  double iY2, bool iSecondFlag);
  OffsetSegment2D(void* iUserData1, void* iUserData2, bool iFlag, const VELMathPoint2D& iStart,
                  const VELMathPoint2D& iEnd, bool iSecondFlag);

  int type() const override { return eOffsetSegment; }
  std::unique_ptr<OffsetObject2D> Clone() const override;

  void* GetUserData1() const { return m_UserData1; }
  void* GetUserData2() const { return m_UserData2; }
  bool GetFlag() const { return m_Flag; }
  bool GetSecondFlag() const { return m_SecondFlag; }

private:
  void* m_UserData1;
  void* m_UserData2;
  bool m_Flag;
  bool m_SecondFlag;
};

/// A circular arc: centre, radius, signed sweep (radians, positive counter-clockwise, |sweep| up
/// to 2 pi; 2 pi is a full circle whose two extremities coincide). extremity1 is the start, at
/// centre + radius * (cos a0, sin a0); extremity2 the end, at angle a0 + sweep. The further
/// stored point, middle(), is the point of the arc at half its sweep.
class OffsetArc2D final : public OffsetObject2D {
public:
  /// The middle point is computed from iStart rotated by iSweep / 2 about iCentre.
  OffsetArc2D(const VELMathPoint2D& iCentre, double iRadius, double iSweep, const VELMathPoint2D& iStart,
              const VELMathPoint2D& iEnd);

  int type() const override { return eOffsetArc; }
  std::unique_ptr<OffsetObject2D> Clone() const override;

  const VELMathPoint2D& center() const { return m_Centre; }
  double radius() const { return m_Radius; }
  double sweep() const { return m_Sweep; }
  const VELMathPoint2D& middle() const { return m_Middle; }

private:
  VELMathPoint2D m_Centre;
  double m_Radius;
  double m_Sweep;
  VELMathPoint2D m_Middle;
};

/// A chain of objects (pointers, owned), walked with begin and end: (*it)->type().
class OffsetContour2D {
public:
  using Storage = std::vector<std::unique_ptr<OffsetObject2D>>;
  using const_iterator = Storage::const_iterator;

  OffsetContour2D() = default;
  OffsetContour2D(const OffsetContour2D& iOther);
  OffsetContour2D& operator=(const OffsetContour2D& iOther);
  OffsetContour2D(OffsetContour2D&&) noexcept = default;
  OffsetContour2D& operator=(OffsetContour2D&&) noexcept = default;
  virtual ~OffsetContour2D() = default;

  /// Appends a copy of the object.
  void push_back(const OffsetSegment2D& iSegment);
  void push_back(const OffsetArc2D& iArc);
  void push_back(const OffsetObject2D& iObject);

  const_iterator begin() const { return m_Objects.begin(); }
  const_iterator end() const { return m_Objects.end(); }
  std::size_t size() const { return m_Objects.size(); }
  bool empty() const { return m_Objects.empty(); }
  /// The last object, or null for an empty contour.
  const OffsetObject2D* back() const { return m_Objects.empty() ? nullptr : m_Objects.back().get(); }
  const OffsetObject2D& operator[](std::size_t i) const { return *m_Objects[i]; }

  /// Signed area enclosed by the contour read as closed (a gap from the last extremity to the
  /// first is closed by a straight line): positive for counter-clockwise. Arcs count with their
  /// circular segments. Computed in double precision: a measure, not a predicate.
  double ComputeSignedArea() const;

private:
  Storage m_Objects;
};

/// A zone: the zone itself is its outer contour (counter-clockwise); its holes (clockwise) are
/// walked with holes_begin and holes_end.
class OffsetZone2D : public OffsetContour2D {
public:
  using hole_iterator = std::vector<OffsetContour2D>::const_iterator;

  OffsetZone2D() = default;
  explicit OffsetZone2D(const OffsetContour2D& iOuter) : OffsetContour2D(iOuter) {}

  using OffsetContour2D::push_back;
  /// Appends a copy of a hole contour.
  void push_back(const OffsetContour2D& iHole) { m_Holes.push_back(iHole); }

  hole_iterator holes_begin() const { return m_Holes.begin(); }
  hole_iterator holes_end() const { return m_Holes.end(); }
  const std::vector<OffsetContour2D>& holes() const { return m_Holes; }
  std::size_t GetNbHoles() const { return m_Holes.size(); }

private:
  std::vector<OffsetContour2D> m_Holes;
};

using OffsetContourList2D = std::deque<OffsetContour2D>;
using OffsetZoneList2D = std::deque<OffsetZone2D>;

}  // namespace VELMfg
