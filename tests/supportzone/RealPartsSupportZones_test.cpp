// Support zones of real parts, as a user computes them: two of CGAL's sample meshes (the fan disk
// and the pinion) placed on the plate; their triangles facing down by more than 45 degrees are
// the top zones, the plate and their up-facing triangles the bottoms. The run must end, every
// pair must stand the right way up and pass its checks, and the pairs' tops must cover the top
// zones seen from above up to what the cutting may drop (faces under the area tolerance, bands
// under the thinness tolerance along the borders). Slow: labelled so that sanitizer runs skip it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORSupportZoneChecks.h"
#include "fixtures/ScanPlanSlicer.h"
#include "fixtures/SupportZoneInputs.h"
#include "math/VELMathBox.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

std::string SampleMeshPath(const std::string& iFile) {
#ifdef VEL_SAMPLE_MESH_DIR
  return (std::filesystem::path(VEL_SAMPLE_MESH_DIR) / iFile).string();
#else
  return iFile;
#endif
}

// The length of the border edges of a mesh seen from above.
double PlanBorderLength(const VELIPolySurface& iMesh) {
  std::map<std::pair<int, int>, int> uses;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) ++uses[{std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3])}];
  }
  double length = 0.0;
  for (const auto& [edge, count] : uses) {
    if (count != 1) continue;
    VELMathPoint a, b;
    iMesh.GetVertexPosition(edge.first, a);
    iMesh.GetVertexPosition(edge.second, b);
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  return length;
}

struct RealPartCase {
  const char* m_Name;
  const char* m_File;
  double m_Height;  // mm, the part scaled to it
};

class RealPartsSupportZones : public testing::TestWithParam<RealPartCase> {};

TEST_P(RealPartsSupportZones, PairsCoverTheOverhangs) {
  const std::string path = SampleMeshPath(GetParam().m_File);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing: the sample meshes were not fetched";
  std::string error;
  const auto unit = vel::fixtures::ReadPlacedPart(path, 1.0, error);
  ASSERT_TRUE(unit) << error;
  VELMathBox box;
  unit->GetBoundingBox(box);
  const auto part = vel::fixtures::ReadPlacedPart(path, GetParam().m_Height / (box.GetHigh().z - box.GetLow().z), error);
  ASSERT_TRUE(part) << error;

  const vel::fixtures::SupportZoneInputs inputs = vel::fixtures::MakeSupportZoneInputs(*part);
  ASSERT_FALSE(inputs.m_Tops.empty());
  double topArea = 0.0, topBorder = 0.0;
  for (const VELTORSupportZone& top : inputs.m_Tops) {
    topArea += vel::fixtures::PlanArea(*top.GetPolyMesh());
    topBorder += PlanBorderLength(*top.GetPolyMesh());
  }

  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs(inputs.m_Tops, inputs.m_Bottoms);
  const int code = computation->Run();
  std::vector<VELTORSupportZonePair> pairs;
  computation->GetResult(pairs);
  testing::internal::GetCapturedStdout();
  const std::string log = capture.GetText();
  ASSERT_EQ(code, 0);

  double coveredArea = 0.0;
  int nbNotAbove = 0, nbFailingChecks = 0;
  for (const auto& pair : pairs) {
    ASSERT_NE(pair[0].GetPolyMesh(), nullptr);
    ASSERT_NE(pair[1].GetPolyMesh(), nullptr);
    ASSERT_GT(pair[0].GetPolyMesh()->GetNbTriangles(), 0);
    ASSERT_GT(pair[1].GetPolyMesh()->GetNbTriangles(), 0);
    VELMathBox topBox, bottomBox;
    pair[0].GetPolyMesh()->GetBoundingBox(topBox);
    pair[1].GetPolyMesh()->GetBoundingBox(bottomBox);
    if (topBox.GetLow().z < bottomBox.GetLow().z - 0.005) ++nbNotAbove;
    coveredArea += vel::fixtures::PlanArea(*pair[0].GetPolyMesh());
    // Every pair passed the checks of the cutting: they pass again here.
    BodyCheckReport_t topReport, bottomReport;
    VELRPLOutputCapture quiet;
    if (!VELTORComputeSupportZoneImplQIN::CheckManifold(*pair[0].GetPolyMesh(), *pair[1].GetPolyMesh(), "", topReport,
                                                        bottomReport) ||
        !VELTORComputeSupportZoneImplQIN::CheckIsVelBodyReady(*pair[0].GetPolyMesh(), *pair[1].GetPolyMesh(), "",
                                                              topReport, bottomReport,
                                                              *GetIsolatedScaledVELTolerance(3)))
      ++nbFailingChecks;
  }
  // What the cutting may drop: a face of at most the area tolerance per pair and per top zone,
  // and a band of the thinness tolerance along every top border.
  const double tolerance = computation->GetMinimumAreaTolerance() * (inputs.m_Tops.size() + pairs.size()) +
                           computation->GetMinimumThinnessTolerance() * topBorder;
  std::printf("[real part] %s: %zu top zones of %.3f mm2 (border %.2f mm), %zu bottom zones, %zu pairs covering "
              "%.3f mm2 (tolerance %.3f mm2), %d pairs with the top below the bottom, %d failing the checks\n",
              GetParam().m_Name, inputs.m_Tops.size(), topArea, topBorder, inputs.m_Bottoms.size(), pairs.size(),
              coveredArea, tolerance, nbNotAbove, nbFailingChecks);
  EXPECT_EQ(nbNotAbove, 0);
  EXPECT_EQ(nbFailingChecks, 0);
  EXPECT_LE(coveredArea, topArea + 1e-6 * topArea);
  EXPECT_GE(coveredArea, topArea - tolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, RealPartsSupportZones,
                         testing::Values(RealPartCase{"FanDisk", "fandisk.off", 10.0},
                                         RealPartCase{"Pinion", "pinion.off", 10.0}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

}  // namespace
