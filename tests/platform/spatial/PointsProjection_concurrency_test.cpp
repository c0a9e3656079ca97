// Eight threads querying one projector get the serial answers.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "fixtures/MeshFixtures.h"
#include "spatial/VELBRENPointsProjectionAlongCanonicalDirOpe.h"

namespace {

// The serial answers are taken first from the same projector and serve as the reference. Agreement
// of all eight threads with them shows that concurrent calls do not disturb each other's hits.
TEST(PointsProjectionConcurrency, EightThreadsShareOneProjector) {
  // A grid of 40 x 40 cells, with a copy lifted by 1 above it: two sheets everywhere.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(40);
  // Read before any vertex is added. The lifted copy of vertex v is taken to be v + base, which
  // holds only while the vertex numbers run from 1 without gaps and new ones follow on in order.
  const int base = mesh->GetMaxVertexIndex();
  std::vector<int> vertices;
  mesh->GetVertexIds(vertices);
  for (int v : vertices) {
    VELMathPoint p;
    mesh->GetVertexPosition(v, p);
    int id = 0;
    mesh->AddVertex({p.x, p.y, p.z + 1.0}, id);
  }
  // The numbers are listed before the loop, which adds triangles to the same mesh and would
  // otherwise meet its own copies.
  std::vector<int> triangles;
  mesh->GetTriangleIds(triangles);
  for (int t : triangles) {
    int c[3];
    mesh->GetTriangle(t, c);
    int id = 0;
    mesh->AddTriangle(c[0] + base, c[1] + base, c[2] + base, id);
  }
  auto projector = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(mesh.Get(), 2, 1);
  ASSERT_TRUE(projector);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-0.5, 40.5);
  std::vector<VELMathPoint2D> points;
  for (int i = 0; i < 4000; ++i) points.push_back({coordinate(rng), coordinate(rng)});
  // Whole coordinates fall on grid corners, where several triangles meet: i = 57 gives (16, 11).
  for (int i = 0; i < 200; ++i) points.push_back({static_cast<double>(i % 41), static_cast<double>(i / 5 % 41)});
  std::vector<std::vector<VELBRENProjectionHit>> serial(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) projector->Project(points[i], serial[i], 0.01, true);
  // All slots exist before the threads start, so each thread writes only to its own row and no
  // vector is resized under another.
  std::vector<std::vector<std::vector<VELBRENProjectionHit>>> results(8, std::vector<std::vector<VELBRENProjectionHit>>(points.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < points.size(); ++i) projector->Project(points[i], results[t][i], 0.01, true);
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], serial) << "thread " << t;
  int inside = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].x > 0.02 && points[i].x < 39.98 && points[i].y > 0.02 && points[i].y < 39.98) {
      // The 0.02 inset is wider than the 0.01 tolerance, so border effects stay out and both
      // sheets must answer.
      ++inside;
      EXPECT_EQ(serial[i].size(), 2u) << points[i].x << ", " << points[i].y;
    }
  EXPECT_GT(inside, 3000);
}

}  // namespace
