// Eight threads offsetting one shared polygon at once, each with its own operator and observer,
// give the serial results.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "offset2d/VELPolyOffsetOper2D.h"
#include "offset2d/VELPolyWireOffsetOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace {

/// Counts what it hears: each thread has its own.
class CountingObserver : public VELPolyOffsetObserver2D {
public:
  HRESULT ReactToAddVertex(VELPolyVertex2D*) override { ++m_NbEvents; return S_OK; }
  HRESULT ReactToOffsetVertexToVertices(VELPolyVertex2D*, const std::vector<VELPolyVertex2D*>&) override {
    ++m_NbEvents;
    return S_OK;
  }
  int m_NbEvents = 0;
};

/// A comb: a base with teeth, and a wire along it; offsets of it merge and split regions.
std::unique_ptr<VELPolyPolygon2D> BuildComb() {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  polygon->SetOrientation(1);
  std::vector<VELMathPoint2D> points{{0, 0}, {20, 0}, {20, 5}};
  // Teeth go in from right to left so that the outline carries on from (20, 5). For k = 9, x is 18
  // and the tooth spans 18.5 to 19.5; the next spans 16.5 to 17.5. Teeth and gaps are both 1 wide,
  // so offsets beyond 0.5 in size can make neighbouring sides meet.
  for (int k = 9; k >= 0; --k) {
    const double x = 2.0 * k;
    points.insert(points.end(), {{x + 1.5, 5}, {x + 1.5, 9}, {x + 0.5, 9}, {x + 0.5, 5}});
  }
  points.push_back({0, 5});
  vel::testing::AddFaceWithLoops(*polygon, {points});
  VELPolyWire2D* wire = nullptr;
  polygon->AddWire(vel::testing::AddVertices(*polygon, {{0, -3}, {10, -2}, {20, -3}}), wire);
  return polygon;
}

// All that one run yields, for comparison. The code starts as E_FAIL, so a slot that no thread
// filled cannot pass for a success.
struct Outcome {
  std::vector<VELMathPoint2D> m_Positions;
  std::vector<int> m_Origins;
  int m_NbEvents = 0;
  HRESULT m_Code = E_FAIL;
};

// Both operators and the observer are locals, so concurrent calls share only iPolygon.
Outcome Offset(const VELPolyPolygon2D& iPolygon, double iDistance) {
  Outcome outcome;
  CountingObserver observer;
  VELPolyOffsetOper2D oper(iPolygon);
  oper.SetObserver(&observer);
  VELPolyPolygon2D* result = nullptr;
  outcome.m_Code = oper.Run(iDistance, 0.01, result);
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  if (result) {
    VELPolyVertexIter2D it(*result);
    for (VELPolyVertex2D* v = it.Current(); v; v = it.Next()) {
      outcome.m_Positions.push_back(Poly::Position(v));
      const VELPolyVertex2D* origin = oper.GetOriginVertex(v);
      // Kept as an index, with -1 when the operator knows no origin.
      outcome.m_Origins.push_back(origin ? Poly::GetIndex(origin) : -1);
    }
  }
  VELPolyPolygon2D* wires = nullptr;
  // A failed wire run overrides the code of the face run, so S_OK means that both succeeded.
  if (VELPolyWireOffsetOper2D(iPolygon).Run(1, iDistance, 0.01, wires) != S_OK) outcome.m_Code = E_FAIL;
  std::unique_ptr<VELPolyPolygon2D> ownedWires(wires);
  if (wires) {
    VELPolyVertexIter2D it(*wires);
    // Wire vertices follow the face vertices in the same list but add no origin, so m_Positions
    // can be longer than m_Origins.
    for (VELPolyVertex2D* v = it.Current(); v; v = it.Next()) outcome.m_Positions.push_back(Poly::Position(v));
  }
  outcome.m_NbEvents = observer.m_NbEvents;
  return outcome;
}

TEST(PolyOffsetConcurrency, EightThreadsOnOneSharedPolygonGiveSerialResults) {
  const std::unique_ptr<VELPolyPolygon2D> polygon = BuildComb();
  const std::vector<double> distances{-0.4, -0.2, 0.3, 0.6, 1.0, 2.0, -1.5, 0.05};
  std::vector<Outcome> serial;
  for (double d : distances) serial.push_back(Offset(*polygon, d));

  // Sized before the threads start: growing the vector later would move elements that other
  // threads are writing.
  std::vector<Outcome> parallel(distances.size());
  std::vector<std::thread> threads;
  // Each thread reads the shared polygon (const) and writes only parallel[i].
  for (std::size_t i = 0; i < distances.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the rest outlives the
    // threads thanks to the joins below.
    threads.emplace_back([&, i] {
      for (int repeat = 0; repeat < 3; ++repeat) parallel[i] = Offset(*polygon, distances[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < distances.size(); ++i) {
    EXPECT_EQ(parallel[i].m_Code, S_OK);
    // Two empty results would compare equal and prove nothing.
    EXPECT_GT(parallel[i].m_Positions.size(), 0u) << "distance " << distances[i];
    // Vectors compare element by element, so the order of the vertices must match too.
    EXPECT_EQ(parallel[i].m_Positions, serial[i].m_Positions) << "distance " << distances[i];
    EXPECT_EQ(parallel[i].m_Origins, serial[i].m_Origins) << "distance " << distances[i];
    EXPECT_EQ(parallel[i].m_NbEvents, serial[i].m_NbEvents) << "distance " << distances[i];
  }
}

}  // namespace
