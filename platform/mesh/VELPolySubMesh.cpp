/*
 * Gathers parent triangle ids in m_Added and derives from them, when first queried, sorted id
 * lists and a box that the const queries then share. Membership tests and iteration are binary
 * searches in those lists; positions, corners, normals and face ids are fetched from the parent
 * under the same ids. Adding a triangle invalidates the derived data, so the next query rebuilds
 * it.
 */
#include "mesh/VELPolySubMesh.h"

#include <algorithm>

rpl::SharedPtr<VELPolySubMesh> VELPolySubMesh::New(const VELIPolySurface& iParent) {
  return rpl::SharedPtr<VELPolySubMesh>::Attach(new VELPolySubMesh(iParent));
}

VELPolySubMesh::VELPolySubMesh(const VELIPolySurface& iParent) : m_Parent(&iParent) {}
VELPolySubMesh::~VELPolySubMesh() = default;

HRESULT VELPolySubMesh::AddParentTriangle(int iTriangle) {
  if (!m_Parent->IsTriangle(iTriangle)) return E_INVALIDARG;
  m_Added.push_back(iTriangle);
  // Exclusive change: no reader runs now, so the flags can be reset plainly.
  m_ListsReady.store(false, std::memory_order_relaxed);
  if (m_NeighborhoodReady.load(std::memory_order_relaxed)) {
    m_NeighborhoodReady.store(false, std::memory_order_relaxed);
    m_Neighborhood.Reset();
  }
  return S_OK;
}

// The reference is to the member m_Lists, whose contents are replaced by the first query after a
// further AddParentTriangle.
const VELPolySubMesh::Lists& VELPolySubMesh::GetLists() const {
  // The acquire load pairs with the release store below: a reader that sees true also sees m_Lists
  // complete, without locking. The second test, under the lock, keeps a thread that waited from
  // building again.
  if (!m_ListsReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (!m_ListsReady.load(std::memory_order_relaxed)) {
      Lists lists;
      lists.m_Triangles = m_Added;
      std::sort(lists.m_Triangles.begin(), lists.m_Triangles.end());
      lists.m_Triangles.erase(std::unique(lists.m_Triangles.begin(), lists.m_Triangles.end()), lists.m_Triangles.end());
      lists.m_Vertices.reserve(3 * lists.m_Triangles.size());
      int corners[3];
      for (int t : lists.m_Triangles) {
        if (FAILED(m_Parent->GetTriangle(t, corners))) continue;
        lists.m_Vertices.insert(lists.m_Vertices.end(), corners, corners + 3);
      }
      std::sort(lists.m_Vertices.begin(), lists.m_Vertices.end());
      // Shared corners collapse here: triangles (1, 2, 3) and (3, 2, 4) give 1, 2, 2, 3, 3, 4 once
      // sorted, then 1, 2, 3, 4.
      lists.m_Vertices.erase(std::unique(lists.m_Vertices.begin(), lists.m_Vertices.end()), lists.m_Vertices.end());
      VELMathPoint position;
      for (int v : lists.m_Vertices) {
        if (SUCCEEDED(m_Parent->GetVertexPosition(v, position))) lists.m_Box.AddInside(position);
      }
      m_Lists = std::move(lists);
      m_ListsReady.store(true, std::memory_order_release);
    }
  }
  return m_Lists;
}

namespace {

bool Holds(const std::vector<int>& iSorted, int iId) { return std::binary_search(iSorted.begin(), iSorted.end(), iId); }

// iAfter need not be in the list. With ids 2, 5, 9: after 0 comes 2, after 6 comes 9, and after 9
// the answer is 0, which ends the iteration.
int NextIn(const std::vector<int>& iSorted, int iAfter) {
  const auto next = std::upper_bound(iSorted.begin(), iSorted.end(), iAfter);
  return next == iSorted.end() ? 0 : *next;
}

}  // namespace

int VELPolySubMesh::GetNbVertices() const { return static_cast<int>(GetLists().m_Vertices.size()); }
int VELPolySubMesh::GetNbTriangles() const { return static_cast<int>(GetLists().m_Triangles.size()); }
bool VELPolySubMesh::IsVertex(int iVertex) const { return Holds(GetLists().m_Vertices, iVertex); }
bool VELPolySubMesh::IsTriangle(int iTriangle) const { return Holds(GetLists().m_Triangles, iTriangle); }
int VELPolySubMesh::GetNextVertex(int iAfter) const { return NextIn(GetLists().m_Vertices, iAfter); }
int VELPolySubMesh::GetNextTriangle(int iAfter) const { return NextIn(GetLists().m_Triangles, iAfter); }

HRESULT VELPolySubMesh::GetVertexPosition(int iVertex, VELMathPoint& oPosition) const {
  // The view's own test comes first, since the parent would also answer for vertices that no
  // triangle of the view uses.
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  return m_Parent->GetVertexPosition(iVertex, oPosition);
}

HRESULT VELPolySubMesh::GetTriangle(int iTriangle, int oVertices[3]) const {
  if (!IsTriangle(iTriangle)) return E_INVALIDARG;
  return m_Parent->GetTriangle(iTriangle, oVertices);
}

HRESULT VELPolySubMesh::GetTriangleFaceId(int iTriangle, int& oFaceId) const {
  if (!IsTriangle(iTriangle)) return E_INVALIDARG;
  return m_Parent->GetTriangleFaceId(iTriangle, oFaceId);
}

HRESULT VELPolySubMesh::GetBoundingBox(VELMathBox& oBox) const {
  // An empty view also answers S_OK, with the box as default-constructed.
  oBox = GetLists().m_Box;
  return S_OK;
}

void VELPolySubMesh::GetVertexIds(std::vector<int>& oIds) const { oIds = GetLists().m_Vertices; }
void VELPolySubMesh::GetTriangleIds(std::vector<int>& oIds) const { oIds = GetLists().m_Triangles; }

HRESULT VELPolySubMesh::GetVertexNormal(int iVertex, VELMathVector& oNormal) const {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  return m_Parent->GetVertexNormal(iVertex, oNormal);
}

HRESULT VELPolySubMesh::GetVertexTextureCoord(int iLayer, int iVertex, double oCoords[3]) const {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  return m_Parent->GetVertexTextureCoord(iLayer, iVertex, oCoords);
}

rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> VELPolySubMesh::GetVertexFacetNeighborhood() const {
  if (!m_NeighborhoodReady.load(std::memory_order_acquire)) {
    GetLists();  // outside our lock: GetLists takes the same mutex
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (!m_NeighborhoodReady.load(std::memory_order_relaxed)) {
      // The lists are ready by now, so a query made on this view during the build takes the
      // lock-free path in GetLists; locking the non-recursive m_CacheMutex again would deadlock.
      m_Neighborhood = VELPolySurfaceVertexFacetNeighborhood::New(*this);
      m_NeighborhoodReady.store(true, std::memory_order_release);
    }
  }
  return m_Neighborhood;
}
