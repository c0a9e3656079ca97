/*
 * Collects vertices and winding-carrying bars in a boolean operator whose operand 0 is the result
 * polygon itself, then runs it with the caller's rule as face predicate. Bars need their end
 * vertices first, and Run comes last.
 */
#include "boolean2d/VELPolyPolygonWNBuilder2D.h"

VELPolyPolygonWNBuilder2D::VELPolyPolygonWNBuilder2D(const VELPolyExactArithmetic* iArithmetic,
                                                     VELPolyPolygon2D* ioResult,
                                                     const VELPolySpatialPartition2D* iPartition,
                                                     VELPolyPolygonSplitBarsObserver2D* iSplitBarsObserver, int iFlag)
    : m_Operator(iArithmetic, iPartition), m_Result(ioResult), m_Flag(iFlag) {
  if (m_Result) {
    m_Operator.Set(m_Result, 0, iSplitBarsObserver);
    m_Operator.SetOrientation(0, m_Result->GetOrientation() == VELPolyPolygon2D::eClockwise ? -1 : 1);
  }
}

HRESULT VELPolyPolygonWNBuilder2D::AddVertex(const VELMathPoint2D& iPosition, VELPolyVertex2D*& oVertex, bool iMerge) {
  oVertex = nullptr;
  if (!m_Result) return E_POINTER;
  if (iMerge) {
    const auto it = m_VertexAt.find(iPosition);
    if (it != m_VertexAt.end()) {
      oVertex = it->second;
      return S_OK;
    }
  }
  const HRESULT hr = m_Operator.AddVertex(0, iPosition, oVertex);
  // Vertices added without iMerge are recorded too, but emplace keeps an existing entry: after two
  // unmerged adds at one position, a later merging call returns the first.
  if (SUCCEEDED(hr)) m_VertexAt.emplace(iPosition, oVertex);
  return hr;
}

HRESULT VELPolyPolygonWNBuilder2D::AddBar(VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, VELPolyBar2D*& oBar,
                                          int iWinding) {
  oBar = nullptr;
  if (!m_Result) return E_POINTER;
  return m_Operator.AddWindingBar(0, iStart, iEnd, iWinding, oBar);
}

HRESULT VELPolyPolygonWNBuilder2D::Run(const WindingRule& iRule) {
  if (!m_Result) return E_POINTER;
  vel::boolean2d::OverlayRequest2D request;
  request.m_Rule = vel::boolean2d::OverlayRule2D::eWinding;
  // The rule sees bar windings plus the count of own faces around a cell: inside one face and a
  // counter-clockwise loop of bars carrying 1, it gets 2.
  request.m_WindingPredicate = [&iRule](int iWinding) { return iRule.IsInside(iWinding); };
  return m_Operator.RunRequest(request, nullptr);
}
