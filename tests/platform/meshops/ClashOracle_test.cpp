// The clash test against a brute-force oracle: every triangle pair of two wavy sheets measured
// with exact constructions (CGAL Epeck), on a ladder of gaps around the tolerance.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <cmath>

#include "SpatialMeshopsFixtures.h"
#include "meshops/VELPolyInterfClashOper.h"

namespace {

using namespace vel::meshopstests;
using Exact = CGAL::Exact_predicates_exact_constructions_kernel;

bool OracleInterferes(const VELIPolySurface& iA, const VELIPolySurface& iB, double iTolerance) {
  auto triangles = [](const VELIPolySurface& iMesh) {
    std::vector<Exact::Triangle_3> result;
    for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
      int v[3];
      iMesh.GetTriangle(t, v);
      Exact::Point_3 p[3];
      for (int k = 0; k < 3; ++k) {
        VELMathPoint q;
        iMesh.GetVertexPosition(v[k], q);
        p[k] = Exact::Point_3(q.x, q.y, q.z);
      }
      result.emplace_back(p[0], p[1], p[2]);
    }
    return result;
  };
  const Exact::FT bound = Exact::FT(iTolerance) * Exact::FT(iTolerance);
  const auto all = triangles(iA), others = triangles(iB);
  for (const auto& a : all)
    for (const auto& b : others) {
      // Pairs whose boxes lie more than twice the tolerance apart cannot interfere (the gap
      // between boxes bounds the distance from below); the others are measured exactly.
      const CGAL::Bbox_3 boxA = a.bbox(), boxB = b.bbox();
      bool far = false;
      for (int axis = 0; axis < 3; ++axis)
        far = far || boxA.min(axis) > boxB.max(axis) + 2 * iTolerance || boxB.min(axis) > boxA.max(axis) + 2 * iTolerance;
      if (!far && CGAL::squared_distance(a, b) <= bound) return true;
    }
  return false;
}

TEST(ClashOracle, WavySheetsAtGapsAroundTheTolerance) {
  const double tolerance = VELGetDefaultTolerance().GetLength();
  auto wave = [](double x, double y) { return 0.3 * std::sin(0.9 * x) * std::cos(0.6 * y); };
  int clashes = 0, apart = 0;
  for (double factor : {0.5, 0.95, 1.0, 1.02, 1.1, 1.3, 2.0, 6.0}) {
    SCOPED_TRACE(factor);
    const double lift = factor * tolerance;
    auto lower = MeshCells(6, [](int, int) { return true; }, wave);
    auto upper = MeshCells(6, [](int, int) { return true; }, [&](double x, double y) { return wave(x, y) + lift; });
    VELPolyBodyBVHTreeSet first(1), second(1);
    ASSERT_EQ(first.AddPolyBody(1, BodyOf(*lower).Get(), nullptr, 0), S_OK);
    ASSERT_EQ(second.AddPolyBody(2, BodyOf(*upper).Get(), nullptr, 0), S_OK);
    VELPolyInterfClashOper clash(VELGetDefaultTolerance());
    clash.SetStopAtFirstClash(true);
    clash.SetStopAtFirstInterference(true);
    clash.SetOperands(&first, &second);
    ASSERT_EQ(clash.Run(), S_OK);
    const bool expected = OracleInterferes(*lower, *upper, tolerance);
    EXPECT_EQ(clash.GetClashes()->Size() == 1, expected);
    (expected ? clashes : apart)++;
  }
  // Both answers occur on the ladder, or the test would prove nothing.
  EXPECT_GT(clashes, 0);
  EXPECT_GT(apart, 0);
}

}  // namespace
