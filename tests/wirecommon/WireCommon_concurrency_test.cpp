// Eight threads run the height-keeping operators and the ruled surface on distinct polygons, and
// on copies sharing one polygon, with the same results as one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Polygon2D3DOper.h"
#include "VELTORNurbsTool.h"

namespace {

constexpr int kNbThreads = 8;

// A digest of a polygon with heights: counts, area and the sum of its heights.
struct Digest {
  int m_Vertices = 0;
  int m_Faces = 0;
  double m_Area = 0.0;
  double m_Heights = 0.0;
  bool operator==(const Digest&) const = default;
};

Digest DigestOf(Polygon2D3D& ioPolygon) {
  Digest d;
  d.m_Vertices = ioPolygon._Polygon->GetNbVertices();
  d.m_Faces = ioPolygon._Polygon->GetNbFaces(1);
  d.m_Area = Poly::GetArea(*ioPolygon._Polygon);
  for (const auto& [index, p] : ioPolygon.ComputeMapVertex2DVELMathPoint()) d.m_Heights += p.z;
  return d;
}

// The polygon of task k: a square with a notch, at heights that depend on k.
Polygon2D3D TaskPolygon(int iTask) {
  const double s = 10.0 + iTask;
  const double z = iTask;
  std::vector<VELMathPoint> curve{{0, 0, z}, {s, 0, z + 1}, {s, s, z + 2}, {s / 2, s / 3, z + 3}, {0, s, z + 4}, {0, 0, z}};
  return Polygon2D3D(curve, true, nullptr);
}

// Every operator once; the digests in a fixed order.
std::vector<Digest> RunOperators(Polygon2D3D& ioPolygon) {
  std::vector<Digest> digests;
  Polygon2D3D grown = Polygon2D3DOper::DoOffset(ioPolygon, 0.7, nullptr);
  digests.push_back(DigestOf(grown));
  Polygon2D3D moved = Polygon2D3DOper::DoTranslate(ioPolygon, VELMathVector(3, 1, 2), nullptr);
  Polygon2D3D united = Polygon2D3DOper::DoBoolean(ioPolygon, moved, VELPolyBooleanOper2DBase::eBooleanUnion, nullptr, nullptr);
  digests.push_back(DigestOf(united));
  std::map<int, int> inside, outside;
  Polygon2D3D band = Polygon2D3DOper::DoRubban(ioPolygon, 0.5, 0.5, &inside, &outside);
  digests.push_back(DigestOf(band));
  std::map<int, int> meshMap;
  rpl::SharedPtr<VELIPolyMesh> mesh = Polygon2D3DOper::internal::make3D(band, meshMap, false);
  digests.push_back(Digest{mesh->GetNbVertices(), mesh->GetNbTriangles(), 0.0, 0.0});
  return digests;
}

}  // namespace

TEST(WireCommonConcurrency, DistinctPolygonsOnEightThreadsMatchOneThread) {
  std::vector<std::vector<Digest>> serial(kNbThreads), parallel(kNbThreads);
  for (int k = 0; k < kNbThreads; ++k) {
    Polygon2D3D p = TaskPolygon(k);
    serial[k] = RunOperators(p);
  }
  // Each thread builds its own polygon and writes only parallel[k].
  std::vector<std::thread> threads;
  for (int k = 0; k < kNbThreads; ++k)
    threads.emplace_back([k, &parallel] {
      Polygon2D3D p = TaskPolygon(k);
      parallel[k] = RunOperators(p);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(parallel, serial);
}

// Copies share the 2D polygon: eight threads read it at once through their own copies (each
// copy's heights are its own, so the reads that add heights do not collide).
TEST(WireCommonConcurrency, CopiesSharingOnePolygonReadAtOnce) {
  const Polygon2D3D shared = TaskPolygon(3);
  std::vector<Polygon2D3D> copies(kNbThreads, shared);
  for (Polygon2D3D& copy : copies) copy._MapZ.erase(copy._MapZ.begin());  // a read will add it back
  Polygon2D3D reference = shared;
  const std::vector<Digest> expected = RunOperators(reference);
  std::vector<std::vector<Digest>> results(kNbThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kNbThreads; ++k)
    threads.emplace_back([k, &copies, &results] {
      copies[k].To3DPoints();
      results[k] = RunOperators(copies[k]);
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kNbThreads; ++k) {
    EXPECT_EQ(copies[k]._Polygon, shared._Polygon);
    // The erased vertex reads 0 in the copies: only the height sums may differ.
    ASSERT_EQ(results[k].size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
      EXPECT_EQ(results[k][j].m_Vertices, expected[j].m_Vertices);
      EXPECT_EQ(results[k][j].m_Area, expected[j].m_Area);
    }
  }
}

TEST(WireCommonConcurrency, RuledSurfaceEvaluatedFromEightThreads) {
  VELTORNurbsTool::Row top, bottom;
  for (int i = 0; i < 50; ++i) {
    const double u = i / 2;  // pairs of equal u values
    top.first.emplace_back(u, 1.0);
    top.second.emplace_back(u, std::sin(i), 2.0);
    bottom.first.emplace_back(u, 0.0);
    bottom.second.emplace_back(u, std::sin(i), 0.0);
  }
  VELTORNurbsTool tool;
  tool.BuildRuledBiPar(top, bottom);
  const auto evaluate = [&tool](std::vector<VELMathPoint>& oPoints) {
    for (int j = 0; j < 1000; ++j) {
      VELMathVector normal;
      oPoints.push_back(tool.EvalPointAndNormal({j * 0.0245, (j % 7) / 7.0}, &normal));
    }
  };
  std::vector<VELMathPoint> serial;
  evaluate(serial);
  std::vector<std::vector<VELMathPoint>> results(kNbThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kNbThreads; ++k) threads.emplace_back([k, &results, &evaluate] { evaluate(results[k]); });
  for (std::thread& t : threads) t.join();
  for (const auto& points : results) EXPECT_EQ(points, serial);
}
