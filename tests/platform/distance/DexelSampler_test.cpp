// The dexel sampler: samples lie on the surface, cover every face, follow the z range and the
// grid anchored at the origin; bad inputs give null.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "fixtures/DistanceTestMeshes.h"
#include "distance/VELBRENPolyMeshDexelSampler.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::distancetests::MeshBox;
using ZRange = VELTORSPowderBedLayerAbstractMesher::ZRange;

// Bounds far beyond the coordinates of the fixtures, so a test that passes this range samples the
// mesh unclipped in z.
const ZRange kAllZ{-1e300, 1e300};

std::vector<VELMathPoint> SampleOf(const VELIPolySurface* iMesh, double iStep, const ZRange& iRange = kAllZ) {
  return CreatePolyMeshSampleUsingDexels(iStep, iMesh, iRange)->Sample();
}

TEST(DexelSampler, CubeSamplesLieOnItsFacesOnTheGridAndCoverEveryFace) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {2, 2, 2});
  const double step = 0.5;
  const std::vector<VELMathPoint> samples = SampleOf(cube.Get(), step);
  ASSERT_FALSE(samples.empty());
  // The low face of an axis counts at 2 * axis and the high one at 2 * axis + 1. A sample on an
  // edge counts for both of its faces: (0, 0, 0.5) raises perFace[0] and perFace[2].
  int perFace[6] = {};
  for (const VELMathPoint& p : samples) {
    int faces = 0;
    for (int axis = 0; axis < 3; ++axis) {
      ASSERT_GE(p[axis], 0.0);
      ASSERT_LE(p[axis], 2.0);
      // Compared exactly: 0 and 2 are exact in double, and a sample a rounding error off its face
      // would count for none.
      if (p[axis] == 0.0) ++perFace[2 * axis], ++faces;
      if (p[axis] == 2.0) ++perFace[2 * axis + 1], ++faces;
    }
    ASSERT_GE(faces, 1) << "on the surface: " << p.x << " " << p.y << " " << p.z;
    // Two coordinates are grid lines: multiples of the step.
    int onGrid = 0;
    // fmod is exact and the step is a power of two, so no tolerance is needed. The third
    // coordinate is where the line meets the surface.
    for (int axis = 0; axis < 3; ++axis) onGrid += std::fmod(p[axis], step) == 0.0;
    ASSERT_GE(onGrid, 2);
  }
  // Each face is crossed by the 5 x 5 lines of its normal axis at least.
  for (int f = 0; f < 6; ++f) EXPECT_GE(perFace[f], 25) << "face " << f;
}

TEST(DexelSampler, SphereSamplesAreOnTheMeshAndNoSurfacePointIsFarFromOne) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere({0.3, -0.2, 0.1}, 2.0, 16, 24);
  const auto triangles = vel::distancetests::TrianglesOf(*sphere);
  const double step = 0.25;
  const std::vector<VELMathPoint> samples = SampleOf(sphere.Get(), step);
  ASSERT_GT(samples.size(), 100u);
  for (const VELMathPoint& p : samples) ASSERT_LT(vel::distancetests::BruteForceDistance(p, triangles), 1e-12);
  // Random points on random triangles: the nearest sample within the grid's worst spacing on a
  // surface, sqrt(3) * step across and along, so within step * sqrt(3) * sqrt(2) / 2 plus slack.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 500; ++k) {
    const auto& t = triangles[rng() % triangles.size()];
    double a = unit(rng), b = unit(rng);
    // Pairs beyond the diagonal fold back into the triangle: a = 0.9, b = 0.6 become 0.1 and 0.4.
    // Without this q could lie off the mesh.
    if (a + b > 1) a = 1 - a, b = 1 - b;
    const VELMathPoint q = t[0] + (t[1] - t[0]) * a + (t[2] - t[0]) * b;
    double nearest = 1e300;
    for (const VELMathPoint& p : samples) nearest = std::min(nearest, p.DistanceTo(q));
    // The bound above is sqrt(3) * sqrt(2) / 2 = 1.225 steps; 1.3 leaves about 6 % of slack, 0.325
    // against 0.306 at this step.
    ASSERT_LT(nearest, 1.3 * step) << "seed 7, probe " << k;
  }
}

TEST(DexelSampler, ZRangeKeepsOnlyItsSlabAndAnInvertedRangeIsEmptyNotFailed) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {2, 2, 2});
  const std::vector<VELMathPoint> all = SampleOf(cube.Get(), 0.5);
  const std::vector<VELMathPoint> slab = SampleOf(cube.Get(), 0.5, {0.5, 1.0});
  ASSERT_FALSE(slab.empty());
  // The count comes from the unclipped sample with both ends included. At a step of 0.5 grid
  // planes lie on z = 0.5 and z = 1.0 themselves, so a sampler that dropped either end would
  // return fewer.
  std::size_t expected = 0;
  for (const VELMathPoint& p : all) expected += p.z >= 0.5 && p.z <= 1.0;
  EXPECT_EQ(slab.size(), expected);
  for (const VELMathPoint& p : slab) EXPECT_TRUE(p.z >= 0.5 && p.z <= 1.0);

  // A range with its ends swapped holds no z. That is an empty answer, so the container exists,
  // unlike the null a refused input gives.
  auto inverted = CreatePolyMeshSampleUsingDexels(0.5, cube.Get(), {1.0, 0.5})->SampleForDistanceMapDouble();
  ASSERT_NE(inverted, nullptr);
  EXPECT_EQ(inverted->GetNbPoints(), 0u);
}

TEST(DexelSampler, TranslationByWholeStepsTranslatesTheSamples) {
  const double step = 0.25;
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere({0.1, 0.2, 0.3}, 1.0, 10, 14);
  // The shift of (2, -1, 0.5) maps the grid onto itself, so the same lines meet the same triangles
  // in the same order. Sums such as 0.1 + 2 round, hence the tolerance below.
  rpl::SharedPtr<VELPolyMeshImpl> moved = vel::distancetests::MeshSphere({0.1 + 8 * step, 0.2 - 4 * step, 0.3 + 2 * step}, 1.0, 10, 14);
  std::vector<VELMathPoint> a = SampleOf(sphere.Get(), step), b = SampleOf(moved.Get(), step);
  ASSERT_EQ(a.size(), b.size());
  for (VELMathPoint& p : b) p -= VELMathVector(8 * step, -4 * step, 2 * step);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_LT(a[i].DistanceTo(b[i]), 1e-12) << i;
}

TEST(DexelSampler, ContainersHoldTheSamplesInOrder) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
  auto sampler = CreatePolyMeshSampleUsingDexels(0.25, cube.Get(), kAllZ);
  const std::vector<VELMathPoint> samples = sampler->Sample();
  auto doubles = sampler->SampleForDistanceMapDouble();
  auto floats = sampler->SampleForDistanceMapFloat();
  ASSERT_NE(doubles, nullptr);
  ASSERT_NE(floats, nullptr);
  ASSERT_EQ(doubles->GetNbPoints(), samples.size());
  ASSERT_EQ(floats->GetNbPoints(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    VELMathPoint p;
    doubles->GetPoint(i, p);
    EXPECT_EQ(p, samples[i]);
    EXPECT_TRUE(std::isnan(*doubles->GetDistance(i)));
    // The coordinates are packed as x, y, z per point, so 3 * i + 2 is the z of point i.
    EXPECT_FLOAT_EQ(floats->GetPointsData()[3 * i + 2], static_cast<float>(samples[i].z));
  }
  EXPECT_EQ(sampler->GetStep(), 0.25);
}

TEST(DexelSampler, MeshWithoutTrianglesGivesAnEmptyContainer) {
  auto empty = CreatePolyMeshSampleUsingDexels(0.5, VELPolyMeshImpl::New().Get(), kAllZ)->SampleForDistanceMapDouble();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetNbPoints(), 0u);
}

struct RefusedCase {
  const char* m_Name;
  double m_Step;
  ZRange m_Range;
  bool m_NullMesh;
  bool m_NaNVertex;
};

// Each row spoils one input and leaves the others valid, so a refusal has a single cause. At a
// step of 1e-6 the cube of side 2 would need two million lines along each side of a face.
const RefusedCase kRefused[] = {
    {"NullMesh", 0.5, kAllZ, true, false},
    {"ZeroStep", 0.0, kAllZ, false, false},
    {"NegativeStep", -0.5, kAllZ, false, false},
    {"NaNStep", std::nan(""), kAllZ, false, false},
    {"InfiniteStep", HUGE_VAL, kAllZ, false, false},
    {"NaNRange", 0.5, {std::nan(""), 1.0}, false, false},
    {"StepFarTooSmall", 1e-6, kAllZ, false, false},
    {"NaNVertex", 0.5, kAllZ, false, true},
};

class DexelSamplerRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DexelSamplerRefused, NullContainerEmptySampleAndOneErrorLine) {
  const RefusedCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {2, 2, 2});
  if (c.m_NaNVertex) cube->SetVertexPosition(2, {std::nan(""), 0, 0});
  // Creation succeeds even for a bad input; the refusal comes from the sampling calls. The capture
  // starts after it, so the three lines counted are those of the three calls below.
  auto sampler = CreatePolyMeshSampleUsingDexels(c.m_Step, c.m_NullMesh ? nullptr : cube.Get(), c.m_Range);
  ASSERT_NE(sampler, nullptr);
  VELRPLOutputCapture capture;
  EXPECT_EQ(sampler->SampleForDistanceMapDouble(), nullptr);
  EXPECT_EQ(sampler->SampleForDistanceMapFloat(), nullptr);
  EXPECT_TRUE(sampler->Sample().empty());
  const std::string text = capture.GetText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "one line per call: " << text;
}

INSTANTIATE_TEST_SUITE_P(Table, DexelSamplerRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.m_Name); });

TEST(DexelSampler, FailureSeamGivesNullOnce) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
  auto sampler = CreatePolyMeshSampleUsingDexels(0.5, cube.Get(), kAllZ);
  // Armed after the sampler exists, so the one failure hits the first sampling call and the second
  // works again on the same sampler.
  vel::testing::ScopedFailures failures("CreatePolyMeshSampleUsingDexels", 1);
  VELRPLOutputCapture capture;
  EXPECT_EQ(sampler->SampleForDistanceMapDouble(), nullptr);
  EXPECT_NE(sampler->SampleForDistanceMapDouble(), nullptr);
}

}  // namespace
