#include "body/VELPolyBodyCopier.h"

#include <unordered_map>

#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"

HRESULT VELPolyBodyCopier::Run(const VELPolyBody& iSource, VELPolyBody& ioTarget) const {
  const int nbFaces = iSource.GetNbFaces();
  const int nbVertices = iSource.GetNbVertices();
  const int nbEdges = iSource.GetNbEdges();
  const int nbVolumes = iSource.GetNbVolumes();
  std::vector<VELPolyFace*> faces(static_cast<std::size_t>(nbFaces), nullptr);
  for (int f = 0; f < nbFaces; ++f) {
    const VELIPolySurface* surface = iSource.GetFace(f)->GetSurface();
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
    const HRESULT hr = VELPolyMeshCopier::Copy(*surface, *mesh, nullptr, nullptr, true);
    if (FAILED(hr)) return hr;
    faces[f] = ioTarget.MakeFace(*mesh);
  }
  std::unordered_map<const VELPolyVertex*, VELPolyVertex*> vertices;
  for (int v = 0; v < nbVertices; ++v) {
    const VELPolyVertex* source = iSource.GetVertex(v);
    rpl::SharedPtr<VELPolyPoint> point = VELPolyPoint::New(source->GetPoint()->GetPosition());
    vertices[source] = ioTarget.MakeVertex(point.Get());
  }
  for (int e = 0; e < nbEdges; ++e) {
    const VELPolyEdge* source = iSource.GetEdge(e);
    rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New();
    for (const VELMathPoint& point : source->GetCurve()->GetPoints()) curve->AddPoint(point);
    ioTarget.MakeEdge(curve.Get(), vertices[source->GetStartVertex()], vertices[source->GetEndVertex()]);
  }
  for (int k = 0; k < nbVolumes; ++k) {
    VELPolyVolume* volume = ioTarget.MakeVolume();
    for (const VELPolyFace* face : iSource.GetVolume(k)->GetFaces()) ioTarget.VolumeAddFace(volume, faces[face->GetIndex()]);
  }
  return S_OK;
}
