#pragma once
/// Builds faces by a winding rule: bars carrying a winding (+1, -1, or 0 for a bar that only
/// cuts) are added to a result polygon, and `Run` keeps the regions whose winding number the
/// rule accepts.
///
/// - Winding number of a region: the sum, over the added bars, of the bar's winding for each
///   time a ray from the region crosses it from its right to its left (a counter-clockwise loop
///   of bars carrying 1 gives 1 inside it), plus 1 for each face of the result polygon's own
///   content (faces that are not holes, read even-odd) around the region. The polygon's own
///   bars thus keep their faces, and bars carrying 0 add borders.
/// - Result, built in the result polygon in place: the regions accepted by the rule become
///   faces; borders between two accepted regions stay where the winding number does not change
///   across them (the cuts of bars carrying 0, and the shared bars of the polygon's adjacent
///   faces), and go where it changes (the regions merge). Crossings become vertices; the
///   polygon's observers and the split-bars observer are told as VELPolyBooleanOper2D.h says.
///   Outer loops run counter-clockwise (clockwise when the polygon's label is 2).
/// - `AddVertex` with iMerge true returns the vertex already added by this builder at exactly
///   that position, if any; otherwise (and always with false) it adds a new one.
/// - The last constructor argument is kept for the caller (`GetFlag`); the build does not
///   depend on it.
/// - Results: S_OK; E_POINTER (no result polygon, null vertex), E_INVALIDARG (vertex of another
///   polygon, equal ends, non-finite position), E_FAIL (a second Run, or the exact engine
///   failed: the polygon then holds its content and the added cells, with one error line).
///
/// Thread-safety: one builder per thread and per polygon. Ownership: nothing given is owned.
#include <unordered_map>

#include "boolean2d/VELPolyBooleanOper2D.h"

class VELPolyPolygonWNBuilder2D {
public:
  /// The rule that decides, from its winding number, whether a region is inside the result.
  class WindingRule {
  public:
    virtual ~WindingRule() = default;
    virtual bool IsInside(int iWindingNumber) const = 0;
  };

  VELPolyPolygonWNBuilder2D(const VELPolyExactArithmetic* iArithmetic, VELPolyPolygon2D* ioResult,
                            const VELPolySpatialPartition2D* iPartition = nullptr,
                            VELPolyPolygonSplitBarsObserver2D* iSplitBarsObserver = nullptr, int iFlag = 0);
  VELPolyPolygonWNBuilder2D(const VELPolyPolygonWNBuilder2D&) = delete;
  VELPolyPolygonWNBuilder2D& operator=(const VELPolyPolygonWNBuilder2D&) = delete;

  HRESULT AddVertex(const VELMathPoint2D& iPosition, VELPolyVertex2D*& oVertex, bool iMerge = false);
  HRESULT AddBar(VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, VELPolyBar2D*& oBar, int iWinding);
  HRESULT Run(const WindingRule& iRule);

  int GetFlag() const { return m_Flag; }

private:
  struct PositionHash {
    size_t operator()(const VELMathPoint2D& iPoint) const {
      return std::hash<double>()(iPoint.x) * 31u ^ std::hash<double>()(iPoint.y);
    }
  };

  VELPolyBooleanOper2D m_Operator;
  VELPolyPolygon2D* m_Result = nullptr;
  int m_Flag = 0;
  std::unordered_map<VELMathPoint2D, VELPolyVertex2D*, PositionHash> m_VertexAt;
};
