#pragma once
/// The 2D symmetric difference of two layer polygons, with the boundary pieces the stock's
/// watertight mesh needs.
///
/// `VELKIBPolySymmetricDiffOperator(A, B)` computes, with `Run`, the exact overlay of A and B
/// (the platform's Boolean operator, operation 0) into a new result polygon:
/// - every cell of the overlay that lies in A or in B is a face of the result; a face in exactly
///   one operand is a filled face whose origin (`GetOriginOperand`) is 1 (A only) or 2 (B only);
///   a face in both is a hole face of the result;
/// - one boundary-edge observer per present operand (`GetBoundaryEdgeObservers`) maps each
///   boundary bar of that operand (`VELPolyIsBoundaryBar`) to the set of result bars lying on
///   it (its pieces: split where the other operand crosses or touches it, shared with the other
///   operand's bar where both run together), and lists every vertex of those pieces in a vertex
///   map whose ints start at 0 and belong to the caller.
/// - With one operand only the result is a copy of it (every face origin 1 for A, 2 for B; hole
///   faces copied as holes) and only that operand's observer exists; with none the result is an
///   empty polygon and no observer exists.
/// - Operand vertices keep their positions: a vertex of A or B is a vertex of the result at the
///   same position (merged into one result vertex where A and B have a vertex at the same exact
///   point). `SetKeepInputToCopyVertexMap` keeps the map operand vertex -> result vertex.
///
/// Operand reading: the faces of each operand (those that are not hole faces) with their loops,
/// read even-odd face by face; wires enter as free bars (they split cells, bound nothing).
///
/// Rounding: crossings are exact and rounded to double once; when that rounding would break the
/// result (bars of A and B nearly on one another, as successive layers' outlines are), the run
/// is made again with the operand positions snapped to a dyadic grid of 2^-24, then 2^-20, then
/// 2^-16 mm (one warning line each): operand vertices then lie within half a grid step of their
/// own positions. A boundary bar of zero length in the result (snapped, or of zero length in
/// its operand) has no piece: its observer tells the vertex it shrank to (`GetCollapsedBars`).
///
/// Results (VELKIBErrorTypes): 0; 49 when feeding an operand, the Boolean run (on every grid), an observer's
/// construction or the duplication of a single operand failed (one error line each). After a
/// failure the getters give an empty result polygon (never a half-built one) and no observer.
/// A second `Run` starts again from the operands: it gives what a fresh operator gives.
///
/// Ownership: the operands are borrowed (they must outlive `Run` and not change meanwhile). The
/// result polygon is shared: `GetResult` hands out a share, and each observer keeps its own, so
/// that the result and the observers may outlive the operator. Observers are reference counted:
/// every observer handed out by `GetBoundaryEdgeObservers` carries one reference for the caller.
///
/// Thread-safety: one operator and its observers are used by one thread at a time; operators on
/// different operands may run on different threads at once.
/// Cost: that of the exact overlay, O((n + k) log n) for n bars and k crossings, plus
/// O(log n) per reported split, merge or removal.
#include <atomic>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "system/VELPolyRefCounted.h"
#include "VELTORExport.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBooleanOper2D;
class VELKIBPolySymmetricDiffObserver;

/// The result bars lying on each boundary bar of one operand, and the vertices of those bars.
class VELTOR_EXPORT VELKIBPolyBoundaryEdgeObserver : public VELPolyRefCounted {
public:
  /// Result bars, ordered by address.
  using BarSet = std::set<VELPolyBar2D*>;
  /// Operand boundary bar -> the result bars lying on it.
  using BarMap = std::unordered_map<VELPolyBar2D*, BarSet>;
  /// Result vertex -> the caller's number (0 until the caller writes one).
  using VertexMap = std::unordered_map<VELPolyVertex2D*, int>;
  /// Operand boundary bar of zero length in the result (no piece) -> the result vertex it
  /// shrank to (also in the vertex map).
  using CollapsedBarMap = std::unordered_map<VELPolyBar2D*, VELPolyVertex2D*>;

  VELKIBPolyBoundaryEdgeObserver(const VELKIBPolyBoundaryEdgeObserver&) = delete;
  VELKIBPolyBoundaryEdgeObserver& operator=(const VELKIBPolyBoundaryEdgeObserver&) = delete;

  /// Release for a pointer that may be null (counting: VELPolyRefCounted).
  static void ReleaseObject(VELKIBPolyBoundaryEdgeObserver* iObserver);

  const BarMap& GetBarMap() const { return m_BarMap; }
  VertexMap& GetVertexMap() { return m_VertexMap; }
  const VertexMap& GetVertexMap() const { return m_VertexMap; }
  /// The boundary bars without piece that shrank to a vertex of the result.
  const CollapsedBarMap& GetCollapsedBars() const { return m_CollapsedBars; }
  /// The result polygon the bars and vertices belong to (the observer's own share).
  const std::shared_ptr<VELPolyPolygon2D>& GetPolygon() const { return m_Polygon; }

  /// Orders the pieces of one boundary bar into a chain of vertices, from one end to the other:
  /// n bars give n + 1 vertices. One bar gives its start then its end vertex. Which end comes
  /// first otherwise follows the set's (address) order, not the geometry. Codes: 0; 21 for an
  /// empty set ("@@@@@ non sub-bars : invalid size"), for pieces that do not form one open
  /// chain (a closed loop, a branch, two chains) or a null bar, with a plain line saying so.
  static VELKIBErrorTypes ChainBars(const BarSet& iBars, std::vector<VELPolyVertex2D*>& oChain);

private:
  friend class VELKIBPolySymmetricDiffOperator;
  VELKIBPolyBoundaryEdgeObserver(std::shared_ptr<VELPolyPolygon2D> iPolygon, BarMap&& ioBarMap,
                                 VertexMap&& ioVertexMap, CollapsedBarMap&& ioCollapsedBars = {});
  ~VELKIBPolyBoundaryEdgeObserver() override;

  std::shared_ptr<VELPolyPolygon2D> m_Polygon;
  BarMap m_BarMap;
  VertexMap m_VertexMap;
  CollapsedBarMap m_CollapsedBars;
};

class VELTOR_EXPORT VELKIBPolySymmetricDiffOperator {
public:
  /// Operand vertex -> result vertex.
  using InputToCopyVertexMap = std::unordered_map<const VELPolyVertex2D*, VELPolyVertex2D*>;
  /// Result face -> 1 (in A only) or 2 (in B only).
  using FaceOriginMap = std::unordered_map<const VELPolyFace2D*, int>;
  /// Operand boundary bar -> the operator bar fed for it.
  using BoundaryBarMap = std::unordered_map<VELPolyBar2D*, VELPolyBar2D*>;
  /// Operator bar -> the result bars it became (kept up to date while the Boolean runs).
  using BarsToFollow = std::unordered_map<VELPolyBar2D*, VELKIBPolyBoundaryEdgeObserver::BarSet>;

  /// Either operand may be null; nothing is copied before `Run`.
  VELKIBPolySymmetricDiffOperator(const VELPolyPolygon2D* iA, const VELPolyPolygon2D* iB);
  ~VELKIBPolySymmetricDiffOperator();
  VELKIBPolySymmetricDiffOperator(const VELKIBPolySymmetricDiffOperator&) = delete;
  VELKIBPolySymmetricDiffOperator& operator=(const VELKIBPolySymmetricDiffOperator&) = delete;

  /// Keep the operand-vertex -> result-vertex map after `Run` (set before `Run`).
  void SetKeepInputToCopyVertexMap() { m_KeepInputToCopyVertexMap = true; }
  /// Each tracked edit of the result writes "Passage dans <callback>" on the host output.
  void SetVerbose() { m_Verbose = true; }

  VELKIBErrorTypes Run();

  /// A share of the result polygon: empty (null) before `Run`, an empty polygon after a failure.
  std::shared_ptr<VELPolyPolygon2D> GetResult() const { return m_Result; }
  /// 0 for a null face; 2 when A is null; 1 when B is null; otherwise the face's origin, or 0
  /// for a face that is not a filled face of the result.
  int GetOriginOperand(const VELPolyFace2D* iFace) const;
  /// For each side whose observer exists and whose out pointer is not null, stores the observer
  /// with a new reference for the caller; otherwise leaves the pointee as it is.
  void GetBoundaryEdgeObservers(VELKIBPolyBoundaryEdgeObserver** oA, VELKIBPolyBoundaryEdgeObserver** oB) const;
  /// After `Run` with the map kept: operand vertex -> result vertex; else empty.
  const InputToCopyVertexMap& GetInputToCopyVertexMap() const { return m_InputToCopyVertexMap; }

private:
  VELKIBErrorTypes RunImpl(VELKIBPolySymmetricDiffObserver& ioObserver, double iGrid, InputToCopyVertexMap& ioCopies);
  int CopyPolygonInBooleanOperator(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon, int iOperand,
                                   BoundaryBarMap& oBoundaryBars, double iGrid, InputToCopyVertexMap& ioCopies);
  VELKIBErrorTypes CreateAndFillBoundaryEdgeObserver(const BoundaryBarMap& iBoundaryBars,
                                                     const BarsToFollow& iBarsToFollow,
                                                     const InputToCopyVertexMap& iCopies,
                                                     rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>& oObserver) const;
  VELKIBErrorTypes DuplicateOperandInResult(const VELPolyPolygon2D& iOperand,
                                            rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>& oObserver);
  void Reset();
  void FailAndClear();

  const VELPolyPolygon2D* m_OperandA;
  const VELPolyPolygon2D* m_OperandB;
  std::shared_ptr<VELPolyPolygon2D> m_Result;
  rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver> m_BoundaryEdgeObserverA;
  rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver> m_BoundaryEdgeObserverB;
  InputToCopyVertexMap m_InputToCopyVertexMap;
  FaceOriginMap m_FaceOrigin;
  bool m_KeepInputToCopyVertexMap = false;
  bool m_Verbose = false;
};
