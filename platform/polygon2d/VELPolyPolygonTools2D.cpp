/*
 * Forwards edits to the polygon that owns the cells and reads simple data out of bars, vertices,
 * faces and loops. The helpers keep no state; the pointer-taking ones test for null before
 * touching the cell. Edits go through the polygon's own operations, while the readers copy
 * positions or hand out pointers to existing vertices. GetLoopPoints produces a point list in the
 * form that ArePointsTurningCCW takes.
 */
#include "polygon2d/VELPolyPolygonTools2D.h"

#include "polygon2d/VELPolyPolygonIterators2D.h"

HRESULT VELPolyPolygonTools2D::AddLoop(VELPolyPolygon2D& ioPolygon, const std::vector<VELPolyVertex2D*>& iVertices,
                                       VELPolyLoop2D*& oLoop) {
  return ioPolygon.AddLoop(iVertices, oLoop);
}

HRESULT VELPolyPolygonTools2D::GetVertices(const VELPolyBar2D* iBar, VELPolyVertex2D*& oStart, VELPolyVertex2D*& oEnd) {
  oStart = oEnd = nullptr;
  if (!iBar) return E_POINTER;
  oStart = iBar->GetStartVertex();
  oEnd = iBar->GetEndVertex();
  return S_OK;
}

HRESULT VELPolyPolygonTools2D::GetVertexPosition(const VELPolyVertex2D* iVertex, VELMathPoint2D& oPosition) {
  // Unlike the helpers that null their outputs first, this one leaves oPosition as it was on
  // failure.
  if (!iVertex) return E_POINTER;
  oPosition = iVertex->GetPosition();
  return S_OK;
}

HRESULT VELPolyPolygonTools2D::SetVertexPosition(VELPolyVertex2D* ioVertex, const VELMathPoint2D& iPosition) {
  if (!ioVertex) return E_POINTER;
  return ioVertex->GetPolygon()->SetVertexPosition(ioVertex, iPosition);
}

HRESULT VELPolyPolygonTools2D::GetTriangularFace(const VELPolyFace2D* iFace, VELPolyVertex2D*& oA,
                                                 VELPolyVertex2D*& oB, VELPolyVertex2D*& oC) {
  oA = oB = oC = nullptr;
  if (!iFace) return E_POINTER;
  const VELPolyLoop2D* loop = iFace->GetOuterLoop();
  // Exactly one loop rules out faces with inner loops, and the count of three makes the two
  // GetNext steps below reach the remaining corners.
  if (iFace->GetNbLoops() != 1 || !loop || loop->GetNbVertices() != 3) return E_FAIL;
  const VELPolyBarUse2D* use = loop->GetFirstUse();
  oA = use->GetStartVertex();
  oB = use->GetNext()->GetStartVertex();
  oC = use->GetNext()->GetNext()->GetStartVertex();
  return S_OK;
}

int VELPolyPolygonTools2D::ArePointsTurningCCW(const std::vector<VELMathPoint2D>& iPoints,
                                               const VELPolyExactArithmetic& iArithmetic) {
  const int sign = iArithmetic.SignOfArea(iPoints.data(), iPoints.size());
  // Maps sign 1 to 1, -1 to 0 and 0 to -1. The result must be compared with 1, since the
  // degenerate value -1 converts to true.
  return sign > 0 ? 1 : (sign < 0 ? 0 : -1);
}

std::vector<VELMathPoint2D> VELPolyPolygonTools2D::GetLoopPoints(const VELPolyLoop2D* iLoop) {
  std::vector<VELMathPoint2D> points;
  if (!iLoop) return points;
  points.reserve(static_cast<std::size_t>(iLoop->GetNbVertices()));
  VELPolyLoopVertexIter2D vertices(iLoop);
  for (const VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
    points.push_back(vertex->GetPosition());
  }
  return points;
}
