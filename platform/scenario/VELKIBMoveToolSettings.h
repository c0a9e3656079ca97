#pragma once
/// Settings of one move of a stock's tool (`VELBRENStock::MoveTool`).
///
/// Target: a target layer id of 0 or more moves up to that layer (every trajectory of the layers
///   from the current one up to `GetLastLayerIDToAdd()` is added); a negative target layer id
///   moves up to the target point id (a scenario position, see VELKIBPowderBedScenario).
///   `GetLastLayerIDToAdd()` is the target layer id.
/// Discretisation of the laser disc: mode 0 by a number of points on a circle
///   (`GetNbPointsOnCircle`), any other mode by a chordal tolerance in mm
///   (`GetDiscretizationTolerance`). Defaults: mode 1, tolerance 0.005 mm, 32 points.
/// Callbacks: owned by the settings, called in the order they were added.
/// Thread-safety: read by one move at a time; not changed while a move runs.
#include <memory>
#include <vector>

#include "scenario/VELTORSPowderBedWarningCallBack.h"

class VELKIBMoveToolSettings {
public:
  using CallbackList = std::vector<std::unique_ptr<VELTORSPowderBedWarningCallBack>>;

  int GetTargetPointID() const { return m_TargetPointID; }
  void SetTargetPointID(int iPointID) { m_TargetPointID = iPointID; }
  int GetTargetLayerID() const { return m_TargetLayerID; }
  void SetTargetLayerID(int iLayerID) { m_TargetLayerID = iLayerID; }
  int GetLastLayerIDToAdd() const { return m_TargetLayerID; }

  int GetDiscretizationMode() const { return m_DiscretizationMode; }
  void SetDiscretizationMode(int iMode) { m_DiscretizationMode = iMode; }
  double GetDiscretizationTolerance() const { return m_DiscretizationTolerance; }
  void SetDiscretizationTolerance(double iTolerance) { m_DiscretizationTolerance = iTolerance; }
  int GetNbPointsOnCircle() const { return m_NbPointsOnCircle; }
  void SetNbPointsOnCircle(int iNbPoints) { m_NbPointsOnCircle = iNbPoints; }

  void AddCallback(std::unique_ptr<VELTORSPowderBedWarningCallBack> iCallback) {
    if (iCallback) m_Callbacks.push_back(std::move(iCallback));
  }
  CallbackList::const_iterator callbacks_begin() const { return m_Callbacks.begin(); }
  CallbackList::const_iterator callbacks_end() const { return m_Callbacks.end(); }

private:
  int m_TargetPointID = 0;
  int m_TargetLayerID = -1;
  int m_DiscretizationMode = 1;
  double m_DiscretizationTolerance = 0.005;
  int m_NbPointsOnCircle = 32;
  CallbackList m_Callbacks;
};
