// VELPolyFileOBJ: the plain OBJ writer of the dumps.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyFileOBJ.h"
#include "mesh/VELPolySubMesh.h"

namespace {

// Checks the OBJ writer by comparing the text it leaves on disk. A test names the target with
// Write, then hands a mesh to Put, which produces the file or reports the failure. ScratchFile
// supplies a fresh folder for the output, reads the result back and deletes the folder when it
// goes out of scope.
class ScratchFile {
public:
  ScratchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltor-obj-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data())) m_Folder = pattern;
  }
  ~ScratchFile() {
    // The overload with an error code keeps a failed deletion from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_Folder, error);
  }
  std::filesystem::path Path() const { return m_Folder / "mesh.obj"; }
  std::string Text() const {
    // Binary mode leaves line ends as they were written.
    std::ifstream file(Path(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

private:
  std::filesystem::path m_Folder;
};

TEST(PolyFileOBJ, WritesShortestExactNumbersAndFileOrderedVertexNumbers) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      vel::fixtures::MeshFrom({{0.1, -2, 1e-7}, {9, 9, 9}, {1.0 / 3.0, 0, 0}, {0, 1, 0}}, {{1, 3, 4}, {4, 3, 1}});
  // Vertices 1, 3, 4 remain and are written as 1, 2, 3, so triangle {4, 3, 1} becomes "f 3 2 1".
  mesh->RemoveVertex(2);
  ScratchFile file;
  VELPolyFileOBJ writer;
  ASSERT_EQ(writer.Write(VELUnicodeString(file.Path())), S_OK);
  ASSERT_EQ(writer.Put(*mesh), S_OK);
  const std::string text = file.Text();
  EXPECT_EQ(text.substr(0, text.find("v 0.3")), "g default\nv 0.1 -2 1e-07\n");
  EXPECT_NE(text.find("\nf 1 2 3\nf 3 2 1\n"), std::string::npos) << text;
  // The shortest form reads back to the same double.
  const std::size_t at = text.find("v 0.3") + 2;
  double third = 0.0;
  std::from_chars(text.data() + at, text.data() + text.find(' ', at), third);
  EXPECT_EQ(third, 1.0 / 3.0);
}

TEST(PolyFileOBJ, TrianglesOnUnreadableVerticesAreLeftOut) {
  // A view whose parent lost a triangle behind its back cannot read that triangle's vertices.
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(1);
  rpl::SharedPtr<VELPolySubMesh> view = VELPolySubMesh::New(*grid);
  view->AddParentTriangle(1);
  // Asked for its effect, not its value: the view collects its triangles and vertices now, before
  // the parent changes.
  view->GetNbTriangles();
  grid->RemoveTriangle(1, true);
  ScratchFile file;
  VELPolyFileOBJ writer;
  writer.Write(VELUnicodeString(file.Path()));
  writer.Put(*view);
  // Vertex 2 went with the parent's triangle: the two others are written, the triangle is not.
  EXPECT_EQ(file.Text(), "g default\nv 0 0 0\nv 1 1 0\n");
}

TEST(PolyFileOBJ, NoPathOrNoFolderFails) {
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  VELPolyFileOBJ writer;
  EXPECT_EQ(writer.Put(*square), E_FAIL);
  // Naming an unreachable path is not where the failure is expected; it shows when Put tries to
  // write.
  writer.Write(VELUnicodeString(std::filesystem::temp_directory_path() / "no-such-folder-of-veltor" / "x.obj"));
  EXPECT_EQ(writer.Put(*square), E_FAIL);
  // On Linux this device opens normally and refuses the data, so the error appears only if the
  // writer checks its output after writing. Systems without it skip the check.
  if (std::filesystem::exists("/dev/full")) {
    writer.Write(VELUnicodeString("/dev/full"));
    EXPECT_EQ(writer.Put(*square), E_FAIL) << "a full disk is a failure";
  }
}

}  // namespace
