/*
 * Walks the loops, hands each to ReverseLoop, then swaps a clockwise label with a
 * counter-clockwise one, so that the label and the loops turn together.
 */
#include "polygon2d/VELPolyInvertOrientationOper2D.h"

#include "polygon2d/VELPolyPolygonIterators2D.h"

HRESULT VELPolyInvertOrientationOper2D::Run(VELPolyPolygon2D& ioPolygon) const {
  VELPolyLoopIter2D loops(ioPolygon);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) ioPolygon.ReverseLoop(loop);
  if (ioPolygon.GetOrientation() == VELPolyPolygon2D::eCounterClockwise) {
    ioPolygon.SetOrientation(VELPolyPolygon2D::eClockwise);
  } else if (ioPolygon.GetOrientation() == VELPolyPolygon2D::eClockwise) {
    ioPolygon.SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  }
  return S_OK;
}
