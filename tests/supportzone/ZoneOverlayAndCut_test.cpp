// The overlays of a run (the bottoms overlay and a task's local overlay), the pairing of the
// cells of an overlay, the checks of a cut pair and the shrinking of a cutter whose pieces fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SupportZoneScenes.h"
#include "VELKIBTaskComputeZoneQIN.h"
#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORSupportZoneChecks.h"
#include "fixtures/SupportZoneInputs.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::szscenes;
using Impl = VELTORComputeSupportZoneImplQIN;

std::unique_ptr<Impl> NewImpl() {
  VELRPLOutputCapture quiet;
  return std::make_unique<Impl>();
}

std::vector<double> FaceAreas(const VELPolyPolygon2D& iPolygon) {
  std::vector<double> areas;
  VELPolyFaceIter2D faces(iPolygon, 1);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) areas.push_back(Poly::GetArea(*face));
  std::sort(areas.begin(), areas.end());
  return areas;
}

int CountOccurrences(const std::string& iText, const std::string& iPattern) {
  int count = 0;
  for (std::size_t at = iText.find(iPattern); at != std::string::npos; at = iText.find(iPattern, at + 1)) ++count;
  return count;
}

// The triangles of a mesh as vertex-id triples, to compare orientations before and after.
std::vector<std::array<int, 3>> Triangles(const VELIPolyMesh& iMesh) {
  std::vector<std::array<int, 3>> triangles;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> v{};
    iMesh.GetTriangle(t, v.data());
    triangles.push_back(v);
  }
  return triangles;
}

// ---- overlays -----------------------------------------------------------------------------------

TEST(ZonesOverlay, AnAnnulusBottomBecomesOneFaceWithItsHole) {
  const auto impl = NewImpl();
  const VELTORSupportZone annulus = Zone(vel::fixtures::MeshAnnulus().Get(), ZoneId::Bottom);
  impl->EnterZone(annulus);
  VELPolyPolygon2D overlay;
  VELRPLOutputCapture quiet;
  ASSERT_EQ(impl->ComputeZonesOverlay({annulus.GetZoneId()}, overlay), 0);
  EXPECT_EQ(FaceAreas(overlay), std::vector<double>{12.0});
}

TEST(ZonesOverlay, ZoneWithoutMeshStopsBeforeTheOverlay) {
  const auto impl = NewImpl();
  const VELTORSupportZone plate = BottomRectangle(0, 0, 2, 2, 0);
  const VELTORSupportZone withoutMesh(nullptr, ZoneId(ZoneId::Bottom, 0));
  impl->EnterZone(plate);
  impl->EnterZone(withoutMesh);
  VELPolyPolygon2D overlay;
  VELRPLOutputCapture capture;
  EXPECT_EQ(impl->ComputeZonesOverlay({plate.GetZoneId(), withoutMesh.GetZoneId()}, overlay), 1);
  EXPECT_NE(capture.GetText().find("Error Null Pointer : (mesh)"), std::string::npos);
  EXPECT_EQ(overlay.GetNbVertices(), 4) << "the first zone's loop stays";
}

// Overlapping bottoms are cut into cells; a task's top inside one cell splits it in two.
TEST(ZonesOverlay, TopInsideACellSplitsItInTheLocalOverlay) {
  const auto impl = NewImpl();
  const VELTORSupportZone plate = BottomRectangle(0, 0, 4, 4, 0);
  const VELTORSupportZone step = BottomRectangle(2, 0, 6, 4, 1);
  const VELTORSupportZone top = TopRectangle(0.5, 0.5, 1.5, 1.5, 3);
  for (const auto* zone : {&plate, &step, &top}) impl->EnterZone(*zone);
  VELRPLOutputCapture quiet;
  ASSERT_EQ(impl->ComputeZonesOverlay({plate.GetZoneId(), step.GetZoneId()}, *impl->GetBottomsOverlaidPolygon2D()), 0);
  EXPECT_EQ(FaceAreas(*impl->GetBottomsOverlaidPolygon2D()), (std::vector<double>{8.0, 8.0, 8.0}));
  VELKIBTaskComputeZoneQIN task(top.GetZoneId(), impl.get(), nullptr);
  const std::unique_ptr<VELPolyPolygon2D> local = task.MakeOverlay2D();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(FaceAreas(*local), (std::vector<double>{1.0, 7.0, 8.0, 8.0}));
  // The bottoms overlay is only read.
  EXPECT_EQ(FaceAreas(*impl->GetBottomsOverlaidPolygon2D()), (std::vector<double>{8.0, 8.0, 8.0}));
}

// ---- pairing in the cells of an overlay ----------------------------------------------------------

TEST(OverlayPairing, PairsTheCellsUnderTheTopOnly) {
  const auto impl = NewImpl();
  const VELTORSupportZone plate = BottomRectangle(0, 0, 4, 4, 0);
  const VELTORSupportZone top = TopRectangle(0.5, 0.5, 1.5, 1.5, 3);
  impl->EnterZone(plate);
  impl->EnterZone(top);
  impl->SetTrayBox2D(VELMathBox2D(-1, -1, 5, 5));
  impl->InitZoneProjections();
  impl->CreateMissingProjections();
  VELRPLOutputCapture capture;
  Impl::ZidsByPixel_t zidsByPixel;
  ASSERT_EQ(impl->RasterizeZonesOnTray(zidsByPixel), 0);
  ASSERT_EQ(impl->ComputeZonesOverlay({plate.GetZoneId()}, *impl->GetBottomsOverlaidPolygon2D()), 0);
  VELKIBTaskComputeZoneQIN task(top.GetZoneId(), impl.get(), &zidsByPixel);
  const std::unique_ptr<VELPolyPolygon2D> local = task.MakeOverlay2D();
  Impl::PairingResult_t pairing;
  Impl::AllPts2dFromFace_t innerPoints;
  ASSERT_EQ(impl->SortAndMakePairsOfZonesInOverlayCells(top.GetZoneId(), local.get(), zidsByPixel, BoxOf(top), pairing,
                                                        innerPoints),
            0);
  ASSERT_EQ(pairing.size(), 1u);
  EXPECT_DOUBLE_EQ(Poly::GetArea(*pairing[0].first), 1.0);
  ASSERT_EQ(pairing[0].second.size(), 1u);
  EXPECT_EQ(pairing[0].second[0].first.m_ZoneId.m_UniqueId, top.GetZoneId().m_UniqueId);
  EXPECT_EQ(pairing[0].second[0].second.m_ZoneId.m_UniqueId, plate.GetZoneId().m_UniqueId);
  // Both cells touch the top's box: both get an inner point, one only covers the top.
  EXPECT_EQ(innerPoints.size(), 2u);
  EXPECT_NE(capture.GetText().find("Total nb of Overlay Cells that actually covers current Top Zone " +
                                   std::to_string(top.GetZoneId().m_UniqueId) + " : 1"),
            std::string::npos);
  Impl::PairingResult_t none;
  EXPECT_EQ(impl->SortAndMakePairsOfZonesInOverlayCells(top.GetZoneId(), nullptr, zidsByPixel, BoxOf(top), none,
                                                        innerPoints),
            1);
}

// ---- checks of a cut pair -------------------------------------------------------------------------

TEST(CutChecks, ManifoldPairPassesAndABowTieFails) {
  BodyCheckReport_t topReport, bottomReport;
  VELRPLOutputCapture capture;
  const auto tetrahedron = vel::fixtures::MeshTetrahedron();
  const auto square = vel::fixtures::MeshSquare();
  EXPECT_TRUE(Impl::CheckManifold(*tetrahedron, *square, "pair", topReport, bottomReport));
  EXPECT_EQ(capture.GetText(), ":) OK |Top Manifold check\n:) OK |Bot Manifold check\n");
  capture.Clear();
  const auto bowTie = vel::fixtures::MeshBowTie();
  EXPECT_FALSE(Impl::CheckManifold(*square, *bowTie, "pair", topReport, bottomReport));
  EXPECT_NE(capture.GetText().find(":( KO |Bot Manifold check\n"), std::string::npos);
  EXPECT_TRUE(topReport.m_NonManifoldPoints.empty());
  ASSERT_EQ(bottomReport.m_NonManifoldPoints.size(), 1u);
  EXPECT_EQ(bottomReport.m_NonManifoldPoints[0].x, 0.0);
}

struct MatchCase {
  const char* m_Name;
  bool m_BottomIsAnnulus;  // a bottom with two borders against a top with one: the match fails
  int m_FailedJoins;       // failures injected into the volume's stitching
  bool m_Expected;
};

class CutChecksMatchBorder : public testing::TestWithParam<MatchCase> {};

// Whatever the outcome, the two meshes come back with the orientation they had.
TEST_P(CutChecksMatchBorder, KeepsTheMeshesOrientation) {
  const auto top = Rectangle(-2, -2, 2, 2, 5, true);
  const auto bottom = GetParam().m_BottomIsAnnulus ? vel::fixtures::MeshAnnulus() : Rectangle(-2, -2, 2, 2, 0, false);
  const auto topBefore = Triangles(*top), bottomBefore = Triangles(*bottom);
  BodyCheckReport_t report;
  VELRPLOutputCapture capture;
  vel::testing::ScopedFailures failures("VELPolyBodyJoinDecimateBuilder::Run", GetParam().m_FailedJoins);
  const bool ok = Impl::CheckIsMatchBorderAndVolume(*top, *bottom, "pair", report, 0.001, 0,
                                                    *GetIsolatedScaledVELTolerance(3));
  EXPECT_EQ(ok, GetParam().m_Expected) << capture.GetText();
  EXPECT_EQ(Triangles(*top), topBefore);
  EXPECT_EQ(Triangles(*bottom), bottomBefore);
  if (!GetParam().m_BottomIsAnnulus) {
    EXPECT_NE(capture.GetText().find(ok ? ":) OK |Volume IsVelBodyReady check" : ":( KO |Volume IsVelBodyReady check"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CutChecksMatchBorder,
                         testing::Values(MatchCase{"FacingSquares", false, 0, true},
                                         MatchCase{"LoopCountsDiffer", true, 0, false},
                                         // The volume support gives no body when its stitching
                                         // fails: a failed check, not a crash.
                                         MatchCase{"RegressionNoVolumeBodyCrashed", false, 1, false}),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- shrinking of a cutter --------------------------------------------------------------------

struct ReduceCase {
  const char* m_Name;
  double m_Side;       // side of the square shrunk (0: an empty polygon)
  int m_RefusedRuns;   // offset runs made to fail
  bool m_Accepted;
  double m_LastOffset;  // the offset tried last
};

class ReduceIntersection : public testing::TestWithParam<ReduceCase> {};

// Larger and larger offsets are tried until one is accepted; an offset refused for every distance
// stops once nothing of the polygon could remain (it looped for ever).
TEST_P(ReduceIntersection, StopsAtTheFirstAcceptedOffsetOrWhenNothingCanRemain) {
  VELPolyPolygon2D polygon;
  if (GetParam().m_Side > 0) {
    const double s = GetParam().m_Side;
    std::vector<VELPolyVertex2D*> vertices;
    for (const VELMathPoint2D& p : {VELMathPoint2D(0, 0), VELMathPoint2D(s, 0), VELMathPoint2D(s, s), VELMathPoint2D(0, s)}) {
      VELPolyVertex2D* vertex = nullptr;
      ASSERT_EQ(polygon.AddVertex(p, vertex), S_OK);
      vertices.push_back(vertex);
    }
    VELPolyFace2D* face = nullptr;
    ASSERT_EQ(polygon.AddFace(vertices, face), S_OK);
    polygon.SetOrientation(1);
  }
  double offset = 0.002, sag = 0.001;
  VELRPLOutputCapture quiet;
  vel::testing::ScopedFailures failures("VELPolyOffsetOper2D::Run", GetParam().m_RefusedRuns);
  EXPECT_EQ(Impl::ReduceIntersection(polygon, offset, sag), GetParam().m_Accepted);
  EXPECT_NEAR(offset, GetParam().m_LastOffset, 1e-12);
  EXPECT_NEAR(sag, std::min(offset / 2, 0.1), 1e-12) << (GetParam().m_LastOffset == 0.002 ? "unchanged" : "");
  if (GetParam().m_Accepted) {
    EXPECT_NEAR(Poly::GetArea(polygon), std::pow(std::max(0.0, GetParam().m_Side - 2 * offset), 2), 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReduceIntersection,
    testing::Values(ReduceCase{"AcceptedAtOnce", 1.0, 0, true, 0.002},
                    ReduceCase{"AcceptedAfterOneRefusal", 1.0, 1, true, 0.012},
                    ReduceCase{"RegressionRefusedForEveryDistanceLoopedForEver", 1.0, 1000000, false, 0.712},
                    // An offset that leaves nothing is accepted: the caller finds no face.
                    ReduceCase{"TinyPolygonVanishes", 0.003, 0, true, 0.002},
                    ReduceCase{"EmptyPolygon", 0.0, 0, true, 0.002}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// A cut pair that fails a check makes its cutter shrink; the shrunken cutter's pieces pass.
TEST(CutZonesShrinking, FailedCheckShrinksTheCutterOnce) {
  const VELTORSupportZone top = TopRectangle(0, 0, 2, 2, 5);
  const VELTORSupportZone plate = BottomRectangle(-2, -2, 4, 4, 0);
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs({top}, {plate});
  // The readiness test and the full check of the first top piece each run the checker once.
  vel::testing::InjectFailures("VELPolyBodyGeoChecker::FullCheck", 2);
  ASSERT_EQ(computation->Run(), 0);
  vel::testing::ClearFailures();
  std::vector<VELTORSupportZonePair> pairs;
  computation->GetResult(pairs);
  testing::internal::GetCapturedStdout();
  const std::string log = capture.GetText();
  ASSERT_EQ(pairs.size(), 1u) << log;
  EXPECT_EQ(CountOccurrences(log, "Invalid zone !"), 1) << log;
  EXPECT_NE(log.find("Offset 0.002is accepted"), std::string::npos) << log;
  // The pieces of the shrunken cutter: the square less a band of the accepted offset.
  EXPECT_NEAR(vel::fixtures::PlanArea(*pairs[0][0].GetPolyMesh()), (2 - 0.004) * (2 - 0.004), 1e-6);
  EXPECT_NEAR(vel::fixtures::PlanArea(*pairs[0][1].GetPolyMesh()), (2 - 0.004) * (2 - 0.004), 1e-6);
}

}  // namespace
