#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"

#include <algorithm>

#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"

namespace {

// A directed border edge: the corner k of triangle t, from -> to.
struct BorderEdge {
  int m_Triangle;
  int m_Corner;
  int m_From;
  int m_To;
};

// The corner index of the directed edge from -> to in a triangle, or -1.
int DirectedCorner(const int iCorners[3], int iFrom, int iTo) {
  for (int k = 0; k < 3; ++k) {
    if (iCorners[k] == iFrom && iCorners[(k + 1) % 3] == iTo) return k;
  }
  return -1;
}

class Chainer {
public:
  explicit Chainer(const VELIPolySurface& iSurface)
      : m_Surface(iSurface), m_Neighborhood(iSurface.GetVertexFacetNeighborhood()) {}

  void CollectBorderEdges() {
    std::vector<int> edgeFacets;
    int corners[3];
    for (int t = m_Surface.GetNextTriangle(0); t != 0; t = m_Surface.GetNextTriangle(t)) {
      if (FAILED(m_Surface.GetTriangle(t, corners))) continue;
      for (int k = 0; k < 3; ++k) {
        const int from = corners[k];
        const int to = corners[(k + 1) % 3];
        if (from == to) continue;
        m_Neighborhood->GetEdgeFacets(from, to, edgeFacets);
        if (edgeFacets.size() == 1) m_Edges.push_back({t, k, from, to});
      }
    }
    // Outgoing border edges per vertex, for the fallback and for finding an edge from its triangle.
    m_Used.assign(m_Edges.size(), false);
    for (std::size_t e = 0; e < m_Edges.size(); ++e) m_Outgoing.push_back({m_Edges[e].m_From, static_cast<int>(e)});
    std::sort(m_Outgoing.begin(), m_Outgoing.end());
  }

  // The border edge leaving iVertex in triangle iTriangle, or -1.
  int FindEdge(int iTriangle, int iVertex) const {
    auto it = std::lower_bound(m_Outgoing.begin(), m_Outgoing.end(), std::pair<int, int>(iVertex, -1));
    for (; it != m_Outgoing.end() && it->first == iVertex; ++it) {
      if (m_Edges[it->second].m_Triangle == iTriangle) return it->second;
    }
    return -1;
  }

  // The border edge that closes the fan around v = edge.m_To entered through the edge, or -1
  // when the walk meets a non-manifold or inconsistently oriented edge.
  int FanNext(int iEdge) const {
    const BorderEdge& arrived = m_Edges[iEdge];
    const int v = arrived.m_To;
    int triangle = arrived.m_Triangle;
    int corners[3];
    const std::size_t maxSteps = m_Neighborhood->GetVertexFacetSpan(v).size() + 1;
    std::vector<int> edgeFacets;
    for (std::size_t step = 0; step < maxSteps; ++step) {
      if (FAILED(m_Surface.GetTriangle(triangle, corners))) break;
      // In this triangle the edge leaving v is v -> w.
      int k = -1;
      for (int i = 0; i < 3; ++i) {
        if (corners[i] == v && corners[(i + 1) % 3] != v) k = i;
      }
      if (k < 0) break;
      const int w = corners[(k + 1) % 3];
      const int border = FindEdge(triangle, v);
      if (border >= 0 && m_Edges[border].m_To == w) return border;
      // Cross v -> w to the single neighbour holding w -> v.
      m_Neighborhood->GetEdgeFacets(v, w, edgeFacets);
      if (edgeFacets.size() != 2) break;
      const int next = edgeFacets[0] == triangle ? edgeFacets[1] : edgeFacets[0];
      int nextCorners[3];
      if (FAILED(m_Surface.GetTriangle(next, nextCorners)) || DirectedCorner(nextCorners, w, v) < 0) break;
      triangle = next;
    }
    return -1;
  }

  int Fallback(int iVertex) const {
    auto it = std::lower_bound(m_Outgoing.begin(), m_Outgoing.end(), std::pair<int, int>(iVertex, -1));
    for (; it != m_Outgoing.end() && it->first == iVertex; ++it) {
      if (!m_Used[it->second]) return it->second;
    }
    return -1;
  }

  void Chain(std::vector<std::vector<int>>& oLoops, std::vector<bool>& oClosed) {
    for (std::size_t start = 0; start < m_Edges.size(); ++start) {
      if (m_Used[start]) continue;
      std::vector<int> loop;
      int edge = static_cast<int>(start);
      bool closed = false;
      while (edge >= 0) {
        m_Used[edge] = true;
        loop.push_back(m_Edges[edge].m_From);
        const int next = FanNext(edge);
        if (next == static_cast<int>(start)) {
          closed = true;
          break;
        }
        if (next >= 0 && !m_Used[next]) {
          edge = next;
          continue;
        }
        if (m_Edges[edge].m_To == m_Edges[start].m_From) {
          closed = true;
          break;
        }
        edge = Fallback(m_Edges[edge].m_To);
      }
      oLoops.push_back(std::move(loop));
      oClosed.push_back(closed);
    }
  }

  int GetNbEdges() const { return static_cast<int>(m_Edges.size()); }

private:
  const VELIPolySurface& m_Surface;
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> m_Neighborhood;
  std::vector<BorderEdge> m_Edges;               // in triangle id, then corner order
  std::vector<std::pair<int, int>> m_Outgoing;   // (from vertex, edge), sorted
  std::vector<bool> m_Used;
};

const std::vector<int> kEmptyLoop;

}  // namespace

VELPolySurfaceBorderLoopsExtractor::VELPolySurfaceBorderLoopsExtractor(const VELIPolySurface& iSurface)
    : m_Surface(&iSurface) {}

HRESULT VELPolySurfaceBorderLoopsExtractor::Run() {
  m_Loops.clear();
  m_Closed.clear();
  Chainer chainer(*m_Surface);
  chainer.CollectBorderEdges();
  chainer.Chain(m_Loops, m_Closed);
  m_NbBorderEdges = chainer.GetNbEdges();
  return S_OK;
}

const std::vector<int>& VELPolySurfaceBorderLoopsExtractor::GetLoop(int iLoop) const {
  if (iLoop < 0 || iLoop >= GetNbLoops()) return kEmptyLoop;
  return m_Loops[iLoop];
}

bool VELPolySurfaceBorderLoopsExtractor::IsLoopClosed(int iLoop) const {
  return iLoop >= 0 && iLoop < GetNbLoops() && m_Closed[iLoop];
}
