#pragma once
/// Observers of a VELPolyPolygon2D's edits.
///
/// Register an observer on a polygon with `VELPolyPolygon2D::RegisterObserver`; from then on
/// every edit that the polygon makes (by its own editing operations, and so by every operator
/// that edits it: builders, copy, Boolean and overlay engines, offsets, triangulation) calls the
/// matching callbacks of every registered observer, in registration order. "Prepare" callbacks
/// run before the change, while the cells are still as they were; "React" callbacks run after
/// it. Each editing operation of VELPolyPolygon2D lists, in its comment, the exact callbacks it
/// makes and their order.
///
/// Contract for implementers:
/// - The default of every callback does nothing and returns S_OK. The polygon ignores the
///   returned value: an edit always goes ahead (return S_OK).
/// - A callback must not edit the polygon it observes, nor register or unregister observers on
///   it; it may read the polygon and the cells it is given.
/// - A callback must not throw: the polygon does not catch, and an exception leaving a callback
///   leaves the edit half done. An observer that may run out of memory catches it itself.
/// - The polygon does not own its observers: unregister an observer before destroying it, or
///   destroy the polygon first.
/// - Callbacks run on the thread that edits the polygon. An observer shared by polygons edited
///   on several threads guards its own state.
#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyCells2D.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyPolygonObserver2D {
public:
  virtual ~VELPolyPolygonObserver2D() = default;

  /// A vertex was added (AddVertex).
  virtual HRESULT ReactToAddVertex(VELPolyVertex2D* iVertex) { return S_OK; }
  /// The vertex is about to be destroyed (RemoveVertex, Clear; not for the vertex a merge removes,
  /// which is told by PrepareToMergeVertices).
  virtual HRESULT PrepareToRemoveVertex(VELPolyVertex2D* iVertex) { return S_OK; }
  /// The vertex was moved from iPreviousPosition (SetVertexPosition).
  virtual HRESULT ReactToSetVertexPosition(VELPolyVertex2D* iVertex, const VELMathPoint2D& iPreviousPosition) {
    return S_OK;
  }
  /// A bar was added (AddBar, and the bars that AddLoop, AddFace and AddWire create).
  virtual HRESULT ReactToAddBar(VELPolyBar2D* iBar) { return S_OK; }
  /// The bar is about to be destroyed (RemoveBar, RemoveVertex, MergeVertices, Clear).
  virtual HRESULT PrepareToRemoveBar(VELPolyBar2D* iBar) { return S_OK; }
  /// A loop was added (AddLoop and AddFace from vertices).
  virtual HRESULT ReactToAddLoop(VELPolyLoop2D* iLoop) { return S_OK; }
  /// The loop is about to be destroyed (RemoveLoop, FaceRemoveLoop, RemoveFace, and the loops
  /// that lose a bar in RemoveBar, RemoveVertex or MergeVertices).
  virtual HRESULT PrepareToRemoveLoop(VELPolyLoop2D* iLoop) { return S_OK; }
  /// A face was added (AddFace).
  virtual HRESULT ReactToAddFace(VELPolyFace2D* iFace) { return S_OK; }
  /// The face is about to be destroyed (RemoveFace, Clear).
  virtual HRESULT PrepareToRemoveFace(VELPolyFace2D* iFace) { return S_OK; }
  /// A wire was added (AddWire).
  virtual HRESULT ReactToAddWire(VELPolyWire2D* iWire) { return S_OK; }
  /// The wire is about to be destroyed (RemoveWire, and the wires that lose a bar).
  virtual HRESULT PrepareToRemoveWire(VELPolyWire2D* iWire) { return S_OK; }
  /// iRemoved is about to be merged into iKept (MergeVertices): the bars of iRemoved are moved to
  /// iKept, then iRemoved is destroyed.
  virtual HRESULT PrepareToMergeVertices(VELPolyVertex2D* iKept, VELPolyVertex2D* iRemoved) { return S_OK; }
  /// iBar is about to be split at iNewVertex (SplitBar); iNewVertex already exists.
  virtual HRESULT PrepareToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex) { return S_OK; }
  /// iBar was split at iNewVertex: iBar now runs from its start to iNewVertex and iNewBar from
  /// iNewVertex to the former end of iBar (SplitBar).
  virtual HRESULT ReactToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex, VELPolyBar2D* iNewBar) {
    return S_OK;
  }
  /// iRemoved, which joins the same two vertices as iKept, is about to be merged into iKept: its
  /// uses move to iKept, then it is destroyed (MergeBars, and MergeVertices for the bars that
  /// the merge makes parallel).
  virtual HRESULT PrepareToMergeBars(VELPolyBar2D* iKept, VELPolyBar2D* iRemoved) { return S_OK; }
  /// iLoop was added to iFace as its last loop (FaceAddLoop, AddInnerLoop, and AddFace for the
  /// outer loop).
  virtual HRESULT ReactToFaceAddLoop(VELPolyFace2D* iFace, VELPolyLoop2D* iLoop) { return S_OK; }
};

/// Observer told by the operators that intersect bars (the Boolean and overlay engines) of every
/// crossing they make: iBarA and iBarB (bars of the result polygon) meet at iNewVertex, a vertex
/// created for the crossing. Told before the bars are split at iNewVertex. The same contract as
/// VELPolyPolygonObserver2D applies.
class VELPolyPolygonSplitBarsObserver2D {
public:
  virtual ~VELPolyPolygonSplitBarsObserver2D() = default;
  virtual HRESULT ReactToSplitBars(VELPolyBar2D* iBarA, VELPolyBar2D* iBarB, VELPolyVertex2D* iNewVertex) {
    return S_OK;
  }
};
