#pragma once
/// Exact intersection test of two closed 2D segments, with the intersection point rounded once.
///
/// `Intersect(s1, s2, s3, s4)` tells how the segment [s1, s2] meets the segment [s3, s4]; end
/// points belong to the segments, so touching counts as meeting. A segment whose two ends
/// coincide is a point. The answer is exact (exact predicates; no tolerance).
///
/// The point form also gives where they meet: for a crossing or a touching, the single common
/// point, computed exactly and rounded to the nearest double per coordinate; for an overlap, the
/// common end point nearest to s1 (the overlap's first point along [s1, s2]).
///
/// Thread-safety: const; any number of threads may use one object.
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathPoint2D.h"

class VELPolySegmentIntersector2D {
public:
  enum Result : int {
    eNoIntersection = 0,
    eCrossing = 1,     ///< one common point, interior to both segments
    eTouching = 2,     ///< one common point, an end point of at least one segment
    eOverlapping = 3,  ///< collinear segments sharing more than one point
  };

  /// The arithmetic is copied; its mode does not change the answers (predicates are exact).
  explicit VELPolySegmentIntersector2D(const VELPolyExactArithmetic& iArithmetic) : m_Arithmetic(iArithmetic) {}

  /// How [iS1, iS2] meets [iS3, iS4] (a Result; non-zero when they meet).
  int Intersect(const VELMathPoint2D& iS1, const VELMathPoint2D& iS2, const VELMathPoint2D& iS3,
                const VELMathPoint2D& iS4) const;
  /// The same, and the meeting point in oPoint when they meet (oPoint unchanged otherwise).
  int Intersect(const VELMathPoint2D& iS1, const VELMathPoint2D& iS2, const VELMathPoint2D& iS3,
                const VELMathPoint2D& iS4, VELMathPoint2D& oPoint) const;

private:
  VELPolyExactArithmetic m_Arithmetic;
};
