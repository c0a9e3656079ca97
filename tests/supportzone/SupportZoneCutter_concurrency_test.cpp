// The cutting tools on eight threads at once: pairs cut from shared zone meshes with shared
// cutters give the same pieces as one thread, and computations saving their results at the
// same time write whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "SupportZoneTestAccess.h"
#include "SupportZoneTestMeshes.h"
#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "body/VELPolyStreamPolyBody.h"
#include "fixtures/PolygonFixtures.h"
#include "foundation/DumpTestSupport.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace Tool = VELTORComputeSupportZoneImplQINTool;
using vel::supportzone_testing::FlatGrid;
using vel::supportzone_testing::ProjectedArea;

constexpr int kThreads = 8;

struct CutResult {
  bool m_Cut = false;
  double m_TopArea = 0.0;
  double m_BottomArea = 0.0;
  int m_TopTriangles = 0;
  int m_BottomTriangles = 0;
  bool operator==(const CutResult&) const = default;
};

CutResult Cut(const VELIPolyMesh& iTop, const VELIPolyMesh& iBottom, const VELPolyPolygon2D& iCutter) {
  rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
  CutResult result;
  result.m_Cut = Tool::CutWith2DCutter(iTop, iBottom, iCutter, topCut, bottomCut);
  if (topCut) {
    result.m_TopArea = ProjectedArea(*topCut);
    result.m_TopTriangles = topCut->GetNbTriangles();
  }
  if (bottomCut) {
    result.m_BottomArea = ProjectedArea(*bottomCut);
    result.m_BottomTriangles = bottomCut->GetNbTriangles();
  }
  return result;
}

}  // namespace

TEST(SupportZoneCutterConcurrency, EightThreadsCutPairsFromSharedZoneMeshes) {
  const auto top = FlatGrid(0, 0, 8, 10, true);
  // The bottom has a step: half at z = 0, half at z = 3, so the cuts choose components.
  const auto bottom = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {8, 0, 0}, {8, 4, 0}, {0, 4, 0}, {0, 4.5, 3}, {8, 4.5, 3}, {8, 8, 3}, {0, 8, 3}},
      {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}});
  constexpr int kNbCutters = 6;
  std::vector<std::unique_ptr<VELPolyPolygon2D>> cutters;
  for (int i = 0; i < kNbCutters; ++i) {
    cutters.push_back(std::make_unique<VELPolyPolygon2D>());
    vel::testing::AddFaceWithLoops(*cutters.back(), {vel::testing::RectanglePoints(i, 0.5 * i, i + 2.5, 0.5 * i + 5)});
    cutters.back()->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  }
  VELRPLOutputCapture capture;
  std::vector<CutResult> expected;
  for (const auto& cutter : cutters) expected.push_back(Cut(*top, *bottom, *cutter));

  constexpr int kRounds = 2;
  std::vector<std::vector<CutResult>> results(kThreads);
  std::vector<std::thread> threads;
  // Every thread reads the shared meshes and cutters and writes only its own slot of results.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kNbCutters; ++i) results[t].push_back(Cut(*top, *bottom, *cutters[(i + t) % kNbCutters]));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(results[t].size(), std::size_t(kRounds * kNbCutters));
    for (int k = 0; k < kRounds * kNbCutters; ++k) {
      EXPECT_EQ(results[t][k], expected[(k % kNbCutters + t) % kNbCutters]) << "thread " << t << " cut " << k;
    }
  }
  EXPECT_TRUE(expected[0].m_Cut);
}

TEST(SupportZoneCutterConcurrency, ComputationsSavingAtOnceWriteWholeFiles) {
  dumptest::ScratchFolder scratch;
  dumptest::ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", scratch.Text());
  environment.Set("WIX_PVN_SLASH", "/");
  environment.Set("PVN_LOG_NAME", std::nullopt);
  environment.Set("TORSaveSupportZoneResultOBJ", "1");
  const std::string folder = Tool::GetSupportZoneSaveFolder() + "ResultSupportZone/";

  const auto top = FlatGrid(0, 0, 6, 1, true);
  const auto bottom = FlatGrid(0, 0, 6, 0, false);
  std::vector<std::unique_ptr<VELTORComputeSupportZoneImplQIN>> computations;
  for (int t = 0; t < kThreads; ++t) {
    computations.push_back(std::make_unique<VELTORComputeSupportZoneImplQIN>());
    VELTORComputeSupportZoneImplQINTestAccess::ResultPairs(*computations.back())
        .push_back({VELTORSupportZone(top.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, 1)),
                    VELTORSupportZone(bottom.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, 2))});
  }
  VELRPLOutputCapture capture;
  std::vector<std::thread> threads;
  // Each thread saves its own computation; the files of all of them have the same names.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { computations[t]->SaveResult(); });
  for (std::thread& thread : threads) thread.join();
  for (const char* name : {"ResultPair-0-Top.poly", "ResultPair-0-Bottom.poly"}) {
    rpl::SharedPtr<VELPolyBody> body;
    ASSERT_EQ(VELPolyStreamReadPolyBody(VELUnicodeString(folder + name), body), S_OK) << folder + name;
    ASSERT_EQ(body->GetNbFaces(), 1);
    EXPECT_EQ(body->GetFace(0)->GetSurface()->GetNbTriangles(), 72);
  }
}
