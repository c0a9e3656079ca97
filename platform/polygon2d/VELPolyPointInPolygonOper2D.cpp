// Even-odd point location with exact orientations: a horizontal ray from the point to +x, each
// bar counted with the half-open rule on y (an end at the ray's height counts for the bar that
// leaves upwards from it), so vertices on the ray are counted once.
#include "polygon2d/VELPolyPointInPolygonOper2D.h"

#include <algorithm>

#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace {

bool IsWithinBox(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iP) {
  return iP.x >= std::min(iA.x, iB.x) && iP.x <= std::max(iA.x, iB.x) && iP.y >= std::min(iA.y, iB.y) &&
         iP.y <= std::max(iA.y, iB.y);
}

// Result of one side (a, b) against the point: 0 when the point lies on it, else whether the
// ray crosses it (true/false in oCrosses).
bool IsOnSide(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iP, bool& oCrosses) {
  oCrosses = false;
  // Wholly above or wholly below the ray's height: neither crossed nor touched (the common case).
  if ((iA.y > iP.y && iB.y > iP.y) || (iA.y < iP.y && iB.y < iP.y)) return false;
  const bool upward = iA.y <= iP.y && iP.y < iB.y;
  const bool downward = iB.y <= iP.y && iP.y < iA.y;
  const bool mayTouch = IsWithinBox(iA, iB, iP);
  if (!upward && !downward && !mayTouch) return false;
  if (!mayTouch) {
    // The bar spans the ray's height but not the point's x: it lies wholly left of the point (the
    // ray misses it) or wholly right (the ray crosses it). Exact comparisons, no predicate needed.
    oCrosses = std::min(iA.x, iB.x) > iP.x;
    return false;
  }
  const int side = VELPolyExactOrientation2D(iA, iB, iP);
  if (side == 0 && mayTouch) return true;
  oCrosses = (upward && side > 0) || (downward && side < 0);
  return false;
}

// -1 / 0 / 1 for the point against the loops of a face, read even-odd.
int LocateInFace(const VELMathPoint2D& iPoint, const VELPolyFace2D& iFace) {
  if (!iFace.GetFirstLoop()) return -1;
  bool inside = false;
  for (const VELPolyLoop2D* loop = iFace.GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
    VELPolyLoopBarIter2D uses(loop);
    for (const VELPolyBarUse2D* use = uses.Current(); use; use = uses.Next()) {
      bool crosses = false;
      if (IsOnSide(use->GetStartVertex()->GetPosition(), use->GetEndVertex()->GetPosition(), iPoint, crosses)) return 0;
      if (crosses) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

}  // namespace

int VELPolyPointInPolygonOper2D::IsInsidePolygon(const VELMathPoint2D& iPoint, const VELPolyPolygon2D& iPolygon,
                                                 const VELPolyFace2D* iFace) const {
  if (!iFace || iFace->GetPolygon() != &iPolygon) return -1;
  return LocateInFace(iPoint, *iFace);
}

int VELPolyPointInPolygonOper2D::IsInsidePolygon(const VELMathPoint2D& iPoint, const VELPolyPolygon2D& iPolygon) const {
  bool inside = false;
  VELPolyFaceIter2D faces(iPolygon, 1);
  for (const VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    const int location = LocateInFace(iPoint, *face);
    if (location == 0) return 0;
    inside = inside || location > 0;
  }
  return inside ? 1 : -1;
}

int VELPolyIsInsidePolygon(const VELMathPoint2D* iPoints, int iNbPoints, const VELMathPoint2D& iPoint,
                           const VELPolyExactArithmetic& iArithmetic, int* oBarIndex) {
  if (!iPoints || iNbPoints < 1) return -1;
  if (iNbPoints == 1) {
    if (iPoints[0] != iPoint) return -1;
    if (oBarIndex) *oBarIndex = 0;
    return 0;
  }
  bool inside = false;
  for (int i = 0; i < iNbPoints; ++i) {
    // Two points make one segment, not a closed pair of sides.
    if (iNbPoints == 2 && i == 1) break;
    bool crosses = false;
    if (IsOnSide(iPoints[i], iPoints[(i + 1) % iNbPoints], iPoint, crosses)) {
      if (oBarIndex) *oBarIndex = i;
      return 0;
    }
    if (crosses) inside = !inside;
  }
  return iNbPoints == 2 ? -1 : (inside ? 1 : -1);
}
