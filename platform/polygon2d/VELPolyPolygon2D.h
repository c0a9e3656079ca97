#pragma once
/// VELPolyPolygon2D: a planar cell complex of vertices, bars, loops, faces and wires (see
/// VELPolyCells2D.h for the cells), with observers told of every edit.
///
/// Identity and order:
/// - Cells are allocated in chunks: a cell keeps its address while it lives (until it is removed,
///   `Clear` is called or the polygon is destroyed). Each kind of cell is numbered 0, 1, 2 ... in
///   creation order; an index is never reused, so a removed vertex's index never names another
///   vertex (maps keyed by index stay valid). `Clear` restarts every numbering at 0.
/// - Iterators (VELPolyPolygonIterators2D.h) walk the cells of one kind in creation order, which
///   is ascending index order: each cell once, in a fixed order.
/// - `GetMaxVertexIndex` is one past the largest vertex index given out since construction or the
///   last `Clear` (0 for a polygon that never held a vertex): every live vertex index is below it,
///   so a table of that size indexed by vertex index holds every vertex.
///
/// Orientation value (`GetOrientation`, `SetOrientation`): 0 unknown (the value of a new
/// polygon), 1 outer loops counter-clockwise and inner loops clockwise, 2 the reverse. It is a
/// label that operators read and write; the polygon never checks nor changes its loops for it.
///
/// Editing: every operation returns S_OK on success and changes nothing on a failure caused by
/// its arguments: E_POINTER for a null cell, E_INVALIDARG for a cell of another polygon, a non-
/// finite coordinate, or arguments that break the operation's precondition. E_OUTOFMEMORY
/// reports an allocation failure: the loop or wire being built is then dropped again (bars that
/// it had created stay, as told), so the polygon stays a valid complex. Each operation
/// lists the observer callbacks it makes, in order; "Prepare" callbacks run top-down: first for
/// the cell the call names, then for each cell destroyed with it, each while still intact.
///
/// Failure seams (testing/FailureInjection.h): "VELPolyPolygon2D::AddVertex", "::AddLoop" (the
/// form from vertices, so AddFace from vertices and AddFaceOfNewBars too), "::AddFace" (from a
/// loop), "::FaceAddLoop"
/// fail with E_OUTOFMEMORY and "::GetVertexPosition" with E_INVALIDARG, before any change.
///
/// Thread-safety: const operations (counts, getters, iteration, the Poly:: readers) may run on
/// any number of threads at once while nobody edits the polygon; edits need exclusive access.
#include <span>
#include <vector>

#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyCellArena2D.h"
#include "polygon2d/VELPolyCells2D.h"
#include "polygon2d/VELPolyPolygonObserver2D.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyPolygon2D {
public:
  /// Values of the orientation label.
  enum Orientation : int { eUnknownOrientation = 0, eCounterClockwise = 1, eClockwise = 2 };

  VELPolyPolygon2D();
  ~VELPolyPolygon2D();
  VELPolyPolygon2D(const VELPolyPolygon2D&) = delete;             // copy with VELPolyCopyOper2D
  VELPolyPolygon2D& operator=(const VELPolyPolygon2D&) = delete;

  int GetOrientation() const { return m_Orientation; }
  /// Stores the label (any int; 0, 1 and 2 have the meanings above).
  void SetOrientation(int iOrientation) { m_Orientation = iOrientation; }

  // ---- counts and lookup -------------------------------------------------------------------
  int GetNbVertices() const { return m_NbVertices; }
  int GetNbBars() const { return m_NbBars; }
  /// Every loop, those in faces and those in no face.
  int GetNbLoops() const { return m_NbLoops; }
  /// iFlag 1: faces that are not hole faces; 0 (or any other value): all faces.
  int GetNbFaces(int iFlag = 0) const { return iFlag == 1 ? m_NbFaces - m_NbHoleFaces : m_NbFaces; }
  int GetNbWires() const { return m_NbWires; }
  /// The count that sizes spatial partitions for this polygon: its number of vertices.
  int GetSize() const { return m_NbVertices; }
  /// True when the polygon holds no cell.
  bool IsEmpty() const { return m_NbVertices == 0; }
  /// One past the largest vertex index given out (see the class comment).
  Poly::Index GetMaxVertexIndex() const { return static_cast<Poly::Index>(m_VertexByIndex.size()); }
  /// The live vertex of that index, or null (removed, or out of range).
  VELPolyVertex2D* GetVertex(Poly::Index iIndex) const;
  /// A bar joining the two vertices in either direction (the first around iA), or null.
  VELPolyBar2D* FindBar(const VELPolyVertex2D* iA, const VELPolyVertex2D* iB) const;
  HRESULT GetVertexPosition(const VELPolyVertex2D* iVertex, VELMathPoint2D& oPosition) const;

  // ---- vertices ------------------------------------------------------------------------------
  /// Adds an isolated vertex at iPosition. Callbacks: ReactToAddVertex.
  HRESULT AddVertex(const VELMathPoint2D& iPosition, VELPolyVertex2D*& oVertex);
  /// Moves the vertex (its bars follow). Callbacks: ReactToSetVertexPosition(vertex, previous).
  HRESULT SetVertexPosition(VELPolyVertex2D* ioVertex, const VELMathPoint2D& iPosition);
  /// Removes the vertex with every bar it ends (each removed as RemoveBar does).
  /// Callbacks: PrepareToRemoveVertex, then the RemoveBar callbacks of each bar around it.
  HRESULT RemoveVertex(VELPolyVertex2D* iVertex);
  /// Removes every vertex that ends no bar, in creation order: the bulk form of RemoveVertex on
  /// each of them. Callbacks: PrepareToRemoveVertex for each, in that order. Cost: one step
  /// per vertex.
  void RemoveIsolatedVertices();
  /// Merges iRemoved into ioKept (ioKept keeps its position):
  /// 1. PrepareToMergeVertices(ioKept, iRemoved);
  /// 2. every bar joining the two collapses: PrepareToRemoveBar(bar); its uses leave their loops
  ///    and wires, which get one bar fewer; a loop or a wire left without bar is destroyed
  ///    (PrepareToRemoveLoop / PrepareToRemoveWire); the bar is destroyed;
  /// 3. the other bars of iRemoved now end at ioKept, in their order around iRemoved;
  /// 4. each of them that now joins the same two vertices as a bar already at ioKept is merged
  ///    into that bar as MergeBars does (PrepareToMergeBars(bar already there, moved bar));
  /// 5. iRemoved is destroyed (no PrepareToRemoveVertex).
  /// Precondition: two distinct vertices of this polygon.
  HRESULT MergeVertices(VELPolyVertex2D* ioKept, VELPolyVertex2D* iRemoved);

  // ---- bars ----------------------------------------------------------------------------------
  /// Adds a bar from iStart to iEnd (distinct vertices of this polygon), used by no loop; a bar
  /// already joining them is not looked at. Callbacks: ReactToAddBar.
  HRESULT AddBar(VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, VELPolyBar2D*& oBar);
  /// Removes the bar; every loop and every wire that uses it is destroyed with it (their other
  /// bars and the vertices stay). Callbacks: PrepareToRemoveBar, then PrepareToRemoveLoop for
  /// each loop and PrepareToRemoveWire for each wire that uses the bar, in the bar's use order.
  HRESULT RemoveBar(VELPolyBar2D* iBar);
  /// Splits ioBar (S to E) at iVertex (a vertex of this polygon other than S and E, usually a new
  /// one lying on the bar): ioBar becomes S to iVertex and the new bar oNewBar runs iVertex to E.
  /// Every use follows: a forward use becomes (ioBar, oNewBar), a reversed use (oNewBar reversed,
  /// ioBar reversed), in place in its loop or wire. The position of iVertex is not checked.
  /// Callbacks: PrepareToSplitBar(ioBar, iVertex), then ReactToSplitBar(ioBar, iVertex, oNewBar)
  /// (no ReactToAddBar for oNewBar).
  HRESULT SplitBar(VELPolyBar2D* ioBar, VELPolyVertex2D* iVertex, VELPolyBar2D*& oNewBar);
  /// Merges iRemoved into ioKept; both join the same two vertices, in either direction. The uses
  /// of iRemoved become uses of ioKept in the same direction along their loop or wire, then
  /// iRemoved is destroyed. Callbacks: PrepareToMergeBars(ioKept, iRemoved) (no
  /// PrepareToRemoveBar).
  HRESULT MergeBars(VELPolyBar2D* ioKept, VELPolyBar2D* iRemoved);

  // ---- loops ---------------------------------------------------------------------------------
  /// Adds a loop through the vertices in order (at least 3; two consecutive vertices, the last
  /// and the first included, must differ; a vertex may come back later in the list). Between two
  /// consecutive vertices the loop uses a bar already joining them (either direction) that no
  /// loop uses yet in that direction, the first such around the first vertex; otherwise it
  /// creates one. The loop is in no face. Callbacks: ReactToAddBar for each created bar, in loop
  /// order, then ReactToAddLoop.
  HRESULT AddLoop(const std::vector<VELPolyVertex2D*>& iVertices, VELPolyLoop2D*& oLoop);
  /// Adds a loop of the given directed bars (at least 2), which must chain: each one's end
  /// vertex is the next one's start vertex, the last one's end the first one's start.
  /// Callbacks: ReactToAddLoop.
  HRESULT AddLoop(std::span<const VELPolyDirectedBar2D> iBars, VELPolyLoop2D*& oLoop);
  /// Adds a loop of the bars in order, each taken in the direction that chains: the first bar is
  /// taken forward unless only its start vertex is shared with the second bar. Callbacks:
  /// ReactToAddLoop.
  HRESULT AddLoopFromBars(const std::vector<VELPolyBar2D*>& iBars, VELPolyLoop2D*& oLoop);
  /// Removes the loop (from its face too; the face stays, even without loops); its bars and
  /// vertices stay. Callbacks: PrepareToRemoveLoop.
  HRESULT RemoveLoop(VELPolyLoop2D* iLoop);
  /// Reverses the loop in place: same first vertex, the others in reverse order, every use's
  /// direction flipped. No bar or vertex changes; no callback.
  HRESULT ReverseLoop(VELPolyLoop2D* ioLoop);

  // ---- faces ---------------------------------------------------------------------------------
  /// Adds a face whose outer loop is iOuterLoop (a loop in no face), or a face without loop when
  /// iOuterLoop is null. The face is not a hole and has layer 0. Callbacks: ReactToAddFace, then
  /// ReactToFaceAddLoop when a loop is given.
  HRESULT AddFace(VELPolyLoop2D* iOuterLoop, VELPolyFace2D*& oFace);
  /// AddLoop(iVertices) then AddFace of that loop, with their callbacks.
  HRESULT AddFace(const std::vector<VELPolyVertex2D*>& iVertices, VELPolyFace2D*& oFace);
  /// Adds a face with all its loops at once, each loop on bars made for it: the bulk form of
  /// AddLoop (from vertices) then AddFace for the first loop and FaceAddLoop for the others,
  /// for loops between whose consecutive vertices no bar exists yet (a builder's result). The
  /// loops' vertices follow one another in iVertices, iLoopSizes gives their counts in order
  /// (the outer loop first). Each loop must have at least 3 vertices, two consecutive ones (the
  /// last and the first included) distinct. Between every two consecutive vertices a new bar is
  /// made, used forward: a bar already joining them is not looked at (AddLoop would take it).
  /// Callbacks, loop by loop: ReactToAddBar for each bar in loop order, ReactToAddLoop, then
  /// for the first loop ReactToAddFace, and ReactToFaceAddLoop: the order of the single calls.
  /// E_POINTER for a null vertex, E_INVALIDARG for a vertex of another polygon, no loop, a
  /// short loop, repeated consecutive vertices or counts that do not add up to the vertices
  /// given (nothing made); shares the failure seam "::AddLoop". On E_OUTOFMEMORY the loop
  /// being built is dropped (its bars stay, as told); the loops made before it stay (in the face
  /// once it is made). Cost: one step per vertex, without the search for a bar to take.
  HRESULT AddFaceOfNewBars(std::span<VELPolyVertex2D* const> iVertices, std::span<const int> iLoopSizes,
                           VELPolyFace2D*& oFace);
  /// Appends iLoop (a loop in no face) to the face's loops: the outer loop when the face has
  /// none, an inner loop otherwise. Callbacks: ReactToFaceAddLoop.
  HRESULT FaceAddLoop(VELPolyFace2D* ioFace, VELPolyLoop2D* iLoop);
  /// The same as FaceAddLoop.
  HRESULT AddInnerLoop(VELPolyFace2D* ioFace, VELPolyLoop2D* iLoop) { return FaceAddLoop(ioFace, iLoop); }
  /// Removes iLoop, a loop of ioFace, from the face and destroys it (its bars and vertices stay;
  /// the next loop becomes the outer one when iLoop was). Callbacks: PrepareToRemoveLoop.
  HRESULT FaceRemoveLoop(VELPolyFace2D* ioFace, VELPolyLoop2D* iLoop);
  /// Removes the face and its loops (their bars and vertices stay). Callbacks:
  /// PrepareToRemoveFace, then PrepareToRemoveLoop for each of its loops in order.
  HRESULT RemoveFace(VELPolyFace2D* iFace);
  /// Marks the face as a hole face or not. No callback.
  HRESULT SetHoleFace(VELPolyFace2D* ioFace, bool iIsHole);
  bool IsHoleFace(const VELPolyFace2D* iFace) const { return iFace && iFace->IsHole(); }
  /// Sets the face's layer (any int). No callback.
  HRESULT SetFaceLayer(VELPolyFace2D* ioFace, int iLayer);
  int GetFaceLayer(const VELPolyFace2D* iFace) const { return iFace ? iFace->GetLayer() : 0; }

  // ---- wires ---------------------------------------------------------------------------------
  /// Adds a wire through the vertices in order (at least 2, consecutive ones distinct), with the
  /// bar rule of AddLoop (a bar no wire uses yet in that direction is reused). Callbacks:
  /// ReactToAddBar for each created bar, then ReactToAddWire.
  HRESULT AddWire(const std::vector<VELPolyVertex2D*>& iVertices, VELPolyWire2D*& oWire);
  /// Adds a wire of the given directed bars (at least 1), which must chain. Callbacks:
  /// ReactToAddWire.
  HRESULT AddWire(std::span<const VELPolyDirectedBar2D> iBars, VELPolyWire2D*& oWire);
  /// Removes the wire; its bars and vertices stay. Callbacks: PrepareToRemoveWire.
  HRESULT RemoveWire(VELPolyWire2D* iWire);

  /// Removes every cell. The orientation label and the observers stay; numbering restarts at 0.
  /// Callbacks (only when observers are registered): PrepareToRemoveFace for every face, then
  /// PrepareToRemoveWire for every wire, PrepareToRemoveLoop for every loop, PrepareToRemoveBar
  /// for every bar and PrepareToRemoveVertex for every vertex, each kind in creation order.
  void Clear();

  /// Removes every face, wire, loop and bar at once, keeping the vertices (now isolated, with
  /// their indices) and the storage of the removed cells for the cells made next: the bulk form
  /// of removing each bar, without walking each vertex's bars. Bar, loop, face and wire indices
  /// go on from where they were (never reused). Callbacks (only when observers are registered):
  /// PrepareToRemoveFace for every face, then PrepareToRemoveWire for every wire,
  /// PrepareToRemoveLoop for every loop and PrepareToRemoveBar for every bar, each kind in
  /// creation order. Cost: one step per removed cell and per vertex.
  void RemoveAllBars();

  // ---- observers -----------------------------------------------------------------------------
  /// Registers an observer (not owned); registering one twice is refused (E_INVALIDARG).
  HRESULT RegisterObserver(VELPolyPolygonObserver2D* iObserver);
  /// Unregisters it; S_FALSE when it was not registered.
  HRESULT UnregisterObserver(VELPolyPolygonObserver2D* iObserver);
  const std::vector<VELPolyPolygonObserver2D*>& GetObservers() const { return m_Observers; }

  /// Reserves room for that many more vertices and bars (a hint for large builds).
  void Reserve(int iNbVertices, int iNbBars);

private:
  friend struct VELPolyPolygon2DAccess;

  bool Owns(const VELPolyVertex2D* iVertex) const { return iVertex && iVertex->m_Polygon == this; }
  bool Owns(const VELPolyBar2D* iBar) const { return iBar && iBar->m_Polygon == this; }
  bool Owns(const VELPolyLoop2D* iLoop) const { return iLoop && iLoop->m_Polygon == this; }
  bool Owns(const VELPolyFace2D* iFace) const { return iFace && iFace->m_Polygon == this; }
  bool Owns(const VELPolyWire2D* iWire) const { return iWire && iWire->m_Polygon == this; }

  VELPolyBar2D* NewBar(VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd);
  VELPolyBar2D* FindReusableBar(VELPolyVertex2D* iFrom, VELPolyVertex2D* iTo, bool iForLoop, bool& oReversed) const;
  VELPolyBarUse2D* NewUse(VELPolyBar2D* iBar, bool iReversed);
  void AttachUseToBar(VELPolyBarUse2D* ioUse);
  void DetachUseFromBar(VELPolyBarUse2D* ioUse);
  VELPolyBar2D* FindOrAddBar(VELPolyVertex2D* iFrom, VELPolyVertex2D* iTo, bool iForLoop, bool& oReversed);
  VELPolyLoop2D* NewEmptyLoop();
  VELPolyFace2D* NewFace();
  void LinkLoopToFace(VELPolyFace2D* ioFace, VELPolyLoop2D* ioLoop);
  VELPolyWire2D* NewEmptyWire();
  void AppendLoopUse(VELPolyLoop2D* ioLoop, VELPolyBarUse2D* ioUse, VELPolyBarUse2D*& ioLast);
  void CloseLoop(VELPolyLoop2D* ioLoop, VELPolyBarUse2D* iLast);
  void AppendWireUse(VELPolyWire2D* ioWire, VELPolyBarUse2D* ioUse);
  VELPolyLoop2D* NewLoop(std::span<const VELPolyDirectedBar2D> iBars);
  VELPolyWire2D* NewWire(std::span<const VELPolyDirectedBar2D> iBars);
  /// E_POINTER when a cell that iCellOf picks from an item of iItems is null, else E_INVALIDARG
  /// when one is not of this polygon, else S_OK; the first failing item decides.
  template <class Items, class CellOf>
  HRESULT CheckOwnedAll(const Items& iItems, CellOf iCellOf) const {
    for (const auto& item : iItems) {
      const auto* cell = iCellOf(item);
      if (!cell) return E_POINTER;
      if (!Owns(cell)) return E_INVALIDARG;
    }
    return S_OK;
  }
  void AttachBarToVertex(VELPolyBar2D* ioBar, int iSide);
  void DetachBarFromVertex(VELPolyBar2D* ioBar, int iSide);
  void FreeOpenUseChain(VELPolyBarUse2D* iFirst);
  void DestroyLoop(VELPolyLoop2D* iLoop);
  void AbandonLoop(VELPolyLoop2D* iLoop);
  void AbandonWire(VELPolyWire2D* iWire);
  void DestroyWire(VELPolyWire2D* iWire);
  void DestroyBar(VELPolyBar2D* iBar);
  void UnlinkLoopFromFace(VELPolyLoop2D* ioLoop);
  void DropUse(VELPolyBarUse2D* iUse);
  void RemoveBarImpl(VELPolyBar2D* iBar);
  void MergeBarsImpl(VELPolyBar2D* ioKept, VELPolyBar2D* iRemoved);
  bool HasObservers() const { return !m_Observers.empty(); }
  /// Tells the observers that every face, wire, loop and bar is about to go (in that order).
  void NotifyRemovalOfAllBars() const;
  template <class F>
  void Notify(F&& iCall) const {
    for (VELPolyPolygonObserver2D* observer : m_Observers) iCall(*observer);
  }

  VELPolyCellList2D<VELPolyVertex2D> m_Vertices;
  VELPolyCellList2D<VELPolyBar2D> m_Bars;
  VELPolyCellList2D<VELPolyLoop2D> m_Loops;
  VELPolyCellList2D<VELPolyFace2D> m_Faces;
  VELPolyCellList2D<VELPolyWire2D> m_Wires;
  VELPolyCellArena2D<VELPolyBarUse2D> m_Uses;
  std::vector<VELPolyVertex2D*> m_VertexByIndex;
  std::vector<VELPolyPolygonObserver2D*> m_Observers;
  Poly::Index m_NextBarIndex = 0;
  Poly::Index m_NextLoopIndex = 0;
  Poly::Index m_NextFaceIndex = 0;
  Poly::Index m_NextWireIndex = 0;
  int m_NbVertices = 0;
  int m_NbBars = 0;
  int m_NbLoops = 0;
  int m_NbFaces = 0;
  int m_NbHoleFaces = 0;
  int m_NbWires = 0;
  int m_Orientation = eUnknownOrientation;
};

/// Read-only helpers on cells and polygons (the host's Poly:: functions).
namespace Poly {

inline const VELMathPoint2D& Position(const VELPolyVertex2D* iVertex) { return iVertex->GetPosition(); }
inline const VELMathPoint2D& Position(const VELPolyVertex2D& iVertex) { return iVertex.GetPosition(); }
inline Index GetIndex(const VELPolyVertex2D* iVertex) { return iVertex->GetIndex(); }
inline Index GetIndex(const VELPolyBar2D* iBar) { return iBar->GetIndex(); }
inline Index GetIndex(const VELPolyLoop2D* iLoop) { return iLoop->GetIndex(); }
inline Index GetIndex(const VELPolyFace2D* iFace) { return iFace->GetIndex(); }
inline Index GetIndex(const VELPolyWire2D* iWire) { return iWire->GetIndex(); }
inline VELPolyVertex2D* StartVertex(const VELPolyBar2D* iBar) { return iBar->GetStartVertex(); }
inline VELPolyVertex2D* EndVertex(const VELPolyBar2D* iBar) { return iBar->GetEndVertex(); }
inline void SetAttribute(VELPolyVertex2D* ioVertex, void* iAttribute) { ioVertex->SetAttribute(iAttribute); }
inline void* GetAttribute(const VELPolyVertex2D* iVertex) { return iVertex->GetAttribute(); }

/// The signed area of the loop (positive when counter-clockwise), in double
/// precision (coordinates taken relative to the loop's first vertex). A measure, not a
/// predicate: use VELPolyExactArithmetic::SignOfArea to decide an orientation.
double GetSignedArea(const VELPolyLoop2D& iLoop);
/// The non-negative area of the face's region: |outer loop| minus the |inner loops|, clamped at
/// 0; 0 for a face without loop. Hole faces measure their region too.
double GetArea(const VELPolyFace2D& iFace);
inline double GetArea(const VELPolyFace2D* iFace) { return iFace ? GetArea(*iFace) : 0.0; }
/// The sum of GetArea over the faces that are not hole faces.
double GetArea(const VELPolyPolygon2D& iPolygon);

/// The box of every vertex of the polygon (isolated and wire vertices included); an empty box
/// for a polygon without vertex. Returns S_OK (E_FAIL and an empty box from the failure seam
/// "Poly::ComputeBoundingBox", which VELPolyGetBoundingBox shares).
HRESULT ComputeBoundingBox(const VELPolyPolygon2D& iPolygon, VELMathBox2D& oBox);
/// The box of the face's loops' vertices (empty for a face without loop). Returns S_OK, or
/// E_POINTER for a null face.
HRESULT ComputeBoundingBox(const VELPolyFace2D* iFace, VELMathBox2D& oBox);
HRESULT ComputeBoundingBox(const VELPolyLoop2D* iLoop, VELMathBox2D& oBox);

}  // namespace Poly

/// The box of every vertex of the polygon, as Poly::ComputeBoundingBox (the name the callers
/// use on their failure lines). Returns S_OK; an empty box for a polygon without vertex.
HRESULT VELPolyGetBoundingBox(const VELPolyPolygon2D& iPolygon, VELMathBox2D& oBox);

/// True when the bar bounds the polygon's fill: exactly one of its loop uses belongs to a face
/// that is not a hole face (the other side is outside, a hole face, or nothing). A bar between
/// two filled faces, a bar of wires only, or a free bar is not a boundary bar. False for null.
bool VELPolyIsBoundaryBar(const VELPolyBar2D* iBar);
