// The symmetric differences of two layer polygons, by the Boolean operator and by the winding-
// number builder: the one-polygon variants give the region covered once, the variants ending
// in 2 give B minus A (reversed) and A minus B, null for an empty part; the two roads agree, on
// the stock's grid arithmetic and on plain doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>

#include "StockPolygons.h"
#include "VELTORSPowderBedLayerDifferences.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using vel::stocktest::FilledArea;
using vel::stocktest::SquarePolygon;

namespace {

/// The sign of the first outer loop's area: 1 counter-clockwise, -1 clockwise, 0 no face.
int OuterTurn(const VELPolyPolygon2D* iPolygon) {
  // A missing polygon counts as having no face, so callers may pass the null that stands for an
  // empty part.
  if (!iPolygon) return 0;
  VELPolyFaceIter2D faces(*iPolygon, 1);
  if (!faces.Current()) return 0;
  return Poly::GetSignedArea(*faces.Current()->GetOuterLoop()) > 0 ? 1 : -1;
}

// The operands are stored as functions because test parameters are copied and a unique_ptr cannot
// be. Each run thereby builds its own fresh polygons. The two areas are worked out by hand.
struct Case {
  const char* m_Name;
  std::unique_ptr<VELPolyPolygon2D> (*m_A)();
  std::unique_ptr<VELPolyPolygon2D> (*m_B)();
  double m_AMinusB, m_BMinusA;
};

/// The arithmetics the stock runs on: its grid sized for the operands (mode 0) and doubles.
VELPolyExactArithmetic Arithmetic(VELPolyExactArithmetic::Mode iMode) {
  VELPolyExactArithmetic arithmetic(iMode);
  // The bound of 10 covers all operands, whose coordinates reach 5 at most. ASSERT_EQ cannot be
  // used here, because it needs a function returning void.
  EXPECT_EQ(arithmetic.SetMaxCoord(10.0), S_OK);
  return arithmetic;
}

class LayerDifferences
    : public ::testing::TestWithParam<std::tuple<Case, VELPolyExactArithmetic::Mode>> {};

TEST_P(LayerDifferences, AllFourVariantsAgree) {
  const Case& c = std::get<0>(GetParam());
  const VELPolyExactArithmetic arithmetic = Arithmetic(std::get<1>(GetParam()));
  // The object is given the address of the arithmetic, which is declared first and so outlives it.
  const VELTORSPowderBedLayerDifferences differences(&arithmetic);
  auto a = c.m_A();
  auto b = c.m_B();
  VELMathBox2D box, boxB;
  Poly::ComputeBoundingBox(*a, box);
  Poly::ComputeBoundingBox(*b, boxB);
  box.AddInside(boxB);
  // The box spans both operands and is widened a little, so that no polygon edge lies on its
  // border.
  box.Inflate(0.01);
  const double total = c.m_AMinusB + c.m_BMinusA;

  VELPolyPolygon2D* boolean = nullptr;
  ASSERT_EQ(differences.WithBoolean(7, box, *a, *b, boolean), eKIBNoError);
  // The result arrives as a raw pointer that the caller owns, so it is wrapped at once, before a
  // failing assertion can leave the test and leak it.
  std::unique_ptr<VELPolyPolygon2D> ownBoolean(boolean);
  ASSERT_TRUE(ownBoolean);
  EXPECT_NEAR(FilledArea(*ownBoolean), total, 1e-12);
  // Equal operands still give a polygon here, one without faces; only the two-part variants use
  // null for an empty result.
  EXPECT_EQ(ownBoolean->GetNbFaces(1) == 0, total == 0.0);

  VELPolyPolygon2D* overlay = nullptr;
  ASSERT_EQ(differences.WithOverlay(7, box, *a, *b, overlay), eKIBNoError);
  std::unique_ptr<VELPolyPolygon2D> ownOverlay(overlay);
  ASSERT_TRUE(ownOverlay);
  EXPECT_NEAR(FilledArea(*ownOverlay), total, 1e-12);

  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "Boolean2" : "Overlay2");
    VELPolyPolygon2D* first = nullptr;
    VELPolyPolygon2D* second = nullptr;
    const VELKIBErrorTypes code = variant == 0
                                      ? differences.WithBoolean2(7, box, *a, *b, first, second)
                                      : differences.WithOverlay2(7, box, *a, *b, first, second);
    // Ownership is taken before the return code is checked, so nothing leaks if that assertion
    // ends the test.
    std::unique_ptr<VELPolyPolygon2D> ownFirst(first), ownSecond(second);
    ASSERT_EQ(code, eKIBNoError);
    EXPECT_EQ(ownFirst == nullptr, c.m_BMinusA == 0.0) << "B minus A, null when empty";
    EXPECT_EQ(ownSecond == nullptr, c.m_AMinusB == 0.0) << "A minus B, null when empty";
    if (ownFirst) {
      EXPECT_NEAR(FilledArea(*ownFirst), c.m_BMinusA, 1e-12);
    }
    if (ownSecond) {
      EXPECT_NEAR(FilledArea(*ownSecond), c.m_AMinusB, 1e-12);
    }
    // The turn is checked for the Boolean road only; the overlay's parts are compared by area
    // alone.
    if (variant == 0 && ownFirst) {
      EXPECT_EQ(OuterTurn(ownFirst.get()), -1) << "B minus A comes reversed";
    }
  }
}

// Four pairs on two arithmetics make eight runs. For "Crossing", two squares of area 4 share a
// unit square, which leaves 4 - 1 = 3 on each side; for "BInsideA", 16 - 4 = 12 is left of A and
// nothing of B.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerDifferences,
    ::testing::Combine(::testing::Values(Case{"Equal", [] { return SquarePolygon(0, 0, 2); }, [] { return SquarePolygon(0, 0, 2); }, 0, 0},
                      Case{"BInsideA", [] { return SquarePolygon(0, 0, 4); }, [] { return SquarePolygon(1, 1, 2); }, 12, 0},
                      Case{"Disjoint", [] { return SquarePolygon(0, 0, 1); }, [] { return SquarePolygon(3, 0, 2); }, 1, 4},
                      Case{"Crossing", [] { return SquarePolygon(0, 0, 2); }, [] { return SquarePolygon(1, 1, 2); }, 3, 3}),
                       ::testing::Values(VELPolyExactArithmetic::eGrid, VELPolyExactArithmetic::eDouble)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).m_Name) +
             (std::get<1>(info.param) == VELPolyExactArithmetic::eGrid ? "OnTheGrid" : "OnDoubles");
    });

TEST(LayerDifferencesWithoutArithmetic, EveryVariantAnswersNullObjectAndGivesNothing) {
  const VELTORSPowderBedLayerDifferences differences(nullptr);
  auto a = SquarePolygon(0, 0, 1);
  const VELMathBox2D box(0, 0, 1, 1);
  // An address that is not null and is never dereferenced. It shows that the outputs are really
  // set to null on the error path, which variables starting at null could not reveal.
  VELPolyPolygon2D* const kStale = reinterpret_cast<VELPolyPolygon2D*>(0x1);
  VELPolyPolygon2D* result = kStale;
  EXPECT_EQ(differences.WithBoolean(0, box, *a, *a, result), eKIBNullObject);
  EXPECT_EQ(result, nullptr);
  result = kStale;
  EXPECT_EQ(differences.WithOverlay(0, box, *a, *a, result), eKIBNullObject);
  EXPECT_EQ(result, nullptr);
  VELPolyPolygon2D* first = kStale;
  VELPolyPolygon2D* second = kStale;
  EXPECT_EQ(differences.WithBoolean2(0, box, *a, *a, first, second), eKIBNullObject);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  // Both outputs are made stale again, since the call before has just set them to null.
  first = second = kStale;
  EXPECT_EQ(differences.WithOverlay2(0, box, *a, *a, first, second), eKIBNullObject);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
}

}  // namespace

// Snapping to the grid: every vertex lands on a multiple of the grid step, within one step of a
// corner it came from; without an arithmetic nothing is touched (code 1).
TEST(StockLayerDifferences, SnapToGridPutsEveryVertexOnTheGrid) {
  const VELPolyExactArithmetic grid = Arithmetic(VELPolyExactArithmetic::eGrid);
  // The step is read after Arithmetic has set the largest coordinate, because the grid is sized
  // from it.
  const double step = grid.GetGridStep();
  ASSERT_GT(step, 0.0);
  const double x0 = 0.1, y0 = 0.2, side = 1.0 / 3.0;
  std::unique_ptr<VELPolyPolygon2D> polygon = SquarePolygon(x0, y0, side);
  ASSERT_EQ(VELTORSPowderBedLayerDifferences(&grid).SnapToGrid(*polygon), eKIBNoError);
  int nbVertices = 0;
  for (VELPolyVertexIter2D it(*polygon); VELPolyVertex2D* vertex = it.Current(); it.Next(), ++nbVertices) {
    const VELMathPoint2D& p = vertex->GetPosition();
    // Exact equality is intended: a snapped coordinate divided by the step has to be a whole
    // number, with no tolerance.
    EXPECT_EQ(p.x / step, std::round(p.x / step));
    EXPECT_EQ(p.y / step, std::round(p.y / step));
    // The vertex order is not assumed. Each coordinate is measured against the nearer of the two
    // values the square has on that axis, 0.1 or about 0.433 for x, and the larger of the two
    // distances must stay within one step.
    const double dx = std::min(std::fabs(p.x - x0), std::fabs(p.x - (x0 + side)));
    const double dy = std::min(std::fabs(p.y - y0), std::fabs(p.y - (y0 + side)));
    EXPECT_LE(std::max(dx, dy), step);
  }
  // Snapping moves vertices but must neither merge nor drop any, so the square keeps its four.
  EXPECT_EQ(nbVertices, 4);
  std::unique_ptr<VELPolyPolygon2D> untouched = SquarePolygon(x0, y0, side);
  EXPECT_EQ(VELTORSPowderBedLayerDifferences(nullptr).SnapToGrid(*untouched), eKIBNullObject);
}
