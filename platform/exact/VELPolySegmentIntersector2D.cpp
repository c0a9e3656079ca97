// Segment intersection: classification by exact orientations; the single crossing point of two
// segments is computed in rationals (GMP) and rounded once to the nearest double (MPFR).
#include "exact/VELPolySegmentIntersector2D.h"

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>

namespace {

// Lexicographic order (x, then y): along a line, it orders points monotonically.
bool IsBefore(const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  return iA.x < iB.x || (iA.x == iB.x && iA.y < iB.y);
}

// q on the closed segment [a, b], knowing a, b, q collinear.
bool IsWithin(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iQ) {
  const VELMathPoint2D& low = IsBefore(iA, iB) ? iA : iB;
  const VELMathPoint2D& high = IsBefore(iA, iB) ? iB : iA;
  return !IsBefore(iQ, low) && !IsBefore(high, iQ);
}

class Rational {
public:
  Rational() { mpq_init(m_Value); }
  explicit Rational(double iValue) : Rational() { mpq_set_d(m_Value, iValue); }
  ~Rational() { mpq_clear(m_Value); }
  Rational(const Rational&) = delete;
  Rational& operator=(const Rational&) = delete;
  mpq_t& Get() { return m_Value; }

private:
  mpq_t m_Value;
};

// Nearest double of a rational (ties to even).
double RoundToDouble(mpq_t& iValue) {
  mpfr_t rounded;
  mpfr_init2(rounded, 53);
  mpfr_set_q(rounded, iValue, MPFR_RNDN);
  const double value = mpfr_get_d(rounded, MPFR_RNDN);
  mpfr_clear(rounded);
  return value;
}

// The crossing point of the lines (p1, p2) and (q1, q2), which are not parallel:
// p1 + t (p2 - p1), t = cross(q1 - p1, q2 - q1) / cross(p2 - p1, q2 - q1), exactly, then rounded.
VELMathPoint2D CrossingPoint(const VELMathPoint2D& iP1, const VELMathPoint2D& iP2, const VELMathPoint2D& iQ1,
                             const VELMathPoint2D& iQ2) {
  Rational p1x(iP1.x), p1y(iP1.y), p2x(iP2.x), p2y(iP2.y), q1x(iQ1.x), q1y(iQ1.y), q2x(iQ2.x), q2y(iQ2.y);
  Rational dpx, dpy, dqx, dqy, wx, wy, num, den, tmp, t, x, y;
  mpq_sub(dpx.Get(), p2x.Get(), p1x.Get());
  mpq_sub(dpy.Get(), p2y.Get(), p1y.Get());
  mpq_sub(dqx.Get(), q2x.Get(), q1x.Get());
  mpq_sub(dqy.Get(), q2y.Get(), q1y.Get());
  mpq_sub(wx.Get(), q1x.Get(), p1x.Get());
  mpq_sub(wy.Get(), q1y.Get(), p1y.Get());
  mpq_mul(num.Get(), wx.Get(), dqy.Get());
  mpq_mul(tmp.Get(), wy.Get(), dqx.Get());
  mpq_sub(num.Get(), num.Get(), tmp.Get());
  mpq_mul(den.Get(), dpx.Get(), dqy.Get());
  mpq_mul(tmp.Get(), dpy.Get(), dqx.Get());
  mpq_sub(den.Get(), den.Get(), tmp.Get());
  mpq_div(t.Get(), num.Get(), den.Get());
  mpq_mul(x.Get(), t.Get(), dpx.Get());
  mpq_add(x.Get(), x.Get(), p1x.Get());
  mpq_mul(y.Get(), t.Get(), dpy.Get());
  mpq_add(y.Get(), y.Get(), p1y.Get());
  return {RoundToDouble(x.Get()), RoundToDouble(y.Get())};
}

}  // namespace

int VELPolySegmentIntersector2D::Intersect(const VELMathPoint2D& iS1, const VELMathPoint2D& iS2,
                                           const VELMathPoint2D& iS3, const VELMathPoint2D& iS4) const {
  VELMathPoint2D ignored;
  return Intersect(iS1, iS2, iS3, iS4, ignored);
}

int VELPolySegmentIntersector2D::Intersect(const VELMathPoint2D& iS1, const VELMathPoint2D& iS2,
                                           const VELMathPoint2D& iS3, const VELMathPoint2D& iS4,
                                           VELMathPoint2D& oPoint) const {
  const bool pointP = iS1 == iS2;
  const bool pointQ = iS3 == iS4;
  if (pointP && pointQ) {
    if (iS1 != iS3) return eNoIntersection;
    oPoint = iS1;
    return eTouching;
  }
  if (pointP || pointQ) {
    const VELMathPoint2D& point = pointP ? iS1 : iS3;
    const VELMathPoint2D& a = pointP ? iS3 : iS1;
    const VELMathPoint2D& b = pointP ? iS4 : iS2;
    if (m_Arithmetic.Orientation2D(a, b, point) != 0 || !IsWithin(a, b, point)) return eNoIntersection;
    oPoint = point;
    return eTouching;
  }
  const int o1 = m_Arithmetic.Orientation2D(iS1, iS2, iS3);
  const int o2 = m_Arithmetic.Orientation2D(iS1, iS2, iS4);
  const int o3 = m_Arithmetic.Orientation2D(iS3, iS4, iS1);
  const int o4 = m_Arithmetic.Orientation2D(iS3, iS4, iS2);
  if (o1 == 0 && o2 == 0) {
    // Collinear: compare the lexicographic extents.
    const bool forwardP = IsBefore(iS1, iS2);
    const VELMathPoint2D& lowP = forwardP ? iS1 : iS2;
    const VELMathPoint2D& highP = forwardP ? iS2 : iS1;
    const VELMathPoint2D& lowQ = IsBefore(iS3, iS4) ? iS3 : iS4;
    const VELMathPoint2D& highQ = IsBefore(iS3, iS4) ? iS4 : iS3;
    const VELMathPoint2D& low = IsBefore(lowP, lowQ) ? lowQ : lowP;
    const VELMathPoint2D& high = IsBefore(highP, highQ) ? highP : highQ;
    if (IsBefore(high, low)) return eNoIntersection;
    if (low == high) {
      oPoint = low;
      return eTouching;
    }
    oPoint = forwardP ? low : high;
    return eOverlapping;
  }
  if (o1 * o2 > 0 || o3 * o4 > 0) return eNoIntersection;
  if (o1 == 0) { oPoint = iS3; return eTouching; }
  if (o2 == 0) { oPoint = iS4; return eTouching; }
  if (o3 == 0) { oPoint = iS1; return eTouching; }
  if (o4 == 0) { oPoint = iS2; return eTouching; }
  oPoint = CrossingPoint(iS1, iS2, iS3, iS4);
  return eCrossing;
}
