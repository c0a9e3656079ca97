/*
 * Copies a body in dependency order: faces first, then vertices and edges, then volumes. Each
 * source face's index leads to its copy through a table, which the volume step uses to rebuild
 * membership in the target. The filter decides which faces and volumes pass, and when one is given
 * the vertex and edge step is skipped. Appending is not rolled back, so a failure midway leaves
 * the target partly filled.
 */
#include "body/VELPolyBodyCopier.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELLogLines.h"

bool VELPolyBodySelectionFilter::IsVolumeKept(const VELPolyVolume* iVolume) const {
  const bool listed = std::find(m_Group.begin(), m_Group.end(), iVolume) != m_Group.end();
  // A listed volume is kept when including, an unlisted one when excluding. An empty group
  // therefore keeps nothing with include and everything with exclude. Matching is by pointer, so
  // the group must hold the source body's own volumes.
  return listed == m_Include;
}

bool VELPolyBodySelectionFilter::IsFaceKept(const VELPolyBody& iSource, const VELPolyFace* iFace) const {
  bool inVolume = false;
  for (int k = 0; k < iSource.GetNbVolumes(); ++k) {
    const VELPolyVolume* volume = iSource.GetVolume(k);
    const std::vector<VELPolyFace*>& faces = volume->GetFaces();
    if (std::find(faces.begin(), faces.end(), iFace) == faces.end()) continue;
    // One kept volume is enough. A face shared by a dropped volume and a kept one passes over the
    // first and is accepted at the second.
    if (IsVolumeKept(volume)) return true;
    inVolume = true;
  }
  return !inVolume && !m_Include;
}

std::unique_ptr<VELPolyBodySelectionFilter> VELPolyBodyCopier::NewSelectionFilter(
    const std::vector<const VELPolyVolume*>& iGroup, bool iInclude) {
  return std::make_unique<VELPolyBodySelectionFilter>(iGroup, iInclude);
}

namespace {

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

/// Carries a copied mesh by the transformation (positions, normals by iNormalMatrix), reversing
/// its triangles when the transformation mirrors. False when a position leaves the finite range.
bool TransformMesh(VELPolyMeshImpl& ioMesh, const VELMathTransformation& iTransformation,
                   const VELMath3x3Matrix& iNormalMatrix, bool iMirror) {
  for (int v = ioMesh.GetNextVertex(0); v != 0; v = ioMesh.GetNextVertex(v)) {
    VELMathPoint p;
    ioMesh.GetVertexPosition(v, p);
    const VELMathPoint moved = iTransformation * p;
    // The mesh may be half moved at this point; the caller abandons it without making a face from
    // it.
    if (!IsFinite(moved)) return false;
    ioMesh.SetVertexPosition(v, moved);
    VELMathVector normal;
    if (ioMesh.HasVertexNormals() && SUCCEEDED(ioMesh.GetVertexNormal(v, normal))) {
      const VELMathVector turned = iNormalMatrix * normal;
      // The product of two vectors is their dot product, so this is the length. Under a uniform
      // scale of 2 the inverse transpose halves a unit normal to 0.5, and the factor 1 / 0.5
      // restores it. A zero or non-finite length leaves the copied normal as it was.
      const double length = std::sqrt(turned * turned);
      if (length > 0.0 && std::isfinite(length)) ioMesh.SetVertexNormal(v, turned * (1.0 / length));
    }
  }
  return !iMirror || SUCCEEDED(VELPolyBodyFlipTrianglesOper().Run(ioMesh, 0));
}

}  // namespace

HRESULT VELPolyBodyCopier::Run(const VELPolyBody& iSource, VELPolyBody& ioTarget,
                               const VELMathTransformation* iTransformation, Observer* iObserver,
                               const VELPolyBodySelectionFilter* iFilter) const {
  VELMath3x3Matrix normalMatrix;
  bool mirror = false;
  if (iTransformation) {
    VELMath3x3Matrix inverse;
    // Inverted before anything is appended, so a singular matrix leaves the target untouched.
    if (FAILED(iTransformation->GetMatrix().ComputeInverse(inverse))) {
      VEL_LOG_ERROR("VELPolyBodyCopier: the transformation is singular");
      return E_INVALIDARG;
    }
    normalMatrix = inverse.Transpose();
    // Mirroring x alone gives determinant -1 and sets this; mirroring both x and y gives +1, a
    // rotation that needs no reversal.
    mirror = iTransformation->GetMatrix().Determinant() < 0.0;
  }
  // Counts are taken before the target grows. When source and target are the same body, a live
  // count would rise with each copied face and the loop would not end.
  const int nbFaces = iSource.GetNbFaces();
  const int nbVertices = iSource.GetNbVertices();
  const int nbEdges = iSource.GetNbEdges();
  const int nbVolumes = iSource.GetNbVolumes();
  // Indexed by source face; a slot left null marks a face the filter dropped.
  std::vector<VELPolyFace*> faces(static_cast<std::size_t>(nbFaces), nullptr);
  for (int f = 0; f < nbFaces; ++f) {
    const VELPolyFace* sourceFace = iSource.GetFace(f);
    if (iFilter && !iFilter->IsFaceKept(iSource, sourceFace)) continue;
    const VELIPolySurface* surface = sourceFace->GetSurface();
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
    const HRESULT hr = VELPolyMeshCopier::Copy(*surface, *mesh, nullptr, nullptr, true);
    if (FAILED(hr)) return hr;
    // Runs before MakeFace, so a mesh that fails never reaches the target, though faces made in
    // earlier passes remain.
    if (iTransformation && !TransformMesh(*mesh, *iTransformation, normalMatrix, mirror)) {
      VEL_LOG_ERROR("VELPolyBodyCopier: the transformation sends a vertex of face " << f << " out of range");
      return E_INVALIDARG;
    }
    faces[f] = ioTarget.MakeFace(*mesh);
    if (iObserver) iObserver->ReactToCopyFace(*sourceFace, *faces[f]);
  }
  auto place = [&](const VELMathPoint& iPoint) { return iTransformation ? *iTransformation * iPoint : iPoint; };
  if (!iFilter) {
    // The target may already hold vertices, so source indices do not fit the copies: source vertex
    // 2 copied into a body with 10 vertices becomes vertex 12.
    std::unordered_map<const VELPolyVertex*, VELPolyVertex*> vertices;
    for (int v = 0; v < nbVertices; ++v) {
      const VELPolyVertex* source = iSource.GetVertex(v);
      const VELMathPoint position = place(source->GetPoint()->GetPosition());
      if (!IsFinite(position)) {
        VEL_LOG_ERROR("VELPolyBodyCopier: the transformation sends vertex " << v << " out of range");
        return E_INVALIDARG;
      }
      rpl::SharedPtr<VELPolyPoint> point = VELPolyPoint::New(position);
      vertices[source] = ioTarget.MakeVertex(point.Get());
    }
    for (int e = 0; e < nbEdges; ++e) {
      const VELPolyEdge* source = iSource.GetEdge(e);
      rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New();
      for (const VELMathPoint& point : source->GetCurve()->GetPoints()) {
        const VELMathPoint position = place(point);
        if (!IsFinite(position)) {
          VEL_LOG_ERROR("VELPolyBodyCopier: the transformation sends a point of edge " << e << " out of range");
          return E_INVALIDARG;
        }
        curve->AddPoint(position);
      }
      // MakeEdge accepts only vertices of the target, hence the lookup of both ends and the need
      // to copy vertices first.
      ioTarget.MakeEdge(curve.Get(), vertices[source->GetStartVertex()], vertices[source->GetEndVertex()]);
    }
  }
  for (int k = 0; k < nbVolumes; ++k) {
    const VELPolyVolume* source = iSource.GetVolume(k);
    if (iFilter && !iFilter->IsVolumeKept(source)) continue;
    VELPolyVolume* volume = ioTarget.MakeVolume();
    // A face shared by two kept volumes was copied once, and both new volumes refer to that single
    // copy.
    for (const VELPolyFace* face : source->GetFaces())
      if (faces[face->GetIndex()]) ioTarget.VolumeAddFace(volume, faces[face->GetIndex()]);
  }
  return S_OK;
}
