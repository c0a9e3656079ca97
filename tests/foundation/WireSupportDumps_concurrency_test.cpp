// Eight threads dumping at once, run by tests.cmake with TORDumpFacesSupport set: every call gets
// a number of its own, so the files are distinct and each holds what its call wrote.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "VELTORProcessStatics.h"
#include "VELTORWireSupportCommonDebug.h"
#include "WireSupportDumpsTestSupport.h"
#include "fixtures/MeshFixtures.h"

namespace dbg = VELTORWireSupportCommonDebug;
using wiredumptest::WireSupportDumpsOn;
using wiredumptest::ParseFile;
using wiredumptest::BuildTriangle;
using wiredumptest::ReadBody;

namespace {
constexpr int kThreads = 8;
constexpr int kDumpsPerThread = 12;

HOVSysJSONValue ValueOf(int iThread, int iDump) {
  HOVSysJSONObject object;
  object.Add("thread", iThread);
  object.Add("dump", iDump);
  return object;
}
}  // namespace

TEST_F(WireSupportDumpsOn, EightThreadsWriteDistinctIntactFiles) {
  VELTORProcessStatics::GetWireSupportDumpCounter().store(0);
  std::vector<std::vector<std::string>> paths(kThreads);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of paths.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&paths, t] {
      for (int d = 0; d < kDumpsPerThread; ++d) {
        paths[t].push_back(dbg::DUMPJSON(ValueOf(t, d), "Concurrent.json"));
        dbg::DUMPCURVES({{{double(t), double(d), 0.0}}}, "Curve.json");
      }
    });
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t)
    for (int d = 0; d < kDumpsPerThread; ++d) {
      distinct.insert(paths[t][d]);
      EXPECT_EQ(ParseFile(paths[t][d]), ValueOf(t, d)) << paths[t][d];
    }
  EXPECT_EQ(distinct.size(), std::size_t(kThreads * kDumpsPerThread));
  std::size_t nbFiles = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder())) ++nbFiles;
  EXPECT_EQ(nbFiles, std::size_t(2 * kThreads * kDumpsPerThread));
  EXPECT_EQ(VELTORProcessStatics::GetWireSupportDumpCounter().load(), 2 * kThreads * kDumpsPerThread);
}

// Polygon and body dumps at once: the polygon writers take no lock, yet each call still gets a
// number of its own; every file holds the geometry of the call that wrote it.
TEST_F(WireSupportDumpsOn, EightThreadsDumpPolygonsAndMeshesIntoDistinctFiles) {
  VELTORProcessStatics::GetWireSupportDumpCounter().store(0);
  std::vector<wiredumptest::TrianglePolygon> triangles;
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes;
  for (int t = 0; t < kThreads; ++t) {
    triangles.push_back(BuildTriangle(100.0 * (t + 1)));
    meshes.push_back(vel::fixtures::MeshGrid(t + 1));
  }
  std::vector<std::vector<std::string>> meshPaths(kThreads);
  std::vector<std::thread> threads;
  // Each thread reads its own triangle and mesh and writes only its own slot of meshPaths.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int d = 0; d < kDumpsPerThread; ++d) {
        dbg::DEBUGDUMPFACE(*triangles[t].m_Polygon, "Face" + std::to_string(t), nullptr);
        meshPaths[t].push_back(dbg::DUMPPOLY(*meshes[t], "Mesh.poly"));
      }
    });
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> numbers;
  std::size_t nbFaceFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    numbers.insert(name.substr(0, name.find('_')));
    const std::size_t face = name.find("_Face");
    if (face == std::string::npos) continue;
    ++nbFaceFiles;
    const int t = std::stoi(name.substr(face + 5));
    const std::string text = dumptest::ReadFile(entry.path());
    std::string secondVertex(1, ' ');  // the line of the triangle's second vertex, (100 (t + 1) + 1, 0)
    secondVertex.append(std::to_string(100 * (t + 1) + 1)).append(" 0\n");
    EXPECT_NE(text.find(secondVertex), std::string::npos) << name;
    EXPECT_EQ(text.substr(text.size() - 4), "End\n") << name;
  }
  EXPECT_EQ(nbFaceFiles, std::size_t(kThreads * kDumpsPerThread));
  EXPECT_EQ(numbers.size(), std::size_t(2 * kThreads * kDumpsPerThread)) << "every call its own number";
  for (int t = 0; t < kThreads; ++t)
    for (const std::string& path : meshPaths[t]) {
      const auto body = ReadBody(path);
      ASSERT_TRUE(body.Get()) << path;
      ASSERT_EQ(body->GetNbFaces(), 1) << path;
      EXPECT_EQ(body->GetFace(0)->GetSurface()->GetNbTriangles(), meshes[t]->GetNbTriangles()) << path;
    }
}
