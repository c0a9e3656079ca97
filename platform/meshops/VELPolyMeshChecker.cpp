// The mesh checker: the validity check's census of a mesh, read out as lists of defects.
#include "meshops/VELPolyMeshChecker.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "meshops/VELPolyMeshValidity.h"

namespace {

// Turns one census of a mesh into separate defect lists, so the checks share one reading of the
// topology. Run empties the lists, takes the census, then walks its corners and bar uses; the bar
// walk also gathers the hole vertices and misoriented bars that later steps read. Vertex fans are
// found by union-find: each triangle at a vertex starts as its own group, and shared bars merge
// groups. FindRoot halves the parent chains as it climbs, so it changes the array it searches.
int FindRoot(std::vector<int>& ioParent, int iIndex) {
  while (ioParent[iIndex] != iIndex) iIndex = ioParent[iIndex] = ioParent[ioParent[iIndex]];
  return iIndex;
}

/// The vertices whose triangles (positions in the census) fall into more than one fan, joined
/// through the bars at the vertex that two triangles use.
std::vector<int> FindNonManifoldVertices(const VELPolyMeshCensus& iCensus) {
  // The ordered map makes the result ascending by vertex id without a sort.
  std::map<int, std::vector<int>> trianglesOfVertex;  // vertex -> census positions
  for (std::size_t i = 0; i < iCensus.m_Corners.size(); ++i) {
    const std::array<int, 3>& c = iCensus.m_Corners[i];
    for (int k = 0; k < 3; ++k) {
      std::vector<int>& list = trianglesOfVertex[c[k]];
      // A triangle naming the vertex twice would otherwise be entered twice and count as two
      // groups. Positions arrive in increasing order, so looking at the last entry is enough.
      if (list.empty() || list.back() != static_cast<int>(i)) list.push_back(static_cast<int>(i));
    }
  }
  std::vector<int> result;
  std::vector<int> parent;
  for (const auto& [vertex, triangles] : trianglesOfVertex) {
    // A single triangle is always one fan.
    if (triangles.size() < 2) continue;
    parent.resize(triangles.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Triangles of the fan joined by the other end w of each manifold bar (vertex, w).
    std::map<int, int> firstAcross;  // w -> first local triangle holding the bar (vertex, w)
    for (std::size_t j = 0; j < triangles.size(); ++j) {
      const std::array<int, 3>& c = iCensus.m_Corners[triangles[j]];
      for (int k = 0; k < 3; ++k) {
        if (c[k] != vertex) continue;
        for (int w : {c[(k + 1) % 3], c[(k + 2) % 3]}) {
          if (w == vertex) continue;
          const auto uses = iCensus.m_EdgeUses.find({std::min(vertex, w), std::max(vertex, w)});
          // Bar uses are keyed with the smaller id first, hence the min and max. Bars used once or
          // more than twice do not join triangles, so sheets meeting only along such a bar stay in
          // separate groups.
          if (uses == iCensus.m_EdgeUses.end() || uses->second.first + uses->second.second != 2) continue;
          const auto [at, isNew] = firstAcross.emplace(w, static_cast<int>(j));
          // The second triangle that reaches the same w is merged with the first one stored for
          // it.
          if (!isNew) parent[FindRoot(parent, static_cast<int>(j))] = FindRoot(parent, at->second);
        }
      }
    }
    int groups = 0;
    // Each group has exactly one root, an entry that is its own parent, so counting roots counts
    // fans. Triangles (1,2,3) and (1,4,5) share no bar at vertex 1: two roots remain and vertex 1
    // is listed.
    for (std::size_t j = 0; j < triangles.size(); ++j) groups += FindRoot(parent, static_cast<int>(j)) == static_cast<int>(j);
    if (groups > 1) result.push_back(vertex);
  }
  return result;
}

}  // namespace

void VELPolyMeshChecker::Clear() {
  for (std::vector<int>* list : {&m_UnreferencedVertices, &m_HoleVertices, &m_NonManifoldVertices, &m_BadTriangles,
                                 &m_DegenerateTriangles, &m_DuplicateTriangles})
    list->clear();
  for (std::vector<Bar>* list : {&m_HoleBars, &m_NonManifoldBars, &m_DegenerateBars}) list->clear();
}

bool VELPolyMeshChecker::IsClean() const {
  return m_UnreferencedVertices.empty() && m_HoleVertices.empty() && m_NonManifoldVertices.empty() &&
         m_HoleBars.empty() && m_NonManifoldBars.empty() && m_DegenerateBars.empty() && m_BadTriangles.empty() &&
         m_DegenerateTriangles.empty() && m_DuplicateTriangles.empty();
}

HRESULT VELPolyMeshChecker::Run(const VELIPolySurface& iMesh) {
  // Emptying before the census keeps results of an earlier run from surviving a failure.
  Clear();
  VELPolyMeshCensus census;
  if (FAILED(VELPolyMeshValidity::TakeCensus(iMesh, census))) return E_FAIL;

  if (m_Checks & eUnreferencedVertices) {
    // Indexed directly by vertex id, so the size is the largest id plus one. Id 0 both starts and
    // ends the vertex walk.
    std::vector<char> used(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, 0);
    for (const std::array<int, 3>& c : census.m_Corners)
      for (int v : c) used[static_cast<std::size_t>(v)] = 1;
    for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v))
      if (!used[static_cast<std::size_t>(v)]) m_UnreferencedVertices.push_back(v);
  }

  std::set<int> holeVertices;
  std::set<std::pair<int, int>> misoriented;
  for (const auto& [edge, uses] : census.m_EdgeUses) {
    const int total = uses.first + uses.second;
    const Bar bar{edge.first, edge.second};
    if (total == 1) {
      if (m_Checks & eHoleBars) m_HoleBars.push_back(bar);
      // Collected whether or not hole bars were asked for, because the hole vertex check may run
      // alone; the set merges the ends shared by neighbouring hole bars.
      holeVertices.insert(edge.first);
      holeVertices.insert(edge.second);
    } else if (total > 2) {
      if (m_Checks & eNonManifoldBars) m_NonManifoldBars.push_back(bar);
    } else if (uses.first != 1) {
      misoriented.insert(edge);
    }
    if (m_Checks & eDegenerateBars) {
      VELMathPoint a, b;
      iMesh.GetVertexPosition(edge.first, a);
      iMesh.GetVertexPosition(edge.second, b);
      if (a.x == b.x && a.y == b.y && a.z == b.z) m_DegenerateBars.push_back(bar);
    }
  }
  if (m_Checks & eHoleVertices) m_HoleVertices.assign(holeVertices.begin(), holeVertices.end());
  if (m_Checks & eNonManifoldVertices) m_NonManifoldVertices = FindNonManifoldVertices(census);

  if (m_Checks & eBadTriangles) {
    for (std::size_t i = 0; i < census.m_Corners.size(); ++i) {
      const std::array<int, 3>& c = census.m_Corners[i];
      bool bad = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
      // Both triangles of a misoriented bar are listed, since the bar alone cannot tell which one
      // is flipped. Bars used more than twice never enter the set, so they make no triangle bad
      // here.
      for (int k = 0; k < 3 && !bad; ++k)
        bad = misoriented.count({std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])}) > 0;
      if (bad) m_BadTriangles.push_back(census.m_Triangles[i]);
    }
  }
  if (m_Checks & eDegenerateTriangles) m_DegenerateTriangles = census.m_DegenerateTriangles;
  if (m_Checks & eDuplicateTriangles) {
    for (const std::array<int, 2>& pair : census.m_DuplicatePairs)
      m_DuplicateTriangles.push_back(std::max(census.m_Soup.m_IdOfTriangle[pair[0]], census.m_Soup.m_IdOfTriangle[pair[1]]));
    // A triangle can be the larger id of several pairs: pairs (4,9) and (7,9) both give 9, and
    // unique only removes neighbours, so the sort must come first.
    std::sort(m_DuplicateTriangles.begin(), m_DuplicateTriangles.end());
    m_DuplicateTriangles.erase(std::unique(m_DuplicateTriangles.begin(), m_DuplicateTriangles.end()),
                               m_DuplicateTriangles.end());
  }
  return S_OK;
}
