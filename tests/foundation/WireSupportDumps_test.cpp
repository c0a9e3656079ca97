// The wire-support debug dump writers. With TORDumpFacesSupport unset (the plain runs) they must
// do nothing; tests.cmake runs the "On" cases in a process where it is set, with WIX_PVN_OUT and
// WIX_PVN_SLASH naming a scratch folder of the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "DumpTestSupport.h"
#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "VELTORWireSupportCommonDebug.h"
#include "WireSupportDumpsTestSupport.h"
#include "fixtures/MeshFixtures.h"
#include "json/HOVSysJSONValue.h"
#include "stream/VELRPLOutputCapture.h"

namespace dbg = VELTORWireSupportCommonDebug;
using dumptest::ReadFile;
using wiredumptest::WireSupportDumpsOn;
using wiredumptest::ParseFile;
using wiredumptest::BuildTriangle;
using wiredumptest::ReadBody;

// Both folder variables are set, so the unset switch is the only thing that keeps the writers from
// working. A writer that went ahead would give itself away by a file, a line of output, a returned
// path or a moved counter.
TEST(WireSupportDumpsOff, WritersDoNothing) {
  if (VELTORLoadSwitches::IsDumpFacesSupportSet()) GTEST_SKIP() << "TORDumpFacesSupport is set";
  dumptest::ScratchFolder scratch;
  dumptest::ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", scratch.Path().string());
  environment.Set("WIX_PVN_SLASH", "/");
  // The counter belongs to the whole process and may already have moved, so its value is compared
  // with this one and not with zero.
  const std::int32_t counter = VELTORProcessStatics::GetWireSupportDumpCounter().load();
  auto mesh = vel::fixtures::MeshSquare();
  auto body = VELPolyBody::NewNative(false);
  const auto triangle = BuildTriangle(0.0);
  // Opened after the fixtures are built, so that only output of the writers is caught.
  VELRPLOutputCapture capture;
  EXPECT_EQ(dbg::DUMPJSON(HOVSysJSONValue(1), "a.json"), "");
  dbg::DUMPCURVES({{{1, 2, 3}}}, "c.json");
  dbg::DEBUGDUMPFACE(*triangle.m_Polygon, "f", nullptr);
  dbg::DEBUGDUMPFACES({triangle.m_Polygon.get()}, "fs", nullptr);
  EXPECT_EQ(dbg::DUMPPOLY(*body, "b.poly"), "");
  EXPECT_EQ(dbg::DUMPPOLY(*mesh, "m.poly"), "");
  EXPECT_EQ(capture.GetText(), "");
  EXPECT_EQ(VELTORProcessStatics::GetWireSupportDumpCounter().load(), counter);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

// The heights a polygon dump gets per vertex: the top height wins over the bottom one.
TEST(WireSupportDumpsStreamer, ShrinkAttributeTexts) {
  const auto triangle = BuildTriangle(0.0);
  VELPolyVertex2D* a = triangle.m_Vertices[0];
  VELPolyVertex2D* b = triangle.m_Vertices[1];
  VELPolyVertex2D* c = triangle.m_Vertices[2];
  // The maps are keyed by vertex address, so the triangle has to outlive them. Vertex c is in both
  // with different heights, which shows which map wins; its 1/3 also shows the text being cut to
  // 0.333333.
  const dbg::StreamShrinkAttribute::HeightMap top = {{a, 1.5}, {c, 1.0 / 3.0}};
  const dbg::StreamShrinkAttribute::HeightMap bottom = {{b, -2.25}, {c, 7.0}};
  struct Row {
    const char* m_Label;
    const dbg::StreamShrinkAttribute::HeightMap* m_Top;
    const dbg::StreamShrinkAttribute::HeightMap* m_Bottom;
    VELPolyVertex2D* m_Vertex;
    std::string m_Expected;
  };
  // The null pointer in the fourth row serves as a vertex that is in neither map. In the fifth row
  // c falls back to its bottom height of 7, since without a top map nothing overrides it.
  const std::vector<Row> rows = {
      {"top only", &top, &bottom, a, "Z from Top:1.5"},
      {"bottom only", &top, &bottom, b, "Z from Bot:-2.25"},
      {"in both maps: top", &top, &bottom, c, "Z from Top:0.333333"},
      {"in neither", &top, &bottom, nullptr, ""},
      {"null top map", nullptr, &bottom, c, "Z from Bot:7"},
      {"null maps", nullptr, nullptr, a, ""},
  };
  for (const Row& row : rows) {
    dbg::StreamShrinkAttribute streamer(row.m_Top, row.m_Bottom);
    EXPECT_EQ(streamer.GetVertexText(row.m_Vertex), row.m_Expected) << row.m_Label;
  }
}

TEST_F(WireSupportDumpsOn, JSONFilesAreNumberedAndAnnounced) {
  VELRPLOutputCapture capture;
  // A dump takes the current number and leaves the next one: from 3 the two files become 03_ and
  // 04_ and the counter ends at 5. Storing a value first makes the names independent of earlier
  // tests.
  VELTORProcessStatics::GetWireSupportDumpCounter().store(3);
  HOVSysJSONObject object;
  object.Add("key", 0.1);
  object.Add("list", HOVSysJSONArray{1, 2.5, "three"});
  const std::string first = dbg::DUMPJSON(object, "Env.json");
  const std::string second = dbg::DUMPJSON(HOVSysJSONValue("text"), "Env.json");
  EXPECT_EQ(first, Folder() + "03_Env.json");
  EXPECT_EQ(second, Folder() + "04_Env.json");
  // Files are parsed and compared as values, so the test does not depend on spacing or layout.
  EXPECT_EQ(ParseFile(first), HOVSysJSONValue(object));
  EXPECT_EQ(ParseFile(second), HOVSysJSONValue("text"));
  EXPECT_EQ(capture.GetText(), "[DUMPJSON] " + first + "\n[DUMPJSON] " + second + "\n");
  EXPECT_EQ(VELTORProcessStatics::GetWireSupportDumpCounter().load(), 5);
}

// Two digits are a minimum and not a limit: 7 is padded to 07, while 100 keeps its three digits.
TEST_F(WireSupportDumpsOn, NumbersKeepTwoDigitsAtLeast) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "00"}, {7, "07"}, {12, "12"}, {99, "99"}, {100, "100"}, {123, "123"}};
  for (const auto& [number, text] : cases) {
    VELTORProcessStatics::GetWireSupportDumpCounter().store(number);
    EXPECT_EQ(dbg::DUMPJSON(HOVSysJSONValue(number), "N.json"), Folder() + text + "_N.json");
  }
}

TEST_F(WireSupportDumpsOn, CurvesAreWrittenAsJSONArraysOfPoints) {
  VELRPLOutputCapture capture;
  VELTORProcessStatics::GetWireSupportDumpCounter().store(8);
  // The second curve has no points and must still appear as an empty array, so that the position
  // of a curve in the file matches its position in the list.
  dbg::DUMPCURVES({{{1, 2, 3}, {0.5, -1, 1e-9}}, {}}, "Curves.json");
  const std::string path = Folder() + "08_Curves.json";
  HOVSysJSONObject expected;
  expected.Add("curves", HOVSysJSONArray{HOVSysJSONArray{HOVSysJSONArray{1.0, 2.0, 3.0},
                                                         HOVSysJSONArray{0.5, -1.0, 1e-9}},
                                         HOVSysJSONArray{}});
  EXPECT_EQ(ParseFile(path), HOVSysJSONValue(expected));
  // Curve files are announced with the same tag as body and mesh files.
  EXPECT_EQ(capture.GetText(), "[DUMPPOLY] " + path + "\n");
}

TEST_F(WireSupportDumpsOn, FailedWriteIsReportedAndStillAnnounced) {
  auto body = VELPolyBody::NewNative(false);
  const auto triangle = BuildTriangle(0.0);
  // The polygon writer puts this number into its file name, hence face-1.txt in the last row.
  VELTORProcessStatics::GetWireSupportCounter().store(1);
  struct Row {
    const char* m_Label;
    std::function<std::string()> m_Dump;  // the path the writer returned, or "" for the void ones
    std::string m_Path;
    std::string m_Tag;
  };
  // The number goes in front of the whole name, so each path leads into a folder called
  // 00_missing. SetUp has just emptied the dump folder and nothing creates that one, so opening
  // the file fails. The lambdas use body and triangle by reference and run while both are alive.
  const std::vector<Row> rows = {
      {"json", [] { return dbg::DUMPJSON(HOVSysJSONValue(1), "missing/folder.json"); },
       Folder() + "00_missing/folder.json", "[DUMPJSON] "},
      {"body", [&] { return dbg::DUMPPOLY(*body, "missing/folder.poly"); }, Folder() + "00_missing/folder.poly",
       "[DUMPPOLY] "},
      {"polygon", [&] { dbg::DEBUGDUMPFACE(*triangle.m_Polygon, "missing/face", nullptr); return std::string(); },
       Folder() + "00_missing/face-1.txt", "[DumpPoly]"},
  };
  for (const Row& row : rows) {
    // Every row starts again at 00 with a capture of its own, so the text of an earlier row cannot
    // satisfy a later one.
    VELTORProcessStatics::GetWireSupportDumpCounter().store(0);
    VELRPLOutputCapture capture;
    const std::string path = row.m_Dump();
    // The polygon writer returns nothing, so its path can be checked only through the output
    // below.
    if (!path.empty()) {
      EXPECT_EQ(path, row.m_Path) << row.m_Label;
    }
    const std::string text = capture.GetText();
    EXPECT_NE(text.find("[E] Cannot write the dump file " + row.m_Path), std::string::npos) << text;
    // The usual announcement has to appear beside the error line, so a line with a path does not
    // prove that the file exists.
    EXPECT_NE(text.find(row.m_Tag + row.m_Path + "\n"), std::string::npos) << text;
  }
}

// Dump number 3 and three wire supports so far: the polygon writers name their files after both.
TEST_F(WireSupportDumpsOn, PolygonFilesCarryTheDumpAndWireSupportNumbers) {
  auto& dumpCounter = VELTORProcessStatics::GetWireSupportDumpCounter();
  VELTORProcessStatics::GetWireSupportCounter().store(3);
  const auto first = BuildTriangle(0.0);
  const auto second = BuildTriangle(10.0);
  // Only two of the three vertices get a height; the third shows what a line looks like without
  // one.
  const dbg::StreamShrinkAttribute::HeightMap top = {{first.m_Vertices[0], 1.5}};
  const dbg::StreamShrinkAttribute::HeightMap bottom = {{first.m_Vertices[1], -2.25}};
  dbg::StreamShrinkAttribute streamer(&top, &bottom);
  VELRPLOutputCapture capture;

  dumpCounter.store(3);
  dbg::DEBUGDUMPFACE(*first.m_Polygon, "Env", &streamer);
  const std::string face = Folder() + "03_Env-3.txt";
  const std::string text = ReadFile(face);
  EXPECT_NE(text.find(" 0 0 Z from Top:1.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 1 0 Z from Bot:-2.25\n"), std::string::npos) << text;
  // Vertex (0, 1) is in neither map, so its line ends right after the coordinates.
  EXPECT_NE(text.find(" 0 1\n"), std::string::npos) << text;
  EXPECT_EQ(dumpCounter.load(), 4);

  // Set back to 3 so that the list is dumped under the same number and name as the single face;
  // only the -Face- suffix then tells the files apart.
  dumpCounter.store(3);
  dbg::DEBUGDUMPFACES({first.m_Polygon.get(), second.m_Polygon.get()}, "Env", nullptr);
  const std::string face0 = Folder() + "03_Env-3-Face-0.txt";
  const std::string face1 = Folder() + "03_Env-3-Face-1.txt";
  EXPECT_NE(ReadFile(face0).find(" 1 0\n"), std::string::npos);
  // The second triangle is shifted by 10, so its second vertex (11, 0) proves that file 1 holds
  // polygon 1.
  EXPECT_NE(ReadFile(face1).find(" 11 0\n"), std::string::npos);
  EXPECT_EQ(ReadFile(face0).find("Z from"), std::string::npos) << "no streamer, no heights";
  EXPECT_EQ(dumpCounter.load(), 4) << "one number for the whole list";
  EXPECT_EQ(capture.GetText(), "[DumpPoly]" + face + "\n[DumpPoly]" + face0 + "\n[DumpPoly]" + face1 + "\n");

  // A null entry is skipped and keeps its index; an empty list still takes a number.
  capture.Clear();
  dbg::DEBUGDUMPFACES({nullptr, second.m_Polygon.get()}, "Holes", nullptr);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "04_Holes-3-Face-0.txt"));
  EXPECT_TRUE(std::filesystem::exists(Folder() + "04_Holes-3-Face-1.txt"));
  dbg::DEBUGDUMPFACES({}, "Empty", nullptr);
  // The counter stood at 4; the list with the null entry took one number and the empty list
  // another.
  EXPECT_EQ(dumpCounter.load(), 6);
  EXPECT_EQ(capture.GetText(), "[DumpPoly]" + Folder() + "04_Holes-3-Face-1.txt\n");
}

TEST_F(WireSupportDumpsOn, BodiesAndMeshesAreWrittenAsStreamFiles) {
  auto& dumpCounter = VELTORProcessStatics::GetWireSupportDumpCounter();
  auto mesh = vel::fixtures::MeshTetrahedron();
  auto body = VELPolyBody::NewNative(false);
  // The pointer to the square is a temporary that is gone after this statement, so the body must
  // hold on to what it needs by itself.
  body->MakeFace(*vel::fixtures::MeshSquare());
  // Read before the dumps: a reference still held on the mesh afterwards would make the count
  // differ.
  const unsigned long meshCount = mesh->GetRefCount();
  VELRPLOutputCapture capture;
  // Starting at 9 takes the two files across the step from a padded number, 09, to a full one, 10.
  dumpCounter.store(9);
  const std::string bodyPath = dbg::DUMPPOLY(*body, "Body.poly");
  const std::string meshPath = dbg::DUMPPOLY(*mesh, "Mesh.poly");
  EXPECT_EQ(bodyPath, Folder() + "09_Body.poly");
  EXPECT_EQ(meshPath, Folder() + "10_Mesh.poly");
  EXPECT_EQ(mesh->GetRefCount(), meshCount) << "the wrapping body is released";
  EXPECT_EQ(capture.GetText(), "[DUMPPOLY] " + bodyPath + "\n[DUMPPOLY] " + meshPath + "\n");

  const auto readBody = ReadBody(bodyPath);
  const auto readMesh = ReadBody(meshPath);
  // Stops the test here if either file could not be read, since the lines below go through both
  // pointers.
  ASSERT_TRUE(readBody.Get() && readMesh.Get());
  ASSERT_EQ(readBody->GetNbFaces(), 1);
  ASSERT_EQ(readMesh->GetNbFaces(), 1);
  EXPECT_EQ(readBody->GetFace(0)->GetSurface()->GetNbTriangles(), 2);
  // A mesh has no file form of its own here: it comes back as a body with a single face, whose
  // surface must match the mesh in triangles and vertices.
  EXPECT_EQ(readMesh->GetFace(0)->GetSurface()->GetNbTriangles(), mesh->GetNbTriangles());
  EXPECT_EQ(readMesh->GetFace(0)->GetSurface()->GetNbVertices(), mesh->GetNbVertices());
}

// Run by tests.cmake with WIX_PVN_OUT set and WIX_PVN_SLASH unset: the files go to the default
// folder, here the temporary directory that TMPDIR names.
TEST(WireSupportDumpsDefaultFolder, FilesGoToTheDefaultFolderWithoutASeparatorVariable) {
  const char* temporary = std::getenv("TMPDIR");
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet() || !std::getenv("WIX_PVN_OUT") || std::getenv("WIX_PVN_SLASH") ||
      !temporary)
    GTEST_SKIP() << "needs TORDumpFacesSupport, WIX_PVN_OUT and TMPDIR set, WIX_PVN_SLASH unset";
  // The fixture's SetUp is not there to prepare a folder, so the test makes sure that the target
  // exists.
  std::filesystem::create_directories(temporary);
  VELTORProcessStatics::GetWireSupportDumpCounter().store(0);
  const std::string path = dbg::DUMPJSON(HOVSysJSONValue(2), "Default.json");
  EXPECT_EQ(path, std::filesystem::path(temporary).generic_string() + "/00_Default.json");
  EXPECT_EQ(ParseFile(path), HOVSysJSONValue(2));
  // Nothing removes this path beforehand, so the check needs WIX_PVN_OUT to name something that
  // does not exist when the test starts.
  EXPECT_FALSE(std::filesystem::exists(std::getenv("WIX_PVN_OUT"))) << "WIX_PVN_OUT alone names no folder";
}
