// Classification of the arrangement's faces, selection of faces and edges by a rule, and the
// assembly of the kept edges into result loops and faces. Plain C++ on the exported arrangement.
#include <algorithm>
#include <deque>
#include <numeric>

#include "boolean2d/VELPolyOverlayEngine2D.h"

namespace vel::boolean2d {
namespace {

// Symmetric difference of two sorted vectors.
std::vector<int> ToggleGroups(const std::vector<int>& iSet, const std::vector<int>& iToggled) {
  std::vector<int> result;
  result.reserve(iSet.size() + iToggled.size());
  std::set_symmetric_difference(iSet.begin(), iSet.end(), iToggled.begin(), iToggled.end(),
                                std::back_inserter(result));
  return result;
}

// Crossing edge e from the face on the left of halfedge h to the face on its right.
struct EdgeCrossing {
  std::vector<int> m_Groups[2];  // groups toggled (sorted, each once per odd multiplicity)
  int m_WindingLeftMinusRight = 0;
};

EdgeCrossing DescribeCrossing(const std::vector<InputBar2D>& iBars, const ArrangementEdge2D& iEdge,
                              bool iAlongFirstHalfedge) {
  EdgeCrossing crossing;
  for (const BarOnEdge2D& onEdge : iEdge.m_Bars) {
    const InputBar2D& bar = iBars[onEdge.m_Bar];
    const bool along = onEdge.m_AlongHalfedge == iAlongFirstHalfedge;
    crossing.m_WindingLeftMinusRight += along ? bar.m_Winding : -bar.m_Winding;
    if (bar.m_Group >= 0) crossing.m_Groups[bar.m_Operand & 1].push_back(bar.m_Group);
  }
  for (std::vector<int>& groups : crossing.m_Groups) {
    // A group met twice on one edge (a bar shared by two loops of one face) cancels out.
    std::sort(groups.begin(), groups.end());
    std::vector<int> odd;
    for (size_t i = 0; i < groups.size();) {
      size_t j = i;
      while (j < groups.size() && groups[j] == groups[i]) ++j;
      if ((j - i) % 2 == 1) odd.push_back(groups[i]);
      i = j;
    }
    groups.swap(odd);
  }
  return crossing;
}

int FaceWinding(const ArrangementFace2D& iFace, int iBarWinding) {
  return iBarWinding + static_cast<int>(iFace.m_OddGroups[0].size() + iFace.m_OddGroups[1].size());
}

bool IsFaceKept(const OverlayRequest2D& iRequest, const ArrangementFace2D& iFace) {
  if (iFace.m_Unbounded) return false;
  const bool in0 = iFace.m_Inside[0], in1 = iFace.m_Inside[1];
  switch (iRequest.m_Rule) {
    case OverlayRule2D::eOverlay:
    case OverlayRule2D::eUnion: return in0 || in1;
    case OverlayRule2D::eInside:
    case OverlayRule2D::eIntersection: return in0 && in1;
    case OverlayRule2D::eDifference: return in0 && !in1;
    case OverlayRule2D::eWinding:
      return iRequest.m_WindingPredicate && iRequest.m_WindingPredicate(iFace.m_Winding);
  }
  return false;
}

bool IsEdgeBetweenKeptFacesKept(const OverlayRequest2D& iRequest, const ArrangementFace2D& iLeft,
                                const ArrangementFace2D& iRight) {
  switch (iRequest.m_Rule) {
    case OverlayRule2D::eOverlay: return true;
    case OverlayRule2D::eInside: return iLeft.m_OddGroups[0] != iRight.m_OddGroups[0];
    case OverlayRule2D::eWinding: return iLeft.m_Winding == iRight.m_Winding;
    default: return false;
  }
}

}  // namespace

void ClassifyFaces2D(const std::vector<InputBar2D>& iBars, OverlayArrangement2D& ioArrangement) {
  std::vector<ArrangementFace2D>& faces = ioArrangement.m_Faces;
  const std::vector<ArrangementHalfedge2D>& halfedges = ioArrangement.m_Halfedges;
  std::vector<std::vector<int>> halfedgesOfFace(faces.size());
  for (size_t h = 0; h < halfedges.size(); ++h) halfedgesOfFace[halfedges[h].m_Face].push_back(int(h));

  // Bar windings are accumulated apart from the group count, then combined.
  std::vector<int> barWinding(faces.size(), 0);
  std::vector<char> visited(faces.size(), 0);
  std::deque<int> queue;
  for (size_t f = 0; f < faces.size(); ++f) {
    if (!faces[f].m_Unbounded) continue;
    visited[f] = 1;
    queue.push_back(int(f));
  }
  while (!queue.empty()) {
    const int f = queue.front();
    queue.pop_front();
    for (int h : halfedgesOfFace[f]) {
      const int g = halfedges[halfedges[h].m_Twin].m_Face;
      if (visited[g]) continue;
      const ArrangementEdge2D& edge = ioArrangement.m_Edges[halfedges[h].m_Edge];
      const EdgeCrossing crossing = DescribeCrossing(iBars, edge, edge.m_Halfedge == h);
      // f lies on the left of h, g on its right.
      barWinding[g] = barWinding[f] - crossing.m_WindingLeftMinusRight;
      for (int k = 0; k < 2; ++k)
        faces[g].m_OddGroups[k] = ToggleGroups(faces[f].m_OddGroups[k], crossing.m_Groups[k]);
      visited[g] = 1;
      queue.push_back(g);
    }
  }
  for (size_t f = 0; f < faces.size(); ++f) {
    for (int k = 0; k < 2; ++k) faces[f].m_Inside[k] = !faces[f].m_OddGroups[k].empty();
    faces[f].m_Winding = FaceWinding(faces[f], barWinding[f]);
  }
}

void SelectByRule2D(const OverlayRequest2D& iRequest, OverlayArrangement2D& ioArrangement) {
  for (ArrangementFace2D& face : ioArrangement.m_Faces) face.m_Kept = IsFaceKept(iRequest, face);
  for (ArrangementEdge2D& edge : ioArrangement.m_Edges) {
    const ArrangementHalfedge2D& h = ioArrangement.m_Halfedges[edge.m_Halfedge];
    const ArrangementFace2D& left = ioArrangement.m_Faces[h.m_Face];
    const ArrangementFace2D& right = ioArrangement.m_Faces[ioArrangement.m_Halfedges[h.m_Twin].m_Face];
    if (left.m_Kept != right.m_Kept)
      edge.m_Kept = true;
    else if (left.m_Kept)
      edge.m_Kept = IsEdgeBetweenKeptFacesKept(iRequest, left, right);
    else
      edge.m_Kept = false;
  }
}

namespace {

int FindRoot(std::vector<int>& ioParent, int i) {
  while (ioParent[i] != i) {
    ioParent[i] = ioParent[ioParent[i]];
    i = ioParent[i];
  }
  return i;
}

}  // namespace

void AssembleResultFaces2D(const std::function<bool(const std::vector<int>&)>& iIsCounterClockwise,
                           OverlayArrangement2D& ioArrangement) {
  std::vector<ArrangementFace2D>& faces = ioArrangement.m_Faces;
  const std::vector<ArrangementHalfedge2D>& halfedges = ioArrangement.m_Halfedges;
  const std::vector<ArrangementEdge2D>& edges = ioArrangement.m_Edges;

  // Kept faces joined across dropped edges form one result face.
  std::vector<int> parent(faces.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (const ArrangementEdge2D& edge : edges) {
    if (edge.m_Kept) continue;
    const int a = halfedges[edge.m_Halfedge].m_Face;
    const int b = halfedges[halfedges[edge.m_Halfedge].m_Twin].m_Face;
    if (!faces[a].m_Kept || !faces[b].m_Kept) continue;
    const int ra = FindRoot(parent, a), rb = FindRoot(parent, b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  }
  // Result faces numbered in order of their first cell: deterministic.
  std::vector<int> resultOfRoot(faces.size(), -1);
  ioArrangement.m_ResultFaces.clear();
  for (size_t f = 0; f < faces.size(); ++f) {
    if (!faces[f].m_Kept) continue;
    const int root = FindRoot(parent, int(f));
    if (resultOfRoot[root] < 0) {
      resultOfRoot[root] = int(ioArrangement.m_ResultFaces.size());
      ResultFace2D face;
      face.m_Inside[0] = face.m_Inside[1] = true;
      ioArrangement.m_ResultFaces.push_back(face);
    }
    ResultFace2D& result = ioArrangement.m_ResultFaces[resultOfRoot[root]];
    faces[f].m_ResultFace = resultOfRoot[root];
    result.m_Cells.push_back(int(f));
    for (int k = 0; k < 2; ++k) result.m_Inside[k] = result.m_Inside[k] && faces[f].m_Inside[k];
  }

  // Loops: from a kept halfedge whose left face is kept, turn around each target vertex past
  // the dropped edges to the next kept halfedge of the same region.
  std::vector<char> used(halfedges.size(), 0);
  ioArrangement.m_Loops.clear();
  for (size_t start = 0; start < halfedges.size(); ++start) {
    const ArrangementHalfedge2D& h0 = halfedges[start];
    if (used[start] || !edges[h0.m_Edge].m_Kept || !faces[h0.m_Face].m_Kept) continue;
    ResultLoop2D loop;
    int h = int(start);
    do {
      used[h] = 1;
      loop.m_Halfedges.push_back(h);
      int next = halfedges[h].m_Next;
      while (!edges[halfedges[next].m_Edge].m_Kept) next = halfedges[halfedges[next].m_Twin].m_Next;
      h = next;
    } while (h != int(start));
    loop.m_IsOuter = iIsCounterClockwise(loop.m_Halfedges);
    const int result = faces[h0.m_Face].m_ResultFace;
    const int loopIndex = int(ioArrangement.m_Loops.size());
    ioArrangement.m_Loops.push_back(std::move(loop));
    std::vector<int>& loops = ioArrangement.m_ResultFaces[result].m_Loops;
    if (ioArrangement.m_Loops.back().m_IsOuter)
      loops.insert(loops.begin(), loopIndex);
    else
      loops.push_back(loopIndex);
  }
}

}  // namespace vel::boolean2d
