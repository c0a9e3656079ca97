/*
 * Keeps a mesh of vertices, bars, loops, faces and wires consistent while it is edited. A bar sits
 * in one list at each of its two ends, and each passage of a loop or wire over a bar is a use,
 * linked both into its owner's chain and into the bar's own list. Edits check their arguments,
 * change the links through small helpers and tell the observers: removals and merges before the
 * change, additions after it. Removal spreads upwards, from a vertex to its bars and from a bar to
 * the loops and wires that run over it. The counters must move together with the links.
 */
#include "polygon2d/VELPolyPolygon2D.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "testing/FailureInjection.h"

namespace {

// Vertex slots the index table holds before it first grows.
constexpr std::size_t kFirstVertexCapacity = 64;

// AddVertex and SetVertexPosition both ask this first, so neither can store a NaN or an infinity.
bool IsFinite(const VELMathPoint2D& iPoint) { return std::isfinite(iPoint.x) && std::isfinite(iPoint.y); }

// The side (0 start, 1 end) of iBar at iVertex; iVertex must be an end of the bar.
int SideOf(const VELPolyBar2D* iBar, const VELPolyVertex2D* iVertex) { return iBar->GetStartVertex() == iVertex ? 0 : 1; }

// Direction does not matter: a bar from A to B joins (A, B) and (B, A) alike.
bool Joins(const VELPolyBar2D* iBar, const VELPolyVertex2D* iA, const VELPolyVertex2D* iB) {
  return (iBar->GetStartVertex() == iA && iBar->GetEndVertex() == iB) ||
         (iBar->GetStartVertex() == iB && iBar->GetEndVertex() == iA);
}

// True when each directed bar ends where the next one starts; for a closed chain (iClosed) the
// last one also ends where the first one starts.
bool IsChained(std::span<const VELPolyDirectedBar2D> iBars, bool iClosed) {
  // Three bars have two joints when open and three when closed, where the modulo below compares
  // bar 2 with bar 0. The open form needs at least one bar, since size() - 1 would wrap round on
  // an empty span; AddWire rejects that case first.
  const std::size_t links = iClosed ? iBars.size() : iBars.size() - 1;
  for (std::size_t i = 0; i < links; ++i) {
    const VELPolyDirectedBar2D& a = iBars[i];
    const VELPolyDirectedBar2D& b = iBars[(i + 1) % iBars.size()];
    // A use that runs forward leaves its bar at end 1 and enters it at end 0; a reversed use does
    // the opposite.
    if (a.Bar->GetVertex(a.Reversed ? 0 : 1) != b.Bar->GetVertex(b.Reversed ? 1 : 0)) return false;
  }
  return true;
}

// True when two consecutive vertices are the same; for a closed chain (iClosed) the last and the
// first count as consecutive.
bool HasRepeatedVertex(const std::vector<VELPolyVertex2D*>& iVertices, bool iClosed) {
  const std::size_t count = iVertices.size();
  // Only neighbours are compared, so a vertex may come back later: A, B, C, B passes even as a
  // closed chain. Callers reject lists that are too short before asking, which keeps count - 1
  // from wrapping round.
  const std::size_t links = iClosed ? count : count - 1;
  for (std::size_t i = 0; i < links; ++i) {
    if (iVertices[i] == iVertices[(i + 1) % count]) return true;
  }
  return false;
}

}  // namespace

VELPolyPolygon2D::VELPolyPolygon2D() = default;

VELPolyPolygon2D::~VELPolyPolygon2D() = default;

// ---- lookup ---------------------------------------------------------------------------------

VELPolyVertex2D* VELPolyPolygon2D::GetVertex(Poly::Index iIndex) const {
  // An index within range can still give null, because removing a vertex empties its slot but
  // leaves the slot in place.
  if (iIndex < 0 || iIndex >= GetMaxVertexIndex()) return nullptr;
  return m_VertexByIndex[static_cast<std::size_t>(iIndex)];
}

// Costs one step for each bar around iA and accepts either direction. Bars are attached at the
// front of that list, so among parallel bars the one attached last at iA is returned.
VELPolyBar2D* VELPolyPolygon2D::FindBar(const VELPolyVertex2D* iA, const VELPolyVertex2D* iB) const {
  if (!Owns(iA) || !Owns(iB)) return nullptr;
  for (VELPolyBar2D* bar = iA->m_FirstBar; bar; bar = bar->GetNextBarAround(iA)) {
    if (bar->GetOtherVertex(iA) == iB) return bar;
  }
  return nullptr;
}

HRESULT VELPolyPolygon2D::GetVertexPosition(const VELPolyVertex2D* iVertex, VELMathPoint2D& oPosition) const {
  if (vel::testing::ShouldFail("VELPolyPolygon2D::GetVertexPosition")) return E_INVALIDARG;
  if (!iVertex) return E_POINTER;
  if (!Owns(iVertex)) return E_INVALIDARG;
  // oPosition is written on success only; on every error path it keeps the caller's value.
  oPosition = iVertex->m_Position;
  return S_OK;
}

// ---- low-level links ------------------------------------------------------------------------
// The small links below run once per cell made: inline.

inline void VELPolyPolygon2D::AttachBarToVertex(VELPolyBar2D* ioBar, int iSide) {
  // Pushes the bar at the front of the vertex's list. A bar is in two such lists at once, one for
  // each end, so the link written is the one that belongs to iSide.
  VELPolyVertex2D* vertex = ioBar->m_Vertices[iSide];
  ioBar->m_NextAround[iSide] = vertex->m_FirstBar;
  vertex->m_FirstBar = ioBar;
}

// Follows the address of the link rather than the bar, so the first bar of the list needs no case
// of its own. The bar must be in the list, as the walk has no other end. The bars passed on the
// way may touch the vertex with either end, so SideOf picks the right link for each.
void VELPolyPolygon2D::DetachBarFromVertex(VELPolyBar2D* ioBar, int iSide) {
  VELPolyVertex2D* vertex = ioBar->m_Vertices[iSide];
  VELPolyBar2D** link = &vertex->m_FirstBar;
  while (*link != ioBar) {
    VELPolyBar2D* bar = *link;
    link = &bar->m_NextAround[SideOf(bar, vertex)];
  }
  *link = ioBar->m_NextAround[iSide];
  ioBar->m_NextAround[iSide] = nullptr;
}

// Create comes first, so when it throws no list, counter or index has changed. The two ends must
// differ: with one vertex at both, the second attach would link the bar to itself. Callers check
// this. Indices only go up and are not given out again after a removal; Clear restarts them.
inline VELPolyBar2D* VELPolyPolygon2D::NewBar(VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd) {
  VELPolyBar2D* bar = m_Bars.Create();
  bar->m_Polygon = this;
  bar->m_Index = m_NextBarIndex++;
  bar->m_Vertices[0] = iStart;
  bar->m_Vertices[1] = iEnd;
  AttachBarToVertex(bar, 0);
  AttachBarToVertex(bar, 1);
  ++m_NbBars;
  return bar;
}

// The use is in no list yet. Its loop or wire must be set before AttachUseToBar, which reads the
// owner.
inline VELPolyBarUse2D* VELPolyPolygon2D::NewUse(VELPolyBar2D* iBar, bool iReversed) {
  VELPolyBarUse2D* use = m_Uses.Allocate();
  use->m_Bar = iBar;
  use->m_Reversed = iReversed;
  return use;
}

// The newest use comes first in the bar's list. m_Loop decides which counter goes up, so it must
// be set before the call; a use without a loop counts as a wire's.
inline void VELPolyPolygon2D::AttachUseToBar(VELPolyBarUse2D* ioUse) {
  VELPolyBar2D* bar = ioUse->m_Bar;
  ioUse->m_NextOfBar = bar->m_FirstUse;
  bar->m_FirstUse = ioUse;
  if (ioUse->m_Loop) {
    ++bar->m_NbLoopUses;
  } else {
    ++bar->m_NbWireUses;
  }
}

// Must run while m_Bar and m_Loop still hold what they held at the attach: the first gives the
// list to search, the second the counter to lower.
void VELPolyPolygon2D::DetachUseFromBar(VELPolyBarUse2D* ioUse) {
  VELPolyBar2D* bar = ioUse->m_Bar;
  VELPolyBarUse2D** link = &bar->m_FirstUse;
  while (*link != ioUse) link = &(*link)->m_NextOfBar;
  *link = ioUse->m_NextOfBar;
  ioUse->m_NextOfBar = nullptr;
  if (ioUse->m_Loop) {
    --bar->m_NbLoopUses;
  } else {
    --bar->m_NbWireUses;
  }
}

// A bar from iFrom to iTo (either direction) that no loop (iForLoop) or no wire uses yet in the
// direction iFrom -> iTo; oReversed tells whether the use runs against the bar.
VELPolyBar2D* VELPolyPolygon2D::FindReusableBar(VELPolyVertex2D* iFrom, VELPolyVertex2D* iTo, bool iForLoop,
                                                bool& oReversed) const {
  // Loops do not block wires, nor wires loops. Example: a loop already runs A to B over a bar made
  // from A to B. Another loop asking for A to B is refused this bar and gets a parallel one from
  // FindOrAddBar, while one asking for B to A shares it, with oReversed true.
  for (VELPolyBar2D* bar = iFrom->m_FirstBar; bar; bar = bar->GetNextBarAround(iFrom)) {
    if (bar->GetOtherVertex(iFrom) != iTo) continue;
    bool taken = false;
    for (const VELPolyBarUse2D* use = bar->m_FirstUse; use && !taken; use = use->m_NextOfBar) {
      const bool sameKind = iForLoop ? use->m_Loop != nullptr : use->m_Wire != nullptr;
      taken = sameKind && use->GetStartVertex() == iFrom;
    }
    if (!taken) {
      oReversed = bar->m_Vertices[0] != iFrom;
      return bar;
    }
  }
  return nullptr;
}

// A bar from iFrom to iTo that FindReusableBar finds, else a new one (announced to the observers).
VELPolyBar2D* VELPolyPolygon2D::FindOrAddBar(VELPolyVertex2D* iFrom, VELPolyVertex2D* iTo, bool iForLoop,
                                             bool& oReversed) {
  oReversed = false;
  VELPolyBar2D* bar = FindReusableBar(iFrom, iTo, iForLoop, oReversed);
  if (!bar) {
    // The new bar is made in the direction asked for, so oReversed stays false.
    bar = NewBar(iFrom, iTo);
    Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddBar(bar); });
  }
  return bar;
}

// The loop counts in m_NbLoops from here on, although it has no use and no observer knows it. The
// builder must finish it with CloseLoop or give it up with AbandonLoop, which lowers the count
// again.
VELPolyLoop2D* VELPolyPolygon2D::NewEmptyLoop() {
  VELPolyLoop2D* loop = m_Loops.Create();
  loop->m_Polygon = this;
  loop->m_Index = m_NextLoopIndex++;
  ++m_NbLoops;
  return loop;
}

// Needs no closing step afterwards: a wire is a complete chain after each AppendWireUse.
VELPolyWire2D* VELPolyPolygon2D::NewEmptyWire() {
  VELPolyWire2D* wire = m_Wires.Create();
  wire->m_Polygon = this;
  wire->m_Index = m_NextWireIndex++;
  ++m_NbWires;
  return wire;
}

// Appends ioUse to the open chain of a loop being built; ioLast is the chain's last use (null
// before the first) and becomes ioUse. CloseLoop then links the last use to the first.
inline void VELPolyPolygon2D::AppendLoopUse(VELPolyLoop2D* ioLoop, VELPolyBarUse2D* ioUse, VELPolyBarUse2D*& ioLast) {
  // The owner is set before the attach because AttachUseToBar chooses the counter by it.
  ioUse->m_Loop = ioLoop;
  AttachUseToBar(ioUse);
  ioUse->m_Previous = ioLast;
  if (ioLast) {
    ioLast->m_Next = ioUse;
  } else {
    ioLoop->m_FirstUse = ioUse;
  }
  ioLast = ioUse;
  ++ioLoop->m_NbUses;
}

// Turns the open chain into a ring and needs at least one use. With uses u1, u2, u3, the next of
// u3 becomes u1 and the previous of u1 becomes u3. From then on no link is null, so walks must
// stop by m_NbUses or on return to the first use.
void VELPolyPolygon2D::CloseLoop(VELPolyLoop2D* ioLoop, VELPolyBarUse2D* iLast) {
  iLast->m_Next = ioLoop->m_FirstUse;
  ioLoop->m_FirstUse->m_Previous = iLast;
}

// The wire stores its last use itself, so the caller carries no running pointer as it does for a
// loop. The outer links of the first and the last use stay null, and walks rely on that to find
// the end.
void VELPolyPolygon2D::AppendWireUse(VELPolyWire2D* ioWire, VELPolyBarUse2D* ioUse) {
  ioUse->m_Wire = ioWire;
  AttachUseToBar(ioUse);
  ioUse->m_Previous = ioWire->m_LastUse;
  if (ioWire->m_LastUse) {
    ioWire->m_LastUse->m_Next = ioUse;
  } else {
    ioWire->m_FirstUse = ioUse;
  }
  ioWire->m_LastUse = ioUse;
  ++ioWire->m_NbUses;
}

VELPolyLoop2D* VELPolyPolygon2D::NewLoop(std::span<const VELPolyDirectedBar2D> iBars) {
  VELPolyLoop2D* loop = NewEmptyLoop();
  VELPolyBarUse2D* last = nullptr;
  // The ring is closed only after this block, so a failure meets an open chain, as AbandonLoop
  // requires. NewUse runs before AppendLoopUse is entered, so a failed allocation leaves the chain
  // as the previous step left it.
  try {
    for (const VELPolyDirectedBar2D& directed : iBars) {
      AppendLoopUse(loop, NewUse(directed.Bar, directed.Reversed), last);
    }
  } catch (const std::bad_alloc&) {
    AbandonLoop(loop);
    // Passed on so that AddLoop can answer E_OUTOFMEMORY.
    throw;
  }
  CloseLoop(loop, last);
  return loop;
}

VELPolyWire2D* VELPolyPolygon2D::NewWire(std::span<const VELPolyDirectedBar2D> iBars) {
  VELPolyWire2D* wire = NewEmptyWire();
  try {
    for (const VELPolyDirectedBar2D& directed : iBars) AppendWireUse(wire, NewUse(directed.Bar, directed.Reversed));
  } catch (const std::bad_alloc&) {
    AbandonWire(wire);
    throw;
  }
  return wire;
}

// Detaches from their bars and frees the uses of a chain that ends with a null next.
void VELPolyPolygon2D::FreeOpenUseChain(VELPolyBarUse2D* iFirst) {
  // A closed ring must not come here, since the walk would never meet a null and would return to
  // uses already freed.
  for (VELPolyBarUse2D* use = iFirst; use;) {
    VELPolyBarUse2D* next = use->m_Next;
    DetachUseFromBar(use);
    m_Uses.Free(use);
    use = next;
  }
}

// Drops a loop whose building failed half-way: its uses form an open chain from the first use
// (the last one's next is null), each attached to its bar. The loop was never announced.
void VELPolyPolygon2D::AbandonLoop(VELPolyLoop2D* iLoop) {
  FreeOpenUseChain(iLoop->m_FirstUse);
  m_Loops.Destroy(iLoop);
  // The index drawn by NewEmptyLoop is not given back, so an abandoned build leaves a gap in the
  // numbering.
  --m_NbLoops;
}

// The same for a wire (its chain is open anyway).
void VELPolyPolygon2D::AbandonWire(VELPolyWire2D* iWire) { DestroyWire(iWire); }

// Does nothing for a loop that is in no face. When the first loop goes, the next one becomes the
// face's first, and the face itself stays even when no loop is left.
void VELPolyPolygon2D::UnlinkLoopFromFace(VELPolyLoop2D* ioLoop) {
  VELPolyFace2D* face = ioLoop->m_Face;
  if (!face) return;
  if (ioLoop->m_PreviousInFace) {
    ioLoop->m_PreviousInFace->m_NextInFace = ioLoop->m_NextInFace;
  } else {
    face->m_FirstLoop = ioLoop->m_NextInFace;
  }
  if (ioLoop->m_NextInFace) {
    ioLoop->m_NextInFace->m_PreviousInFace = ioLoop->m_PreviousInFace;
  } else {
    face->m_LastLoop = ioLoop->m_PreviousInFace;
  }
  --face->m_NbLoops;
  ioLoop->m_Face = nullptr;
  ioLoop->m_PreviousInFace = ioLoop->m_NextInFace = nullptr;
}

// Tells no observer: callers announce the loop first. The bars stay in the polygon, even those
// that lose their last use here.
void VELPolyPolygon2D::DestroyLoop(VELPolyLoop2D* iLoop) {
  UnlinkLoopFromFace(iLoop);
  VELPolyBarUse2D* use = iLoop->m_FirstUse;
  // Counts instead of comparing pointers: in the ring, the last use's next is the first one, which
  // has been freed by then. A count of zero skips the body, so a null first use is not read.
  for (int i = 0; i < iLoop->m_NbUses; ++i) {
    VELPolyBarUse2D* next = use->m_Next;
    DetachUseFromBar(use);
    m_Uses.Free(use);
    use = next;
  }
  m_Loops.Destroy(iLoop);
  --m_NbLoops;
}

// Like DestroyLoop, leaves the bars in place and the announcement to the caller.
void VELPolyPolygon2D::DestroyWire(VELPolyWire2D* iWire) {
  FreeOpenUseChain(iWire->m_FirstUse);
  m_Wires.Destroy(iWire);
  --m_NbWires;
}

// Destroys a bar that no loop nor wire uses any more.
void VELPolyPolygon2D::DestroyBar(VELPolyBar2D* iBar) {
  // Both ends still list the bar, so it leaves both lists before its storage goes.
  DetachBarFromVertex(iBar, 0);
  DetachBarFromVertex(iBar, 1);
  m_Bars.Destroy(iBar);
  --m_NbBars;
}

// Takes one use out of its loop or wire (the owner keeps its other uses, possibly none).
void VELPolyPolygon2D::DropUse(VELPolyBarUse2D* iUse) {
  // Joins the neighbours without checking that they meet. That suits MergeVertices, where the ends
  // of the dropped bar become one vertex: merging B into A turns the loop A, B, C, D into A, C, D,
  // because the use from A to B goes and the one from B to C later starts at A.
  if (VELPolyLoop2D* loop = iUse->m_Loop) {
    // In a ring of one, the use is its own neighbour, so relinking would leave m_FirstUse on a use
    // about to be freed.
    if (loop->m_NbUses == 1) {
      loop->m_FirstUse = nullptr;
    } else {
      iUse->m_Previous->m_Next = iUse->m_Next;
      iUse->m_Next->m_Previous = iUse->m_Previous;
      if (loop->m_FirstUse == iUse) loop->m_FirstUse = iUse->m_Next;
    }
    --loop->m_NbUses;
  } else {
    // A null neighbour marks an end of the chain; there the wire's own first or last pointer is
    // moved instead of a neighbour's link.
    VELPolyWire2D* wire = iUse->m_Wire;
    if (iUse->m_Previous) {
      iUse->m_Previous->m_Next = iUse->m_Next;
    } else {
      wire->m_FirstUse = iUse->m_Next;
    }
    if (iUse->m_Next) {
      iUse->m_Next->m_Previous = iUse->m_Previous;
    } else {
      wire->m_LastUse = iUse->m_Previous;
    }
    --wire->m_NbUses;
  }
  // The detach reads the use's bar and owner, so it must come before Free.
  DetachUseFromBar(iUse);
  m_Uses.Free(iUse);
}

// ---- vertices -------------------------------------------------------------------------------

HRESULT VELPolyPolygon2D::AddVertex(const VELMathPoint2D& iPosition, VELPolyVertex2D*& oVertex) {
  oVertex = nullptr;
  if (vel::testing::ShouldFail("VELPolyPolygon2D::AddVertex")) return E_OUTOFMEMORY;
  if (!IsFinite(iPosition)) return E_INVALIDARG;
  try {
    // The index table starts with room for a small polygon rather than growing from one slot.
    if (m_VertexByIndex.capacity() == 0) m_VertexByIndex.reserve(kFirstVertexCapacity);
    // The slot is taken before the vertex is made, so nothing can throw once the vertex exists.
    // When Create throws, this slot is still null and the handler takes it back.
    m_VertexByIndex.push_back(nullptr);
    VELPolyVertex2D* vertex = m_Vertices.Create();
    vertex->m_Polygon = this;
    vertex->m_Position = iPosition;
    // The index is the position in the table, empty slots included: with five slots before the
    // call, the new vertex gets index 5 even if some of them are null.
    vertex->m_Index = static_cast<Poly::Index>(m_VertexByIndex.size() - 1);
    m_VertexByIndex.back() = vertex;
    ++m_NbVertices;
    oVertex = vertex;
  } catch (const std::bad_alloc&) {
    if (!m_VertexByIndex.empty() && !m_VertexByIndex.back()) m_VertexByIndex.pop_back();
    return E_OUTOFMEMORY;
  }
  // Told only now that the vertex is complete, counted and reachable by its index.
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddVertex(oVertex); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::SetVertexPosition(VELPolyVertex2D* ioVertex, const VELMathPoint2D& iPosition) {
  if (!ioVertex) return E_POINTER;
  if (!Owns(ioVertex) || !IsFinite(iPosition)) return E_INVALIDARG;
  // Observers are told after the move, so the old position has to travel with the notice.
  const VELMathPoint2D previous = ioVertex->m_Position;
  ioVertex->m_Position = iPosition;
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToSetVertexPosition(ioVertex, previous); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::RemoveVertex(VELPolyVertex2D* iVertex) {
  if (!iVertex) return E_POINTER;
  if (!Owns(iVertex)) return E_INVALIDARG;
  // The vertex is announced first, with its bars still attached; RemoveBarImpl then announces each
  // bar and the loops and wires on it.
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveVertex(iVertex); });
  while (iVertex->m_FirstBar) RemoveBarImpl(iVertex->m_FirstBar);
  // The slot is emptied, not erased: erasing it would shift the later vertices away from their own
  // indices.
  m_VertexByIndex[static_cast<std::size_t>(iVertex->m_Index)] = nullptr;
  m_Vertices.Destroy(iVertex);
  --m_NbVertices;
  return S_OK;
}

void VELPolyPolygon2D::RemoveIsolatedVertices() {
  for (VELPolyVertex2D* vertex = m_Vertices.GetFirst(); vertex;) {
    // Read before the vertex may be destroyed, as the link goes with it.
    VELPolyVertex2D* next = vertex->m_Next;
    // Loops and wires reach a vertex only through bars, so a vertex without a bar can go without
    // touching them.
    if (!vertex->m_FirstBar) {
      Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveVertex(vertex); });
      m_VertexByIndex[static_cast<std::size_t>(vertex->m_Index)] = nullptr;
      m_Vertices.Destroy(vertex);
      --m_NbVertices;
    }
    vertex = next;
  }
}

// ioKept keeps its position and index. Example: merging B into A in the triangle A, B, C drops the
// bar between A and B, moves the bar from B to C so that it joins A and C, then merges it into the
// existing bar between C and A. The loop is left with two uses of that one bar, out and back.
HRESULT VELPolyPolygon2D::MergeVertices(VELPolyVertex2D* ioKept, VELPolyVertex2D* iRemoved) {
  if (!ioKept || !iRemoved) return E_POINTER;
  if (!Owns(ioKept) || !Owns(iRemoved) || ioKept == iRemoved) return E_INVALIDARG;
  // The only allocation of the merge, made before any change.
  std::vector<VELPolyBar2D*> moved;
  try {
    // The count includes the bars that will collapse, so it covers all that step 3 pushes, and
    // those pushes do not allocate in the middle of the change.
    moved.reserve(static_cast<std::size_t>(iRemoved->GetNbBars()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToMergeVertices(ioKept, iRemoved); });

  // 2. Bars joining the two vertices collapse.
  auto isCollapsing = [&](const VELPolyBar2D* iBar) { return Joins(iBar, ioKept, iRemoved); };
  // True when every use of the use's loop or wire is on a collapsing bar: the owner would be left
  // empty. Stops at the first other bar, so a large loop costs one or two steps.
  auto isOwnerCollapsing = [&](const VELPolyBarUse2D* iUse) {
    // Starting at the owner's first use makes one loop serve both kinds: a wire's walk ends at
    // null, a loop's when it is back at the start.
    const VELPolyBarUse2D* first = iUse->m_Loop ? iUse->m_Loop->m_FirstUse : iUse->m_Wire->m_FirstUse;
    const VELPolyBarUse2D* use = first;
    do {
      if (!isCollapsing(use->m_Bar)) return false;
      use = use->m_Next;
    } while (use && use != first);
    return true;
  };
  for (VELPolyBar2D* bar = iRemoved->m_FirstBar; bar;) {
    // Taken before the bar can be destroyed. It stays valid because dropping uses, loops or wires
    // never destroys a bar.
    VELPolyBar2D* next = bar->GetNextBarAround(iRemoved);
    if (isCollapsing(bar)) {
      Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveBar(bar); });
      // Starts again from the head each time, because destroying an owner can take several uses
      // off this bar at once. Each pass removes at least one use, so the loop ends.
      while (bar->m_FirstUse) {
        VELPolyBarUse2D* use = bar->m_FirstUse;
        if (!isOwnerCollapsing(use)) {
          DropUse(use);
        } else if (VELPolyLoop2D* loop = use->m_Loop) {
          Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveLoop(loop); });
          DestroyLoop(loop);
        } else {
          VELPolyWire2D* wire = use->m_Wire;
          Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveWire(wire); });
          DestroyWire(wire);
        }
      }
      DestroyBar(bar);
    }
    bar = next;
  }

  // 3. The other bars of iRemoved move to ioKept, in their order around iRemoved.
  for (VELPolyBar2D* bar = iRemoved->m_FirstBar; bar; bar = bar->GetNextBarAround(iRemoved)) moved.push_back(bar);
  // The bars were listed first because AttachBarToVertex overwrites the very link that a walk
  // around iRemoved would follow.
  iRemoved->m_FirstBar = nullptr;
  for (VELPolyBar2D* bar : moved) {
    // The side must be found while iRemoved is still an end of the bar.
    const int side = SideOf(bar, iRemoved);
    bar->m_Vertices[side] = ioKept;
    AttachBarToVertex(bar, side);
  }

  // 4. Moved bars parallel to another bar at ioKept are merged into it.
  for (VELPolyBar2D* bar : moved) {
    // Only moved bars are tested, so parallel bars that ioKept had before the merge stay separate.
    // When two moved bars are parallel, the first is merged into the second, which then finds no
    // partner unless there is a third.
    const VELPolyVertex2D* other = bar->GetOtherVertex(ioKept);
    for (VELPolyBar2D* candidate = ioKept->m_FirstBar; candidate; candidate = candidate->GetNextBarAround(ioKept)) {
      if (candidate != bar && candidate->GetOtherVertex(ioKept) == other) {
        Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToMergeBars(candidate, bar); });
        MergeBarsImpl(candidate, bar);
        // The bar no longer exists after the merge, so the search must stop here.
        break;
      }
    }
  }

  // 5. iRemoved goes.
  m_VertexByIndex[static_cast<std::size_t>(iRemoved->m_Index)] = nullptr;
  m_Vertices.Destroy(iRemoved);
  --m_NbVertices;
  return S_OK;
}

// ---- bars -----------------------------------------------------------------------------------

HRESULT VELPolyPolygon2D::AddBar(VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, VELPolyBar2D*& oBar) {
  oBar = nullptr;
  if (!iStart || !iEnd) return E_POINTER;
  if (!Owns(iStart) || !Owns(iEnd) || iStart == iEnd) return E_INVALIDARG;
  try {
    // Makes a bar even when one already joins the two vertices, unlike FindOrAddBar, so parallel
    // bars are possible.
    oBar = NewBar(iStart, iEnd);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddBar(oBar); });
  return S_OK;
}

// Works in two passes, telling and then destroying, and the bar itself is announced before its
// owners. Callers have checked the argument.
void VELPolyPolygon2D::RemoveBarImpl(VELPolyBar2D* iBar) {
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveBar(iBar); });
  if (HasObservers()) {
    // Tell every owner first, each while intact, in the bar's use order (an owner that uses the
    // bar twice is told once: at its first use; a bar has few uses, so the look back is short).
    auto sameOwner = [](const VELPolyBarUse2D* iA, const VELPolyBarUse2D* iB) {
      // A use belongs to a loop or to a wire and the other pointer is null, so both must agree for
      // the owner to be the same.
      return iA->m_Loop == iB->m_Loop && iA->m_Wire == iB->m_Wire;
    };
    for (VELPolyBarUse2D* use = iBar->m_FirstUse; use; use = use->m_NextOfBar) {
      bool told = false;
      // Example: a loop that runs over the bar out and back has two uses here; at the second, the
      // look back finds the first and the loop is not told again.
      for (const VELPolyBarUse2D* earlier = iBar->m_FirstUse; earlier != use && !told; earlier = earlier->m_NextOfBar) {
        told = sameOwner(earlier, use);
      }
      if (told) continue;
      if (VELPolyLoop2D* loop = use->m_Loop) {
        Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveLoop(loop); });
      } else {
        VELPolyWire2D* wire = use->m_Wire;
        Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveWire(wire); });
      }
    }
  }
  // The head is read again on each turn: destroying an owner frees all of its uses, and the next
  // use in this bar's list may be one of them.
  while (VELPolyBarUse2D* use = iBar->m_FirstUse) {
    if (use->m_Loop) {
      DestroyLoop(use->m_Loop);
    } else {
      DestroyWire(use->m_Wire);
    }
  }
  DestroyBar(iBar);
}

HRESULT VELPolyPolygon2D::RemoveBar(VELPolyBar2D* iBar) {
  if (!iBar) return E_POINTER;
  if (!Owns(iBar)) return E_INVALIDARG;
  RemoveBarImpl(iBar);
  return S_OK;
}

// ioBar keeps its start and now ends at iVertex, and the new bar runs from iVertex to the old end.
// Both point the same way, so each use gains a twin with the same m_Reversed. Where iVertex lies
// is not checked; only the links change.
HRESULT VELPolyPolygon2D::SplitBar(VELPolyBar2D* ioBar, VELPolyVertex2D* iVertex, VELPolyBar2D*& oNewBar) {
  oNewBar = nullptr;
  if (!ioBar || !iVertex) return E_POINTER;
  if (!Owns(ioBar) || !Owns(iVertex) || ioBar->m_Vertices[0] == iVertex || ioBar->m_Vertices[1] == iVertex) {
    return E_INVALIDARG;
  }
  // Allocate everything first, so that a failure changes nothing.
  std::vector<VELPolyBarUse2D*> newUses;
  VELPolyBar2D* newBar = nullptr;
  try {
    newUses.reserve(static_cast<std::size_t>(ioBar->m_NbLoopUses + ioBar->m_NbWireUses));
    for (int i = 0; i < ioBar->m_NbLoopUses + ioBar->m_NbWireUses; ++i) newUses.push_back(m_Uses.Allocate());
    Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToSplitBar(ioBar, iVertex); });
    // Reads the old end of ioBar, so it must come before that end is replaced below.
    newBar = NewBar(iVertex, ioBar->m_Vertices[1]);
  } catch (const std::bad_alloc&) {
    // None of these uses is attached to a bar yet, so they go back to the pool without a detach.
    for (VELPolyBarUse2D* use : newUses) m_Uses.Free(use);
    return E_OUTOFMEMORY;
  }
  // The detach finds the vertex's list through m_Vertices[1], so the order must be detach,
  // replace, attach.
  DetachBarFromVertex(ioBar, 1);
  ioBar->m_Vertices[1] = iVertex;
  AttachBarToVertex(ioBar, 1);

  std::size_t next = 0;
  for (VELPolyBarUse2D* use = ioBar->m_FirstUse; use; use = use->m_NextOfBar) {
    // The uses were allocated by the bar's two counters, whose sum is the length of this list, so
    // next stays within the vector.
    VELPolyBarUse2D* added = newUses[next++];
    added->m_Bar = newBar;
    added->m_Reversed = use->m_Reversed;
    added->m_Loop = use->m_Loop;
    added->m_Wire = use->m_Wire;
    if (!use->m_Reversed) {
      // S -> E became (S -> V, V -> E): the new use comes after.
      added->m_Previous = use;
      added->m_Next = use->m_Next;
      // Null only at the end of a wire; in a loop there is always a neighbour to mend.
      if (use->m_Next) use->m_Next->m_Previous = added;
      use->m_Next = added;
      // A loop needs no such step: a use added after its last one sits just before m_FirstUse in
      // the ring.
      if (use->m_Wire && use->m_Wire->m_LastUse == use) use->m_Wire->m_LastUse = added;
    } else {
      // E -> S became (E -> V, V -> S): the new use comes before.
      added->m_Next = use;
      added->m_Previous = use->m_Previous;
      if (use->m_Previous) use->m_Previous->m_Next = added;
      use->m_Previous = added;
      // Without this the loop would start at V instead of E, so its first vertex would change.
      if (use->m_Loop && use->m_Loop->m_FirstUse == use) use->m_Loop->m_FirstUse = added;
      // Without this the wire would start at V and lose the part from E to V.
      if (use->m_Wire && use->m_Wire->m_FirstUse == use) use->m_Wire->m_FirstUse = added;
    }
    if (use->m_Loop) {
      ++use->m_Loop->m_NbUses;
    } else {
      ++use->m_Wire->m_NbUses;
    }
  }
  // Attach after the walk: the walk reads ioBar's use list only.
  for (VELPolyBarUse2D* added : newUses) AttachUseToBar(added);
  // Set after the last step that can fail, so a failed split leaves it null.
  oNewBar = newBar;
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToSplitBar(ioBar, iVertex, newBar); });
  return S_OK;
}

// Both bars must join the same two vertices. If they run in opposite directions, the flag of each
// moved use is flipped so that its path stays the same: a forward use of a bar from B to A becomes
// a reversed use of the kept bar from A to B, and still runs from B to A.
void VELPolyPolygon2D::MergeBarsImpl(VELPolyBar2D* ioKept, VELPolyBar2D* iRemoved) {
  const bool sameDirection = ioKept->m_Vertices[0] == iRemoved->m_Vertices[0];
  while (VELPolyBarUse2D* use = iRemoved->m_FirstUse) {
    // The detach works on the bar in m_Bar, so it must come before m_Bar is changed.
    DetachUseFromBar(use);
    use->m_Bar = ioKept;
    if (!sameDirection) use->m_Reversed = !use->m_Reversed;
    AttachUseToBar(use);
  }
  // The loop above has moved every use away, as DestroyBar requires.
  DestroyBar(iRemoved);
}

HRESULT VELPolyPolygon2D::MergeBars(VELPolyBar2D* ioKept, VELPolyBar2D* iRemoved) {
  if (!ioKept || !iRemoved) return E_POINTER;
  if (!Owns(ioKept) || !Owns(iRemoved) || ioKept == iRemoved ||
      !Joins(iRemoved, ioKept->m_Vertices[0], ioKept->m_Vertices[1])) {
    return E_INVALIDARG;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToMergeBars(ioKept, iRemoved); });
  MergeBarsImpl(ioKept, iRemoved);
  return S_OK;
}

// ---- loops ----------------------------------------------------------------------------------

HRESULT VELPolyPolygon2D::AddLoop(const std::vector<VELPolyVertex2D*>& iVertices, VELPolyLoop2D*& oLoop) {
  oLoop = nullptr;
  if (vel::testing::ShouldFail("VELPolyPolygon2D::AddLoop")) return E_OUTOFMEMORY;
  const std::size_t count = iVertices.size();
  if (const HRESULT check = CheckOwnedAll(iVertices, [](const VELPolyVertex2D* v) { return v; }); FAILED(check)) {
    return check;
  }
  // Tested before any bar is made, so a bad list leaves the polygon unchanged.
  if (count < 3 || HasRepeatedVertex(iVertices, true)) return E_INVALIDARG;
  VELPolyLoop2D* loop = nullptr;
  try {
    // Built use by use, so that a bar already taken by this loop in one direction is not taken
    // again in that direction.
    loop = NewEmptyLoop();
    VELPolyBarUse2D* last = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      bool reversed = false;
      VELPolyBar2D* bar = FindOrAddBar(iVertices[i], iVertices[(i + 1) % count], true, reversed);
      AppendLoopUse(loop, NewUse(bar, reversed), last);
    }
    CloseLoop(loop, last);
    oLoop = loop;
  } catch (const std::bad_alloc&) {
    // Frees the loop and its uses only. Bars that FindOrAddBar made on the way have been announced
    // already and stay.
    if (loop) AbandonLoop(loop);
    return E_OUTOFMEMORY;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddLoop(oLoop); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::AddLoop(std::span<const VELPolyDirectedBar2D> iBars, VELPolyLoop2D*& oLoop) {
  oLoop = nullptr;
  if (const HRESULT check = CheckOwnedAll(iBars, [](const VELPolyDirectedBar2D& d) { return d.Bar; }); FAILED(check)) {
    return check;
  }
  // Two bars are enough here, where the vertex form wants three vertices: two parallel bars, or
  // one bar taken out and back, also close a ring.
  if (iBars.size() < 2 || !IsChained(iBars, true)) return E_INVALIDARG;
  try {
    // Takes the bars and directions as given and does not ask whether another loop already uses a
    // bar in the same direction.
    oLoop = NewLoop(iBars);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddLoop(oLoop); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::AddLoopFromBars(const std::vector<VELPolyBar2D*>& iBars, VELPolyLoop2D*& oLoop) {
  oLoop = nullptr;
  if (const HRESULT check = CheckOwnedAll(iBars, [](const VELPolyBar2D* b) { return b; }); FAILED(check)) return check;
  if (iBars.size() < 2) return E_INVALIDARG;
  std::vector<VELPolyDirectedBar2D> directed(iBars.size());
  const VELPolyBar2D* first = iBars[0];
  const VELPolyBar2D* second = iBars[1];
  // The second bar decides how the first is run: if only the first bar's start is shared, the
  // first is reversed so that it ends there. With first A to B and second C to B, B is shared, so
  // the first runs forward and the second reversed. Two parallel bars share both ends, and the
  // first then runs forward.
  const bool startShared = second->GetOtherVertex(first->GetStartVertex()) != nullptr;
  const bool endShared = second->GetOtherVertex(first->GetEndVertex()) != nullptr;
  directed[0] = {iBars[0], startShared && !endShared};
  for (std::size_t i = 1; i < iBars.size(); ++i) {
    // The vertex reached so far; the next bar must touch it with one of its ends, and which end
    // decides its direction.
    const VELPolyVertex2D* current = directed[i - 1].Bar->GetVertex(directed[i - 1].Reversed ? 0 : 1);
    if (iBars[i]->GetStartVertex() == current) {
      directed[i] = {iBars[i], false};
    } else if (iBars[i]->GetEndVertex() == current) {
      directed[i] = {iBars[i], true};
    } else {
      return E_INVALIDARG;
    }
  }
  // Only the joints from one bar to the next are known to fit; that the last bar returns to the
  // first is tested there.
  return AddLoop(std::span<const VELPolyDirectedBar2D>(directed), oLoop);
}

HRESULT VELPolyPolygon2D::RemoveLoop(VELPolyLoop2D* iLoop) {
  if (!iLoop) return E_POINTER;
  if (!Owns(iLoop)) return E_INVALIDARG;
  // The bars stay, and so does the face, even if this was its only loop.
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveLoop(iLoop); });
  DestroyLoop(iLoop);
  return S_OK;
}

HRESULT VELPolyPolygon2D::ReverseLoop(VELPolyLoop2D* ioLoop) {
  if (!ioLoop) return E_POINTER;
  if (!Owns(ioLoop)) return E_INVALIDARG;
  // The use that ends at the first vertex becomes the first use, so the first vertex stays.
  VELPolyBarUse2D* newFirst = ioLoop->m_FirstUse->m_Previous;
  // Example: uses A to B, B to C, C to A. Flipped and walked the other way from the old last one,
  // they read A to C, C to B, B to A, so the loop still starts at A.
  VELPolyBarUse2D* use = ioLoop->m_FirstUse;
  for (int i = 0; i < ioLoop->m_NbUses; ++i) {
    // Saved first, because after the swap m_Next leads backwards.
    VELPolyBarUse2D* next = use->m_Next;
    std::swap(use->m_Next, use->m_Previous);
    use->m_Reversed = !use->m_Reversed;
    use = next;
  }
  ioLoop->m_FirstUse = newFirst;
  return S_OK;
}

// ---- faces ----------------------------------------------------------------------------------

VELPolyFace2D* VELPolyPolygon2D::NewFace() {
  VELPolyFace2D* face = m_Faces.Create();
  face->m_Polygon = this;
  face->m_Index = m_NextFaceIndex++;
  ++m_NbFaces;
  return face;
}

// Appends a loop in no face to the face's loops.
void VELPolyPolygon2D::LinkLoopToFace(VELPolyFace2D* ioFace, VELPolyLoop2D* ioLoop) {
  // The loop must be in no face, since the links of neighbours in an old face would not be mended
  // here. Callers make sure of it.
  ioLoop->m_Face = ioFace;
  ioLoop->m_PreviousInFace = ioFace->m_LastLoop;
  ioLoop->m_NextInFace = nullptr;
  if (ioFace->m_LastLoop) {
    ioFace->m_LastLoop->m_NextInFace = ioLoop;
  } else {
    ioFace->m_FirstLoop = ioLoop;
  }
  ioFace->m_LastLoop = ioLoop;
  ++ioFace->m_NbLoops;
}

HRESULT VELPolyPolygon2D::AddFace(VELPolyLoop2D* iOuterLoop, VELPolyFace2D*& oFace) {
  oFace = nullptr;
  if (vel::testing::ShouldFail("VELPolyPolygon2D::AddFace")) return E_OUTOFMEMORY;
  // Tested before the face is made, so a loop that is foreign or already in a face leaves no empty
  // face behind.
  if (iOuterLoop && (!Owns(iOuterLoop) || iOuterLoop->m_Face)) return E_INVALIDARG;
  try {
    oFace = NewFace();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Observers hear of the face while it is still empty; the outer loop follows as a notice of its
  // own from FaceAddLoop.
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddFace(oFace); });
  if (iOuterLoop) return FaceAddLoop(oFace, iOuterLoop);
  return S_OK;
}

// Makes a new bar for every side without looking for one to share. iVertices holds the loops one
// after the other: sizes 4 and 3 take vertices 0 to 3 and 4 to 6, and the list must hold exactly
// seven. All sizes and neighbours are checked before anything is made.
HRESULT VELPolyPolygon2D::AddFaceOfNewBars(std::span<VELPolyVertex2D* const> iVertices, std::span<const int> iLoopSizes,
                                           VELPolyFace2D*& oFace) {
  oFace = nullptr;
  if (vel::testing::ShouldFail("VELPolyPolygon2D::AddLoop")) return E_OUTOFMEMORY;
  if (const HRESULT check = CheckOwnedAll(iVertices, [](const VELPolyVertex2D* v) { return v; }); FAILED(check)) {
    return check;
  }
  if (iLoopSizes.empty()) return E_INVALIDARG;
  std::size_t total = 0;
  for (const int size : iLoopSizes) {
    // The test against 3 comes first, so a negative size never reaches the cast. total never
    // exceeds the list's size, so the subtraction cannot wrap round.
    if (size < 3 || iVertices.size() - total < static_cast<std::size_t>(size)) return E_INVALIDARG;
    const std::span<VELPolyVertex2D* const> loop = iVertices.subspan(total, static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < loop.size(); ++i) {
      if (loop[i] == loop[i + 1 < loop.size() ? i + 1 : 0]) return E_INVALIDARG;
    }
    total += loop.size();
  }
  if (total != iVertices.size()) return E_INVALIDARG;
  VELPolyLoop2D* loop = nullptr;
  try {
    std::size_t first = 0;
    for (const int size : iLoopSizes) {
      const std::span<VELPolyVertex2D* const> vertices = iVertices.subspan(first, static_cast<std::size_t>(size));
      first += vertices.size();
      loop = NewEmptyLoop();
      VELPolyBarUse2D* last = nullptr;
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        VELPolyBar2D* bar = NewBar(vertices[i], vertices[i + 1 < vertices.size() ? i + 1 : 0]);
        Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddBar(bar); });
        AppendLoopUse(loop, NewUse(bar, false), last);
      }
      CloseLoop(loop, last);
      VELPolyLoop2D* made = loop;
      // The ring is closed and belongs to the polygon now. Clearing the pointer keeps the handler
      // from abandoning it, as AbandonLoop expects an open chain.
      loop = nullptr;
      Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddLoop(made); });
      // The face is made once the first loop is ready, so the first entry of iLoopSizes becomes
      // the face's first loop.
      if (!oFace) {
        oFace = NewFace();
        Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddFace(oFace); });
      }
      LinkLoopToFace(oFace, made);
      Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToFaceAddLoop(oFace, made); });
    }
  } catch (const std::bad_alloc&) {
    if (loop) AbandonLoop(loop);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT VELPolyPolygon2D::AddFace(const std::vector<VELPolyVertex2D*>& iVertices, VELPolyFace2D*& oFace) {
  oFace = nullptr;
  VELPolyLoop2D* loop = nullptr;
  const HRESULT result = AddLoop(iVertices, loop);
  if (FAILED(result)) return result;
  return AddFace(loop, oFace);
}

HRESULT VELPolyPolygon2D::FaceAddLoop(VELPolyFace2D* ioFace, VELPolyLoop2D* iLoop) {
  if (vel::testing::ShouldFail("VELPolyPolygon2D::FaceAddLoop")) return E_OUTOFMEMORY;
  if (!ioFace || !iLoop) return E_POINTER;
  // Refusing a loop that already has a face keeps each loop in one face at most.
  if (!Owns(ioFace) || !Owns(iLoop) || iLoop->m_Face) return E_INVALIDARG;
  LinkLoopToFace(ioFace, iLoop);
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToFaceAddLoop(ioFace, iLoop); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::FaceRemoveLoop(VELPolyFace2D* ioFace, VELPolyLoop2D* iLoop) {
  if (!ioFace || !iLoop) return E_POINTER;
  if (!Owns(ioFace) || !Owns(iLoop) || iLoop->m_Face != ioFace) return E_INVALIDARG;
  // The loop is destroyed, not just taken out of the face, which is why the notice is the one for
  // a removal.
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveLoop(iLoop); });
  DestroyLoop(iLoop);
  return S_OK;
}

HRESULT VELPolyPolygon2D::RemoveFace(VELPolyFace2D* iFace) {
  if (!iFace) return E_POINTER;
  if (!Owns(iFace)) return E_INVALIDARG;
  // The face and then all of its loops are announced before the first is destroyed, so the
  // observers still find the face whole. The bars stay.
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveFace(iFace); });
  if (HasObservers()) {
    for (VELPolyLoop2D* loop = iFace->m_FirstLoop; loop; loop = loop->m_NextInFace) {
      Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveLoop(loop); });
    }
  }
  while (VELPolyLoop2D* loop = iFace->m_FirstLoop) DestroyLoop(loop);
  // Must be read before the face is destroyed, as the flag goes with it.
  if (iFace->m_IsHole) --m_NbHoleFaces;
  m_Faces.Destroy(iFace);
  --m_NbFaces;
  return S_OK;
}

HRESULT VELPolyPolygon2D::SetHoleFace(VELPolyFace2D* ioFace, bool iIsHole) {
  if (!ioFace) return E_POINTER;
  if (!Owns(ioFace)) return E_INVALIDARG;
  // The count moves only when the flag changes, so setting the same value twice does not count the
  // face twice.
  if (ioFace->m_IsHole != iIsHole) m_NbHoleFaces += iIsHole ? 1 : -1;
  ioFace->m_IsHole = iIsHole;
  return S_OK;
}

HRESULT VELPolyPolygon2D::SetFaceLayer(VELPolyFace2D* ioFace, int iLayer) {
  if (!ioFace) return E_POINTER;
  if (!Owns(ioFace)) return E_INVALIDARG;
  ioFace->m_Layer = iLayer;
  return S_OK;
}

// ---- wires ----------------------------------------------------------------------------------

HRESULT VELPolyPolygon2D::AddWire(const std::vector<VELPolyVertex2D*>& iVertices, VELPolyWire2D*& oWire) {
  oWire = nullptr;
  if (const HRESULT check = CheckOwnedAll(iVertices, [](const VELPolyVertex2D* v) { return v; }); FAILED(check)) {
    return check;
  }
  // Two vertices make a wire of one bar. The first and the last are not compared, so A, B, C, A is
  // accepted and comes back to its start while staying an open chain.
  if (iVertices.size() < 2 || HasRepeatedVertex(iVertices, false)) return E_INVALIDARG;
  VELPolyWire2D* wire = nullptr;
  try {
    wire = NewEmptyWire();
    for (std::size_t i = 0; i + 1 < iVertices.size(); ++i) {
      bool reversed = false;
      // Asks as a wire, so only the uses of wires block a bar; one that loops run over can be
      // shared.
      VELPolyBar2D* bar = FindOrAddBar(iVertices[i], iVertices[i + 1], false, reversed);
      AppendWireUse(wire, NewUse(bar, reversed));
    }
    oWire = wire;
  } catch (const std::bad_alloc&) {
    // As in AddLoop, bars made on the way stay.
    if (wire) AbandonWire(wire);
    return E_OUTOFMEMORY;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddWire(oWire); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::AddWire(std::span<const VELPolyDirectedBar2D> iBars, VELPolyWire2D*& oWire) {
  oWire = nullptr;
  if (const HRESULT check = CheckOwnedAll(iBars, [](const VELPolyDirectedBar2D& d) { return d.Bar; }); FAILED(check)) {
    return check;
  }
  if (iBars.empty() || !IsChained(iBars, false)) return E_INVALIDARG;
  try {
    oWire = NewWire(iBars);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Notify([&](VELPolyPolygonObserver2D& o) { o.ReactToAddWire(oWire); });
  return S_OK;
}

HRESULT VELPolyPolygon2D::RemoveWire(VELPolyWire2D* iWire) {
  if (!iWire) return E_POINTER;
  if (!Owns(iWire)) return E_INVALIDARG;
  Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveWire(iWire); });
  // The bars under the wire stay in the polygon, even if nothing else uses them.
  DestroyWire(iWire);
  return S_OK;
}

// ---- whole polygon --------------------------------------------------------------------------

void VELPolyPolygon2D::NotifyRemovalOfAllBars() const {
  // Goes from the users to what they use, and nothing is destroyed until all have been told, so a
  // callback can still follow links between cells.
  for (VELPolyFace2D* face = m_Faces.GetFirst(); face; face = face->m_Next) {
    Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveFace(face); });
  }
  for (VELPolyWire2D* wire = m_Wires.GetFirst(); wire; wire = wire->m_Next) {
    Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveWire(wire); });
  }
  for (VELPolyLoop2D* loop = m_Loops.GetFirst(); loop; loop = loop->m_Next) {
    Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveLoop(loop); });
  }
  for (VELPolyBar2D* bar = m_Bars.GetFirst(); bar; bar = bar->m_Next) {
    Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveBar(bar); });
  }
}

void VELPolyPolygon2D::Clear() {
  if (HasObservers()) {
    NotifyRemovalOfAllBars();
    for (VELPolyVertex2D* vertex = m_Vertices.GetFirst(); vertex; vertex = vertex->m_Next) {
      Notify([&](VELPolyPolygonObserver2D& o) { o.PrepareToRemoveVertex(vertex); });
    }
  }
  // The pools are emptied as a whole, so no link is undone one by one; the index table and the
  // counters have to be reset along with them.
  m_Vertices.Reset();
  m_Bars.Reset();
  m_Loops.Reset();
  m_Faces.Reset();
  m_Wires.Reset();
  m_Uses.Reset();
  m_VertexByIndex.clear();
  // Numbering starts at 0 again, so an index kept from before the call may later name another
  // cell.
  m_NextBarIndex = m_NextLoopIndex = m_NextFaceIndex = m_NextWireIndex = 0;
  m_NbVertices = m_NbBars = m_NbLoops = m_NbFaces = m_NbHoleFaces = m_NbWires = 0;
}

void VELPolyPolygon2D::RemoveAllBars() {
  if (HasObservers()) NotifyRemovalOfAllBars();
  // Every use belongs to a loop (a ring of m_NbUses) or a wire (an open chain); the bars they
  // point to go too, so nothing is detached one by one.
  for (VELPolyLoop2D* loop = m_Loops.GetFirst(); loop; loop = loop->m_Next) {
    // The uses are freed while the loops and wires still exist, since they are reached through
    // them.
    VELPolyBarUse2D* use = loop->m_FirstUse;
    for (int i = 0; i < loop->m_NbUses; ++i) {
      VELPolyBarUse2D* next = use->m_Next;
      m_Uses.Free(use);
      use = next;
    }
  }
  for (VELPolyWire2D* wire = m_Wires.GetFirst(); wire; wire = wire->m_Next) {
    for (VELPolyBarUse2D* use = wire->m_FirstUse; use;) {
      VELPolyBarUse2D* next = use->m_Next;
      m_Uses.Free(use);
      use = next;
    }
  }
  m_Faces.DestroyAll();
  m_Wires.DestroyAll();
  m_Loops.DestroyAll();
  m_Bars.DestroyAll();
  for (VELPolyVertex2D* vertex = m_Vertices.GetFirst(); vertex; vertex = vertex->m_Next) vertex->m_FirstBar = nullptr;
  // m_NbVertices stays because the vertices do. The next-index counters are left alone as well, so
  // bars made later carry on the numbering, unlike after Clear.
  m_NbBars = m_NbLoops = m_NbFaces = m_NbHoleFaces = m_NbWires = 0;
}

HRESULT VELPolyPolygon2D::RegisterObserver(VELPolyPolygonObserver2D* iObserver) {
  if (!iObserver) return E_POINTER;
  // Refusing a second registration keeps an observer from being told twice of the same edit.
  if (std::find(m_Observers.begin(), m_Observers.end(), iObserver) != m_Observers.end()) return E_INVALIDARG;
  try {
    m_Observers.push_back(iObserver);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT VELPolyPolygon2D::UnregisterObserver(VELPolyPolygonObserver2D* iObserver) {
  const auto found = std::find(m_Observers.begin(), m_Observers.end(), iObserver);
  // S_FALSE is a success code, so FAILED does not catch it. A null pointer ends here too, since
  // none can be registered.
  if (found == m_Observers.end()) return S_FALSE;
  m_Observers.erase(found);
  return S_OK;
}

void VELPolyPolygon2D::Reserve(int iNbVertices, int iNbBars) {
  if (iNbVertices > 0) {
    // Reserving a vector takes a total, so the slots in use are added. A count of zero or less is
    // ignored. Lack of memory leaves here as an exception, which the caller must handle.
    m_VertexByIndex.reserve(m_VertexByIndex.size() + static_cast<std::size_t>(iNbVertices));
    m_Vertices.Reserve(static_cast<std::size_t>(iNbVertices));
  }
  if (iNbBars > 0) {
    m_Bars.Reserve(static_cast<std::size_t>(iNbBars));
    m_Uses.Reserve(static_cast<std::size_t>(iNbBars));
  }
}
