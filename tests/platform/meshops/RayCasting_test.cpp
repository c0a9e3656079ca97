// Rays cast at boxes: every forward hit once, in ascending parameter, with the limits and the
// bad inputs.
#include <gtest/gtest.h>

#include "BodyCheckFixtures.h"
#include "meshops/VELPolyBodyRayCastingOper.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using Hits = std::vector<std::vector<VELPolyBodyRayCastingOper::Intersection>>;

// A ray and the parameters of its expected hits on the unit box. The direction need not have
// length 1.
struct RayCase {
  const char* m_Name;
  VELMathPoint m_Origin;
  VELMathVector m_Direction;
  std::vector<double> m_Parameters;  // expected, ascending
};

class RayCastingBox : public testing::TestWithParam<RayCase> {};

TEST_P(RayCastingBox, HitsComeOnceEachInOrder) {
  const RayCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> box = vel::fixtures::BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1}));
  VELPolyBodyBVHTreeSet trees;
  ASSERT_EQ(trees.AddPolyBody(1, box.Get(), nullptr, 1), S_OK);
  VELPolyBodyRayCastingOper oper(trees);
  Hits hits;
  // The fatal checks here and below guard the indexing of hits[0] and of its entries.
  ASSERT_EQ(oper.CastMultipleRays({c.m_Origin}, {c.m_Direction}, hits), S_OK);
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].size(), c.m_Parameters.size());
  // Parameters are lengths along the ray and not multiples of the direction given. From z = -1
  // with direction (0, 0, 5) the box is met at 1.0 and 2.0, not at 0.2 and 0.4, so the direction
  // is divided by its length before the point is rebuilt.
  const double length = std::sqrt(c.m_Direction.x * c.m_Direction.x + c.m_Direction.y * c.m_Direction.y +
                                  c.m_Direction.z * c.m_Direction.z);
  for (std::size_t k = 0; k < c.m_Parameters.size(); ++k) {
    const auto& hit = hits[0][k];
    EXPECT_NEAR(hit.m_Parameter, c.m_Parameters[k], 1e-12);
    // The point lies on the ray at its parameter.
    EXPECT_NEAR(hit.m_Point.x, c.m_Origin.x + c.m_Direction.x / length * hit.m_Parameter, 1e-12);
    EXPECT_NEAR(hit.m_Point.y, c.m_Origin.y + c.m_Direction.y / length * hit.m_Parameter, 1e-12);
    EXPECT_NEAR(hit.m_Point.z, c.m_Origin.z + c.m_Direction.z / length * hit.m_Parameter, 1e-12);
    // The id is the one given to AddPolyBody above.
    EXPECT_EQ(hit.m_ObjectId, 1);
  }
}

// Several rays meet more than one triangle at the same point, and the point must still count once.
// The centre (0.5, 0.5) lies on the diagonal of a square face whichever way it is split, and edges
// and corners are shared by more triangles still. The corner ray travels sqrt(3) to (0, 0, 0) and
// as much again to (1, 1, 1). A start on the surface counts as a hit at 0, and what lies behind
// the origin is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayCastingBox,
    testing::Values(RayCase{"Through", {0.3, 0.6, -1}, {0, 0, 1}, {1.0, 2.0}},
                    RayCase{"ThroughLongDirection", {0.3, 0.6, -1}, {0, 0, 5}, {1.0, 2.0}},
                    RayCase{"AlongFaceDiagonals", {0.5, 0.5, -1}, {0, 0, 1}, {1.0, 2.0}},
                    RayCase{"AlongAnEdge", {0, 0, -1}, {0, 0, 1}, {1.0, 2.0}},
                    RayCase{"ThroughCorners", {-1, -1, -1}, {1, 1, 1}, {std::sqrt(3.0), 2 * std::sqrt(3.0)}},
                    RayCase{"FromInside", {0.5, 0.5, 0.5}, {1, 0, 0}, {0.5}},
                    RayCase{"FromTheSurface", {0.5, 0.5, 0}, {0, 0, 1}, {0.0, 1.0}},
                    RayCase{"InAFacePlane", {-1, 0.5, 0}, {1, 0, 0}, {1.0, 2.0}},
                    RayCase{"AwayFromTheBox", {0.5, 0.5, 2}, {0, 0, 1}, {}},
                    RayCase{"Beside", {2, 0.5, -1}, {0, 0, 1}, {}}),
    [](const testing::TestParamInfo<RayCase>& iInfo) { return std::string(iInfo.param.m_Name); });

// The boxes span z = 0 to 1 and z = 3 to 4, so a ray going up from z = -1 meets them at 1, 2, 4
// and 5.
TEST(RayCasting, ManyRaysObjectsAndLimits) {
  rpl::SharedPtr<VELPolyBody> low = vel::fixtures::BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1}));
  rpl::SharedPtr<VELPolyBody> high = vel::fixtures::BodyOf(*vel::fixtures::MeshBox({0, 0, 3}, {1, 1, 4}));
  VELPolyBodyBVHTreeSet trees;
  ASSERT_EQ(trees.AddPolyBody(1, low.Get(), nullptr, 1), S_OK);
  ASSERT_EQ(trees.AddPolyBody(2, high.Get(), nullptr, 1), S_OK);
  // The first ray crosses both boxes, the second passes beside them, and the third starts above
  // them and meets them only when it is turned downwards.
  const std::vector<VELMathPoint> origins{{0.5, 0.5, -1}, {5, 5, -1}, {0.25, 0.75, 10}};
  // A single direction serves all the origins.
  const std::vector<VELMathVector> up{{0, 0, 1}};
  Hits hits;
  {
    VELPolyBodyRayCastingOper all(trees);
    ASSERT_EQ(all.CastMultipleRays(origins, up, hits), S_OK);
    ASSERT_EQ(hits.size(), 3u);
    ASSERT_EQ(hits[0].size(), 4u);
    const int objects[] = {1, 1, 2, 2};
    const double parameters[] = {1, 2, 4, 5};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(hits[0][k].m_ObjectId, objects[k]);
      EXPECT_DOUBLE_EQ(hits[0][k].m_Parameter, parameters[k]);
    }
    EXPECT_TRUE(hits[1].empty());
    EXPECT_TRUE(hits[2].empty());
    // Limits: the hits up to a length, the first hits.
    ASSERT_EQ(all.CastMultipleRays(origins, up, hits, 4.0), S_OK);
    // The length limit is inclusive: of 1, 2, 4 and 5 the hit at exactly 4 is kept, which makes
    // three.
    EXPECT_EQ(hits[0].size(), 3u);
    // The negative length means no length limit, and the last argument keeps one hit per ray, the
    // nearest.
    ASSERT_EQ(all.CastMultipleRays(origins, up, hits, -1.0, 1), S_OK);
    ASSERT_EQ(hits[0].size(), 1u);
    EXPECT_EQ(hits[0][0].m_ObjectId, 1);
    // One direction per ray.
    ASSERT_EQ(all.CastMultipleRays(origins, {{0, 0, 1}, {0, 0, 1}, {0, 0, -1}}, hits), S_OK);
    // Going down from z = 10, the third ray now meets z = 4, 3, 1 and 0.
    EXPECT_EQ(hits[2].size(), 4u);
  }
  // The second argument restricts the cast to the object with that id, so the lower box, though
  // nearer, gives no hit.
  VELPolyBodyRayCastingOper onlyHigh(trees, 2);
  ASSERT_EQ(onlyHigh.CastMultipleRays(origins, up, hits), S_OK);
  ASSERT_EQ(hits[0].size(), 2u);
  EXPECT_EQ(hits[0][0].m_ObjectId, 2);
}

TEST(RayCasting, BadRaysAreRefusedWithOneLine) {
  rpl::SharedPtr<VELPolyBody> box = vel::fixtures::BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1}));
  VELPolyBodyBVHTreeSet trees;
  ASSERT_EQ(trees.AddPolyBody(1, box.Get(), nullptr, 1), S_OK);
  VELPolyBodyRayCastingOper oper(trees);
  const double nan = std::nan("");
  struct Case {
    const char* m_Name;
    std::vector<VELMathPoint> m_Origins;
    std::vector<VELMathVector> m_Directions;
  };
  // The number of directions must be 1 or the number of origins, so two directions for three
  // origins are refused. A zero or NaN direction and a NaN origin define no ray.
  const Case cases[] = {
      {"no direction", {{0, 0, 0}}, {}},
      {"direction count", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 0, 1}, {0, 0, 1}}},
      {"null direction", {{0, 0, 0}}, {{0, 0, 0}}},
      {"nan direction", {{0, 0, 0}}, {{nan, 0, 1}}},
      {"nan origin", {{0, nan, 0}}, {{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    VELRPLOutputCapture capture;
    // The result starts with two entries, so that finding it empty afterwards proves that the
    // refused call cleared it.
    Hits hits(2);
    EXPECT_EQ(oper.CastMultipleRays(c.m_Origins, c.m_Directions, hits), E_INVALIDARG);
    EXPECT_TRUE(hits.empty());
    const std::string text = capture.GetText();
    // One line per refused call, counted by its line end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

}  // namespace
