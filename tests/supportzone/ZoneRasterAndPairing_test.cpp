// The raster of the tray, the hit sets of the pairing, the pairing of a cell's hits, the grouping
// of cells by bottom hit and the final order of the result pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SupportZoneScenes.h"
#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using namespace vel::szscenes;
using Impl = VELTORComputeSupportZoneImplQIN;
using Hit = Impl::ExtendedZoneId_t;

// The capture object lives until the return value has been built, so whatever the constructor
// writes to the stream stays out of the test output.
std::unique_ptr<Impl> NewImpl() {
  VELRPLOutputCapture quiet;
  return std::make_unique<Impl>();
}

// ---- raster of the tray ------------------------------------------------------------------

// n zones spread over the tray (0, 0)-(3, 3), each a small square, then rasterised.
struct RasterScene {
  // Each scene builds its own computation, so zones entered in one test, or in one block of a
  // test, are not seen by another.
  std::unique_ptr<Impl> m_Impl = NewImpl();
  Impl::ZidsByPixel_t m_ZidsByPixel;

  // Zones have to be entered before Rasterize is called, because the raster is sized and filled
  // from the zones known at that moment.
  void AddZone(const VELTORSupportZone& iZone) { m_Impl->EnterZone(iZone); }
  // The tray box is set first, then the projections, then the raster that is built from both. The
  // function returns void because ASSERT_EQ needs it. A failed assertion leaves only this
  // function, so the calling test still goes on to its own checks.
  void Rasterize(const VELMathBox2D& iTray) {
    m_Impl->SetTrayBox2D(iTray);
    m_Impl->InitZoneProjections();
    VELRPLOutputCapture quiet;
    ASSERT_EQ(m_Impl->RasterizeZonesOnTray(m_ZidsByPixel), 0);
  }
};

// The expected side is the square root of the zone count rounded up: 4 zones give 2 cells and 9
// give 3, while 2 (root 1.41) gives 2 and 10 (root 3.16) gives 4.
struct RasterSizeCase {
  int m_NbZones;
  int m_ExpectedCellsPerSide;
};

class RasterSize : public testing::TestWithParam<RasterSizeCase> {};

TEST_P(RasterSize, HasAboutSqrtNPixelsPerSide) {
  RasterScene scene;
  // The zones stand in a row, each 0.05 wide and starting 0.1 after the one before. With 10 zones
  // the last spans x 0.9 to 0.95, still inside the 3 x 3 tray. The expected size depends on how
  // many there are, not on where they lie.
  for (int i = 0; i < GetParam().m_NbZones; ++i) scene.AddZone(BottomRectangle(0.1 * i, 0.0, 0.1 * i + 0.05, 0.05, 0.0));
  scene.Rasterize(VELMathBox2D(0.0, 0.0, 3.0, 3.0));
  EXPECT_EQ(scene.m_Impl->GetRaster().GetNbCellsX(), GetParam().m_ExpectedCellsPerSide);
  EXPECT_EQ(scene.m_Impl->GetRaster().GetNbCellsY(), GetParam().m_ExpectedCellsPerSide);
}

// The generated test names come from the zone count alone, such as "10Zones". Two rows with the
// same count would give a duplicate name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Table, RasterSize,
                         testing::Values(RasterSizeCase{1, 1}, RasterSizeCase{2, 2}, RasterSizeCase{4, 2},
                                         RasterSizeCase{9, 3}, RasterSizeCase{10, 4}),
                         [](const auto& iInfo) { return std::to_string(iInfo.param.m_NbZones) + "Zones"; });

// Nine zones on a 3 x 3 tray give pixels of side 1. The centre zone spans 1.2 to 1.8 both ways, so
// it stays within column 1 and row 1, which is pixel 1 * 3 + 1 = 4. The other zone covers the tray
// and belongs to all nine pixels.
TEST(ZoneRaster, RegistersAZoneInThePixelsOfItsRectangleOnly) {
  RasterScene scene;
  const VELTORSupportZone centre = BottomRectangle(1.2, 1.2, 1.8, 1.8, 0.0);
  const VELTORSupportZone whole = BottomRectangle(0.0, 0.0, 3.0, 3.0, -1.0);
  scene.AddZone(centre);
  scene.AddZone(whole);
  // These seven small zones bring the count from two to nine, which makes the raster 3 x 3.
  // Changing their number changes the pixel size and the meaning of pixel 4 below.
  for (int i = 0; i < 7; ++i) scene.AddZone(BottomRectangle(0.1, 0.1, 0.2, 0.2, 0.0));
  scene.Rasterize(VELMathBox2D(0.0, 0.0, 3.0, 3.0));
  ASSERT_EQ(scene.m_Impl->GetRaster().GetNbCellsX(), 3);
  for (int pixel = 0; pixel < 9; ++pixel) {
    // The assertion has to come before the lookup, because at() throws for a pixel that has no
    // entry.
    ASSERT_TRUE(scene.m_ZidsByPixel.count(pixel)) << pixel;
    const auto& ids = scene.m_ZidsByPixel.at(pixel);
    EXPECT_EQ(ids.count(centre.GetZoneId().m_UniqueId), pixel == 4 ? 1u : 0u) << pixel;
    EXPECT_EQ(ids.count(whole.GetZoneId().m_UniqueId), 1u) << pixel;
  }
}

TEST(ZoneRaster, SkipsAZoneWithoutMesh) {
  RasterScene scene;
  const VELTORSupportZone withoutMesh(nullptr, ZoneId(ZoneId::Bottom, 0));
  scene.AddZone(withoutMesh);
  scene.AddZone(BottomRectangle(0.0, 0.0, 3.0, 3.0, 0.0));
  scene.Rasterize(VELMathBox2D(0.0, 0.0, 3.0, 3.0));
  // The zone without a mesh still has its entry among the projections; it is only absent from the
  // pixels.
  ASSERT_EQ(scene.m_Impl->GetZoneProjections().size(), 2u);
  // Without this check an empty raster would let the loop below pass without comparing anything.
  ASSERT_FALSE(scene.m_ZidsByPixel.empty());
  for (const auto& [pixel, ids] : scene.m_ZidsByPixel) EXPECT_EQ(ids.count(withoutMesh.GetZoneId().m_UniqueId), 0u);
}

// Without a zone, or with a flat tray, the pixel sizes would be 0 or NaN: no raster is made and
// every point query answers "no pixel".
TEST(ZoneRaster, RegressionEmptyTrayGaveNaNRasterParameters) {
  {
    RasterScene scene;
    // No zone has been entered and the box is default-constructed, so there is neither a count nor
    // an extent to derive pixels from.
    scene.Rasterize(VELMathBox2D());
    EXPECT_TRUE(scene.m_ZidsByPixel.empty());
    EXPECT_TRUE(scene.m_Impl->GetRaster().IsEmpty());
  }
  {
    RasterScene scene;
    scene.AddZone(BottomRectangle(0.0, 0.0, 0.0, 2.0, 0.0));
    // Here a zone exists and the tray is 2 high, but its width is 0. One flat direction is enough
    // to leave the raster empty.
    scene.Rasterize(VELMathBox2D(1.0, 0.0, 1.0, 2.0));
    EXPECT_TRUE(scene.m_ZidsByPixel.empty());
    EXPECT_TRUE(scene.m_Impl->GetRaster().IsEmpty());
    // The point lies on the flat tray itself, so the -1 comes from the raster being empty and not
    // from the point being outside the tray.
    EXPECT_EQ(scene.m_Impl->GetRaster().GetPixelImpactedByVertex({1.0, 1.0}), -1);
  }
}

// ---- hit sets ----------------------------------------------------------------------------

struct HitSetCase {
  // The name becomes part of the test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* m_Name;
  // The order matters, because a new hit is compared with those kept so far. In {5.0, 5.004,
  // 5.008} the first two remove each other, so 5.008 meets an empty set and stays, although it is
  // just 0.004 above 5.004.
  std::vector<double> m_Inserted;  // heights, in insertion order
  std::vector<double> m_Kept;      // heights kept, highest first
};

class HitSet : public testing::TestWithParam<HitSetCase> {};

TEST_P(HitSet, KeepsHitsHighestFirstAndCancelsNeighbours) {
  const auto impl = NewImpl();
  const ZoneId zone(ZoneId::Bottom, 0);
  Impl::HitSet_t hits;
  // All hits share one zone and the same indices, so the outcome depends on the heights and their
  // order alone.
  for (double z : GetParam().m_Inserted) impl->InsertHit(hits, Hit(zone, 0, z, 0));
  std::vector<double> kept;
  for (const Hit& hit : hits) kept.push_back(hit.m_Z);
  EXPECT_EQ(kept, GetParam().m_Kept);
  // Neighbours that remain must be further apart than the tolerance, otherwise the later one would
  // have cancelled the earlier. Starting at 1 keeps the loop valid for an empty set, where it does
  // not run.
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GT(hits[i - 1].m_Z - hits[i].m_Z, impl->GetZTolerance());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HitSet,
    testing::Values(HitSetCase{"SortedFromTheHighest", {2.0, 10.0, 5.0}, {10.0, 5.0, 2.0}},
                    HitSetCase{"TwoWithinToleranceCancel", {5.0, 5.004}, {}},
                    HitSetCase{"ThirdAfterCancellationStays", {5.0, 5.004, 5.008}, {5.008}},
                    HitSetCase{"JustBeyondToleranceBothStay", {5.0, 5.006}, {5.006, 5.0}},
                    // The kept hit that cancels is the highest one not more than the tolerance
                    // above the new hit: 5.006, not 5.000 (a set searched with find took the
                    // lower one).
                    HitSetCase{"RegressionCancelsTheHighestKeptHitWithinTolerance", {5.0, 5.006, 5.003}, {5.0}},
                    HitSetCase{"LowerNeighbourCancelsWhenNoHigherOne", {5.0, 4.996}, {}}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- pairing of one cell -----------------------------------------------------------------

struct CellCase {
  const char* m_Name;
  std::vector<std::pair<int, double>> m_Hits;        // zone type (0 top, 1 bottom, 2 none), height
  std::vector<std::pair<double, double>> m_Pairs;  // (top height, bottom height)
};

class CellPairing : public testing::TestWithParam<CellCase> {};

// The hits pass through InsertHit first, so they reach the pairing sorted from the highest and
// already cancelled. A top and a bottom can cancel each other too: 5.0 and 5.004 leave nothing to
// pair.
TEST_P(CellPairing, PairsEachTopWithTheFirstBottomUnderIt) {
  const auto impl = NewImpl();
  Impl::HitSet_t hits;
  // The cast ties the table's numbers to the values of the enum, so renumbering the enum would
  // change the cases without a compile error.
  for (const auto& [type, z] : GetParam().m_Hits)
    impl->InsertHit(hits, Hit(ZoneId(static_cast<ZoneId::TopBottom>(type), 0), 0, z, 0));
  std::vector<std::pair<double, double>> pairs;
  for (const auto& [top, bottom] : Impl::PairHitsOfCell(hits)) {
    EXPECT_EQ(top.m_ZoneId.m_TopOrBottom, ZoneId::Top);
    EXPECT_EQ(bottom.m_ZoneId.m_TopOrBottom, ZoneId::Bottom);
    pairs.emplace_back(top.m_Z, bottom.m_Z);
  }
  EXPECT_EQ(pairs, GetParam().m_Pairs);
}

// The pairing walks down and keeps at most one top open. In TwoStoreys the top at 10 is closed by
// the bottom at 8, then the top at 6 by the bottom at 1. In SecondTopWhileOneIsOpen the top at 9
// is passed over, so 10 pairs with 1. A bottom met with no open top, such as 8 in BottomAboveTop,
// makes no pair.
INSTANTIATE_TEST_SUITE_P(
    Table, CellPairing,
    testing::Values(CellCase{"TopOverTwoBottoms", {{0, 10.0}, {1, 5.0}, {1, 2.0}}, {{10.0, 5.0}}},
                    CellCase{"BottomAboveTop", {{1, 8.0}, {0, 6.0}}, {}},
                    CellCase{"SecondTopWhileOneIsOpen", {{0, 10.0}, {0, 9.0}, {1, 1.0}}, {{10.0, 1.0}}},
                    CellCase{"UndefinedTypeSkipped", {{0, 10.0}, {2, 7.0}, {1, 3.0}}, {{10.0, 3.0}}},
                    CellCase{"TwoStoreys", {{0, 10.0}, {1, 8.0}, {0, 6.0}, {1, 1.0}}, {{10.0, 8.0}, {6.0, 1.0}}},
                    CellCase{"TopCancelledByBottom", {{1, 5.0}, {0, 5.004}}, {}}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- projection of a point on the zones of its pixel ----------------------------------------

TEST(ZoneProjection, ProjectsOnBottomsAndOwnTopOnly) {
  RasterScene scene;
  const VELTORSupportZone top = TopRectangle(0.0, 0.0, 4.0, 4.0, 6.0);
  // This top covers the queried point at z 9, above everything else, so it would come first among
  // the hits if tops other than the requested one were projected on.
  const VELTORSupportZone otherTop = TopRectangle(0.0, 0.0, 4.0, 4.0, 9.0);
  const VELTORSupportZone plate = BottomRectangle(-1.0, -1.0, 5.0, 5.0, 0.0);
  // A folded bottom: two sheets of one mesh at z 1 and z 3 over the same square.
  auto fold = vel::fixtures::MeshFrom({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {0, 0, 3}, {4, 0, 3}, {4, 4, 3}, {0, 4, 3}},
                                      {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}});
  const VELTORSupportZone folded = Zone(fold.Get(), ZoneId::Bottom);
  for (const auto* zone : {&top, &otherTop, &plate, &folded}) scene.AddZone(*zone);
  // These are the steps of Rasterize with CreateMissingProjections added before the raster is
  // filled, since this test goes on to project a point on the zones.
  scene.m_Impl->SetTrayBox2D(VELMathBox2D(-2.0, -2.0, 6.0, 6.0));
  scene.m_Impl->InitZoneProjections();
  scene.m_Impl->CreateMissingProjections();
  {
    VELRPLOutputCapture quiet;
    ASSERT_EQ(scene.m_Impl->RasterizeZonesOnTray(scene.m_ZidsByPixel), 0);
  }
  // The point is off the diagonal x = y that the two triangles of each folded sheet share, so it
  // falls inside one triangle per sheet.
  const Impl::HitSet_t hits = scene.m_Impl->ProjectPointOnZones(top.GetZoneId(), {1.5, 2.5}, scene.m_ZidsByPixel);
  // The four hits are the own top at 6, the folded sheets at 3 and 1, and the plate at 0.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].m_ZoneId.m_UniqueId, top.GetZoneId().m_UniqueId);
  EXPECT_DOUBLE_EQ(hits[0].m_Z, 6.0);
  EXPECT_EQ(hits[1].m_ZoneId.m_UniqueId, folded.GetZoneId().m_UniqueId);
  EXPECT_EQ(hits[2].m_ZoneId.m_UniqueId, folded.GetZoneId().m_UniqueId);
  EXPECT_DOUBLE_EQ(hits[1].m_Z, 3.0);
  EXPECT_DOUBLE_EQ(hits[2].m_Z, 1.0);
  // Both sheets carry the same zone id, so the hit index is what tells them apart when cells are
  // grouped by bottom hit.
  EXPECT_NE(hits[1].m_HitIndex, hits[2].m_HitIndex);
  EXPECT_EQ(hits[3].m_ZoneId.m_UniqueId, plate.GetZoneId().m_UniqueId);
  const auto pairs = Impl::PairHitsOfCell(hits);
  ASSERT_EQ(pairs.size(), 1u);
  // The top at 6 closes on the upper sheet; the sheet at 1 and the plate at 0 then find no open
  // top.
  EXPECT_DOUBLE_EQ(pairs[0].second.m_Z, 3.0);
  // A point outside every zone's rectangle meets nothing.
  EXPECT_TRUE(scene.m_Impl->ProjectPointOnZones(top.GetZoneId(), {5.9, 5.9}, scene.m_ZidsByPixel).empty());
}

// ---- grouping of cells by bottom hit -------------------------------------------------------

TEST(GroupCellsByZonePair, CellsOfOneBottomHitShareAnEntryInFaceOrder) {
  VELPolyPolygon2D polygon;
  std::vector<VELPolyFace2D*> cells;
  for (int i = 0; i < 3; ++i) {
    std::vector<VELPolyVertex2D*> vertices;
    for (const VELMathPoint2D& p : {VELMathPoint2D(i, 0), VELMathPoint2D(i + 1, 0), VELMathPoint2D(i + 1, 1)}) {
      VELPolyVertex2D* vertex = nullptr;
      ASSERT_EQ(polygon.AddVertex(p, vertex), S_OK);
      vertices.push_back(vertex);
    }
    VELPolyFace2D* face = nullptr;
    ASSERT_EQ(polygon.AddFace(vertices, face), S_OK);
    cells.push_back(face);
  }
  const ZoneId top(ZoneId::Top, 0), otherTop(ZoneId::Top, 0), bottom(ZoneId::Bottom, 0);
  const Hit topHit(top, 0, 5.0, 0), otherTopHit(otherTop, 0, 7.0, 0);
  const Hit bottomHit0(bottom, 0, 1.0, 0), bottomHit1(bottom, 1, 2.0, 0);
  // Cells 0 and 2 lie under different tops but meet the same bottom hit, while cell 1 meets the
  // same bottom zone at another hit index. The grouping therefore has to go by bottom zone and hit
  // index together and ignore the top.
  Impl::PairingResult_t pairing = {
      {cells[0], {{topHit, bottomHit0}}},
      {cells[1], {{topHit, bottomHit1}}},
      {cells[2], {{otherTopHit, bottomHit0}}},
  };
  Impl::ExtendedZoneIdPairAndCells_t groups;
  Impl::GroupCellsByZonePair(pairing, groups);
  ASSERT_EQ(groups.size(), 2u);
  const auto first = groups.begin();
  EXPECT_EQ(first->first.second.m_HitIndex, 0);
  EXPECT_EQ(first->first.first.m_ZoneId.m_UniqueId, top.m_UniqueId);  // the first pair inserted names it
  // The cells keep the order they had in the pairing, and the comparison is on the face pointers
  // themselves.
  EXPECT_EQ(first->second, (std::vector<VELPolyFace2D*>{cells[0], cells[2]}));
  EXPECT_EQ(std::next(first)->second, (std::vector<VELPolyFace2D*>{cells[1]}));
}

// ---- order of the result pairs --------------------------------------------------------------

VELTORSupportZonePair PairWithTopCentre(double iX, double iY, double iZ) {
  // The top is a flat unit square around the given point, so its box centre is exactly that point.
  // The halves are exact in binary, which lets the tests compare centres with plain equality.
  return {TopRectangle(iX - 0.5, iY - 0.5, iX + 0.5, iY + 0.5, iZ), BottomRectangle(iX - 0.5, iY - 0.5, iX + 0.5, iY + 0.5, -1.0)};
}

// The result is a std::array because its comparison goes element by element: x decides first, then
// y, then z.
std::array<double, 3> TopCentre(const VELTORSupportZonePair& iPair) {
  VELMathPoint centre(0, 0, 0);
  BoxOf(iPair[0]).GetBoxCenter(centre);
  return {centre.x, centre.y, centre.z};
}

// Three pairs share x = 1, so y puts 2 before 5, and the two with y = 2 are separated by z, -3
// before 3.
TEST(SortResultPairs, OrdersByTopCentreXThenYThenZ) {
  std::vector<VELTORSupportZonePair> pairs = {PairWithTopCentre(1, 5, 0), PairWithTopCentre(0, 9, 9),
                                              PairWithTopCentre(1, 2, 3), PairWithTopCentre(1, 2, -3)};
  Impl::SortResultPairs(pairs);
  std::vector<std::array<double, 3>> centres;
  for (const auto& pair : pairs) centres.push_back(TopCentre(pair));
  EXPECT_EQ(centres, (std::vector<std::array<double, 3>>{{0, 9, 9}, {1, 2, -3}, {1, 2, 3}, {1, 5, 0}}));
}

// Equal top centres are ordered by the bottom's centre, whatever order the tasks appended them in.
TEST(SortResultPairs, EqualTopCentresOrderByBottomCentre) {
  // Both starting orders must give the same result. If a tie were left as found, one of the two
  // rounds would fail.
  for (const bool reversed : {false, true}) {
    std::vector<VELTORSupportZonePair> pairs = {
        {TopRectangle(0, 0, 1, 1, 5), BottomRectangle(0, 0, 1, 1, 2)},
        {TopRectangle(0, 0, 1, 1, 5), BottomRectangle(0, 0, 1, 1, 1)},
    };
    if (reversed) std::swap(pairs[0], pairs[1]);
    Impl::SortResultPairs(pairs);
    EXPECT_EQ(BoxOf(pairs[0][1]).GetLow().z, 1.0);
    EXPECT_EQ(BoxOf(pairs[1][1]).GetLow().z, 2.0);
  }
}

// A NaN centre made the comparison not a strict weak order, so std::sort was undefined; it now
// orders after every number and the finite centres keep their order.
TEST(SortResultPairs, RegressionNaNCentreBrokeTheSort) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<VELTORSupportZonePair> pairs;
  for (int i = 0; i < 40; ++i) {
    // Every third pair, from i = 0 to i = 39, gets a top with one NaN coordinate: 14 of the 40,
    // mixed among 26 finite ones.
    if (i % 3 == 0) {
      auto mesh = vel::fixtures::MeshFrom({{nan, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 3, 2}});
      pairs.push_back({Zone(mesh.Get(), ZoneId::Top), BottomRectangle(0, 0, 1, 1, -1)});
    } else {
      // The factor 7 modulo 11 scatters x, for example 7, 3 and 6 for i = 1, 2 and 4, so the
      // finite pairs do not start out sorted.
      pairs.push_back(PairWithTopCentre((i * 7) % 11, i % 5, 0));
    }
  }
  Impl::SortResultPairs(pairs);
  ASSERT_EQ(pairs.size(), 40u);
  bool seenNaN = false;
  // This start value is below all the finite centres, so the first comparison holds.
  std::array<double, 3> previous = {-1e300, -1e300, -1e300};
  for (const auto& pair : pairs) {
    const auto centre = TopCentre(pair);
    const bool isNaN = std::isnan(centre[0]) || std::isnan(centre[1]) || std::isnan(centre[2]);
    // After the first NaN centre only NaN centres may follow. They are not compared with previous,
    // because any ordering test against NaN is false.
    if (seenNaN) {
      EXPECT_TRUE(isNaN) << "a finite centre after a NaN one";
    } else if (isNaN) {
      seenNaN = true;
    } else {
      EXPECT_LE(previous, centre);
      previous = centre;
    }
  }
  // This proves that the input really produced NaN centres; otherwise the loop would have checked
  // only an ordinary sort.
  EXPECT_TRUE(seenNaN);
}

}  // namespace
