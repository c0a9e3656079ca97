// ExportAsMesh: a copy of the simulated watertight mesh into the host's mesh.
#include "VELTORSPowderBedStockImpl.h"

VELKIBErrorTypes VELTORSPowderBedStock::ExportAsMesh(VELKIBMeshExporterSettings& ioSettings) {
  return m_Publisher.Export(ioSettings);
}
