#include "VELTORSplitOverlapingByPropagationOper.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "body/VELPolyBodyArea.h"
#include "exact/VELMathExactPredicates.h"
#include "math/VELMathBox2D.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySubMesh.h"
#include "polygon2d/VELPolySpatialPartition2D.h"
#include "stream/VELLogLines.h"

namespace {

// Cells of the per-group grid over the working box: the overlap test looks only at the group
// triangles registered in the cells a candidate covers.
constexpr unsigned int kGroupGridCells = 100;
// Margin of the working box around the mesh's xy box, and the box used when that is empty.
constexpr double kWorkingBoxMargin = 0.1;
// Distance in x and y under which a vertex counts as lying on an edge, or on another vertex.
constexpr double kContactDistance = 1e-6;

struct GroupTriangle_t {
  VELMathPoint m_Points[3];
};

bool IsSameXY(const VELMathPoint& iA, const VELMathPoint& iB) { return iA.x == iB.x && iA.y == iB.y; }

// Exact sign of the orientation of (a, b, p) seen from above: +1 when p is left of a -> b.
int Orientation(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iP) {
  return VELExpSignOfDeterminant(iA.x, iA.y, iB.x, iB.y, iA.x, iA.y, iP.x, iP.y);
}

// Whether the edge (a, b) of a triangle of orientation sign iSide separates the triangle iOther:
// each of its vertices is a or b, or lies on the edge's line or on its outer side.
bool IsSeparatingEdge(const VELMathPoint& iA, const VELMathPoint& iB, int iSide, const VELMathPoint iOther[3]) {
  for (int k = 0; k < 3; ++k) {
    const VELMathPoint& p = iOther[k];
    if (IsSameXY(p, iA) || IsSameXY(p, iB)) continue;
    // (p - a) x (b - a) times the side, not below 0: p is not strictly inside the edge's side.
    if (-Orientation(iA, iB, p) * iSide < 0) return false;
  }
  return true;
}

bool IsSeparatedBySomeEdge(const VELMathPoint iTriangle[3], const VELMathPoint iOther[3]) {
  const int side = Orientation(iTriangle[0], iTriangle[1], iTriangle[2]);
  for (int k = 0; k < 3; ++k)
    if (IsSeparatingEdge(iTriangle[k], iTriangle[(k + 1) % 3], side, iOther)) return true;
  return false;
}

// Whether iPoint lies within kContactDistance of the segment (a, b), in x and y.
bool IsOnEdge(const VELMathPoint& iPoint, const VELMathPoint& iA, const VELMathPoint& iB) {
  const double dx = iB.x - iA.x, dy = iB.y - iA.y;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return std::hypot(iPoint.x - iA.x, iPoint.y - iA.y) < kContactDistance;
  const double ux = dx / length, uy = dy / length;
  const double wx = iPoint.x - iA.x, wy = iPoint.y - iA.y;
  const double t = wx * ux + wy * uy;
  if (t < -kContactDistance || t > length + kContactDistance) return false;
  return std::hypot(wx - t * ux, wy - t * uy) < kContactDistance;
}

// Whether a group triangle iGroup refuses the candidate iCandidate (see the header comment).
bool IsRefusedBy(const VELMathPoint iCandidate[3], const VELMathPoint iGroup[3]) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (IsSameXY(iCandidate[i], iGroup[j])) ++shared;
  if (shared == 3) return true;
  if (!IsSeparatedBySomeEdge(iCandidate, iGroup) && !IsSeparatedBySomeEdge(iGroup, iCandidate)) return true;
  if (shared == 0) {
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        if (IsOnEdge(iCandidate[i], iGroup[k], iGroup[(k + 1) % 3])) return true;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(iCandidate[i].x - iGroup[j].x) <= kContactDistance &&
          std::fabs(iCandidate[i].y - iGroup[j].y) <= kContactDistance && iCandidate[i].z != iGroup[j].z)
        return true;
  return false;
}

}  // namespace

struct VELTORSplitOverlapingByPropagationOper::GroupGrid_t {
  explicit GroupGrid_t(const VELMathBox2D& iBox) : m_Partition(iBox, kGroupGridCells, 0.0) {}

  // Accepts the triangle and registers it when no group triangle of the cells it covers refuses it.
  bool TryAddTriangle(const VELMathPoint iPoints[3]) {
    std::set<int> cells;
    for (VELPolySpatialPartitionTrianglePixelIter2D it(m_Partition, {iPoints[0].x, iPoints[0].y},
                                                       {iPoints[1].x, iPoints[1].y}, {iPoints[2].x, iPoints[2].y}, 0.0);
         !it.IsAtEnd(); it.Next())
      cells.insert(it.GetCellIndex());
    for (int cell : cells) {
      const auto found = m_Cells.find(static_cast<std::int32_t>(cell));
      if (found == m_Cells.end()) continue;
      for (std::size_t index : found->second)
        if (IsRefusedBy(iPoints, m_Triangles[index].m_Points)) return false;
    }
    GroupTriangle_t record;
    for (int k = 0; k < 3; ++k) record.m_Points[k] = iPoints[k];
    m_Triangles.push_back(record);
    for (int cell : cells) m_Cells[static_cast<std::int32_t>(cell)].push_back(m_Triangles.size() - 1);
    return true;
  }

  VELPolySpatialPartition2D m_Partition;
  std::map<std::int32_t, std::vector<std::size_t>> m_Cells;  // cell -> indices into m_Triangles
  std::vector<GroupTriangle_t> m_Triangles;
};

VELTORSplitOverlapingByPropagationOper::~VELTORSplitOverlapingByPropagationOper() = default;

void VELTORSplitOverlapingByPropagationOper::GetTrianglePoints(int iTriangle, VELMathPoint oPoints[3]) const {
  int ids[3] = {0, 0, 0};
  _Mesh->GetTriangle(iTriangle, ids);
  for (int k = 0; k < 3; ++k) oPoints[k] = _VertexPositions->GetPosition(ids[k]);
}

void VELTORSplitOverlapingByPropagationOper::GetTrianglePoints2D(int iTriangle, VELMathPoint2D oPoints[3]) const {
  VELMathPoint points[3];
  GetTrianglePoints(iTriangle, points);
  for (int k = 0; k < 3; ++k) oPoints[k] = VELMathPoint2D(points[k].x, points[k].y);
}

std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORSplitOverlapingByPropagationOper::Run(VELIPolyMesh& iMesh,
                                                                                      bool iReturnSubMeshes) {
  std::vector<rpl::SharedPtr<VELIPolyMesh>> result;
  _Mesh = rpl::SharedPtr<VELIPolyMesh>(&iMesh);
  _Neighborhood = iMesh.GetVertexFacetNeighborhood();
  _TriangleIterator = iMesh.GetTriangleIterator();
  _VertexPositions = iMesh.GetVertexPositionLayer();

  const double areaTotal = VELPolyBodyArea::ComputeSurfaceArea(iMesh);
  vel::log::WritePlain(vel::log::Format(
      [&](std::ostream& s) { s << "VELTORSplitOverlapingByPropagationOper:AreaTot " << areaTotal << "\n"; }));

  std::set<int> remaining;
  int seed = 0;
  double lowestZ = 0.0;
  for (_TriangleIterator->Begin(); !_TriangleIterator->IsAtEnd(); _TriangleIterator->Next()) {
    const int t = _TriangleIterator->GetTriangleIndex();
    remaining.insert(t);
    VELMathPoint points[3];
    GetTrianglePoints(t, points);
    for (const VELMathPoint& p : points) {
      if (seed == 0 || p.z < lowestZ) {
        seed = t;
        lowestZ = p.z;
      }
    }
  }

  VELMathBox box3;
  iMesh.GetBoundingBox(box3);
  VELMathBox2D box;
  if (!box3.IsEmpty()) {
    box.AddInside(VELMathPoint2D(box3.GetLow().x, box3.GetLow().y));
    box.AddInside(VELMathPoint2D(box3.GetHigh().x, box3.GetHigh().y));
    box.Inflate(kWorkingBoxMargin);
  }
  if (box.IsEmpty()) box = VELMathBox2D({kWorkingBoxMargin, kWorkingBoxMargin}, {kWorkingBoxMargin, kWorkingBoxMargin});

  std::set<int> queued;
  std::deque<int> queue;
  if (seed != 0) {
    queued.insert(seed);
    queue.push_back(seed);
  }
  std::vector<int> adjacent;
  while (!remaining.empty()) {
    GroupGrid_t grid(box);
    std::set<int> rejected;
    rpl::SharedPtr<VELPolySubMesh> group = VELPolySubMesh::New(iMesh);
    while (!queue.empty()) {
      const int t = queue.front();
      queue.pop_front();
      VELMathPoint points[3];
      GetTrianglePoints(t, points);
      if (!grid.TryAddTriangle(points)) {
        rejected.insert(t);
        continue;
      }
      group->AddParentTriangle(t);
      remaining.erase(t);
      _Neighborhood->GetAdjacentFacets(t, adjacent);
      for (int n : adjacent) {
        if (n != 0 && queued.insert(n).second) queue.push_back(n);
      }
    }
    const double groupArea = VELPolyBodyArea::ComputeSurfaceArea(*group);
    const double ratio = groupArea / areaTotal;
    bool stop = false;
    if (ratio < _FilterAreaRatio) {
      vel::log::WritePlain(vel::log::Format([&](std::ostream& s) {
        s << "VELTORSplitOverlapingByPropagationOper discard zone du to ratio" << ratio << "=" << groupArea << "/"
          << areaTotal << "<_FilterAreaRatio=" << _FilterAreaRatio << "\n";
      }));
    } else {
      if (iReturnSubMeshes) {
        result.emplace_back(group);
      } else {
        rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
        VELPolyMeshCopier::Copy(*group, *mesh, nullptr, nullptr, true);
        result.push_back(std::move(mesh));
      }
      stop = _StopAtFirstGroup;
    }
    if (stop) break;
    for (int t : rejected) queued.erase(t);
    if (!remaining.empty()) {
      const int next = *remaining.begin();
      queued.insert(next);
      queue.push_back(next);
    }
  }

  _Neighborhood.Reset();
  _TriangleIterator.Reset();
  _VertexPositions.Reset();
  _Mesh.Reset();
  return result;
}
