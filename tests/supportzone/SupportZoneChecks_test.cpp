// Input checks and repairs of the support-zone computation: the empty-list and orientation
// codes, removal of vertical and undercut triangles and of empty zones, the single-precision
// round trip, the healer, non-manifold repairs, self-intersection cleaning and the body check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SupportZoneTestAccess.h"
#include "SupportZoneTestMeshes.h"
#include "VELTORLoadSwitches.h"
#include "VELTORSupportZoneChecks.h"
#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZonePolygonTools.h"
#include "fixtures/MeshFixtures.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace Tool = VELTORComputeSupportZoneImplQINTool;
using Access = VELTORComputeSupportZoneImplQINTestAccess;
using ZoneId = VELTORSupportZone::ZoneId;
using vel::supportzone_testing::FlatRectangle;

std::unique_ptr<VELTORComputeSupportZoneImplQIN> NewComputation() {
  return std::make_unique<VELTORComputeSupportZoneImplQIN>();
}

VELTORSupportZone Zone(VELIPolyMesh* iMesh, ZoneId::TopBottom iType, int iPartId = 1) {
  return VELTORSupportZone(iMesh, ZoneId(iType, iPartId));
}

// A top face (down-facing) at z = 1, a strictly vertical wall and an undercut (up-facing) face.
rpl::SharedPtr<VELPolyMeshImpl> TopWithWallAndUndercut() {
  return vel::fixtures::MeshFrom({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {5, 5, 2}, {6, 5, 2}, {5, 6, 2}},
                                 {{1, 3, 2}, {1, 2, 5}, {1, 5, 4}, {6, 7, 8}});
}

rpl::SharedPtr<VELPolyMeshImpl> VerticalWallOnly() {
  return vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {{1, 2, 3}});
}

}  // namespace

// --- Checks of the inputs -----------------------------------------------------------------------

TEST(SupportZoneChecks, EmptyInputListGives48) {
  const auto mesh = FlatRectangle(0, 0, 1, 1, 0, false);
  struct Row {
    const char* m_Label;
    int m_NbTops;
    int m_NbBottoms;
    VELKIBErrorTypes m_Code;
  };
  const Row rows[] = {{"both lists", 1, 1, eKIBNoError},
                      {"no bottom", 1, 0, eKIBNoZones},
                      {"no top", 0, 1, eKIBNoZones},
                      {"nothing", 0, 0, eKIBNoZones}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    auto computation = NewComputation();
    // The meshes face the wrong way: before a run fills the zone map they are not looked at.
    computation->SetInputs(std::vector<VELTORSupportZone>(row.m_NbTops, Zone(mesh.Get(), ZoneId::Top)),
                           std::vector<VELTORSupportZone>(row.m_NbBottoms, Zone(mesh.Get(), ZoneId::Bottom)));
    VELRPLOutputCapture capture;
    EXPECT_EQ(computation->CheckInputsInternal(false), row.m_Code);
    EXPECT_EQ(capture.GetText().find("m_InputTopZones or m_InputBottomZones empty !!! ") != std::string::npos,
              row.m_Code == eKIBNoZones);
  }
}

TEST(SupportZoneChecks, WronglyOrientedZonesGive47) {
  struct Row {
    const char* m_Label;
    bool m_TopDownFacing;
    bool m_BottomDownFacing;
    VELKIBErrorTypes m_Code;
    int m_NbProblems;
  };
  const Row rows[] = {
      {"top down, bottom up", true, false, eKIBNoError, 0},
      {"top facing up", false, false, eKIBInvalidInputs, 2},
      {"bottom facing down", true, true, eKIBInvalidInputs, 2},
      {"both wrong", false, true, eKIBInvalidInputs, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    const auto topMesh = FlatRectangle(0, 0, 1, 1, 1, row.m_TopDownFacing);
    const auto bottomMesh = FlatRectangle(0, 0, 1, 1, 0, row.m_BottomDownFacing);
    const VELTORSupportZone top = Zone(topMesh.Get(), ZoneId::Top);
    const VELTORSupportZone bottom = Zone(bottomMesh.Get(), ZoneId::Bottom);
    auto computation = NewComputation();
    computation->SetInputs({top}, {bottom});
    Access::AddZone(*computation, top);
    Access::AddZone(*computation, bottom);
    VELRPLOutputCapture capture;
    EXPECT_EQ(computation->CheckInputsInternal(false), row.m_Code);
    const std::string text = capture.GetText();
    const std::string topLine = "CheckInPuts : Found a Problem in Top Zone " + std::to_string(top.GetZoneId().m_UniqueId);
    const std::string bottomLine =
        "CheckInPuts : Found a Problem in Bottom Zone " + std::to_string(bottom.GetZoneId().m_UniqueId);
    EXPECT_EQ(text.find(topLine) != std::string::npos, !row.m_TopDownFacing);
    EXPECT_EQ(text.find(bottomLine) != std::string::npos, row.m_BottomDownFacing);
    if (row.m_NbProblems > 0) {
      EXPECT_NE(text.find("INVALID INPUTS NbProblemFound=" + std::to_string(row.m_NbProblems)), std::string::npos) << text;
    }
  }
}

TEST(SupportZoneChecks, RepairBeforeTheCheckRemovesUndercutsAndEmptyZones) {
  const auto topMesh = TopWithWallAndUndercut();
  const auto wallMesh = VerticalWallOnly();
  const auto bottomMesh = FlatRectangle(0, 0, 1, 1, 0, false);
  const VELTORSupportZone top = Zone(topMesh.Get(), ZoneId::Top);
  const VELTORSupportZone wall = Zone(wallMesh.Get(), ZoneId::Top);
  const VELTORSupportZone bottom = Zone(bottomMesh.Get(), ZoneId::Bottom);
  const VELTORSupportZone noMesh(nullptr, ZoneId(ZoneId::Bottom, 3));
  auto computation = NewComputation();
  computation->SetInputs({top, wall}, {bottom, noMesh});
  for (const VELTORSupportZone& zone : {top, wall, bottom, noMesh}) Access::AddZone(*computation, zone);

  VELRPLOutputCapture capture;
  // Unrepaired, the undercut face of the top is a problem; repaired, it is gone.
  EXPECT_EQ(computation->CheckInputsInternal(false), eKIBInvalidInputs);
  EXPECT_EQ(computation->CheckInputsInternal(true), eKIBNoError);
  const auto& zones = Access::ZonesById(*computation);
  ASSERT_EQ(zones.size(), 2u);
  const VELIPolyMesh* repaired = zones.at(top.GetZoneId().m_UniqueId).GetPolyMesh();
  ASSERT_NE(repaired, nullptr);
  EXPECT_NE(repaired, topMesh.Get());
  EXPECT_EQ(repaired->GetNbTriangles(), 1);
  EXPECT_EQ(topMesh->GetNbTriangles(), 4);  // the input mesh is not changed
  EXPECT_EQ(zones.at(bottom.GetZoneId().m_UniqueId).GetPolyMesh()->GetNbTriangles(), 2);
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("Removing Empty Parts From Inputs Top Zone Id : " + std::to_string(wall.GetZoneId().m_UniqueId)),
            std::string::npos);
  EXPECT_NE(text.find("Removing Empty Parts From Inputs Bottom Zone Id : " + std::to_string(noMesh.GetZoneId().m_UniqueId)),
            std::string::npos);
}

TEST(SupportZoneChecks, ZoneWithDefaultPartIdIsRepairedAndRounded) {
  // Regression: the repairs gave zones their new meshes through the checked setter, which
  // refuses the part id -1 of a default zone id: the repair was silently lost.
  // A down-facing triangle and two strictly vertical ones below its first edge.
  const auto mesh = vel::fixtures::MeshFrom({{0.1, 0.2, 1.3}, {1.1, 0.2, 1.3}, {1.1, 1.2, 1.3}, {0.1, 0.2, 0}, {1.1, 0.2, 0}},
                                            {{1, 3, 2}, {1, 2, 5}, {1, 5, 4}});
  const VELTORSupportZone zone(mesh.Get(), ZoneId());
  ASSERT_EQ(zone.GetZoneId().m_PartId, -1);
  auto computation = NewComputation();
  Access::AddZone(*computation, zone);
  EXPECT_EQ(computation->FixVerticalities(), eKIBNoError);
  const VELTORSupportZone& repaired = Access::ZonesById(*computation).at(zone.GetZoneId().m_UniqueId);
  ASSERT_NE(repaired.GetPolyMesh(), mesh.Get());
  EXPECT_EQ(repaired.GetPolyMesh()->GetNbTriangles(), 1);
  EXPECT_EQ(repaired.GetZoneId().m_PartId, -1);
  EXPECT_EQ(repaired.GetParentZoneId().m_UniqueId, zone.GetZoneId().m_UniqueId);

  if (!VELTORLoadSwitches::IsTwoWayDoubleFloatOn()) GTEST_SKIP() << "single-precision round trip disabled";
  const VELIPolyMesh* before = repaired.GetPolyMesh();
  EXPECT_EQ(computation->CopyInputMeshesTwoWayDoubleFloat(), eKIBNoError);
  const VELIPolyMesh* rounded = Access::ZonesById(*computation).at(zone.GetZoneId().m_UniqueId).GetPolyMesh();
  ASSERT_NE(rounded, before);
  VELMathPoint position;
  rounded->GetVertexPosition(rounded->GetNextVertex(0), position);
  EXPECT_EQ(position.x, static_cast<double>(0.1f));
  EXPECT_EQ(position.y, static_cast<double>(0.2f));
  EXPECT_EQ(position.z, static_cast<double>(1.3f));
}

TEST(SupportZoneChecks, SinglePrecisionRoundTripTable) {
  if (!VELTORLoadSwitches::IsTwoWayDoubleFloatOn()) GTEST_SKIP() << "single-precision round trip disabled";
  const auto mesh = vel::fixtures::MeshFrom({{0.1, 0.7, 3.3}, {1.0 / 3.0, 0, 0}, {0, 2.0 / 3.0, 1e-9}}, {{1, 2, 3}});
  const VELTORSupportZone zone = Zone(mesh.Get(), ZoneId::Top);
  auto computation = NewComputation();
  Access::AddZone(*computation, zone);
  ASSERT_EQ(computation->CopyInputMeshesTwoWayDoubleFloat(), eKIBNoError);
  const VELIPolyMesh* rounded = Access::ZonesById(*computation).begin()->second.GetPolyMesh();
  ASSERT_NE(rounded, mesh.Get());
  for (int vertex = 1; vertex <= 3; ++vertex) {
    VELMathPoint original, now;
    mesh->GetVertexPosition(vertex, original);
    rounded->GetVertexPosition(vertex, now);
    EXPECT_EQ(now.x, static_cast<double>(static_cast<float>(original.x)));
    EXPECT_EQ(now.y, static_cast<double>(static_cast<float>(original.y)));
    EXPECT_EQ(now.z, static_cast<double>(static_cast<float>(original.z)));
  }
  // A zone without mesh stops the round trip with 1.
  Access::AddZone(*computation, VELTORSupportZone(nullptr, ZoneId(ZoneId::Top, 1)));
  VELRPLOutputCapture capture;
  EXPECT_EQ(computation->CopyInputMeshesTwoWayDoubleFloat(), eKIBNullObject);
  EXPECT_NE(capture.GetText().find("Error Null Pointer : (mesh)"), std::string::npos);
}

TEST(SupportZoneChecks, SinglePrecisionRoundTripSwitchedOff) {
  if (VELTORLoadSwitches::IsTwoWayDoubleFloatOn()) GTEST_SKIP() << "runs with TORDisableTwoWayDoubleFloat set";
  const auto mesh = FlatRectangle(0.1, 0.1, 1, 1, 0, true);
  auto computation = NewComputation();
  Access::AddZone(*computation, Zone(mesh.Get(), ZoneId::Top));
  VELRPLOutputCapture capture;
  EXPECT_EQ(computation->CopyInputMeshesTwoWayDoubleFloat(), eKIBNoError);
  EXPECT_EQ(Access::ZonesById(*computation).begin()->second.GetPolyMesh(), mesh.Get());
  const std::string text = capture.GetText();
  const std::string line = "TORDisableTwoWayDoubleFloat != 0 : Two way double/float is disabled.";
  EXPECT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line), text.rfind(line));
}

TEST(SupportZoneChecks, MeshesMadeByTheRepairsAreReleasedWithTheirZones) {
  // Regression: meshes made by the repairs carried a hand-managed reference that leaked when
  // their zone was removed. Under AddressSanitizer a leak fails this test at exit; here the
  // counts show who owns the meshes.
  const auto topMesh = TopWithWallAndUndercut();
  rpl::SharedPtr<VELIPolyMesh> repaired;
  {
    auto computation = NewComputation();
    Access::AddZone(*computation, Zone(topMesh.Get(), ZoneId::Top));
    Access::AddZone(*computation, Zone(VerticalWallOnly().Get(), ZoneId::Top));  // made empty, then removed
    VELRPLOutputCapture capture;
    computation->FixVerticalities();
    ASSERT_EQ(Access::ZonesById(*computation).size(), 1u);
    repaired = rpl::SharedPtr<VELIPolyMesh>(Access::ZonesById(*computation).begin()->second.GetPolyMesh());
    EXPECT_EQ(repaired->GetRefCount(), 2u);  // the zone's and ours
  }
  EXPECT_EQ(repaired->GetRefCount(), 1u);
  EXPECT_EQ(topMesh->GetRefCount(), 1u);
}

// --- Healing ------------------------------------------------------------------------------------

TEST(SupportZoneChecks, ApplyHealerHealsEveryZoneOfAListOrOfPairs) {
  // A square with a repeated triangle and a collapsed one: healing drops both.
  const auto dirty = [] {
    return vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}, {2, 3, 1}, {1, 1, 2}});
  };
  const auto tolerance = VELGetDefaultTolerance();
  std::vector<VELTORSupportZone> zones = {Zone(dirty().Get(), ZoneId::Top), VELTORSupportZone(nullptr, ZoneId(ZoneId::Top, 2))};
  VELTORComputeSupportZone::ApplyHealer(0.0, tolerance, zones);
  ASSERT_NE(zones[0].GetPolyMesh(), nullptr);
  EXPECT_EQ(zones[0].GetPolyMesh()->GetNbTriangles(), 2);
  EXPECT_EQ(zones[1].GetPolyMesh(), nullptr);

  std::vector<VELTORSupportZonePair> pairs = {{Zone(dirty().Get(), ZoneId::Top), Zone(dirty().Get(), ZoneId::Bottom)}};
  VELTORComputeSupportZone::ApplyHealer(0.0, tolerance, pairs);
  EXPECT_EQ(pairs[0][0].GetPolyMesh()->GetNbTriangles(), 2);
  EXPECT_EQ(pairs[0][1].GetPolyMesh()->GetNbTriangles(), 2);

  // A refused healing (negative tolerance) leaves the zone as it was, silently.
  const auto kept = dirty();
  std::vector<VELTORSupportZone> refused = {Zone(kept.Get(), ZoneId::Top)};
  VELTORComputeSupportZone::ApplyHealer(-1.0, tolerance, refused);
  EXPECT_EQ(refused[0].GetPolyMesh(), kept.Get());
}

// --- Non-manifold repair ------------------------------------------------------------------------

TEST(SupportZoneChecks, FixNonManifoldSplitsABowTie) {
  const auto mesh = vel::fixtures::MeshBowTie();
  VELRPLOutputCapture capture;
  EXPECT_EQ(Tool::FixNonManifold(mesh.Get()), S_OK);
  const std::string text = capture.GetText();
  // The count line carries its accented letters as single Latin-1 bytes.
  EXPECT_NE(text.find("1 vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n"), std::string::npos) << text;
  EXPECT_TRUE(Tool::NonManifoldVertexPositions(*mesh).empty());
  // Each fan lost its triangle at the shared vertex and gained one vertex per neighbour at 1 %
  // of the edge from it.
  const std::vector<VELMathPoint> expected = {{0.01, -0.01, 0}, {0.01, 0.01, 0}, {-0.01, 0.01, 0}, {-0.01, -0.01, 0}};
  for (const VELMathPoint& point : expected) {
    bool isThere = false;
    for (int vertex = mesh->GetNextVertex(0); vertex != 0; vertex = mesh->GetNextVertex(vertex)) {
      VELMathPoint position;
      mesh->GetVertexPosition(vertex, position);
      isThere = isThere || (std::fabs(position.x - point.x) < 1e-15 && std::fabs(position.y - point.y) < 1e-15);
    }
    EXPECT_TRUE(isThere) << point.x << " " << point.y;
  }
  const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = mesh->GetVertexFacetNeighborhood();
  EXPECT_TRUE(neighborhood->GetVertexFacetSpan(1).empty());  // the shared vertex is left alone
  EXPECT_NEAR(vel::supportzone_testing::ProjectedArea(*mesh), 2.0 - 2 * 0.5 * 0.01 * 0.02, 1e-12);
}

TEST(SupportZoneChecks, FixNonManifoldEndsOnAFinEdge) {
  // Regression: the sector walk could go round forever through an edge held by three
  // triangles. Such an edge is a border of the walk: every triangle at the vertex is a fan.
  const auto mesh = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                                            {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
  VELRPLOutputCapture capture;
  EXPECT_EQ(Tool::FixNonManifold(mesh.Get()), S_OK);
  EXPECT_NE(capture.GetText().find("2 vertex non-manifold ont"), std::string::npos);
  const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = mesh->GetVertexFacetNeighborhood();
  EXPECT_TRUE(neighborhood->GetVertexFacetSpan(1).empty());
  EXPECT_TRUE(neighborhood->GetVertexFacetSpan(2).empty());
}

TEST(SupportZoneChecks, FixNonManifoldOnAManifoldMeshChangesNothing) {
  const auto mesh = vel::fixtures::MeshAnnulus();
  VELRPLOutputCapture capture;
  EXPECT_EQ(Tool::FixNonManifold(mesh.Get()), S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 8);
  EXPECT_NE(capture.GetText().find("0 vertex non-manifold"), std::string::npos);
  EXPECT_EQ(Tool::FixNonManifold(nullptr), E_POINTER);
  EXPECT_NE(capture.GetText().find("FixNonManifold DetectNonManifoldVertices failed\n"), std::string::npos);
}

// --- Self-intersections and the body check ------------------------------------------------------

TEST(SupportZoneChecks, CheckInputMeshCleansASelfIntersectingMesh) {
  const auto pierced = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, -1}, {0.5, 0.5, 1}, {0.5001, 0.5, 0}},
      {{1, 3, 2}, {1, 4, 3}, {5, 7, 6}});
  const ZoneId id(ZoneId::Top, 4);
  VELRPLOutputCapture capture;
  const rpl::SharedPtr<VELIPolyMesh> cleaned = Tool::CheckInputMesh(pierced.Get(), id);
  ASSERT_NE(cleaned, nullptr);
  EXPECT_NE(cleaned.Get(), pierced.Get());
  EXPECT_EQ(cleaned->GetNbTriangles(), 2);
  EXPECT_NE(capture.GetText().find("Invalid input zone ID " + std::to_string(id.m_UniqueId) +
                                   " have self Intersection! try remove sliver\n"),
            std::string::npos);

  // Two large triangles crossing each other hold no sliver: the removal fails and the mesh
  // itself comes back, after the warning.
  const auto crossing = vel::fixtures::MeshFrom({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -2}, {1, 1, 2}, {3, 3, 0}},
                                                {{1, 2, 3}, {4, 6, 5}});
  capture.Clear();
  EXPECT_EQ(Tool::CheckInputMesh(crossing.Get(), id).Get(), crossing.Get());
  EXPECT_NE(capture.GetText().find("have self Intersection! try remove sliver"), std::string::npos);

  const auto clean = FlatRectangle(0, 0, 1, 1, 0, true);
  EXPECT_EQ(Tool::CheckInputMesh(clean.Get(), id).Get(), clean.Get());
  EXPECT_EQ(Tool::CheckInputMesh(nullptr, id), nullptr);
}

TEST(SupportZoneChecks, CheckBodyWithGeoCheckerFillsTheReport) {
  BodyCheckReport_t report;
  report.m_NonManifoldPoints = {VELMathPoint(7, 7, 7)};
  {
    const auto mesh = vel::fixtures::MeshAnnulus();
    const rpl::SharedPtr<VELPolyBody> body = Tool::MakeBodyFromMesh(*mesh);
    VELRPLOutputCapture capture;
    EXPECT_TRUE(Tool::CheckBodyWithGeoChecker(*body, report, VELGetDefaultTolerance()));
    EXPECT_TRUE(report.m_CellDefects.empty());
    EXPECT_EQ(capture.GetText().find("[BodyDiagnosis]"), std::string::npos);
  }
  const auto bowTie = vel::fixtures::MeshBowTie();
  const rpl::SharedPtr<VELPolyBody> body = Tool::MakeBodyFromMesh(*bowTie);
  VELRPLOutputCapture capture;
  EXPECT_FALSE(Tool::CheckBodyWithGeoChecker(*body, report, VELGetDefaultTolerance()));
  ASSERT_EQ(report.m_CellDefects.size(), 1u);
  EXPECT_EQ(report.m_CellDefects.begin()->second, std::vector<std::int32_t>{VELPolyBodyGeoChecker::eNonManifoldVertex});
  EXPECT_EQ(report.m_DefectPointLists, (std::vector<std::vector<VELMathPoint>>{{VELMathPoint(0, 0, 0)}}));
  EXPECT_EQ(report.m_DefectPoints2D, (std::vector<VELMathPoint2D>{VELMathPoint2D(0, 0), VELMathPoint2D(0, 0)}));
  EXPECT_EQ(report.m_NonManifoldPoints, std::vector<VELMathPoint>{VELMathPoint(7, 7, 7)});  // not the checker's
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("[BodyDiagnosis]"), std::string::npos);
  EXPECT_EQ(text.find("VELPolyIsVELBodyReady != from VELPolyBodyGeoChecker.FullCheck"), std::string::npos);
}
