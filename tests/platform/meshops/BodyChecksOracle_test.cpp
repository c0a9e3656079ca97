// The self-intersector against independent oracles on seeded random inputs: every pair of a
// triangle soup tested by brute force, and CGAL's own self_intersections on folded grids.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <set>

#include "BodyCheckFixtures.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodySelfIntersector.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
using Pair = std::pair<int, int>;

constexpr unsigned kSeed = 20261226;

/// The pairs as sorted (triangle id, triangle id) of a one-face body.
std::set<Pair> LibraryPairs(const VELPolyBody& iBody) {
  VELPolyBodySelfIntersector intersector;
  EXPECT_GE(intersector.Check(iBody), 0);
  std::set<Pair> pairs;
  for (const auto& pair : intersector.GetIntersectingPairs())
    pairs.insert({std::min(pair[0].m_Triangle, pair[1].m_Triangle), std::max(pair[0].m_Triangle, pair[1].m_Triangle)});
  EXPECT_EQ(pairs.size(), intersector.GetIntersectingPairs().size()) << "every pair is listed once";
  return pairs;
}

TEST(SelfIntersectorOracle, SoupOfSeparateTrianglesMatchesBruteForce) {
  // Triangles with their own vertices: every pair is a plain triangle-triangle test, so the
  // candidate search must find exactly the pairs an all-pairs loop finds.
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> coordinate(0.0, 10.0), offset(-1.5, 1.5);
  for (int round = 0; round < 10; ++round) {
    std::vector<VELMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    for (int t = 0; t < 300; ++t) {
      const VELMathPoint c{coordinate(rng), coordinate(rng), coordinate(rng)};
      for (int k = 0; k < 3; ++k) points.push_back({c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)});
      triangles.push_back({3 * t + 1, 3 * t + 2, 3 * t + 3});
    }
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom(points, triangles);
    std::set<Pair> expected;
    std::vector<Kernel::Triangle_3> cgal;
    for (const auto& t : triangles) {
      const VELMathPoint &a = points[t[0] - 1], &b = points[t[1] - 1], &c = points[t[2] - 1];
      cgal.emplace_back(Kernel::Point_3(a.x, a.y, a.z), Kernel::Point_3(b.x, b.y, b.z), Kernel::Point_3(c.x, c.y, c.z));
    }
    for (std::size_t i = 0; i < cgal.size(); ++i)
      for (std::size_t j = i + 1; j < cgal.size(); ++j)
        if (CGAL::do_intersect(cgal[i], cgal[j])) expected.insert({static_cast<int>(i) + 1, static_cast<int>(j) + 1});
    ASSERT_FALSE(expected.empty()) << "the workload must hold intersections (seed " << kSeed << ")";
    EXPECT_EQ(LibraryPairs(*vel::fixtures::BodyOf(*mesh)), expected) << "seed " << kSeed << " round " << round;
  }
}

TEST(SelfIntersectorOracle, FoldedGridsMatchCgalSelfIntersections) {
  // A 12 x 12 grid whose vertices move by up to 0.7 cell in every direction: folds, shared
  // vertices and shared edges, the adjacency rules CGAL applies to a halfedge mesh.
  std::mt19937 rng(kSeed + 1);
  std::uniform_real_distribution<double> shake(-0.7, 0.7);
  int withIntersections = 0;
  for (int round = 0; round < 20; ++round) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(12);
    for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
      VELMathPoint p;
      mesh->GetVertexPosition(v, p);
      mesh->SetVertexPosition(v, {p.x + shake(rng), p.y + shake(rng), p.z + 0.2 * shake(rng)});
    }
    SurfaceMesh surface;
    std::vector<SurfaceMesh::Vertex_index> vertices(static_cast<std::size_t>(mesh->GetMaxVertexIndex()) + 1);
    for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
      VELMathPoint p;
      mesh->GetVertexPosition(v, p);
      vertices[v] = surface.add_vertex(Kernel::Point_3(p.x, p.y, p.z));
    }
    std::vector<int> triangleOfFace;
    for (int t = mesh->GetNextTriangle(0); t != 0; t = mesh->GetNextTriangle(t)) {
      std::array<int, 3> c{};
      mesh->GetTriangle(t, c);
      surface.add_face(vertices[c[0]], vertices[c[1]], vertices[c[2]]);
      triangleOfFace.push_back(t);
    }
    std::vector<std::pair<SurfaceMesh::Face_index, SurfaceMesh::Face_index>> faces;
    CGAL::Polygon_mesh_processing::self_intersections(surface, std::back_inserter(faces));
    std::set<Pair> expected;
    for (const auto& [f, g] : faces) {
      const int a = triangleOfFace[f.idx()], b = triangleOfFace[g.idx()];
      expected.insert({std::min(a, b), std::max(a, b)});
    }
    withIntersections += expected.empty() ? 0 : 1;
    EXPECT_EQ(LibraryPairs(*vel::fixtures::BodyOf(*mesh)), expected) << "seed " << kSeed + 1 << " round " << round;
  }
  EXPECT_GT(withIntersections, 0) << "the folds must produce intersections";
}

TEST(SelfIntersectorOracle, LongSoupsSearchedInBandsMatchASweep) {
  // Soups long along x, so that the boxes sorted by low x fall into several bands (one thread
  // below eight bands, all threads above), with a few triangles running along the whole length:
  // their boxes reach into every later band, and a pair must be found once, by the band of the
  // box that comes first. The oracle is a plain sweep over the boxes sorted by low x.
  struct SoupCase {
    const char* m_Name;
    int m_NbSmall;
    int m_NbLong;
  };
  const SoupCase cases[] = {{"five bands on one thread", 20000, 12}, {"ten bands on all threads", 40000, 12}};
  std::mt19937 rng(kSeed + 2);
  for (const SoupCase& soup : cases) {
    const double length = soup.m_NbSmall / 100.0;
    std::uniform_real_distribution<double> along(0.0, length), across(0.0, 10.0), offset(-1.5, 1.5);
    std::vector<VELMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    for (int t = 0; t < soup.m_NbSmall + soup.m_NbLong; ++t) {
      const bool isLong = t % (soup.m_NbSmall / soup.m_NbLong + 1) == 0;
      const VELMathPoint c{isLong ? 0.0 : along(rng), across(rng), across(rng)};
      points.push_back({c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)});
      points.push_back({c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)});
      points.push_back({(isLong ? length : c.x) + offset(rng), c.y + offset(rng), c.z + offset(rng)});
      const int first = static_cast<int>(points.size()) - 2;
      triangles.push_back({first, first + 1, first + 2});
    }
    std::vector<Kernel::Triangle_3> cgal;
    std::vector<CGAL::Bbox_3> boxes;
    for (const auto& t : triangles) {
      const VELMathPoint &a = points[t[0] - 1], &b = points[t[1] - 1], &c = points[t[2] - 1];
      cgal.emplace_back(Kernel::Point_3(a.x, a.y, a.z), Kernel::Point_3(b.x, b.y, b.z), Kernel::Point_3(c.x, c.y, c.z));
      boxes.push_back(cgal.back().bbox());
    }
    std::vector<std::size_t> order(cgal.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return boxes[i].xmin() < boxes[j].xmin(); });
    std::set<Pair> expected;
    for (std::size_t a = 0; a < order.size(); ++a)
      for (std::size_t b = a + 1; b < order.size() && boxes[order[b]].xmin() <= boxes[order[a]].xmax(); ++b) {
        const std::size_t i = order[a], j = order[b];
        if (CGAL::do_overlap(boxes[i], boxes[j]) && CGAL::do_intersect(cgal[i], cgal[j]))
          expected.insert({static_cast<int>(std::min(i, j)) + 1, static_cast<int>(std::max(i, j)) + 1});
      }
    std::size_t withLong = 0;
    for (const Pair& pair : expected) withLong += boxes[pair.first - 1].xmax() - boxes[pair.first - 1].xmin() > 3 ? 1 : 0;
    ASSERT_GT(withLong, 0u) << soup.m_Name << ": the long triangles must meet others (seed " << kSeed + 2 << ")";
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom(points, triangles);
    EXPECT_EQ(LibraryPairs(*vel::fixtures::BodyOf(*mesh)), expected) << soup.m_Name << ", seed " << kSeed + 2;
  }
}

}  // namespace
