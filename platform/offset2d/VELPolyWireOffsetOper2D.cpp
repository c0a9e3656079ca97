// One-sided wire offsets on the polygon model: each wire goes to the Clipper engine as a chain,
// and the chain beside it comes back as a wire of the result.
#include "offset2d/VELPolyWireOffsetOper2D.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "offset2d/VELPolyOffsetEngine2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

// Points and ids are filled in step, so entry i of both describes the same vertex. The wire's own
// vertex order must be kept, because left and right are judged from the direction in which the
// chain runs.
vel::offset2d::InputLoop2D CollectChain(const VELPolyWire2D* iWire) {
  vel::offset2d::InputLoop2D chain;
  VELPolyWireVertexIter2D vertexIter(iWire);
  for (VELPolyVertex2D* v = vertexIter.Current(); v; v = vertexIter.Next()) {
    chain.m_Points.push_back(Poly::Position(v));
    chain.m_Ids.push_back(Poly::GetIndex(v));
  }
  return chain;
}

/// Adds the points as a wire, leaving out a point equal to the previous one (no zero-length bar).
HRESULT AddChain(const std::vector<VELMathPoint2D>& iPoints, VELPolyPolygon2D& ioResult) {
  // Vertices come first because AddWire takes vertex pointers. An early return leaves those
  // already added in ioResult; Run then drops the whole polygon, so nothing is undone here.
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : iPoints) {
    // The comparison is with the last point kept, so A, A, A, B gives A, B, while A, B, A keeps
    // all three.
    if (!vertices.empty() && Poly::Position(vertices.back()) == p) continue;
    VELPolyVertex2D* v = nullptr;
    if (const HRESULT hr = ioResult.AddVertex(p, v); hr != S_OK) return hr;
    vertices.push_back(v);
  }
  // An empty chain, or one whose points all coincide, cannot form a bar. Its lone vertex is
  // removed so that the result holds no isolated vertex, and S_OK lets Run go on to the next wire.
  if (vertices.size() < 2) {
    for (VELPolyVertex2D* v : vertices) ioResult.RemoveVertex(v);
    return S_OK;
  }
  VELPolyWire2D* wire = nullptr;
  return ioResult.AddWire(vertices, wire);
}

}  // namespace

VELPolyWireOffsetOper2D::VELPolyWireOffsetOper2D(const VELPolyPolygon2D& iPolygon, const VELTolerance* iTolerance,
                                                 VELSoftwareConfiguration* iConfiguration)
    : m_Polygon(iPolygon), m_Tolerance(iTolerance ? iTolerance : &VELGetDefaultTolerance()),
      m_Configuration(iConfiguration) {}

HRESULT VELPolyWireOffsetOper2D::Run(int iSide, double iDistance, double iSag, VELPolyPolygon2D*& oResult) {
  // Cleared before the first check, so each failure return below leaves the caller with null.
  oResult = nullptr;
  if (vel::testing::ShouldFail("VELPolyWireOffsetOper2D::Run")) {
    VEL_LOG_ERROR("wire offset by " << iDistance << " failed (injected)");
    return E_FAIL;
  }
  // NaN compares false with everything, so the range test alone would let it through; isfinite
  // rejects it first.
  if ((iSide != 0 && iSide != 1) || !std::isfinite(iDistance) || std::abs(iDistance) > vel::offset2d::kMaxCoordinate ||
      !(std::isfinite(iSag) && iSag > 0.0)) {
    VEL_LOG_ERROR("invalid wire offset: side " << iSide << ", distance " << iDistance << ", sag " << iSag);
    return E_INVALIDARG;
  }
  // Side 1: the chain at signed distance d on the left; side 0: at d on the right, reversed.
  const double leftDistance = iSide == 1 ? iDistance : -iDistance;
  try {
    // The unique_ptr owns the partial result, so an early return or an exception frees it;
    // ownership passes to the caller only once all wires are done.
    auto result = std::make_unique<VELPolyPolygon2D>();
    result->SetOrientation(m_Polygon.GetOrientation());
    VELPolyWireIter2D wireIter(m_Polygon);
    for (VELPolyWire2D* wire = wireIter.Current(); wire; wire = wireIter.Next()) {
      std::vector<VELMathPoint2D> chain;
      const int code = vel::offset2d::OffsetChainOneSide(CollectChain(wire), leftDistance, iSag, chain);
      if (code != vel::offset2d::eOffsetOk) {
        VEL_LOG_ERROR("offset engine code " << code << " (2: coordinate not finite or beyond "
                                            << vel::offset2d::kMaxCoordinate << ", 3: internal) on wire "
                                            << Poly::GetIndex(wire) << " for distance " << iDistance);
        return E_FAIL;
      }
      // With side 0 and distance 2 the engine gets -2 and returns the right-hand chain in the
      // wire's direction; reversing it makes it run backwards.
      if (iSide == 0) std::reverse(chain.begin(), chain.end());
      if (const HRESULT hr = AddChain(chain, *result); hr != S_OK) {
        VEL_LOG_ERROR("building the offset of wire " << Poly::GetIndex(wire) << " failed with " << hr);
        // Other codes are folded into E_FAIL, which keeps the set of results small for callers.
        return hr == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
      }
    }
    oResult = result.release();
    return S_OK;
  } catch (const std::bad_alloc&) {
    VEL_LOG_ERROR("out of memory offsetting the wires of " << m_Polygon.GetNbVertices() << " vertices");
    return E_OUTOFMEMORY;
  } catch (...) {
    VEL_LOG_ERROR("unexpected exception offsetting the wires of " << m_Polygon.GetNbVertices() << " vertices");
    return E_FAIL;
  }
}
