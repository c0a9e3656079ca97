// Operand soups, their surface and solid checks, and bodies made of soups.
#include "meshops/VELPolyBodySolidSoup.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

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

namespace {

/// The triangles of the soup listed in iTriangles, as a soup of their own (vertices renumbered
/// in order of first use).
TriangleSoup SubSoup(const TriangleSoup& iSoup, const std::vector<int>& iTriangles) {
  TriangleSoup part;
  std::vector<int> renumbered(iSoup.m_Positions.size(), -1);
  for (int t : iTriangles) {
    std::array<int, 3> corners{};
    for (int k = 0; k < 3; ++k) {
      int& v = renumbered[iSoup.m_Triangles[t][k]];
      if (v < 0) {
        v = static_cast<int>(part.m_Positions.size());
        part.m_Positions.push_back(iSoup.m_Positions[iSoup.m_Triangles[t][k]]);
      }
      corners[k] = v;
    }
    part.m_Triangles.push_back(corners);
  }
  return part;
}

int Find(std::vector<int>& ioParent, int iItem) {
  while (ioParent[iItem] != iItem) iItem = ioParent[iItem] = ioParent[ioParent[iItem]];
  return iItem;
}

}  // namespace

std::vector<TriangleSoup> SplitIntoVolumeGroups(const TriangleSoup& iSoup) {
  // Shells: triangles joined through shared edges (union-find over the edges' first holders).
  const int nbTriangles = static_cast<int>(iSoup.m_Triangles.size());
  std::vector<int> parent(nbTriangles);
  std::iota(parent.begin(), parent.end(), 0);
  std::map<std::pair<int, int>, int> holder;
  for (int t = 0; t < nbTriangles; ++t)
    for (int k = 0; k < 3; ++k) {
      const int a = iSoup.m_Triangles[t][k], b = iSoup.m_Triangles[t][(k + 1) % 3];
      auto [it, inserted] = holder.emplace(std::pair{std::min(a, b), std::max(a, b)}, t);
      if (!inserted) parent[Find(parent, t)] = Find(parent, it->second);
    }
  std::vector<std::vector<int>> shells;
  std::map<int, int> shellOfRoot;
  for (int t = 0; t < nbTriangles; ++t) {
    auto [it, inserted] = shellOfRoot.emplace(Find(parent, t), static_cast<int>(shells.size()));
    if (inserted) shells.emplace_back();
    shells[it->second].push_back(t);
  }
  const std::size_t nbShells = shells.size();
  std::vector<TriangleSoup> shellSoups(nbShells);
  std::vector<Mesh> meshes(nbShells);
  std::vector<bool> outward(nbShells);
  for (std::size_t s = 0; s < nbShells; ++s) {
    shellSoups[s] = SubSoup(iSoup, shells[s]);
    ToMesh(shellSoups[s], meshes[s]);
    outward[s] = PMP::is_outward_oriented(meshes[s]);
  }
  // Whether shell s lies inside shell o: its first vertex (shells of a solid do not touch).
  std::vector<std::optional<CGAL::Side_of_triangle_mesh<Mesh, Epick>>> inside(nbShells);
  auto isInside = [&](std::size_t s, std::size_t o) {
    if (!inside[o]) inside[o].emplace(meshes[o]);
    const VELMathPoint& p = shellSoups[s].m_Positions.front();
    return (*inside[o])(Epick::Point_3(p.x, p.y, p.z)) == CGAL::ON_BOUNDED_SIDE;
  };
  std::vector<int> depth(nbShells, 0);
  for (std::size_t s = 0; s < nbShells; ++s)
    for (std::size_t o = 0; o < nbShells; ++o)
      if (o != s && outward[o] && isInside(s, o)) ++depth[s];
  std::vector<std::vector<std::size_t>> members;
  std::vector<int> groupOfShell(nbShells, -1);
  for (std::size_t s = 0; s < nbShells; ++s)
    if (outward[s]) {
      groupOfShell[s] = static_cast<int>(members.size());
      members.push_back({s});
    }
  for (std::size_t s = 0; s < nbShells; ++s) {
    if (outward[s]) continue;
    // A cavity belongs to the innermost outward shell around it.
    for (std::size_t o = 0; o < nbShells; ++o)
      if (outward[o] && depth[o] == depth[s] - 1 && isInside(s, o)) {
        members[groupOfShell[o]].push_back(s);
        break;
      }
  }
  std::vector<TriangleSoup> groups;
  for (const std::vector<std::size_t>& group : members) {
    std::vector<int> triangles;
    for (std::size_t s : group) triangles.insert(triangles.end(), shells[s].begin(), shells[s].end());
    groups.push_back(SubSoup(iSoup, triangles));
  }
  return groups;
}

rpl::SharedPtr<VELPolyBody> BodyOfVolumeGroups(const std::vector<TriangleSoup>& iGroups) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  Poly::SetSolidType(*body);
  for (const TriangleSoup& group : iGroups) {
    rpl::SharedPtr<VELPolyBody> part = BodyOfSoup(group, true);
    if (!part || part->GetNbFaces() != 1) return nullptr;
    VELPolyFace* face = body->MakeFace(part->GetFace(0)->GetSurface());
    body->VolumeAddFace(body->MakeVolume(), face);
  }
  return body;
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
