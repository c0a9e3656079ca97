// The vertical points projector: one hit per sheet crossing, folds and stacks, the xy
// tolerance at a border, and refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/MeshFixtures.h"
#include "spatial/VELBRENPointsProjectionAlongCanonicalDirOpe.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using vel::fixtures::MeshFrom;

/// A sheet folded back over itself along the edge x = 2: the lower half at z = 0, the upper
/// half rising from the crease to z = 1 above x = 0.
rpl::SharedPtr<VELPolyMeshImpl> MeshFold() {
  // Corner numbers in the triangles start at 1. Both halves use vertices 2 and 3, so the crease is
  // welded; the upper half has height 1 - x / 2.
  return MeshFrom({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}},
                  {{1, 2, 3}, {1, 3, 4}, {2, 5, 6}, {2, 6, 3}});
}

/// Two unit squares, at z = 0 and z = 1.
rpl::SharedPtr<VELPolyMeshImpl> MeshStackedPlates() {
  // The plates share no vertex: the lower one uses 1 to 4, the upper one 5 to 8.
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                  {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}});
}

/// The unit square with its two triangles unwelded (six vertices).
rpl::SharedPtr<VELPolyMeshImpl> MeshUnweldedSquare() {
  // Vertices 1 and 4 coincide, as do 3 and 5, so the triangles touch along the diagonal by
  // position only. Merging hits by shared vertex numbers would not be enough here.
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {4, 5, 6}});
}

/// A sloped unit square z = x + 2y (so heights tell where a hit was taken).
rpl::SharedPtr<VELPolyMeshImpl> MeshSlope() {
  // All four corners satisfy the formula, so the two triangles lie in one plane and the choice of
  // diagonal does not affect a height.
  return MeshFrom({{0, 0, 0}, {1, 0, 1}, {1, 1, 3}, {0, 1, 2}}, {{1, 2, 3}, {1, 3, 4}});
}

struct Case {
  const char* m_Name;
  // A plain function pointer, so a mesh maker that needs an argument is wrapped in a lambda
  // without captures.
  rpl::SharedPtr<VELPolyMeshImpl> (*m_Mesh)();
  VELMathPoint2D m_Point;
  double m_Tolerance;
  std::vector<double> m_Heights;  ///< expected, one per sheet crossing
};

TEST(PointsProjection, GivesOneHitPerSheetCrossing) {
  // At x = 1 the fold gives 0 and 1 - 1 / 2 = 0.5. At x = 1.995 the upper half would be at 0.0025,
  // but the tolerance reaches the crease and one hit at 0 remains. On the slope, (1.005, 0.5) is
  // moved to the border point (1, 0.5), so the height is 1 + 2 * 0.5 = 2 and not the extrapolated
  // 2.005.
  const Case cases[] = {
      {"fold away from its crease", MeshFold, {1.0, 0.5}, 0.0, {0.0, 0.5}},
      {"fold on its crease", MeshFold, {2.0, 0.5}, 0.0, {0.0}},
      {"fold within the tolerance of its crease", MeshFold, {1.995, 0.5}, 0.01, {0.0}},
      {"shared diagonal edge", vel::fixtures::MeshSquare, {0.5, 0.5}, 0.0, {0.0}},
      {"shared corner of a grid", [] { return vel::fixtures::MeshGrid(2); }, {1.0, 1.0}, 0.0, {0.0}},
      {"shared corner within the tolerance", [] { return vel::fixtures::MeshGrid(2); }, {1.004, 0.997}, 0.01, {0.0}},
      {"unwelded shared edge", MeshUnweldedSquare, {0.25, 0.25}, 0.0, {0.0}},
      {"stacked plates", MeshStackedPlates, {0.3, 0.6}, 0.0, {0.0, 1.0}},
      {"stacked plates on their diagonals", MeshStackedPlates, {0.5, 0.5}, 0.01, {0.0, 1.0}},
      {"border within the tolerance", vel::fixtures::MeshSquare, {1.009, 0.5}, 0.01, {0.0}},
      {"border beyond the tolerance", vel::fixtures::MeshSquare, {1.011, 0.5}, 0.01, {}},
      {"border exactly", vel::fixtures::MeshSquare, {1.0, 0.25}, 0.0, {0.0}},
      {"slope inside", MeshSlope, {0.5, 0.25}, 0.0, {1.0}},
      {"slope beyond a border, clamped to it", MeshSlope, {1.005, 0.5}, 0.01, {2.0}},
      {"outside everything", vel::fixtures::MeshSquare, {5.0, 5.0}, 0.01, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = c.m_Mesh();
    // The 2 selects z as the projection axis. The final 1 asks for every sheet, where 0 gives only
    // the lowest.
    auto projector = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(mesh.Get(), 2, 1);
    ASSERT_TRUE(projector);
    // The list starts with a stale hit, so a Project call that appended instead of replacing would
    // fail the size check.
    std::vector<VELBRENProjectionHit> hits{{99.0, 99}};
    // The result tells whether the query was accepted, not whether something was met: the cases
    // without heights also expect true.
    ASSERT_TRUE(projector->Project(c.m_Point, hits, c.m_Tolerance, true));
    ASSERT_EQ(hits.size(), c.m_Heights.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
      EXPECT_NEAR(hits[k].m_Height, c.m_Heights[k], 1e-12);
      EXPECT_TRUE(mesh->IsTriangle(hits[k].m_Element));
      // Strictly rising heights prove both the order and that no sheet is reported twice.
      if (k > 0) {
        EXPECT_LT(hits[k - 1].m_Height, hits[k].m_Height);
      }
    }
    // Without the merge every met triangle answers; never fewer than the sheets.
    std::vector<VELBRENProjectionHit> raw;
    ASSERT_TRUE(projector->Project(c.m_Point, raw, c.m_Tolerance, false));
    EXPECT_GE(raw.size(), hits.size());
  }
}

TEST(PointsProjection, RawHitsListEveryTriangleAtASharedCorner) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(2);
  auto projector = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(grid.Get(), 2, 1);
  std::vector<VELBRENProjectionHit> raw;
  ASSERT_TRUE(projector->Project({1.0, 1.0}, raw, 0.0, false));
  int around = 0;
  // Starting from 0 gives the first triangle, and a number that is not positive ends the walk.
  for (int t = grid->GetNextTriangle(0); t > 0; t = grid->GetNextTriangle(t)) {
    int v[3];
    grid->GetTriangle(t, v);
    for (int k : v) {
      VELMathPoint p;
      grid->GetVertexPosition(k, p);
      if (p == VELMathPoint{1, 1, 0}) ++around;
    }
  }
  // With merging off, the corner must yield one hit for each triangle that has it as a vertex,
  // with no tolerance needed.
  EXPECT_EQ(static_cast<int>(raw.size()), around);
}

TEST(PointsProjection, HeightFieldModeAndOtherAxes) {
  rpl::SharedPtr<VELPolyMeshImpl> plates = MeshStackedPlates();
  auto lowest = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(plates.Get(), 2, 0);
  std::vector<VELBRENProjectionHit> hits;
  ASSERT_TRUE(lowest->Project({0.3, 0.6}, hits, 0.0, true));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].m_Height, 0.0);
  // Along x the plates are seen edge-on: nothing is met; along y likewise.
  for (int axis : {0, 1}) {
    auto side = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(plates.Get(), axis, 1);
    // The list still holds the hit of the previous query, so being empty afterwards shows that a
    // miss clears it.
    ASSERT_TRUE(side->Project({0.5, 0.5}, hits, 0.0, true));
    EXPECT_TRUE(hits.empty());
  }
  // A wall x = 0.5 seen along x: the 2D point is (y, z).
  rpl::SharedPtr<VELPolyMeshImpl> wall = MeshFrom({{0.5, 0, 0}, {0.5, 2, 0}, {0.5, 2, 3}}, {{1, 2, 3}});
  auto alongX = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(wall.Get(), 0, 1);
  // In (y, z) the wall has corners (0, 0), (2, 0) and (2, 3). At y = 1.5 it reaches up to z =
  // 2.25, so z = 1 is inside, and the height returned is the x of the wall.
  ASSERT_TRUE(alongX->Project({1.5, 1.0}, hits, 0.0, true));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].m_Height, 0.5);
}

TEST(PointsProjection, RefusesBadInput) {
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyMeshImpl> square = vel::fixtures::MeshSquare();
  EXPECT_FALSE(VELBRENCreatePointsProjectionAlongCanonicalDirOpe(nullptr, 2, 1));
  EXPECT_FALSE(VELBRENCreatePointsProjectionAlongCanonicalDirOpe(square.Get(), 3, 1));
  EXPECT_FALSE(VELBRENCreatePointsProjectionAlongCanonicalDirOpe(square.Get(), 2, 2));
  // The NaN is only in z, the coordinate along the projection axis, and is still enough to refuse
  // the mesh.
  rpl::SharedPtr<VELPolyMeshImpl> bad =
      MeshFrom({{0, 0, 0}, {1, 0, std::numeric_limits<double>::quiet_NaN()}, {0, 1, 0}}, {{1, 2, 3}});
  EXPECT_FALSE(VELBRENCreatePointsProjectionAlongCanonicalDirOpe(bad.Get(), 2, 1));
  // Taken before the refused queries below, so the four lines belong to the four refused
  // creations.
  const std::string text = capture.GetText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;

  auto projector = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(square.Get(), 2, 1);
  std::vector<VELBRENProjectionHit> hits{{1.0, 1}};
  // A refused query also empties the list, so a caller cannot mistake old hits for an answer.
  EXPECT_FALSE(projector->Project({std::nan(""), 0.5}, hits, 0.01, true));
  EXPECT_TRUE(hits.empty());
  EXPECT_FALSE(projector->Project({0.5, 0.5}, hits, -1.0, true));
  EXPECT_FALSE(projector->Project({0.5, 0.5}, hits, HUGE_VAL, true));

  rpl::SharedPtr<VELPolyMeshImpl> empty = VELPolyMeshImpl::New();
  // A mesh without triangles is valid input: the projector is created, accepts queries and finds
  // nothing.
  auto none = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(empty.Get(), 2, 1);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Project({0.5, 0.5}, hits, 0.01, true));
  EXPECT_TRUE(hits.empty());
}

}  // namespace
