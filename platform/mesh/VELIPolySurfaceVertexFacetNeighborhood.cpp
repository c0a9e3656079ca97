/*
 * Builds and queries a fixed picture of which triangles surround each vertex. New packs the
 * per-vertex triangle lists into one array, m_Facets, with m_Offsets marking where each list
 * starts, and copies the corners so that later queries need no surface. Edge queries filter a
 * vertex list by corners, and adjacency queries run one edge query per side of the triangle. The
 * iterator at the end walks the result of one edge query.
 */
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"

#include <algorithm>

#include "mesh/VELIPolySurface.h"

rpl::SharedPtr<VELPolySurfaceVertexFacetNeighborhood> VELPolySurfaceVertexFacetNeighborhood::New(const VELIPolySurface& iSurface) {
  rpl::SharedPtr<VELPolySurfaceVertexFacetNeighborhood> result =
      rpl::SharedPtr<VELPolySurfaceVertexFacetNeighborhood>::Attach(new VELPolySurfaceVertexFacetNeighborhood());
  const int maxVertex = iSurface.GetMaxVertexIndex();
  const int maxTriangle = iSurface.GetMaxTriangleIndex();
  // Three slots per id, including the unused id 0. Ids without a live triangle keep zeros, and a
  // zero first corner is how the code below recognizes them.
  result->m_Corners.assign(3 * static_cast<std::size_t>(maxTriangle + 1), 0);
  // The count for vertex v goes into entry v + 1, so that the running sum turns entry v into the
  // start of its list and entry v + 1 into its end. Triangles 1 = (1, 2, 3) and 2 = (1, 3, 4) give
  // 0 0 2 1 2 1, then 0 0 2 3 5 6: vertex 3 owns entries 3 and 4.
  std::vector<int> counts(static_cast<std::size_t>(maxVertex) + 2, 0);
  int corners[3];
  for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t)) {
    if (FAILED(iSurface.GetTriangle(t, corners))) continue;
    for (int k = 0; k < 3; ++k) {
      result->m_Corners[3 * t + k] = corners[k];
      // A vertex repeated in a collapsed triangle is listed once.
      const bool repeated = (k >= 1 && corners[k] == corners[0]) || (k == 2 && corners[2] == corners[1]);
      if (!repeated && corners[k] > 0 && corners[k] <= maxVertex) ++counts[corners[k] + 1];
    }
  }
  for (std::size_t v = 1; v < counts.size(); ++v) counts[v] += counts[v - 1];
  result->m_Offsets = counts;
  result->m_Facets.assign(static_cast<std::size_t>(counts.back()), 0);
  // One write cursor per vertex, starting at the list's first entry; m_Offsets itself must stay
  // unmodified for the queries.
  std::vector<int> fill(counts.begin(), counts.end() - 1);
  // Triangles are visited in ascending id, so every vertex list comes out sorted.
  for (int t = 1; t <= maxTriangle; ++t) {
    const int* c = &result->m_Corners[3 * t];
    if (c[0] == 0) continue;
    for (int k = 0; k < 3; ++k) {
      // Must be the same test as in the counting pass, otherwise a list would overrun into the
      // next one or keep a zero.
      const bool repeated = (k >= 1 && c[k] == c[0]) || (k == 2 && c[2] == c[1]);
      if (!repeated && c[k] > 0 && c[k] <= maxVertex) result->m_Facets[fill[c[k]]++] = t;
    }
  }
  return result;
}

std::span<const int> VELPolySurfaceVertexFacetNeighborhood::GetVertexFacetSpan(int iVertex) const {
  // The largest known id is m_Offsets.size() - 2, because entry iVertex + 1 is read as the end. An
  // id in range that no triangle uses gives an empty span.
  if (iVertex <= 0 || iVertex + 1 >= static_cast<int>(m_Offsets.size())) return {};
  return std::span<const int>(m_Facets.data() + m_Offsets[iVertex], m_Facets.data() + m_Offsets[iVertex + 1]);
}

HRESULT VELPolySurfaceVertexFacetNeighborhood::GetVertexFacets(int iVertex, std::vector<int>& oTriangles) const {
  oTriangles.clear();
  if (iVertex <= 0 || iVertex + 1 >= static_cast<int>(m_Offsets.size())) return E_INVALIDARG;
  const std::span<const int> facets = GetVertexFacetSpan(iVertex);
  oTriangles.assign(facets.begin(), facets.end());
  return S_OK;
}

// The three steps of k cover the closing side from corner 2 to corner 0 through the modulo.
// iTriangle must be an id within the snapshot; it is not checked here.
bool VELPolySurfaceVertexFacetNeighborhood::HasEdge(int iTriangle, int iVertexA, int iVertexB) const {
  const int* c = &m_Corners[3 * iTriangle];
  for (int k = 0; k < 3; ++k) {
    const int from = c[k];
    const int to = c[(k + 1) % 3];
    if ((from == iVertexA && to == iVertexB) || (from == iVertexB && to == iVertexA)) return true;
  }
  return false;
}

HRESULT VELPolySurfaceVertexFacetNeighborhood::GetEdgeFacets(int iVertexA, int iVertexB, std::vector<int>& oTriangles) const {
  oTriangles.clear();
  const int size = static_cast<int>(m_Offsets.size());
  if (iVertexA <= 0 || iVertexB <= 0 || iVertexA + 1 >= size || iVertexB + 1 >= size) return E_INVALIDARG;
  if (iVertexA == iVertexB) return S_OK;
  // Walk the shorter of the two vertex lists.
  std::span<const int> facets = GetVertexFacetSpan(iVertexA);
  const std::span<const int> other = GetVertexFacetSpan(iVertexB);
  // Either list gives the same answer, since a triangle on the edge appears in the lists of both
  // its ends.
  if (other.size() < facets.size()) facets = other;
  for (int t : facets) {
    if (HasEdge(t, iVertexA, iVertexB)) oTriangles.push_back(t);
  }
  return S_OK;
}

HRESULT VELPolySurfaceVertexFacetNeighborhood::GetAdjacentFacets(int iTriangle, std::vector<int>& oTriangles) const {
  oTriangles.clear();
  if (iTriangle <= 0 || 3 * static_cast<std::size_t>(iTriangle) >= m_Corners.size() || m_Corners[3 * iTriangle] == 0) {
    return E_INVALIDARG;
  }
  const int* c = &m_Corners[3 * iTriangle];
  std::vector<int> edge;
  for (int k = 0; k < 3; ++k) {
    if (c[k] == c[(k + 1) % 3]) continue;
    GetEdgeFacets(c[k], c[(k + 1) % 3], edge);
    for (int t : edge) {
      // The search drops a neighbour that shares two sides with iTriangle and would otherwise be
      // listed twice.
      if (t != iTriangle && std::find(oTriangles.begin(), oTriangles.end(), t) == oTriangles.end()) oTriangles.push_back(t);
    }
  }
  return S_OK;
}

VELPolySurfaceVertexVertexFacetIterator::VELPolySurfaceVertexVertexFacetIterator(
    const VELIPolySurface&, rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> iNeighborhood)
    : m_Neighborhood(std::move(iNeighborhood)) {}

// The old walk is discarded before the query, so a failed Begin leaves the iterator at its end.
HRESULT VELPolySurfaceVertexVertexFacetIterator::Begin(int iVertexA, int iVertexB) {
  m_Position = 0;
  m_Triangles.clear();
  if (!m_Neighborhood) return E_POINTER;
  return m_Neighborhood->GetEdgeFacets(iVertexA, iVertexB, m_Triangles);
}
