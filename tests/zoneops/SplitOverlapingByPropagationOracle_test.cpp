// The split by propagation on random folded sheets, held to its invariants by an exact oracle:
// the groups partition the triangles, no group holds two triangles whose xy projections overlap
// (CGAL's exact triangle intersection), and a filter ratio only drops whole groups.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "VELTORSplitOverlapingByPropagationOper.h"
#include "body/VELPolyBodyArea.h"
#include "fixtures/MeshFixtures.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;

// Whether two triangles' xy projections share a region of positive area.
bool DoProjectionsOverlap(const std::array<VELMathPoint, 3>& iA, const std::array<VELMathPoint, 3>& iB) {
  const Kernel::Triangle_2 a({iA[0].x, iA[0].y}, {iA[1].x, iA[1].y}, {iA[2].x, iA[2].y});
  const Kernel::Triangle_2 b({iB[0].x, iB[0].y}, {iB[1].x, iB[1].y}, {iB[2].x, iB[2].y});
  if (a.is_degenerate() || b.is_degenerate()) return false;
  const auto result = CGAL::intersection(a, b);
  if (!result) return false;
  if (const auto* t = boost::get<Kernel::Triangle_2>(&*result)) return !t->is_degenerate();
  return boost::get<std::vector<Kernel::Point_2>>(&*result) != nullptr;
}

// A sheet of nu x nv jittered cells over (u, v) in [0, 1]^2, folded in u at one or two places
// (x runs back and forth), rising in z along u so that every layer lies over the one before, and
// turned by a random angle about z.
rpl::SharedPtr<VELPolyMeshImpl> RandomFoldedSheet(std::mt19937& ioRng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int nu = 6 + static_cast<int>(ioRng() % 8), nv = 2 + static_cast<int>(ioRng() % 3);
  const int folds = 1 + static_cast<int>(ioRng() % 2);
  const double fold1 = 0.3 + 0.3 * unit(ioRng), fold2 = fold1 + 0.2 + 0.2 * unit(ioRng);
  const double angle = 6.283185307179586 * unit(ioRng);
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<VELMathPoint> points;
  for (int j = 0; j <= nv; ++j) {
    for (int i = 0; i <= nu; ++i) {
      const double u = (i + (i > 0 && i < nu ? 0.3 * (unit(ioRng) - 0.5) : 0.0)) / nu;
      const double v = (j + (j > 0 && j < nv ? 0.3 * (unit(ioRng) - 0.5) : 0.0)) / nv;
      double x = u;
      if (u > fold1) x = 2 * fold1 - u;
      if (folds == 2 && u > fold2) x = 2 * fold1 - 2 * fold2 + u;
      const double z = 0.4 * u + 0.01 * unit(ioRng);
      points.emplace_back(c * x - s * v, s * x + c * v, z);
    }
  }
  std::vector<std::array<int, 3>> triangles;
  auto id = [nu](int i, int j) { return j * (nu + 1) + i + 1; };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return vel::fixtures::MeshFrom(points, triangles);
}

std::array<VELMathPoint, 3> TrianglePoints(const VELIPolySurface& iMesh, int iTriangle) {
  std::array<int, 3> ids{};
  iMesh.GetTriangle(iTriangle, ids);
  std::array<VELMathPoint, 3> points;
  for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(ids[k], points[k]);
  return points;
}

}  // namespace

TEST(SplitOverlapingByPropagationOracle, RandomFoldedSheetsSplitIntoOverlapFreeGroupsThatPartitionTheTriangles) {
  constexpr unsigned kSeed = 1702;
  std::mt19937 rng(kSeed);
  VELRPLOutputCapture capture;  // the area lines
  int folded = 0;
  for (int round = 0; round < 60; ++round) {
    auto mesh = RandomFoldedSheet(rng);
    VELTORSplitOverlapingByPropagationOper oper;
    const auto groups = oper.Run(*mesh, true);
    std::set<int> seen;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      std::vector<int> ids;
      groups[g]->GetTriangleIds(ids);
      ASSERT_FALSE(ids.empty()) << "seed " << kSeed << " round " << round;
      for (int t : ids) ASSERT_TRUE(seen.insert(t).second) << "triangle " << t << " twice, round " << round;
      for (std::size_t a = 0; a < ids.size(); ++a)
        for (std::size_t b = a + 1; b < ids.size(); ++b)
          ASSERT_FALSE(DoProjectionsOverlap(TrianglePoints(*mesh, ids[a]), TrianglePoints(*mesh, ids[b])))
              << "seed " << kSeed << " round " << round << " group " << g << " triangles " << ids[a] << ", " << ids[b];
    }
    std::vector<int> all;
    mesh->GetTriangleIds(all);
    ASSERT_EQ(seen, std::set<int>(all.begin(), all.end())) << "round " << round;
    // Vacuity guard: the oracle sees overlaps in the whole sheet.
    bool overlaps = false;
    for (std::size_t a = 0; a < all.size() && !overlaps; ++a)
      for (std::size_t b = a + 1; b < all.size() && !overlaps; ++b)
        overlaps = DoProjectionsOverlap(TrianglePoints(*mesh, all[a]), TrianglePoints(*mesh, all[b]));
    if (overlaps) ++folded;

    // A filter ratio drops exactly the groups below it, keeping the others in order.
    const double total = VELPolyBodyArea::ComputeSurfaceArea(*mesh);
    const double ratio = 0.3;
    std::vector<std::vector<int>> expected;
    for (const auto& g : groups) {
      if (VELPolyBodyArea::ComputeSurfaceArea(*g) / total < ratio) continue;
      expected.emplace_back();
      g->GetTriangleIds(expected.back());
    }
    oper.SetFilterAreaRatio(ratio);
    const auto filtered = oper.Run(*mesh, true);
    std::vector<std::vector<int>> got;
    for (const auto& g : filtered) {
      got.emplace_back();
      g->GetTriangleIds(got.back());
    }
    EXPECT_EQ(got, expected) << "round " << round;
  }
  EXPECT_GT(folded, 30);  // most sheets really overlap themselves
}
