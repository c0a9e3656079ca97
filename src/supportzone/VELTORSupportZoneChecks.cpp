#include "VELTORSupportZoneChecks.h"

#include <algorithm>
#include <set>
#include <string>

#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "meshops/VELPolyBodyDiagnosisPrinter.h"
#include "meshops/VELPolyBodySelfIntersector.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace VELTORComputeSupportZoneImplQINTool {

namespace {

// New vertices of a repaired non-manifold vertex lie at this fraction of each edge from it.
constexpr double kSplitFraction = 0.01;

// The corner of the triangle that is iVertex, or -1.
int CornerOf(const int iCorners[3], int iVertex) {
  for (int corner = 0; corner < 3; ++corner) {
    if (iCorners[corner] == iVertex) return corner;
  }
  return -1;
}

// Groups the triangles around iVertex into fans joined through edges at the vertex. An edge
// held by one triangle, or by three or more (a fin), is a border of the walk; the walk stops at
// any triangle already in a fan, so it always ends. E_FAIL when the walk reaches a triangle that
// does not use the vertex.
HRESULT CollectSectors(const VELIPolyMesh& iMesh, const VELIPolySurfaceVertexFacetNeighborhood& iNeighborhood,
                       int iVertex, std::vector<std::vector<int>>& oSectors) {
  std::vector<int> around;
  iNeighborhood.GetVertexFacets(iVertex, around);
  std::set<int> inSector;
  std::vector<int> edgeTriangles;
  for (const int seed : around) {
    if (inSector.count(seed)) continue;
    int seedCorners[3];
    iMesh.GetTriangle(seed, seedCorners);
    const int at = CornerOf(seedCorners, iVertex);
    if (at < 0) return E_FAIL;
    std::vector<int> sector{seed};
    inSector.insert(seed);
    for (const int start : {seedCorners[(at + 1) % 3], seedCorners[(at + 2) % 3]}) {
      int current = seed;
      int edgeEnd = start;
      while (edgeEnd != iVertex) {
        iNeighborhood.GetEdgeFacets(iVertex, edgeEnd, edgeTriangles);
        if (edgeTriangles.size() != 2) break;  // a border, or a fin treated as one
        const int next = edgeTriangles[0] == current ? edgeTriangles[1] : edgeTriangles[0];
        if (inSector.count(next)) break;
        if (!std::binary_search(around.begin(), around.end(), next)) return E_FAIL;
        int corners[3];
        iMesh.GetTriangle(next, corners);
        const int nextAt = CornerOf(corners, iVertex);
        if (nextAt < 0) return E_FAIL;
        sector.push_back(next);
        inSector.insert(next);
        const int a = corners[(nextAt + 1) % 3];
        const int b = corners[(nextAt + 2) % 3];
        edgeEnd = a == edgeEnd ? b : a;
        current = next;
      }
    }
    oSectors.push_back(std::move(sector));
  }
  return S_OK;
}

// Detaches every fan of the vertex from it: one new vertex per neighbour near the vertex, then
// the fan's triangles at the vertex removed.
HRESULT RepairNonManifoldVertex(VELIPolyMesh& ioMesh, int iVertex) {
  const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = ioMesh.GetVertexFacetNeighborhood();
  std::vector<std::vector<int>> sectors;
  if (CollectSectors(ioMesh, *neighborhood, iVertex, sectors) < 0) return E_FAIL;
  if (sectors.size() < 2) {
    vel::log::WritePlain("FixNonManifold Error in number of sectors\n");
    return E_FAIL;
  }
  const rpl::SharedPtr<VELIPolySurfaceVertexPositionLayer> positions = ioMesh.GetVertexPositionLayer();
  const VELMathPoint origin = positions->GetPosition(iVertex);
  for (const std::vector<int>& sector : sectors) {
    std::vector<int> neighbours;
    for (const int triangle : sector) {
      int corners[3];
      if (ioMesh.GetTriangle(triangle, corners) < 0) return E_FAIL;
      const int at = CornerOf(corners, iVertex);
      if (at < 0) return E_FAIL;
      for (const int neighbour : {corners[(at + 1) % 3], corners[(at + 2) % 3]}) {
        if (neighbour != iVertex && std::find(neighbours.begin(), neighbours.end(), neighbour) == neighbours.end())
          neighbours.push_back(neighbour);
      }
    }
    for (const int neighbour : neighbours) {
      const VELMathPoint target = positions->GetPosition(neighbour);
      const VELMathPoint placed = origin + (target - origin) * kSplitFraction;
      int newVertex = 0;
      if (ioMesh.SplitEdge(iVertex, neighbour, placed, newVertex) < 0) return E_FAIL;
      if (positions->Set(newVertex, placed) < 0) return E_FAIL;
    }
    for (const int triangle : sector) {
      if (ioMesh.RemoveTriangle(triangle, false) < 0) return E_FAIL;
    }
  }
  return S_OK;
}

}  // namespace

bool CheckBodyWithGeoChecker(const VELPolyBody& iBody, BodyCheckReport_t& ioReport, const VELTolerance& iTolerance) {
  const bool ready = VELPolyIsVELBodyReady(iBody, iTolerance, 1, nullptr, nullptr) == S_OK;
  VELPolyBodyGeoChecker checker;
  VELPolyBodyGeoCheckerObserverQIN observer;
  checker.RegisterObserver(&observer);
  const HRESULT code = checker.FullCheck(iBody, -1.0, iTolerance);
  const bool passed = code == S_OK;
  if (ready != passed) vel::log::WritePlain("VELPolyIsVELBodyReady != from VELPolyBodyGeoChecker.FullCheck\n");
  ioReport.m_DefectPoints2D = std::move(observer.m_DefectPoints2D);
  ioReport.m_DefectPointLists = std::move(observer.m_DefectPointLists);
  ioReport.m_CellDefects = std::move(observer.m_CellDefects);
  if (!passed) {
    VELPolyBodyDiagnosisPrinter::Print(iBody, VELRPLOutput::GetOut());
    VELPolyBodyDiagnosisPrinter::PrintAllErrors(iBody, VELRPLOutput::GetOut());
  }
  return passed;
}

rpl::SharedPtr<VELIPolyMesh> CheckInputMesh(VELIPolyMesh* iMesh, const VELTORSupportZone::ZoneId& iZoneId) {
  if (!iMesh) return nullptr;
  const rpl::SharedPtr<VELPolyBody> body = MakeBodyFromMesh(*iMesh);
  VELPolyBodySelfIntersector selfIntersector(VELGetDefaultTolerance());
  if (body && selfIntersector.Check(*body) == VELPolyBodySelfIntersector::eSelfIntersection) {
    VEL_LOG_WARNING("Invalid input zone ID " << iZoneId.m_UniqueId << " have self Intersection! try remove sliver\n");
    return RemoveSlivers(*iMesh);
  }
  return rpl::SharedPtr<VELIPolyMesh>(iMesh);
}

HRESULT FixNonManifold(VELIPolyMesh* ioMesh) {
  if (!ioMesh) {
    vel::log::WritePlain("FixNonManifold DetectNonManifoldVertices failed\n");
    return E_POINTER;
  }
  std::vector<int> nonManifold;
  for (int vertex = ioMesh->GetNextVertex(0); vertex != 0; vertex = ioMesh->GetNextVertex(vertex)) {
    if (!IsManifoldVertex(*ioMesh, vertex)) nonManifold.push_back(vertex);
  }
  // The count line is French text; its accented letters are single Latin-1 bytes.
  vel::log::WritePlain(std::to_string(nonManifold.size()) + " vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n");
  HRESULT result = S_OK;
  for (const int vertex : nonManifold) {
    result = RepairNonManifoldVertex(*ioMesh, vertex);
    if (result < 0) break;
  }
  if (result < 0) {
    vel::log::WritePlain(" FixNonManifold FixNonManifoldVertices failed\n");
    VEL_LOG_ERROR("\n[FAILUREOF:FixTop_Run]");
  }
  DUMPPOLY(*ioMesh, "FixNonManiFold" + AddressText(ioMesh) + ".poly");
  return result;
}

}  // namespace VELTORComputeSupportZoneImplQINTool
