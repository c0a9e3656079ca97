#pragma once
/// A laser trajectory of a powder-bed build scenario: a list of 2D points in a horizontal plane.
///
/// Units/frame: mm in the build-plate frame. The plane is horizontal (normal +Z; its directions
///   are not read) and the 2D points are relative to its origin: point (x, y) stands at
///   (ox + x, oy + y, oz), with (ox, oy, oz) = `GetPlaneOrigin()`, so oz is the trajectory's height.
/// Type: 0 (`eContour`) a polyline through the points in order; 1 (`eHatch`) independent
///   segments (p0, p1), (p2, p3), ... Other values are carried as given (the stock rejects them).
/// Manufacturing mode and additive type: a trajectory takes part in the powder-bed simulation
///   only when `GetManufacturingMode()` is 1 and `GetAdditiveType()` is 0, the values of a
///   trajectory built by the constructor; the setters let a scenario carry other trajectories.
/// Layer id: the unsigned integer given to the constructor.
/// Ownership: intrusive atomic reference count (VELPolyRefCounted); a new trajectory has count 1,
///   owned by its creator; `Release` of the last reference deletes it.
/// Thread-safety: const reads from any number of threads; setters only before it is shared.
#include <vector>

#include "math/VELMathPlane.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "system/VELPolyRefCounted.h"

class VELTORPowderBedTrajectory : public VELPolyRefCounted {
public:
  enum TrajectoryType : int { eContour = 0, eHatch = 1 };

  VELTORPowderBedTrajectory(const VELMathPlane& iPlane, int iType, std::vector<VELMathPoint2D> iPoints,
                            unsigned int iLayerID)
      : m_Plane(iPlane), m_Type(iType), m_Points(std::move(iPoints)), m_LayerID(iLayerID) {}

  int GetManufacturingMode() const { return m_ManufacturingMode; }
  int GetAdditiveType() const { return m_AdditiveType; }
  /// True when the manufacturing mode is 1 and the additive type 0.
  bool IsPowderBedTrajectory() const { return m_ManufacturingMode == 1 && m_AdditiveType == 0; }

  const VELMathPlane& GetPlane() const { return m_Plane; }
  const VELMathPoint& GetPlaneOrigin() const { return m_Plane.GetOrigin(); }
  /// Height of the trajectory's plane (the origin's z).
  double GetZ() const { return m_Plane.GetOrigin().z; }
  int GetType() const { return m_Type; }
  const std::vector<VELMathPoint2D>& GetPoints() const { return m_Points; }
  std::size_t GetNbPoints() const { return m_Points.size(); }
  unsigned int GetLayerID() const { return m_LayerID; }

  void SetManufacturingMode(int iMode) { m_ManufacturingMode = iMode; }
  void SetAdditiveType(int iType) { m_AdditiveType = iType; }

protected:
  ~VELTORPowderBedTrajectory() override = default;

private:
  VELMathPlane m_Plane;
  int m_Type;
  std::vector<VELMathPoint2D> m_Points;
  unsigned int m_LayerID;
  int m_ManufacturingMode = 1;
  int m_AdditiveType = 0;
};
