// Operand soups, their surface and solid checks, and bodies made of soups.
#include "meshops/VELPolyBodySolidSoup.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <cmath>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodySelfIntersector.h"

namespace vel::meshops {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Epick::Point_3>;

/// The soup as a CGAL mesh; false when its triangles are no oriented 2-manifold.
bool ToMesh(const TriangleSoup& iSoup, Mesh& oMesh) {
  std::vector<Epick::Point_3> points;
  points.reserve(iSoup.m_Positions.size());
  for (const VELMathPoint& p : iSoup.m_Positions) points.emplace_back(p.x, p.y, p.z);
  std::vector<std::vector<std::size_t>> polygons;
  polygons.reserve(iSoup.m_Triangles.size());
  for (const std::array<int, 3>& t : iSoup.m_Triangles)
    polygons.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]), static_cast<std::size_t>(t[2])});
  if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) return false;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, oMesh);
  return true;
}

/// Whether the soup holds a pair of intersecting triangles (eSound when none).
SoupCheck CheckIntersections(const TriangleSoup& iSoup) {
  std::vector<std::array<int, 2>> pairs;
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(iSoup, true, pairs))) return SoupCheck::eGeometryFailed;
  return pairs.empty() ? SoupCheck::eSound : SoupCheck::eSelfIntersecting;
}

}  // namespace

HRESULT BuildOperandSoup(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                         TriangleSoup& oSoup) {
  HRESULT hr = BuildTriangleSoup(iBody, oSoup);
  if (SUCCEEDED(hr) && iTransformation)
    for (VELMathPoint& p : oSoup.m_Positions) {
      p = *iTransformation * p;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) hr = E_INVALIDARG;
    }
  return hr;
}

SoupCheck CheckSurfaceSoup(const TriangleSoup& iSoup, bool& oHasBorder) {
  Mesh mesh;
  oHasBorder = false;
  if (!ToMesh(iSoup, mesh)) return SoupCheck::eNotManifold;
  oHasBorder = !CGAL::is_closed(mesh);
  return CheckIntersections(iSoup);
}

SoupCheck CheckSolidSoup(const TriangleSoup& iSoup) {
  Mesh mesh;
  if (!ToMesh(iSoup, mesh)) return SoupCheck::eNotManifold;
  if (!CGAL::is_closed(mesh)) return SoupCheck::eOpen;
  const SoupCheck intersections = CheckIntersections(iSoup);
  if (intersections != SoupCheck::eSound) return intersections;
  if (!PMP::is_outward_oriented(mesh)) return SoupCheck::eInsideOut;
  return SoupCheck::eSound;
}

rpl::SharedPtr<VELPolyBody> BodyOfSoup(const TriangleSoup& iSoup, bool iSolid) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  if (iSolid) Poly::SetSolidType(*body);
  if (iSoup.m_Triangles.empty()) return body;
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  std::vector<int> idOf(iSoup.m_Positions.size(), 0);
  for (std::size_t v = 0; v < iSoup.m_Positions.size(); ++v)
    if (FAILED(mesh->AddVertex(iSoup.m_Positions[v], idOf[v]))) return nullptr;
  for (const std::array<int, 3>& t : iSoup.m_Triangles) {
    int id = 0;
    if (FAILED(mesh->AddTriangle(idOf[t[0]], idOf[t[1]], idOf[t[2]], id))) return nullptr;
  }
  body->MakeFace(*mesh);
  return body;
}

}  // namespace vel::meshops
