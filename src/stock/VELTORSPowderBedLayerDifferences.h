#pragma once
/// The symmetric differences of two layer polygons, a stage of the stock on its own: what
/// changes between the melted regions of two neighbouring Z intervals, by the Boolean operator
/// (three Boolean steps) or by the winding-number builder (one overlay). The stock's
/// ComputeSymmetricDifferenceWith* members hand their work to it with the stock's arithmetic.
///
/// The one-polygon variants give the region covered by exactly one of A and B; the variants
/// ending in 2 give B minus A with its loops reversed (first) and A minus B (second), a part
/// without face given as null. iLayerID only names the layer in the builder's failure line;
/// iBox bounds both operands (it sizes the operators' spatial partition, a hint only).
/// Results are new polygons for the caller (delete them). Codes: 0; 1 (no arithmetic); 49 (a
/// copy, a Boolean step or the builder failed, error line); a failed feed's (negative) code.
/// On failure the variants ending in 2 hand back what they made.
/// Units: mm. Thread-safety: const, re-entrant (each call builds its own operators; the
/// arithmetic is only read).
#include "boolean2d/VELPolyPolygonWNBuilder2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "system/VELKIBErrorTypes.h"

class VELTORSPowderBedLayerDifferences {
public:
  /// iArithmetic: borrowed, may be null (every computation then answers 1).
  explicit VELTORSPowderBedLayerDifferences(const VELPolyExactArithmetic* iArithmetic) : m_Arithmetic(iArithmetic) {}

  /// (A minus B) united with (B minus A).
  VELKIBErrorTypes WithBoolean(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iA,
                               const VELPolyPolygon2D& iB, VELPolyPolygon2D*& oResult) const;
  /// oFirst: B minus A reversed, oSecond: A minus B (through the intersection of A and B).
  VELKIBErrorTypes WithBoolean2(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iA,
                                const VELPolyPolygon2D& iB, VELPolyPolygon2D*& oFirst, VELPolyPolygon2D*& oSecond) const;
  /// The region where the winding number of A plus B is 1.
  VELKIBErrorTypes WithOverlay(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iA,
                               const VELPolyPolygon2D& iB, VELPolyPolygon2D*& oResult) const;
  /// With B reversed: oFirst where the winding number is -1 (B minus A), oSecond where it is 1.
  VELKIBErrorTypes WithOverlay2(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iA,
                                const VELPolyPolygon2D& iB, VELPolyPolygon2D*& oFirst, VELPolyPolygon2D*& oSecond) const;

  /// Snaps every vertex of ioPolygon to the arithmetic's grid (Normalize), from the highest
  /// vertex index down. Codes: 0; 1 (no arithmetic); 49 (a vertex could not be read or moved).
  VELKIBErrorTypes SnapToGrid(VELPolyPolygon2D& ioPolygon) const;

  /// Adds the polygon's vertices (not merged) and its face loops (winding 1) to the builder.
  /// 0, or 49 when an addition failed.
  static VELKIBErrorTypes AddPolygonToOverlay(VELPolyPolygonWNBuilder2D& ioBuilder, const VELPolyPolygon2D& iPolygon);

private:
  /// ioX = ioX op iY (VELPolyBooleanOper2D operation code), iY fed with its wires.
  VELKIBErrorTypes RunBooleanStep(const VELMathBox2D& iBox, VELPolyPolygon2D& ioX, const VELPolyPolygon2D& iY,
                                  int iOperation, const char* iMember) const;
  /// ioResult = the regions of iFirst plus iSecond whose winding number iRule keeps.
  VELKIBErrorTypes BuildByWindingRule(int iLayerID, const VELMathBox2D& iBox, const VELPolyPolygon2D& iFirst,
                                      const VELPolyPolygon2D& iSecond, const VELPolyPolygonWNBuilder2D::WindingRule& iRule,
                                      const char* iMember, VELPolyPolygon2D& ioResult) const;

  const VELPolyExactArithmetic* m_Arithmetic;
};
