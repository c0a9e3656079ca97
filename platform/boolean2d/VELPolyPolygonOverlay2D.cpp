/*
 * Overlays a polygon on itself through a boolean operator built anew for each run, and answers the
 * membership and origin queries from the operator of the last successful run.
 */
#include "boolean2d/VELPolyPolygonOverlay2D.h"

HRESULT VELPolyPolygonOverlay2D::Run(VELPolyPolygon2D& ioPolygon, VELPolyBooleanOper2D::Observer* iObserver) {
  m_Last.reset();
  auto oper = std::make_unique<VELPolyBooleanOper2D>(m_Options);
  if (HRESULT hr = oper->Set(&ioPolygon, 0, m_SplitBarsObserver); FAILED(hr)) return hr;
  oper->SetOrientation(0, ioPolygon.GetOrientation() == VELPolyPolygon2D::eClockwise ? -1 : 1);
  oper->KeepWires(m_KeepWires);
  const HRESULT hr = oper->Run(VELPolyBooleanOper2DBase::eBooleanNone, iObserver);
  if (FAILED(hr)) return hr;
  // Stored only on success: since m_Last was reset at the start, a failed run leaves both queries
  // returning E_FAIL, even if an earlier run had succeeded.
  m_Last = std::move(oper);
  return S_OK;
}

HRESULT VELPolyPolygonOverlay2D::GetFaceMembership(const VELPolyFace2D* iCell, std::vector<int>& oFaces) const {
  oFaces.clear();
  return m_Last ? m_Last->GetFaceMembership(iCell, oFaces) : E_FAIL;
}

HRESULT VELPolyPolygonOverlay2D::GetVertexOrigin(const VELPolyVertex2D* iVertex,
                                                 VELPolyBooleanOper2D::VertexOrigin& oOrigin) const {
  oOrigin = VELPolyBooleanOper2D::VertexOrigin();
  return m_Last ? m_Last->GetVertexOrigin(iVertex, oOrigin) : E_FAIL;
}
