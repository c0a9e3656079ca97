#pragma once
/// The observer of a body operator with one operand (thickening, healing): it follows every
/// result surface back to the input cells it was made from.
///
/// Cells. A cell of the input body is one of its faces, edges or vertices (VELPolyBodyCell). A
/// cell point (VELPolyBodyCellPoint) is one result vertex seen from the input: the input cell it
/// comes from, its id in the result surface being built, and the side of the input it lies on.
///
/// Protocol, for each result surface, in the order the operator makes them:
///  1. OnSurfaceBegin(input face) once;
///  2. OnSurfaceVertex(input vertex id, cell point) once for every vertex of the result surface
///     that comes from an input vertex, in ascending result id;
///  3. exactly one of the two OnSurfaceEnd calls: with the single input cell the surface was
///     made from, or with an iterator over the input cells when several gave it. The result face
///     may be null when the operator made no face (the surface was dropped).
/// The result face handed to OnSurfaceEnd holds the surface whose vertex ids the preceding
/// OnSurfaceVertex calls named, so an observer can keep the face and move those vertices later.
///
/// IsObserving is asked once before the run: an observer that answers false is told nothing.
/// Every callback has an empty default.
///
/// Ownership: the operator borrows the observer for its run; pointers handed to the callbacks
/// point into the input and result bodies and stay valid while those bodies live.
/// Thread-safety: an operator calls its observer from one thread at a time.
#include <cstddef>
#include <utility>
#include <vector>

#include "body/VELPolyBody.h"

/// One cell of a body: a face, an edge or a vertex.
struct VELPolyBodyCell {
  enum Kind : int { eNone = 0, eFace = 1, eEdge = 2, eVertex = 3 };
  Kind m_Kind = eNone;
  const VELPolyFace* m_Face = nullptr;      ///< for eFace
  const VELPolyEdge* m_Edge = nullptr;      ///< for eEdge
  const VELPolyVertex* m_Vertex = nullptr;  ///< for eVertex

  static VELPolyBodyCell OfFace(const VELPolyFace* iFace) {
    VELPolyBodyCell cell;
    cell.m_Kind = eFace;
    cell.m_Face = iFace;
    return cell;
  }
};

/// A result vertex seen from the input.
struct VELPolyBodyCellPoint {
  enum Side : int { eOnInput = 0, eOuter = 1, eInner = -1 };
  VELPolyBodyCell m_Cell;  ///< the input cell the vertex comes from
  int m_Index = 0;         ///< the vertex's id in the result surface being built
  Side m_Side = eOnInput;  ///< which side of the input the vertex was moved to
};

/// Walks the input cells a result surface came from: Begin, then while !IsAtEnd(): Get, Next.
class VELPolyBodyCellIterator {
public:
  explicit VELPolyBodyCellIterator(std::vector<VELPolyBodyCell> iCells) : m_Cells(std::move(iCells)) {}
  void Begin() { m_Position = 0; }
  bool IsAtEnd() const { return m_Position >= m_Cells.size(); }
  void Next() { ++m_Position; }
  const VELPolyBodyCell& Get() const { return m_Cells[m_Position]; }

private:
  std::vector<VELPolyBodyCell> m_Cells;
  std::size_t m_Position = 0;
};

class VELPolyBodyUnaryObserver {
public:
  virtual ~VELPolyBodyUnaryObserver() = default;
  virtual bool IsObserving() const { return true; }
  virtual void OnSurfaceBegin(const VELPolyFace* iInputFace) {}
  virtual void OnSurfaceEnd(VELPolyFace* iResultFace, VELPolyBodyCellIterator& iInputCells) {}
  virtual void OnSurfaceVertex(int iInputVertex, const VELPolyBodyCellPoint& iPoint) {}
  virtual void OnSurfaceEnd(VELPolyFace* iResultFace, const VELPolyBodyCell& iInputCell) {}
};
