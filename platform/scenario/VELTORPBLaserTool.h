#pragma once
/// A laser tool of a powder-bed build scenario: the radius of the melted disc and the slab of
/// the stock it melts around a trajectory's plane.
///
/// Units: mm. The z extent [lower offset, upper offset] is relative to the height of the plane
///   of the trajectory being melted: a trajectory at height z melts [z + lower, z + upper].
/// Tool checks: the host's tool interface answers two checks. A tool is a laser tool, and takes
///   part in the simulation, only when `IsBeamTool` answers 1 and `IsMaterialRemovalTool`
///   answers 0; those are the values of a tool built by the constructor. `SetToolChecks` lets a
///   scenario carry other kinds of tools (which the stock then leaves out).
/// Identity: `GetToolID` is the id the scenario gave the tool when it was added (1-based), 0 for
///   a tool in no scenario; ordered containers of tools use it (see VELTORPBLaserToolOrder).
/// Thread-safety: const reads from any number of threads; setters only before the tool is shared.
#include <cstdint>

class VELTORPBLaserTool {
public:
  VELTORPBLaserTool(double iRadius, double iLowerZOffset, double iUpperZOffset)
      : m_Radius(iRadius), m_LowerZOffset(iLowerZOffset), m_UpperZOffset(iUpperZOffset) {}
  virtual ~VELTORPBLaserTool() = default;

  /// First tool check: 1 for an energy-beam tool (a laser).
  virtual int IsBeamTool() const { return m_BeamCheck; }
  /// Second tool check: 1 for a tool that removes material, 0 for a laser.
  virtual int IsMaterialRemovalTool() const { return m_RemovalCheck; }
  /// True when the two checks answer 1 and 0: the tool takes part in the simulation.
  bool IsLaserTool() const { return IsBeamTool() == 1 && IsMaterialRemovalTool() == 0; }

  double GetRadius() const { return m_Radius; }
  /// Lower and upper z offsets of the melted slab, relative to the trajectory's plane.
  void GetZExtent(double& oLowerZOffset, double& oUpperZOffset) const {
    oLowerZOffset = m_LowerZOffset;
    oUpperZOffset = m_UpperZOffset;
  }
  double GetLowerZOffset() const { return m_LowerZOffset; }
  double GetUpperZOffset() const { return m_UpperZOffset; }

  void SetToolChecks(int iBeamCheck, int iRemovalCheck) {
    m_BeamCheck = iBeamCheck;
    m_RemovalCheck = iRemovalCheck;
  }

  int GetToolID() const { return m_ToolID; }
  /// Called by the scenario that takes the tool.
  void SetToolID(int iToolID) { m_ToolID = iToolID; }

private:
  double m_Radius;
  double m_LowerZOffset;
  double m_UpperZOffset;
  int m_BeamCheck = 1;
  int m_RemovalCheck = 0;
  int m_ToolID = 0;
};

/// Strict order of tool pointers by scenario tool id, then by address (tools of no scenario):
/// maps keyed by tools iterate in tool-id order, the same in every run.
struct VELTORPBLaserToolOrder {
  bool operator()(const VELTORPBLaserTool* iLeft, const VELTORPBLaserTool* iRight) const {
    const int left = iLeft ? iLeft->GetToolID() : -1;
    const int right = iRight ? iRight->GetToolID() : -1;
    if (left != right) return left < right;
    return reinterpret_cast<std::uintptr_t>(iLeft) < reinterpret_cast<std::uintptr_t>(iRight);
  }
};
