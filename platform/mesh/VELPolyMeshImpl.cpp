/*
 * Stores an editable triangle mesh in parallel arrays indexed by id, with slot 0 reserved so that
 * 0 can mean none. Removal clears an alive flag and leaves the slot in place, which keeps the
 * other ids stable and makes the walks skip dead slots. Edits to the vertex set or to triangle
 * corners go through Changed, which drops the cached box and neighbourhood; both are rebuilt on
 * demand under m_CacheMutex. A triangle list per vertex is built at the first merge or edge split
 * and kept up to date from then on.
 */
#include "mesh/VELPolyMeshImpl.h"

#include <algorithm>

#include "testing/FailureInjection.h"

namespace {

bool IsValidDimension(int iDimension) { return iDimension == 2 || iDimension == 3; }

}  // namespace

rpl::SharedPtr<VELPolyMeshImpl> VELPolyMeshImpl::New(int iPrecision, bool iWithNormals, bool iWithTextureCoords) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = rpl::SharedPtr<VELPolyMeshImpl>::Attach(new VELPolyMeshImpl(iPrecision));
  if (iWithNormals) mesh->AddVertexNormalLayer();
  if (iWithTextureCoords) mesh->AddVertexTextureCoordLayer("DEFAULT_TC_SET", 2);
  return mesh;
}

// Gives null for a null pointer or for a surface of another class, so callers can use the result
// as a test.
VELPolyMeshImpl* VELPolyMeshImpl::Cast(VELIPolySurface* iSurface) { return dynamic_cast<VELPolyMeshImpl*>(iSurface); }
const VELPolyMeshImpl* VELPolyMeshImpl::Cast(const VELIPolySurface* iSurface) {
  return dynamic_cast<const VELPolyMeshImpl*>(iSurface);
}

VELPolyMeshImpl::VELPolyMeshImpl(int iPrecision) : m_Precision(iPrecision) {}
VELPolyMeshImpl::~VELPolyMeshImpl() = default;

// Applied wherever a position is stored, so a float mesh holds just values that single precision
// can represent, although the storage type is the same.
VELMathPoint VELPolyMeshImpl::Rounded(const VELMathPoint& iPosition) const {
  if (m_Precision != Poly::ePrecisionFloat) return iPosition;
  return {Poly::RoundToSinglePrecision(iPosition.x), Poly::RoundToSinglePrecision(iPosition.y),
          Poly::RoundToSinglePrecision(iPosition.z)};
}

void VELPolyMeshImpl::Changed() {
  // Changes are never concurrent with readers (see the class comment), so plain resets suffice.
  m_BoxReady.store(false, std::memory_order_relaxed);
  if (m_NeighborhoodReady.load(std::memory_order_relaxed)) {
    m_NeighborhoodReady.store(false, std::memory_order_relaxed);
    // Drops the mesh's own reference; a caller still holding the old snapshot can go on reading
    // it.
    m_Neighborhood.Reset();
  }
}

// Lists are sized by vertex slots, dead ones included, so that a vertex id indexes them directly.
// The flag tells AddVertex, AddTriangle and RemoveTriangle to maintain the lists from now on.
void VELPolyMeshImpl::BuildVertexTriangles() {
  m_VertexTriangles.assign(m_Positions.size(), {});
  m_HasVertexTriangles = true;
  for (std::size_t t = 1; t < m_Corners.size(); ++t)
    if (m_TriangleAlive[t]) LinkTriangle(static_cast<int>(t));
}

// Enters the triangle once in the list of each distinct corner: (5, 5, 7) goes once into the list
// of 5 and once into that of 7. m_VertexUses counts corners instead, so there vertex 5 gets 2.
void VELPolyMeshImpl::LinkTriangle(int iTriangle) {
  const std::array<int, 3>& c = m_Corners[iTriangle];
  for (int k = 0; k < 3; ++k)
    if ((k == 0 || c[k] != c[0]) && (k < 2 || c[2] != c[1])) m_VertexTriangles[c[k]].push_back(iTriangle);
}

// Finds the lists through the current corners, so it has to run before m_Corners is changed. The
// last entry fills the gap, which avoids shifting but loses the order of the list.
void VELPolyMeshImpl::UnlinkTriangle(int iTriangle) {
  const std::array<int, 3>& c = m_Corners[iTriangle];
  for (int k = 0; k < 3; ++k) {
    if ((k > 0 && c[k] == c[0]) || (k == 2 && c[2] == c[1])) continue;
    std::vector<int>& list = m_VertexTriangles[c[k]];
    const auto at = std::find(list.begin(), list.end(), iTriangle);
    if (at != list.end()) {
      *at = list.back();
      list.pop_back();
    }
  }
}

// Returns a copy for two reasons: the lists are unordered, and the callers link and unlink
// triangles while they loop over the result. The lists must have been built.
std::vector<int> VELPolyMeshImpl::SortedTrianglesOf(int iVertex) const {
  std::vector<int> triangles = m_VertexTriangles[iVertex];
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

HRESULT VELPolyMeshImpl::AddVertexNormalLayer() {
  if (m_HasNormals) return S_FALSE;
  m_HasNormals = true;
  // Existing vertices get a slot but count as unset, so GetVertexNormal answers E_FAIL until a
  // normal is stored.
  m_Normals.assign(m_Positions.size(), VELMathVector());
  m_NormalIsSet.assign(m_Positions.size(), 0);
  return S_OK;
}

HRESULT VELPolyMeshImpl::AddVertexTextureCoordLayer(const std::string& iName, int iDimension, int* oLayer) {
  if (!IsValidDimension(iDimension)) return E_INVALIDARG;
  TextureLayer layer;
  layer.m_Name = iName;
  layer.m_Dimension = iDimension;
  // Three numbers per vertex whatever the dimension, so vertex 4 occupies entries 12 to 14 in a
  // layer of dimension 2 as well.
  layer.m_Coords.assign(3 * m_Positions.size(), 0.0);
  layer.m_IsSet.assign(m_Positions.size(), 0);
  m_TextureLayers.push_back(std::move(layer));
  if (oLayer) *oLayer = static_cast<int>(m_TextureLayers.size()) - 1;
  return S_OK;
}

// Names are not required to be unique when layers are added; the first match wins.
int VELPolyMeshImpl::FindTextureCoordLayer(const std::string& iName) const {
  for (std::size_t i = 0; i < m_TextureLayers.size(); ++i) {
    if (m_TextureLayers[i].m_Name == iName) return static_cast<int>(i);
  }
  return -1;
}

int VELPolyMeshImpl::GetNextVertex(int iAfter) const {
  const int size = static_cast<int>(m_VertexAlive.size());
  // A negative argument counts as 0, and iAfter need not be live. With live ids 1 and 4, asking
  // after 1 passes over 2 and 3 and returns 4.
  for (int v = std::max(iAfter, 0) + 1; v < size; ++v) {
    if (m_VertexAlive[v]) return v;
  }
  return 0;
}

int VELPolyMeshImpl::GetNextTriangle(int iAfter) const {
  const int size = static_cast<int>(m_TriangleAlive.size());
  for (int t = std::max(iAfter, 0) + 1; t < size; ++t) {
    if (m_TriangleAlive[t]) return t;
  }
  return 0;
}

HRESULT VELPolyMeshImpl::GetVertexPosition(int iVertex, VELMathPoint& oPosition) const {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  oPosition = m_Positions[iVertex];
  return S_OK;
}

HRESULT VELPolyMeshImpl::GetTriangle(int iTriangle, int oVertices[3]) const {
  if (!IsTriangle(iTriangle)) return E_INVALIDARG;
  const std::array<int, 3>& corners = m_Corners[iTriangle];
  oVertices[0] = corners[0];
  oVertices[1] = corners[1];
  oVertices[2] = corners[2];
  return S_OK;
}

HRESULT VELPolyMeshImpl::GetTriangleFaceId(int iTriangle, int& oFaceId) const {
  if (!IsTriangle(iTriangle)) return E_INVALIDARG;
  // An empty table stands for a mesh where no triangle has a face id; SetTriangleFaceId creates it
  // on demand.
  oFaceId = m_FaceIds.empty() ? 0 : m_FaceIds[iTriangle];
  return S_OK;
}

HRESULT VELPolyMeshImpl::GetBoundingBox(VELMathBox& oBox) const {
  // The acquire load pairs with the release store below: a thread that sees true also sees the
  // finished m_Box and needs no lock.
  if (!m_BoxReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    // Another thread may have built the box while this one waited for the mutex. A relaxed load is
    // enough here because the mutex already orders the accesses.
    if (!m_BoxReady.load(std::memory_order_relaxed)) {
      VELMathBox box;
      for (std::size_t v = 1; v < m_Positions.size(); ++v) {
        if (m_VertexAlive[v]) box.AddInside(m_Positions[v]);
      }
      m_Box = box;
      m_BoxReady.store(true, std::memory_order_release);
    }
  }
  oBox = m_Box;
  return S_OK;
}

void VELPolyMeshImpl::GetVertexIds(std::vector<int>& oIds) const {
  oIds.clear();
  oIds.reserve(static_cast<std::size_t>(m_NbVertices));
  for (std::size_t v = 1; v < m_VertexAlive.size(); ++v) {
    if (m_VertexAlive[v]) oIds.push_back(static_cast<int>(v));
  }
}

void VELPolyMeshImpl::GetTriangleIds(std::vector<int>& oIds) const {
  oIds.clear();
  oIds.reserve(static_cast<std::size_t>(m_NbTriangles));
  for (std::size_t t = 1; t < m_TriangleAlive.size(); ++t) {
    if (m_TriangleAlive[t]) oIds.push_back(static_cast<int>(t));
  }
}

HRESULT VELPolyMeshImpl::GetVertexNormal(int iVertex, VELMathVector& oNormal) const {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  if (!m_HasNormals || !m_NormalIsSet[iVertex]) return E_FAIL;
  oNormal = m_Normals[iVertex];
  return S_OK;
}

int VELPolyMeshImpl::GetTextureCoordDimension(int iLayer) const {
  if (iLayer < 0 || iLayer >= GetNbTextureCoordLayers()) return 0;
  return m_TextureLayers[iLayer].m_Dimension;
}

const std::string& VELPolyMeshImpl::GetTextureCoordLayerName(int iLayer) const {
  if (iLayer < 0 || iLayer >= GetNbTextureCoordLayers()) return VELIPolySurface::GetTextureCoordLayerName(iLayer);
  return m_TextureLayers[iLayer].m_Name;
}

HRESULT VELPolyMeshImpl::GetVertexTextureCoord(int iLayer, int iVertex, double oCoords[3]) const {
  if (iLayer < 0 || iLayer >= GetNbTextureCoordLayers() || !IsVertex(iVertex)) return E_INVALIDARG;
  const TextureLayer& layer = m_TextureLayers[iLayer];
  if (!layer.m_IsSet[iVertex]) return E_FAIL;
  for (int i = 0; i < 3; ++i) oCoords[i] = i < layer.m_Dimension ? layer.m_Coords[3 * iVertex + i] : 0.0;
  return S_OK;
}

rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> VELPolyMeshImpl::GetVertexFacetNeighborhood() const {
  if (!m_NeighborhoodReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (!m_NeighborhoodReady.load(std::memory_order_relaxed)) {
      // New reads this mesh while m_CacheMutex is held, so the queries it calls must not lock that
      // mutex themselves.
      m_Neighborhood = VELPolySurfaceVertexFacetNeighborhood::New(*this);
      m_NeighborhoodReady.store(true, std::memory_order_release);
    }
  }
  return m_Neighborhood;
}

HRESULT VELPolyMeshImpl::SetVertexPosition(int iVertex, const VELMathPoint& iPosition) {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  m_Positions[iVertex] = Rounded(iPosition);
  // The neighbourhood is kept, because it depends on corners and not on positions.
  m_BoxReady.store(false, std::memory_order_relaxed);
  // Observers receive the stored position, which may differ from iPosition by the rounding.
  Notify([&](VELIPolyMeshObserver& o) { o.ReactToSetVertexPosition(iVertex, m_Positions[iVertex]); });
  return S_OK;
}

HRESULT VELPolyMeshImpl::SetVertexNormal(int iVertex, const VELMathVector& iNormal) {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  if (!m_HasNormals) return E_FAIL;
  // Stored as given, neither rounded nor normalized. Neither cache depends on normals, so Changed
  // is not needed.
  m_Normals[iVertex] = iNormal;
  m_NormalIsSet[iVertex] = 1;
  return S_OK;
}

HRESULT VELPolyMeshImpl::SetVertexTextureCoord(int iLayer, int iVertex, const double iCoords[3]) {
  if (iLayer < 0 || iLayer >= GetNbTextureCoordLayers() || !IsVertex(iVertex)) return E_INVALIDARG;
  TextureLayer& layer = m_TextureLayers[iLayer];
  // In a layer of dimension 2 the third input value is not read and 0 is stored in its place.
  for (int i = 0; i < 3; ++i) layer.m_Coords[3 * iVertex + i] = i < layer.m_Dimension ? iCoords[i] : 0.0;
  layer.m_IsSet[iVertex] = 1;
  return S_OK;
}

HRESULT VELPolyMeshImpl::Reserve(int iNbVertices, int iNbTriangles) {
  if (iNbVertices < 0 || iNbTriangles < 0) return E_INVALIDARG;
  // The arguments are numbers of elements to come, on top of the slots already in use, dead ones
  // included.
  const std::size_t vertices = m_Positions.size() + static_cast<std::size_t>(iNbVertices);
  const std::size_t triangles = m_Corners.size() + static_cast<std::size_t>(iNbTriangles);
  m_Positions.reserve(vertices);
  m_VertexAlive.reserve(vertices);
  m_VertexUses.reserve(vertices);
  m_Corners.reserve(triangles);
  m_TriangleAlive.reserve(triangles);
  if (m_HasNormals) {
    m_Normals.reserve(vertices);
    m_NormalIsSet.reserve(vertices);
  }
  return S_OK;
}

// Every array indexed by vertex id has to grow by one slot here, including those of optional
// layers; a new per-vertex array needs its line too, or ids would point past its end.
HRESULT VELPolyMeshImpl::AddVertex(const VELMathPoint& iPosition, int& oId) {
  m_Positions.push_back(Rounded(iPosition));
  m_VertexAlive.push_back(1);
  m_VertexUses.push_back(0);
  if (m_HasVertexTriangles) m_VertexTriangles.emplace_back();
  if (m_HasNormals) {
    m_Normals.emplace_back();
    m_NormalIsSet.push_back(0);
  }
  for (TextureLayer& layer : m_TextureLayers) {
    layer.m_Coords.insert(layer.m_Coords.end(), 3, 0.0);
    layer.m_IsSet.push_back(0);
  }
  ++m_NbVertices;
  // The new slot's index is the id, so ids rise by one per vertex and a removed id does not
  // return.
  oId = static_cast<int>(m_Positions.size()) - 1;
  Changed();
  const int vertex = oId;
  Notify([&](VELIPolyMeshObserver& o) { o.ReactToAddVertex(vertex); });
  return S_OK;
}

HRESULT VELPolyMeshImpl::AddTriangle(int iV0, int iV1, int iV2, int& oId) {
  // Comes before the first change, so a forced failure leaves the mesh as it was.
  if (vel::testing::ShouldFail("VELPolyMeshImpl::AddTriangle")) return E_OUTOFMEMORY;
  if (!IsVertex(iV0) || !IsVertex(iV1) || !IsVertex(iV2)) return E_INVALIDARG;
  m_Corners.push_back({iV0, iV1, iV2});
  m_TriangleAlive.push_back(1);
  if (!m_FaceIds.empty()) m_FaceIds.push_back(0);
  // Counts corners, not triangles: a triangle with a repeated vertex raises that vertex by 2 or 3.
  // RemoveTriangle subtracts in the same way, which brings the count back to 0.
  ++m_VertexUses[iV0];
  ++m_VertexUses[iV1];
  ++m_VertexUses[iV2];
  ++m_NbTriangles;
  oId = static_cast<int>(m_Corners.size()) - 1;
  if (m_HasVertexTriangles) LinkTriangle(oId);
  Changed();
  const int triangle = oId;
  // Observers are called once the arrays, counts and lists agree, so they can query the new
  // triangle.
  Notify([&](VELIPolyMeshObserver& o) { o.ReactToAddTriangle(iV0, iV1, iV2, triangle); });
  return S_OK;
}

HRESULT VELPolyMeshImpl::RemoveTriangle(int iTriangle, bool iRemoveIsolatedVertices) {
  if (!IsTriangle(iTriangle)) return E_INVALIDARG;
  // Sent while the triangle is still live, so that observers can read its corners and face id.
  Notify([&](VELIPolyMeshObserver& o) { o.ReactToRemoveTriangle(iTriangle); });
  if (m_HasVertexTriangles) UnlinkTriangle(iTriangle);
  m_TriangleAlive[iTriangle] = 0;
  --m_NbTriangles;
  for (int v : m_Corners[iTriangle]) --m_VertexUses[v];
  if (iRemoveIsolatedVertices) {
    for (int v : m_Corners[iTriangle]) {
      // The alive test matters for a repeated corner: with (5, 5, 7) vertex 5 is met twice, and
      // without it m_NbVertices would drop twice.
      if (m_VertexUses[v] == 0 && m_VertexAlive[v]) {
        Notify([&](VELIPolyMeshObserver& o) { o.ReactToRemoveVertex(v); });
        m_VertexAlive[v] = 0;
        --m_NbVertices;
      }
    }
  }
  Changed();
  return S_OK;
}

HRESULT VELPolyMeshImpl::RemoveVertex(int iVertex) {
  if (!IsVertex(iVertex)) return E_INVALIDARG;
  // A vertex still used by a triangle is refused, since removal would leave that triangle with a
  // dead corner.
  if (m_VertexUses[iVertex] != 0) return E_FAIL;
  Notify([&](VELIPolyMeshObserver& o) { o.ReactToRemoveVertex(iVertex); });
  m_VertexAlive[iVertex] = 0;
  --m_NbVertices;
  Changed();
  return S_OK;
}

// Moves the corners of iRemoved over to iKept, whose position and attributes stay as they are. A
// triangle that held both becomes collapsed and is kept: merging 3 into 2 turns (2, 3, 7) into (2,
// 2, 7), while the use count of 2 rises by one and that of 3 falls by one.
HRESULT VELPolyMeshImpl::MergeVertices(int iKept, int iRemoved) {
  if (!IsVertex(iKept) || !IsVertex(iRemoved)) return E_INVALIDARG;
  if (iKept == iRemoved) return S_FALSE;
  if (!m_HasVertexTriangles) BuildVertexTriangles();
  std::vector<int> updated;
  for (int t : SortedTrianglesOf(iRemoved)) {
    // Unlinking needs the old corners and linking the new ones, so the rewrite has to sit between
    // the two calls.
    UnlinkTriangle(t);
    for (int& v : m_Corners[t]) {
      if (v != iRemoved) continue;
      v = iKept;
      --m_VertexUses[iRemoved];
      ++m_VertexUses[iKept];
    }
    LinkTriangle(t);
    if (!m_Observers.empty()) updated.push_back(t);
  }
  Changed();
  // Held back until the loop is done, so that observers see the finished merge and not a
  // half-converted mesh.
  for (int t : updated) Notify([&](VELIPolyMeshObserver& o) { o.ReactToUpdateTriangle(t, t); });
  Notify([&](VELIPolyMeshObserver& o) { o.ReactToMergeVertices(iKept, iRemoved); });
  return S_OK;
}

// Blends linearly, with weight 1 - iParameter on A and iParameter on B: u values 0.2 and 0.6 at
// 0.25 give 0.15 + 0.15 = 0.3. An attribute missing at either end stays unset on the new vertex.
// The slots of iNewVertex must exist already, hence the call after AddVertex.
void VELPolyMeshImpl::InterpolateAttributes(int iVertexA, int iVertexB, int iNewVertex, double iParameter) {
  if (m_HasNormals && m_NormalIsSet[iVertexA] && m_NormalIsSet[iVertexB]) {
    VELMathVector normal = m_Normals[iVertexA] * (1.0 - iParameter) + m_Normals[iVertexB] * iParameter;
    // A weighted sum of two unit vectors is in general shorter than 1, so the length is restored.
    normal.Normalize();
    SetVertexNormal(iNewVertex, normal);
  }
  for (TextureLayer& layer : m_TextureLayers) {
    if (!layer.m_IsSet[iVertexA] || !layer.m_IsSet[iVertexB]) continue;
    for (int i = 0; i < 3; ++i) {
      layer.m_Coords[3 * iNewVertex + i] =
          layer.m_Coords[3 * iVertexA + i] * (1.0 - iParameter) + layer.m_Coords[3 * iVertexB + i] * iParameter;
    }
    layer.m_IsSet[iNewVertex] = 1;
  }
}

// Adds a vertex and cuts in two each triangle that holds the edge, in either direction. The old id
// keeps the piece at iVertexA and a new triangle takes the piece at iVertexB. The vertex is added
// before the triangles are looked up, so it exists even when S_FALSE reports that no triangle held
// the edge.
HRESULT VELPolyMeshImpl::SplitEdge(int iVertexA, int iVertexB, const VELMathPoint& iPosition, int& oNewVertex,
                                   std::vector<int>* oNewTriangles) {
  if (!IsVertex(iVertexA) || !IsVertex(iVertexB) || iVertexA == iVertexB) return E_INVALIDARG;
  if (vel::testing::ShouldFail("VELPolyMeshImpl::SplitEdge")) {
    oNewVertex = 0;
    return E_OUTOFMEMORY;
  }
  int newVertex = 0;
  AddVertex(iPosition, newVertex);
  oNewVertex = newVertex;

  // The parameter of the new vertex along the edge, for the attributes only.
  const VELMathVector edge = m_Positions[iVertexB] - m_Positions[iVertexA];
  const double squareLength = edge.SquareNorm();
  // Projects the stored position onto the edge. For A = (0, 0, 0), B = (4, 0, 0) and a new vertex
  // at (1, 2, 0) this is 4 / 16 = 0.25. Clamping covers points beyond the ends, and an edge of
  // length zero, which would divide by zero, takes the middle.
  const double parameter =
      squareLength > 0.0 ? std::clamp(((m_Positions[newVertex] - m_Positions[iVertexA]) * edge) / squareLength, 0.0, 1.0) : 0.5;
  InterpolateAttributes(iVertexA, iVertexB, newVertex, parameter);

  if (!m_HasVertexTriangles) BuildVertexTriangles();
  bool cut = false;
  // The triangles holding the edge hold iVertexA; those added below are not looked at.
  for (int t : SortedTrianglesOf(iVertexA)) {
    // A copy, because m_Corners[t] is overwritten below and AddTriangle can reallocate the array.
    const std::array<int, 3> corners = m_Corners[t];
    for (int k = 0; k < 3; ++k) {
      const int from = corners[k];
      const int to = corners[(k + 1) % 3];
      if (!((from == iVertexA && to == iVertexB) || (from == iVertexB && to == iVertexA))) continue;
      // Replace the end iVertexB by the new vertex in the kept piece, and iVertexA in the new one.
      std::array<int, 3> kept = corners;
      std::array<int, 3> added = corners;
      // Cutting edge 1-2 of (1, 2, 3) at vertex 9 gives kept = (1, 9, 3) and added = (9, 2, 3),
      // both oriented like the original. Just the two corners of the matched side are replaced, so
      // a collapsed (1, 2, 1) yields (1, 9, 1) and (9, 2, 1) with its third corner intact.
      for (int i = 0; i < 3; ++i) {
        if (i == k || i == (k + 1) % 3) {
          if (kept[i] == iVertexB) kept[i] = newVertex;
          if (added[i] == iVertexA) added[i] = newVertex;
        }
      }
      // The old corners are released and unlinked before the kept piece is stored and counted;
      // AddTriangle does the counting and linking for the other piece.
      for (int v : corners) --m_VertexUses[v];
      UnlinkTriangle(t);
      m_Corners[t] = kept;
      LinkTriangle(t);
      for (int v : kept) ++m_VertexUses[v];
      int newTriangle = 0;
      AddTriangle(added[0], added[1], added[2], newTriangle);
      // AddTriangle gives the new triangle face id 0, so the id of the cut triangle is carried
      // over here.
      if (!m_FaceIds.empty()) m_FaceIds[newTriangle] = m_FaceIds[t];
      if (oNewTriangles) oNewTriangles->push_back(newTriangle);
      const int cutTriangle = static_cast<int>(t);
      Notify([&](VELIPolyMeshObserver& o) { o.ReactToSplitTriangle(cutTriangle, cutTriangle, newTriangle); });
      cut = true;
      // One cut per triangle: a collapsed one can hold the edge on two sides, and corners no
      // longer describes it after the first cut.
      break;
    }
  }
  Changed();
  return cut ? S_OK : S_FALSE;
}

HRESULT VELPolyMeshImpl::FlipTriangle(int iTriangle) {
  if (!IsTriangle(iTriangle)) return E_INVALIDARG;
  // Turns (1, 2, 3) into (1, 3, 2), which reverses the orientation. The set of vertices is the
  // same, so use counts and vertex lists stay valid, but the neighbourhood holds a copy of the
  // corner order and has to be dropped.
  std::swap(m_Corners[iTriangle][1], m_Corners[iTriangle][2]);
  Changed();
  return S_OK;
}

HRESULT VELPolyMeshImpl::SetTriangleFaceId(int iTriangle, int iFaceId) {
  if (!IsTriangle(iTriangle) || iFaceId < 0) return E_INVALIDARG;
  if (m_FaceIds.empty()) {
    // With no table every id already reads as 0, so nothing needs to be allocated.
    if (iFaceId == 0) return S_OK;
    // Sized like m_Corners so that a triangle id indexes it directly; from here on AddTriangle
    // extends it by one entry per triangle.
    m_FaceIds.assign(m_Corners.size(), 0);
  }
  m_FaceIds[iTriangle] = iFaceId;
  return S_OK;
}

HRESULT VELPolyMeshImpl::RegisterObserver(VELIPolyMeshObserver* iObserver) {
  // Refusing a second registration keeps one entry per observer, so a single UnregisterObserver
  // removes it completely.
  if (!iObserver || std::find(m_Observers.begin(), m_Observers.end(), iObserver) != m_Observers.end())
    return E_INVALIDARG;
  m_Observers.push_back(iObserver);
  return S_OK;
}

HRESULT VELPolyMeshImpl::UnregisterObserver(VELIPolyMeshObserver* iObserver) {
  const auto at = std::find(m_Observers.begin(), m_Observers.end(), iObserver);
  // An observer that is not registered is no error; S_FALSE tells the caller that nothing changed.
  if (at == m_Observers.end()) return S_FALSE;
  m_Observers.erase(at);
  return S_OK;
}
