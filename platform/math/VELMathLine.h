#pragma once
/// An infinite 3D line: an origin and a direction (not necessarily of unit length); the point
/// of parameter t is origin + t * direction. A default line has origin (0,0,0) and a null
/// direction: it is degenerate (`IsDegenerate`) and stands for its origin alone.
#include <cmath>

#include "math/VELMathPoint.h"

class VELMathLine {
public:
  VELMathLine() = default;
  VELMathLine(const VELMathPoint& iOrigin, const VELMathVector& iDirection)
      : m_Origin(iOrigin), m_Direction(iDirection) {}

  const VELMathPoint& GetOrigin() const { return m_Origin; }
  const VELMathVector& GetDirection() const { return m_Direction; }
  bool IsDegenerate() const { return m_Direction.SquareNorm() == 0.0; }

  VELMathPoint EvalPoint(double iParameter) const { return m_Origin + m_Direction * iParameter; }

  /// Parameter of the point of the line nearest to iPoint (0 on a degenerate line).
  double GetParameter(const VELMathPoint& iPoint) const {
    const double d2 = m_Direction.SquareNorm();
    return d2 > 0.0 ? ((iPoint - m_Origin) * m_Direction) / d2 : 0.0;
  }

  /// Distance from iPoint to the line (to the origin on a degenerate line).
  double DistanceTo(const VELMathPoint& iPoint) const { return iPoint.DistanceTo(EvalPoint(GetParameter(iPoint))); }

  /// Distance between two lines; oParameter and oOtherParameter receive the parameters of a
  /// pair of nearest points, on this line and on iOther. Parallel lines (or a degenerate one)
  /// take oParameter = 0 on this line when it has a direction, else the nearest parameter on the
  /// other line.
  double DistanceTo(const VELMathLine& iOther, double& oParameter, double& oOtherParameter) const {
    const VELMathVector w = m_Origin - iOther.m_Origin;
    const double a = m_Direction * m_Direction;
    const double b = m_Direction * iOther.m_Direction;
    const double c = iOther.m_Direction * iOther.m_Direction;
    const double d = m_Direction * w;
    const double e = iOther.m_Direction * w;
    const double denominator = a * c - b * b;
    if (a > 0.0 && c > 0.0 && denominator > 1e-15 * a * c) {
      oParameter = (b * e - c * d) / denominator;
      oOtherParameter = (a * e - b * d) / denominator;
    } else if (c > 0.0) {
      oParameter = 0.0;
      oOtherParameter = iOther.GetParameter(m_Origin);
    } else {
      oOtherParameter = 0.0;
      oParameter = GetParameter(iOther.m_Origin);
    }
    return EvalPoint(oParameter).DistanceTo(iOther.EvalPoint(oOtherParameter));
  }

private:
  VELMathPoint m_Origin;
  VELMathVector m_Direction;
};
