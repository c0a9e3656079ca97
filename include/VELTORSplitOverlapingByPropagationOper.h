#pragma once
/// Splits a triangle mesh into groups of triangles that never lie twice over the same point of
/// the xy plane (folds, overhangs under overhangs). A group grows from a seed triangle over edge
/// neighbours, breadth first, taking every triangle whose xy projection does not overlap one
/// already in the group; refused triangles are left to later groups.
/// Units/frame: the mesh's own; projection along z.
/// Options (setters): SetFilterAreaRatio — a group whose area divided by the mesh's area is below
///   it is discarded (one plain line is printed), default 0; SetStopAtFirstGroup — stop after the
///   first group that is not discarded, default false.
/// Seeds: the first group starts at the triangle owning the lowest vertex z (the first such
///   triangle in ascending id among equal heights); every later group at the smallest triangle id
///   not yet in a group. Neighbours are the triangles sharing an edge, in the neighbourhood's
///   order (mesh/VELIPolySurfaceVertexFacetNeighborhood.h); triangle ids start at 1, so every
///   triangle, the first included, can be reached.
/// Overlap test (TryAddTriangle), on x and y only: a triangle is refused by a group triangle when
///   all three vertices coincide; when no edge of either triangle separates them (exact
///   orientation signs; an edge separates when the other triangle lies on its outer side or on
///   it); when, sharing no vertex, one of its vertices lies within 1e-6 of an edge of the group
///   triangle; or when one of its vertices lies within 1e-6 in x and y of a group vertex at
///   another height. A degenerate triangle is separated from everything by the edge test.
/// Outputs of Run: the groups in the order they were made; every triangle is in exactly one
///   group, kept or discarded, and every group holds at least its seed, so Run always ends. An
///   empty mesh gives an empty list; with a mesh of area 0 no group is discarded.
///   With iReturnSubMeshes false each group is a new mesh (new ids); with true it is a sub-mesh
///   view of the input (parent triangle ids; the input must outlive it and not change).
/// Plain lines: "VELTORSplitOverlapingByPropagationOper:AreaTot " and the mesh area at every
///   run; "VELTORSplitOverlapingByPropagationOper discard zone du to ratio" and the numbers for
///   each discarded group.
/// Ownership: the caller holds one reference on each returned mesh; the input is only read.
/// Thread-safety: one object runs once at a time; distinct objects may run at once, on the
///   same mesh too (the mesh is only read).
/// Cost: O(n log n) for n triangles on a mesh without folds; each candidate is tested against
///   the group triangles of the cells it covers in a 100-cell grid of the mesh's box.
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELIPolyMesh.h"

class VELTOR_EXPORT VELTORSplitOverlapingByPropagationOper {
public:
  VELTORSplitOverlapingByPropagationOper() = default;
  VELTORSplitOverlapingByPropagationOper(const VELTORSplitOverlapingByPropagationOper&) = default;
  VELTORSplitOverlapingByPropagationOper& operator=(const VELTORSplitOverlapingByPropagationOper&) = default;
  virtual ~VELTORSplitOverlapingByPropagationOper();

  void SetFilterAreaRatio(double iRatio) { _FilterAreaRatio = iRatio; }
  double GetFilterAreaRatio() const { return _FilterAreaRatio; }
  void SetStopAtFirstGroup(bool iStop) { _StopAtFirstGroup = iStop; }

  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(VELIPolyMesh& iMesh, bool iReturnSubMeshes);

  struct GroupGrid_t;

protected:
  void GetTrianglePoints(int iTriangle, VELMathPoint oPoints[3]) const;
  void GetTrianglePoints2D(int iTriangle, VELMathPoint2D oPoints[3]) const;

private:
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> _Neighborhood;
  rpl::SharedPtr<VELIPolyMeshTriangleIterator> _TriangleIterator;
  rpl::SharedPtr<VELIPolySurfaceVertexPositionLayer> _VertexPositions;
  rpl::SharedPtr<VELIPolyMesh> _Mesh;
  double _FilterAreaRatio = 0.0;
  bool _StopAtFirstGroup = false;
};
