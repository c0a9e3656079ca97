// The body splitter: CGAL corefinement-based split of each face mesh by the cutter, then the
// connected components of the cut mesh, checked by their area before success.
#include "meshops/VELPolyBodySplitter.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
namespace PMP = CGAL::Polygon_mesh_processing;

/// Relative rounding allowance of the area check: corefinement rounds each new vertex once.
constexpr double kRelativeAreaSlack = 1e-9;

/// Where a triangle of a mesh built by AppendMesh comes from: its operand face and triangle id.
struct TriangleSource {
  int m_Face = 0;
  int m_Triangle = 0;
};

/// The surface vertex at each placed position, shared by the meshes appended with it.
using VertexAtPosition = std::map<std::array<double, 3>, SurfaceMesh::Vertex_index>;

/// Appends the live triangles of iMesh (operand face iFace), placed, to ioSurface and their
/// sources to ioSources, in the surface's face order; false (with one error line) for a position
/// that is not finite or a triangle the surface refuses (not manifold, or with two corners at one
/// position). With ioWeld, mesh vertices at the same placed position become one surface vertex
/// (within the mesh and across the meshes appended with the same map); without it, one surface
/// vertex per mesh vertex.
bool AppendMesh(const VELIPolySurface& iMesh, const VELMathTransformation* iTransformation, int iFace,
                SurfaceMesh& ioSurface, std::vector<TriangleSource>& ioSources, VertexAtPosition* ioWeld = nullptr) {
  std::map<int, SurfaceMesh::Vertex_index> vertexOf;
  for (int id = iMesh.GetNextTriangle(0); id > 0; id = iMesh.GetNextTriangle(id)) {
    int corners[3];
    if (FAILED(iMesh.GetTriangle(id, corners))) continue;
    SurfaceMesh::Vertex_index v[3];
    for (int k = 0; k < 3; ++k) {
      auto [it, isNew] = vertexOf.try_emplace(corners[k]);
      if (isNew) {
        VELMathPoint p;
        iMesh.GetVertexPosition(corners[k], p);
        if (iTransformation) p = (*iTransformation) * p;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
          VEL_LOG_ERROR("eKIBInvalidInput: vertex " << corners[k] << " is not finite");
          return false;
        }
        if (ioWeld) {
          const auto [at, isNewPosition] = ioWeld->try_emplace({p.x, p.y, p.z});
          if (isNewPosition) at->second = ioSurface.add_vertex(Point3(p.x, p.y, p.z));
          it->second = at->second;
        } else {
          it->second = ioSurface.add_vertex(Point3(p.x, p.y, p.z));
        }
      }
      v[k] = it->second;
    }
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
      VEL_LOG_ERROR("eKIBInvalidInput: triangle " << id << " has two corners at one position");
      return false;
    }
    if (ioSurface.add_face(v[0], v[1], v[2]) == SurfaceMesh::null_face()) {
      VEL_LOG_ERROR("eKIBInvalidInput: triangle " << id << " makes the mesh non-manifold");
      return false;
    }
    ioSources.push_back({iFace, id});
  }
  return true;
}

/// The corefinement needs each operand free of self-intersection: on a self-intersecting mesh it
/// asserts in a debug build and returns an undefined cut in a release one. Tests iSurface (named
/// iWhat in the line) with the body self-intersector's exact pair tests, the surface read as one
/// point set as the split sees it (placed), and stops at the first pair. eKIBNoError when it is
/// clean; else eKIBInvalidInput naming the first pair found, or eKIBGeometryFailed when the test
/// itself fails, each with one error line.
int RefuseSelfIntersection(const SurfaceMesh& iSurface, const std::vector<TriangleSource>& iSources,
                           const char* iWhat) {
  vel::meshops::TriangleSoup soup;
  std::map<std::array<double, 3>, int> vertexAt;
  std::map<SurfaceMesh::Vertex_index, int> vertexOf;
  for (SurfaceMesh::Vertex_index v : iSurface.vertices()) {
    const Point3& p = iSurface.point(v);
    const auto [it, isNew] = vertexAt.try_emplace({p.x(), p.y(), p.z()}, static_cast<int>(soup.m_Positions.size()));
    if (isNew) soup.m_Positions.push_back({p.x(), p.y(), p.z()});
    vertexOf[v] = it->second;
  }
  for (SurfaceMesh::Face_index f : iSurface.faces()) {
    std::array<int, 3> corners{};
    int k = 0;
    for (SurfaceMesh::Vertex_index v : iSurface.vertices_around_face(iSurface.halfedge(f)))
      if (k < 3) corners[k++] = vertexOf[v];
    soup.m_Triangles.push_back(corners);
  }
  std::vector<std::array<int, 2>> pairs;
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(soup, true, pairs))) {
    VEL_LOG_ERROR("eKIBGeometryFailed: the self-intersection test of " << iWhat << " failed on "
                                                                       << soup.m_Triangles.size() << " triangles");
    return eKIBGeometryFailed;
  }
  if (pairs.empty()) return eKIBNoError;
  const TriangleSource& a = iSources[pairs[0][0]];
  const TriangleSource& b = iSources[pairs[0][1]];
  VEL_LOG_ERROR("eKIBInvalidInput: " << iWhat << " intersects itself: triangle " << a.m_Triangle << " of face "
                                     << a.m_Face << " meets triangle " << b.m_Triangle << " of face " << b.m_Face);
  return eKIBInvalidInput;
}

double BorderLength(const SurfaceMesh& iSurface) {
  double length = 0.0;
  for (SurfaceMesh::Halfedge_index h : iSurface.halfedges())
    if (iSurface.is_border(h))
      length += std::sqrt(CGAL::squared_distance(iSurface.point(iSurface.source(h)), iSurface.point(iSurface.target(h))));
  return length;
}

/// One mesh per connected component of iSurface, in canonical order, so that the pieces depend
/// on the cut geometry only: CGAL's corefinement orders the faces and vertices it makes by the
/// order in which its box intersection reports pairs, and that breaks ties between boxes of
/// equal coordinates by their addresses in memory, which differ from run to run. Within a piece,
/// each triangle starts at its smallest corner (x, y, z, orientation kept) and the triangles are
/// sorted by their corners' coordinates, the vertices numbered in order of first use; the
/// pieces follow in the order of their first triangles.
std::vector<rpl::SharedPtr<VELPolyMeshImpl>> Components(SurfaceMesh& iSurface) {
  auto componentOf = iSurface.add_property_map<SurfaceMesh::Face_index, std::size_t>("f:component", 0).first;
  const std::size_t count = PMP::connected_components(iSurface, componentOf);
  using Key = std::array<double, 3>;
  struct Triangle {
    std::array<Key, 3> m_Keys;
    std::array<SurfaceMesh::Vertex_index, 3> m_Corners;
  };
  std::vector<std::vector<Triangle>> triangles(count);
  for (SurfaceMesh::Face_index f : iSurface.faces()) {
    Triangle t;
    int k = 0;
    for (SurfaceMesh::Vertex_index v : iSurface.vertices_around_face(iSurface.halfedge(f))) {
      if (k < 3) {
        const Point3& p = iSurface.point(v);
        t.m_Keys[k] = {p.x(), p.y(), p.z()};
        t.m_Corners[k] = v;
      }
      ++k;
    }
    const int first = static_cast<int>(std::min_element(t.m_Keys.begin(), t.m_Keys.end()) - t.m_Keys.begin());
    std::rotate(t.m_Keys.begin(), t.m_Keys.begin() + first, t.m_Keys.end());
    std::rotate(t.m_Corners.begin(), t.m_Corners.begin() + first, t.m_Corners.end());
    triangles[componentOf[f]].push_back(t);
  }
  const auto byKeys = [](const Triangle& iA, const Triangle& iB) { return iA.m_Keys < iB.m_Keys; };
  for (std::vector<Triangle>& piece : triangles) std::stable_sort(piece.begin(), piece.end(), byKeys);
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t iA, std::size_t iB) {
    return !triangles[iB].empty() && (triangles[iA].empty() || byKeys(triangles[iA].front(), triangles[iB].front()));
  });
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> pieces;
  for (std::size_t c : order) {
    if (triangles[c].empty()) continue;
    rpl::SharedPtr<VELPolyMeshImpl> piece = VELPolyMeshImpl::New();
    std::map<SurfaceMesh::Vertex_index, int> vertexOf;
    for (const Triangle& t : triangles[c]) {
      int corners[3];
      for (int k = 0; k < 3; ++k) {
        auto [it, isNew] = vertexOf.try_emplace(t.m_Corners[k], 0);
        if (isNew) piece->AddVertex({t.m_Keys[k][0], t.m_Keys[k][1], t.m_Keys[k][2]}, it->second);
        corners[k] = it->second;
      }
      int id = 0;
      piece->AddTriangle(corners, id);
    }
    pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace

HRESULT VELPolyBodySplitter::AddOperand(VELPolyBody* iBody, const VELMathTransformation* iTransformation,
                                        int* iIndexOutput) {
  if (!iBody) return E_POINTER;
  if (m_Operands.size() >= 2) return E_FAIL;
  Operand operand;
  operand.m_Body = rpl::SharedPtr<VELPolyBody>(iBody);
  operand.m_HasTransformation = iTransformation != nullptr;
  if (iTransformation) operand.m_Transformation = *iTransformation;
  m_Operands.push_back(operand);
  if (iIndexOutput) *iIndexOutput = static_cast<int>(m_Operands.size()) - 1;
  return S_OK;
}

int VELPolyBodySplitter::Run() {
  m_Result = nullptr;
  m_ResultSources.clear();
  if (vel::testing::ShouldFail("VELPolyBodySplitter::Run")) {
    VEL_LOG_ERROR("eKIBGeometryFailed: VELPolyBodySplitter::Run failed");
    return eKIBGeometryFailed;
  }
  if (m_Operands.size() != 2) {
    VEL_LOG_ERROR("eKIBNullObject: the splitter needs a body and a cutter, has " << m_Operands.size() << " operands");
    return eKIBNullObject;
  }
  const Operand& body = m_Operands[0];
  const Operand& cutter = m_Operands[1];
  try {
    SurfaceMesh cutterSurface;
    std::vector<TriangleSource> cutterSources;
    // The cutter's faces are welded into one surface: the corefinement takes faces that meet
    // along an edge at the same coordinates but on distinct vertices for overlapping edges (it
    // asserts on them in a debug build), and the self-intersection test reads them as joined.
    VertexAtPosition cutterWeld;
    for (int f = 0; f < cutter.m_Body->GetNbFaces(); ++f) {
      const VELIPolySurface* mesh = cutter.m_Body->GetFace(f)->GetSurface();
      if (!mesh || !AppendMesh(*mesh, cutter.m_HasTransformation ? &cutter.m_Transformation : nullptr, f,
                               cutterSurface, cutterSources, &cutterWeld))
        return eKIBInvalidInput;
    }
    if (const int refused = RefuseSelfIntersection(cutterSurface, cutterSources, "the cutter")) return refused;
    rpl::SharedPtr<VELPolyBody> result = VELPolyBody::NewNative(false);
    std::vector<int> sources;
    for (int f = 0; f < body.m_Body->GetNbFaces(); ++f) {
      const VELIPolySurface* mesh = body.m_Body->GetFace(f)->GetSurface();
      SurfaceMesh surface;
      std::vector<TriangleSource> faceSources;
      if (!mesh || !AppendMesh(*mesh, body.m_HasTransformation ? &body.m_Transformation : nullptr, f, surface, faceSources))
        return eKIBInvalidInput;
      if (surface.number_of_faces() == 0) continue;
      const double areaBefore = PMP::area(surface);
      const double borderBefore = BorderLength(surface);
      if (cutterSurface.number_of_faces() > 0) {
        // Only a face that goes to the corefinement needs the test.
        if (const int refused = RefuseSelfIntersection(surface, faceSources, "the body")) return refused;
        SurfaceMesh cutterCopy = cutterSurface;
        PMP::split(surface, cutterCopy, CGAL::parameters::default_values(), CGAL::parameters::do_not_modify(true));
      }
      const double cutLength = std::max(0.0, BorderLength(surface) - borderBefore) / 2.0;
      const std::vector<rpl::SharedPtr<VELPolyMeshImpl>> pieces = Components(surface);
      const double areaAfter = PMP::area(surface);
      const double allowed = kRelativeAreaSlack * areaBefore + m_Options.GetTolerance() * cutLength;
      if (pieces.empty() || !(std::fabs(areaAfter - areaBefore) <= allowed)) {
        VEL_LOG_ERROR("eKIBGeometryFailed: split of face " << f << " changed its area from " << areaBefore << " to "
                                                           << areaAfter << " (" << pieces.size() << " pieces)");
        return eKIBGeometryFailed;
      }
      for (const auto& piece : pieces) {
        result->MakeFace(*piece);
        sources.push_back(f);
      }
    }
    m_Result = result;
    m_ResultSources = std::move(sources);
    return eKIBNoError;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("eKIBGeometryFailed: VELPolyBodySplitter::Run: " << e.what());
    return eKIBGeometryFailed;
  }
}

rpl::SharedPtr<VELPolyBody> VELPolyBodySplitter::GetResult(Observer* iObserver, int, int) const {
  if (iObserver && m_Result)
    for (std::size_t i = 0; i < m_ResultSources.size(); ++i) iObserver->ReactToResultFace(static_cast<int>(i), m_ResultSources[i]);
  return m_Result;
}
