// The hatch operator on the polygon model: the dashes of a square with a hole whose vertices lie
// on hatch lines, read open and closed, turned and scaled runs, ownership and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "testing/FailureInjection.h"
#include "triangulate2d/VELPolyHatchOper2D.h"

namespace {

using Loop = std::vector<VELMathPoint2D>;
/// A horizontal dash: (y, x start, x end).
using Piece = std::tuple<double, double, double>;

void AddFace(VELPolyPolygon2D& ioPolygon, const std::vector<Loop>& iLoops) {
  ASSERT_NE(vel::testing::AddFaceWithLoops(ioPolygon, iLoops), nullptr);
}

/// The square [0, 4] x [0.5, 4.5] with a diamond hole whose four vertices lie on the lines
/// y = 1, 2, 3 and x = 1, 2, 3.
void AddSquareWithDiamondHole(VELPolyPolygon2D& ioPolygon) {
  AddFace(ioPolygon, {Loop{{0, 0.5}, {4, 0.5}, {4, 4.5}, {0, 4.5}}, Loop{{2, 1}, {1, 2}, {2, 3}, {3, 2}}});
}

std::vector<Piece> RunHorizontal(VELIPolyHatchOper2D& iOper, double iStep, double iAngle = 0.0, double iScale = 1.0) {
  VELPolyHatchGenericPattern2D pattern;
  EXPECT_EQ(pattern.AddHatchSubPattern(0.0, {0, 0}, {0.0, iStep}, {}), S_OK);
  EXPECT_EQ(iOper.Run(pattern, iAngle, iScale), S_OK);
  rpl::SharedPtr<VELPolyHatchResult2D> result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(iOper.GetResult());
  std::vector<Piece> pieces;
  VELPolyHatchDashIter2D it(result.Get());
  for (const VELPolyHatchDash2D* d = it.Current(); d; d = it.Next()) {
    EXPECT_EQ(d->m_Start.y, d->m_End.y);
    EXPECT_LT(d->m_Start.x, d->m_End.x) << "dashes run along the lines' direction";
    pieces.emplace_back(d->m_Start.y, d->m_Start.x, d->m_End.x);
  }
  return pieces;
}

TEST(PolyHatchOper, SquareWithHoleAndVerticesOnLines) {
  VELPolyPolygon2D polygon;
  AddSquareWithDiamondHole(polygon);
  VELIPolyHatchOper2D* oper = VELCreatePolyHatchOper2D(&polygon, &VELGetDefaultTolerance(), nullptr, nullptr);
  ASSERT_NE(oper, nullptr);
  // Lines read infinitely little below themselves: y = 1 passes under the hole's lowest vertex;
  // y = 2 passes through its side vertices (one crossing each); y = 3 passes just under the top
  // vertex, through the hole, which splits the line there.
  const std::vector<Piece> open = {{1, 0, 4}, {2, 0, 1}, {2, 3, 4}, {3, 0, 2}, {3, 2, 4}, {4, 0, 4}};
  EXPECT_EQ(RunHorizontal(*oper, 1.0), open);
  // The closed fill: a point of the boundary belongs to it, so the touching pieces merge.
  oper->SetIncludeBoundary(true);
  const std::vector<Piece> closed = {{1, 0, 4}, {2, 0, 1}, {2, 3, 4}, {3, 0, 4}, {4, 0, 4}};
  EXPECT_EQ(RunHorizontal(*oper, 1.0), closed);
  // Scale 2: lines every 2.
  const std::vector<Piece> scaled = {{2, 0, 1}, {2, 3, 4}, {4, 0, 4}};
  EXPECT_EQ(RunHorizontal(*oper, 1.0, 0.0, 2.0), scaled);
  oper->Release();
}

TEST(PolyHatchOper, TurnedPatternGivesVerticalDashes) {
  VELPolyPolygon2D polygon;
  AddSquareWithDiamondHole(polygon);
  VELIPolyHatchOper2D* oper = VELCreatePolyHatchOper2D(&polygon, nullptr, nullptr, nullptr);
  VELPolyHatchGenericPattern2D pattern;
  pattern.AddHatchSubPattern(0.0, {0, 0}, {0.0, 1.0}, {});
  ASSERT_EQ(oper->Run(pattern, std::numbers::pi / 2, 1.0), S_OK);
  rpl::SharedPtr<VELPolyHatchResult2D> result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(oper->GetResult());
  double length = 0.0;
  VELPolyHatchDashIter2D it(result.Get());
  for (const VELPolyHatchDash2D* d = it.Current(); d; d = it.Next()) {
    EXPECT_NEAR(d->m_Start.x, d->m_End.x, 1e-12);
    EXPECT_NEAR(d->m_Start.x, std::round(d->m_Start.x), 1e-12) << "lines x = integer";
    length += d->m_Start.DistanceTo(d->m_End);
  }
  // Lines x = 0 .. 3 (x = 0 lies on the left side with the fill on its right; x = 4 has the fill
  // on its left): 4 + 4 + (4 - 2) + 4.
  EXPECT_NEAR(length, 14.0, 1e-9);
  oper->Release();
  EXPECT_GT(result->GetNbDashes(), 0) << "the result outlives its operator";
}

TEST(PolyHatchOper, HoleFacesAndSeveralSubPatterns) {
  VELPolyPolygon2D polygon;
  AddFace(polygon, {Loop{{0, 0.5}, {4, 0.5}, {4, 2.5}, {0, 2.5}}});
  AddFace(polygon, {Loop{{10, 0.5}, {14, 0.5}, {14, 2.5}, {10, 2.5}}});
  VELPolyFaceIter2D faces(polygon, 0);
  ASSERT_EQ(polygon.SetHoleFace(faces.Next(), true), S_OK);
  VELIPolyHatchOper2D* oper = VELCreatePolyHatchOper2D(&polygon, nullptr, nullptr, nullptr);
  VELPolyHatchGenericPattern2D pattern;
  pattern.AddHatchSubPattern(0.0, {0, 0}, {0.0, 1.0}, {});
  pattern.AddHatchSubPattern(0.0, {0, 0.25}, {0.5, 1.0}, {});
  ASSERT_EQ(oper->Run(pattern, 0.0, 1.0), S_OK);
  rpl::SharedPtr<VELPolyHatchResult2D> result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(oper->GetResult());
  ASSERT_EQ(result->GetNbDashes(), 2 + 2);
  for (const VELPolyHatchDash2D& d : result->GetDashes()) EXPECT_LE(d.m_End.x, 4.0) << "the hole face is not hatched";
  EXPECT_EQ(result->GetDashes()[0].m_SubPattern, 0);
  EXPECT_EQ(result->GetDashes()[2].m_SubPattern, 1);
  EXPECT_EQ(result->GetDashes()[2].m_Start.y, 1.25) << "the second family's lines are y = 0.25 + k";
  EXPECT_EQ(result->GetDashes()[2].m_Line, 1);
  oper->Release();
}

TEST(PolyHatchOper, RefusedRunsLeaveAnEmptyResult) {
  VELPolyPolygon2D polygon;
  AddSquareWithDiamondHole(polygon);
  VELIPolyHatchOper2D* oper = VELCreatePolyHatchOper2D(&polygon, nullptr, nullptr, nullptr);
  auto run = [&](double iSpacing, std::vector<double> iDashes, double iScale) {
    VELPolyHatchGenericPattern2D pattern;
    pattern.AddHatchSubPattern(0.0, {0, 0}, {0.0, iSpacing}, iDashes);
    return oper->Run(pattern, 0.0, iScale);
  };
  ASSERT_EQ(run(1.0, {}, 1.0), S_OK);
  EXPECT_EQ(run(0.0, {}, 1.0), E_INVALIDARG);
  EXPECT_EQ(rpl::SharedPtr<VELPolyHatchResult2D>::Attach(oper->GetResult())->GetNbDashes(), 0);
  EXPECT_EQ(run(1e-12, {}, 1.0), E_INVALIDARG) << "far too many lines";
  EXPECT_EQ(run(1.0, {}, 0.0), E_INVALIDARG);
  EXPECT_EQ(run(1.0, {}, NAN), E_INVALIDARG);
  EXPECT_EQ(run(1.0, {0.5, -0.25}, 1.0), E_NOTIMPL);
  {
    vel::testing::ScopedFailures failures("VELPolyHatchOper2D::Run", 1);
    EXPECT_EQ(run(1.0, {}, 1.0), E_FAIL);
  }
  oper->Release();
  VELIPolyHatchOper2D* orphan = VELCreatePolyHatchOper2D(nullptr, nullptr, nullptr, nullptr);
  VELPolyHatchGenericPattern2D pattern;
  EXPECT_EQ(orphan->Run(pattern, 0.0, 1.0), E_POINTER);
  orphan->Release();
}

}  // namespace
