// Projection of meshes onto z = 0 through the exact 2D union; the 3D position layer follows the
// engine's vertex merges and removals as an observer of the target polygon.
#include "meshops/VELPolyBodyToPolygon2DConverter.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "boolean2d/VELPolyBooleanOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "exact/VELMathExactPredicates.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

HRESULT VELPolyPolygonVertex3DPositionLayerImpl::Set3DPosition(const VELPolyVertex2D* iVertex,
                                                               const VELMathPoint& iPosition) {
  if (!iVertex) return E_POINTER;
  // A second call for the same vertex replaces its position. Entries are keyed by the vertex's
  // index, so they have to follow the polygon's removals and merges through the two PrepareTo
  // methods below.
  m_Positions[iVertex->GetIndex()] = iPosition;
  return S_OK;
}

HRESULT VELPolyPolygonVertex3DPositionLayerImpl::Get3DPosition(const VELPolyVertex2D* iVertex,
                                                               VELMathPoint& oPosition) const {
  if (!iVertex) return E_POINTER;
  const auto it = m_Positions.find(iVertex->GetIndex());
  // S_FALSE passes SUCCEEDED and leaves oPosition as it was, so a caller must compare with S_OK
  // before using the position.
  if (it == m_Positions.end()) return S_FALSE;
  oPosition = it->second;
  return S_OK;
}

HRESULT VELPolyPolygonVertex3DPositionLayerImpl::PrepareToRemoveVertex(VELPolyVertex2D* iVertex) {
  if (iVertex) m_Positions.erase(iVertex->GetIndex());
  return S_OK;
}

HRESULT VELPolyPolygonVertex3DPositionLayerImpl::PrepareToMergeVertices(VELPolyVertex2D* iKept,
                                                                       VELPolyVertex2D* iRemoved) {
  if (!iKept || !iRemoved) return S_OK;
  const auto removed = m_Positions.find(iRemoved->GetIndex());
  if (removed == m_Positions.end()) return S_OK;
  // Copied before the erase, which ends the life of the map entry.
  const VELMathPoint position = removed->second;
  m_Positions.erase(removed);
  // try_emplace leaves a position the kept vertex already has: with z = 5 on the kept vertex and z
  // = 9 on the removed one, 5 stays. The removed vertex's position passes on only when the kept
  // one has none.
  m_Positions.try_emplace(iKept->GetIndex(), position);
  return S_OK;
}

namespace {

/// The height above iPoint of the 3D segment (iStart, iEnd) whose projection passes through it
/// (a construction for an output, not a decision).
double HeightOnSegment(const VELMathPoint& iStart, const VELMathPoint& iEnd, const VELMathPoint2D& iPoint) {
  const double ex = iEnd.x - iStart.x, ey = iEnd.y - iStart.y;
  const double length = ex * ex + ey * ey;
  // The parameter of iPoint's foot on the projected segment, clamped so that rounding can't carry
  // the height past an end. From (0, 0, 10) to (4, 0, 20) with the point (1, 0): t = 4 / 16 =
  // 0.25, height 12.5. A segment that projects to one point has length 0 and gives iStart.z.
  const double t = length > 0.0 ? std::clamp(((iPoint.x - iStart.x) * ex + (iPoint.y - iStart.y) * ey) / length, 0.0, 1.0)
                                : 0.0;
  return iStart.z + t * (iEnd.z - iStart.z);
}

}  // namespace

void VELPolyBodyToPolygon2DConverter::GiveCrossingsPoints(
    const VELPolyBooleanOper2D& iUnion, const std::map<Poly::Index, std::pair<VELMathPoint, VELMathPoint>>& iBarEnds,
    const VELPolyPolygon2D& iPolygon, VELPolyPolygonVertex3DPositionLayerImpl& ioLayer) {
  VELPolyVertexIter2D vertices(iPolygon);
  for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) {
    // Vertices that still hold a position, fed in or passed on by a merge, keep it; only those
    // without one get a height from the bars that cross there.
    if (ioLayer.Has3DPosition(v)) continue;
    VELPolyBooleanOper2D::VertexOrigin origin;
    if (FAILED(iUnion.GetVertexOrigin(v, origin))) continue;
    bool found = false;
    double height = 0.0;
    for (Poly::Index bar : origin.m_CrossingBars) {
      const auto it = iBarEnds.find(bar);
      if (it == iBarEnds.end()) continue;
      const double z = HeightOnSegment(it->second.first, it->second.second, Poly::Position(v));
      // The highest crossing bar wins. The first height is taken as it is, not compared with the
      // initial 0.0: bars at -7 and -3 give -3, not 0.
      height = found ? std::max(height, z) : z;
      found = true;
    }
    if (found) ioLayer.Set3DPosition(v, {Poly::Position(v).x, Poly::Position(v).y, height});
  }
}

HRESULT VELPolyBodyToPolygon2DConverter::SetPlane(const VELMathPoint& iOrigin, const VELMathVector& iNormal) {
  // Exact comparisons: a normal tilted by the smallest amount is refused, and so is a NaN
  // component. Length and sign are free, so (0, 0, -2) passes.
  const bool vertical = iNormal.x == 0.0 && iNormal.y == 0.0 && iNormal.z != 0.0 && std::isfinite(iNormal.z);
  if (!vertical || !std::isfinite(iOrigin.z)) {
    VEL_LOG_ERROR("E_INVALIDARG: projection plane normal (" << iNormal.x << ", " << iNormal.y << ", " << iNormal.z
                                                            << ") is not supported");
    return E_INVALIDARG;
  }
  // Nothing is stored: Project drops z, so every plane accepted here has the same projection in x
  // and y.
  return S_OK;
}

HRESULT VELPolyBodyToPolygon2DConverter::Run(const VELIPolySurface& iMesh, VELPolyPolygon2D& ioPolygon,
                                             VELPolyPolygonVertex3DPositionLayerImpl* ioLayer) {
  return Project({&iMesh}, ioPolygon, ioLayer);
}

HRESULT VELPolyBodyToPolygon2DConverter::Run(const VELPolyBody& iBody, VELPolyPolygon2D& ioPolygon,
                                             VELPolyPolygonVertex3DPositionLayerImpl* ioLayer) {
  std::vector<const VELIPolySurface*> meshes;
  for (int f = 0; f < iBody.GetNbFaces(); ++f)
    if (const VELIPolySurface* surface = iBody.GetFace(f)->GetSurface()) meshes.push_back(surface);
  // The surfaces of the whole body go into one union, so faces that overlap in projection are
  // united with each other too.
  return Project(meshes, ioPolygon, ioLayer);
}

HRESULT VELPolyBodyToPolygon2DConverter::Project(const std::vector<const VELIPolySurface*>& iMeshes,
                                                 VELPolyPolygon2D& ioPolygon,
                                                 VELPolyPolygonVertex3DPositionLayerImpl* ioLayer) {
  // Cleared ahead of the checks, so a refused or failed run leaves an empty polygon and layer, not
  // those of an earlier run.
  ioPolygon.Clear();
  if (ioLayer) ioLayer->Clear();
  if (vel::testing::ShouldFail("VELPolyBodyToPolygon2DConverter::Run")) {
    VEL_LOG_ERROR("E_FAIL: VELPolyBodyToPolygon2DConverter::Run failed");
    return E_FAIL;
  }
  // The triangles seen with area, per mesh; and their vertices, in (mesh, id) order.
  struct Corner {
    VELMathPoint m_Position;
    VELPolyVertex2D* m_Vertex = nullptr;
  };
  // One map per mesh, because two meshes may use the same vertex id. The maps' ascending ids also
  // fix the order in which vertices are fed to the union.
  std::vector<std::map<int, Corner>> corners(iMeshes.size());
  std::vector<std::vector<std::array<int, 3>>> triangles(iMeshes.size());
  for (std::size_t m = 0; m < iMeshes.size(); ++m) {
    const VELIPolySurface& mesh = *iMeshes[m];
    for (int id = mesh.GetNextTriangle(0); id > 0; id = mesh.GetNextTriangle(id)) {
      std::array<int, 3> v;
      if (FAILED(mesh.GetTriangle(id, v.data()))) continue;
      VELMathPoint p[3];
      for (int k = 0; k < 3; ++k) {
        mesh.GetVertexPosition(v[k], p[k]);
        // z is tested too, although the union sees only x and y, because the layer stores it. The
        // test comes before the area test, so a non-finite corner refuses the run even on a
        // triangle that would be skipped.
        if (!std::isfinite(p[k].x) || !std::isfinite(p[k].y) || !std::isfinite(p[k].z)) {
          VEL_LOG_ERROR("E_INVALIDARG: vertex " << v[k] << " is not finite");
          return E_INVALIDARG;
        }
      }
      // A triangle standing vertically or collapsed to a line projects to no area: (0, 0), (1, 0),
      // (2, 0) gives 1 * 0 - 0 * 2 = 0. Skipping it before its corners are recorded keeps its
      // unshared vertices out of the polygon. Both non-zero signs pass, so triangles facing down
      // count as well.
      if (VELExpSignOfDeterminant(p[0].x, p[0].y, p[1].x, p[1].y, p[0].x, p[0].y, p[2].x, p[2].y) == 0) continue;
      triangles[m].push_back(v);
      for (int k = 0; k < 3; ++k) corners[m].try_emplace(v[k], Corner{p[k], nullptr});
    }
  }
  // The layer must observe before the first vertex is added, to follow merges and removals from
  // then on. Until it is unregistered below, failures travel in result instead of returning, so
  // that the unregistering is reached.
  if (ioLayer) ioPolygon.RegisterObserver(ioLayer);
  HRESULT result = S_OK;
  // The 3D ends of every fed bar, by the bar's index (3D layer mode).
  std::map<Poly::Index, std::pair<VELMathPoint, VELMathPoint>> barEnds;
  {
    VELPolyBooleanOper2D union2D(nullptr);
    union2D.Set(&ioPolygon, 0);
    union2D.SetExactProvenanceRequired();
    union2D.SetOrientation(0, 1);
    // All vertices go in before any bar, since AddBar needs the m_Vertex pointers filled here.
    for (std::size_t m = 0; m < iMeshes.size() && SUCCEEDED(result); ++m)
      for (auto& [id, corner] : corners[m]) {
        result = union2D.AddVertex(0, {corner.m_Position.x, corner.m_Position.y}, corner.m_Vertex);
        if (FAILED(result)) break;
        if (ioLayer) ioLayer->Set3DPosition(corner.m_Vertex, corner.m_Position);
      }
    for (std::size_t m = 0; m < iMeshes.size() && SUCCEEDED(result); ++m)
      for (const std::array<int, 3>& t : triangles[m]) {
        union2D.BeginFace(0);
        for (int k = 0; k < 3 && SUCCEEDED(result); ++k) {
          const Corner& start = corners[m][t[k]];
          // The modulo closes the triangle: for k = 2 the bar runs from corner 2 back to corner 0.
          const Corner& end = corners[m][t[(k + 1) % 3]];
          VELPolyBar2D* bar = nullptr;
          result = union2D.AddBar(0, start.m_Vertex, end.m_Vertex, 1, bar);
          // The ends are kept in 3D because the polygon's bars have only x and y;
          // GiveCrossingsPoints looks them up by this index to interpolate heights.
          if (SUCCEEDED(result) && bar && m_3DLayerMode) barEnds[bar->GetIndex()] = {start.m_Position, end.m_Position};
        }
        if (FAILED(result)) break;
      }
    if (SUCCEEDED(result)) result = union2D.Run(VELPolyBooleanOper2D::eBooleanUnion);
    // Has to stay inside this block: the vertex origins are read from union2D, which is destroyed
    // at its end.
    if (SUCCEEDED(result) && m_3DLayerMode && ioLayer) GiveCrossingsPoints(union2D, barEnds, ioPolygon, *ioLayer);
  }
  if (ioLayer) ioPolygon.UnregisterObserver(ioLayer);
  if (FAILED(result)) {
    // A failure may come after part of the input was fed, so the partial polygon and its positions
    // are dropped. The layer no longer observes here and is cleared separately.
    ioPolygon.Clear();
    if (ioLayer) ioLayer->Clear();
    VEL_LOG_ERROR("E_FAIL: the union of the projected triangles failed (" << result << ")");
    return E_FAIL;
  }
  ioPolygon.SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return S_OK;
}
