#pragma once
/// Divides a triangle mesh whose XY projection covers some places more than once (a zone that
/// folds back over itself seen from above) into meshes none of which overlaps itself in XY;
/// optionally the vertical and nearly vertical triangles are set apart into one more mesh.
///
/// Order: breadth first over edge neighbours, from the triangle whose lowest vertex (x, y, z)
///   is lowest, restarting at the lowest unvisited triangle. Each triangle joins the first result
///   mesh, tried by decreasing count of its vertex neighbours already there (ties by mesh index),
///   in which no triangle overlaps it; otherwise a new mesh starts with it.
/// Overlap of two projected triangles (exact orientation signs, no tolerance):
///   - the same three positions: overlap; two shared positions: overlap exactly when the two
///     projections turn opposite ways;
///   - otherwise, a vertex of one strictly inside the other (as given) or inside one of its edges
///     overlaps; then, when neither projection is degenerate, both are put counter-clockwise and
///     their interiors overlap unless an edge line of one leaves the other on its closed outer
///     side (this holds for either orientation, and for triangles sharing one position);
///   - a degenerate projection (a vertical triangle with the check off) is decided by a fixed
///     tree on the signs, which calls it overlapping an edge neighbour of non-zero orientation.
///   So no result mesh holds two triangles whose projected interiors overlap.
/// Candidates come from a grid of about sqrt(n) x sqrt(n) cells over the mesh's box (a
///   conservative raster: the result does not depend on the grid).
/// Vertices: a position is added once to each result mesh that uses it (equal positions weld).
///
/// Run returns 0; 1 for a null mesh, or a null neighbourhood once a triangle has to be placed
///   beside others; the ordering's own failure code (1, 15, 47) after the triangles ordered before
///   it were placed. An empty mesh gives 0 and no result. Each failure writes one error line.
/// Ownership: the input mesh is borrowed and must outlive the divider. Result meshes and the
///   vertical mesh are shared handles: they stay alive after the divider.
/// A second Run appends to the results of the first.
/// Thread-safety: none inside; one object must not be used by two threads at once.
/// Cost: O(n log n) for the order, plus per triangle its cell lists and the overlap tests of
///   the meshes tried; memory O(n) for the grid.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELKIBPerfo;

class VELTOR_EXPORT VELTORCZAutoOverlappingZoneDivider {
public:
  /// iMesh may be null (Run then fails with 1).
  explicit VELTORCZAutoOverlappingZoneDivider(const VELIPolyMesh* iMesh);
  VELTORCZAutoOverlappingZoneDivider(const VELTORCZAutoOverlappingZoneDivider&) = default;
  VELTORCZAutoOverlappingZoneDivider& operator=(const VELTORCZAutoOverlappingZoneDivider&) = default;
  virtual ~VELTORCZAutoOverlappingZoneDivider() = default;

  /// Sets vertical triangles apart: those whose normal's z is at most sin(iAngle) of its length.
  void SetVerticalAngleTolerance(double iAngle);
  /// Timers of the run's steps (not owned; may be null).
  virtual void SetSpy(VELKIBPerfo* iSpy) { m_Spy = iSpy; }

  VELKIBErrorTypes Run();

  /// The result meshes in creation order (shared handles).
  std::deque<rpl::SharedPtr<VELIPolyMesh>> GetResult() const { return m_ResultMeshes; }
  /// The vertical triangles; null when there is none or the check is off.
  rpl::SharedPtr<VELIPolyMesh> GetVerticalMesh() const { return m_VerticalTrianglesMesh; }

  /// True when the XY projections of the two triangles may not share a mesh (see the header
  /// comment); exposed for tests.
  static bool IsOverlapping(const std::array<VELMathPoint, 3>& iT, const std::array<VELMathPoint, 3>& iU);

private:
  using PositionKey = std::array<double, 3>;
  using VertexMap = std::map<PositionKey, int>;

  VELKIBErrorTypes OrderTrianglesForMeshBrowsing(std::deque<int>& oOrder);
  VELKIBErrorTypes AddTriangleToMesh(int iTriangle, std::uint64_t iMesh);
  std::uint64_t CreateNewMesh();
  VELKIBErrorTypes ReadTriangle(int iTriangle, std::array<int, 3>& oIds, std::array<VELMathPoint, 3>& oPoints) const;

  const VELIPolyMesh* m_InputMesh = nullptr;
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> m_Voisineur;
  std::deque<rpl::SharedPtr<VELIPolyMesh>> m_ResultMeshes;
  rpl::SharedPtr<VELIPolyMesh> m_VerticalTrianglesMesh;
  double m_SinVerticalAngleTolerance = 0.008726535498373935;  // sin(0.5 degree)
  bool m_CheckVertical = false;
  VELKIBPerfo* m_Spy = nullptr;
  // Grid cells (r * nx + c) with the triangles placed in them, in placement order.
  std::vector<std::vector<int>> m_CellTriangles;
  // Mesh index of each triangle id, -1 when not placed.
  std::vector<std::int64_t> m_TriangleToMesh;
  std::deque<VertexMap> m_MeshVertexMaps;
  VertexMap m_VerticalVertexMap;
};
