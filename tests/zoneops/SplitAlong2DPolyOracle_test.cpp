// The split along a 2D polygon on random meshes and zones, against an exact oracle: CGAL polygon
// sets give area(triangle ∩ zone) for every candidate triangle; the result's projected area must
// be their sum within what the weld and the sliver removal may take, every result vertex must lie
// on its source triangle's plane, and the input mesh must be unchanged.
#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_set_2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SplitAlong2DPolyTestSupport.h"
#include "VELTORSplitAlong2DPoly.h"
#include "fixtures/CgalPolygonSetArea.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Kernel>;
using PolygonSet = CGAL::Polygon_set_2<Kernel>;

// A jittered n x n grid over [0, n]^2 with random heights.
rpl::SharedPtr<VELPolyMeshImpl> RandomSheet(std::mt19937& ioRng, int iCells) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<VELMathPoint> points;
  for (int j = 0; j <= iCells; ++j)
    for (int i = 0; i <= iCells; ++i) {
      const bool inner = i > 0 && j > 0 && i < iCells && j < iCells;
      points.emplace_back(i + (inner ? 0.4 * (unit(ioRng) - 0.5) : 0.0), j + (inner ? 0.4 * (unit(ioRng) - 0.5) : 0.0),
                          2.0 * unit(ioRng));
    }
  std::vector<std::array<int, 3>> triangles;
  auto id = [iCells](int i, int j) { return j * (iCells + 1) + i + 1; };
  for (int j = 0; j < iCells; ++j)
    for (int i = 0; i < iCells; ++i) {
      triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return vel::fixtures::MeshFrom(points, triangles);
}

// A star-shaped zone loop around a centre (counter-clockwise, simple).
std::vector<VELMathPoint2D> RandomStar(std::mt19937& ioRng, double iCx, double iCy, double iRadius) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = 3 + static_cast<int>(ioRng() % 12);
  std::vector<VELMathPoint2D> loop;
  for (int k = 0; k < n; ++k) {
    const double a = 6.283185307179586 * (k + 0.8 * unit(ioRng)) / n;
    const double r = iRadius * (0.3 + 0.7 * unit(ioRng));
    loop.emplace_back(iCx + r * std::cos(a), iCy + r * std::sin(a));
  }
  return loop;
}

Polygon ToCgal(const std::vector<VELMathPoint2D>& iLoop) {
  Polygon p;
  for (const auto& v : iLoop) p.push_back(Kernel::Point_2(v.x, v.y));
  return p;
}

double PlaneResidual(const std::array<VELMathPoint, 3>& iTriangle, const VELMathPoint& iPoint) {
  VELMathVector n = (iTriangle[1] - iTriangle[0]) ^ (iTriangle[2] - iTriangle[0]);
  n.Normalize();
  return std::fabs(n * (iPoint - iTriangle[0]));
}

}  // namespace

TEST(SplitAlong2DPolyOracle, RandomMeshesAndZonesMatchTheExactClippedArea) {
  constexpr unsigned kSeed = 4242;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  VELRPLOutputCapture capture;
  int nonEmpty = 0;
  for (int round = 0; round < 25; ++round) {
    const int cells = 3 + static_cast<int>(rng() % 6);
    auto mesh = RandomSheet(rng, cells);
    // One or two zone faces, apart from each other (left and right halves), partly off the mesh.
    std::vector<std::vector<VELMathPoint2D>> loops;
    loops.push_back(RandomStar(rng, cells * 0.25, cells * unit(rng), cells * 0.3));
    if (rng() % 2) loops.push_back(RandomStar(rng, cells * 0.8, cells * unit(rng), cells * 0.15));
    VELPolyPolygon2D zone;
    vel::zoneops::testing::AddZoneFaces(zone, loops);
    PolygonSet zoneSet;
    double zonePerimeter = 0;
    for (const auto& l : loops) {
      zoneSet.join(ToCgal(l));
      for (std::size_t k = 0; k < l.size(); ++k)
        zonePerimeter += std::hypot(l[(k + 1) % l.size()].x - l[k].x, l[(k + 1) % l.size()].y - l[k].y);
    }
    // The oracle: the sum over the mesh's triangles of area(triangle ∩ zone), exactly.
    double expected = 0, meshPerimeter = 0;
    std::vector<std::array<VELMathPoint, 3>> sources;
    HRESULT hr;
    for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*mesh, hr)) {
      sources.push_back(t.m_Positions);
      PolygonSet piece(zoneSet);
      piece.intersection(ToCgal({{t.m_Positions[0].x, t.m_Positions[0].y},
                                 {t.m_Positions[1].x, t.m_Positions[1].y},
                                 {t.m_Positions[2].x, t.m_Positions[2].y}}));
      expected += vel::fixtures::CgalPolygonSetArea(piece);
      for (int k = 0; k < 3; ++k) meshPerimeter += t.m_Positions[k].DistanceTo(t.m_Positions[(k + 1) % 3]);
    }
    std::vector<VELMathPoint> before;
    for (const auto& v : VELIPolyMeshVertexRange(*mesh)) before.push_back(v.m_Position);

    auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
    ASSERT_TRUE(result);
    // The weld moves vertices by at most 1e-4 and each removed sliver is under 1e-4 high along
    // an edge of the cut: the area they may take is bounded by 1e-4 times the lengths involved.
    const double tolerance = 2e-4 * (zonePerimeter + meshPerimeter);
    EXPECT_NEAR(vel::zoneops::testing::ProjectedArea(*result), expected, tolerance)
        << "seed " << kSeed << " round " << round;
    if (expected > 0.1) ++nonEmpty;
    // Every result vertex lies on the plane of a source triangle under it (welded points of a
    // common edge lie on both), within 1e-9 of the heights' range [0, 2].
    constexpr double kResidual = 1e-9 * 2.0;
    for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr)) {
      const double cx = (t.m_Positions[0].x + t.m_Positions[1].x + t.m_Positions[2].x) / 3;
      const double cy = (t.m_Positions[0].y + t.m_Positions[1].y + t.m_Positions[2].y) / 3;
      const std::array<VELMathPoint, 3>* source = nullptr;
      for (const auto& q : sources) {
        auto side = [&](int a, int b) { return (q[b].x - q[a].x) * (cy - q[a].y) - (q[b].y - q[a].y) * (cx - q[a].x); };
        if (side(0, 1) >= 0 && side(1, 2) >= 0 && side(2, 0) >= 0) {
          source = &q;
          break;
        }
      }
      ASSERT_NE(source, nullptr) << "round " << round << " triangle " << t.m_Index;
      for (const auto& p : t.m_Positions)
        EXPECT_LT(PlaneResidual(*source, p), kResidual) << "round " << round << " triangle " << t.m_Index;
    }
    std::vector<VELMathPoint> after;
    for (const auto& v : VELIPolyMeshVertexRange(*mesh)) after.push_back(v.m_Position);
    EXPECT_EQ(before, after) << "the input mesh changed, round " << round;
    EXPECT_EQ(mesh->GetNbTriangles(), 2 * cells * cells);
  }
  EXPECT_GT(nonEmpty, 15);
}
