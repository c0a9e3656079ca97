/*
 * Turns a list of points into one face or one wire of a polygon. Both Run methods first filter the
 * points into a list of kept indices, then pick or create the target polygon, add a vertex per
 * index and join the vertices. Filtering ends before the polygon is touched, so rejected input
 * adds nothing to it.
 */
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "testing/FailureInjection.h"

namespace {

// Indices of the points kept: finite points, each different from the previous kept one.
// Returns false when a point is not finite.
bool KeepDistinctPoints(int iNbPoints, const VELMathPoint2D* iPoints, std::vector<int>& oKept) {
  // Indices are kept rather than points so that the observer can be given the caller's own
  // numbering: A, A, B, C gives 0, 2, 3.
  oKept.clear();
  for (int i = 0; i < iNbPoints; ++i) {
    if (!std::isfinite(iPoints[i].x) || !std::isfinite(iPoints[i].y)) return false;
    if (!oKept.empty() && iPoints[oKept.back()] == iPoints[i]) continue;
    oKept.push_back(i);
  }
  return true;
}

// A template because the two builders declare unrelated Observer types. Map runs before the face
// or wire exists.
template <class Observer>
HRESULT AddVertices(VELPolyPolygon2D& ioPolygon, const VELMathPoint2D* iPoints, const std::vector<int>& iKept,
                    Observer* iObserver, std::vector<VELPolyVertex2D*>& oVertices) {
  oVertices.reserve(iKept.size());
  for (int index : iKept) {
    VELPolyVertex2D* vertex = nullptr;
    const HRESULT result = ioPolygon.AddVertex(iPoints[index], vertex);
    if (FAILED(result)) return result;
    oVertices.push_back(vertex);
    if (iObserver) iObserver->Map(index, vertex);
  }
  return S_OK;
}

}  // namespace

HRESULT VELPolyBuildSimplePolygonOper2D::Run(int iNbPoints, const VELMathPoint2D* iPoints, int iClosed,
                                             Observer* iObserver) {
  m_Face = nullptr;
  if (vel::testing::ShouldFail("VELPolyBuildSimplePolygonOper2D::Run")) return E_OUTOFMEMORY;
  if (iNbPoints > 0 && !iPoints) return E_POINTER;
  try {
    // With the flag at 1 the last point is dropped without being compared to the first: 5 points
    // become 4. A negative count becomes 0 and fails the size check below.
    const int count = (iClosed == 1 && iNbPoints > 0) ? iNbPoints - 1 : std::max(iNbPoints, 0);
    std::vector<int> kept;
    if (!KeepDistinctPoints(count, iPoints, kept)) return E_INVALIDARG;
    while (kept.size() > 1 && iPoints[kept.back()] == iPoints[kept.front()]) kept.pop_back();
    // Counted after trimming: A, B, C, A keeps three points and passes, A, B, A keeps two and is
    // rejected.
    if (kept.size() < 3) return E_INVALIDARG;
    // Created only when neither polygon exists, so a later Run adds to the same one unless
    // ReleasePolygon has handed it over.
    if (!m_Target && !m_Owned) m_Owned = std::make_unique<VELPolyPolygon2D>();
    VELPolyPolygon2D& polygon = *GetPolygon();
    std::vector<VELPolyVertex2D*> vertices;
    HRESULT result = AddVertices(polygon, iPoints, kept, iObserver, vertices);
    if (FAILED(result)) return result;
    VELPolyFace2D* face = nullptr;
    result = polygon.AddFace(vertices, face);
    if (FAILED(result)) return result;
    m_Face = face;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT VELPolyBuildSimpleWireOper2D::Run(int iNbPoints, const VELMathPoint2D* iPoints, Observer* iObserver) {
  m_Wire = nullptr;
  if (vel::testing::ShouldFail("VELPolyBuildSimpleWireOper2D::Run")) return E_OUTOFMEMORY;
  if (iNbPoints > 0 && !iPoints) return E_POINTER;
  try {
    std::vector<int> kept;
    if (!KeepDistinctPoints(std::max(iNbPoints, 0), iPoints, kept)) return E_INVALIDARG;
    // Unlike the face builder, no trailing points are trimmed: A, B, A stays a wire of three
    // vertices that ends where it starts.
    if (kept.size() < 2) return E_INVALIDARG;
    if (!m_Target && !m_Owned) m_Owned = std::make_unique<VELPolyPolygon2D>();
    VELPolyPolygon2D& polygon = *GetPolygon();
    std::vector<VELPolyVertex2D*> vertices;
    HRESULT result = AddVertices(polygon, iPoints, kept, iObserver, vertices);
    if (FAILED(result)) return result;
    VELPolyWire2D* wire = nullptr;
    result = polygon.AddWire(vertices, wire);
    if (FAILED(result)) return result;
    // Set only on success, so GetWire stays null after a failed Run.
    m_Wire = wire;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
