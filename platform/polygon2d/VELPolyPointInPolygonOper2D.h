#pragma once
/// Exact point-in-polygon tests.
///
/// Answers: 1 inside, 0 on the border (on a bar or a vertex), -1 outside; decided by exact
/// predicates (no tolerance; the answer never depends on rounding).
///
/// Region of a face: the points inside its outer loop and outside its inner loops, read
/// even-odd over all of its loops (a point is inside when a ray from it crosses the face's loops
/// an odd number of times); a point on any loop of the face is on its border. A face without
/// loop contains nothing (-1).
///
/// VELPolyPointInPolygonOper2D is stateless: one constant operator may be queried by any number
/// of threads at once without a lock.
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyPointInPolygonOper2D {
public:
  /// The arithmetic is copied (its mode does not change the answers).
  explicit VELPolyPointInPolygonOper2D(const VELPolyExactArithmetic& iArithmetic) : m_Arithmetic(iArithmetic) {}

  /// The point against the region of iFace, a face of iPolygon (-1 for a null face).
  int IsInsidePolygon(const VELMathPoint2D& iPoint, const VELPolyPolygon2D& iPolygon, const VELPolyFace2D* iFace) const;
  /// The point against the polygon's fill, the union of its faces that are not holes: 0 when it
  /// is on the border of one of them, else 1 when it is inside one of them, else -1.
  int IsInsidePolygon(const VELMathPoint2D& iPoint, const VELPolyPolygon2D& iPolygon) const;

  const VELPolyExactArithmetic& GetArithmetic() const { return m_Arithmetic; }

private:
  VELPolyExactArithmetic m_Arithmetic;
};

/// The point against the closed polygon of iNbPoints points (the last joins the first): 1 inside,
/// 0 on its border, -1 outside (even-odd for a self-crossing list). Fewer than one point gives -1;
/// one point or two points make a point or a segment (inside never, 0 on it). When the answer is
/// 0 and oBarIndex is given, it receives the index i of the first side (point i to point i + 1)
/// holding the point. E_POINTER-like misuse (null points with a positive count) gives -1.
int VELPolyIsInsidePolygon(const VELMathPoint2D* iPoints, int iNbPoints, const VELMathPoint2D& iPoint,
                           const VELPolyExactArithmetic& iArithmetic, int* oBarIndex = nullptr);
