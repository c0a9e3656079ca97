// The 2D Boolean operator: feeding, backend choice, and the replay of the engine's result onto
// the target polygon (the order of the edits is the contract written in the header).
#include "boolean2d/VELPolyBooleanOper2D.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "boolean2d/VELPolyClipperBoolean2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"

#include "testing/FailureInjection.h"

using namespace vel::boolean2d;

namespace {

// Runs a Boolean of two operands that are both fed into one target polygon, so the result appears
// in place of the input. Set binds the target and records its content as one operand, the Add
// methods put further vertices and bars into it, and m_Bars and m_VertexOperands remember which
// operand each came from. A run turns these records into plain engine input. An integer backend
// then rebuilds the target from result loops, or the exact engine yields an arrangement that
// ExactReplay turns into edits of the live polygon. A target is run once per Set, and origins and
// face membership can be asked for afterwards.
bool IsOperand(int iOperand) { return iOperand == 0 || iOperand == 1; }

// Fed bars and vertices the operator's tables hold before they first grow.
constexpr size_t kFeedCapacity = 256;

// Follows the target's bar merges and removals while the replay edits it, so that the replay's
// own records stay true whatever the polygon does inside one edit.
class ReplayTracker : public VELPolyPolygonObserver2D {
public:
  // A bar removed by a merge may be listed here too. That does no harm, because Resolve follows
  // the merge links first and tests only the bar at the end of the chain against this set.
  HRESULT PrepareToRemoveBar(VELPolyBar2D* iBar) override {
    m_Dead.insert(iBar);
    return S_OK;
  }
  HRESULT PrepareToMergeBars(VELPolyBar2D* iKept, VELPolyBar2D* iRemoved) override {
    m_Alias[iRemoved] = iKept;
    return S_OK;
  }
  HRESULT ReactToSplitBar(VELPolyBar2D*, VELPolyVertex2D*, VELPolyBar2D* iNewBar) override {
    // A new bar may reuse the address of a bar destroyed earlier in the replay.
    m_Dead.erase(iNewBar);
    // Without this, a new bar at the address of one merged away earlier would resolve to that old
    // bar's survivor, and its pieces would be filed under the wrong bar.
    m_Alias.erase(iNewBar);
    return S_OK;
  }
  /// The live bar that iBar has become, or null when it was destroyed.
  VELPolyBar2D* Resolve(VELPolyBar2D* iBar) const {
    // Merges can chain: with A merged into B and B later into C, A resolves to C. If C is then
    // removed, A, B and C all resolve to null.
    for (auto it = m_Alias.find(iBar); it != m_Alias.end(); it = m_Alias.find(iBar)) iBar = it->second;
    return m_Dead.count(iBar) ? nullptr : iBar;
  }

private:
  std::unordered_map<VELPolyBar2D*, VELPolyBar2D*> m_Alias;
  std::unordered_set<VELPolyBar2D*> m_Dead;
};

// Ties the observer's registration to a scope, so each early return of a failed replay step, and
// an exception, still unregisters it. The polygon would otherwise keep a pointer to a tracker that
// dies with the replay.
class ScopedObserver {
public:
  ScopedObserver(VELPolyPolygon2D& ioPolygon, VELPolyPolygonObserver2D& iObserver)
      : m_Polygon(ioPolygon), m_Observer(iObserver) {
    m_Polygon.RegisterObserver(&m_Observer);
  }
  ~ScopedObserver() { m_Polygon.UnregisterObserver(&m_Observer); }

private:
  VELPolyPolygon2D& m_Polygon;
  VELPolyPolygonObserver2D& m_Observer;
};

// Step 1: faces, loops and wires go; bars and vertices stay.
void DissolveCells(VELPolyPolygon2D& ioTarget) {
  // Cells are gathered before removal, so no iterator walks a list that is being edited. Faces go
  // before loops, and the loops are listed only after that, so a loop that went with its face is
  // not removed twice. The argument 0 includes hole faces.
  std::vector<VELPolyFace2D*> faces;
  for (VELPolyFaceIter2D it(ioTarget, 0); it.Current(); it.Next()) faces.push_back(it.Current());
  for (VELPolyFace2D* face : faces) ioTarget.RemoveFace(face);
  std::vector<VELPolyLoop2D*> loops;
  for (VELPolyLoopIter2D it(ioTarget); it.Current(); it.Next()) loops.push_back(it.Current());
  for (VELPolyLoop2D* loop : loops) ioTarget.RemoveLoop(loop);
  std::vector<VELPolyWire2D*> wires;
  for (VELPolyWireIter2D it(ioTarget); it.Current(); it.Next()) wires.push_back(it.Current());
  for (VELPolyWire2D* wire : wires) ioTarget.RemoveWire(wire);
}

// Only the subtraction reaches the default branch, because Run rejects unknown operation codes
// before it asks for a rule.
OverlayRule2D RuleOf(int iOperation) {
  switch (iOperation) {
    case VELPolyBooleanOper2DBase::eBooleanNone: return OverlayRule2D::eOverlay;
    case VELPolyBooleanOper2DBase::eBooleanInside: return OverlayRule2D::eInside;
    case VELPolyBooleanOper2DBase::eBooleanUnion: return OverlayRule2D::eUnion;
    case VELPolyBooleanOper2DBase::eBooleanIntersection: return OverlayRule2D::eIntersection;
    default: return OverlayRule2D::eDifference;
  }
}

// The replay of an exact arrangement onto the target (steps 2 to 7 of the header).
class ExactReplay {
public:
  // The inputs are held by reference, so the caller must keep them alive and unchanged while the
  // replay and its results are in use. iVertices and iBarOfInput are indexed by the engine's input
  // numbers.
  ExactReplay(VELPolyPolygon2D& ioTarget, const OverlayInput2D& iInput, const std::vector<VELPolyVertex2D*>& iVertices,
              const std::vector<VELPolyBar2D*>& iBarOfInput, const OverlayArrangement2D& iArrangement)
      : m_Target(ioTarget), m_Input(iInput), m_Vertices(iVertices), m_BarOfInput(iBarOfInput), m_Arr(iArrangement) {}

  /// iKeepWires: pieces of free bars that border no result face stay as wires.
  HRESULT Replay(VELPolyPolygonSplitBarsObserver2D* iSplitBarsObserver, int iOrientation, bool iKeepWires,
                 VELPolyBooleanOper2DBase::Observer* iObserver) {
    // The tracker has to listen before the first edit: a vertex merge may already destroy or merge
    // bars that SplitBars looks up later.
    ScopedObserver tracking(m_Target, m_Tracker);
    ComputeCanonicalOrder();
    DissolveCells(m_Target);
    if (HRESULT hr = AddCrossingVertices(iSplitBarsObserver); FAILED(hr)) return hr;
    if (HRESULT hr = MergeVertices(); FAILED(hr)) return hr;
    if (HRESULT hr = SplitBars(); FAILED(hr)) return hr;
    if (HRESULT hr = MergeBars(); FAILED(hr)) return hr;
    if (HRESULT hr = RemoveDroppedBars(iKeepWires); FAILED(hr)) return hr;
    // Runs after the bars are dropped, since that is what leaves vertices isolated, and before
    // BuildFaces, which records the surviving vertices in m_Live. From here on m_VertexOfArr may
    // hold pointers to destroyed vertices.
    m_Target.RemoveIsolatedVertices();
    if (HRESULT hr = BuildFaces(iOrientation, iObserver); FAILED(hr)) return hr;
    return iKeepWires ? BuildWires() : S_OK;
  }

  /// The arrangement vertex of every live vertex of the result.
  std::unordered_map<const VELPolyVertex2D*, int> ResultVertices() const {
    std::unordered_map<const VELPolyVertex2D*, int> arrangementOf;
    // Entries of m_VertexOfArr may point to vertices that have been removed, so a pointer is only
    // compared with m_Live here and not followed.
    for (size_t v = 0; v < m_VertexOfArr.size(); ++v)
      if (m_VertexOfArr[v] && m_Live.count(m_VertexOfArr[v])) arrangementOf.emplace(m_VertexOfArr[v], int(v));
    return arrangementOf;
  }
  /// The result faces made, with the engine's result face of each.
  const std::vector<std::pair<VELPolyFace2D*, int>>& MadeFaces() const { return m_MadeFaces; }

private:
  // Step 2.
  // The replay's order does not depend on how the arrangement was built (one sweep or
  // incremental insertion): vertices are ranked by their input vertex, made vertices after them
  // by their crossing bars and position; edges by their ranked ends; faces and loops by their
  // lowest directed edge.
  void ComputeCanonicalOrder() {
    const size_t n = m_Arr.m_Vertices.size();
    m_Rank.assign(n, 0);
    std::vector<int> made;
    for (size_t v = 0; v < n; ++v) {
      // An arrangement vertex with no input vertex is one the engine made at a crossing. The
      // others take their rank from the input directly.
      if (m_Arr.m_Vertices[v].m_InputVertices.empty()) made.push_back(int(v));
    }
    // The position breaks the tie when the same two bars give more than one made vertex. Sorting
    // by crossing bars first keeps the order independent of the vertex numbers the sweep handed
    // out.
    std::sort(made.begin(), made.end(), [&](int a, int b) {
      const ArrangementVertex2D &va = m_Arr.m_Vertices[size_t(a)], &vb = m_Arr.m_Vertices[size_t(b)];
      return std::tie(va.m_CrossingBars[0], va.m_CrossingBars[1], va.m_Position.x, va.m_Position.y) <
             std::tie(vb.m_CrossingBars[0], vb.m_CrossingBars[1], vb.m_Position.x, vb.m_Position.y);
    });
    const long long nbInputs = static_cast<long long>(m_Input.m_Vertices.size());
    for (size_t v = 0; v < n; ++v)
      if (!m_Arr.m_Vertices[v].m_InputVertices.empty()) m_Rank[v] = m_Arr.m_Vertices[v].m_InputVertices.front();
    // Made vertices rank after the inputs. With 8 input vertices and 2 made ones, the made ones
    // get ranks 8 and 9, so they cannot collide with an input number.
    for (size_t r = 0; r < made.size(); ++r) m_Rank[size_t(made[r])] = nbInputs + static_cast<long long>(r);
    m_VertexOrder.resize(n);
    for (size_t v = 0; v < n; ++v) m_VertexOrder[v] = int(v);
    std::sort(m_VertexOrder.begin(), m_VertexOrder.end(), [&](int a, int b) { return m_Rank[size_t(a)] < m_Rank[size_t(b)]; });
    m_EdgeOrder.resize(m_Arr.m_Edges.size());
    for (size_t e = 0; e < m_EdgeOrder.size(); ++e) m_EdgeOrder[e] = int(e);
    std::sort(m_EdgeOrder.begin(), m_EdgeOrder.end(), [&](int a, int b) { return EdgeKey(a) < EdgeKey(b); });
  }
  // The key is directed: a halfedge from rank 2 to rank 5 has key (2, 5) and its twin (5, 2).
  // Loops need that difference, while EdgeKey removes it.
  std::pair<long long, long long> HalfedgeKey(int iHalfedge) const {
    const ArrangementHalfedge2D& h = m_Arr.m_Halfedges[size_t(iHalfedge)];
    return {m_Rank[size_t(h.m_Source)], m_Rank[size_t(h.m_Target)]};
  }
  // Taking the lower rank first makes the key the same whichever of the two halfedges the edge
  // happens to store.
  std::pair<long long, long long> EdgeKey(int iEdge) const {
    const auto key = HalfedgeKey(m_Arr.m_Edges[size_t(iEdge)].m_Halfedge);
    return {std::min(key.first, key.second), std::max(key.first, key.second)};
  }
  /// The loop's halfedges rotated to start at its lowest directed edge, with that key.
  std::pair<std::pair<long long, long long>, std::vector<int>> CanonicalLoop(int iLoop) const {
    // Works on a copy, since the arrangement is shared and const. For a loop through ranks 4, 7, 2
    // the keys are (4,7), (7,2), (2,4). The lowest is the third, so the rotated loop starts with
    // the halfedge from 2 to 4.
    std::vector<int> halfedges = m_Arr.m_Loops[size_t(iLoop)].m_Halfedges;
    size_t lowest = 0;
    for (size_t i = 1; i < halfedges.size(); ++i)
      if (HalfedgeKey(halfedges[i]) < HalfedgeKey(halfedges[lowest])) lowest = i;
    std::rotate(halfedges.begin(), halfedges.begin() + std::ptrdiff_t(lowest), halfedges.end());
    // The key (-1, -1) of an empty loop sorts before every real key, as ranks start at 0.
    const auto key = halfedges.empty() ? std::pair<long long, long long>{-1, -1} : HalfedgeKey(halfedges.front());
    return {key, std::move(halfedges)};
  }

  // Step 2.
  HRESULT AddCrossingVertices(VELPolyPolygonSplitBarsObserver2D* iSplitBarsObserver) {
    m_VertexOfArr.assign(m_Arr.m_Vertices.size(), nullptr);
    for (const int v : m_VertexOrder) {
      const ArrangementVertex2D& vertex = m_Arr.m_Vertices[size_t(v)];
      if (!vertex.m_InputVertices.empty()) {
        // The first input vertex stands for the whole group. MergeVertices keeps that same one, so
        // this entry stays valid after the merges.
        m_VertexOfArr[size_t(v)] = m_Vertices[size_t(vertex.m_InputVertices.front())];
        continue;
      }
      if (HRESULT hr = m_Target.AddVertex(vertex.m_Position, m_VertexOfArr[size_t(v)]); FAILED(hr)) return hr;
      // The observer hears of a crossing while both fed bars are still whole: splitting and
      // merging come in later steps. A negative number means that no bar is recorded on that side,
      // and then nothing is reported.
      if (iSplitBarsObserver && vertex.m_CrossingBars[0] >= 0 && vertex.m_CrossingBars[1] >= 0)
        iSplitBarsObserver->ReactToSplitBars(m_BarOfInput[size_t(vertex.m_CrossingBars[0])],
                                             m_BarOfInput[size_t(vertex.m_CrossingBars[1])], m_VertexOfArr[size_t(v)]);
    }
    return S_OK;
  }

  // Step 3.
  HRESULT MergeVertices() {
    for (const int v : m_VertexOrder) {
      const ArrangementVertex2D& vertex = m_Arr.m_Vertices[size_t(v)];
      if (vertex.m_InputVertices.size() < 2) continue;
      // The survivor must be the front vertex, because m_VertexOfArr already points to it. Bars
      // that collapse or coincide through these merges are reported to the tracker, not handled
      // here.
      VELPolyVertex2D* kept = m_Vertices[vertex.m_InputVertices.front()];
      for (size_t i = 1; i < vertex.m_InputVertices.size(); ++i) {
        VELPolyVertex2D* removed = m_Vertices[vertex.m_InputVertices[i]];
        if (removed == kept) continue;
        if (HRESULT hr = m_Target.MergeVertices(kept, removed); FAILED(hr)) return hr;
      }
    }
    return S_OK;
  }

  // Step 4: each polygon bar once, split along its pieces; the pieces are filed by edge.
  HRESULT SplitBars() {
    m_BarsOfEdge.assign(m_Arr.m_Edges.size(), {});
    // Several fed bars can resolve to one live bar after the vertex merges. This set stops that
    // bar from being split a second time along the same pieces.
    std::unordered_set<const VELPolyBar2D*> done;
    for (size_t b = 0; b < m_Input.m_Bars.size(); ++b) {
      const std::vector<int>& pieces = m_Arr.m_BarPieces[b];
      if (pieces.empty()) continue;  // zero length: collapsed by the merges or dropped below
      VELPolyBar2D* bar = m_Tracker.Resolve(m_BarOfInput[b]);
      // A null bar was destroyed by the merges. A bar already done was handled through another fed
      // bar that had been merged with it.
      if (!bar || done.count(bar)) continue;
      // The bar may have been merged into a bar of the opposite direction.
      const bool reversed = bar->GetStartVertex() != m_VertexOfArr[m_Arr.m_Halfedges[pieces.front()].m_Source];
      // Pieces follow the fed bar's direction. For a bar running the other way, pieces h0, h1, h2
      // become twin(h2), twin(h1), twin(h0), so their sources again follow the live bar from its
      // start.
      std::vector<int> ordered(pieces);
      if (reversed) {
        std::reverse(ordered.begin(), ordered.end());
        for (int& h : ordered) h = m_Arr.m_Halfedges[h].m_Twin;
      }
      for (size_t i = 1; i < ordered.size(); ++i) {
        VELPolyBar2D* rest = nullptr;
        VELPolyVertex2D* at = m_VertexOfArr[m_Arr.m_Halfedges[ordered[i]].m_Source];
        // After a split, bar is taken as the part before the vertex and rest as the part after it,
        // so splitting goes on from rest. Three pieces need two splits, at the sources of the
        // second and the third piece.
        if (HRESULT hr = m_Target.SplitBar(bar, at, rest); FAILED(hr)) return hr;
        done.insert(bar);
        m_BarsOfEdge[m_Arr.m_Halfedges[ordered[i - 1]].m_Edge].push_back(bar);
        bar = rest;
      }
      done.insert(bar);
      // The last part has no split after it, so it is filed here. For a bar with a single piece
      // this is the only filing.
      m_BarsOfEdge[m_Arr.m_Halfedges[ordered.back()].m_Edge].push_back(bar);
    }
    return S_OK;
  }

  // Step 5.
  HRESULT MergeBars() {
    m_KeptBarOfEdge.assign(m_Arr.m_Edges.size(), nullptr);
    for (const int edge : m_EdgeOrder) {
      const size_t e = size_t(edge);
      VELPolyBar2D* kept = nullptr;
      // The first live piece, in input bar order, survives and the other bars on the edge are
      // merged into it. Pieces are resolved again at each turn, because an earlier merge may have
      // changed what they stand for.
      for (VELPolyBar2D* piece : m_BarsOfEdge[e]) {
        VELPolyBar2D* bar = m_Tracker.Resolve(piece);
        if (!bar || bar == kept) continue;
        if (!kept) {
          kept = bar;
          continue;
        }
        if (HRESULT hr = m_Target.MergeBars(kept, bar); FAILED(hr)) return hr;
      }
      // Stays null when no live bar lies on the edge. RemoveDroppedBars skips such an edge, and
      // BuildFaces fails if a result loop needs it.
      m_KeptBarOfEdge[e] = kept;
    }
    return S_OK;
  }

  // A group below 0 marks a bar that was fed outside any face. One such bar on the edge is enough,
  // even if face borders lie on it as well.
  bool HasFreeBar(const ArrangementEdge2D& iEdge) const {
    for (const BarOnEdge2D& onEdge : iEdge.m_Bars)
      if (m_Input.m_Bars[onEdge.m_Bar].m_Group < 0) return true;
    return false;
  }

  // Step 6: every bar that is not the kept bar of a kept edge goes (with iKeepWires, pieces of
  // free bars stay as wire bars).
  HRESULT RemoveDroppedBars(bool iKeepWires) {
    std::unordered_set<const VELPolyBar2D*> kept;
    for (const int edge : m_EdgeOrder) {
      const size_t e = size_t(edge);
      if (!m_KeptBarOfEdge[e]) continue;
      if (m_Arr.m_Edges[e].m_Kept) {
        kept.insert(m_KeptBarOfEdge[e]);
      } else if (iKeepWires && HasFreeBar(m_Arr.m_Edges[e])) {
        kept.insert(m_KeptBarOfEdge[e]);
        // Filled in canonical edge order, which BuildWires relies on to start its chains in a
        // repeatable order.
        m_WireBars.push_back(m_KeptBarOfEdge[e]);
      }
    }
    // Bars on edges are listed first in canonical edge order, so the order of removal does not
    // depend on how the arrangement was built. Nothing is removed until both lists are complete,
    // which keeps the iterator over the target's bars valid.
    std::vector<VELPolyBar2D*> dropped;
    for (const int e : m_EdgeOrder)
      if (m_KeptBarOfEdge[size_t(e)] && !kept.count(m_KeptBarOfEdge[size_t(e)])) dropped.push_back(m_KeptBarOfEdge[size_t(e)]);
    // Then bars on no edge (zero length), in the target's order.
    const std::unordered_set<const VELPolyBar2D*> onEdges(dropped.begin(), dropped.end());
    for (VELPolyBarIter2D it(m_Target); it.Current(); it.Next()) {
      VELPolyBar2D* bar = it.Current();
      if (!kept.count(bar) && !onEdges.count(bar)) dropped.push_back(bar);
    }
    for (VELPolyBar2D* bar : dropped)
      if (HRESULT hr = m_Target.RemoveBar(bar); FAILED(hr)) return hr;
    return S_OK;
  }

  // Wires from the kept pieces of free bars: maximal chains between vertices where wire bars
  // end, branch, or meet a face border; closed chains start at their lowest bar.
  HRESULT BuildWires() {
    // Two sets are needed: pending shrinks as chains are walked, while wireBars stays whole so
    // that isChainEnd goes on counting bars that already belong to a wire.
    std::unordered_set<const VELPolyBar2D*> pending(m_WireBars.begin(), m_WireBars.end());
    const std::unordered_set<const VELPolyBar2D*> wireBars(m_WireBars.begin(), m_WireBars.end());
    const auto isChainEnd = [&](const VELPolyVertex2D* iVertex) {
      int nbWireBars = 0;
      for (VELPolyBar2D* bar = iVertex->GetFirstBar(); bar; bar = bar->GetNextBarAround(iVertex)) {
        if (!wireBars.count(bar)) return true;  // a face border
        ++nbWireBars;
      }
      // Two wire bars mean that the chain passes through. One means a loose end, and three or more
      // mean a branch, where each arm becomes a wire of its own.
      return nbWireBars != 2;
    };
    // Takes bars out of pending as it goes, which is what ends the walk on a closed chain: back at
    // its start, no pending bar is left. A bar entered at its end vertex is recorded as reversed.
    const auto walk = [&](VELPolyBar2D* iFirst, VELPolyVertex2D* iFrom) -> HRESULT {
      std::vector<VELPolyDirectedBar2D> chain;
      VELPolyBar2D* bar = iFirst;
      VELPolyVertex2D* at = iFrom;
      while (bar && pending.count(bar)) {
        pending.erase(bar);
        chain.push_back({bar, bar->GetStartVertex() != at});
        at = bar->GetOtherVertex(at);
        if (isChainEnd(at)) break;
        VELPolyBar2D* next = nullptr;
        for (VELPolyBar2D* around = at->GetFirstBar(); around; around = around->GetNextBarAround(at))
          if (around != bar && pending.count(around)) next = around;
        bar = next;
      }
      VELPolyWire2D* wire = nullptr;
      return m_Target.AddWire(std::span<const VELPolyDirectedBar2D>(chain), wire);
    };
    // Open chains go first, each from one of its ends. If a chain were begun in the middle, it
    // would be cut into two wires.
    for (VELPolyBar2D* bar : m_WireBars) {
      if (!pending.count(bar)) continue;
      for (VELPolyVertex2D* end : {bar->GetStartVertex(), bar->GetEndVertex()})
        if (pending.count(bar) && isChainEnd(end))
          if (HRESULT hr = walk(bar, end); FAILED(hr)) return hr;
    }
    // Whatever is still pending has no chain end, so it forms closed rings, and any of its
    // vertices will do as a start.
    for (VELPolyBar2D* bar : m_WireBars)  // closed chains
      if (pending.count(bar))
        if (HRESULT hr = walk(bar, bar->GetStartVertex()); FAILED(hr)) return hr;
    return S_OK;
  }

  // Step 7.
  HRESULT BuildFaces(int iOrientation, VELPolyBooleanOper2DBase::Observer* iObserver) {
    // Faces in the order of their outer loop's lowest edge, holes likewise within a face.
    struct Face {
      std::pair<long long, long long> m_Key;
      int m_Result;
      std::vector<std::pair<std::pair<long long, long long>, std::vector<int>>> m_Loops;
    };
    std::vector<Face> faces;
    for (size_t r = 0; r < m_Arr.m_ResultFaces.size(); ++r) {
      Face face{{-1, -1}, int(r), {}};
      // The engine's first loop of a face is taken as its outer loop. It becomes the face's sort
      // key below and the loop that creates the face.
      for (int l : m_Arr.m_ResultFaces[r].m_Loops) face.m_Loops.push_back(CanonicalLoop(l));
      if (face.m_Loops.empty()) continue;
      // Sorting starts at the second loop, so the outer one keeps its place in front however low
      // the keys of the holes are.
      std::sort(face.m_Loops.begin() + 1, face.m_Loops.end());
      face.m_Key = face.m_Loops.front().first;
      faces.push_back(std::move(face));
    }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.m_Key < b.m_Key; });
    for (const Face& ordered : faces) {
      const ResultFace2D& result = m_Arr.m_ResultFaces[size_t(ordered.m_Result)];
      VELPolyFace2D* face = nullptr;
      for (const auto& [key, halfedges] : ordered.m_Loops) {
        std::vector<VELPolyDirectedBar2D> bars;
        for (int h : halfedges) {
          VELPolyBar2D* bar = m_KeptBarOfEdge[m_Arr.m_Halfedges[h].m_Edge];
          if (!bar) return E_FAIL;
          // The kept bar may run against the halfedge, since it can come from any bar fed on that
          // edge. Comparing start vertices gives the direction of use, and this works because both
          // ends are merged by now.
          const bool forward = bar->GetStartVertex() == m_VertexOfArr[m_Arr.m_Halfedges[h].m_Source];
          bars.push_back({bar, !forward});
        }
        // Turning a loop round takes both steps. The bars ab, bc, ca become ca, bc, ab, and with
        // each direction flipped they read a, c, b, a.
        if (iOrientation < 0) {
          std::reverse(bars.begin(), bars.end());
          for (VELPolyDirectedBar2D& bar : bars) bar.Reversed = !bar.Reversed;
        }
        VELPolyLoop2D* loop = nullptr;
        if (HRESULT hr = m_Target.AddLoop(std::span<const VELPolyDirectedBar2D>(bars), loop); FAILED(hr)) return hr;
        // The first loop creates the face and sets the pointer, and the later loops are attached
        // to that face as holes.
        const HRESULT hr = face ? m_Target.FaceAddLoop(face, loop) : m_Target.AddFace(loop, face);
        if (FAILED(hr)) return hr;
      }
      if (face) m_MadeFaces.emplace_back(face, ordered.m_Result);
      if (iObserver && face) iObserver->ClassifyFace(face, result.m_Inside[0], result.m_Inside[1]);
    }
    // Taken when all removals are over, so it holds just the vertices of the final result.
    // BuildWires adds wires but no vertices, which keeps the set right.
    for (VELPolyVertexIter2D it(m_Target); it.Current(); it.Next()) m_Live.insert(it.Current());
    return S_OK;
  }

  VELPolyPolygon2D& m_Target;
  const OverlayInput2D& m_Input;
  const std::vector<VELPolyVertex2D*>& m_Vertices;
  const std::vector<VELPolyBar2D*>& m_BarOfInput;
  const OverlayArrangement2D& m_Arr;
  ReplayTracker m_Tracker;
  // Per arrangement vertex, the polygon vertex that stands for it. An entry can outlive its vertex
  // once isolated vertices are removed.
  std::vector<VELPolyVertex2D*> m_VertexOfArr;
  // Per arrangement edge, the bars that lie on it after the split. Entries may be stale after
  // merges and must go through the tracker before use.
  std::vector<std::vector<VELPolyBar2D*>> m_BarsOfEdge;
  std::vector<VELPolyBar2D*> m_KeptBarOfEdge;
  std::vector<VELPolyBar2D*> m_WireBars;
  std::vector<long long> m_Rank;     ///< per arrangement vertex: its canonical rank
  std::vector<int> m_VertexOrder;    ///< arrangement vertices by rank
  std::vector<int> m_EdgeOrder;      ///< arrangement edges by their ends' ranks
  std::vector<std::pair<VELPolyFace2D*, int>> m_MadeFaces;
  std::unordered_set<const VELPolyVertex2D*> m_Live;
};

}  // namespace

VELPolyBooleanOper2D::VELPolyBooleanOper2D(const VELPolyPolygonOverlayOptions2D& iOptions) : m_Options(iOptions) {}

VELPolyBooleanOper2D::VELPolyBooleanOper2D(const VELPolyExactArithmetic* iArithmetic,
                                           const VELPolySpatialPartition2D* iPartition,
                                           const VELPolySegmentIntersector2D* iIntersector)
    : m_Options(iArithmetic, iPartition, iIntersector) {}

// Must come before any feeding: it clears the bar, vertex and group tables, then records what the
// polygon already holds. A second call makes the operator ready to run again.
HRESULT VELPolyBooleanOper2D::Set(VELPolyPolygon2D* ioTarget, int iTargetOperand,
                                  VELPolyPolygonSplitBarsObserver2D* iSplitBarsObserver) {
  if (!ioTarget) return E_POINTER;
  if (!IsOperand(iTargetOperand)) return E_INVALIDARG;
  m_Target = ioTarget;
  m_SplitBarsObserver = iSplitBarsObserver;
  m_Bars.clear();
  m_VertexOperands.clear();
  m_GroupOperand.clear();
  // Room for a small Boolean's feeding (two operands of a hundred or so vertices each) at once:
  // one allocation per table where growing from empty took eight or nine, with their copies.
  m_Bars.reserve(kFeedCapacity);
  m_VertexOperands.reserve(kFeedCapacity);
  // -1 means that no face is open, so the first face bar of an operand opens one by itself.
  m_CurrentGroup[0] = m_CurrentGroup[1] = -1;
  m_Orientation[0] = m_Orientation[1] = 0;
  m_HasRun = false;
  ForgetResult();
  TakeTargetContent(iTargetOperand);
  return S_OK;
}

// Needed before each run because RunExact adds to the two maps without clearing them, and after an
// exception so that half-filled maps cannot be queried.
void VELPolyBooleanOper2D::ForgetResult() {
  m_HasResult = false;
  m_UsedIntegerBackend = false;
  m_VertexOrigins.clear();
  m_FaceMembership.clear();
}

// The target's faces that are not holes become faces of the operand (one fill group each, bar
// uses as bars), its other bars free bars of the operand.
void VELPolyBooleanOper2D::TakeTargetContent(int iTargetOperand) {
  // Indexed by vertex index, with one bit per operand: operand 0 sets 1, operand 1 sets 2, and a
  // vertex of both holds 3. Zero means that the vertex was not fed.
  m_VertexOperands.assign(size_t(m_Target->GetMaxVertexIndex()), 0);
  for (VELPolyVertexIter2D it(*m_Target); it.Current(); it.Next())
    m_VertexOperands[size_t(it.Current()->GetIndex())] = 1 << iTargetOperand;
  std::unordered_set<const VELPolyBar2D*> used;
  for (VELPolyFaceIter2D faces(*m_Target, 1); faces.Current(); faces.Next()) {
    const int group = int(m_GroupOperand.size());
    m_GroupOperand.push_back(iTargetOperand);
    // The outer loop and the holes share one group, so that the even-odd count leaves the holes
    // outside the face.
    for (VELPolyLoop2D* loop = faces.Current()->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
      VELPolyBarUse2D* use = loop->GetFirstUse();
      for (int i = 0; i < loop->GetNbBars(); ++i, use = use->GetNext()) {
        // One record per use: a bar shared by two faces is recorded twice, once in each group. The
        // bar's index is stored too, as the bar itself may be gone when origins are reported.
        m_Bars.push_back({use->GetBar(), use->GetBar()->GetIndex(), iTargetOperand, group, 0});
        used.insert(use->GetBar());
      }
    }
  }
  for (VELPolyBarIter2D bars(*m_Target); bars.Current(); bars.Next())
    if (!used.count(bars.Current()))
      m_Bars.push_back({bars.Current(), bars.Current()->GetIndex(), iTargetOperand, -1, 0});
}

// Inline: it runs twice per fed bar.
inline HRESULT VELPolyBooleanOper2D::CheckVertex(int iOperand, const VELPolyVertex2D* iVertex) const {
  if (!m_Target) return E_FAIL;
  if (!iVertex) return E_POINTER;
  if (!IsOperand(iOperand) || iVertex->GetPolygon() != m_Target) return E_INVALIDARG;
  return S_OK;
}

HRESULT VELPolyBooleanOper2D::AddVertex(int iOperand, const VELMathPoint2D& iPosition, VELPolyVertex2D*& oVertex) {
  oVertex = nullptr;
  // Feeding before Set fails here. Coordinates are checked ahead of the edit, so an infinite or
  // NaN position leaves the target as it was.
  if (!m_Target) return E_FAIL;
  if (!IsOperand(iOperand) || !std::isfinite(iPosition.x) || !std::isfinite(iPosition.y)) return E_INVALIDARG;
  if (vel::testing::ShouldFail("VELPolyBooleanOper2D::AddVertex")) return E_FAIL;
  const HRESULT hr = m_Target->AddVertex(iPosition, oVertex);
  if (FAILED(hr)) return hr;
  const size_t index = size_t(oVertex->GetIndex());
  // The table grows by doubling, zero beyond the vertices fed (no operand), so that the common
  // case (vertices fed in creation order) only sets a bit.
  if (index >= m_VertexOperands.size()) m_VertexOperands.resize(std::max(index + 1, 2 * m_VertexOperands.size()), 0);
  // For example, index 256 in a table of 256 entries grows it to 512 before the bit is set. The
  // zeros left beyond are what GetVertexOrigin reads as made by the operation.
  m_VertexOperands[index] |= 1 << iOperand;
  return S_OK;
}

// Later face bars of this operand join the new group until the next call. Both operands draw from
// one numbering, and these numbers are the ones GetFaceMembership returns.
HRESULT VELPolyBooleanOper2D::BeginFace(int iOperand) {
  if (!m_Target) return E_FAIL;
  if (!IsOperand(iOperand)) return E_INVALIDARG;
  m_CurrentGroup[iOperand] = int(m_GroupOperand.size());
  m_GroupOperand.push_back(iOperand);
  return S_OK;
}

HRESULT VELPolyBooleanOper2D::AddBar(int iOperand, VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, int iFlag) {
  VELPolyBar2D* bar = nullptr;
  return AddBar(iOperand, iStart, iEnd, iFlag, bar);
}

HRESULT VELPolyBooleanOper2D::AddBar(int iOperand, VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, int iFlag,
                                     VELPolyBar2D*& oBar) {
  oBar = nullptr;
  if (HRESULT hr = CheckVertex(iOperand, iStart); FAILED(hr)) return hr;
  if (HRESULT hr = CheckVertex(iOperand, iEnd); FAILED(hr)) return hr;
  if (iStart == iEnd) return E_INVALIDARG;
  if (vel::testing::ShouldFail("VELPolyBooleanOper2D::AddBar")) return E_FAIL;
  int group = -1;
  if (iFlag != 0) {
    // A caller that feeds a single face may skip BeginFace. Separate faces need the call, or their
    // bars all fall into one group.
    if (m_CurrentGroup[iOperand] < 0) BeginFace(iOperand);
    group = m_CurrentGroup[iOperand];
  }
  const HRESULT hr = m_Target->AddBar(iStart, iEnd, oBar);
  if (FAILED(hr)) return hr;
  m_Bars.push_back({oBar, oBar->GetIndex(), iOperand, group, 0});
  return S_OK;
}

// The bar joins no group and leaves the operand's open face alone. It carries its winding number
// to the engine instead.
HRESULT VELPolyBooleanOper2D::AddWindingBar(int iOperand, VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd,
                                            int iWinding, VELPolyBar2D*& oBar) {
  oBar = nullptr;
  if (HRESULT hr = CheckVertex(iOperand, iStart); FAILED(hr)) return hr;
  if (HRESULT hr = CheckVertex(iOperand, iEnd); FAILED(hr)) return hr;
  if (iStart == iEnd) return E_INVALIDARG;
  const HRESULT hr = m_Target->AddBar(iStart, iEnd, oBar);
  if (FAILED(hr)) return hr;
  m_Bars.push_back({oBar, oBar->GetIndex(), iOperand, -1, iWinding});
  return S_OK;
}

HRESULT VELPolyBooleanOper2D::AddOperand(int iOperand, const VELPolyPolygon2D& iPolygon,
                                         const VELMathTransformation2D* iTransformation, bool iFeedWires,
                                         bool iFeedHoleFaces, ObserverAddOperand* iObserver) {
  if (!m_Target) return E_FAIL;
  // The target itself is refused as a source, because the loops below would add to the polygon
  // they are iterating over.
  if (!IsOperand(iOperand) || &iPolygon == m_Target) return E_INVALIDARG;
  // An observer of the feeding wants to trace the result back to its source, which the integer
  // backend cannot offer in full. This flag makes CanUseIntegerBackend turn it down.
  if (iObserver) m_ExactProvenanceRequired = true;
  // Sized by the highest index rather than the vertex count, since a source polygon with removed
  // vertices has gaps in its numbering.
  std::vector<VELPolyVertex2D*> copyOf(size_t(iPolygon.GetMaxVertexIndex()), nullptr);
  for (VELPolyVertexIter2D it(iPolygon); it.Current(); it.Next()) {
    VELPolyVertex2D* copy = nullptr;
    const VELMathPoint2D position = iTransformation ? (*iTransformation)(it.Current()->GetPosition())
                                                    : it.Current()->GetPosition();
    if (HRESULT hr = AddVertex(iOperand, position, copy); FAILED(hr)) return hr;
    copyOf[size_t(it.Current()->GetIndex())] = copy;
    if (iObserver) iObserver->ReactToAddOperandVertex(it.Current(), copy);
  }
  const auto copyOfVertex = [&](const VELPolyVertex2D* iVertex) { return copyOf[size_t(iVertex->GetIndex())]; };
  for (VELPolyFaceIter2D faces(iPolygon, iFeedHoleFaces ? 0 : 1); faces.Current(); faces.Next()) {
    BeginFace(iOperand);
    for (VELPolyLoop2D* loop = faces.Current()->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
      VELPolyBarUse2D* use = loop->GetFirstUse();
      // The uses are counted, not followed to a null link as those of a wire are. Each use gives a
      // bar in the direction the loop takes, so a bar shared by two faces is fed once for each.
      for (int i = 0; i < loop->GetNbBars(); ++i, use = use->GetNext())
        if (HRESULT hr = AddBar(iOperand, copyOfVertex(use->GetStartVertex()), copyOfVertex(use->GetEndVertex()), 1);
            FAILED(hr))
          return hr;
    }
  }
  if (iFeedWires)
    for (VELPolyWireIter2D wires(iPolygon); wires.Current(); wires.Next())
      for (VELPolyBarUse2D* use = wires.Current()->GetFirstUse(); use; use = use->GetNext())
        if (HRESULT hr = AddBar(iOperand, copyOfVertex(use->GetStartVertex()), copyOfVertex(use->GetEndVertex()), 0);
            FAILED(hr))
          return hr;
  if (iPolygon.GetOrientation() == VELPolyPolygon2D::eCounterClockwise) SetOrientation(iOperand, 1);
  if (iPolygon.GetOrientation() == VELPolyPolygon2D::eClockwise) SetOrientation(iOperand, -1);
  return S_OK;
}

HRESULT VELPolyBooleanOper2D::SetOrientation(int iOperand, int iOrientation) {
  if (!IsOperand(iOperand) || iOrientation < -1 || iOrientation > 1) return E_INVALIDARG;
  m_Orientation[iOperand] = iOrientation;
  return S_OK;
}

// Operand 0 decides when its orientation is known, then operand 1. With neither set, the result is
// counterclockwise.
int VELPolyBooleanOper2D::OutputOrientation() const {
  if (m_Orientation[0] != 0) return m_Orientation[0];
  if (m_Orientation[1] != 0) return m_Orientation[1];
  return 1;
}

int VELPolyBooleanOper2D::FirstGroupOf(int iOperand) const {
  for (size_t g = 0; g < m_GroupOperand.size(); ++g)
    if (m_GroupOperand[g] == iOperand) return int(g);
  return -1;
}

void VELPolyBooleanOper2D::BuildEngineInput(OverlayInput2D& oInput, std::vector<VELPolyVertex2D*>& oVertices) const {
  // Input vertices are the target's live vertices in creation (index) order. When every index
  // given out is live (a target no vertex was removed from, the common case), a vertex's input
  // number is its index and no table is needed.
  const size_t nbVertices = size_t(m_Target->GetNbVertices());
  const bool dense = nbVertices == size_t(m_Target->GetMaxVertexIndex());
  // Maps a vertex index to its input number. With index 3 removed from 0 to 5, the table reads 0,
  // 1, 2, -1, 3, 4.
  std::vector<int> inputOf(dense ? 0 : size_t(m_Target->GetMaxVertexIndex()), -1);
  oVertices.resize(nbVertices);
  oInput.m_Vertices.resize(nbVertices);
  size_t v = 0;
  for (VELPolyVertexIter2D it(*m_Target); it.Current(); it.Next(), ++v) {
    if (!dense) inputOf[size_t(it.Current()->GetIndex())] = int(v);
    oVertices[v] = it.Current();
    oInput.m_Vertices[v] = it.Current()->GetPosition();
  }
  const auto inputOfVertex = [&](const VELPolyVertex2D* iVertex) {
    return dense ? int(iVertex->GetIndex()) : inputOf[size_t(iVertex->GetIndex())];
  };
  const int firstGroup[2] = {FirstGroupOf(0), FirstGroupOf(1)};
  // Input bar b is m_Bars[b], in the same order. RunExact relies on this to turn the engine's bar
  // numbers back into fed bars.
  oInput.m_Bars.resize(m_Bars.size());
  for (size_t b = 0; b < m_Bars.size(); ++b) {
    const OperandBar& bar = m_Bars[b];
    // Read as a whole even-odd, an operand is one fill group: its first face's.
    const int group = bar.m_Group < 0 ? -1 : (m_MergeOverlappingFaces ? bar.m_Group : firstGroup[bar.m_Operand]);
    oInput.m_Bars[b] = {inputOfVertex(bar.m_Bar->GetStartVertex()), inputOfVertex(bar.m_Bar->GetEndVertex()),
                        bar.m_Operand, group, bar.m_Winding};
  }
}

// The integer backend removes all bars and builds new ones, so it is ruled out wherever someone
// follows single edits, needs bar origins, keeps wires, or asked for the Bentley-Ottmann sweep.
// The overlay and inside operations go to the exact engine as well.
bool VELPolyBooleanOper2D::CanUseIntegerBackend(int iOperation, const Observer* iObserver) const {
  if (iOperation != eBooleanUnion && iOperation != eBooleanIntersection && iOperation != eBooleanSubstraction)
    return false;
  return !iObserver && !m_SplitBarsObserver && !m_ExactProvenanceRequired && !m_Options.IsBentleyOttmann() &&
         !m_KeepWires && m_Target->GetObservers().empty();
}

HRESULT VELPolyBooleanOper2D::Run(int iOperation, Observer* iObserver) {
  if (!m_Target) return E_POINTER;
  if (iOperation != eBooleanNone && iOperation != eBooleanInside && iOperation != eBooleanUnion &&
      iOperation != eBooleanIntersection && iOperation != eBooleanSubstraction) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: operation " << iOperation << " is not a Boolean operation");
    return E_INVALIDARG;
  }
  if (m_HasRun) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: the operator has run already; build a new one");
    return E_FAIL;
  }
  if (vel::testing::ShouldFail("VELPolyBooleanOper2D::Run")) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: failure injected");
    return E_FAIL;
  }
  // Set before any work, so a failed run cannot be repeated on a target that may already be partly
  // edited. Rejected arguments above do not use up the run.
  m_HasRun = true;
  ForgetResult();
  try {
    if (CanUseIntegerBackend(iOperation, iObserver)) {
      const HRESULT hr = RunInteger(RuleOf(iOperation), m_ExactBackendRequired);
      // S_FALSE counts as a success code, so FAILED would not catch it. RunInteger returns it
      // before touching the target, which lets the exact engine start from the same input.
      if (hr != S_FALSE) return hr;  // S_FALSE: the integer backend cannot serve this input
    }
    OverlayRequest2D request;
    request.m_Rule = RuleOf(iOperation);
    return RunExact(request, iObserver);
  } catch (const std::exception& iError) {  // allocation failures of the replay's tables
    ForgetResult();
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: " << iError.what() << " (operation " << iOperation << ")");
    return E_FAIL;
  }
}

// Takes a request built by the caller and goes straight to the exact engine, without the operation
// check or the choice of backend that Run makes.
HRESULT VELPolyBooleanOper2D::RunRequest(const OverlayRequest2D& iRequest, Observer* iObserver) {
  if (!m_Target) return E_POINTER;
  if (m_HasRun) return E_FAIL;
  m_HasRun = true;
  ForgetResult();
  try {
    return RunExact(iRequest, iObserver);
  } catch (const std::exception& iError) {
    ForgetResult();
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: " << iError.what());
    return E_FAIL;
  }
}

HRESULT VELPolyBooleanOper2D::RunExact(const OverlayRequest2D& iRequest, Observer* iObserver) {
  OverlayInput2D input;
  std::vector<VELPolyVertex2D*> vertices;
  BuildEngineInput(input, vertices);
  // The Bentley-Ottmann request: one sweep-line pass over all bars; otherwise operand 0 is
  // swept first and operand 1 inserted into its arrangement.
  OverlayRequest2D request = iRequest;
  // Overrides whatever the caller's request says, since the sweep is chosen by the operator's
  // options.
  request.m_SingleSweep = m_Options.IsBentleyOttmann();
  OverlayArrangement2D arrangement;
  const OverlayCode code = BuildOverlayArrangement2D(input, request, arrangement);
  if (code != eOverlayOk) {
    const char* reason = code == eOverlayRoundingFailed ? "rounding the crossings to doubles would break the result"
                         : code == eOverlayInvalidInput ? "invalid input"
                                                        : "the exact library failed";
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: exact engine code " << int(code) << ", " << reason << " ("
                  << input.m_Vertices.size() << " vertices, " << input.m_Bars.size() << " bars)");
    return E_FAIL;
  }
  std::vector<VELPolyBar2D*> barOfInput;
  barOfInput.reserve(m_Bars.size());
  for (const OperandBar& bar : m_Bars) barOfInput.push_back(bar.m_Bar);
  // Indices are copied before the replay, because merged or isolated vertices are destroyed by it
  // and could not be asked afterwards.
  std::vector<Poly::Index> vertexIndex;
  vertexIndex.reserve(vertices.size());
  for (const VELPolyVertex2D* vertex : vertices) vertexIndex.push_back(vertex->GetIndex());
  ExactReplay replay(*m_Target, input, vertices, barOfInput, arrangement);
  const int orientation = OutputOrientation();
  const HRESULT hr = replay.Replay(m_SplitBarsObserver, orientation, m_KeepWires, iObserver);
  if (FAILED(hr)) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: the target refused an edit (" << hr << ")");
    return E_FAIL;
  }
  m_Target->SetOrientation(orientation < 0 ? VELPolyPolygon2D::eClockwise : VELPolyPolygon2D::eCounterClockwise);
  // The vertex map and the membership of the result faces.
  for (const auto& [vertex, v] : replay.ResultVertices()) {
    const ArrangementVertex2D& made = arrangement.m_Vertices[size_t(v)];
    VertexOrigin& origin = m_VertexOrigins[vertex];
    for (int i : made.m_InputVertices) {
      origin.m_OperandVertices.push_back(vertexIndex[size_t(i)]);
      origin.m_Operands |= m_VertexOperands[size_t(vertexIndex[size_t(i)])];
    }
    if (!origin.m_OperandVertices.empty()) {
      // The first entry is the vertex that survived the merge, so it keeps its place and only the
      // ones merged into it are sorted. Survivor 4 with 9 and 6 gives 4, 6, 9.
      std::sort(origin.m_OperandVertices.begin() + 1, origin.m_OperandVertices.end());
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      const int bar = made.m_CrossingBars[k];
      if (bar < 0) continue;
      // Uses the index stored at feeding time, since the fed bar may have been split, merged or
      // removed by now.
      origin.m_CrossingBars[k] = m_Bars[size_t(bar)].m_Index;
      origin.m_Operands |= 1 << m_Bars[size_t(bar)].m_Operand;
    }
  }
  for (const auto& [face, r] : replay.MadeFaces()) {
    std::vector<int>& fedFaces = m_FaceMembership[face];
    // A result face can cover several cells of the arrangement. From each cell it collects the
    // groups with an odd count, provided the cell lies inside that operand.
    for (int cell : arrangement.m_ResultFaces[size_t(r)].m_Cells)
      for (int operand = 0; operand < 2; ++operand)
        for (int group : arrangement.m_Faces[size_t(cell)].m_OddGroups[operand])
          if (arrangement.m_Faces[size_t(cell)].m_Inside[operand]) fedFaces.push_back(group);
    // Neighbouring cells often name the same group: 3, 0, 3 becomes 0, 3.
    std::sort(fedFaces.begin(), fedFaces.end());
    fedFaces.erase(std::unique(fedFaces.begin(), fedFaces.end()), fedFaces.end());
  }
  m_HasResult = true;
  return S_OK;
}

// The integer backend: no one listens, so the target is rebuilt directly from the result loops,
// operand vertices kept where the result passes through them. S_FALSE: not served.
HRESULT VELPolyBooleanOper2D::RunInteger(OverlayRule2D iRule, bool iExact) {
  OverlayInput2D input;
  std::vector<VELPolyVertex2D*> vertices;
  BuildEngineInput(input, vertices);
  FastResult2D result;
  const FastCode code = iExact ? RunExactBoolean2D(input, iRule, result) : RunIntegerBoolean2D(input, iRule, result);
  // Tested before the first edit of the target, so the caller can still fall back to the exact
  // engine.
  if (code == eFastNotApplicable) return S_FALSE;
  m_UsedIntegerBackend = true;
  if (code != eFastOk) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run: " << (iExact ? "exact engine" : "integer backend") << " failed ("
                  << input.m_Vertices.size() << " vertices, "
                  << input.m_Bars.size() << " bars)");
    return E_FAIL;
  }
  m_Target->RemoveAllBars();  // nobody listens: every cell but the vertices goes at once
  std::vector<VELPolyVertex2D*> vertexOf(result.m_Vertices.size(), nullptr);
  for (size_t v = 0; v < result.m_Vertices.size(); ++v) {
    const FastVertex2D& vertex = result.m_Vertices[v];
    // An operand vertex that the result passes through is reused, so its index still leads to its
    // entry in m_VertexOperands. Other result vertices are added new.
    if (vertex.m_InputVertex >= 0) {
      vertexOf[v] = vertices[size_t(vertex.m_InputVertex)];
    } else if (FAILED(m_Target->AddVertex(vertex.m_Position, vertexOf[v]))) {
      return E_FAIL;
    }
  }
  const int orientation = OutputOrientation();
  // Every result bar is new (the fed ones are gone, and a result gives no bar twice): each face
  // is made at once with its loops, a bar per pair of consecutive vertices.
  std::vector<VELPolyVertex2D*> faceVertices;  // one buffer for every face
  std::vector<int> loopSizes;
  for (const FastFace2D& face : result.m_Faces) {
    faceVertices.clear();
    loopSizes.clear();
    size_t nbFaceVertices = 0;
    for (const std::vector<int>& loop : face.m_Loops) nbFaceVertices += loop.size();
    faceVertices.reserve(nbFaceVertices);
    // The loops lie end to end in one buffer, with their lengths beside it: an outer loop of 4 and
    // a hole of 3 give 7 vertices and the sizes 4, 3.
    for (const std::vector<int>& loop : face.m_Loops) {
      const size_t first = faceVertices.size();
      for (int v : loop) faceVertices.push_back(vertexOf[size_t(v)]);
      // Turns round just the stretch of this loop. Reversing the whole buffer would also swap the
      // loops, and the sizes would no longer fit.
      if (orientation < 0) std::reverse(faceVertices.begin() + std::ptrdiff_t(first), faceVertices.end());
      loopSizes.push_back(int(loop.size()));
    }
    VELPolyFace2D* made = nullptr;
    if (FAILED(m_Target->AddFaceOfNewBars(faceVertices, loopSizes, made))) return E_FAIL;
  }
  // Has to wait until the faces are built: after RemoveAllBars every vertex is isolated, and an
  // earlier call would delete those the result needs.
  m_Target->RemoveIsolatedVertices();
  m_Target->SetOrientation(orientation < 0 ? VELPolyPolygon2D::eClockwise : VELPolyPolygon2D::eCounterClockwise);
  m_HasResult = true;  // origins are read from the vertex itself (GetVertexOrigin)
  return S_OK;
}

HRESULT VELPolyBooleanOper2D::GetVertexOrigin(const VELPolyVertex2D* iResultVertex, VertexOrigin& oOrigin) const {
  oOrigin = VertexOrigin();
  if (!m_HasResult) return E_FAIL;
  if (m_UsedIntegerBackend) {  // an operand vertex is itself; a made vertex names no bar
    if (!iResultVertex || iResultVertex->GetPolygon() != m_Target) return E_INVALIDARG;
    const size_t index = size_t(iResultVertex->GetIndex());
    // A made vertex has an index beyond the table or in its zero-filled tail. It then returns S_OK
    // with an empty origin.
    if (index < m_VertexOperands.size() && m_VertexOperands[index] != 0) {
      oOrigin.m_OperandVertices.push_back(iResultVertex->GetIndex());
      oOrigin.m_Operands = m_VertexOperands[index];
    }
    return S_OK;
  }
  // The map is keyed by address and the pointer is not followed, so a vertex that is not part of
  // the result is simply not found.
  const auto it = m_VertexOrigins.find(iResultVertex);
  if (it == m_VertexOrigins.end()) return E_INVALIDARG;
  oOrigin = it->second;
  return S_OK;
}

HRESULT VELPolyBooleanOper2D::GetFaceMembership(const VELPolyFace2D* iResultFace, std::vector<int>& oFedFaces) const {
  oFedFaces.clear();
  // The integer backend records no membership, so its results fail here even after a successful
  // run. A caller that needs membership has to make the run use the exact engine.
  if (!m_HasResult || m_UsedIntegerBackend) return E_FAIL;
  const auto it = m_FaceMembership.find(iResultFace);
  if (it == m_FaceMembership.end()) return E_INVALIDARG;
  oFedFaces = it->second;
  return S_OK;
}
