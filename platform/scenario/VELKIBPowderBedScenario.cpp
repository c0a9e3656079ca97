/*
 * Keeps a build's tools and trajectories in append-only vectors and turns ranges of point ids into
 * pieces of laser work. A 1-based id or index is the vector slot plus one, so lookups are a range
 * check and a subtraction. `AddTrajectory` keeps the running point count and the per-layer index
 * lists in step with the vector. `GenerateTrajectoriesFrom` compares the first point id stored in
 * each entry with the move's bounds and copies the selected points, while the layer query hands
 * out the stored trajectories themselves.
 */
#include "scenario/VELKIBPowderBedScenario.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>

// Drops the one reference per entry taken in `AddTrajectory`. Pieces made by
// `GenerateTrajectoriesFrom` are not listed here and outlive the scenario, but the tools returned
// beside them do not.
VELKIBPowderBedScenario::~VELKIBPowderBedScenario() {
  for (Entry_t& entry : m_Trajectories) entry.m_Trajectory->Release();
}

// The id is the vector size after the push, which overwrites any id the tool carried. Tools are
// not removed, so slot id - 1 stays right.
int VELKIBPowderBedScenario::AddTool(std::unique_ptr<VELTORPBLaserTool> iTool) {
  if (!iTool) return 0;
  m_Tools.push_back(std::move(iTool));
  const int id = static_cast<int>(m_Tools.size());
  m_Tools.back()->SetToolID(id);
  return id;
}

// The caller keeps its own reference. Adding the same trajectory twice makes two entries with
// separate indices and point ids, each holding a reference.
int VELKIBPowderBedScenario::AddTrajectory(VELTORPowderBedTrajectory* iTrajectory, int iToolID) {
  if (!iTrajectory) return 0;
  iTrajectory->AddRef();
  // The entry must read `m_NbPoints` before it grows: after a first trajectory of 5 points (ids 0
  // to 4), the second starts at id 5.
  m_Trajectories.push_back({iTrajectory, iToolID, m_NbPoints});
  m_NbPoints += static_cast<unsigned int>(iTrajectory->GetNbPoints());
  const int index = static_cast<int>(m_Trajectories.size());
  m_TrajectoriesOfLayer[iTrajectory->GetLayerID()].push_back(index);
  return index;
}

HRESULT VELKIBPowderBedScenario::GetTrajectory(int iIndex, VELTORPowderBedTrajectory*& oTrajectory) const {
  oTrajectory = nullptr;
  if (iIndex < 1 || iIndex > GetNbTrajectories()) return E_INVALIDARG;
  oTrajectory = m_Trajectories[static_cast<std::size_t>(iIndex - 1)].m_Trajectory;
  return S_OK;
}

HRESULT VELKIBPowderBedScenario::GetTool(int iToolID, VELTORPBLaserTool*& oTool) const {
  oTool = nullptr;
  if (iToolID < 1 || iToolID > GetNbTools()) return E_INVALIDARG;
  oTool = m_Tools[static_cast<std::size_t>(iToolID - 1)].get();
  return S_OK;
}

// The 0 for a bad index is also outside `GetTool`'s range, so chaining the two calls ends in a
// null tool.
int VELKIBPowderBedScenario::GetToolIdOfTrajectory(int iIndex) const {
  if (iIndex < 1 || iIndex > GetNbTrajectories()) return 0;
  return m_Trajectories[static_cast<std::size_t>(iIndex - 1)].m_ToolID;
}

namespace {

// Local indices of the points of the piece of iTrajectory (first point id iFirstID) melted by a
// move from iFrom to iTo; empty when the move melts none of its segments.
std::vector<std::size_t> SelectPiecePoints(const VELTORPowderBedTrajectory& iTrajectory, std::int64_t iFirstID,
                                           std::int64_t iFrom, std::int64_t iTo) {
  // The ids are widened to signed 64 bits because the differences below go negative when a move
  // starts before this trajectory.
  std::vector<std::size_t> selected;
  const std::int64_t nbPoints = static_cast<std::int64_t>(iTrajectory.GetNbPoints());
  if (iTrajectory.GetType() == VELTORPowderBedTrajectory::eHatch) {
    // Segment k ends at local point 2k + 1; an unpaired last point belongs to no segment.
    for (std::int64_t k = 0; 2 * k + 1 < nbPoints; ++k) {
      const std::int64_t endID = iFirstID + 2 * k + 1;
      // With first id 10 and 6 points the segments end at ids 11, 13 and 15. A move from 11 to 14
      // takes only the one ending at 13, local points 2 and 3.
      if (iFrom < endID && endID <= iTo) {
        selected.push_back(static_cast<std::size_t>(2 * k));
        selected.push_back(static_cast<std::size_t>(2 * k + 1));
      }
    }
    return selected;
  }
  // Polyline: segment k joins local points k and k + 1 and ends at id iFirstID + k + 1.
  const std::int64_t firstSegment = std::max<std::int64_t>(0, iFrom - iFirstID);
  // With first id 10 and 5 points, a move from 11 to 13 gives segments 1 to 2, hence local points
  // 1, 2 and 3. Fewer than two points give a negative last segment and no selection.
  const std::int64_t lastSegment = std::min<std::int64_t>(nbPoints - 2, iTo - iFirstID - 1);
  // The loop runs one past the last segment to include its end point. Without the second
  // condition, a move that melts nothing here could still select a single point.
  for (std::int64_t k = firstSegment; k <= lastSegment + 1 && firstSegment <= lastSegment; ++k)
    selected.push_back(static_cast<std::size_t>(k));
  return selected;
}

}  // namespace

int VELKIBPowderBedScenario::GenerateTrajectoriesFrom(unsigned int iFrom, unsigned int iTo,
                                                      std::vector<VELTORPowderBedTrajectory*>& oTrajectories,
                                                      std::vector<VELTORPBLaserTool*>& oTools, int iReserved1,
                                                      int iReserved2) const {
  // Clearing comes before the argument check so that a refused call also leaves both lists empty.
  // Old pointers are dropped without a `Release`, so the caller must have released them.
  oTrajectories.clear();
  oTools.clear();
  if (iFrom > iTo || iReserved1 != 0 || iReserved2 != 0) return E_INVALIDARG;
  for (std::size_t i = 0; i < m_Trajectories.size(); ++i) {
    const Entry_t& entry = m_Trajectories[i];
    const std::vector<std::size_t> selected = SelectPiecePoints(*entry.m_Trajectory, entry.m_FirstPointID, iFrom, iTo);
    if (selected.empty()) continue;
    const std::vector<VELMathPoint2D>& points = entry.m_Trajectory->GetPoints();
    std::vector<VELMathPoint2D> piecePoints;
    piecePoints.reserve(selected.size());
    for (std::size_t local : selected) piecePoints.push_back(points[local]);
    auto* piece = new VELTORPowderBedTrajectory(entry.m_Trajectory->GetPlane(), entry.m_Trajectory->GetType(),
                                                std::move(piecePoints), entry.m_Trajectory->GetLayerID());
    // The constructor sets the default mode and additive type, so both must be copied or a piece
    // of an excluded trajectory would join the simulation.
    piece->SetManufacturingMode(entry.m_Trajectory->GetManufacturingMode());
    piece->SetAdditiveType(entry.m_Trajectory->GetAdditiveType());
    VELTORPBLaserTool* tool = nullptr;
    // The result can be ignored: on failure `GetTool` leaves null, which is still pushed to keep
    // the two lists parallel.
    GetTool(entry.m_ToolID, tool);
    oTrajectories.push_back(piece);
    oTools.push_back(tool);
  }
  return 0;
}

int VELKIBPowderBedScenario::GetTrajectoriesOfLayer(unsigned int iLayerID,
                                                    VELTORPBTrajectoriesByTool& oTrajectories) const {
  oTrajectories.clear();
  const auto found = m_TrajectoriesOfLayer.find(iLayerID);
  if (found == m_TrajectoriesOfLayer.end()) return 0;
  for (int index : found->second) {
    VELTORPBLaserTool* tool = nullptr;
    GetTool(GetToolIdOfTrajectory(index), tool);
    if (!tool) continue;
    // No reference is added here, unlike for the pieces of `GenerateTrajectoriesFrom`, so callers
    // must not release these pointers.
    oTrajectories[tool].push_back(m_Trajectories[static_cast<std::size_t>(index - 1)].m_Trajectory);
  }
  return 0;
}

// The scenario file is one JSON object:
//   { "format": "VELKIBPowderBedScenario", "version": 1,
//     "tools": [ { "id", "radius", "lowerZOffset", "upperZOffset", "beamCheck", "removalCheck" } ],
//     "trajectories": [ { "index", "toolId", "layerId", "type", "manufacturingMode",
//                         "additiveType", "origin": [x, y, z], "points": [[x, y], ...] } ] }
// in id and index order. Numbers are written so that they read back to the same double
// (shortest round-trip form, classic locale); a non-finite number is written as null.
HRESULT VELKIBPowderBedScenario::SaveScenario(const std::string& iPath) const {
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& tool : m_Tools) {
    tools.push_back({{"id", tool->GetToolID()},
                     {"radius", tool->GetRadius()},
                     {"lowerZOffset", tool->GetLowerZOffset()},
                     {"upperZOffset", tool->GetUpperZOffset()},
                     {"beamCheck", tool->IsBeamTool()},
                     {"removalCheck", tool->IsMaterialRemovalTool()}});
  }
  nlohmann::json trajectories = nlohmann::json::array();
  for (std::size_t i = 0; i < m_Trajectories.size(); ++i) {
    const VELTORPowderBedTrajectory& trajectory = *m_Trajectories[i].m_Trajectory;
    nlohmann::json points = nlohmann::json::array();
    for (const VELMathPoint2D& point : trajectory.GetPoints()) points.push_back({point.x, point.y});
    const VELMathPoint& origin = trajectory.GetPlaneOrigin();
    // Braced pairs that start with a string become the members of a JSON object, whereas the
    // origin's three numbers become an array.
    trajectories.push_back({{"index", i + 1},
                            {"toolId", m_Trajectories[i].m_ToolID},
                            {"layerId", trajectory.GetLayerID()},
                            {"type", trajectory.GetType()},
                            {"manufacturingMode", trajectory.GetManufacturingMode()},
                            {"additiveType", trajectory.GetAdditiveType()},
                            {"origin", {origin.x, origin.y, origin.z}},
                            {"points", std::move(points)}});
  }
  const nlohmann::json document = {{"format", "VELKIBPowderBedScenario"},
                                   {"version", 1},
                                   {"tools", std::move(tools)},
                                   {"trajectories", std::move(trajectories)}};
  // The file is opened, and its old content lost, only once the whole document has been built in
  // memory.
  std::ofstream file(iPath, std::ios::binary | std::ios::trunc);
  if (!file) return E_FAIL;
  file << document.dump(1) << '\n';
  // Closing flushes the buffer, so a late write error such as a full disk shows in the stream
  // state tested next.
  file.close();
  return file ? S_OK : E_FAIL;
}
