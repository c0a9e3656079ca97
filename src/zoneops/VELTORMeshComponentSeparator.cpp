#include "VELTORMeshComponentSeparator.h"

#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"

namespace VELTORMeshComponentSeparator {

MeshDecomposer::MeshDecomposer(const VELIPolyMesh& iSource) : m_Source(&iSource) {}

MeshDecomposer::~MeshDecomposer() {
  // A component begun and never ended is dropped here with the view.
  m_Current.Reset();
  m_Components.clear();
  m_Source.Reset();
}

void MeshDecomposer::BeginComponent() { m_Current = VELPolySubMesh::New(*m_Source); }

HRESULT MeshDecomposer::AddFacet(int iTriangle) {
  if (!m_Current) return E_FAIL;
  return m_Current->AddParentTriangle(iTriangle);
}

void MeshDecomposer::EndComponent() {
  if (!m_Current) return;
  rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
  // A failed copy leaves the mesh as the copier left it; the component is still reported.
  VELPolyMeshCopier::Copy(*m_Current, *mesh, nullptr, nullptr, true);
  m_Components.push_back(std::move(mesh));
  m_Current.Reset();
}

std::vector<rpl::SharedPtr<VELIPolyMesh>> DecomposeMesh(const VELIPolyMesh& iMesh) {
  MeshDecomposer decomposer(iMesh);
  VELPolySurfaceContiguousFacetExtractor extractor;
  extractor.Run(iMesh, decomposer);
  return decomposer.GetComponents();
}

}  // namespace VELTORMeshComponentSeparator
