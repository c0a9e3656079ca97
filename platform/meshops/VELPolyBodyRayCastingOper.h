#pragma once
/// Rays cast against the triangle trees of a VELPolyBodyBVHTreeSet: `CastMultipleRays` gives,
/// for every ray, every forward hit in ascending ray parameter.
///
/// Rays. Ray r starts at iOrigins[r] and runs along iDirections[r], or along iDirections[0] for
/// every ray when one direction is given. Its parameter is the distance from the origin along
/// the direction (the direction's length does not matter). A hit is a point that the ray shares
/// with a triangle at parameter 0 or more (the origin itself counts). A ray lying in a
/// triangle's plane grazes it and does not hit it; where it enters or leaves a closed surface
/// along such a face, the triangles it crosses there give the hit.
/// Trees: every tree of the set, or only the tree of the object id given to the constructor
///   (-1: all trees).
/// Decisions are exact: the ray is the line through the origin and the point one unit along the
///   direction (rounded to doubles), and whether it meets a box or a triangle, or lies in a
///   triangle's plane, is CGAL's filtered predicate; only the hit point is computed in double
///   precision. Degenerate triangles (exactly
///   collinear corners) are never hit.
/// Tolerance: hits of one object closer than the model tolerance's length along the ray are one
///   hit (the first), so a ray through an edge or a vertex shared by several triangles hits the
///   surface once there. Hits of distinct objects are all kept.
/// Limits: iMaxLength >= 0 keeps hits at parameter iMaxLength or less (negative: no limit);
///   iMaxHits >= 0 keeps the first iMaxHits hits of each ray (negative: all).
/// Results: S_OK, oHits holding one list per ray (empty when the ray hits nothing);
///   E_INVALIDARG (one error line, oHits empty) for a direction count that is neither 1 nor the
///   ray count, a null or non-finite direction, or a non-finite origin; E_FAIL when the geometry
///   library failed (one error line, oHits empty).
/// Ownership: the set is borrowed and must outlive the operator. Thread-safety: the set is only
///   read, so operators on one set may cast at once; the rays of one call are cast in parallel
///   (oneTBB) and the result does not depend on the thread count.
/// Cost: O(log T + k) per ray on trees of T triangles in total, for k candidate triangles.
#include <vector>

#include "math/VELMathPoint.h"
#include "math/VELMathVector.h"
#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyBVHTreeSet.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyRayCastingOper {
public:
  /// A hit: the point, the ray parameter, and the triangle hit (object id, face index in the
  /// object's body, triangle id in the face's mesh).
  struct Intersection {
    VELMathPoint m_Point;
    double m_Parameter = 0.0;
    int m_ObjectId = 0;
    int m_Face = 0;
    int m_Triangle = 0;
  };

  VELPolyBodyRayCastingOper(const VELPolyBodyBVHTreeSet& iTrees, int iObjectId = -1,
                            const VELTolerance& iTolerance = VELGetDefaultTolerance())
      : m_Trees(&iTrees), m_ObjectId(iObjectId), m_Tolerance(&iTolerance) {}

  HRESULT CastMultipleRays(const std::vector<VELMathPoint>& iOrigins, const std::vector<VELMathVector>& iDirections,
                           std::vector<std::vector<Intersection>>& oHits, double iMaxLength = -1.0,
                           int iMaxHits = -1) const;

private:
  const VELPolyBodyBVHTreeSet* m_Trees;
  int m_ObjectId;
  const VELTolerance* m_Tolerance;
};
