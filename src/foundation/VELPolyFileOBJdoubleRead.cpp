// Reading side of VELPolyFileOBJdouble: the two passes over the OBJ text.
//
// The first pass counts vertices, normals, texture coordinates and the triangles of each group,
// checks the 'v' tokens and the materials files, and reads the smooth-groups marker. The arrays
// are then sized exactly, and the second pass reads the numbers into them and checks every face
// corner against the counts. Lines are read whole (std::getline), so a line of any length is
// one record, and numbers go through std::from_chars, which ignores the process locale.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <istream>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "VELPolyFileOBJdouble.h"
#include "stream/VELLogLines.h"
#include "system/VELRegularFile.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kDefaultGroup = "default";
constexpr std::string_view kSmoothMarker = "OBJ_groups_are_smooth";
// The second pass finds what the first did not count only when the file changed in between.
constexpr const char* kChangedFile = "the file changed while it was read";

/// The next blank-separated token of ioRest (empty at the end); ioRest keeps what follows it.
std::string_view NextToken(std::string_view& ioRest) {
  const std::size_t start = ioRest.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    ioRest = {};
    return {};
  }
  ioRest.remove_prefix(start);
  const std::size_t end = std::min(ioRest.find_first_of(kBlanks), ioRest.size());
  const std::string_view token = ioRest.substr(0, end);
  ioRest.remove_prefix(end);
  return token;
}

/// Reads an int at the start of ioText and drops it from ioText.
bool ReadInt(std::string_view& ioText, int& oValue) {
  const std::from_chars_result result = std::from_chars(ioText.data(), ioText.data() + ioText.size(), oValue);
  if (result.ec != std::errc()) return false;
  ioText.remove_prefix(static_cast<std::size_t>(result.ptr - ioText.data()));
  return true;
}

bool DropPrefix(std::string_view& ioText, std::string_view iPrefix) {
  if (ioText.substr(0, iPrefix.size()) != iPrefix) return false;
  ioText.remove_prefix(iPrefix.size());
  return true;
}

/// A whole token read as a finite double (a leading '+' allowed).
bool ReadFiniteDouble(std::string_view iToken, double& oValue) {
  if (iToken.size() > 1 && iToken.front() == '+' && iToken[1] != '-') iToken.remove_prefix(1);
  const std::from_chars_result result = std::from_chars(iToken.data(), iToken.data() + iToken.size(), oValue);
  return result.ec == std::errc() && result.ptr == iToken.data() + iToken.size() && std::isfinite(oValue);
}

/// Reads up to iMax numbers from ioRest into oValues; the number read, or -1 when a token that
/// should be a number is not one. Further tokens are left alone.
int ReadNumbers(std::string_view iRest, int iMax, double* oValues) {
  int count = 0;
  while (count < iMax) {
    const std::string_view token = NextToken(iRest);
    if (token.empty()) break;
    if (!ReadFiniteDouble(token, oValues[count])) return -1;
    ++count;
  }
  return count;
}

/// The forms of a face corner; the first corner's form holds for the whole face.
enum class CornerForm { eNone, eVertex, eVertexTexture, eVertexTextureNormal, eVertexNormal };

struct Corner {
  int m_Vertex = 0;
  int m_Texture = 0;
  int m_Normal = 0;
};

/// Reads a whole token as a corner of the given form.
bool ReadCorner(std::string_view iToken, CornerForm iForm, Corner& oCorner) {
  oCorner = Corner();
  if (!ReadInt(iToken, oCorner.m_Vertex)) return false;
  switch (iForm) {
    case CornerForm::eVertex:
      break;
    case CornerForm::eVertexNormal:
      if (!DropPrefix(iToken, "//") || !ReadInt(iToken, oCorner.m_Normal)) return false;
      break;
    case CornerForm::eVertexTexture:
      // "v/t" or "v/t/": the writer gives the second form to corners without normal.
      if (!DropPrefix(iToken, "/") || !ReadInt(iToken, oCorner.m_Texture)) return false;
      DropPrefix(iToken, "/");
      break;
    case CornerForm::eVertexTextureNormal:
      if (!DropPrefix(iToken, "/") || !ReadInt(iToken, oCorner.m_Texture) || !DropPrefix(iToken, "/") ||
          !ReadInt(iToken, oCorner.m_Normal)) {
        return false;
      }
      break;
    case CornerForm::eNone:
      return false;
  }
  return iToken.empty();
}

/// The form of a face's first corner.
CornerForm FindCornerForm(std::string_view iToken) {
  Corner corner;
  if (iToken.find("//") != std::string_view::npos) {
    return ReadCorner(iToken, CornerForm::eVertexNormal, corner) ? CornerForm::eVertexNormal : CornerForm::eNone;
  }
  for (CornerForm form : {CornerForm::eVertexTextureNormal, CornerForm::eVertexTexture, CornerForm::eVertex}) {
    if (ReadCorner(iToken, form, corner)) return form;
  }
  return CornerForm::eNone;
}

/// The corners of a face line (after its "f" token), as far as they have the first one's form;
/// returns that form.
CornerForm ReadFaceCorners(std::string_view iRest, std::vector<Corner>& oCorners) {
  oCorners.clear();
  std::string_view token = NextToken(iRest);
  const CornerForm form = FindCornerForm(token);
  Corner corner;
  while (!token.empty() && ReadCorner(token, form, corner)) {
    oCorners.push_back(corner);
    token = NextToken(iRest);
  }
  return form;
}

std::string FolderOf(const std::string& iPath) {
  const std::size_t slash = iPath.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : iPath.substr(0, slash + 1);
}

}  // namespace

/// The two passes of Read over one open file, filling the reader's fields.
class VELPolyFileOBJdoubleParser {
public:
  VELPolyFileOBJdoubleParser(VELPolyFileOBJdouble& ioReader, std::istream& ioFile)
      : m_Reader(ioReader), m_File(ioFile) {}

  bool RunFirstPass();
  void Allocate();
  bool RunSecondPass();
  const std::string& GetError() const { return m_Error; }

private:
  bool Fail(std::string iReason) {
    m_Error = "line " + std::to_string(m_LineNumber) + ": " + std::move(iReason);
    return false;
  }
  bool CountLine(std::string_view iLine);
  bool StoreLine(std::string_view iLine);
  bool CheckMaterials(std::string_view iRest);
  bool StoreFace(std::string_view iRest);
  /// True while the second pass has a slot left for another record of this kind.
  bool HasRoomFor(std::string_view iToken) const;
  int FindOrCreateGroup(std::string_view iName, bool iCreate);

  VELPolyFileOBJdouble& m_Reader;
  std::istream& m_File;
  std::string m_Error;
  long long m_LineNumber = 0;
  std::unordered_map<std::string, int> m_GroupByName;
  std::vector<long long> m_GroupTriangleCounts;
  long long m_NbVertices = 0, m_NbNormals = 0, m_NbTextureCoords = 0, m_NbTriangles = 0;
  int m_CurrentGroup = 0;
  int m_NextVertex = 1, m_NextNormal = 1, m_NextTextureCoord = 1;
  std::vector<Corner> m_Corners;
};

int VELPolyFileOBJdoubleParser::FindOrCreateGroup(std::string_view iName, bool iCreate) {
  if (iName.empty()) iName = kDefaultGroup;
  const auto found = m_GroupByName.find(std::string(iName));
  if (found != m_GroupByName.end()) return found->second;
  if (!iCreate) return -1;
  const int index = static_cast<int>(m_Reader.m_Groups.size());
  m_Reader.m_Groups.push_back({VELUnicodeString(iName), {}});
  m_GroupTriangleCounts.push_back(0);
  m_GroupByName.emplace(std::string(iName), index);
  return index;
}

bool VELPolyFileOBJdoubleParser::CheckMaterials(std::string_view iRest) {
  const std::string_view name = NextToken(iRest);
  if (name.empty()) return Fail("materials line without a file name");
  const std::string path = FolderOf(m_Reader.m_FileName->GetUTF8()) + std::string(name);
  const VELRegularFile materials = VELOpenRegularFile(VELUnicodeString(path));
  if (!materials.IsOpen()) return Fail("materials file \"" + path + "\" cannot be opened: " + materials.GetError());
  return true;
}

bool VELPolyFileOBJdoubleParser::CountLine(std::string_view iLine) {
  std::string_view rest = iLine;
  const std::string_view token = NextToken(rest);
  if (token.empty()) return true;
  switch (token.front()) {
    case '#':
      if (NextToken(rest).find(kSmoothMarker) != std::string_view::npos) m_Reader.m_GroupsAreSmooth = 1;
      return true;
    case 'v':
      if (token.size() == 1) {
        ++m_NbVertices;
      } else if (token[1] == 'n') {
        ++m_NbNormals;
      } else if (token[1] == 't') {
        ++m_NbTextureCoords;
      } else if (token[1] != 'p') {
        return Fail("unknown record \"" + std::string(token) + "\"");
      }
      return true;
    case 'f': {
      ReadFaceCorners(rest, m_Corners);
      if (m_Corners.size() < 3) return Fail("a face needs three corners of one form");
      const long long triangles = static_cast<long long>(m_Corners.size()) - 2;
      m_NbTriangles += triangles;
      m_GroupTriangleCounts[m_CurrentGroup] += triangles;
      return true;
    }
    case 'g':
      m_CurrentGroup = FindOrCreateGroup(NextToken(rest), true);
      return true;
    case 'm':
      return CheckMaterials(rest);
    default:
      return true;
  }
}

bool VELPolyFileOBJdoubleParser::RunFirstPass() {
  m_CurrentGroup = FindOrCreateGroup(kDefaultGroup, true);
  std::string line;
  while (std::getline(m_File, line)) {
    ++m_LineNumber;
    if (!CountLine(line)) return false;
    if (m_NbVertices >= INT_MAX || m_NbNormals >= INT_MAX || m_NbTextureCoords >= INT_MAX || m_NbTriangles >= INT_MAX) {
      return Fail("more records than an int counts");
    }
  }
  if (m_File.bad()) return Fail("the file cannot be read");
  return true;
}

void VELPolyFileOBJdoubleParser::Allocate() {
  VELPolyFileOBJdouble& reader = m_Reader;
  reader.m_NbVertices = static_cast<int>(m_NbVertices);
  reader.m_NbNormals = static_cast<int>(m_NbNormals);
  reader.m_NbTextureCoords = static_cast<int>(m_NbTextureCoords);
  // Entry 0 of each array stays 0, so that number k of the file is entry k.
  if (m_NbVertices > 0) reader.m_Vertices.assign(3 * (static_cast<std::size_t>(m_NbVertices) + 1), 0.0);
  if (m_NbNormals > 0) reader.m_Normals.assign(3 * (static_cast<std::size_t>(m_NbNormals) + 1), 0.0);
  if (m_NbTextureCoords > 0) reader.m_TextureCoords.assign(2 * (static_cast<std::size_t>(m_NbTextureCoords) + 1), 0.0);
  reader.m_Triangles.reserve(static_cast<std::size_t>(m_NbTriangles));
  for (std::size_t g = 0; g < reader.m_Groups.size(); ++g) {
    reader.m_Groups[g].m_Triangles.reserve(static_cast<std::size_t>(m_GroupTriangleCounts[g]));
  }
}

bool VELPolyFileOBJdoubleParser::StoreFace(std::string_view iRest) {
  const CornerForm form = ReadFaceCorners(iRest, m_Corners);
  if (m_Corners.size() < 3) return Fail("a face needs three corners of one form");
  const bool hasTexture = form == CornerForm::eVertexTexture || form == CornerForm::eVertexTextureNormal;
  const bool hasNormal = form == CornerForm::eVertexNormal || form == CornerForm::eVertexTextureNormal;
  const auto inRange = [](int iNumber, int iCount) { return iNumber >= 1 && iNumber <= iCount; };
  for (const Corner& corner : m_Corners) {
    if (!inRange(corner.m_Vertex, m_Reader.m_NbVertices)) {
      return Fail("face corner names vertex " + std::to_string(corner.m_Vertex) + " of " +
                  std::to_string(m_Reader.m_NbVertices));
    }
    if (hasTexture && !inRange(corner.m_Texture, m_Reader.m_NbTextureCoords)) {
      return Fail("face corner names texture coordinate " + std::to_string(corner.m_Texture) + " of " +
                  std::to_string(m_Reader.m_NbTextureCoords));
    }
    if (hasNormal && !inRange(corner.m_Normal, m_Reader.m_NbNormals)) {
      return Fail("face corner names normal " + std::to_string(corner.m_Normal) + " of " +
                  std::to_string(m_Reader.m_NbNormals));
    }
  }
  std::vector<int>& group = m_Reader.m_Groups[m_CurrentGroup].m_Triangles;
  const auto setCorner = [](VELPolyFileOBJdouble::Triangle& ioTriangle, int iSlot, const Corner& iCorner) {
    ioTriangle.m_Vertices[iSlot] = iCorner.m_Vertex;
    ioTriangle.m_TextureCoords[iSlot] = iCorner.m_Texture;
    ioTriangle.m_Normals[iSlot] = iCorner.m_Normal;
  };
  // The fan: (first, previous, new) for every corner after the second.
  for (std::size_t k = 2; k < m_Corners.size(); ++k) {
    VELPolyFileOBJdouble::Triangle triangle;
    setCorner(triangle, 0, m_Corners[0]);
    setCorner(triangle, 1, m_Corners[k - 1]);
    setCorner(triangle, 2, m_Corners[k]);
    group.push_back(static_cast<int>(m_Reader.m_Triangles.size()));
    m_Reader.m_Triangles.push_back(triangle);
  }
  return true;
}

bool VELPolyFileOBJdoubleParser::StoreLine(std::string_view iLine) {
  std::string_view rest = iLine;
  const std::string_view token = NextToken(rest);
  if (token.empty()) return true;
  switch (token.front()) {
    case 'v': {
      double values[3] = {0.0, 0.0, 0.0};
      if (!HasRoomFor(token)) return Fail(kChangedFile);
      if (token.size() == 1) {
        if (ReadNumbers(rest, 3, values) != 3) return Fail("a vertex needs three numbers");
        if (m_Reader.m_RoundToFloat) {
          // A finite number beyond the float range would round to an infinity: refused, since
          // every coordinate read is finite.
          for (double& value : values) {
            if (std::fabs(value) > std::numeric_limits<float>::max()) {
              return Fail("a vertex coordinate beyond the single-precision range");
            }
            value = Poly::RoundToSinglePrecision(value);
          }
        }
        double* vertex = &m_Reader.m_Vertices[3 * static_cast<std::size_t>(m_NextVertex++)];
        for (int i = 0; i < 3; ++i) vertex[i] = values[i];
      } else if (token[1] == 'n') {
        if (ReadNumbers(rest, 3, values) != 3) return Fail("a normal needs three numbers");
        double* normal = &m_Reader.m_Normals[3 * static_cast<std::size_t>(m_NextNormal++)];
        for (int i = 0; i < 3; ++i) normal[i] = values[i];
      } else if (token[1] == 't') {
        if (ReadNumbers(rest, 2, values) < 1) return Fail("a texture coordinate needs a number");
        double* coords = &m_Reader.m_TextureCoords[2 * static_cast<std::size_t>(m_NextTextureCoord++)];
        coords[0] = values[0];
        coords[1] = values[1];
      }
      return true;
    }
    case 'f':
      return StoreFace(rest);
    case 'g':
      m_CurrentGroup = FindOrCreateGroup(NextToken(rest), false);
      return m_CurrentGroup >= 0 || Fail(kChangedFile);
    default:
      return true;
  }
}

bool VELPolyFileOBJdoubleParser::HasRoomFor(std::string_view iToken) const {
  if (iToken.size() == 1) return m_NextVertex <= m_Reader.m_NbVertices;
  if (iToken[1] == 'n') return m_NextNormal <= m_Reader.m_NbNormals;
  if (iToken[1] == 't') return m_NextTextureCoord <= m_Reader.m_NbTextureCoords;
  return true;
}

bool VELPolyFileOBJdoubleParser::RunSecondPass() {
  m_File.clear();
  m_File.seekg(0);
  if (!m_File) return Fail("the file cannot be read a second time (a pipe?)");
  m_LineNumber = 0;
  m_CurrentGroup = FindOrCreateGroup(kDefaultGroup, false);
  std::string line;
  while (std::getline(m_File, line)) {
    ++m_LineNumber;
    if (!StoreLine(line)) return false;
  }
  if (m_File.bad()) return Fail("the file cannot be read");
  // The file changed between the passes when the counts differ.
  if (m_NextVertex != m_Reader.m_NbVertices + 1 || m_NextNormal != m_Reader.m_NbNormals + 1 ||
      m_NextTextureCoord != m_Reader.m_NbTextureCoords + 1 ||
      static_cast<long long>(m_Reader.m_Triangles.size()) != m_NbTriangles) {
    return Fail(kChangedFile);
  }
  return true;
}

HRESULT VELPolyFileOBJdouble::Read(const VELUnicodeString& iPath, Poly::Precision iPrecision) {
  Deallocate();
  m_RoundToFloat = iPrecision == Poly::ePrecisionFloat ? 1 : 0;
  // Only a regular file is read: a FIFO would block the read (or the open) for good, a device
  // such as /dev/zero never ends, and a folder has no text.
  VELRegularFile file = VELOpenRegularFile(iPath);
  if (!file.IsOpen()) {
    VEL_LOG_ERROR("Cannot open the OBJ file \"" << iPath << "\": " << file.GetError());
    return E_FAIL;
  }
  m_FileName = iPath;
  VELPolyFileOBJdoubleParser parser(*this, file.GetStream());
  bool read = parser.RunFirstPass();
  if (read) {
    parser.Allocate();
    read = parser.RunSecondPass();
  }
  if (!read) {
    VEL_LOG_ERROR("Cannot read the OBJ file \"" << iPath << "\", " << parser.GetError());
    Deallocate();
    return E_FAIL;
  }
  BuildFaceIndexes();
  return S_OK;
}
