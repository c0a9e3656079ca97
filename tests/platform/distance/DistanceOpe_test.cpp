// The point-to-mesh distance operator: known distances and signs on a cube, a brute-force
// oracle on a sphere, parity on a shell with a cavity, degenerate triangles, and every error.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "fixtures/DistanceTestMeshes.h"
#include "distance/VELBRENManyPointsToMeshDistanceOpe.h"
#include "fixtures/MeshFixtures.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::distancetests::MeshBox;

rpl::SharedPtr<VELBRENDistanceMapPoints<double>> PointsOf(const std::vector<VELMathPoint>& iPoints) {
  return VELBRENBuildDistanceMapPoints<double>(iPoints);
}

// Uses a fresh operator each time, so no setting carries over between calls. Null arguments are
// passed on for Run to judge. The result is Run's code, 0 on success, and the distances are left
// in ioPoints.
int Measure(const VELIPolySurface* iMesh, VELBRENDistanceMapPoints<double>* ioPoints, int iOption) {
  std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> ope = VELBRENCreateCPUDistanceOpe();
  ope->SetMesh(iMesh);
  ope->SetPoints(ioPoints);
  ope->SetOption(iOption);
  return ope->Run();
}

// One point with its expected result under both options: m_Unsigned for option 0 and m_Signed for
// option 1, negative inside. The two differ in sign alone.
struct KnownDistance {
  const char* m_Name;
  VELMathPoint m_Point;
  double m_Unsigned;
  double m_Signed;
};

// The unit cube [0, 1]^3: distances to faces, edges and corners from outside, and to the nearest
// face from inside. Tolerance 1e-12: the closest points are constructed in double on unit
// coordinates.
const KnownDistance kCubeCases[] = {
    {"OutsideFace", {2.0, 0.5, 0.5}, 1.0, 1.0},
    {"OutsideEdge", {2.0, 2.0, 0.5}, std::sqrt(2.0), std::sqrt(2.0)},
    {"OutsideCorner", {-1.0, -1.0, -1.0}, std::sqrt(3.0), std::sqrt(3.0)},
    {"Centre", {0.5, 0.5, 0.5}, 0.5, -0.5},
    {"InsideNearFace", {0.9, 0.5, 0.4}, 0.1, -0.1},
    {"InsideNearCorner", {0.05, 0.1, 0.2}, 0.05, -0.05},
    {"OnFace", {1.0, 0.25, 0.75}, 0.0, 0.0},
    {"OnEdge", {1.0, 1.0, 0.3}, 0.0, 0.0},
    {"OnCorner", {0.0, 0.0, 0.0}, 0.0, 0.0},
    {"BelowInXYSlab", {0.5, 0.5, -3.0}, 3.0, 3.0},
};

class CubeDistance : public ::testing::TestWithParam<KnownDistance> {};

TEST_P(CubeDistance, UnsignedAndSigned) {
  const KnownDistance& c = GetParam();
  for (bool inward : {false, true}) {  // orientation plays no part
    rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1}, inward);
    for (int option : {0, 1}) {
      // A new container for each option, so a value left by the previous run cannot pass for this
      // one's.
      rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf({c.m_Point});
      ASSERT_EQ(Measure(cube.Get(), points.Get(), option), 0);
      EXPECT_NEAR(*points->GetDistance(0), option == 1 ? c.m_Signed : c.m_Unsigned, 1e-12)
          << "option " << option << (inward ? " inward" : " outward");
    }
  }
}

// The row's name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, CubeDistance, ::testing::ValuesIn(kCubeCases),
                         [](const ::testing::TestParamInfo<KnownDistance>& i) { return std::string(i.param.m_Name); });

TEST(DistanceOpe, SphereAgreesWithBruteForceAndConvexSide) {
  const VELMathPoint centre(1.0, -2.0, 0.5);
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere(centre, 3.0, 12, 20);
  const auto triangles = vel::distancetests::TrianglesOf(*sphere);
  const unsigned seed = 20261226;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coordinate(-6.0, 6.0);
  std::vector<VELMathPoint> samples;
  for (int i = 0; i < 2000; ++i) samples.push_back({centre.x + coordinate(rng), centre.y + coordinate(rng), centre.z + coordinate(rng)});
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf(samples);
  ASSERT_EQ(Measure(sphere.Get(), points.Get(), 1), 0);
  int inside = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double expected = vel::distancetests::BruteForceDistance(samples[i], triangles);
    // Inside a convex mesh exactly when on the inner side of every triangle's plane.
    bool isInside = true;
    for (const auto& t : triangles) {
      const VELMathVector n = (t[1] - t[0]) ^ (t[2] - t[0]);
      // The centre is inside, so a point on the same side of the plane as the centre is on the
      // inner side. Comparing the two signs makes the check independent of the triangle's winding.
      if (((samples[i] - t[0]) * n > 0) == ((centre - t[0]) * n > 0)) continue;
      isInside = false;
    }
    inside += isInside;
    // 1e-12 relative to the 12 mm span: both compute closest points in double.
    ASSERT_NEAR(*points->GetDistance(i), isInside ? -expected : expected, 1e-12 * 12) << "seed " << seed << " point " << i;
  }
  // A ball of radius 3 fills about 6.5 % of the cube of side 12, around 130 of the 2000 points.
  // With far fewer the negative branch would hardly be tested.
  EXPECT_GT(inside, 100) << "the sample must reach inside";
}

TEST(DistanceOpe, CavityIsOutsideTheMaterial) {
  // A 4 mm cube with a 2 mm cubic cavity: two closed shells, the inner one facing inwards.
  rpl::SharedPtr<VELPolyMeshImpl> shell = VELPolyMeshImpl::New();
  vel::distancetests::AddBox(*shell, {0, 0, 0}, {4, 4, 4}, false);
  vel::distancetests::AddBox(*shell, {1, 1, 1}, {3, 3, 3}, true);
  // An upward ray from the cavity's centre meets z = 3 and z = 4, an even count, so the point is
  // outside. From (0.5, 2, 2) and from (2, 2, 3.25) it meets z = 4 alone, so both are inside.
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf({{2, 2, 2}, {0.5, 2, 2}, {5, 2, 2}, {2.0, 2.0, 3.25}});
  ASSERT_EQ(Measure(shell.Get(), points.Get(), 1), 0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(0), 1.0) << "centre of the cavity: outside the material";
  EXPECT_DOUBLE_EQ(*points->GetDistance(1), -0.5) << "in the wall";
  EXPECT_DOUBLE_EQ(*points->GetDistance(2), 1.0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(3), -0.25) << "in the wall above the cavity";
}

TEST(DistanceOpe, PointsOnTheVerticalOfEdgesAndVerticesGetTheirSign) {
  // Vertical rays from these points pass through the cube's edges and corners of the top face
  // (where the triangulation's diagonal lies too): the side must still be decided.
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {2, 2, 2});
  // (0.5, 0.5) lies on one diagonal of the face, (1.5, 0.5) on the other and (1, 1) on both, so
  // the diagonal is hit whichever way the face is split. Counting a crossing there once for each
  // triangle would turn odd into even and flip the sign.
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points =
      PointsOf({{1, 1, 1.5}, {0.5, 0.5, 1.7}, {1.5, 0.5, 0.2}, {1, 1, 3}, {0, 0, 3}, {2, 1, -1}});
  ASSERT_EQ(Measure(cube.Get(), points.Get(), 1), 0);
  EXPECT_NEAR(*points->GetDistance(0), -0.5, 1e-12);
  EXPECT_NEAR(*points->GetDistance(1), -0.3, 1e-12);
  EXPECT_NEAR(*points->GetDistance(2), -0.2, 1e-12);
  EXPECT_NEAR(*points->GetDistance(3), 1.0, 1e-12);
  EXPECT_NEAR(*points->GetDistance(4), 1.0, 1e-12);
  EXPECT_NEAR(*points->GetDistance(5), 1.0, 1e-12);
}

TEST(DistanceOpe, DegenerateTriangleCountsAsItsWholeSpan) {
  // Three collinear corners whose hull is [-1, 1] on the x axis; (-1, 1, 0) is 1 away from the
  // corner (-1, 0, 0), though a projection on the first two corners alone would give sqrt(2).
  rpl::SharedPtr<VELPolyMeshImpl> needle = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}}, {{1, 2, 3}});
  // The second point stands 2 above the span. The third lies on the same axis, 2 beyond the end at
  // x = 1, so the distance must stop at the end and not run on along the line.
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf({{-1, 1, 0}, {0.5, 0, 2}, {3, 0, 0}});
  ASSERT_EQ(Measure(needle.Get(), points.Get(), 0), 0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(0), 1.0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(1), 2.0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(2), 2.0);
  // A single point as a triangle.
  rpl::SharedPtr<VELPolyMeshImpl> dot = vel::fixtures::MeshFrom({{1, 1, 1}}, {{1, 1, 1}});
  ASSERT_EQ(Measure(dot.Get(), points.Get(), 0), 0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(2), std::sqrt(4.0 + 1.0 + 1.0));
}

TEST(DistanceOpe, UnweldedClosedMeshIsClosedBySignedRun) {
  // Every triangle of the cube with its own three vertices: closed by positions, not by ids.
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
  rpl::SharedPtr<VELPolyMeshImpl> soup = VELPolyMeshImpl::New();
  // Neighbouring triangles share no vertex id here, so a check that matched edges by id would find
  // every edge open and refuse the signed run.
  for (const auto& t : vel::distancetests::TrianglesOf(*cube)) {
    int a, b, c, id;
    soup->AddVertex(t[0], a);
    soup->AddVertex(t[1], b);
    // AddVertex hands the new id back through its last argument, and AddTriangle takes these ids,
    // so the corners must be added first.
    soup->AddVertex(t[2], c);
    soup->AddTriangle(a, b, c, id);
  }
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf({{0.5, 0.5, 0.5}});
  ASSERT_EQ(Measure(soup.Get(), points.Get(), 1), 0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(0), -0.5);
}

// The case is held as a callable so that its work runs inside the test body, after the capture has
// started, and not while the table is being built.
struct ErrorCase {
  const char* m_Name;
  int m_Expected;
  std::function<int()> m_Run;
};

// A function and not a shared constant: every case gets its own unmeasured container. The
// temporary lives to the end of the full expression, so the raw pointer taken from it holds until
// Measure returns.
rpl::SharedPtr<VELBRENDistanceMapPoints<double>> OnePoint() { return PointsOf({{0.5, 0.5, 2.0}}); }

class DistanceOpeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DistanceOpeErrors, CodeAndOneErrorLine) {
  VELRPLOutputCapture capture;
  EXPECT_EQ(GetParam().m_Run(), GetParam().m_Expected);
  const std::string text = capture.GetText();
  // Exactly one line: a failure that is silent, or reported at two levels, fails the test.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // With position 0, rfind can match only at the very start, so this tests the prefix without
  // searching the rest.
  EXPECT_EQ(text.rfind("[E] ", 0), 0u) << text;
}

// A missing object gives eKIBNullObject, an unusable value, option or mesh eKIBInvalidInput, and a
// failure during the run eKIBGeometryFailed. The rows that concern closedness use option 1, since
// an open mesh is refused only when a sign is asked for.
const ErrorCase kErrorCases[] = {
    {"NoMesh", eKIBNullObject, [] { return Measure(nullptr, OnePoint().Get(), 0); }},
    {"NoPoints", eKIBNullObject, [] { return Measure(MeshBox({0, 0, 0}, {1, 1, 1}).Get(), nullptr, 0); }},
    {"UnknownOption", eKIBInvalidInput, [] { return Measure(MeshBox({0, 0, 0}, {1, 1, 1}).Get(), OnePoint().Get(), 2); }},
    {"NegativeOption", eKIBInvalidInput, [] { return Measure(MeshBox({0, 0, 0}, {1, 1, 1}).Get(), OnePoint().Get(), -1); }},
    {"NaNPoint", eKIBInvalidInput,
     [] { return Measure(MeshBox({0, 0, 0}, {1, 1, 1}).Get(), PointsOf({{0, 0, 0}, {std::nan(""), 0, 0}}).Get(), 0); }},
    {"InfinitePoint", eKIBInvalidInput,
     [] { return Measure(MeshBox({0, 0, 0}, {1, 1, 1}).Get(), PointsOf({{0, HUGE_VAL, 0}}).Get(), 0); }},
    {"MeshWithoutTriangles", eKIBInvalidInput, [] { return Measure(VELPolyMeshImpl::New().Get(), OnePoint().Get(), 0); }},
    {"NaNVertex", eKIBInvalidInput,
     [] {
       rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
       cube->SetVertexPosition(3, {0, std::nan(""), 0});
       // Option 0, so the refusal comes from the vertex and not from the closedness that a signed
       // run requires.
       return Measure(cube.Get(), OnePoint().Get(), 0);
     }},
    {"OpenMeshSigned", eKIBInvalidInput, [] { return Measure(vel::fixtures::MeshSquare().Get(), OnePoint().Get(), 1); }},
    {"CubeMissingOneTriangleSigned", eKIBInvalidInput,
     [] {
       rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
       cube->RemoveTriangle(5, false);
       return Measure(cube.Get(), OnePoint().Get(), 1);
     }},
    {"InjectedRunFailure", eKIBGeometryFailed,
     [] {
       // Armed inside the callable, so the failure is in force for this case alone and is lifted
       // when it returns.
       vel::testing::ScopedFailures failures("VELBRENManyPointsToMeshDistanceOpe::Run", 1);
       return Measure(MeshBox({0, 0, 0}, {1, 1, 1}).Get(), OnePoint().Get(), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, DistanceOpeErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.m_Name); });

// The container starts with NaN in every distance, so NaN after the refusal shows that nothing was
// written, not even for the points that are valid.
TEST(DistanceOpe, FailedRunWritesNoDistance) {
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf({{0.5, 0.5, 2.0}, {0, 0, 0}});
  VELRPLOutputCapture capture;
  ASSERT_EQ(Measure(vel::fixtures::MeshSquare().Get(), points.Get(), 1), eKIBInvalidInput);
  EXPECT_TRUE(std::isnan(*points->GetDistance(0)));
  EXPECT_TRUE(std::isnan(*points->GetDistance(1)));
}

TEST(DistanceOpe, OpenMeshUnsignedIsMeasured) {
  // The first point is 2 above the square; the second lies in its plane, 1 beyond the edge at x =
  // 1.
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf({{0.5, 0.5, 2.0}, {2, 0.5, 0}});
  ASSERT_EQ(Measure(vel::fixtures::MeshSquare().Get(), points.Get(), 0), 0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(0), 2.0);
  EXPECT_DOUBLE_EQ(*points->GetDistance(1), 1.0);
}

TEST(DistanceOpe, FactoryFailureSeamGivesNull) {
  vel::testing::ScopedFailures failures("VELBRENCreateCPUDistanceOpe", 1);
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELBRENCreateCPUDistanceOpe(), nullptr);
  EXPECT_NE(VELBRENCreateCPUDistanceOpe(), nullptr) << "only the armed call fails";
}

TEST(DistanceOpe, ProgressReachesTotalOnCallerThreadAndEmptyMapCallsNothing) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
  std::vector<VELMathPoint> samples;
  // The remainders spread the points over 0 to 3.7, 2.08 and 2.99 along the axes, inside the cube
  // and out. The count is large so that the run takes more than one block and reports more than
  // once.
  for (int i = 0; i < 200000; ++i) samples.push_back({0.37 * (i % 11), 0.13 * (i % 17), 0.01 * (i % 300)});
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = PointsOf(samples);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  const std::thread::id caller = std::this_thread::get_id();
  bool otherThread = false;
  std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> ope = VELBRENCreateCPUDistanceOpe();
  ope->SetMesh(cube.Get());
  ope->SetPoints(points.Get());
  // Both captured variables are written without a lock, which holds only while the callable runs
  // on the thread that called Run; otherThread checks just that.
  ope->SetCallable([&](std::uint64_t iDone, std::uint64_t iTotal) {
    otherThread |= std::this_thread::get_id() != caller;
    calls.emplace_back(iDone, iTotal);
  });
  ASSERT_EQ(ope->Run(), 0);
  ASSERT_GE(calls.size(), 2u) << "more than one block";
  EXPECT_FALSE(otherThread);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].second, samples.size());
    if (k > 0) {
      // Strictly rising: a repeated or late report would make the host's progress stand still or
      // run backwards.
      EXPECT_GT(calls[k].first, calls[k - 1].first);
    }
  }
  EXPECT_EQ(calls.back().first, samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_FALSE(std::isnan(*points->GetDistance(i))) << i;

  // Cleared so that what follows counts the second run alone. Mesh and callable stay set from
  // before; with no points the run succeeds and reports nothing.
  calls.clear();
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> none = VELBRENCreateDistanceMapPointsContainer();
  ope->SetPoints(none.Get());
  EXPECT_EQ(ope->Run(), 0);
  EXPECT_TRUE(calls.empty());
}

TEST(DistanceOpe, ThrowingCallableEndsTheRunWithACode) {
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> points = OnePoint();
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
  std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> ope = VELBRENCreateCPUDistanceOpe();
  ope->SetMesh(cube.Get());
  ope->SetPoints(points.Get());
  // The exception must not leave Run: it ends the run and comes back as an error code, with a
  // message that names the callable.
  ope->SetCallable([](std::uint64_t, std::uint64_t) { throw std::runtime_error("host stop"); });
  VELRPLOutputCapture capture;
  EXPECT_EQ(ope->Run(), eKIBGeometryFailed);
  EXPECT_NE(capture.GetText().find("progress callable threw"), std::string::npos);
}

TEST(DistanceOpe, SecondRunWithChangedSettingsEqualsAFreshOperator) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = MeshBox({0, 0, 0}, {1, 1, 1});
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::distancetests::MeshSphere({0, 0, 0}, 1.0, 8, 12);
  const std::vector<VELMathPoint> samples = {{0.5, 0.5, 0.5}, {0.2, 0.1, -0.3}, {3, 1, 2}};
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> reused = PointsOf(samples), fresh = PointsOf(samples);
  std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> ope = VELBRENCreateCPUDistanceOpe();
  ope->SetMesh(cube.Get());
  ope->SetPoints(reused.Get());
  ASSERT_EQ(ope->Run(), 0);
  // Points are not set again, so they must persist from the first run, while the new mesh and
  // option take effect. The distances to the cube still in the container must all be overwritten.
  ope->SetMesh(sphere.Get());
  ope->SetOption(1);
  ASSERT_EQ(ope->Run(), 0);
  ASSERT_EQ(Measure(sphere.Get(), fresh.Get(), 1), 0);
  // Exact equality, since the same inputs must take the same path whether or not the operator has
  // run before.
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(*reused->GetDistance(i), *fresh->GetDistance(i));
}

TEST(DistanceMapPoints, ResizeKeepsPointsAndMarksEveryDistanceUnmeasured) {
  rpl::SharedPtr<VELBRENDistanceMapPoints<float>> points = VELBRENCreateDistanceMapPointsContainerf();
  EXPECT_EQ(points->GetNbPoints(), 0u);
  EXPECT_EQ(points->GetPointsData(), nullptr);
  // An index past the end gives a null pointer here and false from GetPoint, so callers can test
  // the result instead of the index.
  EXPECT_EQ(points->GetDistance(0), nullptr);
  ASSERT_EQ(points->Resize(2), S_OK);
  // These values are exact in float, so they survive the trip through the float container and can
  // be compared with == below.
  points->SetPoint(1, {1.5, 2.5, 3.5});
  *points->GetDistance(1) = 4.0f;
  // Growing keeps point 1 and sets the new point 2 to the origin. The 4.0 just written is lost on
  // purpose: every distance goes back to NaN, old points included.
  ASSERT_EQ(points->Resize(3), S_OK);
  VELMathPoint p;
  ASSERT_TRUE(points->GetPoint(1, p));
  EXPECT_EQ(p, VELMathPoint(1.5, 2.5, 3.5));
  ASSERT_TRUE(points->GetPoint(2, p));
  EXPECT_EQ(p, VELMathPoint());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(*points->GetDistance(i)));
  EXPECT_FALSE(points->GetPoint(3, p));
  EXPECT_EQ(points->GetDistance(3), nullptr);
  // Half the range of size_t in points, at three floats each, exceeds what size_t can count in
  // bytes. The call must refuse it instead of allocating a wrapped, far smaller size.
  EXPECT_EQ(points->Resize(std::size_t(-1) / 2), E_OUTOFMEMORY);
  EXPECT_EQ(points->GetNbPoints(), 3u) << "a failed resize changes nothing";
}

}  // namespace
