// Areas, boxes and the boundary-bar test of 2D polygons.
#include <algorithm>
#include <cmath>

#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "testing/FailureInjection.h"

// Sums the cross products of consecutive vertices taken relative to the first one, then halves the
// total, so a counter-clockwise loop gives a positive result and a clockwise loop a negative one.
// For (0,0), (2,0), (2,1) only the middle bar contributes, 2 * 1 - 2 * 0 = 2, and the area is 1. A
// loop without uses gives 0.
double Poly::GetSignedArea(const VELPolyLoop2D& iLoop) {
  const VELPolyBarUse2D* first = iLoop.GetFirstUse();
  if (!first) return 0.0;
  // Working from a vertex of the loop keeps the products small when the polygon lies far from the
  // coordinate origin, where large terms would cancel and lose digits.
  const VELMathPoint2D origin = first->GetStartVertex()->GetPosition();
  double twice = 0.0;
  const VELPolyBarUse2D* use = first;
  do {
    const VELMathVector2D a = use->GetStartVertex()->GetPosition() - origin;
    const VELMathVector2D b = use->GetEndVertex()->GetPosition() - origin;
    twice += a.x * b.y - b.x * a.y;
    use = use->GetNext();
  } while (use != first);
  return 0.5 * twice;
}

double Poly::GetArea(const VELPolyFace2D& iFace) {
  const VELPolyLoop2D* outer = iFace.GetOuterLoop();
  if (!outer) return 0.0;
  // Absolute values make the result independent of the direction in which the outer and inner
  // loops run.
  double area = std::fabs(GetSignedArea(*outer));
  for (const VELPolyLoop2D* inner = outer->GetNextLoopOfFace(); inner; inner = inner->GetNextLoopOfFace()) {
    area -= std::fabs(GetSignedArea(*inner));
  }
  // Inner loops whose areas add up to more than the outer one give 0, not a negative area.
  return std::max(area, 0.0);
}

double Poly::GetArea(const VELPolyPolygon2D& iPolygon) {
  double area = 0.0;
  VELPolyFaceIter2D faces(iPolygon, 1);
  for (const VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) area += GetArea(*face);
  return area;
}

HRESULT Poly::ComputeBoundingBox(const VELPolyPolygon2D& iPolygon, VELMathBox2D& oBox) {
  oBox = VELMathBox2D();
  if (vel::testing::ShouldFail("Poly::ComputeBoundingBox")) return E_FAIL;
  VELPolyVertexIter2D vertices(iPolygon);
  for (const VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
    oBox.AddInside(vertex->GetPosition());
  }
  return S_OK;
}

HRESULT Poly::ComputeBoundingBox(const VELPolyLoop2D* iLoop, VELMathBox2D& oBox) {
  oBox = VELMathBox2D();
  if (!iLoop) return E_POINTER;
  VELPolyLoopVertexIter2D vertices(iLoop);
  for (const VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
    oBox.AddInside(vertex->GetPosition());
  }
  return S_OK;
}

HRESULT Poly::ComputeBoundingBox(const VELPolyFace2D* iFace, VELMathBox2D& oBox) {
  oBox = VELMathBox2D();
  if (!iFace) return E_POINTER;
  for (const VELPolyLoop2D* loop = iFace->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
    VELMathBox2D loopBox;
    // The result can be ignored: a null loop is this overload's one failure, and the loop
    // condition excludes it.
    ComputeBoundingBox(loop, loopBox);
    oBox.AddInside(loopBox);
  }
  return S_OK;
}

HRESULT VELPolyGetBoundingBox(const VELPolyPolygon2D& iPolygon, VELMathBox2D& oBox) {
  return Poly::ComputeBoundingBox(iPolygon, oBox);
}

bool VELPolyIsBoundaryBar(const VELPolyBar2D* iBar) {
  if (!iBar) return false;
  int filled = 0;
  // Counts uses, not distinct faces, so a bar used twice by one filled face gives 2 and is not a
  // boundary. Uses in face-less loops or in hole faces don't count: one filled face beside a hole
  // gives 1, hence true.
  for (const VELPolyBarUse2D* use = iBar->GetFirstUse(); use; use = use->GetNextUseOfBar()) {
    const VELPolyLoop2D* loop = use->GetLoop();
    if (loop && loop->GetFace() && !loop->GetFace()->IsHole()) ++filled;
  }
  return filled == 1;
}
