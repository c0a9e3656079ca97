// The extruded-polygon sampler and its voxel point set: the numeric edge cases of the segment,
// wall and triangle steps, the caps of each strategy, thinning in input order, the voxel keys
// that must never alias, refused inputs and the report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "SamplerTestPolygons.h"
#include "VELKIBSetOf3DPointByVoxel.h"
#include "VELTORSPowderBedExtrudedPolygonSampler.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::samplertests;
using Sampler = VELTORSPowderBedExtrudedPolygonSampler;

// Forty units a side around the origin, so every finite shape sampled in this file, 0 to 8 in plan
// and 0 to 3 in height, lies well inside.
const VELMathBox kBox({-20, -20, -20}, {20, 20, 20});

// Tests pass iInputs as a braced temporary and call Sample in a later statement, so they rely on
// the sampler not needing the caller's vector once it is built. The polygons are another matter:
// Slab gets a raw pointer, and the test's unique_ptr has to outlive the sampler.
std::unique_ptr<Sampler> MakeSampler(double iStep, const std::vector<ExtrudedPolygon>& iInputs, int iStrategy = 1,
                                     const VELMathBox& iBox = kBox) {
  return std::make_unique<Sampler>(iStep, iBox, iInputs, iStrategy);
}

int Count(const std::string& iText, const std::string& iPattern) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (auto at = iText.find(iPattern); at != std::string::npos; at = iText.find(iPattern, at + 1)) ++n;
  return n;
}

TEST(ExtrudedPolygonSampler, NoInputsGiveNothingAndReportZeroSkipped) {
  VELRPLOutputCapture capture;
  {
    // The inner block exists to destroy the sampler while the capture is still listening, because
    // the time line is written by the destructor.
    auto sampler = CreateExtrudedPolygonSample(0.5, kBox, {}, VELTORSPowderBedLayerAbstractMesherPriv::Hatching);
    EXPECT_TRUE(sampler->Sample().empty());
    auto container = sampler->SampleForDistanceMapDouble();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetNbPoints(), 0u);
  }
  const std::string text = capture.GetText();
  // Two lines, one from the direct Sample call and one from the sampling behind
  // SampleForDistanceMapDouble. The newline in the pattern pins the whole value to 0.
  EXPECT_EQ(Count(text, "*-*-*SKIPPEDPOINT_SIMUSAMPLING=0\n"), 2) << text;
  EXPECT_EQ(Count(text, "*-*-*TIME_SIMU3DMAP="), 1) << "written once, on destruction: " << text;
}

TEST(ExtrudedPolygonSampler, SegmentSamplesEveryStepAndCarriesTheOffset) {
  auto sampler = MakeSampler(1.0, {});
  std::vector<VELMathPoint2D> points;
  double offset = 0.0;
  // Samples fall at 0, 1 and 2. The next would fall at 3, which is 0.5 past the end at 2.5, and
  // that overshoot comes back in offset as the distance to walk before the first sample of the
  // next segment.
  sampler->SampleSegment({0, 0}, {2.5, 0}, offset, points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], VELMathPoint2D(0, 0));
  EXPECT_EQ(points[1], VELMathPoint2D(1, 0));
  EXPECT_EQ(points[2], VELMathPoint2D(2, 0));
  EXPECT_DOUBLE_EQ(offset, 0.5);
  // The next segment starts half a step in.
  sampler->SampleSegment({2.5, 0}, {2.5, 1.0}, offset, points);
  // Only one point is added: the first lies at y = 0.5 and the next would be at 1.5, beyond the
  // segment's length of 1. The points of the first call stay, since the vector is appended to.
  ASSERT_EQ(points.size(), 4u);
  EXPECT_NEAR(points[3].y, 0.5, 1e-15);
  // Shorter than 1e-12: nothing, the offset kept.
  offset = 0.25;
  sampler->SampleSegment({1, 1}, {1 + 1e-13, 1}, offset, points);
  EXPECT_EQ(points.size(), 4u);
  EXPECT_EQ(offset, 0.25);
}

// The expected heights follow one pattern: floor(extent / step) heights counted up from the low
// end, but at least one, and then the exact top. For 0 to 0.25 with step 0.1 the floor is 2,
// giving 0 and 0.1, then 0.25. The last gap can therefore be longer than a step: 0.15 here, and
// 0.2 in the row for 0.3.
TEST(ExtrudedPolygonSampler, WallHeights) {
  struct Case {
    double m_Low, m_High, m_Step;
    std::vector<double> m_Expected;
  };
  const Case cases[] = {
      {0.0, 0.25, 0.1, {0.0, 0.1, 0.25}},
      {1.0, 1.0, 0.1, {1.0, 1.0}},                // no extent: the same height twice
      {0.0, 0.3, 0.1, {0.0, 0.1, 0.3}},           // 0.3 / 0.1 is 2.9999999999999996 in double: floor 2
      {2.0, 1.0, 0.5, {1.0, 1.0}},                // inverted: lowered to the top, then the top
      {0.0, 0.05, 0.1, {0.0, 0.05}},
  };
  for (const Case& c : cases) {
    const std::vector<double> heights = MakeSampler(c.m_Step, {})->ComputeWallHeights(c.m_Low, c.m_High);
    ASSERT_EQ(heights.size(), c.m_Expected.size()) << c.m_Low << " " << c.m_High;
    for (std::size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], c.m_Expected[i], 1e-15);
  }
}

// With no extent the wall has two equal heights, so the perimeter of 16 is walked twice. That
// makes 32 candidates: the first 16 fill their voxels and the second 16 land in the same ones.
TEST(ExtrudedPolygonSampler, FlatWallIsSampledTwiceAndTheSecondPassIsSkipped) {
  auto square = Square(0, 0, 4);
  auto sampler = MakeSampler(1.0, {Slab(square.get(), 1.0, 1.0, false, false, true)});
  VELRPLOutputCapture capture;
  const std::vector<VELMathPoint> points = sampler->Sample();
  EXPECT_EQ(points.size(), 16u) << "a point every 1 along a perimeter of 16";
  EXPECT_EQ(sampler->GetLastSkippedCount(), 16u);
  EXPECT_NE(capture.GetText().find("*-*-*SKIPPEDPOINT_SIMUSAMPLING=16\n"), std::string::npos);
}

// Strategy 4 matches none of the cap methods, and both caps are asked for. The result must equal
// that of a sampler with both cap flags off, point for point and in the same order, so the unknown
// value may neither add cap points nor disturb the walls.
TEST(ExtrudedPolygonSampler, UnknownStrategySamplesWallsButNoCap) {
  auto square = Square(0, 0, 4);
  const std::vector<ExtrudedPolygon> inputs = {Slab(square.get(), 0.0, 2.0, true, true, true)};
  VELRPLOutputCapture capture;
  const std::vector<VELMathPoint> noCaps = MakeSampler(1.0, inputs, 4)->Sample();
  const std::vector<VELMathPoint> wallsOnly = MakeSampler(1.0, {Slab(square.get(), 0.0, 2.0, false, false, true)}, 1)->Sample();
  EXPECT_EQ(noCaps, wallsOnly);
  EXPECT_FALSE(noCaps.empty());
}

// Every strategy on a square with a hole: samples on the cap's plane, inside the fill or on its
// boundary, never strictly inside the hole; the lattice points of the fill are all reached.
class CapStrategy : public ::testing::TestWithParam<int> {};

TEST_P(CapStrategy, SamplesTheFillAndNotTheHole) {
  auto polygon = SquareWithHole();
  // Only the second flag is set, the one for the cap at the upper height, which is why each sample
  // must have z equal to 3.
  ExtrudedPolygon input = Slab(polygon.get(), 0.0, 3.0, false, true, false);
  const std::vector<VELMathPoint> points = MakeSampler(1.0, {input}, GetParam())->Sample();
  ASSERT_FALSE(points.empty());
  std::set<std::pair<double, double>> seen;
  for (const VELMathPoint& p : points) {
    EXPECT_EQ(p.z, 3.0);
    EXPECT_TRUE(p.x >= -1e-12 && p.x <= 8 + 1e-12 && p.y >= -1e-12 && p.y <= 8 + 1e-12) << p.x << " " << p.y;
    // The margin of 1e-9 lets samples on the hole's own edges, at 2 and 6, pass despite rounding;
    // only points clearly inside the hole fail.
    EXPECT_FALSE(p.x > 2 + 1e-9 && p.x < 6 - 1e-9 && p.y > 2 + 1e-9 && p.y < 6 - 1e-9) << "in the hole: " << p.x << " " << p.y;
    // The set compares doubles exactly, so coordinates are rounded to 1e-6 first. A sample at
    // 2.9999999999 is then stored as 3 and found by the lattice lookup below.
    seen.insert({std::round(p.x * 1e6) / 1e6, std::round(p.y * 1e6) / 1e6});
  }
  // Triangulated samples need not fall on whole x and y, so the lattice check below does not apply
  // and only a minimum number is asked for.
  if (GetParam() == VELTORSPowderBedLayerAbstractMesherPriv::Triangulation) {
    EXPECT_GT(points.size(), 40u);  // the lattice of each triangle is aligned with its own edge
    return;
  }
  for (int i = 0; i <= 8; ++i) {
    for (int j = 0; j <= 8; ++j) {
      // Leaves out the 9 lattice points with both indices from 3 to 5, strictly inside the hole.
      // The other 72 of 81 must be hit, those on the hole's boundary included.
      if (i > 2 && i < 6 && j > 2 && j < 6) continue;
      EXPECT_TRUE(seen.count({i, j})) << "lattice point " << i << " " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Strategies, CapStrategy, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 1 ? "Hatching" : i.param == 2 ? "Triangulation" : "Grid");
                         });

// One way for a cap to fail: the strategy that reaches the operation, the name under which the
// failure is injected, and the full report line that must appear exactly once.
struct CapFailure {
  const char* m_Name;
  int m_Strategy;
  const char* m_Operator;
  const char* m_Line;
};

// The lines are matched character by character, so their spelling, "Heigh" included, and the
// closing newline are part of what is expected. A change to the sampler's messages has to be
// repeated here.
const CapFailure kCapFailures[] = {
    {"HatchRun", 1, "VELPolyHatchOper2D::Run",
     "VELTORSPowderBedExtrudedPolygonSampler::SamplePolygonAtHeigh : error in Hatching Run !!!\n"},
    {"Copy", 2, "VELPolyCopyOper2D::Run", "VELTORSPowderBedExtrudedPolygonSampler::SamplePolygonAtHeigh : error in clone ope\n"},
    {"Triangulate", 2, "VELPolyTriangulateOper2D::Run",
     "VELTORSPowderBedExtrudedPolygonSampler::SamplePolygonAtHeigh : error in TriangulateOpe !!!\n"},
};

class CapOperationFails : public ::testing::TestWithParam<CapFailure> {};

// A failing polygon operation ends only its cap: the walls are still sampled, and the run is no
// failure.
TEST_P(CapOperationFails, TheCapGivesNothingAndTheWallsStay) {
  auto square = Square(0, 0, 4);
  const std::vector<ExtrudedPolygon> inputs = {Slab(square.get(), 0.0, 1.0, false, true, true)};
  // The reference is sampled before the failure is installed below, so the injection cannot touch
  // it.
  const std::vector<VELMathPoint> wallsOnly = MakeSampler(1.0, {Slab(square.get(), 0.0, 1.0, false, false, true)})->Sample();
  auto sampler = MakeSampler(1.0, inputs, GetParam().m_Strategy);
  vel::testing::ScopedFailures failures(GetParam().m_Operator, 1);
  VELRPLOutputCapture capture;
  const std::vector<VELMathPoint> points = sampler->Sample();
  EXPECT_EQ(points, wallsOnly);
  EXPECT_EQ(Count(capture.GetText(), GetParam().m_Line), 1) << capture.GetText();
}

INSTANTIATE_TEST_SUITE_P(Table, CapOperationFails, ::testing::ValuesIn(kCapFailures),
                         [](const ::testing::TestParamInfo<CapFailure>& i) { return std::string(i.param.m_Name); });

TEST(ExtrudedPolygonSampler, TriangleInteriorLiesStrictlyInsideOnTheStepLattice) {
  // The second argument is the accepted z range, here wide enough to let the plane z = 2 through.
  const VELTORSPowderBedLayerAbstractMesherPriv mesher(1.0, {-1e9, 1e9});
  std::vector<VELMathPoint> points;
  mesher.SampleTriangleInteriorP({0, 0, 2}, {6, 0, 2}, {0, 6, 2}, points);
  ASSERT_FALSE(points.empty());
  for (const VELMathPoint& p : points) {
    EXPECT_EQ(p.z, 2.0);
    EXPECT_GT(p.x, 0.0);
    EXPECT_GT(p.y, 0.0);
    EXPECT_LT(p.x + p.y, 6.0 + 1e-12);
  }
  // Neighbouring samples are one step apart along the base edge's frame.
  EXPECT_NEAR(points[0].DistanceTo(points[1]), 1.0, 1e-12);

  // Twice-area below step^2, a degenerate triangle and a z range that excludes the plane: nothing.
  points.clear();
  // Twice the area is 0.9 * 0.9 = 0.81, below the squared step of 1.
  mesher.SampleTriangleInteriorP({0, 0, 0}, {0.9, 0, 0}, {0, 0.9, 0}, points);
  // All three corners lie on the x axis, so twice the area is 0.
  mesher.SampleTriangleInteriorP({0, 0, 0}, {3, 0, 0}, {6, 0, 0}, points);
  // The same triangle that gave samples above now lies at z = 2, outside the range -1 to 1.
  const VELTORSPowderBedLayerAbstractMesherPriv low(1.0, {-1.0, 1.0});
  low.SampleTriangleInteriorP({0, 0, 2}, {6, 0, 2}, {0, 6, 2}, points);
  EXPECT_TRUE(points.empty());
  // A step that is not positive samples nothing instead of looping.
  const VELTORSPowderBedLayerAbstractMesherPriv zero(0.0, {-1e9, 1e9});
  zero.SampleTriangleInteriorP({0, 0, 2}, {6, 0, 2}, {0, 6, 2}, points);
  EXPECT_TRUE(points.empty());
}

TEST(ExtrudedPolygonSampler, TheFirstInputOfferedKeepsTheVoxel) {
  auto square = Square(0, 0, 4);
  const ExtrudedPolygon cap = Slab(square.get(), 0.0, 1.0, false, true, false);
  auto single = MakeSampler(1.0, {cap});
  const std::vector<VELMathPoint> alone = single->Sample();
  auto sampler = MakeSampler(1.0, {cap, cap});
  const std::vector<VELMathPoint> twice = sampler->Sample();
  EXPECT_EQ(twice, alone);
  // The second input offers the first one's candidates again: every one of them is skipped.
  const std::uint64_t candidates = alone.size() + single->GetLastSkippedCount();
  EXPECT_EQ(sampler->GetLastSkippedCount(), single->GetLastSkippedCount() + candidates);
}

// The filled voxels outlive a call to Sample, so a second call finds each of them taken and
// returns nothing. The skipped count may exceed the first result's size, because candidates
// already skipped in the first pass are offered again. Whoever needs the points twice must keep
// them or build a new sampler.
TEST(ExtrudedPolygonSampler, SecondSampleSkipsEveryFilledVoxel) {
  auto square = Square(0, 0, 4);
  auto sampler = MakeSampler(0.5, {Slab(square.get(), 0.0, 1.0, true, true, true)});
  const std::vector<VELMathPoint> first = sampler->Sample();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(sampler->Sample().empty());
  EXPECT_GE(sampler->GetLastSkippedCount(), first.size());
}

TEST(ExtrudedPolygonSampler, ContainersHoldTheSamples) {
  auto square = Square(0, 0, 2);
  const std::vector<ExtrudedPolygon> inputs = {Slab(square.get(), 0.0, 1.0, true, true, true)};
  const std::vector<VELMathPoint> points = MakeSampler(0.5, inputs)->Sample();
  // Each container comes from a fresh sampler; one that had already sampled would find its voxels
  // filled and deliver an empty container.
  auto doubles = MakeSampler(0.5, inputs)->SampleForDistanceMapDouble();
  auto floats = MakeSampler(0.5, inputs)->SampleForDistanceMapFloat();
  ASSERT_NE(doubles, nullptr);
  ASSERT_NE(floats, nullptr);
  ASSERT_EQ(doubles->GetNbPoints(), points.size());
  ASSERT_EQ(floats->GetNbPoints(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    VELMathPoint p;
    doubles->GetPoint(i, p);
    EXPECT_EQ(p, points[i]);
    // The float data is packed as x, y, z per point, so index 3 * i is the x of point i. The value
    // must be the double rounded once to float.
    EXPECT_EQ(floats->GetPointsData()[3 * i], static_cast<float>(points[i].x));
  }
}

struct Refused {
  const char* m_Name;
  double m_Step;
  double m_ZLow, m_ZHigh;
};

// Non-finite or non-positive values are refused outright. A step of 1e-7 is finite, but the walls
// alone would need about 1.6e8 points per ring at 1e7 heights, some 1.6e15 candidates. With 1e-50
// the voxel edge, about 2.9e-51, is below the smallest positive float and becomes 0.
const Refused kRefused[] = {
    {"ZeroStep", 0.0, 0.0, 1.0},         {"NegativeStep", -1.0, 0.0, 1.0},  {"NaNStep", std::nan(""), 0.0, 1.0},
    {"InfiniteStep", HUGE_VAL, 0.0, 1.0}, {"NaNHeight", 0.5, std::nan(""), 1.0}, {"InfiniteHeight", 0.5, 0.0, HUGE_VAL},
    {"StepFarTooSmall", 1e-7, 0.0, 1.0},  {"StepBelowFloatVoxel", 1e-50, 0.0, 1.0},
};

class ExtrudedPolygonSamplerRefused : public ::testing::TestWithParam<Refused> {};

// Refusal shows in the calls, not as an exception from the constructor. The capture starts after
// construction, so the three error lines belong to the three calls, one each. A null container
// marks a refusal, unlike the non-null empty one given for no inputs.
TEST_P(ExtrudedPolygonSamplerRefused, EmptySampleNullContainersOneErrorLineEach) {
  auto square = Square(0, 0, 4);
  auto sampler = MakeSampler(GetParam().m_Step, {Slab(square.get(), GetParam().m_ZLow, GetParam().m_ZHigh, true, true, true)});
  VELRPLOutputCapture capture;
  EXPECT_TRUE(sampler->Sample().empty());
  EXPECT_EQ(sampler->SampleForDistanceMapDouble(), nullptr);
  EXPECT_EQ(sampler->SampleForDistanceMapFloat(), nullptr);
  EXPECT_EQ(Count(capture.GetText(), "[E] "), 3) << capture.GetText();
}

INSTANTIATE_TEST_SUITE_P(Table, ExtrudedPolygonSamplerRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.m_Name); });

// ---- voxel point set -----------------------------------------------------------------------

TEST(VoxelPointSet, PointsOnTheUpperFaceFallIntoTheLastVoxelNotTheNextRow) {
  VELKIBSetOf3DPointByVoxel set(VELMathBox({0, 0, 0}, {1, 1, 1}), VELMathPointf(0.25f, 0.25f, 0.25f));
  // Four voxels per axis, so x index 4 in row 0 would have the same linear index as x index 0 in
  // row 1. The first point occupies that voxel beforehand, so an unclamped index would make the
  // second Add return false.
  EXPECT_EQ(set.GetCounts(), (std::array<std::uint64_t, 3>{4, 4, 4}));
  EXPECT_TRUE(set.Add({0.1, 0.3, 0.1}));   // voxel (0, 1, 0)
  EXPECT_TRUE(set.Add({1.0, 0.1, 0.1}));   // (3, 0, 0), not (4, 0, 0) = (0, 1, 0)
  EXPECT_FALSE(set.Add({0.9, 0.1, 0.1}));  // the same last voxel
  EXPECT_TRUE(set.Add({1.0, 1.0, 1.0}));
  EXPECT_FALSE(set.Add({0.8, 0.8, 0.8}));
}

TEST(VoxelPointSet, LastPartialSlabJoinsTheLastVoxel) {
  VELKIBSetOf3DPointByVoxel set(VELMathBox({0, 0, 0}, {1.1, 1, 1}), VELMathPointf(0.25f, 0.25f, 0.25f));
  // 1.1 / 0.25 is 4.4, yet only 4 voxels are counted, so the last one reaches from 0.75 to 1.1.
  // The x of 1.05 gives 4.2 and is held at index 3, where 0.8 lands as well.
  EXPECT_EQ(set.GetCounts()[0], 4u);
  EXPECT_TRUE(set.Add({0.1, 0.3, 0.1}));
  EXPECT_TRUE(set.Add({1.05, 0.1, 0.1})) << "would be (4, 0, 0), the key of (0, 1, 0)";
  EXPECT_FALSE(set.Add({0.8, 0.1, 0.1}));
}

TEST(VoxelPointSet, AxisWithoutExtentCountsOneVoxel) {
  // The capture has to exist before the set, because the message is written during construction.
  VELRPLOutputCapture capture;
  VELKIBSetOf3DPointByVoxel set(VELMathBox({0, 0, 5}, {1, 1, 5}), VELMathPointf(0.25f, 0.25f, 0.25f));
  EXPECT_EQ(capture.GetText(), "Null Size !\n");
  EXPECT_EQ(set.GetCounts(), (std::array<std::uint64_t, 3>{4, 4, 1}));
  // The x and y indices of the four points are (0, 0), (2, 0), (0, 3) and (0, 0) again, so only
  // the last is refused.
  EXPECT_TRUE(set.Add({0.1, 0.1, 5}));
  EXPECT_TRUE(set.Add({0.6, 0.1, 5})) << "without the mend every point would share index 0";
  EXPECT_TRUE(set.Add({0.1, 0.9, 5}));
  EXPECT_FALSE(set.Add({0.15, 0.2, 5}));
}

TEST(VoxelPointSet, IndexThatWouldOverflowUsesTheThreeIndices) {
  const float size = 0.001f;
  // About 1e10 voxels per axis make about 1e30 in all, far beyond the 1.8e19 that 64 bits can
  // count, so the set has to tell voxels apart by their three separate indices.
  VELKIBSetOf3DPointByVoxel set(VELMathBox({0, 0, 0}, {1e7, 1e7, 1e7}), VELMathPointf(size, size, size));
  ASSERT_FALSE(set.IsLinearIndex());
  const auto& counts = set.GetCounts();
  // The voxel whose 64-bit wrapped linear index equals that of (0, 0, 1).
  const std::uint64_t wrapped = counts[0] * counts[1];  // unsigned arithmetic wraps
  // Splitting the wrapped product by the row length gives the voxel (ix, iy, 0), whose linear
  // index is exactly that product. Voxel (0, 0, 1) has the same one after wrapping, so a wrapped
  // key would confuse the two.
  const std::uint64_t iy = wrapped / counts[0], ix = wrapped % counts[0];
  ASSERT_LT(iy, counts[1]);
  // The float size widened to double, not the literal 0.001: they differ by about 5e-8 of their
  // value, which at an index near 8e8 shifts the point by dozens of voxels.
  const double s = static_cast<double>(size);
  EXPECT_TRUE(set.Add({0.5 * s, 0.5 * s, 1.5 * s}));
  EXPECT_TRUE(set.Add({(static_cast<double>(ix) + 0.5) * s, (static_cast<double>(iy) + 0.5) * s, 0.5 * s}));
  EXPECT_FALSE(set.Add({0.6 * s, 0.4 * s, 1.5 * s}));
}

TEST(VoxelPointSet, EmptyBoxThinsOnAnUnboundedGridFromTheOrigin) {
  // A default-constructed box is empty and bounds nothing, so there is no last voxel to hold
  // points back: x = 10.1 gets index 20.
  VELKIBSetOf3DPointByVoxel set(VELMathBox(), VELMathPointf(0.5f, 0.5f, 0.5f));
  EXPECT_FALSE(set.IsBounded());
  EXPECT_TRUE(set.Add({0.1, 0.1, 0.1}));
  EXPECT_TRUE(set.Add({10.1, 0.1, 0.1}));
  // Indices must be rounded down, not toward zero: -0.1 / 0.5 belongs to voxel -1, while
  // truncation would put it in voxel 0 with the first point.
  EXPECT_TRUE(set.Add({-0.1, 0.1, 0.1}));
  EXPECT_FALSE(set.Add({0.4, 0.2, 0.3}));
  EXPECT_EQ(set.GetNbVoxels(), 3u);
}

TEST(VoxelPointSet, VoxelSizeOfAStepHasHalfTheStepAsDiagonal) {
  // For a step of 0.2 the edge is 0.1 / sqrt(3), about 0.0577. Two points in one whole voxel are
  // thus at most half a step apart, and neighbours a full step apart are not thinned against each
  // other. The tolerance of 1e-7 allows for float rounding.
  const float size = Sampler::ComputeVoxelSize(0.2);
  EXPECT_NEAR(std::sqrt(3.0) * size, 0.1, 1e-7);
}

}  // namespace
