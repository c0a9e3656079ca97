// The layer store of the stock, made from the layer manager's Z intervals.
#include "VELTORSPowderBedLayerStore.h"

#include "VELTORSPowderBedLayerManager.h"

VELTORSPowderBedLayerStore MakeLayerStore(VELTORSPowderBedLayerManager& ioManager) {
  VELTORSPowderBedLayerStore store;
  for (const VELTORSPowderBedLayerManager::ZInterval& interval : ioManager.GetAllZIntervals())
    store.emplace_back().m_ZInterval = VELTORAbstractInterval1D<double>(interval.m_Low, interval.m_High);
  return store;
}
