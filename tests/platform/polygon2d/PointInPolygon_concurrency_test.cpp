// Eight threads query one point-in-polygon operator, one segment intersector and one polygon at
// once, without a lock; every thread must see the serial answers.
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "exact/VELPolySegmentIntersector2D.h"
#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::testing;

namespace {

constexpr int kThreads = 8;
constexpr int kGrid = 48;  // query points per side, on and between the polygon's coordinates

struct Answers {
  std::vector<int> Locations;
  std::vector<int> Crossings;
  std::vector<VELMathPoint2D> Points;
  double Area = 0.0;
  int VerticesWalked = 0;
  bool operator==(const Answers&) const = default;
};

Answers Query(const VELPolyPointInPolygonOper2D& iLocator, const VELPolySegmentIntersector2D& iIntersector,
              const VELPolyPolygon2D& iPolygon, const VELPolyFace2D* iFace) {
  Answers answers;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      // Steps of 1/4 over [-1, 11): many points land on bars and vertices.
      const VELMathPoint2D p(-1.0 + i * 0.25, -1.0 + j * 0.25);
      answers.Locations.push_back(iLocator.IsInsidePolygon(p, iPolygon, iFace));
      answers.Locations.push_back(iLocator.IsInsidePolygon(p, iPolygon));
      VELMathPoint2D meet(0, 0);
      answers.Crossings.push_back(iIntersector.Intersect({0, 0}, p, {10, 0}, {0, 10}, meet));
      answers.Points.push_back(meet);
    }
  }
  answers.Area = Poly::GetArea(iPolygon);
  VELPolyVertexIter2D vertices(iPolygon);
  for (const VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) ++answers.VerticesWalked;
  return answers;
}

TEST(PointInPolygonConcurrency, EightThreadsQueryOneOperatorWithoutALock) {
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = AddSquareAnnulus(polygon);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(AddFaceWithLoops(polygon, {{{10, 0}, {12, 5}, {10, 10}}}), nullptr);
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  const VELPolyPointInPolygonOper2D locator(arithmetic);
  const VELPolySegmentIntersector2D intersector(arithmetic);

  const Answers serial = Query(locator, intersector, polygon, face);
  std::vector<Answers> parallel(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  // Each thread reads the shared operator, intersector and polygon (all const) and writes only
  // parallel[t].
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 4; ++round) parallel[t] = Query(locator, intersector, polygon, face);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(parallel[t] == serial) << "thread " << t;
  // Vacuity guard: the grid exercises the three answers.
  int seen[3] = {0, 0, 0};
  for (int location : serial.Locations) ++seen[location + 1];
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

}  // namespace
