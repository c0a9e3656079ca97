#include "meshops/VELPolyDecimateOper.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Edge_collapse_visitor_base.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Bounded_normal_change_filter.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Constrained_placement.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_cost.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_placement.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <vector>

#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

namespace SMS = CGAL::Surface_mesh_simplification;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using EdgeIndex = SurfaceMesh::Edge_index;
using Triple = std::array<int, 3>;

/// A triangle's ids rotated so that the smallest comes first (orientation kept).
Triple Canonical(const Triple& iIds) {
  const int at = static_cast<int>(std::min_element(iIds.begin(), iIds.end()) - iIds.begin());
  return {iIds[at], iIds[(at + 1) % 3], iIds[(at + 2) % 3]};
}

/// The mesh as a CGAL surface mesh: every triangle that fits a manifold half-edge structure
/// (ascending id) with its vertices; the other triangles are set aside and their vertices pinned.
struct Conversion {
  SurfaceMesh m_Surface;
  SurfaceMesh::Property_map<VertexIndex, int> m_MeshId;
  SurfaceMesh::Property_map<VertexIndex, bool> m_Pinned;
  std::vector<int> m_SetAsideTriangles;
  std::map<Triple, int> m_ConvertedTriangles;  // canonical ids -> triangle id
  std::vector<int> m_ConvertedVertexIds;       // ids of the vertices put in m_Surface
};

void Convert(const VELIPolyMesh& iMesh, Conversion& oConversion) {
  SurfaceMesh& surface = oConversion.m_Surface;
  oConversion.m_MeshId = surface.add_property_map<VertexIndex, int>("v:velid", 0).first;
  oConversion.m_Pinned = surface.add_property_map<VertexIndex, bool>("v:pinned", false).first;
  std::vector<VertexIndex> byId(static_cast<size_t>(iMesh.GetMaxVertexIndex()) + 1);
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    const VertexIndex vi = surface.add_vertex(Point3(p.x, p.y, p.z));
    oConversion.m_MeshId[vi] = v;
    byId[v] = vi;
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    Triple ids{};
    iMesh.GetTriangle(t, ids);
    const bool repeated = ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2];
    const FaceIndex f = repeated ? SurfaceMesh::null_face() : surface.add_face(byId[ids[0]], byId[ids[1]], byId[ids[2]]);
    if (f == SurfaceMesh::null_face()) {
      oConversion.m_SetAsideTriangles.push_back(t);
      for (int id : ids) oConversion.m_Pinned[byId[id]] = true;
    } else {
      oConversion.m_ConvertedTriangles.emplace(Canonical(ids), t);
    }
  }
  // Vertices no converted triangle uses take no part (a half-edge structure holds none).
  for (VertexIndex v : surface.vertices())
    if (surface.is_isolated(v)) surface.remove_vertex(v);
  surface.collect_garbage();
  for (VertexIndex v : surface.vertices()) oConversion.m_ConvertedVertexIds.push_back(oConversion.m_MeshId[v]);
}

/// Keeps, through every collapse, the id of the end whose position the kept vertex took, so
/// that a vertex placed on a frozen one goes on under the frozen one's id.
struct IdKeepingVisitor : SMS::Edge_collapse_visitor_base<SurfaceMesh> {
  SurfaceMesh::Property_map<VertexIndex, int>* m_MeshId = nullptr;
  int* m_NbCollapses = nullptr;

  void OnCollapsed(const SMS::Edge_profile<SurfaceMesh>& iProfile, const VertexIndex& iKept) {
    ++*m_NbCollapses;
    const Point3& placed = iProfile.surface_mesh().point(iKept);
    const VertexIndex other = iKept == iProfile.v0() ? iProfile.v1() : iProfile.v0();
    const Point3& otherPoint = iKept == iProfile.v0() ? iProfile.p1() : iProfile.p0();
    if (placed == otherPoint) (*m_MeshId)[iKept] = (*m_MeshId)[other];
  }
};

/// The chordal bound of a collapse, checked against an AABB tree of the input triangles: the
/// new vertex, the centroid of every new triangle and the midpoint of every new edge lie within
/// d of the input surface (the other edges of the new triangles are edges of the mesh already,
/// checked when they were made), and both ends of the collapsed edge lie within d of the new
/// triangles. Applied
/// after the normal-change filter (no triangle of the star may turn by 90 degrees or more).
class ChordalDeviationFilter {
public:
  using Triangle3 = Kernel::Triangle_3;
  using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

  ChordalDeviationFilter(const Tree& iTree, double iDeviation)
      : m_Tree(&iTree), m_SquaredDeviation(iDeviation * iDeviation) {}

  template <typename Profile>
  boost::optional<Point3> operator()(const Profile& iProfile, boost::optional<Point3> iPlacement) const {
    iPlacement = m_Normals(iProfile, iPlacement);
    if (!iPlacement) return iPlacement;
    const Point3& p = *iPlacement;
    if (!IsNear(p)) return boost::none;
    // The star after the collapse: every triangle of the star but the two on the edge, with its
    // second vertex (the one of the edge) moved to p.
    const auto& triangles = iProfile.triangles();
    std::size_t skip = (iProfile.left_face_exists() ? 1 : 0) + (iProfile.right_face_exists() ? 1 : 0);
    std::vector<Triangle3> star;
    std::vector<VertexIndex> linked;  // the far ends of the new edges at p, each once
    for (std::size_t k = skip; k < triangles.size(); ++k) {
      const Point3& a = get(iProfile.vertex_point_map(), triangles[k].v0);
      const Point3& c = get(iProfile.vertex_point_map(), triangles[k].v2);
      if (!IsNear(CGAL::centroid(a, p, c))) return boost::none;
      for (VertexIndex end : {triangles[k].v0, triangles[k].v2})
        if (std::find(linked.begin(), linked.end(), end) == linked.end()) linked.push_back(end);
      star.emplace_back(a, p, c);
    }
    // The edges a-c of the star are edges of the current mesh, checked when they were made.
    for (VertexIndex end : linked)
      if (!IsNear(CGAL::midpoint(p, get(iProfile.vertex_point_map(), end)))) return boost::none;
    for (const Point3& end : {iProfile.p0(), iProfile.p1()}) {
      bool covered = star.empty();
      for (const Triangle3& t : star) covered = covered || CGAL::squared_distance(end, t) <= m_SquaredDeviation;
      if (!covered) return boost::none;
    }
    return iPlacement;
  }

private:
  bool IsNear(const Point3& iPoint) const { return m_Tree->squared_distance(iPoint) <= m_SquaredDeviation; }

  const Tree* m_Tree;
  double m_SquaredDeviation;
  SMS::Bounded_normal_change_filter<> m_Normals;
};

std::size_t CountBorderEdges(const SurfaceMesh& iSurface) {
  std::size_t count = 0;
  for (EdgeIndex e : iSurface.edges())
    if (iSurface.is_border(e)) ++count;
  return count;
}

/// Writes the decimated surface back into the mesh: unchanged triangles keep their ids, the
/// others are replaced, vertices follow the ids the surface carries.
HRESULT WriteBack(const Conversion& iConversion, VELIPolyMesh& ioMesh) {
  const SurfaceMesh& surface = iConversion.m_Surface;
  std::vector<Triple> added;
  std::map<Triple, int> kept;
  for (FaceIndex f : surface.faces()) {
    Triple ids{};
    int k = 0;
    for (VertexIndex v : CGAL::vertices_around_face(surface.halfedge(f), surface)) {
      if (k == 3) return E_FAIL;
      ids[k++] = iConversion.m_MeshId[v];
    }
    if (k != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2] || ids[0] <= 0 || ids[1] <= 0 || ids[2] <= 0)
      return E_FAIL;
    const Triple canonical = Canonical(ids);
    const auto found = iConversion.m_ConvertedTriangles.find(canonical);
    if (found != iConversion.m_ConvertedTriangles.end() && kept.emplace(canonical, found->second).second) continue;
    added.push_back(ids);
  }
  std::vector<std::uint8_t> alive(static_cast<size_t>(ioMesh.GetMaxVertexIndex()) + 1, 0);
  for (VertexIndex v : surface.vertices()) alive[iConversion.m_MeshId[v]] = 1;
  for (const auto& [canonical, triangle] : iConversion.m_ConvertedTriangles)
    if (!kept.count(canonical) && FAILED(ioMesh.RemoveTriangle(triangle, false))) return E_FAIL;
  for (VertexIndex v : surface.vertices()) {
    const Point3& p = surface.point(v);
    const int id = iConversion.m_MeshId[v];
    VELMathPoint old;
    ioMesh.GetVertexPosition(id, old);
    if (old.x != p.x() || old.y != p.y() || old.z != p.z())
      if (FAILED(ioMesh.SetVertexPosition(id, VELMathPoint(p.x(), p.y(), p.z())))) return E_FAIL;
  }
  for (const Triple& ids : added) {
    int triangle = 0;
    if (FAILED(ioMesh.AddTriangle(ids[0], ids[1], ids[2], triangle))) return E_FAIL;
  }
  for (int v : iConversion.m_ConvertedVertexIds)
    if (!alive[v] && FAILED(ioMesh.RemoveVertex(v))) return E_FAIL;
  return S_OK;
}

}  // namespace

VELPolyDecimateOper::VELPolyDecimateOper(VELIPolyMesh* ioMesh) : m_Mesh(ioMesh) {}

HRESULT VELPolyDecimateOper::Run() {
  m_NbCollapsedEdges = 0;
  if (vel::testing::ShouldFail("VELPolyDecimateOper::Run")) {
    VEL_LOG_ERROR("decimation failed (injected)");
    return E_FAIL;
  }
  if (!m_Mesh) {
    VEL_LOG_NULLPOINTER("m_Mesh");
    return E_POINTER;
  }
  if (!std::isfinite(m_ChordalDeviation) || m_ChordalDeviation < 0.0) {
    VEL_LOG_ERROR("invalid chordal deviation " << m_ChordalDeviation);
    return E_INVALIDARG;
  }
  if (m_StoppingCriterion != eStopOnChordalDeviation) {
    VEL_LOG_ERROR("unsupported stopping criterion " << m_StoppingCriterion);
    return E_INVALIDARG;
  }
  if (m_ChordalDeviation == 0.0 || m_Mesh->GetNbTriangles() == 0) return S_OK;

  int nbCollapses = 0;
  try {
    Conversion conversion;
    Convert(*m_Mesh, conversion);
    SurfaceMesh& surface = conversion.m_Surface;
    // Frozen edges: the border when asked, and every edge at a pinned vertex (a vertex of a set-
    // aside triangle), so that neither kind of vertex is moved or removed.
    auto constrained = surface.add_property_map<EdgeIndex, bool>("e:constrained", false).first;
    for (EdgeIndex e : surface.edges()) {
      const bool pinned = conversion.m_Pinned[surface.vertex(e, 0)] || conversion.m_Pinned[surface.vertex(e, 1)];
      constrained[e] = pinned || (m_FreezeBoundary && surface.is_border(e));
    }
    const std::size_t bordersBefore = CountBorderEdges(surface);

    using Placement = SMS::Constrained_placement<SMS::LindstromTurk_placement<SurfaceMesh>, decltype(constrained)>;
    const Placement placement(constrained);
    std::vector<ChordalDeviationFilter::Triangle3> input;
    input.reserve(surface.number_of_faces());
    for (FaceIndex f : surface.faces()) {
      const auto h = surface.halfedge(f);
      input.emplace_back(surface.point(surface.source(h)), surface.point(surface.target(h)),
                         surface.point(surface.target(surface.next(h))));
    }
    ChordalDeviationFilter::Tree tree(input.begin(), input.end());
    tree.build();
    tree.accelerate_distance_queries();
    const ChordalDeviationFilter filter(tree, m_ChordalDeviation);
    IdKeepingVisitor visitor;
    visitor.m_MeshId = &conversion.m_MeshId;
    visitor.m_NbCollapses = &nbCollapses;
    // A threshold of 0 edges never stops the collapses: only the rules above do.
    const SMS::Count_stop_predicate<SurfaceMesh> neverStop(0);
    SMS::edge_collapse(surface, neverStop,
                       CGAL::parameters::edge_is_constrained_map(constrained)
                           .get_cost(SMS::LindstromTurk_cost<SurfaceMesh>())
                           .get_placement(placement)
                           .filter(filter)
                           .visitor(visitor));

    // Checks of the result before it replaces anything.
    if (!CGAL::is_valid_polygon_mesh(surface) || !CGAL::is_triangle_mesh(surface)) {
      VEL_LOG_ERROR("decimated surface is not a valid triangle mesh (" << nbCollapses << " collapses)");
      return E_FAIL;
    }
    const std::size_t bordersAfter = CountBorderEdges(surface);
    if (bordersAfter > bordersBefore || (m_FreezeBoundary && bordersAfter != bordersBefore)) {
      VEL_LOG_ERROR("decimation changed the border: " << bordersBefore << " border edges before, " << bordersAfter
                                                      << " after");
      return E_FAIL;
    }
    if (nbCollapses > 0 && FAILED(WriteBack(conversion, *m_Mesh))) {
      VEL_LOG_ERROR("decimated surface could not be written back (" << nbCollapses << " collapses)");
      return E_FAIL;
    }
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("decimation failed: " << e.what());
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR("decimation failed: unknown exception");
    return E_FAIL;
  }
  m_NbCollapsedEdges = nbCollapses;
  return S_OK;
}
