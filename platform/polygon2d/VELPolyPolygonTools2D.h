#pragma once
/// Static helpers on 2D polygons.
///
/// Results: S_OK on success; E_POINTER for a null argument; E_INVALIDARG for other bad
/// arguments; GetTriangularFace returns E_FAIL for a face that is not a triangle. Thread-safety:
/// the readers may run concurrently on a polygon that nobody edits.
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyPolygonTools2D {
public:
  VELPolyPolygonTools2D() = delete;

  /// VELPolyPolygon2D::AddLoop(iVertices, oLoop) on ioPolygon (a loop in no face).
  static HRESULT AddLoop(VELPolyPolygon2D& ioPolygon, const std::vector<VELPolyVertex2D*>& iVertices,
                         VELPolyLoop2D*& oLoop);
  /// The bar's start and end vertices.
  static HRESULT GetVertices(const VELPolyBar2D* iBar, VELPolyVertex2D*& oStart, VELPolyVertex2D*& oEnd);
  static HRESULT GetVertexPosition(const VELPolyVertex2D* iVertex, VELMathPoint2D& oPosition);
  /// VELPolyPolygon2D::SetVertexPosition on the vertex's own polygon (observers told).
  static HRESULT SetVertexPosition(VELPolyVertex2D* ioVertex, const VELMathPoint2D& iPosition);
  /// The three vertices of a face made of one loop of three vertices, in loop order; E_FAIL
  /// (outputs null) for any other face.
  static HRESULT GetTriangularFace(const VELPolyFace2D* iFace, VELPolyVertex2D*& oA, VELPolyVertex2D*& oB,
                                   VELPolyVertex2D*& oC);
  /// 1 when the closed point list turns counter-clockwise (positive signed area, decided
  /// exactly), 0 when it turns clockwise, -1 when its area is exactly 0 or it has fewer than
  /// three points. The list is read as a closed loop: its last point joins its first.
  static int ArePointsTurningCCW(const std::vector<VELMathPoint2D>& iPoints, const VELPolyExactArithmetic& iArithmetic);
  /// The positions of a loop's vertices, in loop order.
  static std::vector<VELMathPoint2D> GetLoopPoints(const VELPolyLoop2D* iLoop);
};
