#pragma once
/// The 2D Boolean and overlay operator: unites, intersects, subtracts and overlays polygons
/// exactly, inside the polygon given to `Set`.
///
/// How it works
/// - `Set(target, operand, splitObserver)` names the target polygon. The target's own faces
///   that are not hole faces become faces of that operand (callers pass 0), its other bars
///   (wires, hole faces' own bars, free bars) free bars of it, and the result is built in the
///   target: the operator's cells ARE the target's cells. `AddVertex` and `AddBar` (and `AddOperand`) add
///   vertices and bars to the target for an operand. So a vertex of an operand is a vertex of
///   the result (same object, same position) for as long as it lies on the result.
/// - `Run(op)` computes the exact arrangement of all operand bars, then replays it onto the
///   target in this order (each edit tells the target's observers, see VELPolyPolygon2D.h):
///   1. the target's faces, loops and wires are removed (their bars and vertices stay);
///   2. a vertex is added at every crossing of bars that is not an operand vertex, and the
///      split-bars observer is told (bar A, bar B, new vertex) with the two lowest-indexed
///      operand bars through it (A = the first fed), before any bar is split;
///   3. operand vertices at the same exact point are merged into the first fed one
///      (PrepareToMergeVertices(kept, removed));
///   4. every operand bar is split, from its start to its end, at every vertex lying inside it
///      (PrepareToSplitBar, ReactToSplitBar: the bar keeps the piece at its start, the new bar
///      continues towards its end);
///   5. pieces of different bars on the same segment are merged into the piece of the first fed
///      bar (PrepareToMergeBars(kept, removed));
///   6. pieces that do not bound the result are removed (PrepareToRemoveBar), then vertices
///      left without bar (PrepareToRemoveVertex);
///   7. loops and faces are built from the remaining bars; each result face is handed to the
///      classification observer of `Run` (inside operand 0, inside operand 1).
///   Within each step the order depends only on the input, never on how the arrangement was
///   swept: vertices by rank (operand vertices by their feeding order, then crossing vertices by
///   their two bars and their position), edges by the ranks of their ends, faces and loops by
///   their lowest directed edge (each loop starts there). The same input thus gives the same
///   cells in the same order, with or without the Bentley-Ottmann request.
///   Crossing vertices are computed exactly and rounded to double once; the rounded result is
///   checked exactly (no two vertices merged, no two bars crossing); a failed check fails `Run`.
/// - Fill: a face of an operand is read even-odd (its loops' orientations do not matter); a
///   point is inside an operand when it is inside at least one of the operand's faces, so that
///   overlapping faces of one operand merge (`SetMergeOverlappingFaces(false)` reads the whole
///   operand even-odd instead). Faces are told apart by `BeginFace` (AddOperand and the target
///   do it for each face); bars fed with flag 1 and no `BeginFace` form one face. Bars fed with
///   flag 0 bound nothing: they are kept only as cell borders of an overlay (operation 0).
/// - Orientation: `SetOrientation(operand, +1 | -1 | 0)` fixes the orientation of the output,
///   not the fill: with +1 (the default when neither operand has one) outer loops run
///   counter-clockwise and holes clockwise, with -1 the reverse; operand 0's value wins over
///   operand 1's. The target's orientation label becomes 1 or 2 accordingly.
/// - Operations (`BooleanOperation`): 0 the overlay of both operands without Boolean (every
///   cell inside either operand is a face, its border bars kept; also "cleaned in place" for a
///   single operand: crossings become vertices, faces rebuilt); 2 the parts of operand 0 inside
///   operand 1 (each face of operand 0 clipped on its own, faces of operand 0 not merged);
///   3 union; 4 intersection; 5 operand 0 minus operand 1. A Boolean with an empty operand
///   succeeds; an empty result is an empty target.
/// - Backends: the exact engine (VELPolyOverlayEngine2D.h) whenever an observer is registered
///   on the target, a split-bars or classification observer is given, an operand observer or a
///   vertex map was used (`SetExactProvenanceRequired`), the Bentley-Ottmann sweep was
///   requested, wires are kept, a fed bar bounds nothing (flag 0), or the operation is 0 or 2.
///   Otherwise (the stock's unions and differences) the integer backend
///   (VELPolyClipperBoolean2D.h, `RunIntegerBoolean2D`): a valid polygon with the exact engine's
///   faces and holes, up to slivers thinner than its grid step, operand vertices kept where
///   they lie on the result, crossing vertices on the grid (a result it cannot hold to that
///   contract is redone by the exact engine, and told the same way); its result's events are the
///   removal of every fed bar and the addition of the result's cells (no split or merge is
///   told, since nobody listens). `SetExactBackendRequired(true)` puts the exact engine in the
///   integer backend's place there: the same direct build of the target, no provenance.
/// - Options: the exact arithmetic is not consulted: predicates and constructions are exact in
///   every mode, and new vertices are rounded to the nearest double (not snapped to the grid of
///   mode eGrid; a caller that needs grid positions snaps the result). The spatial partition is
///   an acceleration hint, unused (the result never depends on it). The Bentley-Ottmann request
///   chooses one sweep-line pass over all bars; without it each operand is swept into an
///   arrangement of its own and the two are overlaid (the operands' own crossings are found
///   separately, then the crossings between them). Both give the same arrangement and, since
///   the replay's order depends only on the input, the same polygon (tested); their costs are
///   close (the overlay is 1.2 to 1.8 times slower on two 4,000-vertex stars, measured here).
///
/// - Vertex map: after an exact `Run`, `GetVertexOrigin` tells for every result vertex the
///   operand vertices at its point (its own index first, then those merged into it) or the two
///   operand bars whose crossing made it. Indices are the target's `Poly::Index` of vertices and
///   bars as they were fed; a split bar keeps its index on its first piece, so the index of a
///   fed bar names that bar for the caller whatever the replay did to it.
/// - Membership (the overlay of many faces): after an exact `Run`, `GetFaceMembership` lists, for
///   a result face, the fed faces that cover it (numbered 0, 1, ... in feeding order: the
///   target's faces first, then each `BeginFace` / face of `AddOperand`). For operation 0 every
///   result face is one cell of the arrangement, so the list is the same over the whole face.
///   With `SetMergeOverlappingFaces(false)` an operand's faces are read as one: the list then
///   holds the first fed face of each operand covering the result face.
/// - Wires: bars fed with flag 0 are cut at every crossing like the others; `KeepWires(true)`
///   keeps their pieces that border no result face as wires of the target (chains between
///   vertices where they end, branch or meet a face border); by default they are removed.
///
/// Results: `Run` returns S_OK, E_POINTER (no target), E_INVALIDARG (an operation value not
/// listed) or E_FAIL (a second `Run`, the exact library failed, or rounding broke the result;
/// one error line is written). After a failure of the engine the target keeps its own cells and
/// the operands' added cells (nothing was replayed). Additions return E_POINTER for null
/// vertices, E_INVALIDARG for an operand other than 0 or 1, a vertex of another polygon, equal
/// ends or a non-finite position, and E_FAIL before `Set`.
///
/// Thread-safety: one operator per call; operators on different targets run in parallel (the
/// options' arithmetic and partition are only read). Ownership: nothing given is owned.
/// Cost: O((n + k) log n) for n fed bars with k crossings, plus the replay O(n + k).
#include <unordered_map>
#include <vector>

#include "boolean2d/VELPolyOverlayEngine2D.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathTransformation2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyExactArithmetic;
class VELPolySpatialPartition2D;
class VELPolySegmentIntersector2D;

/// Options shared by the Boolean operator and the overlay: exact arithmetic, spatial partition,
/// bar intersector, and the Bentley-Ottmann request.
class VELPolyPolygonOverlayOptions2D {
public:
  /// None of the pointers is owned; each may be null. The bar intersector is not consulted:
  /// the engine intersects bars exactly itself.
  explicit VELPolyPolygonOverlayOptions2D(const VELPolyExactArithmetic* iArithmetic = nullptr,
                                          const VELPolySpatialPartition2D* iPartition = nullptr,
                                          const VELPolySegmentIntersector2D* iIntersector = nullptr)
      : m_Arithmetic(iArithmetic), m_Partition(iPartition), m_Intersector(iIntersector) {}

  const VELPolyExactArithmetic* GetExactArithmetic() const { return m_Arithmetic; }
  void SetSpatialPartition(const VELPolySpatialPartition2D* iPartition) { m_Partition = iPartition; }
  const VELPolySpatialPartition2D* GetSpatialPartition() const { return m_Partition; }
  const VELPolySegmentIntersector2D* GetBarIntersector() const { return m_Intersector; }

  /// Switches the Bentley-Ottmann request on or off, with a value kept for the caller (the
  /// exact sweep needs no tolerance: the value is stored and not used).
  void SetBentleyOttmann(bool iOn, double iValue) {
    m_BentleyOttmann = iOn;
    m_BentleyOttmannValue = iValue;
  }
  /// Requests the sweep over the box (the box is where the operands lie; it bounds nothing).
  void SetBentleyOttmann(const VELMathBox2D& iBox) {
    m_BentleyOttmann = true;
    m_BentleyOttmannBox = iBox;
  }
  bool IsBentleyOttmann() const { return m_BentleyOttmann; }
  double GetBentleyOttmannValue() const { return m_BentleyOttmannValue; }
  const VELMathBox2D& GetBentleyOttmannBox() const { return m_BentleyOttmannBox; }

private:
  const VELPolyExactArithmetic* m_Arithmetic = nullptr;
  const VELPolySpatialPartition2D* m_Partition = nullptr;
  const VELPolySegmentIntersector2D* m_Intersector = nullptr;
  bool m_BentleyOttmann = false;
  double m_BentleyOttmannValue = 0.0;
  VELMathBox2D m_BentleyOttmannBox;
};

class VELPolyBooleanOper2DBase {
public:
  enum BooleanOperation : int {
    eBooleanNone = 0,          ///< overlay of both operands (cells kept), or clean in place
    eBooleanInside = 2,        ///< parts of operand 0 inside operand 1
    eBooleanUnion = 3,
    eBooleanIntersection = 4,
    eBooleanSubstraction = 5,  ///< operand 0 minus operand 1
  };

  /// Told of every result face after the faces are built.
  class Observer {
  public:
    virtual ~Observer() = default;
    /// iInside0 / iInside1: the face lies inside operand 0 / 1 (all of it: a merged face of a
    /// union counts as inside an operand only when every part of it is).
    virtual HRESULT ClassifyFace(VELPolyFace2D* iFace, bool iInside0, bool iInside1) { return S_OK; }
  };

  /// Told, while `AddOperand` copies a polygon, of each operand vertex and the operator vertex
  /// made for it.
  class ObserverAddOperand {
  public:
    virtual ~ObserverAddOperand() = default;
    virtual HRESULT ReactToAddOperandVertex(const VELPolyVertex2D* iOperandVertex, VELPolyVertex2D* iOperatorVertex) {
      return S_OK;
    }
  };

  virtual ~VELPolyBooleanOper2DBase() = default;
};

class VELPolyBooleanOper2D : public VELPolyBooleanOper2DBase {
public:
  explicit VELPolyBooleanOper2D(const VELPolyPolygonOverlayOptions2D& iOptions);
  /// The same as options built from the three pointers.
  explicit VELPolyBooleanOper2D(const VELPolyExactArithmetic* iArithmetic,
                                const VELPolySpatialPartition2D* iPartition = nullptr,
                                const VELPolySegmentIntersector2D* iIntersector = nullptr);
  VELPolyBooleanOper2D(const VELPolyBooleanOper2D&) = delete;
  VELPolyBooleanOper2D& operator=(const VELPolyBooleanOper2D&) = delete;

  /// Makes ioTarget the target; its faces become operand iTargetOperand (0 or 1). Any earlier
  /// feeding is forgotten. iSplitBarsObserver (may be null, not owned) is told of each crossing.
  HRESULT Set(VELPolyPolygon2D* ioTarget, int iTargetOperand = 0,
              VELPolyPolygonSplitBarsObserver2D* iSplitBarsObserver = nullptr);

  /// Adds a vertex of the operand to the target at iPosition.
  HRESULT AddVertex(int iOperand, const VELMathPoint2D& iPosition, VELPolyVertex2D*& oVertex);
  /// Starts a new face of the operand: the flag-1 bars fed after it belong to that face.
  HRESULT BeginFace(int iOperand);
  /// Adds a bar of the operand from iStart to iEnd (vertices of the target). iFlag 1: the bar
  /// bounds the operand's current face; 0: a free bar. A bar of zero length is accepted and
  /// bounds nothing.
  HRESULT AddBar(int iOperand, VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, int iFlag);
  HRESULT AddBar(int iOperand, VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, int iFlag, VELPolyBar2D*& oBar);
  /// Copies iPolygon into the operand: every vertex (moved by iTransformation when given), then
  /// every face that is not a hole face (each a new face of the operand, its loops as flag-1
  /// bars; hole faces too when iFeedHoleFaces), then, when iFeedWires, every wire (flag-0 bars).
  /// Takes the polygon's orientation label (1: +1, 2: -1, other values leave the operand's).
  /// iObserver (may be null) is told of each copied vertex; giving one asks for exact
  /// provenance (see `SetExactProvenanceRequired`). Stops at the first failing addition and
  /// returns its result (what was added stays). iPolygon must not be the target (E_INVALIDARG).
  HRESULT AddOperand(int iOperand, const VELPolyPolygon2D& iPolygon, const VELMathTransformation2D* iTransformation = nullptr,
                     bool iFeedWires = false, bool iFeedHoleFaces = false, ObserverAddOperand* iObserver = nullptr);
  /// +1, -1, or 0 (none).
  HRESULT SetOrientation(int iOperand, int iOrientation);
  int GetOrientation(int iOperand) const { return (iOperand == 0 || iOperand == 1) ? m_Orientation[iOperand] : 0; }

  /// Overlapping faces of one operand merge (true, the default) or cancel (false: the operand
  /// is read even-odd as a whole). This is the flag the callers store in the operator before
  /// the run (the union of a polygon with itself merges its overlapping faces with it).
  void SetMergeOverlappingFaces(bool iMerge) { m_MergeOverlappingFaces = iMerge; }
  bool GetMergeOverlappingFaces() const { return m_MergeOverlappingFaces; }
  /// Keeps the pieces of flag-0 bars that border no result face, as wires (default false).
  void KeepWires(bool iKeep) { m_KeepWires = iKeep; }
  bool GetKeepWires() const { return m_KeepWires; }
  /// Tells the operator that someone maps its vertices (a vertex map): it then runs the exact
  /// engine, so that every result vertex is an operand vertex or an exact crossing.
  void SetExactProvenanceRequired() { m_ExactProvenanceRequired = true; }
  /// Runs the exact engine where the integer backend would serve (default false: a reference
  /// run, or a caller that wants no grid). Where nobody listens either (no observer on the
  /// target, no split-bars or classification observer, no vertex map) the exact result is
  /// built into the target as the integer backend builds its own: no split, merge or removal
  /// is replayed, the vertex map reads as after an integer run and the membership is E_FAIL.
  void SetExactBackendRequired(bool iRequired) { m_ExactBackendRequired = iRequired; }
  bool GetExactBackendRequired() const { return m_ExactBackendRequired; }

  /// Runs the operation (see the file comment). The feeding stays: a second Run on the same
  /// operator is refused (E_FAIL); build a new operator for a new operation.
  HRESULT Run(int iOperation, Observer* iObserver = nullptr);

  /// Internal entry of the overlay and winding-number builders: runs the exact engine with
  /// the request's rule on the fed operands. The classification observer may be null.
  HRESULT RunRequest(const vel::boolean2d::OverlayRequest2D& iRequest, Observer* iObserver);
  /// Internal: adds a free bar carrying a winding (winding-number builder).
  HRESULT AddWindingBar(int iOperand, VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, int iWinding,
                        VELPolyBar2D*& oBar);

  /// The backend used by the last Run: true for the integer backend (also when it handed the
  /// run to the exact engine, or the exact engine ran where nobody listens).
  bool HasUsedIntegerBackend() const { return m_UsedIntegerBackend; }

  /// Where a result vertex came from (see the file comment).
  struct VertexOrigin {
    /// Operand vertices at the vertex's point, as target vertex indices: the result vertex's
    /// own index first when it is an operand vertex, then the indices merged into it (sorted).
    /// Empty for a vertex made at a crossing.
    std::vector<Poly::Index> m_OperandVertices;
    /// For a vertex made at a crossing: the indices of two fed bars through it (the two first
    /// fed); -1 otherwise.
    Poly::Index m_CrossingBars[2] = {-1, -1};
    /// Bit 0: an operand-0 vertex or bar made it; bit 1: operand 1.
    int m_Operands = 0;
  };
  /// Valid after a successful `Run` while the target is not edited. S_OK with the origin of a
  /// vertex of the result; E_INVALIDARG for any other vertex; E_FAIL before a successful Run.
  /// After an integer-backend Run, crossing vertices report no crossing bars.
  HRESULT GetVertexOrigin(const VELPolyVertex2D* iResultVertex, VertexOrigin& oOrigin) const;
  /// Valid after a successful exact `Run` while the target is not edited: the fed faces
  /// covering the result face, ascending (see the file comment). E_INVALIDARG for a face not
  /// made by the Run; E_FAIL before a successful exact Run.
  HRESULT GetFaceMembership(const VELPolyFace2D* iResultFace, std::vector<int>& oFedFaces) const;

private:
  struct OperandBar {
    VELPolyBar2D* m_Bar = nullptr;
    Poly::Index m_Index = -1;  ///< the bar's index when fed
    int m_Operand = 0;
    int m_Group = -1;
    int m_Winding = 0;
  };

  HRESULT CheckVertex(int iOperand, const VELPolyVertex2D* iVertex) const;
  void TakeTargetContent(int iTargetOperand);
  bool CanUseIntegerBackend(int iOperation, const Observer* iObserver) const;
  void BuildEngineInput(vel::boolean2d::OverlayInput2D& oInput, std::vector<VELPolyVertex2D*>& oVertices) const;
  void ForgetResult();
  int FirstGroupOf(int iOperand) const;
  HRESULT RunExact(const vel::boolean2d::OverlayRequest2D& iRequest, Observer* iObserver);
  /// iExact: the exact engine's result built the same way (nobody listens).
  HRESULT RunInteger(vel::boolean2d::OverlayRule2D iRule, bool iExact);
  int OutputOrientation() const;

  VELPolyPolygonOverlayOptions2D m_Options;
  VELPolyPolygon2D* m_Target = nullptr;
  VELPolyPolygonSplitBarsObserver2D* m_SplitBarsObserver = nullptr;
  std::vector<OperandBar> m_Bars;
  std::vector<int> m_VertexOperands;  ///< per target vertex index: bit 0 operand 0, bit 1 operand 1
  std::vector<int> m_GroupOperand;    ///< per fed face (fill group): its operand
  int m_CurrentGroup[2] = {-1, -1};
  int m_Orientation[2] = {0, 0};
  bool m_MergeOverlappingFaces = true;
  bool m_KeepWires = false;
  bool m_ExactProvenanceRequired = false;
  bool m_ExactBackendRequired = false;
  bool m_HasRun = false;
  bool m_UsedIntegerBackend = false;
  // Results of the last successful Run.
  bool m_HasResult = false;
  std::unordered_map<const VELPolyVertex2D*, VertexOrigin> m_VertexOrigins;
  std::unordered_map<const VELPolyFace2D*, std::vector<int>> m_FaceMembership;
};
