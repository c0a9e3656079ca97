#pragma once
/// Whether a surface is closed: it has no border edge (an edge held by exactly one triangle, as
/// VELPolySurfaceBorderLoopsExtractor counts them). An empty surface is closed.
#include "mesh/VELIPolySurface.h"

class VELPolyMeshOpenOrCloseChecker {
public:
  /// True when closed; oNbBoundaryEdges receives the number of border edges.
  static bool IsMeshClosed(const VELIPolySurface& iSurface, int& oNbBoundaryEdges);
};
