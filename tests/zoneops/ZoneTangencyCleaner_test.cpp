// The zone tangency cleaner: a plate lying on a block is cut along the block's outline; zones that
// do not touch come back as the very same object; the cutters, the cleaning of contact borders,
// a refused split and copies of a cleaner.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VELTORMeshComponentSeparator.h"
#include "VELTORZoneTangencyCleaner.h"
#include "VELTORZoneTangencyCleanerInternal.h"
#include "ZoneOpsTestMeshes.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshFixtures.h"
#include "testing/FailureInjection.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace Internal = VELTORZoneTangencyCleanerInternal;
using zoneopstest::MeshArea;
using zoneopstest::Plate;
using zoneopstest::Triangles;

constexpr double kPlateZ = 1.0;

rpl::SharedPtr<VELPolyBody> BodyOf(VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(iMesh);
  return body;
}

// A block [x0, x1] x [y0, y1] x [0, top] as a closed one-face body.
rpl::SharedPtr<VELPolyBody> Block(double iX0, double iY0, double iX1, double iY1, double iTop) {
  auto box = vel::distancetests::MeshBox(VELMathPoint(iX0, iY0, 0.0), VELMathPoint(iX1, iY1, iTop));
  return BodyOf(*box);
}

// Where a triangle lies with respect to the rectangle: 1 inside (or on its outline), -1 outside
// (or on it), 0 across.
int SideOfRectangle(const std::array<VELMathPoint, 3>& iTriangle, double iX0, double iY0, double iX1, double iY1) {
  bool hasInside = false, hasOutside = false;
  for (const VELMathPoint& p : iTriangle) {
    const bool isStrictlyInside = p.x > iX0 && p.x < iX1 && p.y > iY0 && p.y < iY1;
    const bool isStrictlyOutside = p.x < iX0 || p.x > iX1 || p.y < iY0 || p.y > iY1;
    hasInside = hasInside || isStrictlyInside;
    hasOutside = hasOutside || isStrictlyOutside;
  }
  if (hasInside && hasOutside) return 0;
  if (hasInside) return 1;
  if (hasOutside) return -1;
  // Every corner on the outline: the centroid decides.
  const double cx = (iTriangle[0].x + iTriangle[1].x + iTriangle[2].x) / 3.0;
  const double cy = (iTriangle[0].y + iTriangle[1].y + iTriangle[2].y) / 3.0;
  return cx > iX0 && cx < iX1 && cy > iY0 && cy < iY1 ? 1 : -1;
}

// A plate lying on blocks of several footprints: cut along the outline, area kept, one component.
struct PlateOnBlockCase {
  const char* name;
  double x0, y0, x1, y1;  // the block's top face, under the 10 x 10 plate
  int cells;              // plate grid
};

class TangencyCleanerPlateOnBlock : public ::testing::TestWithParam<PlateOnBlockCase> {};

TEST_P(TangencyCleanerPlateOnBlock, PlateIsCutAlongTheBlockOutline) {
  const PlateOnBlockCase& c = GetParam();
  auto plate = Plate(0, 0, 10, 10, kPlateZ, c.cells, c.cells, true);
  auto block = Block(c.x0, c.y0, c.x1, c.y1, kPlateZ);
  VELTORZoneTangencyCleaner cleaner;
  cleaner.SetTopZone(*plate);
  cleaner.SetBotZone(*block);
  const rpl::SharedPtr<VELIPolyMesh> result = cleaner.Run();
  ASSERT_TRUE(result);
  EXPECT_NE(result.Get(), static_cast<VELIPolyMesh*>(plate.Get()));
  // Area tolerance: the cut moves no point off the plate; rounding of the cut points only.
  EXPECT_NEAR(MeshArea(*result), 100.0, 1e-9 * 100.0);
  double insideArea = 0.0;
  for (const auto& triangle : Triangles(*result)) {
    const int side = SideOfRectangle(triangle, c.x0, c.y0, c.x1, c.y1);
    ASSERT_NE(side, 0) << "a triangle crosses the block outline";
    if (side > 0) insideArea += MeshArea(*vel::fixtures::MeshFrom({triangle[0], triangle[1], triangle[2]}, {{1, 2, 3}}));
    for (const VELMathPoint& p : triangle) EXPECT_EQ(p.z, kPlateZ);
  }
  const double blockArea = (c.x1 - c.x0) * (c.y1 - c.y0);
  EXPECT_NEAR(insideArea, blockArea, 1e-9 * 100.0);
  // The pieces meet at equal positions along the cut and are merged there.
  EXPECT_EQ(VELTORMeshComponentSeparator::DecomposeMesh(*result).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TangencyCleanerPlateOnBlock,
                         ::testing::Values(
                             // About half of the plate, outline off the grid lines.
                             PlateOnBlockCase{"HalfOfThePlate", 2.5, 0.5, 7.5, 9.5, 10},
                             PlateOnBlockCase{"CoarsePlate", 2.5, 0.5, 7.5, 9.5, 1},
                             PlateOnBlockCase{"SmallBlock", 4.25, 4.25, 5.75, 5.75, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bottom side of a contact keeps only the triangles lying on the top zone: corners and centroid
// within the tolerance of it.
struct ContactOnTopCase {
  const char* name;
  std::vector<VELMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  int nbKept;
};

class TangencyCleanerContactOnTop : public ::testing::TestWithParam<ContactOnTopCase> {};

TEST_P(TangencyCleanerContactOnTop, KeepsTrianglesWhoseCornersAndCentroidLieOnTheTopZone) {
  const ContactOnTopCase& c = GetParam();
  auto plate = Plate(0, 0, 10, 10, 0.0, 2, 2);
  auto body = BodyOf(*plate);
  VELPolyBodyBVHTreeSet trees;
  trees.AddPolyBody(1, body.Get(), nullptr, 0);
  auto contact = vel::fixtures::MeshFrom(c.positions, c.triangles);
  const rpl::SharedPtr<VELIPolyMesh> kept = Internal::BuildContactOnTop(*contact, *trees.GetTree(1), 0.001);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetNbTriangles(), c.nbKept);
  for (const auto& triangle : Triangles(*kept))
    for (const VELMathPoint& p : triangle) EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 0 && p.y <= 10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TangencyCleanerContactOnTop,
    ::testing::Values(ContactOnTopCase{"Inside", {{1, 1, 0}, {3, 1, 0}, {1, 3, 0.0005}}, {{1, 2, 3}}, 1},
                      // One corner beyond the plate's edge: the triangle does not lie on the zone.
                      ContactOnTopCase{"CornerBeyondTheEdge", {{8, 1, 0}, {10.5, 1, 0}, {8, 3, 0}}, {{1, 2, 3}}, 0},
                      ContactOnTopCase{"CornerAbove", {{1, 1, 0}, {3, 1, 0}, {1, 3, 0.01}}, {{1, 2, 3}}, 0},
                      ContactOnTopCase{"OneOfTwo",
                                       {{8, 1, 0}, {10, 1, 0}, {8, 3, 0}, {12, 3, 0}},
                                       {{1, 2, 3}, {2, 4, 3}},
                                       1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneTangencyCleaner, BlockLargerThanThePlateLeavesTheZoneUnchanged) {
  // The block's top triangles reach beyond the plate: none lies on it, nothing to cut along.
  auto plate = Plate(0, 0, 10, 10, kPlateZ, 4, 4, true);
  auto block = Block(-1, -1, 11, 11, kPlateZ);
  VELTORZoneTangencyCleaner cleaner;
  cleaner.SetTopZone(*plate);
  cleaner.SetBotZone(*block);
  EXPECT_EQ(cleaner.Run().Get(), static_cast<VELIPolyMesh*>(plate.Get()));
}

// Zones that do not clash, or that leave no contact: the very same top object comes back.
TEST(ZoneTangencyCleaner, ZonesThatDoNotTouchGiveTheSameObject) {
  struct Case {
    const char* name;
    double gap;
  };
  for (const Case& c : {Case{"LiftedByAHundredth", 0.01}, Case{"FarAway", 50.0}}) {
    auto plate = Plate(0, 0, 10, 10, kPlateZ + c.gap, 4, 4, true);
    auto block = Block(2.5, 0.5, 7.5, 9.5, kPlateZ);
    VELTORZoneTangencyCleaner cleaner;
    cleaner.SetTopZone(*plate);
    cleaner.SetBotZone(*block);
    EXPECT_EQ(cleaner.Run().Get(), static_cast<VELIPolyMesh*>(plate.Get())) << c.name;
  }
}

TEST(ZoneTangencyCleaner, MissingZonesGiveTheTopZoneOrNull) {
  VELTORZoneTangencyCleaner cleaner;
  EXPECT_FALSE(cleaner.Run());
  auto plate = Plate(0, 0, 1, 1, 0.0, 1, 1);
  cleaner.SetTopZone(*plate);
  EXPECT_EQ(cleaner.Run().Get(), static_cast<VELIPolyMesh*>(plate.Get()));
}

TEST(ZoneTangencyCleaner, SettingTheSameTopMeshTwiceKeepsItsTreeSet) {
  auto plate = Plate(0, 0, 1, 1, 0.0, 1, 1);
  auto other = Plate(0, 0, 1, 1, 0.0, 1, 1);
  VELTORZoneTangencyCleaner cleaner;
  cleaner.SetTopZone(*plate);
  const VELPolyBodyBVHTreeSet* first = cleaner.GetTopTreeSet();
  ASSERT_NE(first, nullptr);
  cleaner.SetTopZone(*plate);
  EXPECT_EQ(cleaner.GetTopTreeSet(), first);
  cleaner.SetTopZone(*other);
  EXPECT_NE(cleaner.GetTopTreeSet()->GetTree(1)->GetBody()->GetFace(0)->GetSurface(),
            static_cast<VELIPolySurface*>(plate.Get()));
  auto block = Block(0, 0, 1, 1, -1.0);
  cleaner.SetBotZone(*block);
  const VELPolyBodyBVHTreeSet* bottom = cleaner.GetBotTreeSet();
  cleaner.SetBotZone(*block);
  EXPECT_EQ(cleaner.GetBotTreeSet(), bottom);
}

// Cutters from contact meshes: only projected faces of 0.1 mm^2 or more, bands 4 tolerances high.
struct CutterCase {
  const char* name;
  double side;  // a square contact of this side at z = 2
  std::size_t nbCutters;
};

class TangencyCleanerCutters : public ::testing::TestWithParam<CutterCase> {};

TEST_P(TangencyCleanerCutters, OnlyLargeEnoughFacesGiveCutters) {
  const CutterCase& c = GetParam();
  auto contact = Plate(0, 0, c.side, c.side, 2.0, 1, 1);
  const double tolerance = VELTORZoneTangencyCleaner::kDefaultTangencyTolerance;
  const double halfHeight = VELTORZoneTangencyCleaner::kCutterHalfHeightFactor * tolerance;
  const auto cutters = Internal::BuildContactCutters(*contact, halfHeight, VELTORZoneTangencyCleaner::kMinCutterArea);
  ASSERT_EQ(cutters.size(), c.nbCutters);
  for (const auto& cutter : cutters) {
    ASSERT_EQ(cutter->GetNbFaces(), 1);
    VELMathBox box;
    cutter->GetBoundingBox(box);
    EXPECT_NEAR(box.GetLow().z, 2.0 - 0.004, 1e-12);
    EXPECT_NEAR(box.GetHigh().z, 2.0 + 0.004, 1e-12);
    // The band stands on the outline: its area is the perimeter times its height.
    EXPECT_NEAR(MeshArea(*cutter->GetFace(0)->GetMesh()), 4.0 * c.side * 2.0 * halfHeight, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TangencyCleanerCutters,
                         ::testing::Values(CutterCase{"Area015", std::sqrt(0.15), 1},
                                           CutterCase{"Area005", std::sqrt(0.05), 0},
                                           CutterCase{"Area1", 1.0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneTangencyCleaner, FaceWithAHoleGivesOneCutterWithTwoBands) {
  auto annulus = vel::fixtures::MeshAnnulus();  // 16 - 4 = 12 mm^2, one hole
  const auto cutters = Internal::BuildContactCutters(*annulus, 0.004, 0.1);
  ASSERT_EQ(cutters.size(), 1u);
  EXPECT_EQ(cutters[0]->GetNbFaces(), 2);
}

TEST(ZoneTangencyCleaner, ContactWithoutCutterRebuildsTheZoneUncut) {
  auto plate = Plate(0, 0, 10, 10, kPlateZ, 4, 4, true);
  auto block = Block(5.0, 5.0, 5.2, 5.25, kPlateZ);  // 0.05 mm^2 under the plate
  VELTORZoneTangencyCleaner cleaner;
  cleaner.SetTopZone(*plate);
  cleaner.SetBotZone(*block);
  const rpl::SharedPtr<VELIPolyMesh> result = cleaner.Run();
  ASSERT_TRUE(result);
  EXPECT_NE(result.Get(), static_cast<VELIPolyMesh*>(plate.Get()));
  EXPECT_EQ(result->GetNbTriangles(), plate->GetNbTriangles());
  EXPECT_EQ(result->GetNbVertices(), plate->GetNbVertices());
  EXPECT_NEAR(MeshArea(*result), 100.0, 1e-9);
}

// Border vertices of a contact that stand off the top zone are removed.
struct CleanCase {
  const char* name;
  VELMathPoint apex;  // the contact's border vertex near the plate's edge x = 10
  bool isRemoved;
};

class TangencyCleanerCleanContact : public ::testing::TestWithParam<CleanCase> {};

TEST_P(TangencyCleanerCleanContact, StandingOffVerticesAreRemoved) {
  const CleanCase& c = GetParam();
  auto plate = Plate(0, 0, 10, 10, 0.0, 2, 2);
  auto body = BodyOf(*plate);
  VELPolyBodyBVHTreeSet trees;
  trees.AddPolyBody(1, body.Get(), nullptr, 0);
  auto contact = vel::fixtures::MeshFrom({{8, 4, 0}, {9, 6, 0}, c.apex, {8, 6, 0}}, {{1, 3, 2}, {1, 2, 4}});
  EXPECT_EQ(Internal::CleanContactMesh(*contact, *trees.GetTree(1), 0.001), c.isRemoved ? 1 : 0);
  EXPECT_EQ(contact->IsVertex(3), !c.isRemoved);
  EXPECT_EQ(contact->GetNbTriangles(), c.isRemoved ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, TangencyCleanerCleanContact,
                         ::testing::Values(
                             // 0.01 above, 0.002 beyond the edge: the vertical gap wins, removed.
                             CleanCase{"AboveNearTheEdge", {10.002, 5, 0.01}, true},
                             // 0.01 above, 0.02 beyond: the horizontal offset is larger, kept.
                             CleanCase{"AboveFarFromTheEdge", {10.02, 5, 0.01}, false},
                             CleanCase{"OnThePlate", {9.5, 5, 0.0}, false},
                             CleanCase{"AboveInside", {9.5, 5, 0.01}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The canonical order depends on the geometry only: the same triangles listed in another order,
// each starting at another corner, with other vertex ids and -0.0 for 0.0, give the same mesh.
TEST(ZoneTangencyCleaner, CanonicalMeshDependsOnTheTrianglesOnly) {
  const std::vector<VELMathPoint> positions = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}, {1, 3, 1}};
  const std::vector<std::array<int, 3>> triangles = {{1, 2, 3}, {1, 3, 4}, {4, 3, 5}};
  auto first = vel::fixtures::MeshFrom(positions, triangles);
  // Reversed vertex ids, triangles in reverse order, corners rotated, one zero written negative.
  std::vector<VELMathPoint> reversed(positions.rbegin(), positions.rend());
  reversed[4] = VELMathPoint(-0.0, 0.0, 1.0);
  const auto renumber = [](int v) { return 6 - v; };
  std::vector<std::array<int, 3>> shuffled;
  for (auto it = triangles.rbegin(); it != triangles.rend(); ++it)
    shuffled.push_back({renumber((*it)[1]), renumber((*it)[2]), renumber((*it)[0])});
  auto second = vel::fixtures::MeshFrom(reversed, shuffled);
  const rpl::SharedPtr<VELIPolyMesh> a = Internal::BuildCanonicalMesh(*first);
  const rpl::SharedPtr<VELIPolyMesh> b = Internal::BuildCanonicalMesh(*second);
  ASSERT_EQ(a->GetNbTriangles(), 3);
  ASSERT_EQ(a->GetNbVertices(), 5);
  EXPECT_EQ(Triangles(*a), Triangles(*b));
  for (int v = 1; v <= 5; ++v) {
    VELMathPoint p, q;
    a->GetVertexPosition(v, p);
    b->GetVertexPosition(v, q);
    EXPECT_EQ(p, q);
    EXPECT_FALSE(std::signbit(q.x)) << v;
  }
  // Orientations are kept: the areas seen from above keep their signs.
  for (const auto& t : Triangles(*b))
    EXPECT_GT((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x), 0.0);
}

TEST(ZoneTangencyCleaner, RefusedSplitWarnsAndKeepsTheZone) {
  auto plate = Plate(0, 0, 10, 10, kPlateZ, 4, 4, true);
  auto block = Block(2.5, 0.5, 7.5, 9.5, kPlateZ);
  VELTORZoneTangencyCleaner cleaner;
  cleaner.SetTopZone(*plate);
  cleaner.SetBotZone(*block);
  VELRPLOutputCapture capture;
  vel::testing::ScopedFailures failures("VELPolyBodySplitter::Run", 1);
  const rpl::SharedPtr<VELIPolyMesh> result = cleaner.Run();
  EXPECT_NE(capture.GetText().find("[WARNING] VELTORZoneTangencyCleanerInternal error on the splitter\n"),
            std::string::npos);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetNbTriangles(), plate->GetNbTriangles());
  EXPECT_NEAR(MeshArea(*result), 100.0, 1e-9);
}

TEST(ZoneTangencyCleaner, CopiesShareZonesAndOwnTheirTrees) {
  auto plate = Plate(0, 0, 10, 10, kPlateZ, 4, 4, true);
  auto block = Block(2.5, 0.5, 7.5, 9.5, kPlateZ);
  auto other = Plate(0, 0, 10, 10, 7.0, 1, 1);
  auto original = std::make_unique<VELTORZoneTangencyCleaner>();
  original->SetTangencyTolerance(0.002);
  original->SetTopZone(*plate);
  original->SetBotZone(*block);
  const double expectedArea = MeshArea(*original->Run());
  VELTORZoneTangencyCleaner copy(*original);
  VELTORZoneTangencyCleaner assigned;
  assigned.SetTopZone(*other);
  assigned = copy;
  VELTORZoneTangencyCleaner& alias = assigned;
  assigned = alias;  // self-assignment keeps everything
  EXPECT_NE(copy.GetTopTreeSet(), original->GetTopTreeSet());
  original.reset();  // the copies outlive the original
  for (VELTORZoneTangencyCleaner* cleaner : {&copy, &assigned}) {
    EXPECT_EQ(cleaner->GetTangencyTolerance(), 0.002);
    const rpl::SharedPtr<VELIPolyMesh> result = cleaner->Run();
    ASSERT_TRUE(result);
    EXPECT_NE(result.Get(), static_cast<VELIPolyMesh*>(plate.Get()));
    EXPECT_NEAR(MeshArea(*result), expectedArea, 1e-9);
  }
  VELTORZoneTangencyCleaner empty;
  assigned = empty;
  EXPECT_FALSE(assigned.Run());
  EXPECT_EQ(assigned.GetBotTreeSet(), nullptr);
}

}  // namespace
