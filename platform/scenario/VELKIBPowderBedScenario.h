#pragma once
/// The host's powder-bed build scenario: laser tools and laser trajectories, in build order.
///
/// Numbering: tools have ids 1 ... GetNbTools() and trajectories indices 1 ... GetNbTrajectories(),
///   both in the order they were added. Each trajectory is bound to one tool id (which need not
///   name an existing tool: `GetTool` of such an id gives null).
/// Scenario positions and point ids: the points of all trajectories are numbered globally, from
///   0, trajectory after trajectory in index order (trajectory 1's points first). A position P
///   means that the laser stands on point P: every segment whose end point has an id <= P has
///   been melted. A contour's segment k joins points (s + k, s + k + 1) of its trajectory
///   starting at id s; a hatch's segment k joins its points 2k and 2k + 1. Position 0 is the
///   start of the build, nothing melted.
/// `GenerateTrajectoriesFrom(P, T, ...)` gives the work of a move from position P to position T
///   (P <= T): every segment whose end point id e satisfies P < e <= T, as new trajectories, one
///   per scenario trajectory that has such segments, in index order. A contour piece runs from
///   point max(s, P) to point min(last, T): a piece that starts inside its trajectory repeats the
///   point P reached by the previous move, so the segment leaving P is not lost. A hatch piece
///   holds the point pairs of its selected segments. Pieces keep the plane, type, layer id,
///   manufacturing mode and additive type of their trajectory. T beyond the last point id is
///   read as the last point id.
/// Layers: `GetTrajectoriesOfLayer` groups the trajectories of one layer id by tool.
/// Ownership: the scenario is reference counted (atomic) and owns its tools and one reference
///   on each trajectory; getters hand out borrowed pointers, valid while the scenario lives.
/// Thread-safety: const operations may run from any number of threads at once; adding tools or
///   trajectories must not overlap with any other call.
/// Coordinate range: the stock simulates a scenario only when every position it reads is a
///   finite number of absolute value at most `kVELPowderBedMaxCoordinate` (1e6 mm): the x and
///   y of every trajectory point (its plane origin added), the laser radius, and the heights
///   z + lower offset and z + upper offset of every melted slab; a slab's lower offset must
///   not lie above its upper one. Within that range the 2D engines stay exact: the integer
///   Boolean's grid of 1 nm holds every coordinate in a double's mantissa (2^52 nm is about
///   4.5e6 mm) and the exact predicates' products stay far from overflow. A scenario outside
///   it is refused with eKIBInvalidInput (15) and one error line. The scenario itself stores
///   whatever it is given.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenario/VELTORPBLaserTool.h"
#include "scenario/VELTORPowderBedTrajectory.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

/// Largest absolute coordinate (mm) the stock simulates; see the coordinate range above.
inline constexpr double kVELPowderBedMaxCoordinate = 1e6;

/// Trajectories grouped by tool, iterated in tool-id order; each list in trajectory index order.
using VELTORPBTrajectoriesByTool =
    std::map<VELTORPBLaserTool*, std::vector<VELTORPowderBedTrajectory*>, VELTORPBLaserToolOrder>;

class VELKIBPowderBedScenario : public VELPolyRefCounted {
public:
  VELKIBPowderBedScenario() = default;
  VELKIBPowderBedScenario(const VELKIBPowderBedScenario&) = delete;
  VELKIBPowderBedScenario& operator=(const VELKIBPowderBedScenario&) = delete;

  /// Takes the tool; returns its id (1-based), or 0 for a null tool.
  int AddTool(std::unique_ptr<VELTORPBLaserTool> iTool);
  /// Takes one new reference on the trajectory, bound to iToolID; returns its index (1-based),
  /// or 0 for a null trajectory.
  int AddTrajectory(VELTORPowderBedTrajectory* iTrajectory, int iToolID);

  /// Borrowed pointer to trajectory iIndex (1-based); S_OK, or E_INVALIDARG with null when the
  /// index is out of range.
  virtual HRESULT GetTrajectory(int iIndex, VELTORPowderBedTrajectory*& oTrajectory) const;
  /// Borrowed pointer to tool iToolID (1-based); S_OK, or E_INVALIDARG with null when out of range.
  virtual HRESULT GetTool(int iToolID, VELTORPBLaserTool*& oTool) const;
  /// Tool id of trajectory iIndex, or 0 when the index is out of range.
  virtual int GetToolIdOfTrajectory(int iIndex) const;
  /// The work of a move from position iFrom to position iTo (see the class comment). Fills
  /// oTrajectories and oTools in parallel (entry i of oTools is the tool of entry i of
  /// oTrajectories, null when its id names no tool); each trajectory carries one reference that
  /// the caller releases. The two ints are reserved and must be 0. Returns 0, or E_INVALIDARG
  /// (lists left empty) when iFrom > iTo or a reserved argument is not 0.
  virtual int GenerateTrajectoriesFrom(unsigned int iFrom, unsigned int iTo,
                                       std::vector<VELTORPowderBedTrajectory*>& oTrajectories,
                                       std::vector<VELTORPBLaserTool*>& oTools, int iReserved1,
                                       int iReserved2) const;
  virtual int GetNbTrajectories() const { return static_cast<int>(m_Trajectories.size()); }
  virtual int GetNbTools() const { return static_cast<int>(m_Tools.size()); }
  /// Total number of points of all trajectories (the last point id plus one).
  unsigned int GetNbPoints() const { return m_NbPoints; }
  /// Writes the scenario as a JSON text to iPath (UTF-8 path; the file is replaced). S_OK, or
  /// E_FAIL when the file cannot be written. The format is given in VELKIBPowderBedScenario.cpp.
  virtual HRESULT SaveScenario(const std::string& iPath) const;
  /// Clears oTrajectories and fills it with the trajectories of layer iLayerID grouped by tool,
  /// whatever their mode, type or tool checks; trajectories whose tool id names no tool are left
  /// out. Returns 0 (an unknown layer gives an empty map).
  virtual int GetTrajectoriesOfLayer(unsigned int iLayerID, VELTORPBTrajectoriesByTool& oTrajectories) const;

protected:
  ~VELKIBPowderBedScenario() override;

private:
  struct Entry_t {
    VELTORPowderBedTrajectory* m_Trajectory;  // one reference held
    int m_ToolID;
    unsigned int m_FirstPointID;
  };
  std::vector<std::unique_ptr<VELTORPBLaserTool>> m_Tools;
  std::vector<Entry_t> m_Trajectories;
  std::unordered_map<unsigned int, std::vector<int>> m_TrajectoriesOfLayer;  // ascending indices
  unsigned int m_NbPoints = 0;
};
