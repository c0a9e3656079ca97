/*
 * Supplies the parts of the surface interface that can be built from its virtual queries: id
 * lists, forward cursors and per-attribute layers. The cursors and the id lists step with
 * GetNextVertex or GetNextTriangle, where 0 serves both as the start argument and as the end mark.
 * A layer keeps no vertex data of its own, so a value set through it goes straight to the
 * surface's setter, and the surface decides whether the change is accepted.
 */
#include "mesh/VELIPolySurface.h"

namespace {

// Has static storage because GetTextureCoordLayerName returns a reference, which must stay valid
// after the call.
const std::string kNoName;

// Layers are thin views: each holds a reference on its surface and forwards to it.
class PositionLayer final : public VELIPolySurfaceVertexPositionLayer {
public:
  explicit PositionLayer(VELIPolySurface* iSurface) : m_Surface(iSurface) {}
  HRESULT Get(int iVertex, VELMathPoint& oPosition) const override { return m_Surface->GetVertexPosition(iVertex, oPosition); }
  HRESULT Set(int iVertex, const VELMathPoint& iPosition) override { return m_Surface->SetVertexPosition(iVertex, iPosition); }

private:
  rpl::SharedPtr<VELIPolySurface> m_Surface;
};

// A vertex without a normal shows up as the surface's own failure code, which Get passes on
// unchanged.
class NormalLayer final : public VELIPolySurfaceVertexNormalLayer {
public:
  explicit NormalLayer(VELIPolySurface* iSurface) : m_Surface(iSurface) {}
  HRESULT Get(int iVertex, VELMathVector& oNormal) const override { return m_Surface->GetVertexNormal(iVertex, oNormal); }
  HRESULT Set(int iVertex, const VELMathVector& iNormal) override { return m_Surface->SetVertexNormal(iVertex, iNormal); }

private:
  rpl::SharedPtr<VELIPolySurface> m_Surface;
};

class TextureLayer final : public VELIPolySurfaceVertexTextureCoordLayer {
public:
  // The layer number is stored as given and sent with each call; the two factories below check its
  // range before they construct a layer.
  TextureLayer(VELIPolySurface* iSurface, int iLayer) : m_Surface(iSurface), m_Layer(iLayer) {}
  int GetDimension() const override { return m_Surface->GetTextureCoordDimension(m_Layer); }
  const std::string& GetName() const override { return m_Surface->GetTextureCoordLayerName(m_Layer); }
  HRESULT Get(int iVertex, double oCoords[3]) const override {
    return m_Surface->GetVertexTextureCoord(m_Layer, iVertex, oCoords);
  }
  HRESULT Set(int iVertex, const double iCoords[3]) override {
    return m_Surface->SetVertexTextureCoord(m_Layer, iVertex, iCoords);
  }

private:
  rpl::SharedPtr<VELIPolySurface> m_Surface;
  int m_Layer;
};

// The layers of a const surface are handed out as const objects: their Set is never reachable.
VELIPolySurface* Unconst(const VELIPolySurface* iSurface) { return const_cast<VELIPolySurface*>(iSurface); }

}  // namespace

// m_Surface is a raw pointer, so the reference taken here must be matched by the Release in the
// destructor. Begin comes last because it already queries the surface.
VELIPolyMeshTriangleIterator::VELIPolyMeshTriangleIterator(const VELIPolySurface& iSurface) : m_Surface(&iSurface) {
  m_Surface->AddRef();
  Begin();
}
VELIPolyMeshTriangleIterator::~VELIPolyMeshTriangleIterator() { m_Surface->Release(); }
void VELIPolyMeshTriangleIterator::Begin() { m_Current = m_Surface->GetNextTriangle(0); }
// The test keeps a finished cursor finished: passing 0 to GetNextTriangle means the start, so the
// walk would begin again. With live ids 1 and 3 the cursor gives 1, 3, 0 and then stays at 0.
void VELIPolyMeshTriangleIterator::Next() {
  if (m_Current != 0) m_Current = m_Surface->GetNextTriangle(m_Current);
}

VELIPolyMeshVertexIterator::VELIPolyMeshVertexIterator(const VELIPolySurface& iSurface) : m_Surface(&iSurface) {
  m_Surface->AddRef();
  Begin();
}
VELIPolyMeshVertexIterator::~VELIPolyMeshVertexIterator() { m_Surface->Release(); }
void VELIPolyMeshVertexIterator::Begin() { m_Current = m_Surface->GetNextVertex(0); }
void VELIPolyMeshVertexIterator::Next() {
  if (m_Current != 0) m_Current = m_Surface->GetNextVertex(m_Current);
}

// Works for any surface at the price of one virtual call per id; a surface that can read its own
// tables may override it, as VELPolyMeshImpl does.
void VELIPolySurface::GetVertexIds(std::vector<int>& oIds) const {
  oIds.clear();
  oIds.reserve(static_cast<std::size_t>(GetNbVertices()));
  for (int v = GetNextVertex(0); v != 0; v = GetNextVertex(v)) oIds.push_back(v);
}

void VELIPolySurface::GetTriangleIds(std::vector<int>& oIds) const {
  oIds.clear();
  oIds.reserve(static_cast<std::size_t>(GetNbTriangles()));
  for (int t = GetNextTriangle(0); t != 0; t = GetNextTriangle(t)) oIds.push_back(t);
}

const std::string& VELIPolySurface::GetTextureCoordLayerName(int) const { return kNoName; }

rpl::SharedPtr<VELIPolyMeshTriangleIterator> VELIPolySurface::GetTriangleIterator() const {
  return rpl::MakeShared<VELIPolyMeshTriangleIterator>(*this);
}
rpl::SharedPtr<VELIPolyMeshVertexIterator> VELIPolySurface::GetVertexIterator() const {
  return rpl::MakeShared<VELIPolyMeshVertexIterator>(*this);
}
rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> VELIPolySurface::GetVertexPositionConstLayer() const {
  return rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer>::Attach(new PositionLayer(Unconst(this)));
}
rpl::SharedPtr<VELIPolySurfaceVertexPositionLayer> VELIPolySurface::GetVertexPositionLayer() {
  return rpl::SharedPtr<VELIPolySurfaceVertexPositionLayer>::Attach(new PositionLayer(this));
}
// Null means that the surface has no normals at all; a single vertex without one is reported
// later, by Get.
rpl::SharedPtr<const VELIPolySurfaceVertexNormalLayer> VELIPolySurface::GetVertexNormalConstLayer() const {
  if (!HasVertexNormals()) return nullptr;
  return rpl::SharedPtr<const VELIPolySurfaceVertexNormalLayer>::Attach(new NormalLayer(Unconst(this)));
}
rpl::SharedPtr<VELIPolySurfaceVertexNormalLayer> VELIPolySurface::GetVertexNormalLayer() {
  if (!HasVertexNormals()) return nullptr;
  return rpl::SharedPtr<VELIPolySurfaceVertexNormalLayer>::Attach(new NormalLayer(this));
}
// Valid numbers run from 0 to GetNbTextureCoordLayers() - 1: with two layers, 0 and 1 are accepted
// while -1 and 2 give null. On a surface without layers even the default 0 gives null.
rpl::SharedPtr<const VELIPolySurfaceVertexTextureCoordLayer> VELIPolySurface::GetVertexTextureCoordConstLayer(int iLayer) const {
  if (iLayer < 0 || iLayer >= GetNbTextureCoordLayers()) return nullptr;
  return rpl::SharedPtr<const VELIPolySurfaceVertexTextureCoordLayer>::Attach(new TextureLayer(Unconst(this), iLayer));
}
rpl::SharedPtr<VELIPolySurfaceVertexTextureCoordLayer> VELIPolySurface::GetVertexTextureCoordLayer(int iLayer) {
  if (iLayer < 0 || iLayer >= GetNbTextureCoordLayers()) return nullptr;
  return rpl::SharedPtr<VELIPolySurfaceVertexTextureCoordLayer>::Attach(new TextureLayer(this, iLayer));
}
