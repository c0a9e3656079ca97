/*
 * Builds, copies and measures the pieces of a 2D contour. Segments and arcs hand their end points
 * to a shared base, and the contour, which holds them by base pointer, relies on Clone to copy a
 * mixed list. The area calculation walks the pieces in stored order and reads an arc's radius and
 * sweep, not its middle point.
 */
#include "offset2d/VELMfgOffset2D.h"

#include <cmath>

namespace VELMfg {

OffsetSegment2D::OffsetSegment2D(void* iUserData1, void* iUserData2, bool iFlag, double iX1, double iY1,
                                 double iX2, double iY2, bool iSecondFlag)
    : OffsetSegment2D(iUserData1, iUserData2, iFlag, VELMathPoint2D(iX1, iY1), VELMathPoint2D(iX2, iY2),
                      iSecondFlag) {}

OffsetSegment2D::OffsetSegment2D(void* iUserData1, void* iUserData2, bool iFlag, const VELMathPoint2D& iStart,
                                 const VELMathPoint2D& iEnd, bool iSecondFlag)
    : OffsetObject2D(iStart, iEnd), m_UserData1(iUserData1), m_UserData2(iUserData2), m_Flag(iFlag),
      m_SecondFlag(iSecondFlag) {}

std::unique_ptr<OffsetObject2D> OffsetSegment2D::Clone() const { return std::make_unique<OffsetSegment2D>(*this); }

// Radius, sweep and both ends are stored as given, without a cross-check, so the caller must pass
// values that agree.
OffsetArc2D::OffsetArc2D(const VELMathPoint2D& iCentre, double iRadius, double iSweep, const VELMathPoint2D& iStart,
                         const VELMathPoint2D& iEnd)
    : OffsetObject2D(iStart, iEnd), m_Centre(iCentre), m_Radius(iRadius), m_Sweep(iSweep) {
  const VELMathVector2D u = iStart - iCentre;
  // With centre (0, 0), start (1, 0) and sweep pi, c is 0 and s is 1, giving the middle (0, 1); a
  // sweep of -pi gives (0, -1).
  const double c = std::cos(0.5 * iSweep);
  const double s = std::sin(0.5 * iSweep);
  m_Middle = iCentre + VELMathVector2D(u.x * c - u.y * s, u.y * c + u.x * s);
}

std::unique_ptr<OffsetObject2D> OffsetArc2D::Clone() const { return std::make_unique<OffsetArc2D>(*this); }

OffsetContour2D::OffsetContour2D(const OffsetContour2D& iOther) {
  m_Objects.reserve(iOther.m_Objects.size());
  for (const auto& object : iOther.m_Objects) m_Objects.push_back(object->Clone());
}

OffsetContour2D& OffsetContour2D::operator=(const OffsetContour2D& iOther) {
  if (this != &iOther) {
    // Cloning into a local first leaves the current objects untouched if an allocation throws.
    OffsetContour2D copy(iOther);
    m_Objects = std::move(copy.m_Objects);
  }
  return *this;
}

void OffsetContour2D::push_back(const OffsetSegment2D& iSegment) {
  m_Objects.push_back(std::make_unique<OffsetSegment2D>(iSegment));
}

void OffsetContour2D::push_back(const OffsetArc2D& iArc) { m_Objects.push_back(std::make_unique<OffsetArc2D>(iArc)); }

void OffsetContour2D::push_back(const OffsetObject2D& iObject) { m_Objects.push_back(iObject.Clone()); }

double OffsetContour2D::ComputeSignedArea() const {
  if (m_Objects.empty()) return 0.0;
  // Shoelace over the chords, measured from the first extremity to keep the sums small, plus
  // the circular segment between each arc and its chord.
  const VELMathPoint2D origin = m_Objects.front()->extremity1();
  double twiceArea = 0.0;
  double arcArea = 0.0;
  for (const auto& object : m_Objects) {
    const VELMathVector2D a = object->extremity1() - origin;
    const VELMathVector2D b = object->extremity2() - origin;
    twiceArea += a ^ b;
    if (object->type() == eOffsetArc) {
      const auto& arc = static_cast<const OffsetArc2D&>(*object);
      // The term is odd in the sweep, so clockwise arcs subtract. A full circle of radius 1 has a
      // zero chord and gets its whole area here: 0.5 * (2 pi - 0) = pi.
      arcArea += 0.5 * arc.radius() * arc.radius() * (arc.sweep() - std::sin(arc.sweep()));
    }
  }
  // The closing chord from the last extremity back to the first adds nothing: its end is the
  // origin of the sums.
  return 0.5 * twiceArea + arcArea;
}

}  // namespace VELMfg
