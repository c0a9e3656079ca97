// The stock's four symmetric-difference members, by the Boolean operator and by the winding-
// number builder: the one-polygon variants give the region covered once, the variants ending
// in 2 give B minus A (reversed) and A minus B, null for an empty part; the two roads agree.
#include <gtest/gtest.h>

#include <memory>

#include "StockPolygons.h"
#include "StockTestSupport.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using vel::stocktest::FilledArea;
using vel::stocktest::PolygonFrom;
using vel::stocktest::Square;
using vel::stocktest::SquarePolygon;
using Access = VELTORSPowderBedStockTestAccess;

namespace {

// Bundles a scenario with a stock initialised from it. The scenario is declared first, so it is
// destroyed after the stock. The constructor uses EXPECT_EQ because a fatal ASSERT cannot return
// from a constructor, so a failed initialisation is reported but the test body still runs.
struct InitialisedStock {
  rpl::SharedPtr<VELKIBPowderBedScenario> scenario;
  VELTORSPowderBedStock stock;
  InitialisedStock() {
    vel::scenario::ScenarioBuilder builder;
    const int tool = builder.AddTool(0.05, -0.05, 0.0);
    builder.AddContour(0, 0.05, tool, vel::scenario::RectangleRegion(0, 0, 1, 1));
    scenario = builder.GetScenario();
    VELKIBNewStockSettings settings(scenario.Get());
    EXPECT_EQ(stock.InitializeStock(settings), eKIBNoError);
  }
};

/// The sign of the first outer loop's area: 1 counter-clockwise, -1 clockwise, 0 no face.
int OuterTurn(const VELPolyPolygon2D* iPolygon) {
  if (!iPolygon) return 0;
  VELPolyFaceIter2D faces(*iPolygon, 1);
  if (!faces.Current()) return 0;
  // A loop of exactly zero area also answers -1; 0 is kept for a null polygon or one without
  // faces.
  return Poly::GetSignedArea(*faces.Current()->GetOuterLoop()) > 0 ? 1 : -1;
}

// One pair of operands with the expected areas of the two one-sided differences. The operands are
// function pointers, filled by captureless lambdas, so each test run builds its own polygons.
struct Case {
  const char* m_Name;
  std::unique_ptr<VELPolyPolygon2D> (*m_A)();
  std::unique_ptr<VELPolyPolygon2D> (*m_B)();
  double m_AMinusB, m_BMinusA;
};

class StockSymmetricDifference : public ::testing::TestWithParam<Case> {};

TEST_P(StockSymmetricDifference, AllFourMembersAgree) {
  const Case& c = GetParam();
  InitialisedStock s;
  auto a = c.m_A();
  auto b = c.m_B();
  VELMathBox2D box, boxB;
  Poly::ComputeBoundingBox(*a, box);
  Poly::ComputeBoundingBox(*b, boxB);
  // The box must cover both operands: for Disjoint it spans x 0 to 5 and y 0 to 2 before the
  // margin is added.
  box.AddInside(boxB);
  box.Inflate(0.01);
  // The two one-sided differences do not overlap, so their areas add up: Crossing gives 3 + 3 = 6.
  const double total = c.m_AMinusB + c.m_BMinusA;

  VELPolyPolygon2D* boolean = nullptr;
  ASSERT_EQ(Access::SymmetricDifferenceWithBoolean(s.stock, 7, box, *a, *b, boolean), eKIBNoError);
  std::unique_ptr<VELPolyPolygon2D> ownBoolean(boolean);
  // Unlike the variants ending in 2, an empty result here is still a polygon object, one with no
  // faces.
  ASSERT_TRUE(ownBoolean);
  EXPECT_NEAR(FilledArea(*ownBoolean), total, 1e-12);
  EXPECT_EQ(ownBoolean->GetNbFaces(1) == 0, total == 0.0);

  VELPolyPolygon2D* overlay = nullptr;
  ASSERT_EQ(Access::SymmetricDifferenceWithOverlay(s.stock, 7, box, *a, *b, overlay), eKIBNoError);
  std::unique_ptr<VELPolyPolygon2D> ownOverlay(overlay);
  ASSERT_TRUE(ownOverlay);
  EXPECT_NEAR(FilledArea(*ownOverlay), total, 1e-12);

  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "Boolean2" : "Overlay2");
    VELPolyPolygon2D* first = nullptr;
    VELPolyPolygon2D* second = nullptr;
    const VELKIBErrorTypes code = variant == 0
                                      ? Access::SymmetricDifferenceWithBoolean2(s.stock, 7, box, *a, *b, first, second)
                                      : Access::SymmetricDifferenceWithOverlay2(s.stock, 7, box, *a, *b, first, second);
    // Ownership is taken before the code is checked, so both polygons are freed even if the
    // assertion leaves the test.
    std::unique_ptr<VELPolyPolygon2D> ownFirst(first), ownSecond(second);
    ASSERT_EQ(code, eKIBNoError);
    // Comparing with 0.0 exactly is sound, since the expected areas are literals from the case
    // table and not computed values.
    EXPECT_EQ(ownFirst == nullptr, c.m_BMinusA == 0.0) << "B minus A, null when empty";
    EXPECT_EQ(ownSecond == nullptr, c.m_AMinusB == 0.0) << "A minus B, null when empty";
    if (ownFirst) {
      EXPECT_NEAR(FilledArea(*ownFirst), c.m_BMinusA, 1e-12);
    }
    if (ownSecond) {
      EXPECT_NEAR(FilledArea(*ownSecond), c.m_AMinusB, 1e-12);
    }
    // The area checks expect positive values even for a reversed polygon, so the turn needs its
    // own check; it is made for the Boolean variant alone.
    if (variant == 0 && ownFirst) {
      EXPECT_EQ(OuterTurn(ownFirst.get()), -1) << "B minus A comes reversed";
    }
  }
}

// In Crossing the 2 by 2 squares share a 1 by 1 corner, leaving 4 - 1 = 3 on each side; in
// BInsideA, 16 - 4 = 12 remains of A and nothing of B.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockSymmetricDifference,
    ::testing::Values(Case{"Equal", [] { return SquarePolygon(0, 0, 2); }, [] { return SquarePolygon(0, 0, 2); }, 0, 0},
                      Case{"BInsideA", [] { return SquarePolygon(0, 0, 4); }, [] { return SquarePolygon(1, 1, 2); }, 12, 0},
                      Case{"Disjoint", [] { return SquarePolygon(0, 0, 1); }, [] { return SquarePolygon(3, 0, 2); }, 1, 4},
                      Case{"Crossing", [] { return SquarePolygon(0, 0, 2); }, [] { return SquarePolygon(1, 1, 2); }, 3, 3}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST(StockSymmetricDifferenceMembers, UninitialisedStockAnswersNullObject) {
  VELTORSPowderBedStock stock;
  auto a = SquarePolygon(0, 0, 1);
  // Starts as a non-null dummy that is never dereferenced, so the final check proves that the
  // refused call itself wrote null.
  VELPolyPolygon2D* result = reinterpret_cast<VELPolyPolygon2D*>(0x1);
  EXPECT_EQ(Access::SymmetricDifferenceWithBoolean(stock, 0, VELMathBox2D(0, 0, 1, 1), *a, *a, result), eKIBNullObject);
  EXPECT_EQ(result, nullptr);
}

}  // namespace
