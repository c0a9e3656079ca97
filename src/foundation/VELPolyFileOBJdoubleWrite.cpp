// Writing side of VELPolyFileOBJdouble: meshes and bodies as OBJ text.
//
// Numbers go through std::to_chars with 20 fixed decimals: the same text as "%.20f" in the C
// locale (both round the exact binary value correctly), whatever the process locale. Text is
// gathered in a buffer and written in large chunks; every write is checked, so that a full disk
// is a failure and not a truncated file reported as written.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VELPolyFileOBJdouble.h"
#include "body/VELPolyBody.h"
#include "mesh/VELPolySurfaceVertexNNormalsLayer.h"
#include "stream/VELLogLines.h"

namespace {

constexpr int kDecimals = 20;
constexpr std::size_t kFlushSize = std::size_t(1) << 20;
// "%.20f" of the largest double: 309 digits, the point, 20 decimals, the sign.
constexpr std::size_t kNumberBufferSize = 340;

/// An OBJ text file being written; every failure (open, write, close) makes Close false. A
/// number that is not finite is written all the same but remembered (with the line it is on),
/// since the reader refuses such a file: the caller then reports it and removes the file.
class ObjTextFile {
public:
  explicit ObjTextFile(const VELUnicodeString& iPath) : m_File(std::fopen(iPath.c_str(), "wb")) {
    if (!m_File) m_OpenError = std::generic_category().message(errno);
    m_Buffer.reserve(kFlushSize + 4096);
  }
  ~ObjTextFile() {
    if (m_File) std::fclose(m_File);
  }
  ObjTextFile(const ObjTextFile&) = delete;
  ObjTextFile& operator=(const ObjTextFile&) = delete;

  bool IsOpen() const { return m_File != nullptr; }
  /// Why the file could not be opened.
  const std::string& GetOpenError() const { return m_OpenError; }
  /// The line (from 1) of the first number that is not finite; 0 when all were finite.
  long long GetFirstNonFiniteLine() const { return m_FirstNonFiniteLine; }
  void Text(std::string_view iText) {
    m_Buffer.append(iText);
    m_Line += static_cast<long long>(std::count(iText.begin(), iText.end(), '\n'));
  }
  void Char(char iChar) { m_Buffer.push_back(iChar); }
  void Int(int iValue) {
    char digits[16];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof(digits), iValue);
    m_Buffer.append(digits, result.ptr);
  }
  /// iValue as "%.20f" writes it.
  void Number(double iValue) {
    if (!std::isfinite(iValue) && m_FirstNonFiniteLine == 0) m_FirstNonFiniteLine = m_Line + 1;
    char digits[kNumberBufferSize];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof(digits), iValue, std::chars_format::fixed, kDecimals);
    m_Buffer.append(digits, result.ptr);
  }
  /// " x y z", each number as Number writes it.
  void Numbers(double iX, double iY, double iZ) {
    Char(' ');
    Number(iX);
    Char(' ');
    Number(iY);
    Char(' ');
    Number(iZ);
  }
  /// Ends a line; writes the buffer out when it is full.
  void EndLine() {
    m_Buffer.push_back('\n');
    ++m_Line;
    if (m_Buffer.size() >= kFlushSize) Flush();
  }
  /// Writes what is left and closes; false when anything failed.
  bool Close() {
    Flush();
    const bool closed = std::fclose(m_File) == 0;
    m_File = nullptr;
    return closed && !m_Failed;
  }

private:
  void Flush() {
    if (!m_Buffer.empty() && std::fwrite(m_Buffer.data(), 1, m_Buffer.size(), m_File) != m_Buffer.size()) m_Failed = true;
    m_Buffer.clear();
  }

  std::FILE* m_File;
  std::string m_Buffer;
  std::string m_OpenError;
  long long m_Line = 0;  // lines ended so far
  long long m_FirstNonFiniteLine = 0;
  bool m_Failed = false;
};

/// Opens the file of a Put form; an error line and false when it cannot be opened.
bool IsOpenForPut(const ObjTextFile& iFile, const VELUnicodeString& iPath) {
  if (iFile.IsOpen()) return true;
  VEL_LOG_ERROR("Cannot open the OBJ file \"" << iPath << "\" for writing: " << iFile.GetOpenError());
  return false;
}

/// Closes the file of a Put form: 0 when it was written whole with finite numbers only; else
/// one error line and E_FAIL, and a file holding a number that is not finite is removed (no
/// reader would take it).
HRESULT ClosePut(ObjTextFile& ioFile, const VELUnicodeString& iPath) {
  const long long nonFinite = ioFile.GetFirstNonFiniteLine();
  const bool written = ioFile.Close();
  if (nonFinite != 0) {
    std::error_code ignored;
    std::filesystem::remove(iPath.ToPath(), ignored);
    VEL_LOG_ERROR("Cannot write the OBJ file \"" << iPath << "\": line " << nonFinite
                                                    << " would hold a number that is not finite");
    return E_FAIL;
  }
  if (!written) {
    VEL_LOG_ERROR("Cannot write the OBJ file \"" << iPath << "\" whole (disk full?)");
    return E_FAIL;
  }
  return S_OK;
}

/// Remembers the first failing status of a query; later ones do not replace it.
void Remember(HRESULT& ioFirstFailure, HRESULT iStatus) {
  if (FAILED(iStatus) && SUCCEEDED(ioFirstFailure)) ioFirstFailure = iStatus;
}

/// The main form's state: file numbers by vertex id, and the sources of the normal numbers.
class MeshWriter {
public:
  MeshWriter(const VELIPolyMesh& iMesh, ObjTextFile& ioFile, const VELPolySurfaceVertexNNormalsLayer* iNormals,
             int iFaceGroups)
      : m_Mesh(iMesh),
        m_File(ioFile),
        m_NNormals(iNormals),
        m_FaceGroups(iFaceGroups),
        m_VertexNumbers(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, 0) {}

  void WriteHeader(const char* iMaterials);
  void WriteVertices(const VELListValVELMathPointf& iColors);
  void WriteNormals();
  void WriteTextureCoords();
  void WriteUngroupedTriangles();
  void WriteGroupedTriangles(const VELListValVELUnicodeString* iNames);
  HRESULT GetFirstFailure() const { return m_FirstFailure; }

private:
  bool IsUsingMeshLayers() const { return m_FaceGroups == 0; }
  void WriteVector(const char* iTag, double iX, double iY, double iZ);
  /// The number of the normal that vertex iVertex has in face iFace, 0 when none.
  int FindFaceNormalNumber(int iVertex, int iFace) const;
  void WriteGroupTriangle(int iTriangle, int iFace);

  const VELIPolyMesh& m_Mesh;
  ObjTextFile& m_File;
  const VELPolySurfaceVertexNNormalsLayer* m_NNormals;
  int m_FaceGroups;
  std::vector<int> m_VertexNumbers;   // file number by vertex id; 0 for a vertex left out
  std::vector<int> m_NormalNumbers;   // number of the vertex's (first) normal; 0 when none
  std::vector<int> m_TextureNumbers;  // number of the vertex's texture coordinate; 0 when none
  std::vector<std::vector<int>> m_NormalFaces;  // face numbers of the N-normals of a vertex that has several
  HRESULT m_FirstFailure = S_OK;
};

void MeshWriter::WriteVector(const char* iTag, double iX, double iY, double iZ) {
  m_File.Text(iTag);
  m_File.Numbers(iX, iY, iZ);
}

void MeshWriter::WriteHeader(const char* iMaterials) {
  if (m_NNormals || (IsUsingMeshLayers() && m_Mesh.HasVertexNormals())) m_File.Text("# OBJ_groups_are_smooth\n");
  m_File.Text("g default\n");
  if (iMaterials) {
    m_File.Text("mtllib ./");
    m_File.Text(iMaterials);
    m_File.Text("\nusemtl material_0\n");
  }
}

void MeshWriter::WriteVertices(const VELListValVELMathPointf& iColors) {
  const bool withColors = iColors.size() == static_cast<std::size_t>(m_Mesh.GetNbVertices());
  int number = 0;
  std::size_t rank = 0;
  VELMathPoint position;
  for (int v = m_Mesh.GetNextVertex(0); v != 0; v = m_Mesh.GetNextVertex(v), ++rank) {
    const HRESULT status = m_Mesh.GetVertexPosition(v, position);
    Remember(m_FirstFailure, status);
    if (FAILED(status)) continue;
    m_VertexNumbers[static_cast<std::size_t>(v)] = ++number;
    WriteVector("v", position.x, position.y, position.z);
    if (withColors) {
      const VELMathPointf& color = iColors[rank];
      m_File.Numbers(color.x, color.y, color.z);
    }
    m_File.EndLine();
  }
}

void MeshWriter::WriteNormals() {
  m_NormalNumbers.assign(m_VertexNumbers.size(), 0);
  const bool fromMesh = !m_NNormals && IsUsingMeshLayers() && m_Mesh.HasVertexNormals();
  if (!m_NNormals && !fromMesh) return;
  if (m_NNormals) m_NormalFaces.resize(m_VertexNumbers.size());
  int number = 0;
  VELMathVector normal;
  const auto writeNormal = [&](const VELMathVector& iNormal) {
    WriteVector("vn", static_cast<float>(iNormal.x), static_cast<float>(iNormal.y), static_cast<float>(iNormal.z));
    m_File.EndLine();
    return ++number;
  };
  std::vector<int> faces;
  for (int v = m_Mesh.GetNextVertex(0); v != 0; v = m_Mesh.GetNextVertex(v)) {
    const std::size_t slot = static_cast<std::size_t>(v);
    if (m_VertexNumbers[slot] == 0) continue;
    if (fromMesh) {
      if (SUCCEEDED(m_Mesh.GetVertexNormal(v, normal))) m_NormalNumbers[slot] = writeNormal(normal);
      continue;
    }
    const int count = m_NNormals->GetNbNormals(v);
    if (count == 1) {
      if (SUCCEEDED(m_NNormals->Get(v, 0, normal))) m_NormalNumbers[slot] = writeNormal(normal);
    } else if (count > 1 && SUCCEEDED(m_NNormals->GetIndices(v, faces))) {
      // Every normal is written, so that the normal of the k-th face is the first number + k.
      for (std::size_t k = 0; k < faces.size(); ++k) {
        if (FAILED(m_NNormals->Get(v, faces[k], normal))) normal = VELMathVector();
        const int written = writeNormal(normal);
        if (k == 0) m_NormalNumbers[slot] = written;
      }
      m_NormalFaces[slot] = faces;
    }
  }
}

void MeshWriter::WriteTextureCoords() {
  m_TextureNumbers.assign(m_VertexNumbers.size(), 0);
  if (!IsUsingMeshLayers() || m_Mesh.GetNbTextureCoordLayers() == 0) return;
  int number = 0;
  double coords[3];
  for (int v = m_Mesh.GetNextVertex(0); v != 0; v = m_Mesh.GetNextVertex(v)) {
    const std::size_t slot = static_cast<std::size_t>(v);
    if (m_VertexNumbers[slot] == 0 || FAILED(m_Mesh.GetVertexTextureCoord(0, v, coords))) continue;
    m_File.Text("vt ");
    m_File.Number(static_cast<float>(coords[0]));
    m_File.Char(' ');
    m_File.Number(static_cast<float>(coords[1]));
    m_File.EndLine();
    m_TextureNumbers[slot] = ++number;
  }
}

void MeshWriter::WriteUngroupedTriangles() {
  int corners[3];
  for (int t = m_Mesh.GetNextTriangle(0); t != 0; t = m_Mesh.GetNextTriangle(t)) {
    const HRESULT status = m_Mesh.GetTriangle(t, corners);
    Remember(m_FirstFailure, status);
    if (FAILED(status)) continue;
    int vertices[3], normals[3], textures[3];
    bool allNormals = true, allTextures = true, allVertices = true;
    for (int c = 0; c < 3; ++c) {
      const std::size_t slot = static_cast<std::size_t>(corners[c]);
      const bool known = corners[c] > 0 && slot < m_VertexNumbers.size();
      vertices[c] = known ? m_VertexNumbers[slot] : 0;
      normals[c] = known ? m_NormalNumbers[slot] : 0;
      textures[c] = known ? m_TextureNumbers[slot] : 0;
      allVertices = allVertices && vertices[c] != 0;
      allNormals = allNormals && normals[c] != 0;
      allTextures = allTextures && textures[c] != 0;
    }
    if (!allVertices) continue;
    m_File.Char('f');
    for (int c = 0; c < 3; ++c) {
      m_File.Char(' ');
      m_File.Int(vertices[c]);
      if (allTextures) {
        m_File.Char('/');
        m_File.Int(textures[c]);
        m_File.Char('/');
        if (allNormals) m_File.Int(normals[c]);
      } else if (allNormals) {
        m_File.Text("//");
        m_File.Int(normals[c]);
      }
    }
    m_File.EndLine();
  }
}

int MeshWriter::FindFaceNormalNumber(int iVertex, int iFace) const {
  const std::size_t slot = static_cast<std::size_t>(iVertex);
  const int first = m_NormalNumbers[slot];
  if (first == 0) return 0;
  const std::vector<int>& faces = m_NormalFaces[slot];
  if (faces.empty()) return first;  // a single normal serves every face
  for (std::size_t k = 0; k < faces.size(); ++k) {
    if (faces[k] == iFace) return first + static_cast<int>(k);
  }
  return 0;
}

void MeshWriter::WriteGroupTriangle(int iTriangle, int iFace) {
  int corners[3];
  const HRESULT status = m_Mesh.GetTriangle(iTriangle, corners);
  Remember(m_FirstFailure, status);
  if (FAILED(status)) return;
  int vertices[3], normals[3];
  bool allNormals = m_NNormals != nullptr;
  for (int c = 0; c < 3; ++c) {
    const std::size_t slot = static_cast<std::size_t>(corners[c]);
    if (corners[c] <= 0 || slot >= m_VertexNumbers.size() || m_VertexNumbers[slot] == 0) return;
    vertices[c] = m_VertexNumbers[slot];
    normals[c] = allNormals ? FindFaceNormalNumber(corners[c], iFace) : 0;
    allNormals = allNormals && normals[c] != 0;
  }
  m_File.Char('f');
  for (int c = 0; c < 3; ++c) {
    m_File.Char(' ');
    m_File.Int(vertices[c]);
    if (allNormals) {
      m_File.Text("//");
      m_File.Int(normals[c]);
    }
  }
  m_File.EndLine();
}

void MeshWriter::WriteGroupedTriangles(const VELListValVELUnicodeString* iNames) {
  // One pass over the triangles sorts them into their groups, in order of first appearance.
  struct Group {
    int m_Face;
    std::vector<int> m_Triangles;
  };
  std::vector<Group> groups;
  std::unordered_map<int, std::size_t> groupOfFace;
  std::vector<int> withoutFace;
  for (int t = m_Mesh.GetNextTriangle(0); t != 0; t = m_Mesh.GetNextTriangle(t)) {
    int face = 0;
    const HRESULT status = m_Mesh.GetTriangleFaceId(t, face);
    Remember(m_FirstFailure, status);
    if (FAILED(status)) continue;
    if (face == 0) {
      withoutFace.push_back(t);
      continue;
    }
    const auto [found, isNew] = groupOfFace.try_emplace(face, groups.size());
    if (isNew) groups.push_back({face, {}});
    groups[found->second].m_Triangles.push_back(t);
  }
  for (std::size_t k = 0; k < groups.size(); ++k) {
    m_File.Text("g ");
    if (iNames && k < iNames->size()) {
      m_File.Text((*iNames)[k].GetUTF8());
    } else {
      m_File.Text("face_");
      m_File.Int(groups[k].m_Face);
    }
    m_File.EndLine();
    for (int t : groups[k].m_Triangles) WriteGroupTriangle(t, groups[k].m_Face);
  }
  if (groups.empty() || !withoutFace.empty()) {
    m_File.Text("g face_0\n");
    for (int t : withoutFace) WriteGroupTriangle(t, 0);
  }
}

}  // namespace

HRESULT VELPolyFileOBJdouble::Put(const VELIPolyMesh* iMesh, const VELListValVELMathPointf& iColors,
                                  const VELPolySurfaceVertexNNormalsLayer* iNormals, int iFaceGroups,
                                  const VELListValVELUnicodeString* iNames, const char* iMaterials) const {
  if (!iMesh) {
    VEL_LOG_NULLPOINTER("iMesh");
    return E_FAIL;
  }
  if (!m_FileName) {
    VEL_LOG_ERROR("No OBJ file to write: Write(path) names it first");
    return E_FAIL;
  }
  ObjTextFile file(*m_FileName);
  if (!IsOpenForPut(file, *m_FileName)) return E_FAIL;
  MeshWriter writer(*iMesh, file, iNormals, iFaceGroups);
  writer.WriteHeader(iMaterials);
  writer.WriteVertices(iColors);
  writer.WriteNormals();
  writer.WriteTextureCoords();
  if (iFaceGroups == 0) {
    writer.WriteUngroupedTriangles();
  } else {
    writer.WriteGroupedTriangles(iNames);
  }
  const HRESULT closed = ClosePut(file, *m_FileName);
  if (FAILED(closed)) return closed;
  return writer.GetFirstFailure();
}

HRESULT VELPolyFileOBJdouble::Put(const VELIPolyMesh& iMesh) const {
  return Put(&iMesh, VELListValVELMathPointf(), nullptr, 1, nullptr, nullptr);
}

HRESULT VELPolyFileOBJdouble::Put(const VELIPolyMesh* iMesh, const VELPolySurfaceVertexNNormalsLayer* iNormals,
                                  int iFaceGroups, const VELListValVELUnicodeString* iNames,
                                  const char* iMaterials) const {
  return Put(iMesh, VELListValVELMathPointf(), iNormals, iFaceGroups, iNames, iMaterials);
}

HRESULT VELPolyFileOBJdouble::Put(const VELIPolyMesh* iMesh, const VELPolySurfaceVertexNNormalsLayer* iNormals,
                                  int iFaceGroups, const char* iMaterials) const {
  return Put(iMesh, VELListValVELMathPointf(), iNormals, iFaceGroups, nullptr, iMaterials);
}

HRESULT VELPolyFileOBJdouble::Put(const VELPolyBody& iBody) const {
  if (!m_FileName) {
    VEL_LOG_ERROR("No OBJ file to write: Write(path) names it first");
    return E_FAIL;
  }
  ObjTextFile file(*m_FileName);
  if (!IsOpenForPut(file, *m_FileName)) return E_FAIL;
  file.Text("g default\n");
  HRESULT firstFailure = S_OK;
  bool hasMesh = false;
  int written = 0;  // vertices written for the earlier faces
  std::vector<int> numbers;
  VELMathPoint position;
  int corners[3];
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELPolyFace* face = iBody.GetFace(f);
    const VELIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
    if (!mesh) continue;
    hasMesh = true;
    file.Text("g face_");
    file.Int(f + 1);
    file.EndLine();
    numbers.assign(static_cast<std::size_t>(mesh->GetMaxVertexIndex()) + 1, 0);
    int local = 0;
    for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
      const HRESULT status = mesh->GetVertexPosition(v, position);
      Remember(firstFailure, status);
      if (FAILED(status)) continue;
      numbers[static_cast<std::size_t>(v)] = ++local;
      file.Text("v");
      file.Numbers(position.x, position.y, position.z);
      file.EndLine();
    }
    for (int t = mesh->GetNextTriangle(0); t != 0; t = mesh->GetNextTriangle(t)) {
      const HRESULT status = mesh->GetTriangle(t, corners);
      Remember(firstFailure, status);
      if (FAILED(status)) continue;
      bool known = true;
      for (int c = 0; c < 3; ++c) {
        const std::size_t slot = static_cast<std::size_t>(corners[c]);
        known = known && corners[c] > 0 && slot < numbers.size() && numbers[slot] != 0;
      }
      if (!known) continue;
      file.Char('f');
      for (int c = 0; c < 3; ++c) {
        file.Char(' ');
        file.Int(numbers[static_cast<std::size_t>(corners[c])] + written);
      }
      file.EndLine();
    }
    written += local;
  }
  const HRESULT closed = ClosePut(file, *m_FileName);
  if (FAILED(closed)) return closed;
  if (!hasMesh) {
    VEL_LOG_ERROR("Cannot write the OBJ file \"" << *m_FileName << "\": no face of the body has a mesh");
    return E_FAIL;
  }
  return firstFailure;
}

HRESULT VELPolyFileOBJdouble::Put(const VELPolyBody* iBody, const VELPolySurfaceVertexNNormalsLayer* iNormals,
                                  int iFaceGroups) const {
  if (!iBody) {
    VEL_LOG_NULLPOINTER("iBody");
    return E_FAIL;
  }
  return Put(*iBody);
}
