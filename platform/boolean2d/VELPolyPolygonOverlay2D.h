#pragma once
/// The overlay of a polygon on itself, in place: every crossing or touching of its bars becomes
/// a vertex, collinear overlapping bars become one, and the faces are rebuilt as the cells of
/// the arrangement of all its bars (operation 0 of VELPolyBooleanOper2D on the polygon as its
/// own target and only operand).
///
/// - Fill: each face of the polygon that is not a hole face is read even-odd; a cell is a face
///   of the result when it lies inside at least one of them. Cells of overlapping faces are
///   kept apart: the overlay of many faces gives one face per cell, and `GetFaceMembership`
///   tells which of the polygon's faces (numbered 0, 1, ... in the polygon's face order,
///   holes skipped) cover each cell. Free bars and wires cut the cells they cross; their other
///   pieces are removed unless `KeepWires(true)`.
/// - Vertices of the polygon keep their identity and position; the events of the rebuild reach
///   the polygon's observers in the order VELPolyBooleanOper2D.h documents; the split-bars
///   observer (may be null, not owned) is told of every crossing made.
/// - Orientation: the polygon's label 2 gives clockwise outer loops; any other value gives
///   counter-clockwise outer loops and sets the label to 1.
/// - Results: `Run` returns S_OK or E_FAIL (the exact engine failed or rounding broke the
///   result; the polygon is then left as it was, with one error line). An empty polygon gives
///   an empty polygon.
///
/// Thread-safety: one overlay object per thread; overlays of different polygons run in
/// parallel. Cost: that of the exact engine, O((n + k) log n) for n bars and k crossings.
#include <memory>
#include <vector>

#include "boolean2d/VELPolyBooleanOper2D.h"

class VELPolyPolygonOverlay2D {
public:
  explicit VELPolyPolygonOverlay2D(const VELPolyPolygonOverlayOptions2D& iOptions) : m_Options(iOptions) {}
  explicit VELPolyPolygonOverlay2D(const VELPolyExactArithmetic* iArithmetic,
                                   const VELPolySpatialPartition2D* iPartition = nullptr,
                                   const VELPolySegmentIntersector2D* iIntersector = nullptr)
      : m_Options(iArithmetic, iPartition, iIntersector) {}
  VELPolyPolygonOverlay2D(const VELPolyPolygonOverlay2D&) = delete;
  VELPolyPolygonOverlay2D& operator=(const VELPolyPolygonOverlay2D&) = delete;

  void SetSplitBarsObserver(VELPolyPolygonSplitBarsObserver2D* iObserver) { m_SplitBarsObserver = iObserver; }
  void KeepWires(bool iKeep) { m_KeepWires = iKeep; }

  /// Overlays ioPolygon in place; iObserver (may be null) classifies each cell (inside the
  /// polygon, false). A new Run starts afresh.
  HRESULT Run(VELPolyPolygon2D& ioPolygon, VELPolyBooleanOper2D::Observer* iObserver = nullptr);

  /// After a successful Run, while the polygon is not edited: the polygon's faces covering the
  /// cell, ascending. E_FAIL before a successful Run, E_INVALIDARG for another face.
  HRESULT GetFaceMembership(const VELPolyFace2D* iCell, std::vector<int>& oFaces) const;
  /// After a successful Run: where a vertex came from (VELPolyBooleanOper2D::GetVertexOrigin).
  HRESULT GetVertexOrigin(const VELPolyVertex2D* iVertex, VELPolyBooleanOper2D::VertexOrigin& oOrigin) const;

private:
  VELPolyPolygonOverlayOptions2D m_Options;
  VELPolyPolygonSplitBarsObserver2D* m_SplitBarsObserver = nullptr;
  bool m_KeepWires = false;
  std::unique_ptr<VELPolyBooleanOper2D> m_Last;
};
