// VELPolyFileOBJdouble, writing: the text of each form, groups by face identifier, normals and
// texture coordinates, bodies, failures, number formatting, and write-read round trips.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <iostream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DumpTestSupport.h"
#include "VELPolyFileOBJdouble.h"
#include "body/VELPolyBody.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySurfaceVertexNNormalsLayer.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

// Opens in binary mode so the comparisons see the exact bytes of the file, line ends included. A
// file that cannot be opened gives an empty string, so a test for a missing file has to ask the
// file system instead.
std::string ReadFile(const std::filesystem::path& iPath) {
  std::ifstream file(iPath, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

/// "%.20f" of a value in the C locale, the reference of the writer's numbers.
std::string Printf20(double iValue) {
  // The longest finite double takes 309 digits before the point, plus a sign, the point, 20
  // decimals and the closing null: 332 characters, so 400 never cuts a number short.
  char text[400];
  std::snprintf(text, sizeof(text), "%.20f", iValue);
  return text;
}

// The result ends with a newline, ready to be joined into a whole expected file. LinesStartingWith
// returns lines without it, so comparisons between the two have to add or cut that last character.
std::string VertexLine(double iX, double iY, double iZ) {
  return "v " + Printf20(iX) + " " + Printf20(iY) + " " + Printf20(iZ) + "\n";
}

/// The lines of a text that start with iPrefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& iText, const std::string& iPrefix) {
  std::vector<std::string> lines;
  std::istringstream stream(iText);
  for (std::string line; std::getline(stream, line);) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The prefix "v " needs its space, because a bare "v" would also pick up the "vn"
    // and "vt" lines.
    if (line.rfind(iPrefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

/// A writer bound to a file of the scratch folder.
class ObjWrite : public testing::Test {
protected:
  std::filesystem::path Path(const char* iName = "out.obj") const { return m_Folder.Path() / iName; }
  // Binds the shared writer to a path again and hands it back, so that Writer().Put(...) does both
  // steps in the order they need: Write sets the path, Put then produces the file. Each call
  // reuses the same object, and with the default name also the same file.
  VELPolyFileOBJdouble& Writer(const char* iName = "out.obj") {
    m_Writer.Write(VELUnicodeString(Path(iName)));
    return m_Writer;
  }

  dumptest::ScratchFolder m_Folder;
  VELPolyFileOBJdouble m_Writer;
};

TEST_F(ObjWrite, MeshByReferenceWritesVerticesThenOneGroupOfAllTriangles) {
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  ASSERT_EQ(Writer().Put(*square), S_OK);
  int corners[3];
  std::string faces;
  // The expected faces come from walking the mesh itself, where 0 both starts the walk and ends
  // it, so the test does not depend on which diagonal splits the square. Ids can stand for file
  // numbers here because no vertex was removed.
  for (int t = square->GetNextTriangle(0); t != 0; t = square->GetNextTriangle(t)) {
    square->GetTriangle(t, corners);
    faces += "f " + std::to_string(corners[0]) + " " + std::to_string(corners[1]) + " " + std::to_string(corners[2]) + "\n";
  }
  EXPECT_EQ(ReadFile(Path()), "g default\n" + VertexLine(0, 0, 0) + VertexLine(1, 0, 0) + VertexLine(1, 1, 0) +
                                  VertexLine(0, 1, 0) + "g face_0\n" + faces);
}

TEST_F(ObjWrite, VertexNumbersSkipRemovedIds) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}}, {{1, 3, 4}});
  // Leaves the ids 1, 3 and 4. The file counts vertices by their place in it, so id 3 becomes
  // number 2 and id 4 number 3, and the triangle 1 3 4 must read "f 1 2 3".
  mesh->RemoveVertex(2);
  ASSERT_EQ(Writer().Put(*mesh), S_OK);
  EXPECT_EQ(LinesStartingWith(ReadFile(Path()), "f"), (std::vector<std::string>{"f 1 2 3"}));
}

struct GroupCase {
  const char* m_Name;
  std::vector<int> m_FaceIds;       // per triangle of a strip, in id order
  std::vector<std::string> m_Names;  // the names list; empty: none given
  // Tells a null names pointer from a pointer to an empty list; m_Names is empty in both cases, so
  // it cannot carry the difference.
  bool m_GiveNames;
  std::vector<std::string> m_Groups;  // "g" lines after "g default", in order
  std::vector<int> m_Counts;          // triangles under each
};

class ObjWriteGroups : public ObjWrite, public testing::WithParamInterface<GroupCase> {};

TEST_P(ObjWriteGroups, OneGroupPerFaceIdentifierInOrderOfAppearance) {
  const GroupCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> strip = vel::fixtures::MeshGrid(3);
  // Triangle ids start at 1 and the table at 0, hence the shift. With an empty list the loop does
  // nothing and the triangles keep the face identifier the fixture gave them.
  for (std::size_t t = 0; t < c.m_FaceIds.size(); ++t) strip->SetTriangleFaceId(static_cast<int>(t) + 1, c.m_FaceIds[t]);
  std::vector<VELUnicodeString> names(c.m_Names.begin(), c.m_Names.end());
  ASSERT_EQ(Writer().Put(strip.Get(), nullptr, 1, c.m_GiveNames ? &names : nullptr, nullptr), S_OK);
  std::istringstream text(ReadFile(Path()));
  std::vector<std::string> groups;
  std::vector<int> counts;
  int faces = 0;
  for (std::string line; std::getline(text, line);) {
    // "g default" heads every file and is not a face group, so it is left out of both lists. Each
    // other group opens a new counter that the "f" lines below it increase.
    if (line.rfind("g ", 0) == 0 && line != "g default") {
      groups.push_back(line.substr(2));
      counts.push_back(0);
    } else if (line.rfind("f ", 0) == 0) {
      // Besides reporting a misplaced triangle, this stops the test before back() is called on an
      // empty vector, which would be undefined.
      ASSERT_FALSE(counts.empty()) << "a triangle before any face group";
      ++counts.back();
      ++faces;
    }
  }
  EXPECT_EQ(groups, c.m_Groups);
  EXPECT_EQ(counts, c.m_Counts);
  EXPECT_EQ(faces, strip->GetNbTriangles()) << "no triangle is dropped";
}

// The grid has 18 triangles, so the counts of each row add up to 18. In OrderOfFirstAppearance,
// face 4 owns triangles 1, 2, 4, 17 and 18, which makes 5, although its runs are apart: a face
// gets one group, not one per run. Identifier 0 goes last even when triangle 1 has it. Names go by
// the position of the group, not by the identifier: face 7 appears first and takes "wall", and
// groups past the end of the list fall back to "face_" and their identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjWriteGroups,
    testing::Values(
        GroupCase{"NoIdentifiers", {}, {}, false, {"face_0"}, {18}},
        GroupCase{"OrderOfFirstAppearance", {4, 4, 2, 4, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 4, 4}, {}, false,
                  {"face_4", "face_2", "face_9"}, {5, 7, 6}},
        GroupCase{"UnidentifiedTrianglesComeLastUnderFace0", {0, 3, 3, 0, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 3, 0}, {}, false,
                  {"face_3", "face_0"}, {14, 4}},
        GroupCase{"NamesByPosition", {7, 7, 7, 7, 7, 7, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {"wall", "floor"}, true,
                  {"wall", "floor"}, {6, 12}},
        GroupCase{"ShortNamesListFallsBack", {7, 7, 7, 7, 7, 7, 5, 5, 5, 5, 5, 5, 1, 1, 1, 1, 1, 1}, {"wall"}, true,
                  {"wall", "face_5", "face_1"}, {6, 6, 6}},
        GroupCase{"EmptyNamesList", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {}, true, {"face_7"}, {18}}),
    [](const testing::TestParamInfo<GroupCase>& i) { return std::string(i.param.m_Name); });

TEST_F(ObjWrite, ColoursOnlyWithOnePointPerVertex) {
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  // Three colours for four vertices: the counts differ, so Put still succeeds but the vertex lines
  // must carry positions alone.
  VELListValVELMathPointf colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  ASSERT_EQ(Writer().Put(square.Get(), colors, nullptr, 1, nullptr, nullptr), S_OK);
  // The substr call drops the newline of VertexLine, since the extracted line has none.
  EXPECT_EQ(LinesStartingWith(ReadFile(Path()), "v ").front(), VertexLine(0, 0, 0).substr(0, VertexLine(0, 0, 0).size() - 1));
  // The fourth colour makes the counts match, and now each vertex line goes on with its three
  // colour values. The expected text widens the floats to double, so 0.1f prints its own digits,
  // 0.10000000149..., and not those of the double 0.1.
  colors.push_back({0.1f, 0.2f, 0.3f});
  ASSERT_EQ(Writer().Put(square.Get(), colors, nullptr, 1, nullptr, nullptr), S_OK);
  EXPECT_EQ(LinesStartingWith(ReadFile(Path()), "v ").back(),
            "v " + Printf20(0) + " " + Printf20(1) + " " + Printf20(0) + " " + Printf20(0.1f) + " " + Printf20(0.2f) + " " +
                Printf20(0.3f));
}

struct LayerCase {
  const char* m_Name;
  bool m_Normals, m_Textures;
  // 0 writes the mesh's own normal and texture layers and no face groups; 1 writes face groups and
  // leaves those layers out.
  int m_FaceGroups;
  bool m_Smooth;
  const char* m_FirstFace;
};

class ObjWriteLayers : public ObjWrite, public testing::WithParamInterface<LayerCase> {};

TEST_P(ObjWriteLayers, CornerFormFollowsTheLayersWithoutFaceGroups) {
  const LayerCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}});
  if (c.m_Normals) {
    mesh->AddVertexNormalLayer();
    // 0.1 has different digits in single and double precision, so the "vn" check below can tell
    // which one was written. The vector is not of unit length either, which shows that the values
    // go out without being normalised.
    for (int v = 1; v <= 3; ++v) mesh->SetVertexNormal(v, VELMathVector(0, 0.1, 1));
  }
  if (c.m_Textures) {
    mesh->AddVertexTextureCoordLayer("uv");
    for (int v = 1; v <= 3; ++v) {
      // The third component has no counterpart in the file: the expected "vt" line holds two
      // numbers only.
      const double uv[3] = {0.1 * v, 0.2, 0};
      mesh->SetVertexTextureCoord(0, v, uv);
    }
  }
  ASSERT_EQ(Writer().Put(mesh.Get(), nullptr, c.m_FaceGroups, nullptr), S_OK);
  const std::string text = ReadFile(Path());
  // The smooth marker counts only as the very first line, and it must be absent when the case does
  // not expect it.
  EXPECT_EQ(text.rfind("# OBJ_groups_are_smooth\n", 0) == 0, c.m_Smooth) << text;
  EXPECT_EQ(LinesStartingWith(text, "f").front(), c.m_FirstFace);
  const bool layersWritten = c.m_FaceGroups == 0;
  EXPECT_EQ(LinesStartingWith(text, "vn").size(), c.m_Normals && layersWritten ? 3u : 0u);
  EXPECT_EQ(LinesStartingWith(text, "vt").size(), c.m_Textures && layersWritten ? 3u : 0u);
  if (c.m_Normals && layersWritten) {
    // Single-precision values, printed with 20 decimals.
    EXPECT_EQ(LinesStartingWith(text, "vn").front(), "vn " + Printf20(0) + " " + Printf20(0.1f) + " " + Printf20(1));
  }
  if (c.m_Textures && layersWritten) {
    EXPECT_EQ(LinesStartingWith(text, "vt").front(), "vt " + Printf20(0.1f) + " " + Printf20(0.2f));
  }
  // Face groups and layers exclude each other for this form of Put, so "g face" lines are missing
  // exactly when the layers are written.
  EXPECT_EQ(LinesStartingWith(text, "g face").empty(), layersWritten);
}

// A corner reads vertex/texture/normal. Without textures the middle is left empty, as in "1//1";
// without normals the second slash stays, as in "1/1/"; with neither, the bare vertex number is
// written. The last case has both layers on the mesh but asks for face groups, so it must give the
// same faces as the plain one and no smooth marker.
INSTANTIATE_TEST_SUITE_P(Table, ObjWriteLayers,
                         testing::Values(LayerCase{"Plain", false, false, 0, false, "f 1 2 3"},
                                         LayerCase{"Normals", true, false, 0, true, "f 1//1 2//2 3//3"},
                                         LayerCase{"Textures", false, true, 0, false, "f 1/1/ 2/2/ 3/3/"},
                                         LayerCase{"Both", true, true, 0, true, "f 1/1/1 2/2/2 3/3/3"},
                                         LayerCase{"FaceGroupsIgnoreTheLayers", true, true, 1, false, "f 1 2 3"}),
                         [](const testing::TestParamInfo<LayerCase>& i) { return std::string(i.param.m_Name); });

TEST_F(ObjWrite, PartialNormalsLeaveTheirCornersWithoutNormal) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
  mesh->AddVertexNormalLayer();
  // Vertex 4 is left without a normal. The form is chosen per triangle: 1 2 3 has all its normals
  // and uses them, while 1 3 4 lacks one and drops the normals of its other two corners too.
  for (int v : {1, 2, 3}) mesh->SetVertexNormal(v, VELMathVector(0, 0, 1));
  ASSERT_EQ(Writer().Put(mesh.Get(), nullptr, 0, nullptr), S_OK) << "a vertex without normal is no failure";
  EXPECT_EQ(LinesStartingWith(ReadFile(Path()), "f"), (std::vector<std::string>{"f 1//1 2//2 3//3", "f 1 3 4"}));
}

TEST_F(ObjWrite, NNormalsGiveEachFaceItsOwnNormalNumber) {
  // Two triangles of faces 1 and 2 sharing the edge 1-3; vertices 1 and 3 have a normal per face.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
  mesh->SetTriangleFaceId(1, 1);
  mesh->SetTriangleFaceId(2, 2);
  rpl::SharedPtr<VELPolySurfaceVertexNNormalsLayer> normals = VELPolySurfaceVertexNNormalsLayer::New();
  // The arguments are the vertex, the face and the normal. Normals are numbered vertex by vertex,
  // and within a vertex in the order they were set.
  normals->Set(1, 1, VELMathVector(0, 0, 1));
  normals->Set(1, 2, VELMathVector(0, 1, 0));
  normals->Set(2, 1, VELMathVector(0, 0, 1));
  // Face 2 is set before face 1 on purpose: vertex 3 then has normal 4 for face 2 and 5 for face
  // 1, so a writer that took the first normal of the vertex would give triangle 1 "3//4" in place
  // of "3//5".
  normals->Set(3, 2, VELMathVector(0, 1, 0));
  normals->Set(3, 1, VELMathVector(0, 0, 1));
  ASSERT_EQ(Writer().Put(mesh.Get(), normals.Get(), 1, nullptr), S_OK);
  const std::string text = ReadFile(Path());
  // A normals layer passed in is written even with face groups on, together with the smooth
  // marker, unlike the mesh's own layers, which this setting leaves out.
  EXPECT_EQ(text.rfind("# OBJ_groups_are_smooth\ng default\n", 0), 0u);
  // Normal lines: vertex 1 -> 1 (face 1), 2 (face 2); vertex 2 -> 3; vertex 3 -> 4 (face 2), 5 (face 1).
  EXPECT_EQ(LinesStartingWith(text, "vn").size(), 5u);
  EXPECT_EQ(LinesStartingWith(text, "f"),
            (std::vector<std::string>{"f 1//1 2//3 3//5", "f 1 3 4"}))
      << "vertex 4 has no normal, so the second triangle has none";
  // Vertex 4 gets a normal for face 9 only, while its triangle belongs to face 2. The corner is
  // still expected to take it, as number 6, so a normal of another face stands in when the vertex
  // has none for this one. That completes the second triangle, which now uses the face 2 normals 2
  // and 4.
  normals->Set(4, 9, VELMathVector(1, 0, 0));
  ASSERT_EQ(Writer().Put(mesh.Get(), normals.Get(), 1, nullptr), S_OK);
  EXPECT_EQ(LinesStartingWith(ReadFile(Path()), "f"), (std::vector<std::string>{"f 1//1 2//3 3//5", "f 1//2 3//4 4//6"}));
}

TEST_F(ObjWrite, MaterialsLines) {
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  ASSERT_EQ(Writer().Put(square.Get(), nullptr, 1, "steel.mtl"), S_OK);
  // The compared start runs up to the first "v ", which fixes both the order of the material lines
  // and that nothing comes between them and the vertices. The writer puts "./" before the given
  // name.
  EXPECT_EQ(ReadFile(Path()).rfind("g default\nmtllib ./steel.mtl\nusemtl material_0\nv ", 0), 0u);
}

TEST_F(ObjWrite, BodyFacesRunTheirVertexNumbersOn) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative();
  rpl::SharedPtr<VELPolyMeshImpl> a = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  rpl::SharedPtr<VELPolyMeshImpl> b = vel::fixtures::MeshFrom({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{3, 2, 1}});
  body->MakeFace(*a);
  body->MakeFace(*b);
  ASSERT_EQ(Writer().Put(*body), S_OK);
  const std::string text = ReadFile(Path());
  // In the body form a group line comes before the vertices of its face, whereas a single mesh
  // lists all its vertices first. The groups are numbered from 1 by the place of the face in the
  // body.
  EXPECT_EQ(text.rfind("g default\ng face_1\n" + VertexLine(0, 0, 0), 0), 0u);
  EXPECT_EQ(LinesStartingWith(text, "g"), (std::vector<std::string>{"g default", "g face_1", "g face_2"}));
  // The second mesh starts again at vertex 1, but the file counts on: three vertices are already
  // written, so its triangle 3 2 1 becomes 6 5 4.
  EXPECT_EQ(LinesStartingWith(text, "f"), (std::vector<std::string>{"f 1 2 3", "f 6 5 4"}));
  rpl::SharedPtr<VELPolyBody> empty = VELPolyBody::NewNative();
  EXPECT_EQ(Writer().Put(*empty), E_FAIL) << "a body without a face mesh";
  // The failure is found only after the file was opened, so the header line stays behind. A null
  // mesh, by contrast, is refused before any file is touched.
  EXPECT_EQ(ReadFile(Path()), "g default\n");
  EXPECT_EQ(Writer().Put(static_cast<const VELPolyBody*>(nullptr), nullptr, 1), E_FAIL);
  EXPECT_EQ(Writer().Put(body.Get(), nullptr, 0), S_OK);
}

TEST_F(ObjWrite, FailuresWriteNothingOrSayTheFileIsIncomplete) {
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  // A separate writer is needed here, as the one of the fixture gets its path as soon as Writer()
  // is called.
  VELPolyFileOBJdouble fresh;
  EXPECT_EQ(fresh.Put(*square), E_FAIL) << "no path";
  EXPECT_EQ(Writer("kept.obj").Put(static_cast<const VELIPolyMesh*>(nullptr), nullptr, 1, nullptr), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(Path("kept.obj"))) << "a null mesh touches no file";
  m_Writer.Write(VELUnicodeString(m_Folder.Path() / "no-such-folder" / "out.obj"));
  EXPECT_EQ(m_Writer.Put(*square), E_FAIL);
  // A device that accepts the open and refuses every write: a full disk.
  if (std::filesystem::exists("/dev/full")) {
    // Opening this device works and the error appears only when data reaches it, which for a small
    // file can be as late as the final flush. Put must therefore check the stream after its last
    // write, in the mesh form as in the body form.
    m_Writer.Write(VELUnicodeString("/dev/full"));
    EXPECT_EQ(m_Writer.Put(*square), E_FAIL);
    rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative();
    body->MakeFace(*square);
    EXPECT_EQ(m_Writer.Put(*body), E_FAIL);
  }
  // Write empties what a Read left.
  ASSERT_EQ(Writer("first.obj").Put(*square), S_OK);
  VELPolyFileOBJdouble reader;
  ASSERT_EQ(reader.Read(VELUnicodeString(Path("first.obj")), Poly::ePrecisionDouble), S_OK);
  // The object still holds the triangles of first.obj when it is given a new path. Write has to
  // drop them and replace the file name, so that the object never describes one file while
  // pointing at another.
  EXPECT_EQ(reader.Write(VELUnicodeString(Path("second.obj"))), S_OK);
  EXPECT_EQ(reader.GetNbTriangles(), 0);
  EXPECT_EQ(reader.GetFileName(), VELUnicodeString(Path("second.obj")));
}

/// A mesh whose one number to write is not finite: the file would not read back, so Put
/// refuses it with one error line and leaves no file.
struct NonFiniteCase {
  const char* m_Name;
  VELMathPoint m_Third;         // position of vertex 3
  VELMathVector m_ThirdNormal;  // its normal, written in single precision (F = 0)
};

class ObjWriteRefuses : public testing::TestWithParam<NonFiniteCase> {
protected:
  dumptest::ScratchFolder m_Folder;
};

TEST_P(ObjWriteRefuses, ANumberThatIsNotFinite) {
  const NonFiniteCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, c.m_Third}, {{1, 2, 3}});
  mesh->AddVertexNormalLayer();
  for (int v : {1, 2}) mesh->SetVertexNormal(v, VELMathVector(0, 0, 1));
  // Only vertex 3 differs between the cases, so each case has bad values in its position or in its
  // normal, never in both.
  mesh->SetVertexNormal(3, c.m_ThirdNormal);
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative();
  body->MakeFace(*mesh);
  const std::filesystem::path path = m_Folder.Path() / "bad.obj";
  // A bad position spoils all three forms, since each of them writes positions. With finite
  // positions the bad number is in the normal, and only F = 0 writes that.
  const bool finitePositions = std::isfinite(c.m_Third.x) && std::isfinite(c.m_Third.y) && std::isfinite(c.m_Third.z);
  // F = 0 writes the mesh's normals; F = 1 and the body form write positions only.
  const std::vector<std::pair<const char*, std::function<HRESULT(const VELPolyFileOBJdouble&)>>> forms = {
      {"F = 0", [&](const VELPolyFileOBJdouble& iWriter) { return iWriter.Put(mesh.Get(), nullptr, 0, nullptr); }},
      {"F = 1", [&](const VELPolyFileOBJdouble& iWriter) { return iWriter.Put(mesh.Get(), nullptr, 1, nullptr); }},
      {"body", [&](const VELPolyFileOBJdouble& iWriter) { return iWriter.Put(*body); }}};
  // The forms share one path and F = 0 runs first. In the normal cases it is the only form
  // refused, so no earlier accepted form can have left a file that would confuse the check for
  // existence.
  for (const auto& [form, put] : forms) {
    const bool refused = !finitePositions || std::string(form) == "F = 0";
    VELPolyFileOBJdouble writer;
    writer.Write(VELUnicodeString(path));
    // A new capture for each form keeps the messages apart, so an error line of one form cannot
    // satisfy the check of the next.
    VELRPLOutputCapture capture;
    EXPECT_EQ(put(writer), refused ? E_FAIL : S_OK) << form;
    EXPECT_EQ(std::filesystem::exists(path), !refused) << form << ": no file the reader would refuse";
    if (refused) {
      EXPECT_NE(capture.GetText().find("[E] Cannot write the OBJ file \"" + path.string() + "\": line "),
                std::string::npos)
          << capture.GetText();
      EXPECT_NE(capture.GetText().find("not finite"), std::string::npos) << capture.GetText();
      continue;
    }
    // An accepted file has to be readable too: bad normals that were left out must not leave a
    // trace that the reader rejects.
    VELPolyFileOBJdouble reader;
    EXPECT_EQ(reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble), S_OK) << form << capture.GetText();
  }
}

// 1e300 is a finite double, but it is beyond the largest float, about 3.4e38, and becomes infinite
// in the single precision used for normals. A check made on the double alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjWriteRefuses,
    testing::Values(NonFiniteCase{"NaNPosition", {0, std::nan(""), 0}, {0, 0, 1}},
                    NonFiniteCase{"InfinitePosition", {std::numeric_limits<double>::infinity(), 1, 0}, {0, 0, 1}},
                    NonFiniteCase{"NegativeInfinitePosition", {0, 1, -std::numeric_limits<double>::infinity()}, {0, 0, 1}},
                    NonFiniteCase{"NormalBeyondTheFloatRange", {0, 1, 0}, {0, 1e300, 1}},
                    NonFiniteCase{"NaNNormal", {0, 1, 0}, {std::nan(""), 0, 1}}),
    [](const testing::TestParamInfo<NonFiniteCase>& i) { return std::string(i.param.m_Name); });

/// Places no file can be opened in for writing: E_FAIL with one line that names the file.
struct UnwritablePlaceCase {
  const char* m_Name;
  // Returns the path to try, after preparing the folder if needed. An empty path means that the
  // case cannot be set up for this user, and the test is then skipped.
  std::function<std::filesystem::path(const std::filesystem::path&)> m_Make;  // from a scratch folder
};

class ObjWriteCannotOpen : public testing::TestWithParam<UnwritablePlaceCase> {};

TEST_P(ObjWriteCannotOpen, SaysSoInALine) {
  dumptest::ScratchFolder folder;
  const std::filesystem::path path = GetParam().m_Make(folder.Path());
  if (path.empty()) GTEST_SKIP() << "permissions do not apply to this user";
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative();
  body->MakeFace(*square);
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(path));
  // The text ends where the reason begins. The reason itself is left unchecked, as it differs from
  // one case to the next.
  const std::string line = "[E] Cannot open the OBJ file \"" + path.string() + "\" for writing: ";
  {
    // Each form has a capture in its own block, so the body form must print the line itself and
    // cannot pass on the one from the mesh form.
    VELRPLOutputCapture capture;
    EXPECT_EQ(writer.Put(*square), E_FAIL);
    EXPECT_NE(capture.GetText().find(line), std::string::npos) << capture.GetText();
  }
  {
    VELRPLOutputCapture capture;
    EXPECT_EQ(writer.Put(*body), E_FAIL);
    EXPECT_NE(capture.GetText().find(line), std::string::npos) << capture.GetText();
  }
}

// The /proc case also covers the superuser, for whom the read-only folder is skipped: that file
// system lets nobody create ordinary files in it, whatever their permissions.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjWriteCannotOpen,
    testing::Values(
        UnwritablePlaceCase{"MissingFolder",
                            [](const std::filesystem::path& iFolder) { return iFolder / "no-such-folder" / "out.obj"; }},
        UnwritablePlaceCase{"ReadOnlyFolder",
                            [](const std::filesystem::path& iFolder) {
                              // The superuser writes through permissions: the case means nothing then.
                              if (geteuid() == 0) return std::filesystem::path();
                              std::filesystem::create_directory(iFolder / "locked");
                              // The call replaces the whole permission set. The folder can still
                              // be listed and entered, and only creating a file in it is refused.
                              std::filesystem::permissions(iFolder / "locked", std::filesystem::perms::owner_read |
                                                                                   std::filesystem::perms::owner_exec);
                              return iFolder / "locked" / "out.obj";
                            }},
        UnwritablePlaceCase{"FolderNobodyWritesIn",
                            [](const std::filesystem::path&) { return std::filesystem::path("/proc/veltor-out.obj"); }}),
    [](const testing::TestParamInfo<UnwritablePlaceCase>& i) { return std::string(i.param.m_Name); });

TEST(ObjNumbers, TwentyDecimalsAsPrintfInTheCLocale) {
  dumptest::ScratchFolder folder;
  // Values at the edges of the format: -0.0 must keep its sign, 1e-30 and 5e-324 vanish into 20
  // zero decimals, and 1e300 needs 301 digits before the point, which a short fixed buffer would
  // not hold.
  const std::vector<double> values = {0.1, -0.0, 1e-30, -123.456789012345678, 1e300, 5e-324, 0.5, 1.0 / 3.0};
  std::vector<VELMathPoint> points;
  // Each value is also written negated, so that every one is seen with both signs; for 1e-30 this
  // gives a zero with a minus sign.
  for (double value : values) points.push_back({value, -value, 1.0});
  // The mesh has vertices but no triangles, and writing it still has to succeed.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom(points, {});
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(folder.Path() / "numbers.obj"));
  ASSERT_EQ(writer.Put(*mesh), S_OK);
  const std::vector<std::string> lines = LinesStartingWith(ReadFile(folder.Path() / "numbers.obj"), "v ");
  ASSERT_EQ(lines.size(), values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    EXPECT_EQ(lines[k] + "\n", VertexLine(values[k], -values[k], 1.0)) << values[k];
  }
}

/// A numeric punctuation with a decimal comma, as many process locales have.
struct CommaPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds one character of value 3, meaning groups of three digits. A stream that
  // followed this locale would print 1234.5 as "1.234,5", so both the point and the grouping would
  // show in the file.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ObjNumbers, ReadingAndWritingIgnoreTheProcessLocale) {
  // The C++ global locale gets a decimal comma; the C locale too when one is installed.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
  // Copied into a string because the pointer from setlocale may be overwritten by the next call,
  // and the name is needed to restore the locale below.
  const std::string previousC = std::setlocale(LC_ALL, nullptr);
  bool commaC = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    // setlocale returns null and changes nothing when a locale is not installed, so the loop stops
    // at the first one that is.
    if (std::setlocale(LC_ALL, name)) {
      commaC = true;
      break;
    }
  }
  dumptest::ScratchFolder folder;
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0.25, 1234.5, -0.125}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(folder.Path() / "locale.obj"));
  // The results are only stored here and in the read below. A failing ASSERT leaves the test at
  // once, so it must wait until both locales are restored, or later tests in the process would run
  // with a decimal comma.
  const HRESULT written = writer.Put(*mesh);
  const std::string text = ReadFile(folder.Path() / "locale.obj");
  VELPolyFileOBJdouble reader;
  const HRESULT read = reader.Read(VELUnicodeString(folder.Path() / "locale.obj"), Poly::ePrecisionDouble);
  std::setlocale(LC_ALL, previousC.c_str());
  std::locale::global(previous);
  ASSERT_EQ(written, S_OK);
  EXPECT_NE(text.find("v 0.25000000000000000000 1234.50000000000000000000 -0.12500000000000000000\n"), std::string::npos)
      << text;
  ASSERT_EQ(read, S_OK);
  // Coordinates lie in one flat list with vertex 1 starting at index 3, as the first three places
  // belong to no vertex. The y of vertex 1 is thus at 3 * 1 + 1 = 4.
  EXPECT_EQ(reader.GetVertices()[4], 1234.5);
  // Makes the weaker run visible: without such a locale the test still passes, but says nothing
  // about functions that follow the C locale.
  if (!commaC) std::cout << "[ note ] no decimal-comma C locale is installed: only the C++ locale was changed\n";
}

// Round trips.

/// A random mesh of n triangles over n / 2 + 2 vertices in a 200 mm box (coordinates of
/// magnitude 1 to 100 mm), with face ids 0 to 3.
rpl::SharedPtr<VELPolyMeshImpl> RandomMesh(int iTriangles, unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> magnitude(1.0, 100.0);
  // One random bit picks the sign and a second draw the size. Drawing the size from 1 to 100 keeps
  // every coordinate away from zero, where 20 decimals would no longer hold enough digits for an
  // exact round trip.
  const auto coordinate = [&](std::mt19937& ioRng) { return (ioRng() & 1u) ? magnitude(ioRng) : -magnitude(ioRng); };
  std::uniform_int_distribution<int> face(0, 3);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  const int nbVertices = iTriangles / 2 + 2;
  int id = 0;
  for (int v = 0; v < nbVertices; ++v) mesh->AddVertex(VELMathPoint(coordinate(rng), coordinate(rng), coordinate(rng)), id);
  std::uniform_int_distribution<int> vertex(1, nbVertices);
  for (int t = 0; t < iTriangles; ++t) {
    // The three corners are drawn independently, so a triangle may name the same vertex twice. The
    // round trip expects such triangles to come back as well, since it compares the counts and the
    // corners.
    mesh->AddTriangle(vertex(rng), vertex(rng), vertex(rng), id);
    mesh->SetTriangleFaceId(id, face(rng));
  }
  return mesh;
}

TEST(ObjRoundTrip, PositionsTrianglesAndFaceGroupsComeBackExactly) {
  constexpr unsigned kSeed = 20261226;
  dumptest::ScratchFolder folder;
  rpl::SharedPtr<VELPolyMeshImpl> mesh = RandomMesh(400, kSeed);
  // A double of magnitude 1e-3 or more keeps 18 significant digits or more in 20 decimals, and
  // 17 suffice to give it back exactly.
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(folder.Path() / "random.obj"));
  ASSERT_EQ(writer.Put(*mesh), S_OK);
  VELPolyFileOBJdouble reader;
  // The seed is fixed and goes into the messages, so a failing mesh can be built again.
  ASSERT_EQ(reader.Read(VELUnicodeString(folder.Path() / "random.obj"), Poly::ePrecisionDouble), S_OK) << "seed " << kSeed;
  rpl::SharedPtr<VELPolyMeshImpl> back = VELPolyMeshImpl::New();
  ASSERT_EQ(reader.Get(back.Get(), nullptr), S_OK);
  ASSERT_EQ(back->GetNbVertices(), mesh->GetNbVertices());
  ASSERT_EQ(back->GetNbTriangles(), mesh->GetNbTriangles());
  for (int v = 1; v <= mesh->GetNbVertices(); ++v) {
    // Exact equality is intended, with no tolerance: the decimals written are enough to restore
    // every bit.
    EXPECT_EQ(back->PositionOf(v), mesh->PositionOf(v)) << "vertex " << v << ", seed " << kSeed;
  }
  // Each group holds exactly the triangles of its face id, in ascending id.
  std::map<int, std::vector<std::array<int, 3>>> byFace;
  for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
    int face = 0;
    mesh->GetTriangleFaceId(t, face);
    // Triangles are visited by ascending id, so each list has the order in which the writer puts
    // them under their group and can be compared position by position.
    byFace[face].push_back(mesh->CornersOf(t));
  }
  for (const auto& [face, triangles] : byFace) {
    // Triangles with identifier 0 are found under "face_0" like the others, so no special case is
    // needed.
    const VELPolyFileOBJdouble::ObjGroup* group = reader.FindGroup(VELUnicodeString("face_" + std::to_string(face)));
    ASSERT_TRUE(group) << face;
    ASSERT_EQ(group->m_Triangles.size(), triangles.size());
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      // m_Triangles holds indices used directly in the triangle list of the reader, while the
      // vertex numbers inside each triangle start at 1 and match the mesh ids as they are.
      const auto& read = reader.GetTriangles()[static_cast<std::size_t>(group->m_Triangles[k])].m_Vertices;
      EXPECT_EQ((std::array<int, 3>{read[0], read[1], read[2]}), triangles[k]);
    }
  }
}

TEST(ObjRoundTrip, LayersComeBackAsSinglePrecisionValues) {
  dumptest::ScratchFolder folder;
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(2);
  mesh->AddVertexNormalLayer();
  mesh->AddVertexTextureCoordLayer("uv");
  for (int v = 1; v <= mesh->GetNbVertices(); ++v) {
    // The vector is not of unit length and its x changes with each vertex, so a normal that was
    // rescaled or given to the wrong vertex would be noticed.
    mesh->SetVertexNormal(v, VELMathVector(0.1 * v, 0.3, 0.7));
    const double uv[3] = {0.01 * v, 1.0 / v, 0};
    mesh->SetVertexTextureCoord(0, v, uv);
  }
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(folder.Path() / "layers.obj"));
  // The 0 is needed: with face groups on, the layers of the mesh would be left out and nothing
  // would come back.
  ASSERT_EQ(writer.Put(mesh.Get(), nullptr, 0, nullptr), S_OK);
  VELPolyFileOBJdouble reader;
  ASSERT_EQ(reader.Read(VELUnicodeString(folder.Path() / "layers.obj"), Poly::ePrecisionDouble), S_OK);
  EXPECT_TRUE(reader.AreGroupsSmooth());
  rpl::SharedPtr<VELPolyMeshImpl> back = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true);
  ASSERT_EQ(reader.Get(back.Get(), nullptr), S_OK);
  ASSERT_EQ(back->GetNbVertices(), mesh->GetNbVertices());
  for (int v = 1; v <= mesh->GetNbVertices(); ++v) {
    VELMathVector normal;
    ASSERT_EQ(back->GetVertexNormal(v, normal), S_OK);
    // The expected value takes the same path as the written one: rounded to float, then widened to
    // double. Comparing with 0.1 * v itself would fail, as the float nearest to 0.1 is about
    // 0.1000000015.
    EXPECT_EQ(normal.x, static_cast<double>(static_cast<float>(0.1 * v)));
    double uv[3];
    ASSERT_EQ(back->GetVertexTextureCoord(0, v, uv), S_OK);
    // 1.0 / v mostly has no exact binary form, as with 1/3 for vertex 3, so this too shows the
    // rounding to single precision.
    EXPECT_EQ(uv[1], static_cast<double>(static_cast<float>(1.0 / v)));
  }
}

}  // namespace
