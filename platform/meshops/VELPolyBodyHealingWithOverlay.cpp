// Healing of a body's surfaces on CGAL Polygon Mesh Processing's soup repair, orientation and
// stitching.
#include "meshops/VELPolyBodyHealingWithOverlay.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;

}  // namespace

HRESULT VELPolyBodyHealingWithOverlay::Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                                           int) {
  try {
    return Heal(iBody, iTransformation);
  } catch (const std::exception& iError) {
    m_Result = nullptr;
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the healing failed: " << iError.what());
    return E_FAIL;
  }
}

HRESULT VELPolyBodyHealingWithOverlay::Heal(const VELPolyBody& iBody, const VELMathTransformation* iTransformation) {
  m_Result = nullptr;
  const double tolerance = m_Options.GetHealingTolerance();
  if (!std::isfinite(tolerance) || tolerance < 0.0) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: invalid healing tolerance " << tolerance);
    return E_INVALIDARG;
  }
  if (vel::testing::ShouldFail("VELPolyBodyHealingWithOverlay::Run")) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the geometry library failed");
    return E_FAIL;
  }
  vel::meshops::TriangleSoup soup;
  if (FAILED(vel::meshops::BuildTriangleSoup(iBody, soup))) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: a vertex coordinate is not finite");
    return E_INVALIDARG;
  }
  if (iTransformation)
    for (VELMathPoint& position : soup.m_Positions) position = *iTransformation * position;
  std::vector<int> representative;
  if (FAILED(vel::meshops::WeldPoints(soup.m_Positions, tolerance, representative))) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the merge refused the coordinates (tolerance " << tolerance << ")");
    return E_INVALIDARG;
  }
  // The soup for CGAL: only the representatives, in order of first use.
  std::vector<Point3> points;
  std::vector<int> pointOf(soup.m_Positions.size(), -1);
  std::vector<std::vector<std::size_t>> polygons;
  std::set<std::array<int, 3>> seen;
  for (const std::array<int, 3>& triangle : soup.m_Triangles) {
    std::array<int, 3> reps{representative[triangle[0]], representative[triangle[1]], representative[triangle[2]]};
    if (reps[0] == reps[1] || reps[1] == reps[2] || reps[0] == reps[2]) continue;
    if (vel::meshops::IsExactlyDegenerate(soup.m_Positions[reps[0]], soup.m_Positions[reps[1]],
                                          soup.m_Positions[reps[2]]))
      continue;
    std::array<int, 3> key = reps;
    std::sort(key.begin(), key.end());
    if (!seen.insert(key).second) continue;
    std::vector<std::size_t> polygon;
    for (int rep : reps) {
      if (pointOf[rep] < 0) {
        const VELMathPoint& p = soup.m_Positions[rep];
        pointOf[rep] = static_cast<int>(points.size());
        points.emplace_back(p.x, p.y, p.z);
      }
      polygon.push_back(static_cast<std::size_t>(pointOf[rep]));
    }
    polygons.push_back(std::move(polygon));
  }
  rpl::SharedPtr<VELPolyBody> healed = VELPolyBody::NewNative(false);
  try {
    if (!polygons.empty()) {
      PMP::repair_polygon_soup(points, polygons);
      if (m_Options.m_Flags & VELPolyBodyHealingWithOverlaySurfacicOptions::eOrientSurfaces)
        PMP::orient_polygon_soup(points, polygons);
      // A soup with non-manifold points or edges, or whose orientations disagree, is no polygon
      // mesh: orienting splits what cannot be one surface, whatever the flag asked.
      if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) PMP::orient_polygon_soup(points, polygons);
      if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) {
        VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: " << polygons.size()
                                                        << " triangles cannot be made one polygon mesh");
        return E_FAIL;
      }
      SurfaceMesh surface;
      PMP::polygon_soup_to_polygon_mesh(points, polygons, surface);
      if (m_Options.m_StitchBorders) PMP::stitch_borders(surface);
      surface.collect_garbage();
      rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
      std::vector<int> idOf(surface.number_of_vertices(), 0);
      for (SurfaceMesh::Vertex_index v : surface.vertices()) {
        const Point3& p = surface.point(v);
        mesh->AddVertex(VELMathPoint(p.x(), p.y(), p.z()), idOf[v.idx()]);
      }
      for (SurfaceMesh::Face_index f : surface.faces()) {
        int corners[3], k = 0;
        for (SurfaceMesh::Vertex_index v : CGAL::vertices_around_face(surface.halfedge(f), surface))
          if (k < 3) corners[k++] = idOf[v.idx()];
        int id = 0;
        if (k == 3) mesh->AddTriangle(corners, id);
      }
      if (mesh->GetNbTriangles() > 0) healed->MakeFace(*mesh);
    }
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the geometry library failed: " << iError.what());
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the geometry library failed");
    return E_FAIL;
  }
  m_Result = healed;
  return S_OK;
}
