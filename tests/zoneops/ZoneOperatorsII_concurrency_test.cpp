// Eight concurrent runs of the border matching, the volume support and the tangency cleaner on
// shared inputs: each gives what a run alone gives, and the runs share nothing unguarded (the
// decimation mutex and the run counter are the only shared state of the volume support).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORVolumeSupport.h"
#include "VELTORZoneTangencyCleaner.h"
#include "ZoneOpsTestMeshes.h"
#include "fixtures/DistanceTestMeshes.h"

namespace {

using zoneopstest::Disc;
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

}  // namespace
