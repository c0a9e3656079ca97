// Eight threads at once, as the wire supports run them: each triangulates its own copy of a
// polygon with its own regulariser and flip context, and hatches one shared polygon; the results
// equal the serial ones.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "triangulate2d/VELPolyHatchOper2D.h"
#include "triangulate2d/VELPolyTriangulateOper2D.h"

namespace {

/// A grid of square holes in a square: many triangles, many inner bars to offer.
void BuildPerforatedSquare(VELPolyPolygon2D& ioPolygon) {
  std::vector<vel::testing::PointList> loops{vel::testing::RectanglePoints(0, 0, 13, 13)};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      const double x = 1 + 2 * i, y = 1 + 2 * j;
      loops.push_back(vel::testing::RectanglePoints(x, y, x + 1, y + 1, false));
    }
  }
  ASSERT_NE(vel::testing::AddFaceWithLoops(ioPolygon, loops), nullptr);
}

/// Asks to flip every bar whose first vertex has an even index; counts the calls.
struct FlipContext {
  int m_NbCalls = 0;
};
int FlipEven(void* iContext, const VELPolyVertex2D* iV1, const VELPolyVertex2D*, const VELPolyVertex2D*,
             const VELPolyVertex2D*) {
  ++static_cast<FlipContext*>(iContext)->m_NbCalls;
  return Poly::GetIndex(iV1) % 2 == 0 ? 1 : -1;
}

struct Outcome {
  std::vector<std::array<int, 3>> m_Triangles;
  int m_NbCalls = 0;
  std::vector<VELMathPoint2D> m_DashEnds;
};

Outcome Work(const VELPolyPolygon2D& iShared) {
  Outcome outcome;
  VELPolyPolygon2D copy;
  VELPolyCopyOper2D().Run(iShared, copy);
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyRegularizeOper2D regularizer(arithmetic);
  FlipContext context;
  regularizer.SetExternalFlipBarFunction(&FlipEven, &context);
  VELPolyTriangulateOper2D oper(arithmetic);
  oper.SetRegularizeOperator(&regularizer);
  EXPECT_EQ(oper.Run(copy), S_OK);
  VELPolyFaceIter2D faces(copy);
  for (VELPolyFace2D* f = faces.Current(); f; f = faces.Next()) {
    VELPolyVertex2D *a = nullptr, *b = nullptr, *c = nullptr;
    VELPolyPolygonTools2D::GetTriangularFace(f, a, b, c);
    if (a) outcome.m_Triangles.push_back({Poly::GetIndex(a), Poly::GetIndex(b), Poly::GetIndex(c)});
  }
  outcome.m_NbCalls = context.m_NbCalls;
  VELIPolyHatchOper2D* hatch = VELCreatePolyHatchOper2D(&iShared, nullptr, nullptr, nullptr);
  VELPolyHatchGenericPattern2D pattern;
  pattern.AddHatchSubPattern(0.3, {0, 0}, {0.0, 0.1}, {});
  EXPECT_EQ(hatch->Run(pattern, 0.0, 1.0), S_OK);
  rpl::SharedPtr<VELPolyHatchResult2D> result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(hatch->GetResult());
  hatch->Release();
  for (const VELPolyHatchDash2D& d : result->GetDashes()) outcome.m_DashEnds.insert(outcome.m_DashEnds.end(), {d.m_Start, d.m_End});
  return outcome;
}

TEST(PolyTriangulateConcurrency, EightThreadsGiveSerialResults) {
  VELPolyPolygon2D shared;
  BuildPerforatedSquare(shared);
  const Outcome serial = Work(shared);
  ASSERT_FALSE(serial.m_Triangles.empty());
  ASSERT_FALSE(serial.m_DashEnds.empty());
  std::vector<Outcome> outcomes(8);
  std::vector<std::thread> threads;
  // Each thread reads the shared polygon (const) and writes only outcomes[i].
  for (std::size_t i = 0; i < outcomes.size(); ++i) threads.emplace_back([&, i] { outcomes[i] = Work(shared); });
  for (std::thread& t : threads) t.join();
  for (const Outcome& o : outcomes) {
    EXPECT_EQ(o.m_Triangles, serial.m_Triangles);
    EXPECT_EQ(o.m_NbCalls, serial.m_NbCalls);
    EXPECT_EQ(o.m_DashEnds, serial.m_DashEnds);
  }
}

}  // namespace
