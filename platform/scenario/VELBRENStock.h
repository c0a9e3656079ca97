#pragma once
/// The host's stock interface: a simulated stock that follows a manufacturing scenario.
///
/// Life: created by a factory (one reference, owned by the host), bound to a scenario with
///   `InitializeStock`, advanced with `MoveTool`, read with `ExportAsMesh` and
///   `ComputeDistanceAnalysis`; destroyed through its virtual destructor (delete, or `Release`
///   of the last reference).
/// Results: VELKIBErrorTypes codes (0 success); each implementation documents its codes.
/// Thread-safety: one host thread at a time per stock; an operation's parallel work has ended
///   when it returns.
/// `Reserved8` to `Reserved10` keep the interface's layout; they do nothing.
#include "scenario/VELBRENDistanceAnalysis.h"
#include "scenario/VELBRENMassProperties.h"
#include "scenario/VELKIBBase.h"
#include "scenario/VELKIBMeshExporterSettings.h"
#include "scenario/VELKIBMoveToolSettings.h"
#include "scenario/VELKIBNewStockSettings.h"
#include "system/VELKIBErrorTypes.h"

class VELBRENStock : public VELKIBBase {
public:
  ~VELBRENStock() override = default;

  virtual VELKIBNewStockSettings::StockKind GetStockKind() const = 0;
  virtual VELKIBErrorTypes InitializeStock(VELKIBNewStockSettings& iSettings) = 0;
  virtual VELKIBErrorTypes MoveTool(VELKIBMoveToolSettings& iSettings) = 0;
  virtual VELKIBErrorTypes ExportAsMesh(VELKIBMeshExporterSettings& ioSettings) = 0;
  virtual VELKIBErrorTypes ComputeMassProperties(VELBRENMassProperties& oProperties) = 0;
  virtual VELKIBErrorTypes ComputeDistanceAnalysis(VELBRENDistanceAnalysis& ioAnalysis) = 0;
  virtual int GetCurrentScenarioPosition() const = 0;
  virtual void Reserved8(void* ioData) {}
  virtual void Reserved9(void* ioData) {}
  virtual void Reserved10(void* ioData) {}
};
