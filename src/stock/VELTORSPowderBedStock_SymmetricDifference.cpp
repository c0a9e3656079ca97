// The stock's symmetric differences of two layer polygons and its feeding helpers: the work is
// the layer-differences stage's (VELTORSPowderBedLayerDifferences.h), run with the stock's
// arithmetic (none before an initialisation: the members then answer 1).
#include "VELTORSPowderBedLayerDifferences.h"
#include "VELTORSPowderBedStockImpl.h"
#include "VELTORSPowderBedStockUtilities.h"

// iOperand goes through unchanged, so the caller alone decides which operand receives the polygon.
// The int returned is the helper's own, not a VELKIBErrorTypes like the other members' codes, and
// must not be read as one.
int VELTORSPowderBedStock::CopyPolygonInBooleanOperator(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon,
                                                        int iOperand) const {
  // The stock's operands may carry wires: they are fed too.
  return VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(ioOperator, iPolygon, iOperand, nullptr, true);
}

VELKIBErrorTypes VELTORSPowderBedStock::AddPolygonToOverlay(VELPolyPolygonWNBuilder2D& ioBuilder,
                                                            const VELPolyPolygon2D& iPolygon) const {
  // No arithmetic is handed over, so unlike the differences below this call does not depend on
  // m_ExactArithmetic being set.
  return VELTORSPowderBedLayerDifferences::AddPolygonToOverlay(ioBuilder, iPolygon);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSymmetricDifferenceWithBoolean(int iLayerID, const VELMathBox2D& iBox,
                                                                              const VELPolyPolygon2D& iA,
                                                                              const VELPolyPolygon2D& iB,
                                                                              VELPolyPolygon2D*& oResult) const {
  // The stage object is a temporary built around a borrowed pointer: the stock keeps owning the
  // arithmetic. A null pointer is not tested here but passed on, and the stage turns it into code
  // 1.
  return VELTORSPowderBedLayerDifferences(m_ExactArithmetic.get()).WithBoolean(iLayerID, iBox, iA, iB, oResult);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSymmetricDifferenceWithBoolean2(int iLayerID, const VELMathBox2D& iBox,
                                                                               const VELPolyPolygon2D& iA,
                                                                               const VELPolyPolygon2D& iB,
                                                                               VELPolyPolygon2D*& oFirst,
                                                                               VELPolyPolygon2D*& oSecond) const {
  // iA, iB, oFirst and oSecond are forwarded in the order given. Swapping either pair here would
  // still compile, since the types match, but could change what callers receive.
  return VELTORSPowderBedLayerDifferences(m_ExactArithmetic.get()).WithBoolean2(iLayerID, iBox, iA, iB, oFirst, oSecond);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSymmetricDifferenceWithOverlay(int iLayerID, const VELMathBox2D& iBox,
                                                                              const VELPolyPolygon2D& iA,
                                                                              const VELPolyPolygon2D& iB,
                                                                              VELPolyPolygon2D*& oResult) const {
  // The parameters are those of the Boolean form, so a caller can change engine without touching
  // its arguments.
  return VELTORSPowderBedLayerDifferences(m_ExactArithmetic.get()).WithOverlay(iLayerID, iBox, iA, iB, oResult);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSymmetricDifferenceWithOverlay2(int iLayerID, const VELMathBox2D& iBox,
                                                                               const VELPolyPolygon2D& iA,
                                                                               const VELPolyPolygon2D& iB,
                                                                               VELPolyPolygon2D*& oFirst,
                                                                               VELPolyPolygon2D*& oSecond) const {
  // Same argument order as the two-result Boolean form, which keeps the two interchangeable for
  // callers.
  return VELTORSPowderBedLayerDifferences(m_ExactArithmetic.get()).WithOverlay2(iLayerID, iBox, iA, iB, oFirst, oSecond);
}

VELKIBErrorTypes VELTORSPowderBedStock::GridPolygon(VELPolyPolygon2D& ioPolygon) const {
  // Works on the caller's polygon itself: a caller that still needs the polygon as it was must
  // copy it first. The arithmetic is used here too, so an initialisation has to come before.
  return VELTORSPowderBedLayerDifferences(m_ExactArithmetic.get()).SnapToGrid(ioPolygon);
}
