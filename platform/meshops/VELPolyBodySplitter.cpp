// The body splitter: CGAL corefinement-based split of each face mesh by the cutter, then the
// connected components of the cut mesh, checked by their area before success.
#include "meshops/VELPolyBodySplitter.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <map>

#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
namespace PMP = CGAL::Polygon_mesh_processing;

/// Relative rounding allowance of the area check: corefinement rounds each new vertex once.
constexpr double kRelativeAreaSlack = 1e-9;

/// Appends the live triangles of iMesh, placed, to ioSurface; false (with one error line) for a
/// position that is not finite or a triangle the surface refuses (not manifold).
bool AppendMesh(const VELIPolySurface& iMesh, const VELMathTransformation* iTransformation, SurfaceMesh& ioSurface) {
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
        it->second = ioSurface.add_vertex(Point3(p.x, p.y, p.z));
      }
      v[k] = it->second;
    }
    if (ioSurface.add_face(v[0], v[1], v[2]) == SurfaceMesh::null_face()) {
      VEL_LOG_ERROR("eKIBInvalidInput: triangle " << id << " makes the mesh non-manifold");
      return false;
    }
  }
  return true;
}

double BorderLength(const SurfaceMesh& iSurface) {
  double length = 0.0;
  for (SurfaceMesh::Halfedge_index h : iSurface.halfedges())
    if (iSurface.is_border(h))
      length += std::sqrt(CGAL::squared_distance(iSurface.point(iSurface.source(h)), iSurface.point(iSurface.target(h))));
  return length;
}

/// One mesh per connected component of iSurface, in the order of their first face.
std::vector<rpl::SharedPtr<VELPolyMeshImpl>> Components(SurfaceMesh& iSurface) {
  auto componentOf = iSurface.add_property_map<SurfaceMesh::Face_index, std::size_t>("f:component", 0).first;
  const std::size_t count = PMP::connected_components(iSurface, componentOf);
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> pieces(count);
  std::vector<std::map<SurfaceMesh::Vertex_index, int>> vertexOf(count);
  std::vector<std::size_t> order;  // component ids in the order of their first face
  std::vector<int> rank(count, -1);
  for (SurfaceMesh::Face_index f : iSurface.faces()) {
    const std::size_t c = componentOf[f];
    if (rank[c] < 0) {
      rank[c] = static_cast<int>(order.size());
      order.push_back(c);
      pieces[c] = VELPolyMeshImpl::New();
    }
    int corners[3];
    int k = 0;
    for (SurfaceMesh::Vertex_index v : iSurface.vertices_around_face(iSurface.halfedge(f))) {
      auto [it, isNew] = vertexOf[c].try_emplace(v, 0);
      if (isNew) {
        const Point3& p = iSurface.point(v);
        pieces[c]->AddVertex({p.x(), p.y(), p.z()}, it->second);
      }
      if (k < 3) corners[k++] = it->second;
    }
    int id = 0;
    pieces[c]->AddTriangle(corners, id);
  }
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> ordered;
  for (std::size_t c : order) ordered.push_back(pieces[c]);
  return ordered;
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
    for (int f = 0; f < cutter.m_Body->GetNbFaces(); ++f) {
      const VELIPolySurface* mesh = cutter.m_Body->GetFace(f)->GetSurface();
      if (!mesh || !AppendMesh(*mesh, cutter.m_HasTransformation ? &cutter.m_Transformation : nullptr, cutterSurface))
        return eKIBInvalidInput;
    }
    rpl::SharedPtr<VELPolyBody> result = VELPolyBody::NewNative(false);
    std::vector<int> sources;
    for (int f = 0; f < body.m_Body->GetNbFaces(); ++f) {
      const VELIPolySurface* mesh = body.m_Body->GetFace(f)->GetSurface();
      SurfaceMesh surface;
      if (!mesh || !AppendMesh(*mesh, body.m_HasTransformation ? &body.m_Transformation : nullptr, surface))
        return eKIBInvalidInput;
      if (surface.number_of_faces() == 0) continue;
      const double areaBefore = PMP::area(surface);
      const double borderBefore = BorderLength(surface);
      if (cutterSurface.number_of_faces() > 0) {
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
