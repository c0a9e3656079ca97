// Face and wire offsets on the polygon model: areas of known offsets, the vanishing strip,
// orientation labels, provenance and the observer's view of the build, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <tuple>

#include "fixtures/PolygonFixtures.h"
#include "offset2d/VELPolyOffsetOper2D.h"
#include "offset2d/VELPolyWireOffsetOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "testing/FailureInjection.h"

namespace {

// The tests here build small polygons and wires from point lists, run the offset operators on them
// and compare the outcome with areas and positions worked out by hand. The randomised tests
// measure distances to the input directly instead of relying on known answers. An operator hands
// its result back through a raw pointer that the caller owns, so the tests wrap it in a unique_ptr
// or delete it. The operator itself keeps the link from result vertices to input vertices, so it
// must outlive the origin queries, and a new run replaces those links.
constexpr double kPi = std::numbers::pi;
using Loop = std::vector<VELMathPoint2D>;

using vel::testing::AddVertices;

/// One face: the first loop outer, the others inner.
void AddFace(VELPolyPolygon2D& ioPolygon, const std::vector<Loop>& iLoops) {
  // A fatal assertion needs a function returning void, and it leaves this helper without stopping
  // the caller: MakePolygon goes on with the next face, and the test is marked as failed.
  ASSERT_NE(vel::testing::AddFaceWithLoops(ioPolygon, iLoops), nullptr);
}

using vel::testing::SquarePoints;

// The nesting is faces, then loops, then points. The orientation label is set before the first
// face is added. An empty list gives a polygon without faces, which the EmptyPolygon case uses.
std::unique_ptr<VELPolyPolygon2D> MakePolygon(const std::vector<std::vector<Loop>>& iFaces, int iOrientation = 1) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  polygon->SetOrientation(iOrientation);
  for (const auto& face : iFaces) AddFace(*polygon, face);
  return polygon;
}

// Collects the positions in the wire's own order, which the chain comparisons depend on: a
// reversed wire gives a reversed list.
std::vector<VELMathPoint2D> WirePoints(const VELPolyWire2D* iWire) {
  std::vector<VELMathPoint2D> points;
  VELPolyWireVertexIter2D it(iWire);
  for (VELPolyVertex2D* v = it.Current(); v; v = it.Next()) points.push_back(Poly::Position(v));
  return points;
}

// Shoelace sum: half the cross products of successive positions, with the modulo joining the last
// point to the first. Counter-clockwise is positive: the unit square from (0, 0) sums 0 + 1 + 1 +
// 0 = 2 and gives 1.
double SignedArea(const std::vector<VELMathPoint2D>& iLoop) {
  double a = 0.0;
  for (std::size_t i = 0; i < iLoop.size(); ++i) a += iLoop[i].ToVector() ^ iLoop[(i + 1) % iLoop.size()].ToVector();
  return 0.5 * a;
}

// ---- face offsets: areas -----------------------------------------------------------------------

struct FaceCase {
  const char* m_Name;
  std::vector<std::vector<Loop>> m_Faces;
  double m_Distance;
  // Chooses the overload of Run: true passes a sag and rounds the convex corners, false passes a
  // sharp behaviour with zero tolerance.
  bool m_IsRounded;
  double m_Area;       // exact area of the offset region
  double m_Tolerance;  // round corners: chords within the sag of arcs of total length <= 2 pi |d|
  int m_NbFaces;
};

class PolyOffsetAreas : public ::testing::TestWithParam<FaceCase> {};

// Small enough to keep the round cases strict: at distance 1 the four quarter arcs measure 2 pi,
// so their chords may lose at most about 6.3e-4 of area.
constexpr double kSag = 1e-4;

TEST_P(PolyOffsetAreas, AreaAndFaceCount) {
  const FaceCase& c = GetParam();
  auto polygon = MakePolygon(c.m_Faces);
  VELPolyOffsetOper2D oper(*polygon);
  VELPolyPolygon2D* result = nullptr;
  const HRESULT hr = c.m_IsRounded ? oper.Run(c.m_Distance, kSag, result)
                                   : oper.Run(c.m_Distance, VELPolySharpOffsetBehavior2D(0.0, 0), result);
  ASSERT_EQ(hr, S_OK);
  ASSERT_NE(result, nullptr) << "success always gives a polygon, empty when nothing is left";
  // Taken over right after the fatal null check, so that a failing expectation below cannot leak
  // the polygon.
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  EXPECT_EQ(result->GetNbFaces(1), c.m_NbFaces);
  // The relative term covers coordinate rounding where the case tolerance is 0: an area of 144 may
  // be off by 1.44e-7. Where the expected area is 0, both terms vanish and the result must be
  // exactly empty.
  EXPECT_NEAR(Poly::GetArea(*result), c.m_Area, c.m_Tolerance + 1e-9 * c.m_Area);
  EXPECT_EQ(result->GetNbWires(), 0);
}

// The areas follow from the side lengths. A square of side 10 grown by 1 with round corners has
// 100 + 4 x 10 + pi. AnnulusOut has 100 + 20 + pi / 4, less a hole shrunk from 4 to 3, hence 9.
// AnnulusIn has 9 x 9 = 81, less a hole grown to 16 + 8 + pi / 4. The merged squares span x from
// -1 to 6 and y from -1 to 3, hence 7 x 4. Kept apart, two squares of side 2 shrink to side 1,
// hence 2.
INSTANTIATE_TEST_SUITE_P(
    Table, PolyOffsetAreas,
    ::testing::Values(
        FaceCase{"SquareOutRound", {{SquarePoints(0, 0, 10)}}, 1.0, true, 140 + kPi, 2 * kPi * kSag, 1},
        FaceCase{"SquareOutSharp", {{SquarePoints(0, 0, 10)}}, 1.0, false, 144, 0, 1},
        FaceCase{"SquareInRound", {{SquarePoints(0, 0, 10)}}, -1.0, true, 64, 0, 1},
        FaceCase{"ClockwiseLoopSameRegion", {{SquarePoints(0, 0, 10, true)}}, -1.0, true, 64, 0, 1},
        // Annulus 10 x 10 minus 4 x 4: outwards the outer loop grows round and the hole shrinks
        // sharp; inwards the reverse.
        FaceCase{"AnnulusOut", {{SquarePoints(0, 0, 10), SquarePoints(3, 3, 4, true)}}, 0.5, true, 120 + kPi / 4 - 9,
                 2 * kPi * kSag, 1},
        FaceCase{"AnnulusIn", {{SquarePoints(0, 0, 10), SquarePoints(3, 3, 4, true)}}, -0.5, true, 81 - (24 + kPi / 4),
                 2 * kPi * kSag, 1},
        // The hole closes when grown past its half width: the face loses it.
        FaceCase{"AnnulusHoleCloses", {{SquarePoints(0, 0, 10), SquarePoints(3, 3, 4, true)}}, 2.5, false, 15 * 15, 0, 1},
        FaceCase{"ThinStripVanishes", {{Loop{{0, 0}, {1, 0}, {1, 0.005}, {0, 0.005}}}}, -0.005, false, 0, 0, 0},
        FaceCase{"SquareInBeyondHalfWidth", {{SquarePoints(0, 0, 10)}}, -5.5, true, 0, 0, 0},
        FaceCase{"TwoFacesMerge", {{SquarePoints(0, 0, 2)}, {SquarePoints(3, 0, 2)}}, 1.0, false, 4 * 7, 0, 1},
        FaceCase{"TwoFacesStayApart", {{SquarePoints(0, 0, 2)}, {SquarePoints(5, 0, 2)}}, -0.5, false, 2, 0, 2},
        FaceCase{"EmptyPolygon", {}, 1.0, true, 0, 0, 0}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.m_Name); });

TEST(PolyOffsetOper, HoleFacesAndWiresAreNotOffset) {
  auto polygon = MakePolygon({{SquarePoints(0, 0, 10)}, {SquarePoints(20, 0, 10)}});
  VELPolyFaceIter2D faces(*polygon, 0);
  // Next moves past the first face, so the square at x = 20 becomes the hole face. If it were
  // offset as well, the area below would be 128 instead of 8 x 8 = 64.
  ASSERT_EQ(polygon->SetHoleFace(faces.Next(), true), S_OK);
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(polygon->AddWire(AddVertices(*polygon, {{0, 50}, {10, 50}}), wire), S_OK);
  VELPolyPolygon2D* result = nullptr;
  // A temporary operator is enough here because no origins are asked for afterwards; the result
  // polygon outlives it.
  ASSERT_EQ(VELPolyOffsetOper2D(*polygon).Run(-1.0, 0.01, result), S_OK);
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  EXPECT_EQ(result->GetNbFaces(0), 1);
  EXPECT_NEAR(Poly::GetArea(*result), 64, 1e-9);
}

// ---- orientation -------------------------------------------------------------------------------

TEST(PolyOffsetOper, ResultKeepsTheOrientationLabel) {
  for (int label : {0, 1, 2}) {
    auto polygon = MakePolygon({{SquarePoints(0, 0, 10), SquarePoints(3, 3, 4, true)}}, label);
    VELPolyPolygon2D* result = nullptr;
    ASSERT_EQ(VELPolyOffsetOper2D(*polygon).Run(0.5, 0.01, result), S_OK);
    std::unique_ptr<VELPolyPolygon2D> owned(result);
    EXPECT_EQ(result->GetOrientation(), label);
    VELPolyFaceIter2D faces(*result);
    ASSERT_NE(faces.Current(), nullptr);
    // Under label 2 the outer loop is expected clockwise and the inner one counter-clockwise.
    // Multiplying by this sign lets the same two comparisons serve the three labels.
    const double sign = label == 2 ? -1.0 : 1.0;
    VELPolyFaceLoopIter2D loops(faces.Current());
    EXPECT_GT(sign * Poly::GetSignedArea(*loops.Current()), 0.0) << "outer loop, label " << label;
    // This call also advances the iterator, so Current on the next line is the inner loop.
    ASSERT_NE(loops.Next(), nullptr);
    EXPECT_LT(sign * Poly::GetSignedArea(*loops.Current()), 0.0) << "inner loop, label " << label;
  }
}

// ---- provenance and observer -------------------------------------------------------------------

TEST(PolyOffsetOper, EveryVertexOfARoundOffsetComesFromACorner) {
  auto polygon = MakePolygon({{SquarePoints(0, 0, 10)}});
  VELPolyOffsetOper2D oper(*polygon);
  VELPolyPolygon2D* result = nullptr;
  ASSERT_EQ(oper.Run(1.0, 0.01, result), S_OK);
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  VELPolyVertexIter2D it(*result);
  int count = 0;
  for (VELPolyVertex2D* v = it.Current(); v; v = it.Next(), ++count) {
    VELPolyVertex2D* origin = oper.GetOriginVertex(v);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->GetPolygon(), polygon.get());
    // The vertices of a rounded corner lie on the arc itself and the sag affects just the chords
    // between them, so the distance can be checked far more tightly than the sag of 0.01.
    EXPECT_NEAR(Poly::Position(v).DistanceTo(Poly::Position(origin)), 1.0, 1e-5);
  }
  // Two vertices per corner would make 8. At radius 1 a sag of 0.01 allows chords of about 16
  // degrees, so a quarter turn needs several of them.
  EXPECT_GT(count, 8);
  EXPECT_EQ(oper.GetOriginVertex(polygon->GetVertex(0)), nullptr) << "not a result vertex";
}

/// Carries heights through the offset as a caller that keeps a height per vertex index does:
/// reproductions copy the input height, a split interpolates along the bar split.
class HeightObserver : public VELPolyOffsetObserver2D {
public:
  explicit HeightObserver(std::map<int, double> iInput) : m_Input(std::move(iInput)) {}

  HRESULT ReactToOffsetVertexToVertex(VELPolyVertex2D* iInput, VELPolyVertex2D* iResult) override {
    Set(iResult, iInput);
    ++m_NbSingles;
    return S_OK;
  }
  // The two ends of a squared corner stem from the same input vertex, so both take its height and
  // the bar between them is level.
  HRESULT ReactToOffsetVertexToBar(VELPolyVertex2D* iInput, VELPolyBar2D* iResult) override {
    Set(Poly::StartVertex(iResult), iInput);
    Set(Poly::EndVertex(iResult), iInput);
    ++m_NbBars;
    return S_OK;
  }
  HRESULT ReactToOffsetVertexToVertices(VELPolyVertex2D* iInput, const std::vector<VELPolyVertex2D*>& iResult) override {
    for (VELPolyVertex2D* v : iResult) Set(v, iInput);
    ++m_NbLists;
    return S_OK;
  }
  // Reads the heights of both ends of the bar, so they must have been recorded by an earlier
  // notification; a missing one would silently count as 0. The fraction is measured by distance
  // from the start vertex: 2.75 along a bar of length 3 between heights 0 and 10 gives about 9.17.
  HRESULT PrepareToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex) override {
    const VELPolyVertex2D* s = Poly::StartVertex(iBar);
    const VELPolyVertex2D* e = Poly::EndVertex(iBar);
    const double t = Poly::Position(iNewVertex).DistanceTo(Poly::Position(s)) /
                     Poly::Position(e).DistanceTo(Poly::Position(s));
    m_Result[Poly::GetIndex(iNewVertex)] = m_Result[Poly::GetIndex(s)] * (1 - t) + m_Result[Poly::GetIndex(e)] * t;
    ++m_NbSplits;
    return S_OK;
  }
  // Dropping the entry keeps the map in step with the vertices still in the polygon, which the
  // test checks by comparing its size with the vertex count.
  HRESULT PrepareToRemoveVertex(VELPolyVertex2D* iVertex) override {
    m_Result.erase(Poly::GetIndex(iVertex));
    return S_OK;
  }

  std::map<int, double> m_Input, m_Result;
  // How often each kind of notification arrived; the tests use these to tell a corner reported as
  // a list from one reported as a bar.
  int m_NbSingles = 0, m_NbBars = 0, m_NbLists = 0, m_NbSplits = 0;

private:
  // The map's index operator inserts 0 for an unknown input vertex instead of failing, so a test
  // must supply a height for each vertex of its input.
  void Set(VELPolyVertex2D* iResult, VELPolyVertex2D* iInput) { m_Result[Poly::GetIndex(iResult)] = m_Input[Poly::GetIndex(iInput)]; }
};

TEST(PolyOffsetOper, ObserverCarriesHeightsThroughCornersAndCrossings) {
  // A U with a narrow gap and arms of unequal heights, grown by 0.75 with sharp corners: the top
  // of the short arm meets the inner flank of the tall arm at (1.75, 3.75), on the offset of the
  // bar (1, 1) -> (1, 4), 2.75 / 3 of the way along it. Heights: 0 at (1, 1), 10 at (1, 4).
  auto polygon = MakePolygon({{Loop{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 4}, {0, 4}}}});
  // Keys are vertex indices in the order of the loop's points: 5 is (1, 1) and 6 is (1, 4). The
  // heights are all different, so a vertex traced to the wrong corner shows up as a wrong height.
  std::map<int, double> heights{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {6, 10}, {7, 7}};
  HeightObserver observer(heights);
  VELPolyOffsetOper2D oper(*polygon);
  oper.SetObserver(&observer);
  VELPolyPolygon2D* result = nullptr;
  ASSERT_EQ(oper.Run(0.75, VELPolySharpOffsetBehavior2D(0.0, 0), result), S_OK);
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  EXPECT_TRUE(result->GetObservers().empty()) << "the observer is unregistered after the build";
  EXPECT_EQ(observer.m_NbSplits, 1);
  VELPolyVertexIter2D it(*result);
  int nbVertices = 0;
  for (VELPolyVertex2D* v = it.Current(); v; v = it.Next(), ++nbVertices) {
    ASSERT_TRUE(observer.m_Result.contains(Poly::GetIndex(v))) << "every result vertex gets a height";
    const double height = observer.m_Result[Poly::GetIndex(v)];
    if (VELPolyVertex2D* origin = oper.GetOriginVertex(v)) {
      // Exact equality is right here: the height of a vertex with an origin is copied, with no
      // arithmetic on the way.
      EXPECT_EQ(height, heights[Poly::GetIndex(origin)]);
    } else {
      EXPECT_NEAR(Poly::Position(v).x, 1.75, 1e-6);
      EXPECT_NEAR(Poly::Position(v).y, 3.75, 1e-6);
      // The height changes by 10 / 3 per unit of length along the bar, so a position error of 1e-6
      // becomes about 3.3e-6; hence a wider tolerance than for the coordinates.
      EXPECT_NEAR(height, 10 * 2.75 / 3, 1e-5);
    }
  }
  EXPECT_EQ(observer.m_Result.size(), std::size_t(nbVertices)) << "the temporary vertices were forgotten";
}

TEST(PolyOffsetOper, RoundCornersAreToldAsListsAndSquaredCornersAsBars) {
  auto polygon = MakePolygon({{SquarePoints(0, 0, 10)}});
  std::map<int, double> heights{{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  {
    HeightObserver observer(heights);
    VELPolyOffsetOper2D oper(*polygon);
    oper.SetObserver(&observer);
    VELPolyPolygon2D* result = nullptr;
    ASSERT_EQ(oper.Run(1.0, 0.001, result), S_OK);
    delete result;
    EXPECT_EQ(observer.m_NbLists, 4);
  }
  {
    HeightObserver observer(heights);
    VELPolyOffsetOper2D oper(*polygon);
    oper.SetObserver(&observer);
    VELPolyPolygon2D* result = nullptr;
    ASSERT_EQ(oper.Run(1.0, VELPolySharpOffsetBehavior2D(0.0, 1), result), S_OK);
    std::unique_ptr<VELPolyPolygon2D> owned(result);
    EXPECT_EQ(observer.m_NbBars, 4);
    EXPECT_EQ(result->GetNbVertices(), 8);
    // A sharp corner lies sqrt(2) from its vertex and the cut lies at 1. Each cut therefore
    // removes a right triangle with legs 2 - sqrt(2), about 0.586, and area about 0.172, leaving
    // roughly 143.31 of the 144.
    EXPECT_NEAR(Poly::GetArea(*result), 144 - 4 * (2 - std::sqrt(2.0)) * (2 - std::sqrt(2.0)) / 2, 1e-5)
        << "squares cut each corner at distance 1 from its vertex";
  }
}

// ---- the sharp behaviour's tolerance: thin faces vanish ----------------------------------------

TEST(PolyOffsetOper, InwardSharpOffsetKeepsWideFacesAndDropsStrips) {
  // As the support zones use it: a face stays when its offset by -width / 2 keeps 3 vertices.
  const double width = 0.01;
  // The offset takes 0.005 off each side. The unit square keeps a side of 0.99, and the strip
  // 0.005 wide is used up. The strip 0.0101 wide would leave a sliver of 0.0001, which is below
  // the tolerance of width / 10 = 0.001 and must vanish too.
  for (const auto& [loop, isKept] : {std::pair{SquarePoints(0, 0, 1), true},
                                     std::pair{Loop{{2, 0}, {2.005, 0}, {2.005, 1}, {2, 1}}, false},
                                     std::pair{Loop{{2, 0}, {2.0101, 0}, {2.0101, 1}, {2, 1}}, false}}) {
    auto polygon = MakePolygon({{loop}});
    VELPolyPolygon2D* result = nullptr;
    ASSERT_EQ(VELPolyOffsetOper2D(*polygon).Run(-width * 0.5, VELPolySharpOffsetBehavior2D(width / 10, 0), result), S_OK);
    std::unique_ptr<VELPolyPolygon2D> owned(result);
    EXPECT_EQ(result->GetNbVertices() >= 3, isKept) << "loop starting at " << loop.front().x;
  }
}

// ---- runs and errors ---------------------------------------------------------------------------

TEST(PolyOffsetOper, SecondRunEqualsAFreshOperator) {
  auto polygon = MakePolygon({{SquarePoints(0, 0, 10), SquarePoints(3, 3, 4, true)}});
  VELPolyOffsetOper2D reused(*polygon);
  VELPolyPolygon2D *first = nullptr, *second = nullptr, *fresh = nullptr;
  // The first run differs from the second in both distance and sag, so anything it left behind in
  // the operator would show in the comparison with the fresh one.
  ASSERT_EQ(reused.Run(2.0, 0.01, first), S_OK);
  ASSERT_EQ(reused.Run(-0.5, 0.001, second), S_OK);
  ASSERT_EQ(VELPolyOffsetOper2D(*polygon).Run(-0.5, 0.001, fresh), S_OK);
  std::unique_ptr<VELPolyPolygon2D> a(first), b(second), c(fresh);
  ASSERT_EQ(second->GetNbVertices(), fresh->GetNbVertices());
  VELPolyVertexIter2D i(*second), j(*fresh);
  for (VELPolyVertex2D *v = i.Current(), *w = j.Current(); v && w; v = i.Next(), w = j.Next()) {
    // Positions are compared exactly and in iteration order: the same input and settings must give
    // the same vertices in the same sequence, not merely the same region.
    EXPECT_EQ(Poly::Position(v), Poly::Position(w));
    EXPECT_EQ(reused.GetOriginVertex(v) != nullptr, true);
  }
  EXPECT_EQ(reused.GetOriginVertex(first->GetVertex(0)), nullptr) << "provenance is the last run's";
}

TEST(PolyOffsetOper, BadArgumentsAndFailuresGiveNullResults) {
  auto polygon = MakePolygon({{SquarePoints(0, 0, 10)}});
  VELPolyOffsetOper2D oper(*polygon);
  // A deliberately non-null start value, never dereferenced. It makes the null check below prove
  // that a failed run resets the pointer, which a pointer already null could not show.
  VELPolyPolygon2D* result = reinterpret_cast<VELPolyPolygon2D*>(1);
  EXPECT_EQ(oper.Run(NAN, 0.1, result), E_INVALIDARG);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(oper.Run(1.0, 0.0, result), E_INVALIDARG);
  EXPECT_EQ(oper.Run(1.0, -0.1, result), E_INVALIDARG);
  // A distance this large is refused as an argument, whereas the oversized square below is met
  // while the offset runs and so reports E_FAIL.
  EXPECT_EQ(oper.Run(1e10, 0.1, result), E_INVALIDARG);
  EXPECT_EQ(oper.Run(1.0, VELPolySharpOffsetBehavior2D(-1.0, 0), result), E_INVALIDARG);
  auto huge = MakePolygon({{SquarePoints(0, 0, 2e9)}});
  EXPECT_EQ(VELPolyOffsetOper2D(*huge).Run(1.0, 0.1, result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  {
    vel::testing::ScopedFailures failures("VELPolyOffsetOper2D::Run", 1);
    EXPECT_EQ(oper.Run(1.0, 0.1, result), E_FAIL);
    EXPECT_EQ(result, nullptr);
  }
  // The injected failure ended with its scope. The same operator must now succeed, so neither the
  // refused calls nor the failed one may leave it unusable.
  EXPECT_EQ(oper.Run(1.0, 0.1, result), S_OK);
  delete result;
}

// ---- wire offsets ------------------------------------------------------------------------------

std::unique_ptr<VELPolyPolygon2D> MakeWire(const Loop& iPoints) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  VELPolyWire2D* wire = nullptr;
  // A non-fatal check, because fatal assertions do not compile in a function that returns a value.
  EXPECT_EQ(polygon->AddWire(AddVertices(*polygon, iPoints), wire), S_OK);
  return polygon;
}

// Expects exactly one wire in the result, so a side that has no chain must be tested by calling
// the operator directly. The null check avoids a crash after a failed run, which has already been
// reported above it.
std::vector<VELMathPoint2D> RunWire(const VELPolyPolygon2D& iPolygon, int iSide, double iDistance, double iSag = 0.1) {
  VELPolyPolygon2D* result = nullptr;
  EXPECT_EQ(VELPolyWireOffsetOper2D(iPolygon).Run(iSide, iDistance, iSag, result), S_OK);
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  if (!result) return {};
  EXPECT_EQ(result->GetNbWires(), 1);
  EXPECT_EQ(result->GetNbFaces(0), 0);
  VELPolyWireIter2D wires(*result);
  return wires.Current() ? WirePoints(wires.Current()) : std::vector<VELMathPoint2D>{};
}

void ExpectSameChain(const std::vector<VELMathPoint2D>& iA, const std::vector<VELMathPoint2D>& iB) {
  // Fatal, since the loop below indexes both lists with the size of the first. The comparison goes
  // point by point, so it checks the direction of the chain as well as its shape.
  ASSERT_EQ(iA.size(), iB.size());
  for (std::size_t i = 0; i < iA.size(); ++i) EXPECT_LT(iA[i].DistanceTo(iB[i]), 1e-6) << "point " << i;
}

TEST(PolyWireOffsetOper, SidesAndDirectionsOfAStraightWire) {
  auto wire = MakeWire({{0, 0}, {10, 0}});
  // Side 1 is the left of the wire and follows its direction; side 0 is the right and runs
  // backwards. A negative distance moves the chain across the wire but leaves its direction alone,
  // and distance 0 gives the wire itself, reversed for side 0.
  ExpectSameChain(RunWire(*wire, 1, 1.0), {{0, 1}, {10, 1}});
  ExpectSameChain(RunWire(*wire, 0, 1.0), {{10, -1}, {0, -1}});
  ExpectSameChain(RunWire(*wire, 1, -1.0), {{0, -1}, {10, -1}});
  ExpectSameChain(RunWire(*wire, 0, 0.0), {{10, 0}, {0, 0}});
}

struct WireBandCase {
  const char* m_Name;
  Loop m_Wire;
  double m_Distance;
  double m_Area;       // area of the band bounded by the two chains
  double m_Tolerance;  // the sag over the round corners' arcs
};

class PolyWireOffsetBands : public ::testing::TestWithParam<WireBandCase> {};

TEST_P(PolyWireOffsetBands, SideOneThenSideZeroBoundABand) {
  const WireBandCase& c = GetParam();
  auto wire = MakeWire(c.m_Wire);
  // Appending works because side 0 runs backwards. The straight wire gives (0, 1), (10, 1), (10,
  // -1), (0, -1) with signed area -20, hence the minus sign in the check. Were both chains to run
  // the same way, the outline would cross itself and the two halves would cancel to 0.
  std::vector<VELMathPoint2D> band = RunWire(*wire, 1, c.m_Distance, kSag);
  const std::vector<VELMathPoint2D> back = RunWire(*wire, 0, c.m_Distance, kSag);
  ASSERT_GE(band.size(), 2u);
  ASSERT_GE(back.size(), 2u);
  band.insert(band.end(), back.begin(), back.end());
  // Joined, the chains run along the left side and back along the right: clockwise, no bow-tie.
  EXPECT_NEAR(-SignedArea(band), c.m_Area, c.m_Tolerance);
}

// For the left turn, the left strips overlap in a unit square and cover 10 + 10 - 1 = 19, while
// the right ones cover 20 plus a quarter disc of pi / 4. The right turn is the mirror image. The
// single quarter arc has length pi / 2, which scales the sag in the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Table, PolyWireOffsetBands,
    ::testing::Values(
        WireBandCase{"Straight", {{0, 0}, {10, 0}}, 1.0, 20, 1e-9},
        // Left turn: the left side is cut where its bars meet; the right side turns round (10, 0).
        WireBandCase{"LeftTurn", {{0, 0}, {10, 0}, {10, 10}}, 1.0, 39 + kPi / 4, kPi / 2 * kSag},
        WireBandCase{"RightTurn", {{0, 0}, {10, 0}, {10, -10}}, 1.0, 39 + kPi / 4, kPi / 2 * kSag}),
    [](const ::testing::TestParamInfo<WireBandCase>& info) { return std::string(info.param.m_Name); });

TEST(PolyWireOffsetOper, SideInsideTheBandOfAHairpinHasNoChain) {
  // The turn is 1 wide, the band 2: the inner side lies inside the band; the outer side runs
  // round both corners, from (0, -1) to (0, 2) against the wire's direction for side 0.
  auto wire = MakeWire({{0, 0}, {10, 0}, {10, 1}, {0, 1}});
  VELPolyPolygon2D* result = nullptr;
  // A side without a chain still counts as success: the polygon comes back without wires instead
  // of a failure code.
  ASSERT_EQ(VELPolyWireOffsetOper2D(*wire).Run(1, 1.0, 0.01, result), S_OK);
  std::unique_ptr<VELPolyPolygon2D> owned(result);
  EXPECT_EQ(result->GetNbWires(), 0);
  const std::vector<VELMathPoint2D> outer = RunWire(*wire, 0, 1.0, 0.01);
  ASSERT_GE(outer.size(), 4u);
  // The last bar heads towards negative x, so its right side is above it: side 0 starts at (0, 2),
  // beside the wire's end, and finishes at (0, -1), beside its start.
  EXPECT_LT(outer.front().DistanceTo({0, 2}), 1e-6);
  EXPECT_LT(outer.back().DistanceTo({0, -1}), 1e-6);
}

TEST(PolyWireOffsetOper, PolygonWithoutWiresGivesEmptyPolygonAndBadArgumentsFail) {
  auto faces = MakePolygon({{SquarePoints(0, 0, 1)}});
  VELPolyPolygon2D* result = nullptr;
  // The input has a face but no wire. The face is neither offset nor copied, so the result is a
  // valid, empty polygon.
  ASSERT_EQ(VELPolyWireOffsetOper2D(*faces).Run(1, 1.0, 0.1, result), S_OK);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->IsEmpty());
  delete result;
  auto wire = MakeWire({{0, 0}, {1, 0}});
  VELPolyWireOffsetOper2D oper(*wire);
  EXPECT_EQ(oper.Run(2, 1.0, 0.1, result), E_INVALIDARG);
  EXPECT_EQ(oper.Run(1, NAN, 0.1, result), E_INVALIDARG);
  EXPECT_EQ(oper.Run(1, 1.0, 0.0, result), E_INVALIDARG);
  // Until a failed run clears it, the pointer still holds the address deleted above, so this check
  // shows that refused arguments reset it.
  EXPECT_EQ(result, nullptr);
  vel::testing::ScopedFailures failures("VELPolyWireOffsetOper2D::Run", 1);
  EXPECT_EQ(oper.Run(1, 1.0, 0.1, result), E_FAIL);
  EXPECT_EQ(result, nullptr);
}

}  // namespace

// ---- randomised properties ---------------------------------------------------------------------

namespace {

// Projects p onto the line through a and b and clamps the parameter to the segment. For p = (3,
// 4), a = (0, 0), b = (2, 0) it is 6 / 4 = 1.5, clamped to 1, so the distance is taken to b:
// sqrt(17). A segment of zero length would divide 0 by 0, so it is treated as the point a.
double DistanceToSegment(const VELMathPoint2D& p, const VELMathPoint2D& a, const VELMathPoint2D& b) {
  const VELMathVector2D ab = b - a;
  const double l2 = ab.SquareNorm();
  const double t = l2 == 0.0 ? 0.0 : std::clamp(((p - a) * ab) / l2, 0.0, 1.0);
  return (a + ab * t).DistanceTo(p);
}

double DistanceToChain(const VELMathPoint2D& p, const Loop& iPoints, bool iClosed) {
  double best = INFINITY;
  const std::size_t n = iPoints.size();
  // With n points a closed chain has n segments, the last one returning to the start, and an open
  // one has n - 1. Adding 1 to i instead of subtracting it from n avoids unsigned wrap-around for
  // an empty list, which yields infinity.
  for (std::size_t i = 0; i + (iClosed ? 0 : 1) < n; ++i) best = std::min(best, DistanceToSegment(p, iPoints[i], iPoints[(i + 1) % n]));
  return best;
}

/// A star-shaped loop of n vertices about (0, 0), radii in [2, 6]: concave and convex corners.
Loop RandomStar(std::mt19937& ioRng, int iVertices) {
  std::uniform_real_distribution<double> radius(2.0, 6.0);
  Loop loop;
  for (int i = 0; i < iVertices; ++i) {
    // The angle grows steadily and the radius stays positive, so with the five or more vertices
    // used here the loop is counter-clockwise and cannot cross itself, whatever radii are drawn.
    const double a = 2.0 * kPi * i / iVertices, r = radius(ioRng);
    loop.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return loop;
}

}  // namespace

TEST(PolyOffsetProperties, RandomStarsOffsetToTheRightDistanceAndKeepTheirProvenance) {
  constexpr unsigned kSeed = 20261226;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> distance(0.05, 1.5);
  const double sag = 1e-3, tolerance = 1e-5;  // the chords' sag, the 1 nm grid with margin
  int nbChecked = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const Loop star = RandomStar(rng, 5 + trial % 20);
    const double d = distance(rng);
    auto polygon = MakePolygon({{star}});
    SCOPED_TRACE(::testing::Message() << "seed " << kSeed << ", trial " << trial << ", distance " << d);
    VELPolyPolygon2D *out = nullptr, *in = nullptr;
    // One operator per direction, because provenance belongs to the last run and the loop below
    // queries the origins of both results.
    VELPolyOffsetOper2D outOper(*polygon), inOper(*polygon);
    ASSERT_EQ(outOper.Run(d, sag, out), S_OK);
    ASSERT_EQ(inOper.Run(-d, sag, in), S_OK);
    std::unique_ptr<VELPolyPolygon2D> ownedOut(out), ownedIn(in);
    const double area = Poly::GetArea(*polygon);
    EXPECT_GT(Poly::GetArea(*out), area) << "an outset never loses area";
    // Holds even when the inset is used up: the result is then an empty polygon of area 0, and the
    // vertex loop below has nothing to visit.
    EXPECT_LT(Poly::GetArea(*in), area) << "an inset never gains area";
    // Every vertex of a round offset lies at |d| from the input's boundary (chords inside the
    // arcs: up to the sag nearer), and a vertex with an origin at |d| from it (round) or on a
    // corner of its bars (inwards: concave corners are sharp).
    for (auto [result, oper, sign] : {std::tuple{out, &outOper, 1.0}, std::tuple{in, &inOper, -1.0}}) {
      VELPolyVertexIter2D it(*result);
      for (VELPolyVertex2D* v = it.Current(); v; v = it.Next(), ++nbChecked) {
        const double toBoundary = DistanceToChain(Poly::Position(v), star, true);
        EXPECT_LE(toBoundary, d + tolerance) << "sign " << sign;
        EXPECT_GE(toBoundary, d - sag - tolerance) << "sign " << sign << " (crossings of chords: up to the sag)";
        if (VELPolyVertex2D* origin = oper->GetOriginVertex(v)) {
          // A lower bound alone, because a sharp corner lies farther from its vertex than the
          // distance: at a right angle it is sqrt(2) times as far.
          EXPECT_GE(Poly::Position(v).DistanceTo(Poly::Position(origin)), d - tolerance);
        }
      }
    }
  }
  // Guards against passing with hardly anything compared, for instance if the results came back
  // empty.
  EXPECT_GT(nbChecked, 1000);
}

TEST(PolyOffsetProperties, RandomWireChainsLieAtTheDistance) {
  constexpr unsigned kSeed = 777;
  std::mt19937 rng(kSeed);
  // These ranges keep neighbouring offset bars from using each other up. At distance 0.2 the
  // sharpest turn, 1.2 radians, trims 0.2 x tan(0.6), about 0.14, from the end of a bar; trimmed
  // at both ends, the shortest bar of 0.5 still keeps more than 0.2.
  std::uniform_real_distribution<double> step(0.5, 3.0), turn(-1.2, 1.2);
  int nbChecked = 0;
  for (int trial = 0; trial < 30; ++trial) {
    Loop points{{0, 0}};
    double heading = 0.0;
    for (int k = 0; k < 3 + trial % 6; ++k) {
      heading += turn(rng);
      const double l = step(rng);
      points.push_back({points.back().x + l * std::cos(heading), points.back().y + l * std::sin(heading)});
    }
    auto wire = MakeWire(points);
    const double d = 0.2;
    SCOPED_TRACE(::testing::Message() << "seed " << kSeed << ", trial " << trial);
    for (int side : {0, 1}) {
      VELPolyPolygon2D* result = nullptr;
      ASSERT_EQ(VELPolyWireOffsetOper2D(*wire).Run(side, d, 1e-3, result), S_OK);
      std::unique_ptr<VELPolyPolygon2D> owned(result);
      VELPolyWireIter2D wires(*result);
      if (!wires.Current()) continue;  // a side inside the band
      const std::vector<VELMathPoint2D> chain = WirePoints(wires.Current());
      for (const VELMathPoint2D& p : chain) {
        // The wire is measured as an open chain; a closing segment from its end to its start could
        // lie nearer to a point and give too small a distance.
        EXPECT_NEAR(DistanceToChain(p, points, false), d, 1e-5);
        ++nbChecked;
      }
      // The chain starts beside the wire's start (side 1) or its end (side 0).
      const VELMathPoint2D& near = side == 1 ? points.front() : points.back();
      EXPECT_NEAR(chain.front().DistanceTo(near), d, 1e-5);
    }
  }
  EXPECT_GT(nbChecked, 100);
}
