#pragma once
/// Feeding a 2D polygon into a 2D Boolean operator as one of its operands.
#include <map>

#include "boolean2d/VELPolyBooleanOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELTORSPowderBedStockUtilities {
public:
  /// Feeds iPolygon into ioOperator as operand iOperand (0 or 1):
  /// 1. every vertex, in the polygon's vertex order, with `AddVertex`; when ioVertexRecord is
  ///    given it receives (operator vertex -> polygon vertex) for each, inserted or overwritten,
  ///    and the operator is told that its vertices are mapped (it then keeps exact provenance);
  /// 2. for every face (faces that are not holes) a new face of the operand (`BeginFace`), and
  ///    for each of its loops a bar (flag 1) from each loop vertex to the next, then the closing
  ///    bar from the last to the first when both have operator vertices;
  /// 3. whatever happened before: the polygon's orientation label 1 sets the operand's
  ///    orientation to +1, 2 to -1, any other value leaves it.
  /// Wires are fed only when iWithWires is set: after the faces, every bar of every wire in
  /// its direction (flag 0). The vertex table is sized by the polygon's `GetMaxVertexIndex` (one
  /// past its largest index) and every lookup is bounds-checked: a loop vertex without operator
  /// vertex makes its bar fail (E_POINTER).
  /// Returns 0 when every addition succeeded, otherwise the (negative) result of the first
  /// failing addition, at which the feeding stopped; what was added before stays.
  static int CopyPolygonInBooleanOperator(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon,
                                          int iOperand,
                                          std::map<VELPolyVertex2D*, VELPolyVertex2D*>* ioVertexRecord = nullptr,
                                          bool iWithWires = false);
};
