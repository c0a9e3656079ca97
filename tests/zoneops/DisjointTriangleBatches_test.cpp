// Batches of triangles whose projections neither overlap nor touch: every triangle in exactly
// one batch, no two of a batch meeting (CGAL's exact do_intersect as the oracle).
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <gtest/gtest.h>

#include <random>

#include "VELTORDisjointTriangleBatches.h"

TEST(DisjointTriangleBatches, PartitionIntoBatchesOfTrianglesThatNeverMeet) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 20; ++round) {
    // A grid of touching triangles plus random ones on top: shared edges, shared vertices, overlaps.
    std::vector<std::array<VELMathPoint2D, 3>> triangles;
    const int n = 2 + round % 5;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        triangles.push_back({{{double(i), double(j)}, {i + 1.0, double(j)}, {i + 1.0, j + 1.0}}});
        triangles.push_back({{{double(i), double(j)}, {i + 1.0, j + 1.0}, {double(i), j + 1.0}}});
      }
    for (int k = 0; k < 10; ++k) {
      const double x = n * unit(rng), y = n * unit(rng);
      triangles.push_back({{{x, y}, {x + unit(rng), y}, {x, y + unit(rng)}}});
    }
    VELMathBox2D box;
    for (const auto& t : triangles)
      for (const auto& p : t) box.AddInside(p);
    const auto batches = BuildDisjointTriangleBatches(triangles, box);
    std::vector<int> seen(triangles.size(), 0);
    for (const auto& batch : batches) {
      ASSERT_FALSE(batch.empty());
      ASSERT_TRUE(std::is_sorted(batch.begin(), batch.end()));
      for (std::size_t a = 0; a < batch.size(); ++a) {
        ++seen[batch[a]];
        const auto& p = triangles[batch[a]];
        const Kernel::Triangle_2 ta({p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y});
        for (std::size_t b = a + 1; b < batch.size(); ++b) {
          const auto& q = triangles[batch[b]];
          const Kernel::Triangle_2 tb({q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y});
          ASSERT_FALSE(CGAL::do_intersect(ta, tb)) << "round " << round << ": " << batch[a] << " meets " << batch[b];
        }
      }
    }
    for (std::size_t t = 0; t < triangles.size(); ++t) ASSERT_EQ(seen[t], 1) << "triangle " << t;
  }
}
