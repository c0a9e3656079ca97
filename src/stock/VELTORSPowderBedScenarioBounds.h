#pragma once
/// The scenario's bounds as the stock reads them when it is initialised: whether every
/// powder-bed trajectory with a laser tool lies within the coordinate range of
/// VELKIBPowderBedScenario.h, the largest coordinate of the scenario's inflated box, and the
/// exact arithmetic of the stock sized by it.
/// Units: mm. Thread-safety: re-entrant (the scenario is only read).
#include <memory>

#include "exact/VELPolyExactArithmetic.h"
#include "scenario/VELKIBPowderBedScenario.h"
#include "system/VELKIBErrorTypes.h"

struct VELTORSPowderBedScenarioBounds {
  /// The coordinate range of every powder-bed trajectory with a laser tool: its slab (z plus
  /// the tool's offsets, the lower offset not above the upper one), its laser radius and its
  /// points swept by the radius. 0, or 15 with one error line naming the trajectory; warns once
  /// per laser tool of zero slab height.
  static VELKIBErrorTypes CheckRange(const VELKIBPowderBedScenario& iScenario);
  /// Box of every powder-bed trajectory point (with a laser tool) grown by half the laser radius
  /// and then by iInflation; ioMaxCoord = its largest absolute coordinate. Codes: 0; 1 (no
  /// scenario, plain line); 5 (empty box, plain line); ioMaxCoord untouched on failure.
  static VELKIBErrorTypes ComputeMaxCoord(const VELKIBPowderBedScenario* iScenario, double iInflation,
                                          float& ioMaxCoord);
  /// The arithmetic of mode iMode (0: a grid sized by SetMaxCoord(iMaxCoord); any other mode:
  /// plain doubles).
  static std::unique_ptr<VELPolyExactArithmetic> MakeArithmetic(int iMode, float iMaxCoord);
};
