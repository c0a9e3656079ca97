// VELPolyFileOBJdouble, reading: a table of OBJ fixtures, materials files, the meshes built by
// FillMesh and Get, and the state left by a failed read.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "DumpTestSupport.h"
#include "VELPolyFileOBJdouble.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySubMesh.h"
#include "mesh/VELPolySurfaceVertexNNormalsLayer.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using Triple = std::array<int, 3>;

// Binary mode writes the text byte for byte, which the "\r\n" fixture depends on. An existing file
// is replaced, and the stream is flushed and closed when the function returns, so a reader may
// open the file right afterwards.
void WriteFile(const std::filesystem::path& iPath, const std::string& iText) {
  std::ofstream file(iPath, std::ios::binary);
  file << iText;
}

// A group holds zero-based indices into its reader's triangle list, while the triangles hold the
// vertex numbers of the file, counted from 1. iGroup must therefore come from iReader; the triples
// come out in the order of the group's list.
std::vector<Triple> VertexTriples(const VELPolyFileOBJdouble& iReader, const VELPolyFileOBJdouble::ObjGroup& iGroup) {
  std::vector<Triple> triples;
  for (int t : iGroup.m_Triangles) {
    const VELPolyFileOBJdouble::Triangle& triangle = iReader.GetTriangles()[static_cast<std::size_t>(t)];
    triples.push_back({triangle.m_Vertices[0], triangle.m_Vertices[1], triangle.m_Vertices[2]});
  }
  return triples;
}

const std::string kThreeVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
const std::string kFourVertices = kThreeVertices + "v 0 1 0\n";

struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* m_Name;
  std::string m_Text;
  bool m_Succeeds;
  int m_NbVertices = 0, m_NbNormals = 0, m_NbTextureCoords = 0;
  std::map<std::string, std::vector<Triple>> m_Groups;  // vertex numbers of each group's triangles
  std::string m_Error;                                   // part of the error line of a failed read
};

ReadCase Reads(const char* iName, std::string iText, int iVertices, int iNormals, int iTextures,
               std::map<std::string, std::vector<Triple>> iGroups) {
  return ReadCase{iName, std::move(iText), true, iVertices, iNormals, iTextures, std::move(iGroups), ""};
}

// The counts and groups stay at zero and empty because the test does not look at them for a
// failing case: it checks directly that the reader is empty.
ReadCase Fails(const char* iName, std::string iText, std::string iError) {
  return ReadCase{iName, std::move(iText), false, 0, 0, 0, {}, std::move(iError)};
}

// Each successful case lists "default", even with no triangle in it, since the reader makes that
// group for any file, the empty one included. The test compares the number of groups, so leaving
// it out would fail.
std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  cases.push_back(Reads("OneTriangle", kThreeVertices + "f 1 2 3\n", 3, 0, 0, {{"default", {{1, 2, 3}}}}));
  // A polygon is cut into a fan around its first corner: corners 1 2 3 4 give (1,2,3) and (1,3,4),
  // so n corners make n - 2 triangles.
  cases.push_back(Reads("QuadIsAFan", kFourVertices + "f 1 2 3 4\n", 4, 0, 0, {{"default", {{1, 2, 3}, {1, 3, 4}}}}));
  cases.push_back(Reads("PentagonIsAFan", kFourVertices + "v 0 2 0\nf 1 2 3 4 5\n", 5, 0, 0,
                        {{"default", {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}}}));
  // Naming a group again continues it instead of starting a second one: "top" takes the face after
  // its first line and the last face of the file, in that order, and there are three groups, not
  // four.
  cases.push_back(Reads("FacesBeforeTheFirstGroupAreDefault",
                        kFourVertices + "f 1 2 3\ng top\nf 1 3 4\ng bottom\nf 2 3 4\ng top\nf 4 3 1\n", 4, 0, 0,
                        {{"default", {{1, 2, 3}}}, {"top", {{1, 3, 4}, {4, 3, 1}}}, {"bottom", {{2, 3, 4}}}}));
  // A bare "g" goes back to the default group, so the face after it does not land in "side".
  cases.push_back(Reads("GroupWithoutNameIsDefault", kFourVertices + "g side\nf 1 2 3\ng\nf 1 3 4\n", 4, 0, 0,
                        {{"default", {{1, 3, 4}}}, {"side", {{1, 2, 3}}}}));
  cases.push_back(Reads("VertexNormalCorners", kThreeVertices + "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1//1 2//2 3//3\n", 3, 3, 0,
                        {{"default", {{1, 2, 3}}}}));
  cases.push_back(Reads("VertexTextureCorners", kThreeVertices + "vt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n", 3, 0, 3,
                        {{"default", {{1, 2, 3}}}}));
  cases.push_back(Reads("VertexTextureNormalCorners", kThreeVertices + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", 3, 1, 1,
                        {{"default", {{1, 2, 3}}}}));
  // "1/1/" is read like "1/1": the empty normal part is no error, and no normal is expected for
  // it.
  cases.push_back(Reads("TextureCornersWithTrailingSlash", kThreeVertices + "vt 0 0\nf 1/1/ 2/1/ 3/1/\n", 3, 0, 1,
                        {{"default", {{1, 2, 3}}}}));
  // The first corner fixes the form for the whole face. "4//1" does not fit the plain form of the
  // three corners before it, so the face ends there as one triangle instead of the two a quad
  // would give.
  cases.push_back(Reads("CornerOfAnotherFormEndsTheFace", kFourVertices + "vn 0 0 1\nf 1 2 3 4//1\n", 4, 1, 0,
                        {{"default", {{1, 2, 3}}}}));
  cases.push_back(Reads("TrailingCommentEndsTheFace", kFourVertices + "f 1 2 3 # and 4\n", 4, 0, 0, {{"default", {{1, 2, 3}}}}));
  cases.push_back(Reads("WindowsLineEnds", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", 3, 0, 0, {{"default", {{1, 2, 3}}}}));
  cases.push_back(Reads("IgnoredRecords", kThreeVertices + "vp 0.5\nusemtl steel\ns 1\no part\nl 1 2\n\n   \nf 1 2 3\n", 3, 0, 0,
                        {{"default", {{1, 2, 3}}}}));
  // The comment is more than 5000 characters long. If it were read in pieces, its tail could pass
  // for records: "vx" would fail the read and "g other" would add a group. The three vertices
  // after it show that reading resumes at the right line.
  cases.push_back(Reads("LongCommentIsOneLine", "# " + std::string(5000, 'x') + " f 1 2 3 v 1 2 3 vx g other\n" + kThreeVertices,
                        3, 0, 0, {{"default", {}}}));
  {
    // A face of 2001 corners: 1999 triangles of the fan, on a line of about 10 kB.
    std::string text;
    std::string face = "f";
    std::vector<Triple> fan;
    // From the third corner on, each one closes a triangle with corner 1 and the corner before it:
    // k = 3 gives (1,2,3) and k = 2001 gives (1,2000,2001).
    for (int k = 1; k <= 2001; ++k) {
      // append, not operator+: GCC 12 warns falsely (-Wrestrict) on the temporaries of "a" + b.
      text.append("v ").append(std::to_string(k)).append(" 0 0\n");
      face.append(" ").append(std::to_string(k));
      if (k >= 3) fan.push_back({1, k - 1, k});
    }
    cases.push_back(Reads("LongFaceLine", text + face + "\n", 2001, 0, 0, {{"default", fan}}));
  }
  cases.push_back(Reads("EmptyFile", "", 0, 0, 0, {{"default", {}}}));
  // A record that starts with "v" but is not known fails the read, although its face would be
  // valid; compare "vp", which is skipped in IgnoredRecords.
  cases.push_back(Fails("UnknownVertexRecord", kThreeVertices + "vx 1 2 3\nf 1 2 3\n", "unknown record \"vx\""));
  cases.push_back(Fails("VertexBeyondTheCount", kThreeVertices + "f 1 2 4\n", "vertex 4 of 3"));
  // Numbers start at 1, so 0 is out of range, and the negative numbers of the next case, which OBJ
  // allows as counts from the end, are refused with the same message.
  cases.push_back(Fails("VertexZero", kThreeVertices + "f 0 1 2\n", "vertex 0 of 3"));
  cases.push_back(Fails("RelativeVertex", kThreeVertices + "f -3 -2 -1\n", "vertex -3 of 3"));
  cases.push_back(Fails("TextureBeyondTheCount", kThreeVertices + "vt 0 0\nf 1/1 2/2 3/1\n", "texture coordinate 2 of 1"));
  cases.push_back(Fails("NormalBeyondTheCount", kThreeVertices + "vn 0 0 1\nf 1//1 2//1 3//9\n", "normal 9 of 1"));
  // Both the texture and the normal number point to nothing here; the message expected is the one
  // for the texture coordinate.
  cases.push_back(Fails("NumbersWithoutTheirLines", kThreeVertices + "f 1/1/1 2/1/1 3/1/1\n", "texture coordinate 1 of 0"));
  cases.push_back(Fails("FaceOfTwoCorners", kThreeVertices + "f 1 2\n", "three corners"));
  // A corner that cannot be read ends the face, so "a b c" leaves no corners and gives the same
  // error as a face of two.
  cases.push_back(Fails("FaceOfNoReadableCorner", kThreeVertices + "f a b c\n", "three corners"));
  cases.push_back(Fails("VertexOfTwoNumbers", "v 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", "line 1: a vertex needs three numbers"));
  // The number ends at the comma, so "0,5" must not pass as 0 followed by other values. For this
  // case and the next, just the line number in the message is checked.
  cases.push_back(Fails("DecimalComma", "v 0,5 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", "line 1:"));
  cases.push_back(Fails("NotANumber", "v nan 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", "line 1:"));
  cases.push_back(Fails("NormalOfTwoNumbers", kThreeVertices + "vn 0 1\nf 1 2 3\n", "line 4: a normal needs three numbers"));
  return cases;
}

// TEST_P and plain TEST share the name ObjRead in this file. They can, because the "Table" prefix
// of the instantiation makes the parameterized suite "Table/ObjRead"; under one identical suite
// name, GoogleTest would reject the two different fixture classes.
class ObjRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ObjRead, FixtureGivesItsGroupsOrFailsWithALine) {
  const ReadCase& c = GetParam();
  dumptest::ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "fixture.obj";
  WriteFile(path, c.m_Text);
  VELPolyFileOBJdouble reader;
  // Has to exist before Read is called, as both branches below judge the lines written during that
  // call.
  VELRPLOutputCapture capture;
  const HRESULT result = reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble);
  if (!c.m_Succeeds) {
    EXPECT_EQ(result, E_FAIL);
    // Two parts are checked: the reason particular to the case and the general line that names the
    // failed operation, marked as an error.
    EXPECT_NE(capture.GetText().find(c.m_Error), std::string::npos) << capture.GetText();
    EXPECT_NE(capture.GetText().find("[E] Cannot read the OBJ file"), std::string::npos) << capture.GetText();
    // A failed read leaves no partial data. In FaceOfTwoCorners, for example, three valid vertices
    // come before the error and the count must still be 0.
    EXPECT_EQ(reader.GetNbGroups(), 0);
    EXPECT_EQ(reader.GetNbTriangles(), 0);
    EXPECT_EQ(reader.GetNbVertices(), 0);
    EXPECT_TRUE(reader.GetFileName().IsEmpty());
    return;
  }
  ASSERT_EQ(result, S_OK) << capture.GetText();
  // A successful read prints nothing, so skipped records and faces cut short bring no warning
  // either.
  EXPECT_TRUE(capture.GetText().empty()) << capture.GetText();
  EXPECT_EQ(reader.GetNbVertices(), c.m_NbVertices);
  EXPECT_EQ(reader.GetNbNormals(), c.m_NbNormals);
  EXPECT_EQ(reader.GetNbTextureCoords(), c.m_NbTextureCoords);
  EXPECT_EQ(reader.GetFileName(), VELUnicodeString(path));
  // Comparing the number first means a group the fixture does not expect is noticed, which the
  // lookup by name below would miss. It also ensures at least one group for the index used at the
  // end.
  ASSERT_EQ(reader.GetNbGroups(), static_cast<int>(c.m_Groups.size()));
  int triangles = 0;
  for (const auto& [name, expected] : c.m_Groups) {
    const VELPolyFileOBJdouble::ObjGroup* group = reader.FindGroup(VELUnicodeString(name));
    ASSERT_TRUE(group) << name;
    EXPECT_EQ(VertexTriples(reader, *group), expected) << name;
    triangles += static_cast<int>(expected.size());
  }
  // Together with the group checks this shows that each triangle is in a group: one left outside
  // would make the reader's total larger than the sum.
  EXPECT_EQ(reader.GetNbTriangles(), triangles);
  EXPECT_EQ(reader.GetGroup(reader.GetNbGroups() - 1)->m_Name, VELUnicodeString("default")) << "created first, listed last";
}

INSTANTIATE_TEST_SUITE_P(Table, ObjRead, testing::ValuesIn(ReadCases()),
                         [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.m_Name); });

TEST(ObjRead, CornerNumbersAreKeptPerForm) {
  dumptest::ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "corners.obj";
  // Each face pairs the corners with the numbers in another order, so a swap of texture and
  // normal, or of two corners, changes the expected triples.
  WriteFile(path, kThreeVertices + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
                                   "f 1//3 2//2 3//1\nf 1/3 2/2 3/1\nf 1/1/2 2/2/3 3/3/1\n");
  VELPolyFileOBJdouble reader;
  ASSERT_EQ(reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble), S_OK);
  const std::vector<VELPolyFileOBJdouble::Triangle>& t = reader.GetTriangles();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ((Triple{t[0].m_Normals[0], t[0].m_Normals[1], t[0].m_Normals[2]}), (Triple{3, 2, 1}));
  // 0 marks a number the corner's form does not have; it cannot be mistaken for a real one, as the
  // file's numbers start at 1.
  EXPECT_EQ((Triple{t[0].m_TextureCoords[0], t[0].m_TextureCoords[1], t[0].m_TextureCoords[2]}), (Triple{0, 0, 0}));
  EXPECT_EQ((Triple{t[1].m_TextureCoords[0], t[1].m_TextureCoords[1], t[1].m_TextureCoords[2]}), (Triple{3, 2, 1}));
  EXPECT_EQ((Triple{t[1].m_Normals[0], t[1].m_Normals[1], t[1].m_Normals[2]}), (Triple{0, 0, 0}));
  EXPECT_EQ((Triple{t[2].m_TextureCoords[0], t[2].m_TextureCoords[1], t[2].m_TextureCoords[2]}), (Triple{1, 2, 3}));
  EXPECT_EQ((Triple{t[2].m_Normals[0], t[2].m_Normals[1], t[2].m_Normals[2]}), (Triple{2, 3, 1}));
  EXPECT_TRUE(reader.HasNormals());
  // Vertex 1 is paired with normal 3 in the first face and normal 2 in the third, and with texture
  // coordinates 3 and 1, yet both answers are true. They do not depend on the pairing in the
  // faces; here there are three vertices, three normals and three texture coordinates.
  EXPECT_TRUE(reader.HasUniqueNormals());
  EXPECT_TRUE(reader.HasUniqueTextureCoord());
}

TEST(ObjRead, NumbersIgnoreFurtherValuesAndPrecisionZeroRoundsVertices) {
  dumptest::ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "numbers.obj";
  // The first vertex line has six numbers, of which the first three are the position. It also
  // covers a leading plus sign, an exponent and a negative integer.
  WriteFile(path, "v 0.1 +2.5e-3 -7 0.2 0.3 0.4\nv 1 0 0\nv 1 1 0\nvt 0.25\nvt 0.5 0.75 0.125\nvn 0.1 0.2 0.3\nf 1 2 3\n");
  VELPolyFileOBJdouble exact, rounded;
  ASSERT_EQ(exact.Read(VELUnicodeString(path), Poly::ePrecisionDouble), S_OK);
  ASSERT_EQ(rounded.Read(VELUnicodeString(path), Poly::ePrecisionFloat), S_OK);
  // Entry 0 of the coordinate arrays is a filler, so vertex n starts at index 3n and vertex 1 is
  // at 3, 4 and 5. The texture array checked below shows the same layout with two values per
  // entry: its first two zeros belong to no "vt" line.
  EXPECT_EQ(exact.GetVertices()[3], 0.1);
  EXPECT_EQ(exact.GetVertices()[4], 2.5e-3);
  EXPECT_EQ(exact.GetVertices()[5], -7.0);
  // The value is rounded to float and stored as double again; 0.1f widened to double differs from
  // 0.1, so the comparison tells the two precisions apart.
  EXPECT_EQ(rounded.GetVertices()[3], static_cast<double>(0.1f));
  EXPECT_EQ(rounded.GetVertices()[4], static_cast<double>(2.5e-3f));
  EXPECT_EQ(rounded.GetNormals()[3], 0.1) << "normals keep double precision";
  // "vt u" has v = 0, as OBJ defines it; a third value is ignored.
  EXPECT_EQ(exact.GetTextureCoords(), (std::vector<double>{0, 0, 0.25, 0, 0.5, 0.75}));
  // One normal for three vertices, in contrast to the three for three in
  // CornerNumbersAreKeptPerForm.
  EXPECT_FALSE(exact.HasUniqueNormals());
}

TEST(ObjRead, SmoothGroupsNumberFacesByGroupElseByTriangle) {
  dumptest::ScratchFolder folder;
  const std::string body = kFourVertices + "f 1 2 3\ng a\nf 1 3 4\ng b\nf 2 3 4\nf 4 3 2\n";
  WriteFile(folder.Path() / "smooth.obj", "# OBJ_groups_are_smooth\n" + body);
  // Without the space, "#OBJ_groups_are_smooth" is a single word and does not switch the mode on,
  // so both files must differ in their face numbers while their triangles are the same.
  WriteFile(folder.Path() / "plain.obj", "#OBJ_groups_are_smooth is not the first word after the token\n" + body);
  VELPolyFileOBJdouble smooth, plain;
  ASSERT_EQ(smooth.Read(VELUnicodeString(folder.Path() / "smooth.obj"), Poly::ePrecisionDouble), S_OK);
  ASSERT_EQ(plain.Read(VELUnicodeString(folder.Path() / "plain.obj"), Poly::ePrecisionDouble), S_OK);
  EXPECT_TRUE(smooth.AreGroupsSmooth());
  EXPECT_FALSE(plain.AreGroupsSmooth());
  std::vector<int> smoothFaces, plainFaces;
  for (const auto& t : smooth.GetTriangles()) smoothFaces.push_back(t.m_Face);
  for (const auto& t : plain.GetTriangles()) plainFaces.push_back(t.m_Face);
  // Groups listed b, a, default: b is face 1, a face 2, default face 3.
  EXPECT_EQ(smoothFaces, (std::vector<int>{3, 2, 1, 1}));
  // Without the smooth mark each triangle is its own face, numbered from 1 in file order, whatever
  // its group.
  EXPECT_EQ(plainFaces, (std::vector<int>{1, 2, 3, 4}));
  // Groups are listed from the newest to the oldest, so "b", opened last, is at index 0. Valid
  // indices here are 0 to 2, and 3 gives null rather than an error.
  EXPECT_EQ(smooth.GetGroup(0)->m_Name, VELUnicodeString("b"));
  EXPECT_EQ(smooth.GetGroup(3), nullptr);
}

struct MaterialsCase {
  const char* m_Name;
  // Written as the first line of the OBJ file, before the vertices.
  const char* m_Line;
  bool m_MakeFileBeside;
  // Makes a folder called steel.mtl in the place of the file. No row sets both flags, since the
  // two would need the same path.
  bool m_MakeFolderBeside;
  bool m_Succeeds;
};

class ObjMaterials : public testing::TestWithParam<MaterialsCase> {};

TEST_P(ObjMaterials, TheFileIsLookedUpBesideTheObjFile) {
  const MaterialsCase& c = GetParam();
  dumptest::ScratchFolder folder;
  std::filesystem::create_directory(folder.Path() / "models");
  if (c.m_MakeFileBeside) WriteFile(folder.Path() / "models" / "steel.mtl", "newmtl steel\n");
  if (c.m_MakeFolderBeside) std::filesystem::create_directory(folder.Path() / "models" / "steel.mtl");
  // A materials file in the working folder must not be taken for one beside the OBJ file.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is set back directly after Read and
  // before the checks; otherwise later tests would resolve relative paths in this scratch folder.
  std::filesystem::current_path(folder.Path());
  WriteFile(folder.Path() / "steel.mtl", "newmtl steel\n");
  const std::filesystem::path path = folder.Path() / "models" / "part.obj";
  WriteFile(path, std::string(c.m_Line) + "\n" + kThreeVertices + "usemtl steel\nf 1 2 3\n");
  VELPolyFileOBJdouble reader;
  VELRPLOutputCapture capture;
  const HRESULT result = reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble);
  std::filesystem::current_path(previous);
  EXPECT_EQ(result, c.m_Succeeds ? S_OK : E_FAIL) << capture.GetText();
  EXPECT_EQ(reader.GetNbTriangles(), c.m_Succeeds ? 1 : 0);
}

// In OnlyTheFirstWordCounts there is no other.mtl, so the read could not succeed if the second
// word were looked up too. NoName fails although steel.mtl is present: a bare "mtllib" is an
// error, not an empty request.
INSTANTIATE_TEST_SUITE_P(Table, ObjMaterials,
                         testing::Values(MaterialsCase{"PresentBeside", "mtllib steel.mtl", true, false, true},
                                         MaterialsCase{"OnlyInTheWorkingFolder", "mtllib steel.mtl", false, false, false},
                                         MaterialsCase{"AFolderOfThatName", "mtllib steel.mtl", false, true, false},
                                         MaterialsCase{"NoName", "mtllib", true, false, false},
                                         MaterialsCase{"OnlyTheFirstWordCounts", "mtllib steel.mtl other.mtl", true, false, true}),
                         [](const testing::TestParamInfo<MaterialsCase>& i) { return std::string(i.param.m_Name); });

TEST(ObjMaterials, BackslashEndsTheFolderToo) {
  // The OBJ file's path "<folder>/sub\part.obj": its folder is everything up to the backslash.
  dumptest::ScratchFolder folder;
  // On POSIX a backslash is an ordinary character of a file name, so this is one file directly in
  // the scratch folder, not a file in a folder "sub".
  const std::filesystem::path path = folder.Path() / "sub\\part.obj";
  WriteFile(path, "mtllib steel.mtl\n" + kThreeVertices + "f 1 2 3\n");
  VELPolyFileOBJdouble reader;
  VELRPLOutputCapture capture;
  EXPECT_EQ(reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble), E_FAIL);
  // The materials name is appended to the text up to and including the backslash, so the file
  // sought is "sub\steel.mtl". The first read failed because that file was absent, and the same
  // reader then succeeds, so a failure does not block later use.
  WriteFile(folder.Path() / "sub\\steel.mtl", "newmtl steel\n");
  EXPECT_EQ(reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble), S_OK);
}

TEST(ObjRead, AFailedReadEmptiesAReaderThatHeldAFile) {
  dumptest::ScratchFolder folder;
  WriteFile(folder.Path() / "good.obj", kThreeVertices + "f 1 2 3\n");
  VELPolyFileOBJdouble reader;
  ASSERT_EQ(reader.Read(VELUnicodeString(folder.Path() / "good.obj"), Poly::ePrecisionDouble), S_OK);
  VELRPLOutputCapture capture;
  // The open fails before any record is read, yet the data of good.obj must be gone. Otherwise a
  // caller who overlooked the result would go on with the earlier file.
  EXPECT_EQ(reader.Read(VELUnicodeString(folder.Path() / "missing.obj"), Poly::ePrecisionDouble), E_FAIL);
  EXPECT_NE(capture.GetText().find("Cannot open the OBJ file"), std::string::npos);
  EXPECT_EQ(reader.GetNbTriangles(), 0);
  EXPECT_EQ(reader.GetNbGroups(), 0);
  EXPECT_TRUE(reader.GetVertices().empty());
  EXPECT_EQ(reader.Read(VELUnicodeString(folder.Path()), Poly::ePrecisionDouble), E_FAIL) << "a folder is no OBJ file";
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  // An empty reader is no error for Get, which succeeds and adds nothing. FillMeshFromDefaultGroup
  // answers S_FALSE instead, because after the failed read there is not even a default group.
  EXPECT_EQ(reader.Get(mesh.Get(), nullptr), S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 0);
  EXPECT_EQ(reader.FillMeshFromDefaultGroup(*mesh, false), S_FALSE);
}

/// Paths that name no regular file: each is refused when it is opened, with the reader's line,
/// and the read returns (a FIFO without writer used to block it for good).
struct NotARegularFileCase {
  const char* m_Name;
  // An empty path returned from here means the object cannot be made on this system, and the test
  // is skipped.
  std::function<std::filesystem::path(const std::filesystem::path&)> m_Make;  // from a scratch folder
  // The text expected right after the quoted path and the colon in the error line.
  const char* m_Reason;
};

class ObjReadRefuses : public testing::TestWithParam<NotARegularFileCase> {};

TEST_P(ObjReadRefuses, WhatIsNotARegularFileWithoutWaiting) {
  const NotARegularFileCase& c = GetParam();
  dumptest::ScratchFolder folder;
  const std::filesystem::path path = c.m_Make(folder.Path());
  // Comes before the read, as an empty path would otherwise be tested as if it were a missing
  // file.
  if (path.empty()) GTEST_SKIP() << "no such device here";
  VELPolyFileOBJdouble reader;
  VELRPLOutputCapture capture;
  EXPECT_EQ(reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble), E_FAIL);
  EXPECT_NE(capture.GetText().find("[E] Cannot open the OBJ file \"" + path.string() + "\": " + c.m_Reason),
            std::string::npos)
      << capture.GetText();
  EXPECT_EQ(reader.GetNbGroups(), 0);
  EXPECT_TRUE(reader.GetFileName().IsEmpty());
}

// mkfifo creates the entry without opening it, so this does not wait. With no process holding the
// write end, a plain blocking open for reading would wait for a writer, which is the situation the
// case needs.
std::filesystem::path MakeFifo(const std::filesystem::path& iFolder) {
  const std::filesystem::path path = iFolder / "pipe.obj";
  return mkfifo(path.c_str(), 0600) == 0 ? path : std::filesystem::path();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObjReadRefuses,
    testing::Values(
        NotARegularFileCase{"FifoWithoutWriter", MakeFifo, "not a regular file"},
        NotARegularFileCase{"Folder", [](const std::filesystem::path& iFolder) { return iFolder; }, "a folder"},
        NotARegularFileCase{"EndlessDevice",
                            [](const std::filesystem::path&) {
                              // /dev/zero opens at once and gives bytes without end, so a reader
                              // that loaded its input up to the end of the file would not finish.
                              return std::filesystem::exists("/dev/zero") ? std::filesystem::path("/dev/zero")
                                                                          : std::filesystem::path();
                            },
                            "not a regular file"},
        NotARegularFileCase{"Missing", [](const std::filesystem::path& iFolder) { return iFolder / "missing.obj"; },
                            "No such file"}),
    [](const testing::TestParamInfo<NotARegularFileCase>& i) { return std::string(i.param.m_Name); });

// The materials file needs the same check as the OBJ file, since its name comes from the OBJ text.
// The message has to give the line of the "mtllib" record as well as the reason.
TEST(ObjMaterials, AFifoOfThatNameIsRefusedWithoutWaiting) {
  dumptest::ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder.Path() / "steel.mtl").c_str(), 0600), 0);
  const std::filesystem::path path = folder.Path() / "part.obj";
  WriteFile(path, "mtllib steel.mtl\n" + kThreeVertices + "f 1 2 3\n");
  VELPolyFileOBJdouble reader;
  VELRPLOutputCapture capture;
  EXPECT_EQ(reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble), E_FAIL);
  EXPECT_NE(capture.GetText().find("line 1: materials file"), std::string::npos) << capture.GetText();
  EXPECT_NE(capture.GetText().find("not a regular file"), std::string::npos) << capture.GetText();
}

/// Vertex coordinates read in single precision: within the float range they are rounded, beyond
/// it (though finite in double) they are refused with the line, since rounding would give an
/// infinity; double precision keeps them all.
struct SinglePrecisionCase {
  const char* m_Name;
  // Kept as text so that the digits reach the file unchanged, without a conversion to double and
  // back.
  const char* m_Coordinate;
  bool m_ReadInSinglePrecision;
};

class ObjReadSinglePrecision : public testing::TestWithParam<SinglePrecisionCase> {};

TEST_P(ObjReadSinglePrecision, RefusesCoordinatesBeyondTheFloatRange) {
  const SinglePrecisionCase& c = GetParam();
  dumptest::ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "range.obj";
  WriteFile(path, "v 0 0 0\nv 1 0 0\nv 1 " + std::string(c.m_Coordinate) + " 0\nf 1 2 3\n");
  VELPolyFileOBJdouble single, exact;
  VELRPLOutputCapture capture;
  // Reading in double precision first shows that the number itself is valid, so a refusal below
  // can come just from the narrowing to float.
  ASSERT_EQ(exact.Read(VELUnicodeString(path), Poly::ePrecisionDouble), S_OK) << "finite in double precision";
  const HRESULT result = single.Read(VELUnicodeString(path), Poly::ePrecisionFloat);
  if (!c.m_ReadInSinglePrecision) {
    EXPECT_EQ(result, E_FAIL);
    EXPECT_NE(capture.GetText().find("line 3: a vertex coordinate beyond the single-precision range"), std::string::npos)
        << capture.GetText();
    EXPECT_EQ(single.GetNbVertices(), 0);
    return;
  }
  ASSERT_EQ(result, S_OK) << capture.GetText();
  // isfinite would expose a coordinate rounded to infinity. 1e-60 passes: it becomes 0 in single
  // precision, which loses the value but stays finite.
  for (double value : single.GetVertices()) EXPECT_TRUE(std::isfinite(value)) << value;
  EXPECT_EQ(single.GetVertices()[10], static_cast<double>(static_cast<float>(exact.GetVertices()[10])));
}

// The largest float is about 3.4028235e38. 3.40283e38 lies far enough above it that conversion to
// float would give infinity rather than round down, which makes it a close case on the refused
// side.
INSTANTIATE_TEST_SUITE_P(Table, ObjReadSinglePrecision,
                         testing::Values(SinglePrecisionCase{"LargestFloat", "3.4028234663852886e38", true},
                                         SinglePrecisionCase{"LowestFloat", "-3.4028234663852886e38", true},
                                         SinglePrecisionCase{"SmallerThanTheSmallestFloat", "1e-60", true},
                                         SinglePrecisionCase{"JustBeyondTheLargestFloat", "3.40283e38", false},
                                         SinglePrecisionCase{"FarBeyond", "1e300", false},
                                         SinglePrecisionCase{"FarBelow", "-1e39", false}),
                         [](const testing::TestParamInfo<SinglePrecisionCase>& i) { return std::string(i.param.m_Name); });

TEST(ObjRead, CopiesAreDeepAndMovesEmptyTheSource) {
  dumptest::ScratchFolder folder;
  WriteFile(folder.Path() / "a.obj", kFourVertices + "g a\nf 1 2 3 4\n");
  WriteFile(folder.Path() / "b.obj", kThreeVertices + "f 1 2 3\n");
  VELPolyFileOBJdouble reader;
  ASSERT_EQ(reader.Read(VELUnicodeString(folder.Path() / "a.obj"), Poly::ePrecisionDouble), S_OK);
  // Copied while the reader holds a.obj with its two triangles. The reader then takes b.obj with
  // one, so a copy that shared its data would show 1 below.
  VELPolyFileOBJdouble copy(reader);
  ASSERT_EQ(reader.Read(VELUnicodeString(folder.Path() / "b.obj"), Poly::ePrecisionDouble), S_OK);
  EXPECT_EQ(copy.GetNbTriangles(), 2);
  ASSERT_TRUE(copy.FindGroup("a"));
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  EXPECT_EQ(copy.FillMesh(copy.FindGroup("a"), *mesh, false), S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  // A group is accepted by the reader it belongs to, not by its name or content. Its triangle
  // indices refer to that reader's list and would pick unrelated triangles, or none, from another.
  EXPECT_EQ(reader.FillMesh(copy.FindGroup("a"), *mesh, false), E_INVALIDARG) << "a group of another reader";
  VELPolyFileOBJdouble moved(std::move(copy));
  EXPECT_EQ(moved.GetNbTriangles(), 2);
  // The source of a move is left empty but usable: its counts are 0, and it is assigned to next.
  EXPECT_EQ(copy.GetNbTriangles(), 0);
  EXPECT_EQ(copy.GetNbGroups(), 0);
  copy = moved;
  EXPECT_EQ(copy.GetNbTriangles(), 2);
  // The source is the object itself, so an assignment that cleared the target before copying would
  // leave 0 triangles.
  copy = static_cast<const VELPolyFileOBJdouble&>(copy);
  EXPECT_EQ(copy.GetNbTriangles(), 2) << "self-assignment keeps the data";
}

// FillMesh and Get.

class ObjMeshes : public testing::Test {
protected:
  // An ASSERT that fails in SetUp keeps the test body from running, so the tests below can rely on
  // a filled reader and on the group "pair".
  void SetUp() override {
    // Two triangles sharing vertices 1 and 3 with different normals there.
    WriteFile(m_Folder.Path() / "shared.obj", kFourVertices +
                                                  "vn 0 0 1\nvn 0 0 -1\nvt 0.5 0.25\n"
                                                  "g pair\nf 1/1/1 2/1/1 3/1/1\nf 1/1/2 3/1/2 4/1/2\n");
    ASSERT_EQ(m_Reader.Read(VELUnicodeString(m_Folder.Path() / "shared.obj"), Poly::ePrecisionDouble), S_OK);
  }
  // Injected failures are registered by name outside the fixture. Clearing them here, which also
  // happens after a test that stopped early, keeps one that was not used up from hitting a later
  // test.
  void TearDown() override { vel::testing::ClearFailures(); }

  dumptest::ScratchFolder m_Folder;
  VELPolyFileOBJdouble m_Reader;
};

TEST_F(ObjMeshes, SplitMakesOneVertexPerCornerTripleElseOnePerFileVertex) {
  rpl::SharedPtr<VELPolyMeshImpl> joined = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true);
  rpl::SharedPtr<VELPolyMeshImpl> split = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true);
  ASSERT_EQ(m_Reader.FillMesh(m_Reader.FindGroup("pair"), *joined, false), S_OK);
  ASSERT_EQ(m_Reader.FillMesh(m_Reader.FindGroup("pair"), *split, true), S_OK);
  EXPECT_EQ(joined->GetNbVertices(), 4);
  // The six corners 1/1/1, 2/1/1, 3/1/1, 1/1/2, 3/1/2 and 4/1/2 are all different, so splitting
  // gives six vertices. Joined, vertices 1 and 3 are shared and the four of the file remain.
  EXPECT_EQ(split->GetNbVertices(), 6);
  EXPECT_EQ(joined->GetNbTriangles(), 2);
  EXPECT_EQ(split->GetNbTriangles(), 2);
  VELMathVector normal;
  ASSERT_EQ(joined->GetVertexNormal(1, normal), S_OK);
  EXPECT_EQ(normal, VELMathVector(0, 0, 1)) << "the first corner met gives the normal";
  int corners[3];
  split->GetTriangle(2, corners);
  // Corner 0 of the second triangle is 1/1/2. Split, it has a vertex of its own with normal 2,
  // pointing down, which the joined mesh lost to the first corner.
  ASSERT_EQ(split->GetVertexNormal(corners[0], normal), S_OK);
  EXPECT_EQ(normal, VELMathVector(0, 0, -1));
  VELMathPoint position;
  // Corner 2 is 4/1/2, so its position is that of the file's vertex 4.
  split->GetVertexPosition(corners[2], position);
  EXPECT_EQ(position, VELMathPoint(0, 1, 0));
  // The texture layer the reader added, and its coordinate.
  ASSERT_EQ(joined->GetNbTextureCoordLayers(), 1);
  EXPECT_EQ(joined->GetTextureCoordLayerName(0), "DEFAULT_TC_SET");
  double coords[3];
  ASSERT_EQ(joined->GetVertexTextureCoord(0, 2, coords), S_OK);
  EXPECT_EQ(coords[0], 0.5);
  EXPECT_EQ(coords[1], 0.25);
}

TEST_F(ObjMeshes, FillingANonEmptyMeshUsesTheIdsItHandsOut) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  // A layer with three components, while the file's texture coordinates have two: the reader has
  // to fill the third itself.
  mesh->AddVertexTextureCoordLayer("uvw", 3);
  int id = 0;
  mesh->AddVertex(VELMathPoint(9, 9, 9), id);
  mesh->AddVertex(VELMathPoint(8, 8, 8), id);
  // One vertex is left but two ids have been given out, so an id worked out from the vertex count
  // would be 2, whereas the mesh gives 3 next. Triangles come out right just when they use the id
  // that each AddVertex returns.
  mesh->RemoveVertex(2);
  ASSERT_EQ(m_Reader.FillMesh(m_Reader.FindGroup("pair"), *mesh, false), S_OK);
  EXPECT_EQ(mesh->GetNbTextureCoordLayers(), 1) << "the mesh's own layer is used";
  int corners[3];
  ASSERT_EQ(mesh->GetTriangle(mesh->GetNextTriangle(0), corners), S_OK);
  VELMathPoint position;
  mesh->GetVertexPosition(corners[1], position);
  EXPECT_EQ(position, VELMathPoint(1, 0, 0));
  EXPECT_EQ(corners[0], 3) << "ids 1 and 2 were handed out before";
  // The start values of -1 make the later check for 0 show that the third component was written
  // and not merely left alone.
  double coords[3] = {-1, -1, -1};
  ASSERT_EQ(mesh->GetVertexTextureCoord(0, corners[0], coords), S_OK);
  EXPECT_EQ(coords[2], 0.0);
  // Get likewise.
  rpl::SharedPtr<VELPolyMeshImpl> other = VELPolyMeshImpl::New();
  other->AddVertex(VELMathPoint(7, 7, 7), id);
  ASSERT_EQ(m_Reader.Get(other.Get(), nullptr), S_OK);
  ASSERT_EQ(other->GetTriangle(other->GetNextTriangle(0), corners), S_OK);
  // Id 1 is taken by the vertex added before, so the file's vertices 1, 2 and 3 become 2, 3 and 4.
  EXPECT_EQ((Triple{corners[0], corners[1], corners[2]}), (Triple{2, 3, 4}));
}

TEST_F(ObjMeshes, NothingToFillIsSFalse) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  // A null group is treated as nothing to do, and it returns before the mesh is touched: unlike
  // the default group below, it does not even add a texture layer.
  EXPECT_EQ(m_Reader.FillMesh(nullptr, *mesh, false), S_FALSE);
  EXPECT_EQ(mesh->GetNbTextureCoordLayers(), 0);
  // "default" holds no triangle here: the texture layer is added, nothing else.
  EXPECT_EQ(m_Reader.FillMeshFromDefaultGroup(*mesh, false), S_FALSE);
  EXPECT_EQ(mesh->GetNbTextureCoordLayers(), 1);
  EXPECT_EQ(mesh->GetNbVertices(), 0);
}

TEST_F(ObjMeshes, AFailingAdditionStopsAndIsReturned) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  vel::testing::InjectFailures("VELPolyMeshImpl::AddTriangle", 1);
  EXPECT_EQ(m_Reader.FillMesh(m_Reader.FindGroup("pair"), *mesh, false), E_OUTOFMEMORY);
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
  // A triangle's vertices are added before the triangle itself, and what was added is not taken
  // back on failure. The caller is left with a mesh of three vertices and no triangle.
  EXPECT_EQ(mesh->GetNbVertices(), 3) << "it stopped at the first triangle";
  rpl::SharedPtr<VELPolyMeshImpl> target = VELPolyMeshImpl::New();
  vel::testing::InjectFailures("VELPolyMeshImpl::AddTriangle", 1);
  // Get passes the mesh's error code on unchanged, as FillMesh does, so a caller can tell a lack
  // of memory from a mesh that refuses changes (E_NOTIMPL below).
  EXPECT_EQ(m_Reader.Get(target.Get(), nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(target->GetNbTriangles(), 0);
  // A read-only mesh refuses every vertex.
  rpl::SharedPtr<VELPolySubMesh> view = VELPolySubMesh::New(*mesh);
  EXPECT_EQ(m_Reader.Get(view.Get(), nullptr), E_NOTIMPL);
  EXPECT_EQ(m_Reader.FillMesh(m_Reader.FindGroup("pair"), *view, true), E_NOTIMPL);
  // A null mesh is an error, in contrast to the null group of FillMesh, which gives S_FALSE.
  EXPECT_EQ(m_Reader.Get(nullptr, nullptr), E_FAIL);
}

TEST_F(ObjMeshes, GetSetsCornerNormalsUnderFaceNumbers) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true);
  rpl::SharedPtr<VELPolySurfaceVertexNNormalsLayer> normals = VELPolySurfaceVertexNNormalsLayer::New();
  ASSERT_EQ(m_Reader.Get(mesh.Get(), normals.Get()), S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  // Vertex 1 is in both triangles (faces 1 and 2, not smooth), with normals up then down.
  EXPECT_EQ(normals->GetNbNormals(1), 2);
  VELMathVector normal;
  ASSERT_EQ(normals->Get(1, 2, normal), S_OK);
  EXPECT_EQ(normal, VELMathVector(0, 0, -1));
  // There is no face 7. With a single normal at the vertex the face number is not needed to
  // choose, so the lookup still succeeds.
  ASSERT_EQ(normals->Get(2, 7, normal), S_OK) << "vertex 2 has one normal, for any face";
  EXPECT_EQ(normal, VELMathVector(0, 0, 1));
  EXPECT_EQ(mesh->GetVertexNormal(1, normal), E_FAIL) << "with an N-normals layer, no vertex normals";
}

TEST(ObjRead, GetTakesNormalsAndTexturesOnlyWhenThereIsOnePerVertex) {
  dumptest::ScratchFolder folder;
  // The face gives vertex numbers alone, so normals can be matched just by position in the file:
  // normal n goes to vertex n. Three normals for three vertices allow this, two texture
  // coordinates do not.
  WriteFile(folder.Path() / "unique.obj", kThreeVertices + "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nvt 0 0\nvt 1 0\nf 1 2 3\n");
  VELPolyFileOBJdouble reader;
  ASSERT_EQ(reader.Read(VELUnicodeString(folder.Path() / "unique.obj"), Poly::ePrecisionDouble), S_OK);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true);
  ASSERT_EQ(reader.Get(mesh.Get(), nullptr), S_OK);
  VELMathVector normal;
  ASSERT_EQ(mesh->GetVertexNormal(3, normal), S_OK);
  EXPECT_EQ(normal, VELMathVector(0, 0, 1));
  double coords[3];
  // The mesh is made ready for texture coordinates, yet the read of vertex 1 fails: with unequal
  // counts Get leaves the coordinates unset instead of filling the first two vertices.
  EXPECT_EQ(mesh->GetVertexTextureCoord(0, 1, coords), E_FAIL) << "two texture coordinates for three vertices";
}

}  // namespace
