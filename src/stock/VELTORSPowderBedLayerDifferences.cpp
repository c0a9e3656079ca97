// The symmetric differences of two layer polygons, with the Boolean operator and with the
// winding-number builder, and the helper that feeds a polygon into the builder. The error lines
// name the stock's members, which hand their work here.
#include <memory>

#include "VELTORSPowderBedLayerDifferences.h"

#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedStockUtilities.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "boolean2d/VELPolyPolygonWNBuilder2D.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyInvertOrientationOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolySpatialPartition2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

/// Cells of the spatial partition of the operands' box (an acceleration hint only).
constexpr unsigned int kPartitionCells = 256;

/// A region is in the result when its winding number is 1 (exactly one of two counter-
/// clockwise operands covers it).
class CSymmetricDifferenceWNRule : public VELPolyPolygonWNBuilder2D::WindingRule {
public:
  // Ground under both operands winds to 2 and ground under neither to 0, so both drop out; an
  // operand running clockwise would count -1 and be lost.
  bool IsInside(int iWindingNumber) const override { return iWindingNumber == 1; }
};
/// With the second operand reversed: -1 is the second operand alone (B minus A) ...
class CSymmetricDifferenceWNRuleSideDown : public VELPolyPolygonWNBuilder2D::WindingRule {
public:
  // Ground common to both operands sums to 1 - 1 = 0 and so belongs to neither side.
  bool IsInside(int iWindingNumber) const override { return iWindingNumber == -1; }
};
/// ... and 1 the first one alone (A minus B).
class CSymmetricDifferenceWNRuleSideUp : public VELPolyPolygonWNBuilder2D::WindingRule {
public:
  bool IsInside(int iWindingNumber) const override { return iWindingNumber == 1; }
};

/// A copy of iSource in a new polygon with the same orientation label, or null (error line).
std::unique_ptr<VELPolyPolygon2D> Clone(const VELPolyPolygon2D& iSource, const char* iMember) {
  auto copy = std::make_unique<VELPolyPolygon2D>();
  if (FAILED(VELPolyCopyOper2D().Run(iSource, *copy))) {
    VEL_LOG_ERROR_AT(iMember, __FILE__, __LINE__, "VELPolyCloneOper2D::Run");
    return nullptr;
  }
  // The label is set apart from the copied geometry because RunBooleanStep reads it to choose the
  // sign of its first operand.
  copy->SetOrientation(iSource.GetOrientation());
  return copy;
}

/// Hands a copy of the result in the working polygon iSource to the caller (oResult, a new
/// polygon): 0, or 49 when the copy fails (error line, oResult left null).
VELKIBErrorTypes HandOverCopy(const VELPolyPolygon2D& iSource, const char* iMember, VELPolyPolygon2D*& oResult) {
  // The working polygon stays with the calling method and dies there; the caller of the class gets
  // a separate heap polygon, which it owns and must delete.
  std::unique_ptr<VELPolyPolygon2D> result = Clone(iSource, iMember);
  if (!result) return eKIBGeometryFailed;
  oResult = result.release();
  return eKIBNoError;
}

// The argument 1 selects the same faces as the face iterator in AddPolygonToOverlay; a polygon
// without such faces counts as an empty side.
bool HasFace(const VELPolyPolygon2D& iPolygon) { return iPolygon.GetNbFaces(1) > 0; }

}  // namespace

// Feeds the vertices first, then the loops of the faces as directed bars between the builder's own
// vertices. The copies table, indexed by the source vertex index, links the two passes. Bars
// follow the direction of their loop, so a reversed polygon winds the other way, which
// WithOverlay2 relies on. Bars that bound no selected face are not fed. No error line is written
// here: BuildByWindingRule does it for both operands.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::AddPolygonToOverlay(VELPolyPolygonWNBuilder2D& ioBuilder,
                                                                       const VELPolyPolygon2D& iPolygon) {
  std::vector<VELPolyVertex2D*> copies(static_cast<std::size_t>(iPolygon.GetMaxVertexIndex()), nullptr);
  auto copyOf = [&](const VELPolyVertex2D* iVertex) -> VELPolyVertex2D* {
    const auto index = static_cast<std::size_t>(Poly::GetIndex(iVertex));
    return index < copies.size() ? copies[index] : nullptr;
  };
  for (VELPolyVertexIter2D vertices(iPolygon); VELPolyVertex2D* v = vertices.Current(); vertices.Next())
    if (FAILED(ioBuilder.AddVertex(v->GetPosition(), copies[static_cast<std::size_t>(Poly::GetIndex(v))], false)))
      return eKIBGeometryFailed;
  for (VELPolyFaceIter2D faces(iPolygon, 1); faces.Current(); faces.Next()) {
    for (VELPolyFaceLoopIter2D loops(faces.Current()); loops.Current(); loops.Next()) {
      const VELPolyBarUse2D* first = loops.Current()->GetFirstUse();
      const VELPolyBarUse2D* use = first;
      VELPolyBar2D* bar = nullptr;
      // Each turn adds the bar from one use's start to the next one's, and stops before the bar
      // that returns to the first use. For a loop v0, v1, v2 it adds v0-v1 and v1-v2, and the
      // closing v2-v0 comes after the loop.
      for (; use && use->GetNext() != first; use = use->GetNext())
        if (FAILED(ioBuilder.AddBar(copyOf(use->GetStartVertex()), copyOf(use->GetNext()->GetStartVertex()), bar, 1)))
          return eKIBGeometryFailed;
      // A loop without a first use has no bar to close.
      if (!use) continue;
      VELPolyVertex2D* last = copyOf(use->GetStartVertex());
      VELPolyVertex2D* start = copyOf(first->GetStartVertex());
      // In a loop of a single use, last and start are the same vertex, and no zero-length bar is
      // added.
      if (last && start && last != start && FAILED(ioBuilder.AddBar(last, start, bar, 1))) return eKIBGeometryFailed;
    }
  }
  return eKIBNoError;
}

// Applies one Boolean operation with ioX as operand 0 and iY as operand 1, and leaves the result
// in ioX. Callers chain steps on that, so ioX must be a working copy, never one of the caller's
// own polygons. iMember only names the member in the error lines.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::RunBooleanStep(const VELMathBox2D& iBox, VELPolyPolygon2D& ioX,
                                                                  const VELPolyPolygon2D& iY, int iOperation,
                                                                  const char* iMember) const {
  // Declared before the operator, which keeps its address, so that it is destroyed after it.
  const VELPolySpatialPartition2D partition(iBox, kPartitionCells, 0.0);
  VELPolyBooleanOper2D oper(m_Arithmetic, &partition);
  if (FAILED(oper.Set(&ioX, 0, nullptr))) {
    VEL_LOG_ERROR_AT(iMember, __FILE__, __LINE__, "VELPolyBooleanOper2D::Set");
    return eKIBGeometryFailed;
  }
  // Operand 0 is given its sign from its label: 1 for counter-clockwise, -1 otherwise. A clone
  // that lost its label could be read inside out.
  oper.SetOrientation(0, ioX.GetOrientation() == VELPolyPolygon2D::eCounterClockwise ? 1 : -1);
  // The stock's operands may carry wires: they are fed too.
  const int fed = VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(oper, iY, 1, nullptr, true);
  if (fed != 0) {
    VEL_LOG_ERROR_AT(iMember, __FILE__, __LINE__, "VELTORSPowderBedStock::CopyPolygonInBooleanOperator");
    return static_cast<VELKIBErrorTypes>(fed);
  }
  if (FAILED(oper.Run(iOperation))) {
    VEL_LOG_ERROR_AT(iMember, __FILE__, __LINE__, "VELPolyBooleanOper2D::Run");
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}

// Computes (A minus B) united with (B minus A), in p and q. The second subtraction takes the
// untouched iA, because p no longer holds A after the first. In one dimension, A = 0..4 and B =
// 3..6 give p = 0..3 and q = 4..6, and the union keeps both. oResult is null on any failure.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::WithBoolean(int iLayerID, const VELMathBox2D& iBox,
                                                               const VELPolyPolygon2D& iA,
                                                               const VELPolyPolygon2D& iB,
                                                               VELPolyPolygon2D*& oResult) const {
  constexpr const char* kMember = "VELTORSPowderBedStock::ComputeSymmetricDifferenceWithBoolean";
  oResult = nullptr;
  if (!m_Arithmetic) return eKIBNullObject;
  std::unique_ptr<VELPolyPolygon2D> p = Clone(iA, kMember), q = Clone(iB, kMember);
  if (!p || !q) return eKIBGeometryFailed;
  VELKIBErrorTypes code = RunBooleanStep(iBox, *p, iB, VELPolyBooleanOper2D::eBooleanSubstraction, kMember);
  if (code == eKIBNoError) code = RunBooleanStep(iBox, *q, iA, VELPolyBooleanOper2D::eBooleanSubstraction, kMember);
  if (code == eKIBNoError) code = RunBooleanStep(iBox, *p, *q, VELPolyBooleanOper2D::eBooleanUnion, kMember);
  if (code != eKIBNoError) return code;
  return HandOverCopy(*p, kMember, oResult);
}

// Splits the difference by side: oFirst is B alone, with its orientation inverted, and oSecond is
// A alone. Both are cut from the same intersection instead of from each other. With A = 0..4 and B
// = 3..6, common is 3..4, oSecond 0..3 and oFirst 4..6. On success a side without faces is
// returned as null, so callers must test both pointers; they own whatever is not null, also when
// the code is not 0.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::WithBoolean2(int iLayerID, const VELMathBox2D& iBox,
                                                                const VELPolyPolygon2D& iA,
                                                                const VELPolyPolygon2D& iB,
                                                                VELPolyPolygon2D*& oFirst,
                                                                VELPolyPolygon2D*& oSecond) const {
  constexpr const char* kMember = "VELTORSPowderBedStock::ComputeSymmetricDifferenceWithBoolean2";
  oFirst = oSecond = nullptr;
  if (!m_Arithmetic) return eKIBNullObject;
  std::unique_ptr<VELPolyPolygon2D> common = Clone(iA, kMember);
  std::unique_ptr<VELPolyPolygon2D> second = Clone(iA, kMember);
  std::unique_ptr<VELPolyPolygon2D> first = Clone(iB, kMember);
  if (!common || !second || !first) return eKIBGeometryFailed;
  VELKIBErrorTypes code = RunBooleanStep(iBox, *common, iB, VELPolyBooleanOper2D::eBooleanIntersection, kMember);
  if (code == eKIBNoError) code = RunBooleanStep(iBox, *second, *common, VELPolyBooleanOper2D::eBooleanSubstraction, kMember);
  if (code == eKIBNoError) code = RunBooleanStep(iBox, *first, *common, VELPolyBooleanOper2D::eBooleanSubstraction, kMember);
  if (code != eKIBNoError) {
    // What was made stays with the caller.
    oFirst = first.release();
    oSecond = second.release();
    return code;
  }
  // Only a side with faces is inverted; an empty one is simply dropped with its unique_ptr.
  if (HasFace(*first)) {
    if (FAILED(VELPolyInvertOrientationOper2D().Run(*first))) {
      VEL_LOG_ERROR_AT(kMember, __FILE__, __LINE__, "VELPolyInvertOrientationOper2D::Run");
      oFirst = first.release();
      oSecond = second.release();
      return eKIBGeometryFailed;
    }
    oFirst = first.release();
  }
  if (HasFace(*second)) oSecond = second.release();
  return eKIBNoError;
}

// Overlays both polygons in one builder and keeps the regions that iRule accepts. The builder is
// tied to ioResult from its construction, and both operands must be in before Run, since a
// region's winding number is the sum over the two. The sign each operand contributes comes from
// its loop direction, so the caller prepares the orientations to suit the rule.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::BuildByWindingRule(int iLayerID, const VELMathBox2D& iBox,
                                                                      const VELPolyPolygon2D& iFirst, const VELPolyPolygon2D& iSecond,
                                                                      const VELPolyPolygonWNBuilder2D::WindingRule& iRule,
                                                                      const char* iMember, VELPolyPolygon2D& ioResult) const {
  const VELPolySpatialPartition2D partition(iBox, kPartitionCells, 0.0);
  VELPolyPolygonWNBuilder2D builder(m_Arithmetic, &ioResult, &partition, nullptr, 0);
  VELKIBErrorTypes code = AddPolygonToOverlay(builder, iFirst);
  if (code == eKIBNoError) code = AddPolygonToOverlay(builder, iSecond);
  if (code != eKIBNoError) {
    VEL_LOG_ERROR_AT(iMember, __FILE__, __LINE__, "VELPolyPolygonOverlay2D::Run");
    return code;
  }
  if (FAILED(builder.Run(iRule))) {
    vel::stock::WritePlainLine("Error in VELPolyPolygonWNBuilder2D::Run for layer #", iLayerID, " in file ", iMember, " at line ", __LINE__);
    VEL_LOG_ERROR_AT(iMember, __FILE__, __LINE__, "VELPolyPolygonWNBuilder2D::Run");
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}

// Gets both sides in a single overlay pass, where WithBoolean needs three Boolean steps. Both
// operands go in as they are, so they must be counter-clockwise for the rule to hold.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::WithOverlay(int iLayerID, const VELMathBox2D& iBox,
                                                               const VELPolyPolygon2D& iA,
                                                               const VELPolyPolygon2D& iB,
                                                               VELPolyPolygon2D*& oResult) const {
  constexpr const char* kMember = "VELTORSPowderBedStock::ComputeSymmetricDifferenceWithOverlay";
  oResult = nullptr;
  if (!m_Arithmetic) return eKIBNullObject;
  VELPolyPolygon2D working;
  const VELKIBErrorTypes code = BuildByWindingRule(iLayerID, iBox, iA, iB, CSymmetricDifferenceWNRule(), kMember, working);
  if (code != eKIBNoError) return code;
  return HandOverCopy(working, kMember, oResult);
}

// Overlays A with a reversed copy of B, so that the sign of the winding number tells the sides
// apart: -1 is B alone (oFirst), 1 is A alone (oSecond), 0 is common or outside. The overlay is
// built twice, once per rule, as each run fills one polygon. As in WithBoolean2, an empty side
// comes back null.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::WithOverlay2(int iLayerID, const VELMathBox2D& iBox,
                                                                const VELPolyPolygon2D& iA,
                                                                const VELPolyPolygon2D& iB,
                                                                VELPolyPolygon2D*& oFirst,
                                                                VELPolyPolygon2D*& oSecond) const {
  constexpr const char* kMember = "VELTORSPowderBedStock::ComputeSymmetricDifferenceWithOverlay2";
  oFirst = oSecond = nullptr;
  if (!m_Arithmetic) return eKIBNullObject;
  std::unique_ptr<VELPolyPolygon2D> reversedB = Clone(iB, kMember);
  if (!reversedB) return eKIBGeometryFailed;
  if (FAILED(VELPolyInvertOrientationOper2D().Run(*reversedB))) {
    VEL_LOG_ERROR_AT(kMember, __FILE__, __LINE__, "VELPolyInvertOrientationOper2D::Run");
    return eKIBGeometryFailed;
  }
  auto first = std::make_unique<VELPolyPolygon2D>();
  VELKIBErrorTypes code = BuildByWindingRule(iLayerID, iBox, iA, *reversedB, CSymmetricDifferenceWNRuleSideDown(), kMember, *first);
  // The polygon of the failed run goes to the caller, who must delete it even though the code is
  // not 0. If the second run fails, oFirst may be set as well.
  if (code != eKIBNoError) {
    oFirst = first.release();
    return code;
  }
  if (HasFace(*first)) oFirst = first.release();
  auto second = std::make_unique<VELPolyPolygon2D>();
  code = BuildByWindingRule(iLayerID, iBox, iA, *reversedB, CSymmetricDifferenceWNRuleSideUp(), kMember, *second);
  if (code != eKIBNoError) {
    oSecond = second.release();
    return code;
  }
  if (HasFace(*second)) oSecond = second.release();
  return eKIBNoError;
}

// Moves every vertex to its position normalised by the arithmetic, in place; bars and faces are
// not touched and no vertices are merged. A failure stops at once, with the vertices of higher
// index already moved.
VELKIBErrorTypes VELTORSPowderBedLayerDifferences::SnapToGrid(VELPolyPolygon2D& ioPolygon) const {
  if (!m_Arithmetic) return eKIBNullObject;
  // Testing before decrementing visits index 0 and ends at once for an empty polygon.
  for (Poly::Index index = ioPolygon.GetMaxVertexIndex(); index-- > 0;) {
    VELPolyVertex2D* vertex = ioPolygon.GetVertex(index);
    // Indices may have gaps, so a missing vertex is skipped and is not an error.
    if (!vertex) continue;
    VELMathPoint2D position;
    if (FAILED(ioPolygon.GetVertexPosition(vertex, position)) ||
        FAILED(ioPolygon.SetVertexPosition(vertex, m_Arithmetic->Normalize(position))))
      return eKIBGeometryFailed;
  }
  return eKIBNoError;
}
