// A support-zone run with many top zones over several bottoms, its zone tasks on the pool's eight
// workers at once: overlays, pairings, cuts, checks, shrinkings (a few checks made to fail) and
// the appends to the result all run concurrently. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SupportZoneScenes.h"
#include "VELTORComputeSupportZone.h"
#include "fixtures/SupportZoneInputs.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::szscenes;

TEST(ComputeSupportZoneRunConcurrency, SixteenTopsOverThreeBottomsOnEightWorkers) {
  std::vector<VELTORSupportZone> tops;
  for (int i = 0; i < 16; ++i) {
    const double x = 2.0 * (i % 8), y = 2.0 * (i / 8);
    tops.push_back(TopRectangle(x, y, x + 1.0, y + 1.0, 4.0 + 0.25 * (i % 3)));
  }
  const std::vector<VELTORSupportZone> bottoms = {BottomRectangle(-1, -1, 17, 5, 0), BottomRectangle(3.5, -0.5, 7.5, 1.5, 1),
                                                  BottomRectangle(9.5, 1.5, 13.5, 3.5, 2)};
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs(tops, bottoms);
  // A few failed checks make some tasks shrink their cutters under the computation's mutex while
  // the others cut.
  vel::testing::ScopedFailures failures("VELPolyBodyGeoChecker::FullCheck", 6);
  ASSERT_EQ(computation->Run(), 0);
  std::vector<VELTORSupportZonePair> pairs;
  computation->GetResult(pairs);
  testing::internal::GetCapturedStdout();
  const std::string log = capture.GetText();
  ASSERT_EQ(pairs.size(), tops.size()) << log;
  double coveredArea = 0.0;
  for (const auto& pair : pairs) {
    ASSERT_NE(pair[0].GetPolyMesh(), nullptr);
    ASSERT_NE(pair[1].GetPolyMesh(), nullptr);
    EXPECT_GE(BoxOf(pair[0]).GetLow().z, BoxOf(pair[1]).GetHigh().z);
    coveredArea += vel::fixtures::PlanArea(*pair[0].GetPolyMesh());
  }
  // Each top is a unit square; a shrunken one loses a band of at most 0.01 per side.
  EXPECT_LE(coveredArea, 16.0 + 1e-9);
  EXPECT_GE(coveredArea, 16.0 - 16 * 4 * 0.01);
  EXPECT_NE(log.find("nbProcessedZones = 16\n"), std::string::npos);
}

}  // namespace
