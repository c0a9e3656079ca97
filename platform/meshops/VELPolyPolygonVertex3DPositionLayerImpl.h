#pragma once
/// A vertex layer of a 2D polygon: the 3D point that a 2D vertex stands for (the mesh vertex it
/// was projected from). It observes the polygon so that it follows the polygon's edits.
///
/// Following edits (once registered with VELPolyPolygon2D::RegisterObserver, which the
///   converter does for the run): a removed vertex loses its point; when a vertex is merged
///   into another, the kept vertex keeps its own point, or takes the removed one's when it had
///   none. Vertices made later (at crossings of bars) have no point until one is set.
/// Keys: vertex indices (never reused within a polygon, so a stale key names no live vertex).
/// Ownership: the layer owns its points; it does not own the polygon and must be unregistered
///   before it dies while the polygon lives.
/// Thread-safety: const readers may run on many threads while nobody edits the polygon.
#include <unordered_map>

#include "math/VELMathPoint.h"
#include "polygon2d/VELPolyPolygonObserver2D.h"

class VELPolyPolygonVertex3DPositionLayerImpl : public VELPolyPolygonObserver2D {
public:
  /// Sets (or replaces) the vertex's 3D point; E_POINTER for a null vertex.
  HRESULT Set3DPosition(const VELPolyVertex2D* iVertex, const VELMathPoint& iPosition);
  /// S_OK with the vertex's point; S_FALSE when it has none; E_POINTER for a null vertex.
  HRESULT Get3DPosition(const VELPolyVertex2D* iVertex, VELMathPoint& oPosition) const;
  bool Has3DPosition(const VELPolyVertex2D* iVertex) const {
    return iVertex && m_Positions.count(iVertex->GetIndex()) != 0;
  }
  int GetNbPositions() const { return static_cast<int>(m_Positions.size()); }
  void Clear() { m_Positions.clear(); }

  HRESULT PrepareToRemoveVertex(VELPolyVertex2D* iVertex) override;
  HRESULT PrepareToMergeVertices(VELPolyVertex2D* iKept, VELPolyVertex2D* iRemoved) override;

private:
  std::unordered_map<Poly::Index, VELMathPoint> m_Positions;
};
