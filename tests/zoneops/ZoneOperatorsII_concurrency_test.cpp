// Eight concurrent runs of the border matching, the volume support and the tangency cleaner on
// shared inputs: each gives what a run alone gives, and the runs share nothing unguarded (the
// decimation mutex and the run counter are the only shared state of the volume support), and two
// concurrent volume runs dumping their inputs write files of their own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORVolumeSupport.h"
#include "VELTORZoneTangencyCleaner.h"
#include "VELTORLoadSwitches.h"
#include "ZoneOpsDumpTestSupport.h"
#include "ZoneOpsTestMeshes.h"
#include "fixtures/DistanceTestMeshes.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace fs = std::filesystem;
using dumptest::ReadFile;
using zoneopstest::AwkwardDumpFolder;
using zoneopstest::CirclePoints;
using zoneopstest::Disc;
using zoneopstest::NumbersOf;
using zoneopstest::Plate;
using zoneopstest::Triangles;

constexpr int kNbThreads = 8;

template <class F>
void RunOnThreads(F&& iTask) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kNbThreads; ++t) threads.emplace_back([&iTask, t] { iTask(t); });
  for (std::thread& thread : threads) thread.join();
}

// The triangles of a mesh as positions, in id order: equal for equal meshes.
std::vector<std::array<VELMathPoint, 3>> Shape(const rpl::SharedPtr<VELIPolyMesh>& iMesh) {
  return iMesh ? Triangles(*iMesh) : std::vector<std::array<VELMathPoint, 3>>{};
}

// Wall borders of a disc pair matched in 2D, and the support built on them.
VELTORVolumeSupport BuildSupport(VELIPolyMesh& iTop, VELIPolyMesh& iBot) {
  VELTORMatchBorderIn2DOper matcher;
  std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> matched;
  matcher.Run(iTop, iBot, matched);
  VELTORVolumeSupport support;
  for (const auto& loop : matched) {
    std::vector<VELMathPoint> top, bot;
    for (const auto& v : loop.TopLoop) top.emplace_back(v.x, v.y, v.z);
    for (const auto& v : loop.BotLoop) bot.emplace_back(v.x, v.y, v.z);
    support.AddWallBorder(top, bot);
  }
  support.SetTopBottomMesh(&iTop, &iBot);
  return support;
}

TEST(ZoneOperatorsIIConcurrency, EightVolumeSupportRunsGiveTheSerialVolume) {
  auto top = Disc(5.0, 200, 4.0, true);
  auto bot = Disc(5.0, 60, 0.0);
  const VELTORVolumeSupport shared = BuildSupport(*top, *bot);
  VELTORVolumeSupport serial = shared;
  const auto expected = Shape(serial.RunOperatorAsMesh());
  ASSERT_FALSE(expected.empty());
  // Each thread runs its own copy (meshes shared) and the shared object; runs do not change it.
  std::vector<std::vector<std::array<VELMathPoint, 3>>> own(kNbThreads), common(kNbThreads);
  VELTORVolumeSupport sharedRunner = shared;
  RunOnThreads([&](int t) {
    VELTORVolumeSupport copy = shared;
    own[static_cast<std::size_t>(t)] = Shape(copy.RunOperatorAsMesh());
    common[static_cast<std::size_t>(t)] = Shape(sharedRunner.RunOperatorAsMesh());
  });
  for (int t = 0; t < kNbThreads; ++t) {
    EXPECT_EQ(own[static_cast<std::size_t>(t)], expected) << "thread " << t;
    EXPECT_EQ(common[static_cast<std::size_t>(t)], expected) << "thread " << t;
  }
}

TEST(ZoneOperatorsIIConcurrency, EightBorderMatchesOnSharedMeshesAgree) {
  auto top = Plate(0, 0, 6, 6, 3.0, 6, 6, true);
  auto bot = Plate(0.5, 0.5, 5.5, 5.5, 0.0, 4, 7);
  VELTORMatchBorderIn2DOper oper;
  std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> expected;
  ASSERT_TRUE(oper.Run(*top, *bot, expected));
  std::vector<std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t>> results(kNbThreads);
  std::vector<char> isOk(kNbThreads, 0);
  RunOnThreads([&](int t) {
    VELTORMatchBorderIn2DOper own;
    isOk[static_cast<std::size_t>(t)] = own.Run(*top, *bot, results[static_cast<std::size_t>(t)]);
  });
  for (int t = 0; t < kNbThreads; ++t) {
    ASSERT_TRUE(isOk[static_cast<std::size_t>(t)]);
    ASSERT_EQ(results[static_cast<std::size_t>(t)].size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
      ASSERT_EQ(results[static_cast<std::size_t>(t)][m].TopLoop.size(), expected[m].TopLoop.size());
      for (std::size_t i = 0; i < expected[m].TopLoop.size(); ++i) {
        EXPECT_EQ(results[static_cast<std::size_t>(t)][m].TopLoop[i].VertexId, expected[m].TopLoop[i].VertexId);
        EXPECT_EQ(results[static_cast<std::size_t>(t)][m].BotLoop[i].VertexId, expected[m].BotLoop[i].VertexId);
      }
    }
  }
}

TEST(ZoneOperatorsIIConcurrency, CleanerCopiesOnThreadsShareTheirZones) {
  auto plate = Plate(0, 0, 10, 10, 1.0, 4, 4, true);
  auto box = vel::distancetests::MeshBox(VELMathPoint(2.5, 0.5, 0.0), VELMathPoint(7.5, 9.5, 1.0));
  rpl::SharedPtr<VELPolyBody> block = VELPolyBody::NewNative(false);
  block->MakeFace(*box);
  VELTORZoneTangencyCleaner original;
  original.SetTopZone(*plate);
  original.SetBotZone(*block);
  const auto expected = Shape(original.Run());
  std::vector<std::vector<std::array<VELMathPoint, 3>>> results(kNbThreads);
  RunOnThreads([&](int t) {
    VELTORZoneTangencyCleaner copy(original);
    results[static_cast<std::size_t>(t)] = Shape(copy.Run());
  });
  for (int t = 0; t < kNbThreads; ++t) EXPECT_EQ(results[static_cast<std::size_t>(t)], expected) << "thread " << t;
}

// A support with both meshes and iNbWalls wall borders on circles of radius iRadius.
VELTORVolumeSupport MakeSupport(double iRadius, int iNbWalls, VELIPolyMesh* iTop, VELIPolyMesh* iBot) {
  VELTORVolumeSupport support;
  for (int w = 0; w < iNbWalls; ++w)
    support.AddWallBorder(CirclePoints(iRadius + w, 8, 1.0), CirclePoints(iRadius + w, 8, 0.0));
  support.SetTopBottomMesh(iTop, iBot);
  return support;
}

// Run in a process with both volume-support dump switches set (tests.cmake); skipped otherwise.
TEST(VolumeSupportDumps, ConcurrentRunsWriteDistinctFilesAndValidJSON) {
  if (!VELTORLoadSwitches::GetVolumeSupportSaveInput() || !VELTORLoadSwitches::GetVolumeSupportSaveOutput())
    GTEST_SKIP() << "VELTORVolumeSupportSaveInput and VELTORVolumeSupportSaveOutput not both set";
  AwkwardDumpFolder folder;
  VELRPLOutputCapture capture;
  auto top = Plate(-1, -1, 1, 1, 1.0, 1, 1, true);
  auto bot = Plate(-1, -1, 1, 1, 0.0, 1, 1);
  // Two supports told apart by their radii; both run at the same moment.
  VELTORVolumeSupport supports[2] = {MakeSupport(10.0, 2, top.Get(), bot.Get()), MakeSupport(20.0, 2, top.Get(), bot.Get())};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&supports, t] { rpl::SharedPtr<VELPolyBody>::Attach(supports[t].RunOperator()); });
  for (std::thread& thread : threads) thread.join();
  // A third run without wall border nor mesh: empty curve lists.
  VELTORVolumeSupport empty;
  rpl::SharedPtr<VELPolyBody>::Attach(empty.RunOperator());

  const std::vector<std::string> files = folder.Files();
  const std::set<int> numbers = NumbersOf(files, "VELTORVolumeSupport.json");
  ASSERT_EQ(numbers.size(), 3u) << "one number per run";
  std::set<double> radii;
  for (const int n : numbers) {
    const std::string stem = (folder.Path() / std::to_string(n)).string();
    const nlohmann::json json = nlohmann::json::parse(ReadFile(stem + "VELTORVolumeSupport.json"));
    const nlohmann::json& zone = json.at("Zone");
    EXPECT_EQ(json.at("Volume").at("StitchingTol").get<double>(), 0.001);
    EXPECT_EQ(json.at("Volume").at("StitchingMergeFace").get<int>(), 0);
    if (zone.at("TopCurves").empty()) {
      EXPECT_TRUE(zone.at("BotCurves").empty());
      EXPECT_FALSE(zone.contains("Top"));
      continue;
    }
    // Every file the JSON names was written under this run's number, and its curves are its own.
    for (const char* key : {"Top", "Bot"}) {
      const std::string path = zone.at(key).get<std::string>();
      EXPECT_EQ(path.rfind(stem + "VELTORVolumeSupport.", 0), 0u) << path;
      EXPECT_TRUE(fs::exists(path)) << path;
    }
    ASSERT_EQ(zone.at("TopCurves").size(), 2u);
    for (int w = 0; w < 2; ++w) {
      const std::string topCurve = zone.at("TopCurves")[static_cast<std::size_t>(w)].get<std::string>();
      EXPECT_EQ(topCurve, stem + "VELTORVolumeSupport.CurveTop" + std::to_string(w) + ".txt");
      const std::string text = ReadFile(topCurve);
      radii.insert(std::stod(text.substr(0, text.find(' '))) - w);
    }
    bool hasOutput = false;
    for (const std::string& name : files)
      hasOutput = hasOutput || name.rfind(std::to_string(n) + "VELTORVolumeSupportResu", 0) == 0;
    EXPECT_TRUE(hasOutput) << "output dump of run " << n;
  }
  EXPECT_EQ(radii, (std::set<double>{10.0, 20.0})) << "each run's curves are its own";
}

}  // namespace
