/*
 * Keeps, for each vertex id, a list of face and normal pairs that is searched linearly. Set grows
 * the outer table on demand, and the readers treat an id beyond its end as a vertex without
 * normals.
 */
#include "mesh/VELPolySurfaceVertexNNormalsLayer.h"

rpl::SharedPtr<VELPolySurfaceVertexNNormalsLayer> VELPolySurfaceVertexNNormalsLayer::New() {
  return rpl::SharedPtr<VELPolySurfaceVertexNNormalsLayer>::Attach(new VELPolySurfaceVertexNNormalsLayer());
}

HRESULT VELPolySurfaceVertexNNormalsLayer::Set(int iVertex, int iFace, const VELMathVector& iNormal) {
  if (iVertex < 0) return E_INVALIDARG;
  // Ids that are jumped over get empty lists: a first Set on vertex 5 creates six lists, five of
  // them empty.
  if (static_cast<std::size_t>(iVertex) >= m_Entries.size()) m_Entries.resize(static_cast<std::size_t>(iVertex) + 1);
  for (Entry& entry : m_Entries[iVertex]) {
    if (entry.m_Face == iFace) {
      entry.m_Normal = iNormal;
      return S_OK;
    }
  }
  m_Entries[iVertex].push_back({iFace, iNormal});
  return S_OK;
}

HRESULT VELPolySurfaceVertexNNormalsLayer::Get(int iVertex, int iFace, VELMathVector& oNormal) const {
  if (iVertex < 0) return E_INVALIDARG;
  if (static_cast<std::size_t>(iVertex) >= m_Entries.size()) return E_FAIL;
  const std::vector<Entry>& entries = m_Entries[iVertex];
  // A lone normal answers for whatever face is asked, so face numbers are compared only when there
  // are two or more; an empty list falls through to E_FAIL.
  if (entries.size() == 1) {
    oNormal = entries.front().m_Normal;
    return S_OK;
  }
  for (const Entry& entry : entries) {
    if (entry.m_Face == iFace) {
      oNormal = entry.m_Normal;
      return S_OK;
    }
  }
  return E_FAIL;
}

int VELPolySurfaceVertexNNormalsLayer::GetNbNormals(int iVertex) const {
  if (iVertex < 0 || static_cast<std::size_t>(iVertex) >= m_Entries.size()) return 0;
  return static_cast<int>(m_Entries[iVertex].size());
}

HRESULT VELPolySurfaceVertexNNormalsLayer::GetIndices(int iVertex, std::vector<int>& oFaces) const {
  oFaces.clear();
  if (iVertex < 0) return E_INVALIDARG;
  if (static_cast<std::size_t>(iVertex) >= m_Entries.size()) return S_OK;
  for (const Entry& entry : m_Entries[iVertex]) oFaces.push_back(entry.m_Face);
  return S_OK;
}
