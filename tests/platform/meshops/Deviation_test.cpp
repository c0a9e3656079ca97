// Deviation: closest points on a body, in the points' order, against the analytic answer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SpatialMeshopsFixtures.h"
#include "meshops/VELPolyBodyDeviation.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::meshopstests;

// The closest point on a flat plate is known exactly: clamp x and y to its extent and take its
// plane as z. The point (-0.5, 3, 1) must give (0, 3, 0), or (0, 3, 0.5) with the lifted
// placement.
TEST(Deviation, ClosestPointsOnAPlateInOrder) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(6);
  VELPolyBodyBVHTreeSet set(1);
  ASSERT_EQ(set.AddPolyBody(1, BodyOf(*grid).Get(), nullptr, 0), S_OK);
  std::mt19937 rng(5);
  // The range reaches one unit past the plate on each side, so edges and corners are hit as well
  // as the interior.
  std::uniform_real_distribution<double> coordinate(-1.0, 7.0), height(-2.0, 2.0);
  std::vector<VELMathPoint> points;
  for (int i = 0; i < 500; ++i) points.push_back({coordinate(rng), coordinate(rng), height(rng)});
  VEL3DPointSetKDTree tree(points, 10);
  const VELMathTransformation lift(VELMath3x3Matrix(), VELMathVector(0, 0, 0.5));
  // A null placement leaves the body where it is; lift moves the body and not the points, so only
  // the expected z changes.
  for (const VELMathTransformation* placement : {static_cast<const VELMathTransformation*>(nullptr), &lift}) {
    const double plane = placement ? 0.5 : 0.0;
    VELPolyBodyDeviation deviation(VELGetDefaultTolerance());
    ASSERT_EQ(deviation.Initialize(&tree, set.GetTree(1), placement), S_OK);
    ASSERT_EQ(deviation.Run(), S_OK);
    const VELPolyBodyDeviationMap& map = deviation.GetResult();
    ASSERT_EQ(map.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const VELMathPoint expected{std::clamp(points[i].x, 0.0, 6.0), std::clamp(points[i].y, 0.0, 6.0), plane};
      // Results must follow the order of the input points, whatever order the tree visits them in.
      EXPECT_EQ(map[i].m_PointIndex, static_cast<int>(i));
      EXPECT_NEAR(map[i].m_Point.x, expected.x, 1e-12);
      EXPECT_NEAR(map[i].m_Point.y, expected.y, 1e-12);
      EXPECT_NEAR(map[i].m_Point.z, expected.z, 1e-12);
      EXPECT_GE(map[i].m_Triangle, 0);
    }
  }
}

// Checks that a failed call leaves the object usable: after a refused Initialize it can be set up
// again, and after a failed Run it can run again without a new Initialize.
TEST(Deviation, RefusalsAndTheFailureSeam) {
  VELRPLOutputCapture capture;
  VEL3DPointSetKDTree tree({{0, 0, 1}}, 10);
  VELPolyBodyDeviation deviation(VELGetDefaultTolerance());
  EXPECT_EQ(deviation.Initialize(&tree, nullptr), E_POINTER);
  EXPECT_EQ(deviation.Run(), E_POINTER);
  rpl::SharedPtr<VELPolyMeshImpl> plate = MeshPlate(0, 0, 1, 1, 0);
  VELPolyBodyBVHTreeSet set(1);
  set.AddPolyBody(1, BodyOf(*plate).Get(), nullptr, 0);
  ASSERT_EQ(deviation.Initialize(&tree, set.GetTree(1)), S_OK);
  {
    // The forced failure ends with this scope, so the Run after it goes through.
    vel::testing::ScopedFailures failures("VELPolyBodyDeviation::Run", 1);
    EXPECT_EQ(deviation.Run(), E_FAIL);
    EXPECT_TRUE(deviation.GetResult().empty());
  }
  EXPECT_EQ(deviation.Run(), S_OK);
  ASSERT_EQ(deviation.GetResult().size(), 1u);
  // The point lies at height 1 over a corner of the plate at height 0.
  EXPECT_DOUBLE_EQ(deviation.GetResult()[0].m_Distance, 1.0);
  const std::string text = capture.GetText();
  // Three calls fail but two lines are expected: the two E_POINTER returns account for one between
  // them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // the refusal and the seam
}

TEST(Deviation, EmptyInputsGiveEmptyAnswersNotFailures) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = MeshPlate(0, 0, 1, 1, 0);
  rpl::SharedPtr<VELPolyBody> nothing = VELPolyBody::NewNative(false);
  VELPolyBodyBVHTreeSet set(1);
  ASSERT_EQ(set.AddPolyBody(1, BodyOf(*plate).Get(), nullptr, 0), S_OK);
  ASSERT_EQ(set.AddPolyBody(2, nothing.Get(), nullptr, 0), S_OK);
  VEL3DPointSetKDTree noPoints({}, 10), onePoint({{0.5, 0.5, 2.0}}, 10);
  VELPolyBodyDeviation deviation(VELGetDefaultTolerance());
  ASSERT_EQ(deviation.Initialize(&noPoints, set.GetTree(1)), S_OK);
  EXPECT_EQ(deviation.Run(), S_OK);
  EXPECT_TRUE(deviation.GetResult().empty());
  // The same object takes new inputs here, so the result must come from this pair and not from the
  // run before.
  ASSERT_EQ(deviation.Initialize(&onePoint, set.GetTree(2)), S_OK);
  EXPECT_EQ(deviation.Run(), S_OK);
  ASSERT_EQ(deviation.GetResult().size(), 1u);
  // A point with nothing to measure against still gets its entry, marked by triangle -1 and an
  // infinite distance; against the plate the distance would be 2.
  EXPECT_EQ(deviation.GetResult()[0].m_Triangle, -1);
  EXPECT_TRUE(std::isinf(deviation.GetResult()[0].m_Distance));
}

}  // namespace
