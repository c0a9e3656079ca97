#pragma once
/// A 3D plane: an origin and two directions U and V; the point of parameters (u, v) is
/// origin + u U + v V (`EvalPoint`). The normal is U x V scaled to unit length.
///
/// Built from a point and two vectors (kept as given, not normalised, not necessarily
/// orthogonal), or from a point and a normal (the directions are then chosen orthonormal with
/// U x V equal to the unit normal). A plane whose directions are parallel or null is degenerate:
/// its normal is the null vector, `Project` returns the point unchanged and `Intersect` fails.
/// Canonical planes: 0 = XY (directions X, Y; normal Z), 1 = YZ (Y, Z; normal X), 2 = ZX (Z, X;
/// normal Y), all through the origin.
#include "math/VELMathLine.h"
#include "math/VELMathPoint.h"
#include "system/VELKIBErrorTypes.h"

enum VELMathCanonicalPlane : int { eVELMathPlaneXY = 0, eVELMathPlaneYZ = 1, eVELMathPlaneZX = 2 };

class VELMathPlane {
public:
  /// The XY plane through the origin.
  VELMathPlane() = default;
  VELMathPlane(const VELMathPoint& iOrigin, const VELMathVector& iFirstDirection, const VELMathVector& iSecondDirection);
  VELMathPlane(const VELMathPoint& iOrigin, const VELMathVector& iNormal);
  /// A canonical plane; a value outside 0..2 gives the XY plane.
  static VELMathPlane GetCanonical(int iCanonical);

  const VELMathPoint& GetOrigin() const { return m_Origin; }
  const VELMathVector& GetFirstDirection() const { return m_First; }
  const VELMathVector& GetSecondDirection() const { return m_Second; }
  void GetDirections(VELMathVector& oFirst, VELMathVector& oSecond) const {
    oFirst = m_First;
    oSecond = m_Second;
  }
  /// Unit normal U x V / |U x V|, or the null vector for a degenerate plane.
  const VELMathVector& GetNormal() const { return m_Normal; }
  bool IsDegenerate() const { return m_Normal.SquareNorm() == 0.0; }

  VELMathPoint EvalPoint(double iU, double iV) const { return m_Origin + m_First * iU + m_Second * iV; }
  /// Orthogonal projection of iPoint onto the plane.
  VELMathPoint Project(const VELMathPoint& iPoint) const {
    return iPoint - m_Normal * ((iPoint - m_Origin) * m_Normal);
  }
  /// Signed distance from the plane to iPoint, positive on the normal's side.
  double GetSignedDistance(const VELMathPoint& iPoint) const { return (iPoint - m_Origin) * m_Normal; }

  /// Intersection with a line: writes the line parameter t of the intersection point and its
  /// plane parameters (u, v), so that iLine.EvalPoint(t) == EvalPoint(u, v) up to rounding, and
  /// returns S_OK. iTolerance is a length per unit length: the line counts as parallel to the
  /// plane when its distance to the plane changes by no more than iTolerance over a unit length
  /// along it (|unit direction . normal| <= iTolerance); VELGetDefaultTolerance().GetLength()
  /// suits. A parallel or degenerate line, a degenerate plane, or a non-finite result returns
  /// E_FAIL and leaves the outputs unchanged.
  HRESULT Intersect(const VELMathLine& iLine, double& oParameter, double& oU, double& oV, double iTolerance) const;

private:
  VELMathPoint m_Origin;
  VELMathVector m_First{1.0, 0.0, 0.0};
  VELMathVector m_Second{0.0, 1.0, 0.0};
  VELMathVector m_Normal{0.0, 0.0, 1.0};
};
