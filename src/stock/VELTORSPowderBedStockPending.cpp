// Operations of the stock whose steps live in translation units not built yet: until they
// are, each answers 2 (not supported) and changes nothing, after the uninitialised check.
#include "VELTORSPowderBedStockImpl.h"

VELKIBErrorTypes VELTORSPowderBedStock::ExportAsMesh(VELKIBMeshExporterSettings&) {
  return IsInitialized() ? eKIBNotSupported : eKIBNullObject;
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeDistanceAnalysis(VELBRENDistanceAnalysis&) {
  return IsInitialized() ? eKIBNotSupported : eKIBNullObject;
}
