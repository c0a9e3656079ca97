// The 3D side of the wire supports' face polygons: the vertex pool of their meshes, mesh and body
// conversions, ray casting, and the observer that tapers the thickened wall near its anchors.
#include <algorithm>
#include <cmath>

#include "VELTORWireSupportCommon.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "body/VELPolyBodyWithVolumesConvertor.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyBVHTreeSet.h"
#include "meshops/VELPolyBodyRayCastingOper.h"

namespace VELTORWireSupportCommon {

namespace {

/// A grid cell of the vertex pool: the ids of the pool vertices in it, in insertion order.
struct PointCell : VELPolySpatialPartitionCell {
  std::vector<int> m_Ids;
};

/// The pool's grid is refined once it holds more vertices than this per cell on average: a
/// bounded cell list keeps the cost of a query constant whatever the vertex count.
constexpr double kMaxMeanVerticesPerCell = 4.0;
/// The grid never grows beyond this many cells (2^24, 16 M pointers: 128 MB).
constexpr double kMaxPoolCells = 16777216.0;

}  // namespace

template <class T, int NX, int NY, int NZ>
class WireTriangulationTool::VertexPoolMaker::VELPolySpatialPartitionsPoints : public VELPolyBaseSpatialPartitionOper {
public:
  ~VELPolySpatialPartitionsPoints() override = default;
  bool IsCellToVisit(const VELPolySpatialPartitionCell&) const override { return true; }
  void PrintCell(int iCell) const override { VELPolyBaseSpatialPartitionOper::PrintCell(iCell); }
};

WireTriangulationTool::VertexPoolMaker::VertexPoolMaker(VELIPolyMesh& iMesh, const VELMathBox& iBox)
    : _Partition(std::make_unique<VELPolySpatialPartitionsPoints<int, 10, 10, 10>>()), _Mesh(&iMesh), _Box(iBox) {
  if (!_Box.IsEmpty()) _Partition->Init(_Box, 10, 10, 10);
}

WireTriangulationTool::VertexPoolMaker::~VertexPoolMaker() = default;

int WireTriangulationTool::VertexPoolMaker::GetNbCells() const { return _Partition->GetNbCells(); }

std::vector<int> WireTriangulationTool::VertexPoolMaker::GetNearVertexIds(const VELMathPoint& iPoint,
                                                                          double iRadius) const {
  std::vector<int> ids;
  if (!_Partition->IsInitialized()) return ids;
  // A point outside the box was registered in the nearest border cell; clamping the query point
  // the same way finds it, since clamping brings two points no farther apart.
  const VELMathBox& box = _Partition->GetBox();
  const VELMathPoint clamped(std::clamp(iPoint.x, box.GetLow().x, box.GetHigh().x),
                             std::clamp(iPoint.y, box.GetLow().y, box.GetHigh().y),
                             std::clamp(iPoint.z, box.GetLow().z, box.GetHigh().z));
  int low[3], high[3];
  if (!_Partition->GetCellRange(clamped, iRadius, low, high)) return ids;
  for (int z = low[2]; z <= high[2]; ++z) {
    for (int y = low[1]; y <= high[1]; ++y) {
      for (int x = low[0]; x <= high[0]; ++x) {
        const auto* cell = static_cast<const PointCell*>(_Partition->GetCell(_Partition->GetCellNumber(x, y, z)));
        if (cell) ids.insert(ids.end(), cell->m_Ids.begin(), cell->m_Ids.end());
      }
    }
  }
  return ids;
}

void WireTriangulationTool::VertexPoolMaker::Insert(int iId, const VELMathPoint& iPoint) {
  const int number = _Partition->GetClampedCellIndex(iPoint);
  if (number < 0) return;
  auto* cell = static_cast<PointCell*>(_Partition->GetCell(number));
  if (!cell) {
    _Cells.push_back(std::make_unique<PointCell>());
    cell = static_cast<PointCell*>(_Cells.back().get());
    _Partition->SetCell(number, cell);
  }
  cell->m_Ids.push_back(iId);
}

void WireTriangulationTool::VertexPoolMaker::Refine() {
  int counts[3];
  for (int axis = 0; axis < 3; ++axis) counts[axis] = _Partition->GetNbCells(axis) * 2;
  if (double(counts[0]) * counts[1] * counts[2] > kMaxPoolCells) return;
  auto refined = std::make_unique<VELPolySpatialPartitionsPoints<int, 10, 10, 10>>();
  if (refined->Init(_Partition->GetBox(), counts[0], counts[1], counts[2]) != eKIBNoError) return;
  _Partition = std::move(refined);
  _Cells.clear();
  // Re-registered in ascending id, the order in which they were added: each cell's list keeps
  // the order a grid of this size from the start would have given.
  for (const auto& [id, point] : _Points) Insert(id, point);
}

int WireTriangulationTool::VertexPoolMaker::GetOrAddVertex(const VELMathPoint& iPoint, double iTolerance) {
  for (const int id : GetNearVertexIds(iPoint, iTolerance)) {
    VELMathPoint position;
    if (FAILED(_Mesh->GetVertexPosition(id, position))) continue;
    if ((position - iPoint).Norm() < iTolerance) return id;
  }
  int id = 0;
  _Mesh->AddVertex(iPoint, id);
  if (!_Partition->IsInitialized()) {
    // No usable box was given: the grid is laid around the first point.
    VELMathBox box;
    box.AddInside(iPoint);
    box.Inflate(1.0);
    _Partition->Init(box, 10, 10, 10);
  }
  Insert(id, iPoint);
  _Points[id] = iPoint;
  if (double(_Points.size()) > kMaxMeanVerticesPerCell * _Partition->GetNbCells()) Refine();
  return id;
}

rpl::SharedPtr<VELPolyBody> ToSolidBody(VELPolyBody& ioBody) {
  if (ioBody.GetNbVolumes() > 0) return rpl::SharedPtr<VELPolyBody>(&ioBody);
  if (VELPolyBodyDefaultAttributes* attributes = VELPolyBodyDefaultAttributes::Cast(ioBody.GetAttributes())) {
    for (int dimension = 0; dimension <= 3; ++dimension) attributes->SetDomainDimension(dimension, false);
  }
  Poly::SetSolidType(ioBody);
  return VELPolyBodyWithVolumesConvertor::Run(ioBody);
}

rpl::SharedPtr<VELPolyBody> MeshesToSolidBody(VELIPolySurface& iMesh, bool iSolid) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(iSolid);
  VELPolyFace* face = body->MakeFace(iMesh);
  if (iSolid) {
    body->VolumeAddFace(body->MakeVolume(), face);
    Poly::SetSolidType(*body);
  }
  return body;
}

rpl::SharedPtr<VELIPolyMesh> BodyToMesh(VELPolyBody& iBody) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(1, true, true);
  VELPolyBodyToPolyMeshConverter::Run(iBody, *mesh, nullptr);
  return mesh;
}

std::vector<std::vector<VELMathPoint>> CastRays(VELPolyBody& iBody, std::vector<VELMathPoint> iPoints,
                                                const VELMathVector& iDirection) {
  std::vector<std::vector<VELMathPoint>> result(iPoints.size());
  VELPolyBodyBVHTreeSet trees(VELPolyBodyBVHTreeSet::eTriangleTrees);
  if (FAILED(trees.AddPolyBody(1, &iBody, nullptr, 1))) return result;
  const VELPolyBodyRayCastingOper caster(trees, -1, VELGetDefaultTolerance());
  const std::vector<VELMathVector> directions(iPoints.size(), iDirection);
  std::vector<std::vector<VELPolyBodyRayCastingOper::Intersection>> hits;
  caster.CastMultipleRays(iPoints, directions, hits, -1.0, -1);
  for (size_t r = 0; r < hits.size() && r < result.size(); ++r) {
    for (const VELPolyBodyRayCastingOper::Intersection& hit : hits[r]) result[r].push_back(hit.m_Point);
  }
  return result;
}

void FaceMaperObserver::OnSurfaceVertex(int iInputVertex, const VELPolyBodyCellPoint& iPoint) {
  const InputVertexKey key(m_CurrentInputFace, iInputVertex);
  const VELPolyVertex2D* vertex = _IndexTo2DVertex[key];
  if (!vertex) return;
  VertexOrigin origin;
  origin._Index = static_cast<unsigned>(iPoint.m_Index);
  origin._ResultFace = static_cast<unsigned>(_ResultFaces.size());
  switch (iPoint.m_Cell.m_Kind) {
    case VELPolyBodyCell::eFace:
      origin._Face = iPoint.m_Cell.m_Face;
      break;
    case VELPolyBodyCell::eEdge:
    case VELPolyBodyCell::eVertex:
    case VELPolyBodyCell::eNone:
      // Faces carry no link to their edges and vertices here: the surface's own input face.
      origin._Face = m_CurrentInputFace;
      break;
  }
  _VertexOrigins[{vertex, key}].push_back(origin);
}

void FaceMaperObserver::OnSurfaceEnd(VELPolyFace* iResultFace, const VELPolyBodyCell& iInputCell) {
  _ResultFaces.push_back(iResultFace);
  if (iResultFace && iInputCell.m_Kind == VELPolyBodyCell::eFace) {
    _InputFaceToResultFaces[iInputCell.m_Face].push_back(iResultFace);
  }
}

void FaceMaperObserver::OnSurfaceEnd(VELPolyFace* iResultFace, VELPolyBodyCellIterator& iInputCells) {
  for (iInputCells.Begin(); !iInputCells.IsAtEnd(); iInputCells.Next()) {
    const VELPolyBodyCell& cell = iInputCells.Get();
    if (cell.m_Kind == VELPolyBodyCell::eFace) _InputFaceToResultFaces[cell.m_Face].push_back(iResultFace);
  }
}

void FaceMaperObserver::ShrinkBorder(const AnchorHeightMap& iTopZs, const AnchorHeightMap& iBotZs, double m_HeightTop,
                                     double m_HeightBottom, double m_ShrinkTop, double m_ShrinkBot) {
  for (const auto& [key, records] : _VertexOrigins) {
    const VELPolyVertex2D* vertex = key.first;
    const auto bottom = iBotZs.find(vertex);
    const auto top = iTopZs.find(vertex);
    if ((bottom == iBotZs.end() && top == iTopZs.end()) || records.size() != 2) continue;
    const bool isBottom = bottom != iBotZs.end();
    const double H = isBottom ? m_HeightBottom : m_HeightTop;
    const double S = isBottom ? m_ShrinkBot : m_ShrinkTop;
    // No taper band (H <= 0 would divide by zero) or no shrink: nothing moves.
    if (!(H > 0.0) || S == 0.0 || !std::isfinite(H) || !std::isfinite(S)) continue;
    const double z = std::clamp(isBottom ? bottom->second : -top->second, 0.0, H);
    if (records[0]._ResultFace >= _ResultFaces.size() || records[1]._ResultFace >= _ResultFaces.size()) continue;
    VELPolyFace* face0 = _ResultFaces[records[0]._ResultFace];
    VELPolyFace* face1 = _ResultFaces[records[1]._ResultFace];
    if (!face0 || !face1 || !face0->GetSurface() || !face1->GetSurface()) continue;
    VELIPolySurface& surface0 = *face0->GetSurface();
    VELIPolySurface& surface1 = *face1->GetSurface();
    const int index0 = static_cast<int>(records[0]._Index), index1 = static_cast<int>(records[1]._Index);
    VELMathPoint P0, P1;
    if (FAILED(surface0.GetVertexPosition(index0, P0)) || FAILED(surface1.GetVertexPosition(index1, P1))) continue;
    const double f = 1.0 - z / H;
    const VELMathVector d = (P1 - P0) * (0.5 * f * S);
    surface0.SetVertexPosition(index0, P0 + d);
    surface1.SetVertexPosition(index1, P1 - d);
  }
}

}  // namespace VELTORWireSupportCommon
