#pragma once
/// A regular 3D grid of vertex ids over a box: the vertices within a distance of a point.
///
/// Units/frame: those of the positions given.
/// Grid (Init): nx x ny x nz cells over the box (VELPolyBaseSpatialPartitionOper's grid); a
///   position outside the box goes to the nearest border cell, so every added vertex is found
///   whatever its position.
/// Decisions: exact (filtered predicate comparing the squared distance with the squared
///   distance given); a vertex exactly at the distance is within.
/// Preconditions (Init): a non-empty box with finite corners, nx, ny, nz > 0 with at most
///   2^26 cells; otherwise eKIBInvalidInput and one error line (the partition stays empty).
///   AddVertex refuses (eKIBInvalidInput, one line) a position that is not finite, a
///   non-positive id, and any call before a successful Init.
/// Outputs: GetVertices — the ids within the distance of the point, ascending, iExcluded left
///   out (0 excludes nothing); an empty list for a non-finite point or a negative distance.
/// Ownership: the partition keeps the ids and positions it was given.
/// Thread-safety: adding needs exclusive access; GetVertices may run on many threads at once.
/// Cost: O(1) per vertex added; a query visits the cells within the distance of the point.
#include <vector>

#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolySurface.h"
#include "spatial/VELPolyBaseSpatialPartitionOper.h"

class VELPolySpatialPartitionOper : public VELPolyBaseSpatialPartitionOper {
public:
  VELPolySpatialPartitionOper() = default;

  int Init(const VELMathBox& iBox, int iNbCellsX, int iNbCellsY, int iNbCellsZ);
  int AddVertex(int iId, const VELMathPoint& iPosition);
  /// Adds the listed vertices of the mesh at their positions; stops at the first refusal.
  int AddVertices(const VELIPolySurface& iMesh, const std::vector<int>& iIds);

  void GetVertices(const VELMathPoint& iPoint, double iDistance, std::vector<int>& oIds, int iExcluded = 0) const;

private:
  struct Entry {
    int m_Id;
    VELMathPoint m_Position;
  };
  std::vector<std::vector<Entry>> m_Cells;
};
