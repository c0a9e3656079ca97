// ExportAsMesh: a copy of the simulated watertight mesh into the host's mesh.
#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedStockImpl.h"
#include "mesh/VELPolyMeshCopier.h"
#include "stream/VELRPLOutput.h"

VELKIBErrorTypes VELTORSPowderBedStock::ExportAsMesh(VELKIBMeshExporterSettings& ioSettings) {
  if (!m_Publisher.GetMesh()) return eKIBNoError;  // nothing simulated yet: nothing exported
  VELIPolyMesh* target = ioSettings.GetTargetMesh();
  if (!target) return eKIBNullObject;
  if (FAILED(VELPolyMeshCopier::Copy(*m_Publisher.GetMesh(), *target, nullptr, nullptr, true))) {
    vel::stock::WritePlainLine("VELTORSPowderBedStock::ExportAsMesh", " : error in MeshCopier !!!");
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}
