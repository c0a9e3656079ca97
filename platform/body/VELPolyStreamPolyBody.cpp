/*
 * Saves a body as readable text and loads it back. Writing builds the whole text in memory with
 * BodyText and then puts it in the file in one go; reading pulls tokens from the stream and
 * rebuilds the body piece by piece. Both sides follow one order: header with counts, faces,
 * vertices, edges, volumes, end. Edges name vertices and volumes name faces by index, so what they
 * refer to has to come before them. A change to the writer's layout needs the same change in
 * ReadFace or ReadBody.
 */
#include "body/VELPolyStreamPolyBody.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/VELPolyMeshImpl.h"

namespace {

// Without a precision argument, to_chars writes the shortest digits that read back to the same
// double, whatever the locale: 0.1 becomes 0.1 and no bits are lost. The longest such text is far
// below 64 characters.
void Append(std::string& ioText, double iValue) {
  char buffer[64];
  ioText.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), iValue).ptr);
}

void Append(std::string& ioText, long long iValue) {
  char buffer[32];
  ioText.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), iValue).ptr);
}

void AppendPoint(std::string& ioText, const VELMathPoint& iPoint) {
  for (int i = 0; i < 3; ++i) {
    ioText += ' ';
    Append(ioText, iPoint[i]);
  }
}

void WriteFace(std::string& ioText, const VELPolyFace& iFace) {
  const VELIPolySurface& surface = *iFace.GetSurface();
  // Surface ids may have gaps, while the text numbers vertices from 1 in the order written. With
  // ids 2, 5 and 9, numbers maps them to 1, 2 and 3, and a triangle (9, 2, 5) is written as 3 1 2,
  // followed by its face identifier.
  std::vector<int> numbers(static_cast<std::size_t>(surface.GetMaxVertexIndex()) + 1, 0);
  std::vector<int> vertices;
  std::vector<int> triangles;
  surface.GetVertexIds(vertices);
  surface.GetTriangleIds(triangles);
  ioText += "face ";
  Append(ioText, static_cast<long long>(iFace.GetIndex()));
  ioText += " vertices ";
  Append(ioText, static_cast<long long>(vertices.size()));
  ioText += " triangles ";
  Append(ioText, static_cast<long long>(triangles.size()));
  ioText += '\n';
  VELMathPoint position;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    numbers[vertices[i]] = static_cast<int>(i) + 1;
    surface.GetVertexPosition(vertices[i], position);
    ioText += 'v';
    AppendPoint(ioText, position);
    ioText += '\n';
  }
  int corners[3];
  for (int t : triangles) {
    surface.GetTriangle(t, corners);
    int faceId = 0;
    surface.GetTriangleFaceId(t, faceId);
    ioText += 't';
    for (int k = 0; k < 3; ++k) {
      ioText += ' ';
      Append(ioText, static_cast<long long>(numbers[corners[k]]));
    }
    ioText += ' ';
    Append(ioText, static_cast<long long>(faceId));
    ioText += '\n';
  }
}

// The header states all counts up front because the reader uses them as loop limits; no section
// has an end mark of its own. Faces, vertices, edges and volumes carry indices from 0, unlike the
// mesh vertices inside a face.
std::string BodyText(const VELPolyBody& iBody) {
  std::string text = "VELPOLY 1\nbody ";
  text += Poly::IsSolid(iBody) ? "solid" : "skin";
  text += " faces ";
  Append(text, static_cast<long long>(iBody.GetNbFaces()));
  text += " vertices ";
  Append(text, static_cast<long long>(iBody.GetNbVertices()));
  text += " edges ";
  Append(text, static_cast<long long>(iBody.GetNbEdges()));
  text += " volumes ";
  Append(text, static_cast<long long>(iBody.GetNbVolumes()));
  text += '\n';
  for (int f = 0; f < iBody.GetNbFaces(); ++f) WriteFace(text, *iBody.GetFace(f));
  for (int v = 0; v < iBody.GetNbVertices(); ++v) {
    text += "vertex ";
    Append(text, static_cast<long long>(v));
    AppendPoint(text, iBody.GetVertex(v)->GetPoint()->GetPosition());
    text += '\n';
  }
  for (int e = 0; e < iBody.GetNbEdges(); ++e) {
    const VELPolyEdge& edge = *iBody.GetEdge(e);
    text += "edge ";
    Append(text, static_cast<long long>(e));
    text += ' ';
    Append(text, static_cast<long long>(edge.GetStartVertex()->GetIndex()));
    text += ' ';
    Append(text, static_cast<long long>(edge.GetEndVertex()->GetIndex()));
    text += " points ";
    Append(text, static_cast<long long>(edge.GetCurve()->GetNbPoints()));
    text += '\n';
    for (const VELMathPoint& point : edge.GetCurve()->GetPoints()) {
      text += 'p';
      AppendPoint(text, point);
      text += '\n';
    }
  }
  for (int k = 0; k < iBody.GetNbVolumes(); ++k) {
    const std::vector<VELPolyFace*>& faces = iBody.GetVolume(k)->GetFaces();
    text += "volume ";
    Append(text, static_cast<long long>(k));
    text += " faces ";
    Append(text, static_cast<long long>(faces.size()));
    for (const VELPolyFace* face : faces) {
      text += ' ';
      Append(text, static_cast<long long>(face->GetIndex()));
    }
    text += '\n';
  }
  text += "end\n";
  return text;
}

// Reads whitespace-separated tokens of the significant lines (blank and '#' lines skipped).
class Tokens {
public:
  explicit Tokens(std::istream& iStream) : m_Stream(iStream) {}

  // Takes the next word from the current line and fetches further lines when it runs out.
  // Extraction at the end of a line leaves the stream failed, so clear() must come before the new
  // text can be read. Line breaks do not count beyond separating words, and '#' starts a comment
  // only as the first visible character of a line. Returns false at the end of the input.
  bool Word(std::string& oWord) {
    while (!(m_Line >> oWord)) {
      std::string line;
      if (!std::getline(m_Stream, line)) return false;
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#') continue;
      m_Line.clear();
      m_Line.str(line);
    }
    return true;
  }
  bool Expect(const char* iWord) {
    std::string word;
    return Word(word) && word == iWord;
  }
  template <class T>
  bool Number(T& oValue) {
    std::string word;
    if (!Word(word)) return false;
    const char* end = word.data() + word.size();
    const std::from_chars_result result = std::from_chars(word.data(), end, oValue);
    // The whole word has to be used up: 12 is accepted for an int, while 12x and 1.5 stop early
    // and are refused.
    return result.ec == std::errc() && result.ptr == end;
  }
  bool Point(VELMathPoint& oPoint) { return Number(oPoint.x) && Number(oPoint.y) && Number(oPoint.z); }

private:
  std::istream& m_Stream;
  std::istringstream m_Line;
};

// Reads one face block and adds it to the body. The stored index must equal iIndex, so faces have
// to appear as 0, 1, 2 and so on. The mesh is handed to the body only once the whole block has
// been read.
bool ReadFace(Tokens& ioTokens, int iIndex, VELPolyBody& ioBody) {
  int index = 0, nbVertices = 0, nbTriangles = 0;
  if (!ioTokens.Expect("face") || !ioTokens.Number(index) || index != iIndex || !ioTokens.Expect("vertices") ||
      !ioTokens.Number(nbVertices) || !ioTokens.Expect("triangles") || !ioTokens.Number(nbTriangles) ||
      nbVertices < 0 || nbTriangles < 0) {
    return false;
  }
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  mesh->Reserve(nbVertices, nbTriangles);
  // Maps the file's vertex numbers, which start at 1, to the ids the mesh gives out; entry 0 is
  // unused.
  std::vector<int> ids(static_cast<std::size_t>(nbVertices) + 1, 0);
  VELMathPoint position;
  for (int v = 1; v <= nbVertices; ++v) {
    if (!ioTokens.Expect("v") || !ioTokens.Point(position)) return false;
    mesh->AddVertex(position, ids[v]);
  }
  for (int t = 0; t < nbTriangles; ++t) {
    int corners[3], faceId = 0;
    if (!ioTokens.Expect("t") || !ioTokens.Number(corners[0]) || !ioTokens.Number(corners[1]) ||
        !ioTokens.Number(corners[2]) || !ioTokens.Number(faceId) || faceId < 0) {
      return false;
    }
    for (int& corner : corners) {
      // The range test has to come before the lookup, as the number is taken from the file and
      // indexes ids directly.
      if (corner < 1 || corner > nbVertices) return false;
      corner = ids[corner];
    }
    int id = 0;
    if (FAILED(mesh->AddTriangle(corners, id))) return false;
    mesh->SetTriangleFaceId(id, faceId);
  }
  ioBody.MakeFace(*mesh);
  return true;
}

// Parses the header, then each section with the count announced there. Any mismatch returns false
// at once and leaves ioBody partly filled, so the caller has to discard it.
bool ReadBody(Tokens& ioTokens, VELPolyBody& ioBody) {
  std::string type;
  int nbFaces = 0, nbVertices = 0, nbEdges = 0, nbVolumes = 0;
  if (!ioTokens.Expect("VELPOLY") || !ioTokens.Expect("1") || !ioTokens.Expect("body") || !ioTokens.Word(type) ||
      (type != "solid" && type != "skin") || !ioTokens.Expect("faces") || !ioTokens.Number(nbFaces) ||
      !ioTokens.Expect("vertices") || !ioTokens.Number(nbVertices) || !ioTokens.Expect("edges") ||
      !ioTokens.Number(nbEdges) || !ioTokens.Expect("volumes") || !ioTokens.Number(nbVolumes) || nbFaces < 0 ||
      nbVertices < 0 || nbEdges < 0 || nbVolumes < 0) {
    return false;
  }
  // The type is set from the header word, before any cell is made.
  if (type == "solid") Poly::SetSolidType(ioBody);
  for (int f = 0; f < nbFaces; ++f) {
    if (!ReadFace(ioTokens, f, ioBody)) return false;
  }
  for (int v = 0; v < nbVertices; ++v) {
    int index = 0;
    VELMathPoint position;
    if (!ioTokens.Expect("vertex") || !ioTokens.Number(index) || index != v || !ioTokens.Point(position)) return false;
    ioBody.MakeVertex(VELPolyPoint::New(position).Get());
  }
  for (int e = 0; e < nbEdges; ++e) {
    int index = 0, start = 0, end = 0, nbPoints = 0;
    if (!ioTokens.Expect("edge") || !ioTokens.Number(index) || index != e || !ioTokens.Number(start) ||
        !ioTokens.Number(end) || !ioTokens.Expect("points") || !ioTokens.Number(nbPoints) || nbPoints < 0) {
      return false;
    }
    rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New();
    VELMathPoint point;
    for (int p = 0; p < nbPoints; ++p) {
      if (!ioTokens.Expect("p") || !ioTokens.Point(point)) return false;
      curve->AddPoint(point);
    }
    if (!ioBody.MakeEdge(curve.Get(), ioBody.GetVertex(start), ioBody.GetVertex(end))) return false;
  }
  for (int k = 0; k < nbVolumes; ++k) {
    int index = 0, count = 0;
    if (!ioTokens.Expect("volume") || !ioTokens.Number(index) || index != k || !ioTokens.Expect("faces") ||
        !ioTokens.Number(count) || count < 0) {
      return false;
    }
    // The volume is made empty first, then the listed faces are attached; they all exist by now
    // because the face section was read earlier.
    VELPolyVolume* volume = ioBody.MakeVolume();
    for (int i = 0; i < count; ++i) {
      int face = 0;
      if (!ioTokens.Number(face) || FAILED(ioBody.VolumeAddFace(volume, ioBody.GetFace(face)))) return false;
    }
  }
  // The closing word shows that the text was not cut off after the last section. Anything behind
  // it is not read.
  return ioTokens.Expect("end");
}

}  // namespace

HRESULT VELPolyStreamPolyBody(const VELUnicodeString& iPath, const VELPolyBody* iBody, int, unsigned int, void*) {
  if (!iBody) return E_POINTER;
  // The text is complete before the file is opened, since opening with "wb" empties an existing
  // file.
  const std::string text = BodyText(*iBody);
  std::FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return E_FAIL;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The file is closed even after a short write. Buffered data may reach the disk only at this
  // point, so a failing close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  return written && closed ? S_OK : E_FAIL;
}

HRESULT VELPolyStreamReadPolyBody(const VELUnicodeString& iPath, rpl::SharedPtr<VELPolyBody>& oBody) {
  // Cleared first, and assigned only after a full read, so the caller gets either a complete body
  // or null.
  oBody.Reset();
  std::ifstream stream(iPath.ToPath(), std::ios::binary);
  if (!stream) return E_FAIL;
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  Tokens tokens(stream);
  if (!ReadBody(tokens, *body)) return E_FAIL;
  oBody = body;
  return S_OK;
}
