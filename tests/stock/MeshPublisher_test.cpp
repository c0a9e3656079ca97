// The mesh publisher: what the host gets is a copy of a checked mesh, decimated within the
// deviation and checked again; whatever fails, the mesh published before stays.
#include <gtest/gtest.h>

#include <string>

#include "StockTestSupport.h"
#include "VELTORSPowderBedMeshPublisher.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshChecks.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using vel::distancetests::MeshBox;
using vel::distancetests::MeshSphere;
using vel::fixtures::OneSidedDistance;
using vel::stocktest::CountOccurrences;

namespace {

bool IsValid(const VELIPolySurface& iMesh) {
  VELPolyMeshValidityReport report;
  return SUCCEEDED(VELPolyMeshValidity::Check(iMesh, report)) && report.IsValid();
}

}  // namespace

// Published within the deviation both ways, valid, never more triangles than the working mesh;
// without a deviation, the working mesh as it is.
TEST(MeshPublisher, PublishesACheckedCopyWithinTheDeviation) {
  const rpl::SharedPtr<VELPolyMeshImpl> sphere = MeshSphere({0, 0, 0}, 1.0, 24, 48);
  ASSERT_TRUE(IsValid(*sphere));
  for (const double deviation : {0.0, 1e-3, 1e-2}) {
    VELTORSPowderBedMeshPublisher publisher;
    ASSERT_EQ(publisher.Publish(*sphere, deviation > 0.0 ? &deviation : nullptr), eKIBNoError) << deviation;
    const rpl::SharedPtr<VELIPolyMesh>& published = publisher.GetMesh();
    ASSERT_NE(published, nullptr);
    EXPECT_NE(published.Get(), static_cast<VELIPolyMesh*>(sphere.Get())) << "a copy";
    EXPECT_TRUE(IsValid(*published)) << deviation;
    EXPECT_LE(published->GetNbTriangles(), sphere->GetNbTriangles());
    if (deviation == 0.0) {
      EXPECT_EQ(published->GetNbTriangles(), sphere->GetNbTriangles());
    }
    EXPECT_LE(OneSidedDistance(*published, *sphere), deviation * (1 + 1e-9) + 1e-12) << deviation;
    EXPECT_LE(OneSidedDistance(*sphere, *published), deviation * (1 + 1e-9) + 1e-12) << deviation;
  }
}

// Each failure keeps the host's mesh: a decimated copy that fails its check publishes nothing;
// a failed decimation publishes the checked undecimated copy.
TEST(MeshPublisher, FailuresKeepOrFallBackToACheckedMesh) {
  struct Case {
    const char* name;
    const char* seam;
    bool undecimatedPublished;
  };
  const Case cases[] = {
      {"decimated copy fails its check", "VELPolyMeshValidity::Check", false},
      {"decimation fails", "VELPolyDecimateOper::Run", true},
  };
  const rpl::SharedPtr<VELPolyMeshImpl> before = MeshBox({0, 0, 0}, {1, 1, 1});
  const rpl::SharedPtr<VELPolyMeshImpl> sphere = MeshSphere({0, 0, 0}, 1.0, 12, 24);
  const double deviation = 1e-2;
  for (const Case& c : cases) {
    VELTORSPowderBedMeshPublisher publisher;
    publisher.SetMesh(before);
    vel::testing::ScopedFailures failures(c.seam, 1);
    VELRPLOutputCapture capture;
    EXPECT_EQ(publisher.Publish(*sphere, &deviation), eKIBGeometryFailed) << c.name;
    EXPECT_EQ(CountOccurrences(capture.GetText(), "[E] "), 1) << c.name << ": " << capture.GetText();
    if (c.undecimatedPublished) {
      ASSERT_NE(publisher.GetMesh(), nullptr);
      EXPECT_EQ(publisher.GetMesh()->GetNbTriangles(), sphere->GetNbTriangles()) << c.name;
    } else {
      EXPECT_EQ(publisher.GetMesh().Get(), static_cast<VELIPolyMesh*>(before.Get())) << c.name;
    }
  }
}

// A check that finds defects writes them in one error line with their counts (no longer the
// old open-mesh message).
TEST(MeshPublisher, AnInvalidMeshIsReportedWithItsCounts) {
  rpl::SharedPtr<VELPolyMeshImpl> open = MeshBox({0, 0, 0}, {1, 1, 1});
  open->RemoveTriangle(1, false);
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELTORSPowderBedMeshPublisher::Check(*open, "rebuilt"), eKIBGeometryFailed);
  const std::string text = capture.GetText();
  EXPECT_EQ(CountOccurrences(text, "[E] "), 1) << text;
  EXPECT_EQ(text.find("[E] the rebuilt stock mesh does not bound a solid: 3 boundary edges,"), 0u) << text;
  EXPECT_EQ(text.find("le mesh est ouvert"), std::string::npos);
  EXPECT_EQ(VELTORSPowderBedMeshPublisher::Check(*MeshBox({0, 0, 0}, {1, 1, 1}), "rebuilt"), eKIBNoError);
}
