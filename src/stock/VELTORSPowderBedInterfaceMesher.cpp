// The interface mesher: horizontal caps from the symmetric differences of successive layer
// polygons, vertical walls on every boundary bar, the closed check and the decimated copy handed
// to the host.
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "VELKIBPolySymmetricDiffOperator.h"
#include "VELTORSPowderBedMeshPublisher.h"
#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedInterfaceMesher.h"
#include "VELTORSPowderBedTrajectorySweeper.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyMeshValidity.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

using vel::stock::ReportClock;
using vel::stock::WritePlainLine;
using vel::stock::WriteReportLine;
using Observer = VELKIBPolyBoundaryEdgeObserver;

constexpr const char* kWatertightName = "VELTORSPowderBedStock::ComputeWatertight3DMesh";
constexpr const char* kWallsName = "VELTORSPowderBedStock::BuildWatertightVerticalFacesBetweenLayers";
constexpr const char* kBoundaryVerticesName = "VELTORSPowderBedStock::BuildBoundaryVertices";
/// The source line the host reports for an odd vertex-id configuration.
constexpr int kStrangeConfigurationLine = 69;

/// Holds the reference an operator hands out with each observer.
using ObserverReference = rpl::SharedPtr<Observer>;

/// Entries of a map keyed by polygon cells, in ascending cell index: the order in which mesh
/// vertices and triangles are made, the same in every run.
template <class Map>
std::vector<typename Map::key_type> KeysByIndex(const Map& iMap) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(iMap.size());
  for (const auto& entry : iMap) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end(), [](auto a, auto b) { return Poly::GetIndex(a) < Poly::GetIndex(b); });
  return keys;
}

double SquaredDistance(const VELMathPoint2D& a, const VELMathPoint2D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

/// True when the filled region of the bar's polygon lies on the left of the bar run from its
/// start to its end: the bar's use in a filled face's loop has the face on its left when the
/// loop turns the way its place asks (outer loop counter-clockwise, inner loop clockwise).
/// Loop turns are decided exactly and cached per loop.
bool IsFillOnLeftOfBar(const VELPolyBar2D* iBar, const VELPolyExactArithmetic& iArithmetic,
                       std::unordered_map<const VELPolyLoop2D*, bool>& ioLoopTurnsCCW) {
  for (const VELPolyBarUse2D* use = iBar->GetFirstUse(); use; use = use->GetNextUseOfBar()) {
    const VELPolyLoop2D* loop = use->GetLoop();
    if (!loop || !loop->GetFace() || loop->GetFace()->IsHole()) continue;
    auto [at, isNew] = ioLoopTurnsCCW.emplace(loop, true);
    if (isNew) at->second = VELPolyPolygonTools2D::ArePointsTurningCCW(VELPolyPolygonTools2D::GetLoopPoints(loop), iArithmetic) == 1;
    const bool isOuter = loop->GetFace()->GetOuterLoop() == loop;
    const bool fillOnLeftOfUse = at->second == isOuter;
    return fillOnLeftOfUse != use->IsReversed();
  }
  return true;
}

/// Relays the decimation's progress to the move's warning callbacks, as one more
/// `OnWatertightInterface` call with the top polygon of the rebuilt range: the host hears from
/// a long decimation at least every VELPolyDecimateOper::kProgressPeriodSeconds and may stop it.
class DecimationProgressRelay : public VELProgressCallback {
public:
  DecimationProgressRelay(const VELKIBMoveToolSettings& iSettings, const VELPolyPolygon2D* iPolygon,
                          std::pair<double, double> iRange)
      : m_Settings(iSettings), m_Polygon(iPolygon), m_Range(iRange) {}
  bool OnProgress(double) override {
    bool stop = false;
    for (auto callback = m_Settings.callbacks_begin(); callback != m_Settings.callbacks_end(); ++callback) {
      bool stopThis = false;
      (*callback)->OnWatertightInterface(m_Polygon, &m_Range, stopThis);
      stop = stop || stopThis;
    }
    return !stop;
  }

private:
  const VELKIBMoveToolSettings& m_Settings;
  const VELPolyPolygon2D* m_Polygon;
  std::pair<double, double> m_Range;
};

}  // namespace

void VELTORSPowderBedInterfaceMesher::Reset(std::size_t iNbIntervals) {
  m_WorkingMesh.Reset();
  m_CapTriangles.assign(iNbIntervals > 0 ? iNbIntervals + 1 : 0, {});
  m_WorkingMeshChecked = false;
  m_StaleFirst = std::numeric_limits<int>::max();
  m_StaleLast = -1;
}

VELKIBErrorTypes VELTORSPowderBedInterfaceMesher::BuildBoundaryVertices(double iHeight,
                                                                       VELKIBPolyBoundaryEdgeObserver* ioObserver,
                                                                       VELIPolyMesh* ioMesh,
                                                                       VELKIBPolyBoundaryEdgeObserver* ioOther,
                                                                       const ExistingVertices* iExisting) {
  if (!ioObserver || !ioMesh) return eKIBNullObject;
  Observer::VertexMap& map = ioObserver->GetVertexMap();
  Observer::VertexMap* other = ioOther ? &ioOther->GetVertexMap() : nullptr;
  for (VELPolyVertex2D* vertex : KeysByIndex(map)) {
    int& id = map[vertex];
    const auto inOther = other ? other->find(vertex) : Observer::VertexMap::iterator();
    const bool otherHolds = other && inOther != other->end();
    if (id != 0) {
      if (otherHolds && inOther->second == 0) {
        inOther->second = id;
      } else if (otherHolds && inOther->second != id) {
        vel::stock::WritePlainLine("@@@@ Config \xE9trange dans ", kBoundaryVerticesName, " at line ", kStrangeConfigurationLine);
      }
      continue;
    }
    if (otherHolds && inOther->second != 0) {
      id = inOther->second;
      continue;
    }
    VELMathPoint2D position;
    if (!vertex || FAILED(VELPolyPolygonTools2D::GetVertexPosition(vertex, position))) {
      VEL_LOG_ERROR("VELPolyPolygonTools2D::GetVertexPosition " << static_cast<const void*>(vertex));
      return eKIBGeometryFailed;
    }
    int made = 0;
    const auto existing = iExisting ? iExisting->find({position.x, position.y}) : ExistingVertices::const_iterator();
    if (iExisting && existing != iExisting->end()) {
      made = existing->second;
    } else if (FAILED(ioMesh->AddVertex(VELMathPoint(position.x, position.y, iHeight), made))) {
      VEL_LOG_ERROR("VELIPolyMesh::AddVertex");
      return eKIBGeometryFailed;
    }
    id = made;
    if (otherHolds) inOther->second = made;
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedInterfaceMesher::BuildCap(const VELKIBPolySymmetricDiffOperator& iOperator,
                                                          VELIPolyMesh* ioMesh, TriangleList& ioTriangles) {
  const std::shared_ptr<VELPolyPolygon2D> polygon = iOperator.GetResult();
  if (!polygon || !ioMesh) return eKIBNullObject;
  Observer* observers[2] = {nullptr, nullptr};
  iOperator.GetBoundaryEdgeObservers(&observers[0], &observers[1]);
  const ObserverReference holdA = ObserverReference::Attach(observers[0]), holdB = ObserverReference::Attach(observers[1]);
  auto meshId = [&](VELPolyVertex2D* iVertex) {
    for (Observer* observer : observers) {
      if (!observer || !iVertex) continue;
      const auto found = observer->GetVertexMap().find(iVertex);
      if (found != observer->GetVertexMap().end()) return found->second;
    }
    return 0;
  };
  for (VELPolyFaceIter2D faces(*polygon, 1); VELPolyFace2D* face = faces.Current(); faces.Next()) {
    // The face's loops as point lists, and the vertex behind each point.
    std::vector<VELMathPoint2D> points;
    std::vector<VELPolyVertex2D*> vertices;
    std::vector<std::vector<int>> loops;
    for (VELPolyFaceLoopIter2D faceLoops(face); VELPolyLoop2D* loop = faceLoops.Current(); faceLoops.Next()) {
      std::vector<int>& indices = loops.emplace_back();
      for (VELPolyLoopVertexIter2D loopVertices(loop); VELPolyVertex2D* v = loopVertices.Current(); loopVertices.Next()) {
        indices.push_back(static_cast<int>(points.size()));
        points.push_back(v->GetPosition());
        vertices.push_back(v);
      }
    }
    // The same vertex met again (a loop touching itself or another loop) is one point.
    std::unordered_map<const VELPolyVertex2D*, int> firstIndex;
    for (std::vector<int>& indices : loops)
      for (int& index : indices) index = firstIndex.emplace(vertices[index], index).first->second;
    std::vector<std::array<int, 3>> triangles;
    const int code = vel::triangulate2d::TriangulateLoops(points, loops, {}, triangles);
    if (code != vel::triangulate2d::eTriangulationOk) {
      VEL_LOG_ERROR("VELPolyTriangulateOper2D::Run Failed");
      return eKIBGeometryFailed;
    }
    const bool facesDown = iOperator.GetOriginOperand(face) == 2;
    for (const std::array<int, 3>& triangle : triangles) {
      int ids[3];
      for (int k = 0; k < 3; ++k) {
        ids[k] = meshId(vertices[triangle[k]]);
        if (ids[k] == 0) {
          VEL_LOG_ERROR("fGetVertexIndexInPolyMesh failed");
          return eKIBInvalidInput;
        }
      }
      // A face of B only is the underside of the upper layer: it faces down.
      if (facesDown) std::swap(ids[0], ids[1]);
      if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) {
        vel::stock::WritePlainLine("Degenerated triangle detected --> filtered before creation");
        continue;
      }
      int made = 0;
      if (SUCCEEDED(ioMesh->AddTriangle(ids[0], ids[1], ids[2], made))) ioTriangles.push_back(static_cast<std::uint32_t>(made));
    }
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedInterfaceMesher::BuildWalls(VELKIBPolyBoundaryEdgeObserver* iBelow,
                                                            VELKIBPolyBoundaryEdgeObserver* iAbove, VELIPolyMesh* ioMesh,
                                                            TriangleList& ioTriangles) {
  if (!iBelow || !iAbove || !ioMesh) return eKIBNullObject;
  const Observer::BarMap& below = iBelow->GetBarMap();
  const Observer::BarMap& above = iAbove->GetBarMap();
  if (below.size() != above.size()) return eKIBTooFewPoints;
  auto missingKey = [&]() {
    vel::stock::WritePlainLine("@@@@ An exception occured in ", kWallsName, " : ", "invalid unordered_map<K, T> key");
    return eKIBGeometryFailed;
  };
  std::unordered_map<const VELPolyLoop2D*, bool> loopTurns;
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  for (VELPolyBar2D* bar : KeysByIndex(below)) {
    const auto upper = above.find(bar);
    if (upper == above.end()) return missingKey();
    const Observer::BarSet& lowerPieces = below.at(bar);
    // A bar of zero length on both interfaces has no piece on either side, and no wall.
    if (lowerPieces.empty() && upper->second.empty()) continue;
    VELPolyVertex2D* e1 = nullptr;
    VELPolyVertex2D* e2 = nullptr;
    if (FAILED(VELPolyPolygonTools2D::GetVertices(bar, e1, e2))) {
      VEL_LOG_ERROR("VELPolyPolygonTools2D::GetVertices");
      return eKIBGeometryFailed;
    }
    VELMathPoint2D p1, p2;
    if (FAILED(VELPolyPolygonTools2D::GetVertexPosition(e1, p1)) || FAILED(VELPolyPolygonTools2D::GetVertexPosition(e2, p2))) {
      VEL_LOG_ERROR("VELPolyPolygonTools2D::GetVertexPosition");
      return eKIBGeometryFailed;
    }
    std::vector<VELPolyVertex2D*> chains[2];
    for (int side = 0; side < 2; ++side) {
      const Observer::BarSet& pieces = side == 0 ? lowerPieces : upper->second;
      // A bar of zero length on one interface only: its side of the strip is one vertex, the
      // strip a fan.
      const Observer::CollapsedBarMap& collapsed = (side == 0 ? iBelow : iAbove)->GetCollapsedBars();
      const auto shrunk = pieces.empty() ? collapsed.find(bar) : collapsed.end();
      const VELKIBErrorTypes code =
          shrunk != collapsed.end() ? (chains[side] = {shrunk->second}, eKIBNoError) : Observer::ChainBars(pieces, chains[side]);
      if (code != eKIBNoError) {
        VEL_LOG_ERROR("VELKIBPolyBoundaryEdgeObserver::ChainBars");
        return code;
      }
      VELMathPoint2D first, last;
      if (FAILED(VELPolyPolygonTools2D::GetVertexPosition(chains[side].front(), first)) ||
          FAILED(VELPolyPolygonTools2D::GetVertexPosition(chains[side].back(), last))) {
        VEL_LOG_ERROR("VELPolyPolygonTools2D::GetVertexPosition");
        return eKIBGeometryFailed;
      }
      if (SquaredDistance(first, p1) > SquaredDistance(last, p1)) std::reverse(chains[side].begin(), chains[side].end());
    }
    // Both chains now run from e1 to e2; the strip below faces right of that direction, so it
    // faces out of the layer when the fill lies on the left. Otherwise both chains turn round.
    if (!IsFillOnLeftOfBar(bar, arithmetic, loopTurns)) {
      std::reverse(chains[0].begin(), chains[0].end());
      std::reverse(chains[1].begin(), chains[1].end());
    }
    std::vector<int> ids[2];
    for (int side = 0; side < 2; ++side) {
      const Observer::VertexMap& map = side == 0 ? iBelow->GetVertexMap() : iAbove->GetVertexMap();
      for (VELPolyVertex2D* v : chains[side]) {
        const auto found = map.find(v);
        if (found == map.end()) return missingKey();
        ids[side].push_back(found->second);
      }
    }
    const std::vector<int>& c1 = ids[0];
    const std::vector<int>& c2 = ids[1];
    const std::size_t n1 = c1.size(), n2 = c2.size();
    auto addTriangle = [&](int a, int b, int c) {
      if (a == b || b == c || a == c) {
        vel::stock::WritePlainLine("Degenerated triangle detected --> filtered before creation");
        return;
      }
      int made = 0;
      if (SUCCEEDED(ioMesh->AddTriangle(a, b, c, made))) ioTriangles.push_back(static_cast<std::uint32_t>(made));
    };
    for (std::size_t k = 0; k + 1 < n1; ++k) addTriangle(c1[k], c1[k + 1], c2[std::min(k, n2 - 1)]);
    for (std::size_t k = 0; k + 1 < n2; ++k) addTriangle(c2[k + 1], c2[k], c1[std::min(k + 1, n1 - 1)]);
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedInterfaceMesher::ComputeChordalDeviation(const VELKIBMoveToolSettings& iSettings,
                                                                         double iLaserRadius, double& oDeviation) {
  const double radius = iLaserRadius;
  int nbPoints = 0;
  if (iSettings.GetDiscretizationMode() == 0) {
    nbPoints = iSettings.GetNbPointsOnCircle();
  } else if (VELTORSPowderBedTrajectorySweeper(iSettings).ComputeNbPointsOnCircle(radius, nbPoints) != eKIBNoError) {
    VEL_LOG_ERROR("VELTORSPowderBedStock::ComputeNbDiscretizationPointsOnCircle");
    return eKIBGeometryFailed;
  }
  nbPoints += nbPoints % 2;
  oDeviation = (1.0 - std::cos(2.0 * std::numbers::pi / nbPoints)) * radius * 0.5;
  // No laser tool, or fewer than one point on a circle, gives no usable deviation.
  if (nbPoints < 2 || !std::isfinite(oDeviation) || oDeviation < 0.0) {
    VEL_LOG_ERROR("chordal deviation " << oDeviation << " from radius " << radius << " and " << nbPoints
                                       << " points on a circle");
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedInterfaceMesher::Rebuild(const VELKIBMoveToolSettings& iSettings,
                                                         VELTORSPowderBedLayerStore& ioStore, unsigned int iFirst,
                                                         unsigned int iLast, double iLaserRadius,
                                                         VELTORSPowderBedMeshPublisher& ioPublisher) {
  const int n = static_cast<int>(ioStore.size());
  if (n == 0 || iFirst > iLast || iLast >= static_cast<unsigned int>(n) ||
      m_CapTriangles.size() != static_cast<std::size_t>(n) + 1) {
    VEL_LOG_ERROR("Z-interval range " << iFirst << " .. " << iLast << " outside the stock's " << n << " Z intervals");
    return eKIBIndexOutOfRange;
  }
  if (!m_WorkingMesh) {
    m_WorkingMesh = VELPolyMeshImpl::New(1, false, false);
    if (!m_WorkingMesh) {
      VEL_LOG_ERROR("VELPolyMeshImpl::New");
      return eKIBNullObject;
    }
  }
  VELIPolyMesh* mesh = m_WorkingMesh.Get();
  const int first = static_cast<int>(iFirst), last = static_cast<int>(iLast);
  m_StaleFirst = std::min(m_StaleFirst, std::max(first - 2, 0));
  m_StaleLast = std::max(m_StaleLast, std::min(last + 2, n - 1));

  // 1. Stored differences of the rebuilt interfaces.
  if (m_Parameters.m_KeepLayerDifferences) {
    for (int i = std::max(first - 1, 0); i <= last; ++i) {
      ioStore[i].m_InterfaceAbove.reset();
      ioStore[i].m_TopCap.reset();
    }
  }
  // 2. Old triangles: the caps of interfaces first-1 .. last (list z + 1 for interface z) and the
  //    walls of intervals first-1 .. last+1. The neighbours' walls go too: their rims lie on the
  //    interfaces rebuilt here, which are split anew.
  const int wallFirst = std::max(first - 1, 0), wallLast = std::min(last + 1, n - 1);
  // What changes, for the check of the rebuilt mesh: the box of the removed triangles here, the
  // added ones once built. Only a mesh that passed the check unchanged may be checked by change.
  const bool checkedBefore = m_WorkingMeshChecked;
  m_WorkingMeshChecked = false;
  VELPolyMeshValidityChange change;
  auto removeAll = [&](std::vector<std::uint32_t>& ioList) {
    for (std::uint32_t triangle : ioList) {
      int corners[3];
      if (SUCCEEDED(mesh->GetTriangle(static_cast<int>(triangle), corners))) {
        for (int corner : corners) {
          VELMathPoint p;
          if (SUCCEEDED(mesh->GetVertexPosition(corner, p))) change.m_RemovedBox.AddInside(p);
        }
      }
      if (FAILED(mesh->RemoveTriangle(static_cast<int>(triangle), true))) {
        vel::stock::WritePlainLine("VELTORSPowderBedStock::ComputeWatertight3DMesh::<lambda_1>::operator ()", " : error in remove triangle !!!");
        return false;
      }
    }
    ioList.clear();
    return true;
  };
  bool removed = true;
  for (int z = wallFirst; removed && z <= wallLast; ++z) removed = removeAll(ioStore[z].m_WallTriangles);
  for (int z = first - 1; removed && z <= last; ++z) removed = removeAll(m_CapTriangles[z + 1]);
  if (!removed) {
    vel::stock::WritePlainLine(kWatertightName, " : error in Remove triangle in 3d model !!!");
    return eKIBGeometryFailed;
  }

  // 3. Interfaces. The first and the last visited may lie outside first-1 .. last: they are
  //    visited only to give the neighbours' walls their rims, whose mesh vertices still exist
  //    (their caps are kept), so their vertices are found by position, not made anew.
  const int interfaceFirst = first >= 1 ? first - 2 : first - 1;
  const int interfaceLast = last + 1 <= n - 1 ? last + 1 : last;
  const std::pair<double, double> range(first, last);
  ReportClock clock;
  ObserverReference previous;
  bool stop = false;
  auto polygonsOf = [&](int iZ) {
    return std::make_pair(iZ >= 0 ? ioStore[iZ].m_UnionPolygon.get() : nullptr,
                          iZ + 1 <= n - 1 ? ioStore[iZ + 1].m_UnionPolygon.get() : nullptr);
  };
  // The symmetric differences of the interfaces are independent: those of a chunk are computed
  // first, in parallel when m_ParallelZIntervals, and the mesh is then built from them in
  // interface order on this thread, so vertex and triangle ids are the same whatever the thread
  // count. A chunk bounds the memory the operators hold at once.
  constexpr int kInterfacesPerChunk = 32;
  std::vector<std::unique_ptr<VELKIBPolySymmetricDiffOperator>> differences;
  std::vector<VELKIBErrorTypes> differenceCodes;
  int chunkFirst = interfaceFirst, chunkLast = interfaceFirst - 1;
  auto computeChunk = [&](int iFirst, int iLast) {
    const std::size_t count = static_cast<std::size_t>(iLast - iFirst + 1);
    differences.clear();
    differences.resize(count);
    differenceCodes.assign(count, eKIBNoError);
    auto runOne = [&](std::size_t i) {
      try {
        const auto [a, b] = polygonsOf(iFirst + static_cast<int>(i));
        differences[i] = std::make_unique<VELKIBPolySymmetricDiffOperator>(a, b);
        differenceCodes[i] = differences[i]->Run();
      } catch (...) {
        differenceCodes[i] = eKIBGeometryFailed;  // nothing leaves a task
      }
    };
    if (m_Parameters.m_ParallelZIntervals && count > 1) {
      // Each task reads two layer polygons (nobody changes them during the rebuild; two tasks may
      // read one polygon, which reading leaves as it is) and writes only differences[i] and
      // differenceCodes[i], its own slots: writes cannot collide.
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) runOne(i);
      });
    } else {
      for (std::size_t i = 0; i < count; ++i) runOne(i);
    }
  };
  for (int z = interfaceFirst; z <= interfaceLast && !stop; ++z) {
    if (z > chunkLast) {
      chunkFirst = z;
      chunkLast = std::min(z + kInterfacesPerChunk - 1, interfaceLast);
      computeChunk(chunkFirst, chunkLast);
    }
    vel::stock::WritePlainLine(kWatertightName, " : processing layer ", z);
    const bool rebuilt = z >= first - 1 && z <= last;
    const auto [a, b] = polygonsOf(z);
    const double height = z >= 0 ? ioStore[z].m_ZInterval.m_High : ioStore[0].m_ZInterval.m_Low;

    const std::size_t slot = static_cast<std::size_t>(z - chunkFirst);
    const VELKIBErrorTypes code = differenceCodes[slot];
    if (code != eKIBNoError || !differences[slot]) {
      VEL_LOG_ERROR("VELKIBPolySymmetricDiffOperator::Run");
      return code != eKIBNoError ? code : eKIBGeometryFailed;
    }
    VELKIBPolySymmetricDiffOperator& difference = *differences[slot];
    Observer* made[2] = {nullptr, nullptr};
    difference.GetBoundaryEdgeObservers(&made[0], &made[1]);
    ObserverReference observerA = ObserverReference::Attach(made[0]), observerB = ObserverReference::Attach(made[1]);
    const std::shared_ptr<VELPolyPolygon2D> result = difference.GetResult();
    if (rebuilt) {
      if (z == n - 1)
        ioStore[n - 1].m_TopCap = result;
      else
        ioStore[std::max(z, 0)].m_InterfaceAbove = result;
    }

    ExistingVertices existing;
    // Interface z is met by the walls of intervals z and z + 1 and by its cap (list z + 1).
    if (!rebuilt)
      existing = CollectVerticesAtHeight(*mesh, height,
                                         {z >= 0 ? &ioStore[z].m_WallTriangles : nullptr,
                                          z + 1 <= n - 1 ? &ioStore[z + 1].m_WallTriangles : nullptr,
                                          &m_CapTriangles[z + 1]});
    const ExistingVertices* lookup = rebuilt ? nullptr : &existing;
    VELKIBErrorTypes step = eKIBNoError;
    if (observerA.Get()) step = BuildBoundaryVertices(height, observerA.Get(), mesh, observerB.Get(), lookup);
    if (step == eKIBNoError && observerB.Get())
      step = BuildBoundaryVertices(height, observerB.Get(), mesh, observerA.Get(), lookup);
    if (step != eKIBNoError) {
      VEL_LOG_ERROR("VELTORSPowderBedStock::BuildBoundaryVertices");
      return step;
    }
    if (rebuilt && result && result->GetNbFaces(1) > 0) {
      step = BuildCap(difference, mesh, m_CapTriangles[z + 1]);
      if (step != eKIBNoError) {
        VEL_LOG_ERROR("VELTORSPowderBedStock::BuildWatertightCapPolygon");
        return step;
      }
    }
    if (previous.Get() && observerA.Get()) {
      step = BuildWalls(previous.Get(), observerA.Get(), mesh, ioStore[z].m_WallTriangles);
      if (step != eKIBNoError) {
        VEL_LOG_ERROR("VELTORSPowderBedStock::BuildWatertightVerticalFacesBetweenLayers");
        return step;
      }
    }
    previous = std::move(observerB);
    if (rebuilt && (a || b)) {
      for (auto callback = iSettings.callbacks_begin(); callback != iSettings.callbacks_end(); ++callback) {
        bool stopThis = false;
        (*callback)->OnWatertightInterface(a ? a : b, &range, stopThis);
        stop = stop || stopThis;
      }
    }
  }
  previous.Reset();
  differences.clear();
  WriteReportLine("TIME_WATERTIGHT_MESH_GENERATION=", clock.Seconds());

  // 4. The working mesh must bound a solid before any copy of it reaches the host: a failed
  //    check keeps the mesh exported so far. A rebuild stopped by a callback is what the host
  //    asked for, not a failure; its partial mesh is exported only when it bounds a solid.
  for (int z = wallFirst; z <= wallLast; ++z)
    change.m_AddedTriangles.insert(change.m_AddedTriangles.end(), ioStore[z].m_WallTriangles.begin(),
                                   ioStore[z].m_WallTriangles.end());
  for (int z = first - 1; z <= last; ++z)
    change.m_AddedTriangles.insert(change.m_AddedTriangles.end(), m_CapTriangles[z + 1].begin(), m_CapTriangles[z + 1].end());
  // Triangles near the change: the change spans the heights of intervals wallFirst .. wallLast,
  // which only the walls of the intervals next to them and the caps between them reach (one more
  // interval on each side, should the next one be of no height).
  for (int z = std::max(wallFirst - 2, 0); z <= std::min(wallLast + 2, n - 1); ++z)
    change.m_NearbyTriangles.insert(change.m_NearbyTriangles.end(), ioStore[z].m_WallTriangles.begin(),
                                    ioStore[z].m_WallTriangles.end());
  for (int list = std::max(wallFirst - 2, 0); list <= std::min(wallLast + 3, n); ++list)
    change.m_NearbyTriangles.insert(change.m_NearbyTriangles.end(), m_CapTriangles[list].begin(), m_CapTriangles[list].end());
  const VELPolyMeshValidityChange* changed = checkedBefore ? &change : nullptr;
  if (stop) {
    WritePlainLine(kWatertightName, " : a callback request to stop computation. So I stop to compute. Now.");
    VELPolyMeshValidityReport report;
    if (SUCCEEDED(VELPolyMeshValidity::Check(*mesh, report, changed)) && report.IsValid()) {
      m_WorkingMeshChecked = true;
      return ioPublisher.Publish(*mesh, nullptr);
    }
    VEL_LOG_WARNING("the stopped rebuild left a mesh that does not bound a solid (" << report.Describe()
                                                                                     << "): the mesh exported before is kept");
    return eKIBNoError;
  }
  if (const VELKIBErrorTypes code = VELTORSPowderBedMeshPublisher::Check(*mesh, "rebuilt", changed); code != eKIBNoError)
    return code;
  m_WorkingMeshChecked = true;

  // 5. The decimated copy for the host, checked in turn.
  clock.Restart();
  WriteReportLine("NBTRI_BEFOREREG=", mesh->GetNbTriangles());
  WriteReportLine("NBVER_BEFOREREG=", mesh->GetNbVertices());
  double deviation = 0.0;
  const VELKIBErrorTypes deviationCode = ComputeChordalDeviation(iSettings, iLaserRadius, deviation);
  if (deviationCode != eKIBNoError) {
    ioPublisher.Publish(*mesh, nullptr);
    return deviationCode;
  }
  vel::stock::WritePlainLine("Mesh decimation with tol = ", deviation);
  const VELPolyPolygon2D* topPolygon = nullptr;
  for (int z = std::min(last, n - 1); z >= 0 && !topPolygon; --z) topPolygon = ioStore[z].m_UnionPolygon.get();
  bool decimationStopped = false;
  rpl::SharedPtr<DecimationProgressRelay> relay;
  if (topPolygon && iSettings.callbacks_begin() != iSettings.callbacks_end())
    relay = rpl::MakeShared<DecimationProgressRelay>(iSettings, topPolygon, range);
  // The slabs of the decimated copy: walls of Z interval z and the cap of interface z go to
  // slab z / m_IntervalsPerSlab (the bottom cap to slab 0). This rebuild changed the walls of
  // first - 1 .. last + 1 and the caps of first - 1 .. last; one more interval on each side is
  // marked stale so that a slab whose border vertices a rebuilt wall reuses is redone as well.
  const int perSlab = std::max(m_IntervalsPerSlab, 1);
  const int nbSlabs = (n + perSlab - 1) / perSlab;
  std::vector<std::vector<std::uint32_t>> slabTriangles(static_cast<std::size_t>(nbSlabs));
  std::size_t assigned = 0;
  for (int z = 0; z < n; ++z) {
    std::vector<std::uint32_t>& slab = slabTriangles[static_cast<std::size_t>(z / perSlab)];
    slab.insert(slab.end(), ioStore[z].m_WallTriangles.begin(), ioStore[z].m_WallTriangles.end());
    if (z == 0) slab.insert(slab.end(), m_CapTriangles[0].begin(), m_CapTriangles[0].end());
    slab.insert(slab.end(), m_CapTriangles[z + 1].begin(), m_CapTriangles[z + 1].end());
  }
  for (const std::vector<std::uint32_t>& slab : slabTriangles) assigned += slab.size();
  std::vector<bool> stale(static_cast<std::size_t>(nbSlabs), false);
  for (int z = m_StaleFirst; z <= m_StaleLast; ++z) stale[static_cast<std::size_t>(z / perSlab)] = true;
  VELKIBErrorTypes exportCode = eKIBNoError;
  if (assigned == static_cast<std::size_t>(mesh->GetNbTriangles()))
    exportCode = ioPublisher.PublishSlabs(*mesh, slabTriangles, stale, deviation, relay.Get(), decimationStopped);
  else  // triangles outside the lists: the whole mesh in one piece
    exportCode = ioPublisher.Publish(*mesh, &deviation, relay.Get(), &decimationStopped);
  if (exportCode != eKIBNoError) return exportCode;
  if (!decimationStopped) {
    m_StaleFirst = std::numeric_limits<int>::max();
    m_StaleLast = -1;
  }
  if (decimationStopped) {
    WritePlainLine(kWatertightName, " : a callback request to stop computation. So I stop to compute. Now.");
    return eKIBNoError;
  }
  const int before = mesh->GetNbTriangles();
  WriteReportLine("NBTRI_AFTERREG=", ioPublisher.GetMesh()->GetNbTriangles());
  WriteReportLine("NBVER_AFTERREG=", ioPublisher.GetMesh()->GetNbVertices());
  WriteReportLine("REGUL_NBREMOVEDTRI=", before - ioPublisher.GetMesh()->GetNbTriangles());
  WriteReportLine("TIME_MESHDECIMATION=", clock.Seconds());
  return eKIBNoError;
}

VELTORSPowderBedInterfaceMesher::ExistingVertices VELTORSPowderBedInterfaceMesher::CollectVerticesAtHeight(
    const VELIPolyMesh& iMesh, double iHeight, std::initializer_list<const TriangleList*> iLists) {
  ExistingVertices vertices;
  for (const std::vector<std::uint32_t>* list : iLists) {
    if (!list) continue;
    for (std::uint32_t triangle : *list) {
      int corners[3];
      if (FAILED(iMesh.GetTriangle(static_cast<int>(triangle), corners))) continue;
      for (int v : corners) {
        VELMathPoint p;
        if (SUCCEEDED(iMesh.GetVertexPosition(v, p)) && p.z == iHeight) vertices.emplace(std::make_pair(p.x, p.y), v);
      }
    }
  }
  return vertices;
}
