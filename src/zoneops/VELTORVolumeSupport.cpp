#include "VELTORVolumeSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORModuleDumps.h"
#include "VELTORProcessStatics.h"
#include "VELTORZoneOpsText.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "body/VELPolyBodyWithVolumesConvertor.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "stream/VELLogLines.h"

namespace {

/// Numbers the runs of every volume support of the process: each RunOperator takes its number
/// with one fetch_add at its start, so the counter advances by 1 per run and two concurrent runs
/// never share a number.
constinit std::atomic<std::int32_t> gVolumeSupportRunCounter{0};

/// The volume support's dump writers: path = folder (resolved at each writer's first call) + the
/// run's number + the name; each announces its file and returns the path.
namespace Dumps {

std::string NumberedPath(const std::string& iFolder, int iRunNumber, const std::string& iName) {
  return iFolder + std::to_string(iRunNumber) + iName;
}

std::string DUMPPOLY(const VELPolyBody& iBody, const std::string& iName, int iRunNumber) {
  static const std::string folder = VELTORModuleDumps::GetDumpFolder();
  const std::string path = NumberedPath(folder, iRunNumber, iName);
  VELTORDumpOutput::WriteBodyFile(path, iBody);
  VELTORDumpOutput::Announce("[DUMPPOLY] ", path);
  return path;
}

std::string DumpMeshAsPoly(VELIPolyMesh& iMesh, const std::string& iName, int iRunNumber) {
  const rpl::SharedPtr<VELPolyBody> body = VELTORDumpOutput::BuildOneFaceBody(iMesh);
  return DUMPPOLY(*body, iName, iRunNumber);
}

std::string DUMPPOLYLine(const std::vector<VELMathPoint>& iPolyline, const std::string& iName, int iRunNumber) {
  static const std::string folder = VELTORModuleDumps::GetDumpFolder();
  const std::string path = NumberedPath(folder, iRunNumber, iName);
  std::ostringstream text;
  text.imbue(std::locale::classic());
  for (const VELMathPoint& point : iPolyline) text << point.x << ' ' << point.y << ' ' << point.z << '\n';
  VELTORDumpOutput::WriteTextFile(path, text.str());
  VELTORDumpOutput::Announce("[DUMPPOLYLine] ", path);
  return path;
}

std::string DumpFile(const std::string& iText, const std::string& iName, int iRunNumber) {
  static const std::string folder = VELTORModuleDumps::GetDumpFolder();
  const std::string path = NumberedPath(folder, iRunNumber, iName);
  VELTORDumpOutput::WriteTextFile(path, iText);
  VELTORDumpOutput::Announce("[DumpFile] ", path);
  return path;
}

/// "[" + the quoted, escaped paths separated by ",\n" + "]".
std::string PathList(const std::vector<std::string>& iPaths) {
  std::string list = "[";
  for (std::size_t i = 0; i < iPaths.size(); ++i) {
    if (i > 0) list += ",\n";
    list += "\"" + VELTORZoneOpsText::EscapeJSON(iPaths[i]) + "\"";
  }
  return list + "]";
}

}  // namespace Dumps

/// The vertices of the band being built, found by position: Resolve gives the first vertex (in
/// creation order) within the shared-vertex distance d of a point, or a new vertex. A hash grid of
/// cells 4 d wide finds the candidates: the cells met by the box of half-width 1.5 d around the
/// point (at most 2 per axis) hold every earlier point within d of it, rounding included, and
/// the smallest creation index among those within d is the answer a scan of all records gives.
class BandVertices {
public:
  BandVertices(VELIPolyMesh& ioMesh, std::size_t iNbPoints) : m_Mesh(ioMesh) {
    m_Records.reserve(iNbPoints);
    m_Grid.reserve(iNbPoints);
  }

  int Resolve(const VELMathPoint& iPoint) {
    const bool isIndexable = std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
    if (isIndexable) {
      const Cell low = CellOf(iPoint, -kSearchHalfWidth);
      const Cell high = CellOf(iPoint, kSearchHalfWidth);
      std::size_t best = m_Records.size();
      Cell cell;
      for (cell[0] = low[0]; cell[0] <= high[0]; ++cell[0])
        for (cell[1] = low[1]; cell[1] <= high[1]; ++cell[1])
          for (cell[2] = low[2]; cell[2] <= high[2]; ++cell[2]) {
            const auto found = m_Grid.find(cell);
            if (found == m_Grid.end()) continue;
            for (const std::size_t record : found->second)
              if (record < best &&
                  m_Records[record].second.DistanceTo(iPoint) <= VELTORVolumeSupport::kSharedVertexDistance)
                best = record;
          }
      if (best < m_Records.size()) return m_Records[best].first;
    }
    // A point that is not finite never lies within the distance of anything: a vertex of its own.
    int id = -1;
    if (FAILED(m_Mesh.AddVertex(iPoint, id))) vel::log::WritePlain("invalud vertex add\n");
    if (isIndexable) m_Grid[CellOf(iPoint, 0.0)].push_back(m_Records.size());
    m_Records.emplace_back(id, iPoint);
    return id;
  }

private:
  using Cell = std::array<std::int64_t, 3>;
  struct CellHash {
    // Each coordinate mixed in with the splitmix64 finaliser, so neighbouring cells spread over
    // the buckets.
    std::size_t operator()(const Cell& iCell) const {
      std::uint64_t h = 0;
      for (const std::int64_t c : iCell) {
        std::uint64_t x = h ^ (static_cast<std::uint64_t>(c) + 0x9E3779B97F4A7C15ull);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        h = x ^ (x >> 31);
      }
      return static_cast<std::size_t>(h);
    }
  };
  static constexpr double kCellSize = 4.0 * VELTORVolumeSupport::kSharedVertexDistance;
  /// Half-width of the searched box: the distance plus half of it for the rounding of the
  /// coordinates' offsets and quotients (far more than their relative 1e-16).
  static constexpr double kSearchHalfWidth = 1.5 * VELTORVolumeSupport::kSharedVertexDistance;
  /// Coordinates beyond this many cells (4e12 mm at the default distance) share the last cell:
  /// the grid stays a filter, the distance test decides.
  static constexpr double kMaxCell = 1e18;

  static Cell CellOf(const VELMathPoint& iPoint, double iOffset) {
    const auto index = [iOffset](double c) {
      return static_cast<std::int64_t>(std::clamp(std::floor((c + iOffset) / kCellSize), -kMaxCell, kMaxCell));
    };
    return {index(iPoint.x), index(iPoint.y), index(iPoint.z)};
  }

  VELIPolyMesh& m_Mesh;
  std::vector<std::pair<int, VELMathPoint>> m_Records;
  std::unordered_map<Cell, std::vector<std::size_t>, CellHash> m_Grid;
};

void AddBandTriangle(VELIPolyMesh& ioMesh, int iA, int iB, int iC) {
  int triangle = 0;
  ioMesh.AddTriangle(iA, iB, iC, triangle);
}

}  // namespace

void VELTORVolumeSupport::SetTopBottomMesh(VELIPolyMesh* iTop, VELIPolyMesh* iBottom) {
  _TopMesh = rpl::SharedPtr<VELIPolyMesh>(iTop);
  _BotMesh = rpl::SharedPtr<VELIPolyMesh>(iBottom);
}

int VELTORVolumeSupport::AddWallBorder(const std::vector<VELMathPoint>& iTop, const std::vector<VELMathPoint>& iBottom) {
  if (iTop.size() != iBottom.size()) return -1;
  _WallBorders.push_back({iTop, iBottom});
  return static_cast<int>(_WallBorders.size()) - 1;
}

VELTORVolumeSupport::WallBorder VELTORVolumeSupport::GetWAllBorder(int iIndex) {
  if (iIndex < 0 || iIndex >= static_cast<int>(_WallBorders.size())) return {};
  return _WallBorders[static_cast<std::size_t>(iIndex)];
}

void VELTORVolumeSupport::SetStitchingOptions(double iTolerance, unsigned char iMergeFace) {
  StitchingTol = iTolerance;
  StitchingMergeFace = iMergeFace;
}

void VELTORVolumeSupport::GetStitchingOptions(double& oTolerance, unsigned char& oMergeFace) const {
  oTolerance = StitchingTol;
  oMergeFace = StitchingMergeFace;
}

std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORVolumeSupport::BuildWallOnly(
    std::vector<MappingWallBorderTo3DVertex_st>* ioMappings) {
  std::vector<rpl::SharedPtr<VELIPolyMesh>> walls;
  walls.reserve(_WallBorders.size());
  for (const WallBorder& border : _WallBorders) {
    rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
    MappingWallBorderTo3DVertex_st mapping;
    const std::size_t n = border.TopCurve.size();
    BandVertices vertices(*mesh, 2 * n);
    std::vector<int> bot;
    std::vector<int> top;
    bot.reserve(n + 1);
    top.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
      bot.push_back(vertices.Resolve(border.BotCurve[i]));
      top.push_back(vertices.Resolve(border.TopCurve[i]));
      mapping.BotMap[static_cast<int>(i)] = bot.back();
      mapping.TopMap[static_cast<int>(i)] = top.back();
    }
    if (ioMappings) ioMappings->push_back(mapping);
    // A wall border without points has no strip to close: its mesh stays empty.
    if (n > 0) {
      bot.push_back(bot.front());
      top.push_back(top.front());
    }
    const rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> positions = mesh->GetVertexPositionConstLayer();
    for (std::size_t k = 0; k < n; ++k) {
      const int b0 = bot[k], b1 = bot[k + 1], t0 = top[k], t1 = top[k + 1];
      const double diagonal0 = positions->GetPosition(b0).SquareDistanceTo(positions->GetPosition(t1));
      const double diagonal1 = positions->GetPosition(b1).SquareDistanceTo(positions->GetPosition(t0));
      if (diagonal0 > diagonal1) {
        if (b0 != t0) AddBandTriangle(*mesh, b0, b1, t0);
        if (b1 != t1) AddBandTriangle(*mesh, b1, t1, t0);
      } else {
        if (b1 != t1) AddBandTriangle(*mesh, b0, b1, t1);
        if (b0 != t0) AddBandTriangle(*mesh, b0, t1, t0);
      }
    }
    walls.push_back(std::move(mesh));
  }
  return walls;
}

VELPolyBody* VELTORVolumeSupport::RunOperator() {
  // One number for every file of this run, taken before anything is written.
  const int runNumber = gVolumeSupportRunCounter.fetch_add(1);
  // No exception leaves the operator: an allocation failure is a failed run.
  try {
    return Build(runNumber).Detach();
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the volume support failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the volume support failed");
  }
  return nullptr;
}

rpl::SharedPtr<VELPolyBody> VELTORVolumeSupport::Build(int iRunNumber) {
  if (VELTORLoadSwitches::GetVolumeSupportSaveInput()) SaveInput(iRunNumber);

  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  for (const rpl::SharedPtr<VELIPolyMesh>& wall : BuildWallOnly(nullptr)) body->MakeFace(*wall);
  if (_TopMesh) body->MakeFace(*_TopMesh);
  if (_BotMesh) body->MakeFace(*_BotMesh);

  if (StitchingTol >= 0.0) {
    VELPolyBodyJoinDecimateBuilder builder(nullptr);
    builder.DoStitching(true, StitchingTol);
    builder.DoMergeFaces(StitchingMergeFace != 0, -1.0);
    builder.DoStitchDifferentNormals(true);
    builder.AddPolyBody(*body, nullptr, nullptr, false);
    {
      std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetVolumeSupportDecimationMutex());
      body = builder.Run(nullptr, 0);
    }
    if (!body)
      VEL_LOG_ERROR("the join-decimate step gave no body (" << _WallBorders.size() << " wall borders, top mesh "
                                                            << (_TopMesh ? "set" : "not set") << ", bottom mesh "
                                                            << (_BotMesh ? "set" : "not set") << ", stitching tolerance "
                                                            << StitchingTol << ")");
  }

  if (body) {
    if (_TopMesh && _BotMesh) {
      if (VELPolyBodyDefaultAttributes* attributes = VELPolyBodyDefaultAttributes::Cast(body->GetAttributes()))
        for (int dimension = 0; dimension <= 3; ++dimension) attributes->SetDomainDimension(dimension, false);
      Poly::SetSolidType(*body);
      rpl::SharedPtr<VELPolyBody> withVolumes = VELPolyBodyWithVolumesConvertor::Run(*body, nullptr, nullptr);
      if (withVolumes && withVolumes != body) {
        body = std::move(withVolumes);
      } else if (!withVolumes) {
        VEL_LOG_WARNING("the volume is not closed: the stitched body is returned without volumes ("
                        << _WallBorders.size() << " wall borders, stitching tolerance " << StitchingTol << ")");
      }
      Poly::SetSolidType(*body);
    } else {
      Poly::SetSkinType(*body);
    }
    if (VELTORLoadSwitches::GetVolumeSupportSaveOutput())
      Dumps::DUMPPOLY(*body, "VELTORVolumeSupportResu" + VELTORZoneOpsText::SignedIdentity(body.Get()) + ".poly",
                      iRunNumber);
  }
  return body;
}

rpl::SharedPtr<VELIPolyMesh> VELTORVolumeSupport::RunOperatorAsMesh() {
  const rpl::SharedPtr<VELPolyBody> body = rpl::SharedPtr<VELPolyBody>::Attach(RunOperator());
  if (!body) return nullptr;
  try {
    rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
    VELPolyBodyToPolyMeshConverter::Run(*body, *mesh, nullptr);
    return mesh;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the conversion of the volume into a mesh failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the conversion of the volume into a mesh failed");
  }
  return nullptr;
}

void VELTORVolumeSupport::SaveInput(int iRunNumber) const {
  std::string topPath;
  std::string botPath;
  if (_TopMesh)
    topPath = Dumps::DumpMeshAsPoly(
        *_TopMesh, "VELTORVolumeSupport.Top" + VELTORZoneOpsText::SignedIdentity(_TopMesh.Get()) + ".poly", iRunNumber);
  if (_BotMesh)
    botPath = Dumps::DumpMeshAsPoly(
        *_BotMesh, "VELTORVolumeSupport.Bot" + VELTORZoneOpsText::SignedIdentity(_BotMesh.Get()) + ".poly", iRunNumber);
  std::vector<std::string> topCurves;
  std::vector<std::string> botCurves;
  for (std::size_t i = 0; i < _WallBorders.size(); ++i) {
    const std::string index = std::to_string(i);
    topCurves.push_back(
        Dumps::DUMPPOLYLine(_WallBorders[i].TopCurve, "VELTORVolumeSupport.CurveTop" + index + ".txt", iRunNumber));
    botCurves.push_back(
        Dumps::DUMPPOLYLine(_WallBorders[i].BotCurve, "VELTORVolumeSupport.CurveBot" + index + ".txt", iRunNumber));
  }
  std::string json = "{\"Zone\":{\n";
  if (_TopMesh) json += "\"Top\":\"" + VELTORZoneOpsText::EscapeJSON(topPath) + "\",\n";
  if (_BotMesh) json += "\"Bot\":\"" + VELTORZoneOpsText::EscapeJSON(botPath) + "\",\n";
  json += "\"TopCurves\":\n" + Dumps::PathList(topCurves) + ",\n";
  json += "\"BotCurves\":\n" + Dumps::PathList(botCurves) + "\n";
  json += "},\n\"Volume\":{\n";
  json += "\"StitchingTol\":" + VELTORZoneOpsText::FormatFixed(StitchingTol) + ",\n";
  json += "\"StitchingMergeFace\":" + std::to_string(static_cast<unsigned>(StitchingMergeFace)) + "\n";
  json += "}\n}\n";
  Dumps::DumpFile(json, "VELTORVolumeSupport.json", iRunNumber);
}
