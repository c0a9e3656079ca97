// Independent Booleans on eight threads at once (one operator and one target per call, the
// options' arithmetic and partition shared read-only) give the same results as one after
// another: both backends, with and without observers on the result.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "BooleanOperTestSupport.h"
#include "boolean2d/VELPolyPolygonOverlay2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolySpatialPartition2D.h"

using namespace booltest;

namespace {

constexpr int kThreads = 8;
constexpr int kCasesPerThread = 12;

// What a run gives: the result's counts and area, and the positions of its vertices in order.
struct Fingerprint {
  int m_Faces = 0, m_Vertices = 0, m_Bars = 0, m_Events = 0;
  double m_Area = 0;
  std::vector<VELMathPoint2D> m_Positions;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint RunCase(unsigned iSeed, const VELPolyPolygonOverlayOptions2D& iOptions) {
  std::mt19937 random(iSeed);
  const int operations[] = {0, 3, 4, 5};
  const int operation = operations[iSeed % 4];
  const bool listen = (iSeed / 4) % 2 == 0;  // otherwise Booleans take the integer backend
  VELPolyPolygon2D target;
  EventRecorder events;
  if (listen) target.RegisterObserver(&events);
  VELPolyBooleanOper2D oper(iOptions);
  oper.Set(&target, 0);
  for (int operand = 0; operand < 2; ++operand)
    for (int i = 0; i < 4; ++i) FeedLoop(oper, operand, RandomShape(random, 16));
  Fingerprint print;
  if (FAILED(oper.Run(operation))) return print;
  if (listen) target.UnregisterObserver(&events);
  print.m_Faces = target.GetNbFaces(1);
  print.m_Vertices = target.GetNbVertices();
  print.m_Bars = target.GetNbBars();
  print.m_Events = events.m_Splits + events.m_BarMerges + events.m_VertexMerges + events.m_Removals;
  print.m_Area = Poly::GetArea(target);
  for (VELPolyVertexIter2D it(target); it.Current(); it.Next()) print.m_Positions.push_back(it.Current()->GetPosition());
  return print;
}

}  // namespace

TEST(BooleanOperConcurrency, EightThreadsGiveTheSerialResults) {
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  const VELPolySpatialPartition2D partition(VELMathBox2D(VELMathPoint2D(0, 0), VELMathPoint2D(16, 16)), 256, 0.0);
  const VELPolyPolygonOverlayOptions2D options(&arithmetic, &partition);
  std::vector<Fingerprint> serial(kThreads * kCasesPerThread), parallel(serial.size());
  for (size_t i = 0; i < serial.size(); ++i) serial[i] = RunCase(unsigned(i + 1), options);

  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread writes only its own slots of the pre-sized result list.
      for (int k = 0; k < kCasesPerThread; ++k) {
        const size_t i = size_t(k * kThreads + t);
        parallel[i] = RunCase(unsigned(i + 1), options);
      }
    });
  for (std::thread& thread : threads) thread.join();
  int nonEmpty = 0;
  for (size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(parallel[i], serial[i]) << "case " << i + 1;
    nonEmpty += serial[i].m_Faces > 0;
  }
  EXPECT_GT(nonEmpty, int(serial.size()) / 2);
}

TEST(BooleanOperConcurrency, OverlaysOfDifferentPolygonsRunAtOnce) {
  std::barrier start(kThreads);
  std::vector<int> cells(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      VELPolyPolygon2D faces;
      for (int i = 0; i <= t; ++i) {
        std::vector<VELPolyVertex2D*> v;
        for (const VELMathPoint2D& p : Square(i, 0, i + 1.5, 1)) {
          VELPolyVertex2D* made = nullptr;
          faces.AddVertex(p, made);
          v.push_back(made);
        }
        VELPolyFace2D* face = nullptr;
        faces.AddFace(v, face);
      }
      start.arrive_and_wait();
      VELPolyPolygonOverlay2D overlay(nullptr);
      if (SUCCEEDED(overlay.Run(faces))) cells[size_t(t)] = faces.GetNbFaces(1);
    });
  for (std::thread& thread : threads) thread.join();
  // t + 1 strips of width 1.5 one unit apart: 2t + 1 cells.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(cells[size_t(t)], 2 * t + 1) << "thread " << t;
}
