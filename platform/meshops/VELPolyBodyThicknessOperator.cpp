// Thickening of open surfaces into closed ones (see the header for the contract).
#include "meshops/VELPolyBodyThicknessOperator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

bool IsFinite(const VELMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool IsFinite(const VELMathVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The directed edges of triangles on vertices 0..n-1, grouped by their start (a counting sort:
// O(n)), each group sorted (a vertex has few edges).
class DirectedEdges {
public:
  DirectedEdges(std::size_t iNbVertices, const std::vector<std::array<int, 3>>& iTriangles)
      : m_First(iNbVertices + 1, 0) {
    for (const std::array<int, 3>& t : iTriangles)
      for (int k = 0; k < 3; ++k) ++m_First[t[k] + 1];
    for (std::size_t v = 0; v < iNbVertices; ++v) m_First[v + 1] += m_First[v];
    m_Targets.resize(static_cast<std::size_t>(m_First[iNbVertices]));
    std::vector<int> fill(m_First.begin(), m_First.end() - 1);
    for (const std::array<int, 3>& t : iTriangles)
      for (int k = 0; k < 3; ++k) m_Targets[fill[t[k]]++] = t[(k + 1) % 3];
    for (std::size_t v = 0; v < iNbVertices; ++v) std::sort(Begin(v), End(v));
  }
  /// True when some directed edge is held twice.
  bool HasRepeat() {
    for (std::size_t v = 0; v + 1 < m_First.size(); ++v)
      if (std::adjacent_find(Begin(v), End(v)) != End(v)) return true;
    return false;
  }
  bool Has(int iFrom, int iTo) { return std::binary_search(Begin(iFrom), End(iFrom), iTo); }
  /// True when every directed edge's reverse is there too.
  bool AllReversed() {
    for (std::size_t v = 0; v + 1 < m_First.size(); ++v)
      for (auto it = Begin(v); it != End(v); ++it)
        if (!Has(*it, static_cast<int>(v))) return false;
    return true;
  }

private:
  std::vector<int>::iterator Begin(std::size_t iVertex) { return m_Targets.begin() + m_First[iVertex]; }
  std::vector<int>::iterator End(std::size_t iVertex) { return m_Targets.begin() + m_First[iVertex + 1]; }
  std::vector<int> m_First;
  std::vector<int> m_Targets;
};

// One input face read and checked, ready to be thickened. Vertices are numbered by slot: the
// rank of their input id among the vertices the triangles use.
struct FacePlan {
  const VELPolyFace* m_Face = nullptr;
  std::vector<int> m_InputIds;             // slot -> input vertex id, ascending
  std::vector<VELMathPoint> m_Positions;   // slot -> position
  std::vector<VELMathVector> m_Normals;    // slot -> unit normal
  std::vector<std::array<int, 3>> m_Triangles;       // slots, input orientation
  std::vector<std::array<int, 2>> m_BorderEdges;     // slots, directed as in their triangle
};

// Reads one face into a plan; an error text when the face cannot be thickened.
std::string PrepareFace(const VELPolyFace& iFace, FacePlan& oPlan) {
  oPlan.m_Face = &iFace;
  const VELIPolySurface* surface = iFace.GetSurface();
  if (!surface) return "has no surface";
  std::vector<int> triangleIds;
  surface->GetTriangleIds(triangleIds);
  if (triangleIds.empty()) return {};
  const int maxVertex = surface->GetMaxVertexIndex();
  std::vector<int> slotOf(static_cast<std::size_t>(maxVertex) + 1, -1);
  std::vector<std::array<int, 3>> corners;
  corners.reserve(triangleIds.size());
  for (int id : triangleIds) {
    int v[3];
    if (FAILED(surface->GetTriangle(id, v))) return "has a triangle that cannot be read";
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
      return "has triangle " + std::to_string(id) + " with a repeated vertex";
    for (int k = 0; k < 3; ++k) {
      if (v[k] <= 0 || v[k] > maxVertex) return "has a triangle on a vertex that does not exist";
      slotOf[v[k]] = 0;
    }
    corners.push_back({v[0], v[1], v[2]});
  }
  for (int id = 1; id <= maxVertex; ++id) {
    if (slotOf[id] < 0) continue;
    slotOf[id] = static_cast<int>(oPlan.m_InputIds.size());
    oPlan.m_InputIds.push_back(id);
    VELMathPoint p;
    if (FAILED(surface->GetVertexPosition(id, p)) || !IsFinite(p))
      return "has vertex " + std::to_string(id) + " with no finite position";
    oPlan.m_Positions.push_back(p);
  }
  for (const std::array<int, 3>& c : corners)
    oPlan.m_Triangles.push_back({slotOf[c[0]], slotOf[c[1]], slotOf[c[2]]});

  // Edges: each directed edge at most once, each undirected edge in at most two triangles (so
  // a reverse, when there is one, is the only one).
  DirectedEdges edges(oPlan.m_InputIds.size(), oPlan.m_Triangles);
  if (edges.HasRepeat()) return "has an edge held twice in one direction (inconsistent orientation or a fin)";
  for (const std::array<int, 3>& t : oPlan.m_Triangles)
    for (int k = 0; k < 3; ++k) {
      const int a = t[k], b = t[(k + 1) % 3];
      if (!edges.Has(b, a)) oPlan.m_BorderEdges.push_back({a, b});
    }

  // Normals: the stored ones where usable, else the area-weighted triangle normals.
  const std::size_t n = oPlan.m_InputIds.size();
  std::vector<VELMathVector> weighted(n, VELMathVector(0.0, 0.0, 0.0));
  for (const std::array<int, 3>& t : oPlan.m_Triangles) {
    const VELMathVector twiceArea =
        (oPlan.m_Positions[t[1]] - oPlan.m_Positions[t[0]]) ^ (oPlan.m_Positions[t[2]] - oPlan.m_Positions[t[0]]);
    for (int k = 0; k < 3; ++k) weighted[t[k]] += twiceArea;
  }
  oPlan.m_Normals.resize(n);
  const bool hasLayer = surface->HasVertexNormals();
  for (std::size_t s = 0; s < n; ++s) {
    VELMathVector normal;
    bool usable = hasLayer && SUCCEEDED(surface->GetVertexNormal(oPlan.m_InputIds[s], normal));
    if (usable && !IsFinite(normal)) return "has vertex " + std::to_string(oPlan.m_InputIds[s]) + " with a non-finite normal";
    usable = usable && normal.Normalize();
    if (!usable) {
      normal = weighted[s];
      if (!IsFinite(normal) || !normal.Normalize())
        return "has vertex " + std::to_string(oPlan.m_InputIds[s]) + " without a usable normal";
    }
    oPlan.m_Normals[s] = normal;
  }
  return {};
}

// The closed surface of one plan, as result-slot triangles (outer slots 0..k-1, inner k..2k-1).
std::vector<std::array<int, 3>> ThickTriangles(const FacePlan& iPlan) {
  const int k = static_cast<int>(iPlan.m_InputIds.size());
  std::vector<std::array<int, 3>> triangles;
  triangles.reserve(iPlan.m_Triangles.size() * 2 + iPlan.m_BorderEdges.size() * 2);
  for (const std::array<int, 3>& t : iPlan.m_Triangles) triangles.push_back(t);
  for (const std::array<int, 3>& t : iPlan.m_Triangles) triangles.push_back({t[0] + k, t[2] + k, t[1] + k});
  // The outer sheet runs a -> b along a border edge and the inner sheet b' -> a': the wall runs
  // b -> a on the outer side and a' -> b' on the inner side.
  for (const std::array<int, 2>& e : iPlan.m_BorderEdges) {
    const int a = e[0], b = e[1];
    triangles.push_back({b, a, a + k});
    triangles.push_back({b, a + k, b + k});
  }
  return triangles;
}

double SignedVolume(const std::vector<VELMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles) {
  double volume = 0.0;
  for (const std::array<int, 3>& t : iTriangles) {
    const VELMathVector a = iPoints[t[0]].ToVector(), b = iPoints[t[1]].ToVector(), c = iPoints[t[2]].ToVector();
    volume += a * (b ^ c);
  }
  return volume / 6.0;
}

}  // namespace

HRESULT VELPolyBodyThicknessOperator::Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                                          VELPolyBodyUnaryObserver* iObserver) {
  m_Result = nullptr;
  try {
    return Thicken(iBody, iTransformation, iObserver);
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyThicknessOperator: the thickening failed: " << iError.what());
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyThicknessOperator: the thickening failed");
  }
  m_Result = nullptr;
  return E_FAIL;
}

HRESULT VELPolyBodyThicknessOperator::Thicken(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                                              VELPolyBodyUnaryObserver* iObserver) {
  if (vel::testing::ShouldFail("VELPolyBodyThicknessOperator::Run")) {
    VEL_LOG_ERROR("VELPolyBodyThicknessOperator: the thickening failed");
    return E_FAIL;
  }
  if (!std::isfinite(m_Inner) || !std::isfinite(m_Outer) || !(m_Inner + m_Outer > 0.0)) {
    VEL_LOG_ERROR("VELPolyBodyThicknessOperator: invalid thickness values (inner " << m_Inner << ", outer " << m_Outer
                                                                                   << "): their sum must be positive");
    return E_INVALIDARG;
  }
  // Read and check every face before anything is made, so a refused input leaves the output
  // body untouched and the observer told nothing.
  std::vector<FacePlan> plans;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELPolyFace* face = iBody.GetFace(f);
    if (!face) continue;
    FacePlan plan;
    const std::string error = PrepareFace(*face, plan);
    if (!error.empty()) {
      VEL_LOG_ERROR("VELPolyBodyThicknessOperator: face " << f << " cannot be thickened: it " << error);
      return E_INVALIDARG;
    }
    if (!plan.m_Triangles.empty()) plans.push_back(std::move(plan));
  }

  // Build every surface, then check it, before the output body receives anything.
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes;
  meshes.reserve(plans.size());
  for (const FacePlan& plan : plans) {
    const int k = static_cast<int>(plan.m_InputIds.size());
    std::vector<VELMathPoint> points(static_cast<std::size_t>(2 * k));
    std::vector<VELMathVector> normals(static_cast<std::size_t>(2 * k));
    for (int s = 0; s < k; ++s) {
      points[s] = plan.m_Positions[s] + plan.m_Normals[s] * m_Outer;
      points[s + k] = plan.m_Positions[s] - plan.m_Normals[s] * m_Inner;
      normals[s] = plan.m_Normals[s];
      normals[s + k] = -plan.m_Normals[s];
    }
    std::vector<std::array<int, 3>> triangles = ThickTriangles(plan);
    // Closed and consistently oriented: every directed edge once, with its reverse.
    DirectedEdges resultEdges(static_cast<std::size_t>(2 * k), triangles);
    if (resultEdges.HasRepeat() || !resultEdges.AllReversed()) {
      VEL_LOG_ERROR("VELPolyBodyThicknessOperator: the thick surface of face " << plan.m_Face->GetIndex()
                                                                               << " is not closed");
      return E_FAIL;
    }
    // Outward orientation: the normals may point to the back of the triangles.
    const bool flip = SignedVolume(points, triangles) < 0.0;
    if (iTransformation) {
      for (VELMathPoint& p : points) p = *iTransformation * p;
      for (VELMathVector& v : normals) {
        v = *iTransformation * v;
        v.Normalize();
      }
    }
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, false);
    mesh->Reserve(2 * k, static_cast<int>(triangles.size()));
    for (int s = 0; s < 2 * k; ++s) {
      int id = 0;
      mesh->AddVertex(points[s], id);
      mesh->SetVertexNormal(id, normals[s]);
    }
    for (const std::array<int, 3>& t : triangles) {
      int id = 0;
      if (flip)
        mesh->AddTriangle(t[0] + 1, t[2] + 1, t[1] + 1, id);
      else
        mesh->AddTriangle(t[0] + 1, t[1] + 1, t[2] + 1, id);
    }
    if (mesh->GetNbTriangles() != static_cast<int>(triangles.size())) {
      VEL_LOG_ERROR("VELPolyBodyThicknessOperator: the thick surface of face " << plan.m_Face->GetIndex()
                                                                               << " could not be stored");
      return E_FAIL;
    }
    meshes.push_back(mesh);
  }

  rpl::SharedPtr<VELPolyBody> output = m_Output ? m_Output : VELPolyBody::NewNative(true);
  const bool observing = iObserver && iObserver->IsObserving();
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const FacePlan& plan = plans[i];
    const int k = static_cast<int>(plan.m_InputIds.size());
    if (observing) {
      iObserver->OnSurfaceBegin(plan.m_Face);
      VELPolyBodyCellPoint point;
      point.m_Cell = VELPolyBodyCell::OfFace(plan.m_Face);
      for (int s = 0; s < 2 * k; ++s) {
        point.m_Index = s + 1;
        point.m_Side = s < k ? VELPolyBodyCellPoint::eOuter : VELPolyBodyCellPoint::eInner;
        iObserver->OnSurfaceVertex(plan.m_InputIds[s % k], point);
      }
    }
    VELPolyFace* resultFace = output->MakeFace(*meshes[i]);
    output->VolumeAddFace(output->MakeVolume(), resultFace);
    if (observing) iObserver->OnSurfaceEnd(resultFace, VELPolyBodyCell::OfFace(plan.m_Face));
  }
  Poly::SetSolidType(*output);
  m_Result = output;
  return S_OK;
}
