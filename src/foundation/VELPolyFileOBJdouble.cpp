// VELPolyFileOBJdouble: lifecycle, groups, and the meshes built from what Read stored.
#include "VELPolyFileOBJdouble.h"

#include <array>
#include <map>
#include <utility>

#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySurfaceVertexNNormalsLayer.h"

namespace {

constexpr const char* kDefaultTextureLayer = "DEFAULT_TC_SET";

/// The layers a mesh is filled through; null where the mesh has none. A texture coordinate is
/// set as (u, v, 0): a layer of dimension 2 reads (u, v), one of dimension 3 all three.
struct TargetLayers {
  rpl::SharedPtr<VELIPolySurfaceVertexNormalLayer> m_Normals;
  rpl::SharedPtr<VELIPolySurfaceVertexTextureCoordLayer> m_Textures;
};

}  // namespace

VELPolyFileOBJdouble::VELPolyFileOBJdouble() = default;
VELPolyFileOBJdouble::~VELPolyFileOBJdouble() = default;
VELPolyFileOBJdouble::VELPolyFileOBJdouble(const VELPolyFileOBJdouble& iOther) = default;
VELPolyFileOBJdouble& VELPolyFileOBJdouble::operator=(const VELPolyFileOBJdouble& iOther) = default;

// The counts are plain ints that a move only copies, so ioOther is emptied afterwards; otherwise
// it would still announce vertices whose arrays have been taken away.
VELPolyFileOBJdouble::VELPolyFileOBJdouble(VELPolyFileOBJdouble&& ioOther) noexcept
    : m_FileName(std::move(ioOther.m_FileName)),
      m_NbVertices(ioOther.m_NbVertices),
      m_Vertices(std::move(ioOther.m_Vertices)),
      m_NbNormals(ioOther.m_NbNormals),
      m_Normals(std::move(ioOther.m_Normals)),
      m_NbTextureCoords(ioOther.m_NbTextureCoords),
      m_TextureCoords(std::move(ioOther.m_TextureCoords)),
      m_Triangles(std::move(ioOther.m_Triangles)),
      m_Groups(std::move(ioOther.m_Groups)),
      m_GroupsAreSmooth(ioOther.m_GroupsAreSmooth),
      m_RoundToFloat(ioOther.m_RoundToFloat) {
  ioOther.Deallocate();
}

VELPolyFileOBJdouble& VELPolyFileOBJdouble::operator=(VELPolyFileOBJdouble&& ioOther) noexcept {
  // Without this test a self-move would end in Deallocate and lose the object's own data.
  if (this == &ioOther) return *this;
  m_FileName = std::move(ioOther.m_FileName);
  m_NbVertices = ioOther.m_NbVertices;
  m_Vertices = std::move(ioOther.m_Vertices);
  m_NbNormals = ioOther.m_NbNormals;
  m_Normals = std::move(ioOther.m_Normals);
  m_NbTextureCoords = ioOther.m_NbTextureCoords;
  m_TextureCoords = std::move(ioOther.m_TextureCoords);
  m_Triangles = std::move(ioOther.m_Triangles);
  m_Groups = std::move(ioOther.m_Groups);
  m_GroupsAreSmooth = ioOther.m_GroupsAreSmooth;
  m_RoundToFloat = ioOther.m_RoundToFloat;
  ioOther.Deallocate();
  return *this;
}

// Returns every field that describes a file to its empty state. m_RoundToFloat is left as it was;
// Read sets it again right after calling this.
void VELPolyFileOBJdouble::Deallocate() {
  m_FileName.reset();
  m_NbVertices = m_NbNormals = m_NbTextureCoords = 0;
  m_Vertices = {};
  m_Normals = {};
  m_TextureCoords = {};
  m_Triangles = {};
  m_Groups = {};
  m_GroupsAreSmooth = 0;
}

HRESULT VELPolyFileOBJdouble::Write(const VELUnicodeString& iPath) {
  Deallocate();
  m_FileName = iPath;
  return S_OK;
}

// Index 0 is the group created last, the reverse of the storage order: with three groups, index 0
// gives m_Groups[2] and index 2 gives m_Groups[0], which is "default" after a Read. An index out
// of range gives null. The pointer refers into m_Groups, so it must not be used after the next
// Read or Deallocate.
const VELPolyFileOBJdouble::ObjGroup* VELPolyFileOBJdouble::GetGroup(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetNbGroups()) return nullptr;
  return &m_Groups[m_Groups.size() - 1 - static_cast<std::size_t>(iIndex)];
}

const VELPolyFileOBJdouble::ObjGroup* VELPolyFileOBJdouble::FindGroup(const VELUnicodeString& iName) const {
  for (const ObjGroup& group : m_Groups) {
    if (group.m_Name == iName) return &group;
  }
  return nullptr;
}

// Compares addresses, not names: a group of another reader, even a copy of this one, holds
// triangle indices meant for that reader's m_Triangles.
bool VELPolyFileOBJdouble::IsOwnGroup(const ObjGroup* iGroup) const {
  for (const ObjGroup& group : m_Groups) {
    if (&group == iGroup) return true;
  }
  return false;
}

void VELPolyFileOBJdouble::BuildFaceIndexes() {
  if (!m_GroupsAreSmooth) {
    // Without the smooth marker each triangle is a face of its own, numbered from 1 in file order.
    for (std::size_t t = 0; t < m_Triangles.size(); ++t) m_Triangles[t].m_Face = static_cast<int>(t) + 1;
    return;
  }
  // The group list runs from the group created last (number 1) to "default".
  const int nbGroups = GetNbGroups();
  // With three groups, the triangles of m_Groups[0] get face 3 and those of m_Groups[2] get face
  // 1, so a face number is the GetGroup index of its group plus 1.
  for (int g = 0; g < nbGroups; ++g) {
    for (int t : m_Groups[static_cast<std::size_t>(g)].m_Triangles) m_Triangles[static_cast<std::size_t>(t)].m_Face = nbGroups - g;
  }
}

// Adds one group's triangles to ioMesh, creating only the vertices they use. Nothing to add gives
// S_FALSE, a group of another reader E_INVALIDARG. On a failing mesh call the status is returned
// at once and what was added before stays in the mesh.
HRESULT VELPolyFileOBJdouble::FillMesh(const ObjGroup* iGroup, VELIPolyMesh& ioMesh, bool iSplit) {
  if (!iGroup || m_Triangles.empty()) return S_FALSE;
  if (!IsOwnGroup(iGroup)) return E_INVALIDARG;
  TargetLayers layers;
  layers.m_Normals = ioMesh.GetVertexNormalLayer();
  layers.m_Textures = ioMesh.GetVertexTextureCoordLayer();
  // This comes before the test for an empty group, so a VELPolyMeshImpl without texture layer
  // receives one even when no triangle follows.
  if (!layers.m_Textures) {
    if (VELPolyMeshImpl* impl = VELPolyMeshImpl::Cast(&ioMesh)) {
      impl->AddVertexTextureCoordLayer(kDefaultTextureLayer);
      layers.m_Textures = ioMesh.GetVertexTextureCoordLayer();
    }
  }
  if (iGroup->m_Triangles.empty()) return S_FALSE;
  const bool withNormals = layers.m_Normals && m_NbNormals > 0;
  const bool withTextures = layers.m_Textures && m_NbTextureCoords > 0;

  // Mesh vertex of each file vertex (without split) or of each (vertex, texture, normal) triple.
  std::vector<int> byFileVertex(iSplit ? 0 : static_cast<std::size_t>(m_NbVertices) + 1, 0);
  // With split, corners (5, 1, 1) and (5, 1, 2) become two mesh vertices at the position of file
  // vertex 5, each with its own normal. Without split they share one.
  std::map<std::array<int, 3>, int> byTriple;
  HRESULT result = S_OK;
  const auto makeVertex = [&](const Triangle& iTriangle, int iCorner, int& oId) -> HRESULT {
    const int v = iTriangle.m_Vertices[iCorner], t = iTriangle.m_TextureCoords[iCorner], n = iTriangle.m_Normals[iCorner];
    int* slot = nullptr;
    if (iSplit) {
      slot = &byTriple.try_emplace({v, t, n}, 0).first->second;
    } else {
      slot = &byFileVertex[static_cast<std::size_t>(v)];
    }
    // 0 means that no mesh vertex was made yet. Without split, the first corner to reach a file
    // vertex therefore decides its normal and texture coordinate, and those of later corners are
    // ignored.
    if (*slot != 0) {
      oId = *slot;
      return S_OK;
    }
    // Numbers of the file start at 1 and entry 0 is padding, so vertex 4 is read from elements 12
    // to 14.
    const double* p = &m_Vertices[3 * static_cast<std::size_t>(v)];
    HRESULT status = ioMesh.AddVertex(VELMathPoint(p[0], p[1], p[2]), oId);
    if (FAILED(status)) return status;
    *slot = oId;
    // A corner whose form has no normal carries 0, which must not be looked up: entry 0 is only
    // padding.
    if (withNormals && n != 0) {
      const double* normal = &m_Normals[3 * static_cast<std::size_t>(n)];
      status = layers.m_Normals->Set(oId, VELMathVector(normal[0], normal[1], normal[2]));
      if (FAILED(status)) return status;
    }
    if (withTextures && t != 0) {
      const double* uv = &m_TextureCoords[2 * static_cast<std::size_t>(t)];
      const double coords[3] = {uv[0], uv[1], 0.0};
      status = layers.m_Textures->Set(oId, coords);
      if (FAILED(status)) return status;
    }
    return S_OK;
  };
  for (int index : iGroup->m_Triangles) {
    const Triangle& triangle = m_Triangles[static_cast<std::size_t>(index)];
    int ids[3] = {0, 0, 0};
    for (int corner = 0; corner < 3; ++corner) {
      result = makeVertex(triangle, corner, ids[corner]);
      if (FAILED(result)) return result;
    }
    int triangleId = 0;
    result = ioMesh.AddTriangle(ids, triangleId);
    if (FAILED(result)) return result;
  }
  return result;
}

// When there is no "default" group, as before any Read or after a failed one, FindGroup gives null
// and FillMesh answers S_FALSE.
HRESULT VELPolyFileOBJdouble::FillMeshFromDefaultGroup(VELIPolyMesh& ioMesh, bool iSplit) {
  return FillMesh(FindGroup("default"), ioMesh, iSplit);
}

// Adds the whole file to ioMesh, all groups together, with one mesh vertex per file vertex and no
// splitting. Normals go either to the mesh's vertex layer or, when ioNormals is given, to that
// layer by vertex and face.
HRESULT VELPolyFileOBJdouble::Get(VELIPolyMesh* ioMesh, VELPolySurfaceVertexNNormalsLayer* ioNormals) const {
  if (!ioMesh) return E_FAIL;
  TargetLayers layers;
  // Equal counts are taken to mean that normal k belongs to vertex k, whatever numbers the face
  // corners name. With 8 vertices and 6 normals the vertex layer is not filled. Texture
  // coordinates follow the same rule.
  if (m_NbNormals == m_NbVertices && !ioNormals) layers.m_Normals = ioMesh->GetVertexNormalLayer();
  if (m_NbTextureCoords == m_NbVertices) {
    layers.m_Textures = ioMesh->GetVertexTextureCoordLayer();
    }
  if (m_NbVertices == 0 || m_Triangles.empty()) return S_OK;

  // Maps file numbers to the ids the mesh hands out, since a mesh need not number its vertices as
  // the file does.
  std::vector<int> ids(static_cast<std::size_t>(m_NbVertices) + 1, 0);
  ioMesh->Reserve(m_NbVertices, GetNbTriangles());
  // Vertices that no triangle uses are added too, unlike in FillMesh.
  for (int k = 1; k <= m_NbVertices; ++k) {
    const double* p = &m_Vertices[3 * static_cast<std::size_t>(k)];
    HRESULT status = ioMesh->AddVertex(VELMathPoint(p[0], p[1], p[2]), ids[static_cast<std::size_t>(k)]);
    if (FAILED(status)) return status;
    const int id = ids[static_cast<std::size_t>(k)];
    if (layers.m_Normals) {
      const double* normal = &m_Normals[3 * static_cast<std::size_t>(k)];
      status = layers.m_Normals->Set(id, VELMathVector(normal[0], normal[1], normal[2]));
      if (FAILED(status)) return status;
    }
    if (layers.m_Textures) {
      const double* uv = &m_TextureCoords[2 * static_cast<std::size_t>(k)];
      const double coords[3] = {uv[0], uv[1], 0.0};
      status = layers.m_Textures->Set(id, coords);
      if (FAILED(status)) return status;
    }
  }
  for (const Triangle& triangle : m_Triangles) {
    const int corners[3] = {ids[static_cast<std::size_t>(triangle.m_Vertices[0])],
                            ids[static_cast<std::size_t>(triangle.m_Vertices[1])],
                            ids[static_cast<std::size_t>(triangle.m_Vertices[2])]};
    int triangleId = 0;
    HRESULT status = ioMesh->AddTriangle(corners, triangleId);
    if (FAILED(status)) return status;
    if (!ioNormals) continue;
    // Here the corner's own normal number counts, so a vertex can receive a different normal for
    // each face around it. Corners without a normal set nothing.
    for (int c = 0; c < 3; ++c) {
      const int n = triangle.m_Normals[c];
      if (n == 0) continue;
      const double* normal = &m_Normals[3 * static_cast<std::size_t>(n)];
      status = ioNormals->Set(corners[c], triangle.m_Face, VELMathVector(normal[0], normal[1], normal[2]));
      if (FAILED(status)) return status;
    }
  }
  return S_OK;
}
