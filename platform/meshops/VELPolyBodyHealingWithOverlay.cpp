// Healing of a body's surfaces on CGAL Polygon Mesh Processing's soup repair, orientation and
// stitching.
#include "meshops/VELPolyBodyHealingWithOverlay.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/merge_border_vertices.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;

// The body's triangles as a CGAL soup: points joined within the tolerance, triangles left with a
// repeated or collinear corner dropped, repeated triangles dropped (the first kept).
HRESULT PrepareSoup(const VELPolyBody& iBody, const VELMathTransformation* iTransformation, double iTolerance,
                    std::vector<Point3>& oPoints, std::vector<std::vector<std::size_t>>& oPolygons) {
  // The finite test is needed beside the sign test because NaN compares false with 0.0 and would
  // otherwise reach the weld. Zero passes and joins coincident points only.
  if (!std::isfinite(iTolerance) || iTolerance < 0.0) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: invalid healing tolerance " << iTolerance);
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
  // The transformation comes before the weld, so the tolerance is measured between the placed
  // points: with a scale of 2, points 0.6 apart are compared at a distance of 1.2.
  if (iTransformation)
    for (VELMathPoint& position : soup.m_Positions) position = *iTransformation * position;
  // Each entry is an index into m_Positions, so a triangle is moved onto the merged points by
  // replacing its corner indices; the positions themselves stay where they are.
  std::vector<int> representative;
  if (FAILED(vel::meshops::WeldPoints(soup.m_Positions, iTolerance, representative))) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the merge refused the coordinates (tolerance " << iTolerance << ")");
    return E_INVALIDARG;
  }
  // Only the representatives, in order of first use.
  std::vector<int> pointOf(soup.m_Positions.size(), -1);
  // The keys are sorted corner triples, so winding plays no part in the comparison: (4, 7, 9) and
  // (9, 7, 4) count as the same triangle. The polygon is built from the unsorted reps, which keeps
  // the winding of the first one met.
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
      // A point is output the first time a kept triangle uses it, so points of dropped triangles
      // leave no unused entries. If the first triangle has representatives 5, 2, 9, they become
      // points 0, 1, 2; a following 9, 2, 11 becomes 2, 1, 3.
      if (pointOf[rep] < 0) {
        const VELMathPoint& p = soup.m_Positions[rep];
        pointOf[rep] = static_cast<int>(oPoints.size());
        oPoints.emplace_back(p.x, p.y, p.z);
      }
      polygon.push_back(static_cast<std::size_t>(pointOf[rep]));
    }
    oPolygons.push_back(std::move(polygon));
  }
  return S_OK;
}

// A new mesh holding the surface's triangles (vertices in index order).
rpl::SharedPtr<VELPolyMeshImpl> MeshOf(const SurfaceMesh& iSurface) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  // Vertex indices may run past the number of live vertices while removed ones still hold their
  // slots, so the table counts both. With 10 live and 3 removed vertices an index can be as high
  // as 12.
  std::vector<int> idOf(iSurface.number_of_vertices() + iSurface.number_of_removed_vertices(), 0);
  for (SurfaceMesh::Vertex_index v : iSurface.vertices()) {
    const Point3& p = iSurface.point(v);
    mesh->AddVertex(VELMathPoint(p.x(), p.y(), p.z()), idOf[v.idx()]);
  }
  for (SurfaceMesh::Face_index f : iSurface.faces()) {
    int corners[3], k = 0;
    for (SurfaceMesh::Vertex_index v : CGAL::vertices_around_face(iSurface.halfedge(f), iSurface))
      if (k < 3) corners[k++] = idOf[v.idx()];
    int id = 0;
    if (k == 3) mesh->AddTriangle(corners, id);
  }
  return mesh;
}

// Walks the border through the next halfedges, which on a border halfedge go round the hole rather
// than a face, and adds up the edge lengths. A square hole with sides of 30 gives 120.
double CycleLength(const SurfaceMesh& iSurface, SurfaceMesh::Halfedge_index iBorder) {
  double length = 0.0;
  for (SurfaceMesh::Halfedge_index h : CGAL::halfedges_around_face(iBorder, iSurface))
    length += std::sqrt(CGAL::to_double(
        CGAL::squared_distance(iSurface.point(iSurface.source(h)), iSurface.point(iSurface.target(h)))));
  return length;
}

// Fills one hole by the first method that adds faces; true when one did.
bool FillHole(SurfaceMesh& ioSurface, SurfaceMesh::Halfedge_index iBorder, const std::vector<int>& iMethods) {
  // The last branch takes any value other than 0 and 1 as method 2; HealVolume has refused values
  // outside 0 to 2 before this is reached.
  for (int method : iMethods) {
    std::vector<SurfaceMesh::Face_index> faces;
    std::vector<SurfaceMesh::Vertex_index> vertices;
    if (method == 0)
      PMP::triangulate_hole(ioSurface, iBorder, std::back_inserter(faces));
    else if (method == 1)
      PMP::triangulate_and_refine_hole(ioSurface, iBorder, std::back_inserter(faces), std::back_inserter(vertices));
    else
      std::get<0>(PMP::triangulate_refine_and_fair_hole(ioSurface, iBorder, std::back_inserter(faces),
                                                         std::back_inserter(vertices)));
    // An empty face list means the method found no triangulation, so the next one tries the same
    // border.
    if (!faces.empty()) return true;
  }
  return false;
}

// Stage numbers index the table directly and anything outside 0 to 7 gives "none". The error lines
// pass m_StagesDone + 1, the stage that was running: with 4 stages done, the name is "hole
// filling".
const char* StageName(int iStage) {
  static const char* const names[] = {"none", "soup repair", "stitching", "degenerate faces", "self-intersections",
                                      "hole filling", "orientation", "check"};
  return names[iStage < 0 || iStage > 7 ? 0 : iStage];
}

}  // namespace

// Resets the stage count and picks the healing by the constructor that was used. The catch here
// covers the steps outside the inner try blocks, such as the soup preparation and the final check,
// and leaves no result behind.
HRESULT VELPolyBodyHealingWithOverlay::Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                                           int) {
  m_StagesDone = 0;
  try {
    return m_IsVolumic ? HealVolume(iBody, iTransformation) : Heal(iBody, iTransformation);
  } catch (const std::exception& iError) {
    m_Result = nullptr;
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the healing failed: " << iError.what());
    return E_FAIL;
  }
}

// Clears the old result first and sets the new one only at the end, so each early return leaves
// GetResult() null.
HRESULT VELPolyBodyHealingWithOverlay::Heal(const VELPolyBody& iBody, const VELMathTransformation* iTransformation) {
  m_Result = nullptr;
  std::vector<Point3> points;
  std::vector<std::vector<std::size_t>> polygons;
  if (const HRESULT prepared = PrepareSoup(iBody, iTransformation, m_Options.GetHealingTolerance(), points, polygons);
      FAILED(prepared))
    return prepared;
  rpl::SharedPtr<VELPolyBody> healed = VELPolyBody::NewNative(false);
  try {
    if (!polygons.empty()) {
      PMP::repair_polygon_soup(points, polygons);
      // Without the flag, a soup that already forms a polygon mesh keeps its input winding; only
      // the fallback below may then change it.
      if (m_Options.m_Flags & VELPolyBodyHealingWithOverlaySurfacicOptions::eOrientSurfaces)
        PMP::orient_polygon_soup(points, polygons);
      // A soup with non-manifold points or edges, or whose orientations disagree, is no polygon
      // mesh: orienting splits what cannot be one surface, whatever the flag asked.
      if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) PMP::orient_polygon_soup(points, polygons);
      // The test is repeated because orienting may not have been enough, and
      // polygon_soup_to_polygon_mesh has this test as its precondition.
      if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) {
        VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: " << polygons.size()
                                                        << " triangles cannot be made one polygon mesh");
        return E_FAIL;
      }
      SurfaceMesh surface;
      PMP::polygon_soup_to_polygon_mesh(points, polygons, surface);
      // Points were merged earlier, but orienting may have duplicated some of them, which leaves
      // borders with equal ends that can be joined again here.
      if (m_Options.m_StitchBorders) PMP::stitch_borders(surface);
      surface.collect_garbage();
      rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshOf(surface);
      // When no triangle is left, the body stays without faces and the run still succeeds.
      if (mesh->GetNbTriangles() > 0) healed->MakeFace(*mesh);
    }
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the geometry library failed: " << iError.what());
    return E_FAIL;
  } catch (...) {
    // Run catches only std::exception, so anything else thrown by the library has to be stopped
    // here.
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the geometry library failed");
    return E_FAIL;
  }
  m_Result = healed;
  return S_OK;
}

// Validates the settings, prepares the soup, then takes one surface through the stages in order,
// with stageDone between them. The settings come from m_Volumic; m_Options holds just the surfacic
// part of the same options.
HRESULT VELPolyBodyHealingWithOverlay::HealVolume(const VELPolyBody& iBody,
                                                  const VELMathTransformation* iTransformation) {
  m_Result = nullptr;
  const VELPolyBodyHealingWithOverlayVolumicOptions& options = m_Volumic;
  for (int method : options.GetFillHoleMethods())
    if (method < 0 || method > 2) {
      VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: unknown fill-hole method " << method);
      return E_INVALIDARG;
    }
  // Infinity is refused too, so it cannot be used to mean "no limit": a hole size of 0 or less
  // does that for holes, and an angle of pi or more turns the cap test off.
  if (!std::isfinite(options.m_MaxHoleSize) || !std::isfinite(options.m_MinEdgeLength) ||
      !std::isfinite(options.m_MaxAngle)) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: a volumic setting is not finite (hole size "
                  << options.m_MaxHoleSize << ", edge length " << options.m_MinEdgeLength << ", angle "
                  << options.m_MaxAngle << ")");
    return E_INVALIDARG;
  }
  // A copy, so that the default method can be added without changing the stored options, which a
  // later Run reads again.
  std::vector<int> methods = options.GetFillHoleMethods();
  if (methods.empty()) methods.push_back(0);

  std::vector<Point3> points;
  std::vector<std::vector<std::size_t>> polygons;
  if (const HRESULT prepared = PrepareSoup(iBody, iTransformation, options.GetHealingTolerance(), points, polygons);
      FAILED(prepared))
    return prepared;

  SurfaceMesh surface;
  // The body handed out: the surface as the stages left it.
  auto makeResult = [&]() {
    // Compacting renumbers the elements, so vertex, halfedge and face handles taken earlier must
    // not be used after this call.
    surface.collect_garbage();
    rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshOf(surface);
    // An empty surface gets neither a face nor a volume, so the body never holds a volume without
    // triangles.
    if (mesh->GetNbTriangles() > 0) body->VolumeAddFace(body->MakeVolume(), body->MakeFace(*mesh));
    Poly::SetSolidType(*body);
    return body;
  };
  // Between stages: true to go on; false when the callback asked to stop (the result is then
  // what the stages done so far made).
  auto stageDone = [&](int iStage) {
    // Set before the callback is told, so that a stop leaves GetNbStagesDone() at the stage just
    // finished.
    m_StagesDone = iStage;
    // Only S_FALSE stops the healing; other return values, error codes included, let it go on. The
    // cast keeps the division out of integers, where it would give 0 for each stage: after stage 3
    // the callback receives about 0.43.
    if (!m_Progress || m_Progress->SetProgress(static_cast<double>(iStage) / eNbVolumicStages, 100.0) != S_FALSE)
      return true;
    m_Result = makeResult();
    VEL_LOG_WARNING("VELPolyBodyHealingWithOverlay: stopped by the progress callback after stage "
                    << iStage << " of " << eNbVolumicStages << " (" << StageName(iStage) << ")");
    return false;
  };

  try {
    // 1. Soup repair into one polygon mesh.
    if (!polygons.empty()) {
      PMP::repair_polygon_soup(points, polygons);
      // Unlike in Heal, the orientation does not depend on a flag, because the later stages need
      // one consistent mesh.
      PMP::orient_polygon_soup(points, polygons);
      if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) {
        VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: " << polygons.size()
                                                        << " triangles cannot be made one polygon mesh");
        return E_FAIL;
      }
      PMP::polygon_soup_to_polygon_mesh(points, polygons, surface);
    }
    if (!stageDone(1)) return S_FALSE;
    // 2. Stitching.
    PMP::stitch_borders(surface);
    // A border cycle that passes twice through one position is divided there once the duplicates
    // are merged, so stage 5 sees separate holes and measures each by itself.
    PMP::merge_duplicated_vertices_in_boundary_cycles(surface);
    if (!stageDone(2)) return S_FALSE;
    // 3. Almost degenerate faces.
    if (options.m_RemoveDegenerateFaces && !surface.is_empty()) {
      // CGAL takes the cap limit as a cosine, which falls as the angle grows: 2.618 radians (150
      // degrees) gives about -0.866. Past pi the cosine rises again, 3.5 giving about -0.94, so
      // such angles are held at -1, below which no cosine lies.
      const double capCosine = options.m_MaxAngle >= 3.141592653589793 ? -1.0 : std::cos(options.m_MaxAngle);
      // The 4.0 is CGAL's needle threshold, the ratio of the longest to the shortest edge: edges
      // 8, 8, 1 make a needle, edges 3, 3, 1 do not. A negative minimum length is raised to 0.
      PMP::experimental::remove_almost_degenerate_faces(surface, capCosine, 4.0,
                                                        std::max(0.0, options.m_MinEdgeLength));
      surface.collect_garbage();
    }
    if (!stageDone(3)) return S_FALSE;
    // 4. Self-intersections: refine and keep the outer patches.
    if (options.m_RemoveSelfIntersections && !surface.is_empty() && PMP::does_self_intersect(surface)) {
      // Done before the hole filling, so that borders opened by removing patches are among the
      // cycles collected in stage 5.
      PMP::experimental::autorefine_and_remove_self_intersections(surface);
      surface.collect_garbage();
    }
    if (!stageDone(4)) return S_FALSE;
    // 5. Holes, in the order of their border cycles.
    std::vector<SurfaceMesh::Halfedge_index> cycles;
    // The cycles are collected before the first fill, one halfedge for each, because filling
    // changes the borders while the loop runs.
    PMP::extract_boundary_cycles(surface, std::back_inserter(cycles));
    for (SurfaceMesh::Halfedge_index border : cycles) {
      if (!surface.is_border(border)) continue;  // closed by an earlier fill
      // With a limit of 100, a square hole with sides of 30 (length 120) stays open and one with
      // sides of 20 (length 80) is filled.
      if (options.m_MaxHoleSize > 0.0 && CycleLength(surface, border) > options.m_MaxHoleSize) continue;
      // The answer is not needed: a hole that no method fills stays open, and the check after
      // stage 6 judges the surface as it is.
      FillHole(surface, border, methods);
    }
    if (!stageDone(5)) return S_FALSE;
    // 6. Orientation.
    if (!surface.is_empty()) {
      // orient_to_bound_a_volume requires a closed mesh, so a surface with borders left takes the
      // other branch.
      if (CGAL::is_closed(surface))
        PMP::orient_to_bound_a_volume(surface);
      else
        PMP::orient(surface);
    }
    if (!stageDone(6)) return S_FALSE;
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: stage " << m_StagesDone + 1 << " (" << StageName(m_StagesDone + 1)
                                                          << ") failed: " << iError.what());
    m_Result = nullptr;
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: stage " << m_StagesDone + 1 << " (" << StageName(m_StagesDone + 1)
                                                          << ") failed");
    m_Result = nullptr;
    return E_FAIL;
  }
  // 7. The result must be a sound solid.
  rpl::SharedPtr<VELPolyBody> healed = makeResult();
  // An empty body has no face 0 to check and is accepted as it is.
  if (healed->GetNbFaces() > 0) {
    VELPolyMeshValidityReport report;
    // The report is consulted only when Check itself succeeded; a failing Check rejects the body
    // as well. On this path m_Result is still null and the stage count stays at 6.
    if (FAILED(VELPolyMeshValidity::Check(*healed->GetFace(0)->GetSurface(), report)) || !report.IsValid()) {
      VEL_LOG_ERROR("VELPolyBodyHealingWithOverlay: the healed body is not a valid solid: " << report.Describe());
      return E_FAIL;
    }
  }
  // Reached only after the check, so a count of 7 means that the run succeeded.
  m_StagesDone = eNbVolumicStages;
  m_Result = healed;
  return S_OK;
}
