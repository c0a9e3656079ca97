#pragma once
/// Options of the body overlay operators (the splitter; the body Booleans' options derive from
/// it): the model tolerance, the options' own tolerance value and the software configuration.
///
/// Units: mm. The model tolerance (SetNVTolerance) is borrowed (a process-wide tolerance object
///   outlives every operator); null means VELGetDefaultTolerance(). The tolerance value
///   (SetTolerance, default 0.001) is the distance below which the operators treat two positions
///   as one where they must decide it (the splitter's output check, see its header).
/// Ownership: the options hold their own reference on the configuration (SetSoftwareConfiguration
///   takes one and releases the previous one); copies share it.
/// Thread-safety: read-only once handed to an operator; one options object may serve operators on
///   several threads.
#include "math/VELTolerance.h"
#include "stream/VELSoftwareConfiguration.h"
#include "system/VELPolyRefCounted.h"

class VELPolyBodyOverlayOptions {
public:
  VELPolyBodyOverlayOptions() = default;
  virtual ~VELPolyBodyOverlayOptions() = default;

  void SetNVTolerance(const VELTolerance* iTolerance) { m_NVTolerance = iTolerance; }
  const VELTolerance& GetNVTolerance() const { return m_NVTolerance ? *m_NVTolerance : VELGetDefaultTolerance(); }
  void SetTolerance(double iTolerance) { m_Tolerance = iTolerance; }
  double GetTolerance() const { return m_Tolerance; }
  void SetSoftwareConfiguration(VELSoftwareConfiguration* iConfiguration) {
    m_Configuration = rpl::SharedPtr<VELSoftwareConfiguration>(iConfiguration);
  }
  VELSoftwareConfiguration* GetSoftwareConfiguration() const { return m_Configuration.Get(); }

private:
  const VELTolerance* m_NVTolerance = nullptr;
  double m_Tolerance = 0.001;
  rpl::SharedPtr<VELSoftwareConfiguration> m_Configuration;
};
