/*
 * Runs a border-loop extraction over the surface and calls it closed when the extractor counts no
 * border edge.
 */
#include "mesh/VELPolyMeshOpenOrCloseChecker.h"

#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"

bool VELPolyMeshOpenOrCloseChecker::IsMeshClosed(const VELIPolySurface& iSurface, int& oNbBoundaryEdges) {
  VELPolySurfaceBorderLoopsExtractor extractor(iSurface);
  extractor.Run();
  oNbBoundaryEdges = extractor.GetNbBorderEdges();
  return oNbBoundaryEdges == 0;
}
