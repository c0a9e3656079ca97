// The 2D symmetric difference of two layer polygons: face origins and holes, the boundary-edge
// observers (pieces of every boundary bar, their vertices), ChainBars, and an area identity
// against the Boolean intersection on random polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "StockPolygons.h"
#include "VELKIBPolySymmetricDiffOperator.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using vel::stocktest::FilledArea;
using vel::stocktest::PolygonFrom;
using vel::stocktest::RingPolygon;
using vel::stocktest::Square;
using vel::stocktest::SquarePolygon;
using Observer = VELKIBPolyBoundaryEdgeObserver;

namespace {

/// The observers handed out by an operator, each with the reference it came with.
struct Observers {
  // Both start null because GetBoundaryEdgeObservers leaves a pointee untouched when it has no
  // observer for that side, so null here means that none was handed out.
  Observer* m_A = nullptr;
  Observer* m_B = nullptr;
  rpl::SharedPtr<Observer> m_HoldA, m_HoldB;
  explicit Observers(const VELKIBPolySymmetricDiffOperator& iOperator) {
    iOperator.GetBoundaryEdgeObservers(&m_A, &m_B);
    // Attach takes over the reference the getter gave without adding another, so the destructor
    // drops exactly that one. The raw m_A and m_B stay usable only as long as this object lives.
    m_HoldA = rpl::SharedPtr<Observer>::Attach(m_A);
    m_HoldB = rpl::SharedPtr<Observer>::Attach(m_B);
  }
};

// Twice the signed area of triangle o, a, b, positive when b lies left of the line from o to a.
// Divided by the length of oa it is b's distance from that line: for o (0,0), a (4,0), b (1,0.5)
// it is 2, and 2 / 4 = 0.5.
double Cross(const VELMathPoint2D& o, const VELMathPoint2D& a, const VELMathPoint2D& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
double Distance(const VELMathPoint2D& a, const VELMathPoint2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Every operand boundary bar's pieces chain from one end of the bar to the other, lie on it,
/// and cover its length; every piece vertex is in the vertex map with 0. Returns the number of
/// pieces (to check the map is not vacuous).
int CheckObserverCoversBars(const Observer& iObserver, double iTolerance) {
  int pieces = 0;
  // The keys are bars of the input polygon and the sets hold bars of the result, so the operand
  // must still be alive when this runs, even if the operator is gone.
  for (const auto& [bar, set] : iObserver.GetBarMap()) {
    const VELMathPoint2D& s = bar->GetStartVertex()->GetPosition();
    const VELMathPoint2D& e = bar->GetEndVertex()->GetPosition();
    const double length = Distance(s, e);
    std::vector<VELPolyVertex2D*> chain;
    EXPECT_EQ(Observer::ChainBars(set, chain), eKIBNoError);
    // A refused set leaves the chain empty, and front() on it would be undefined. The failure is
    // already recorded above, so the loop goes on to the next bar. A collapsed bar has an empty
    // set and would fail here, so this helper suits only observers without collapsed bars.
    if (chain.size() < 2) continue;
    const VELMathPoint2D& c0 = chain.front()->GetPosition();
    const VELMathPoint2D& c1 = chain.back()->GetPosition();
    // ChainBars may start at either end of the bar, so the ends are compared in both pairings and
    // the better one counts.
    EXPECT_NEAR(std::min(Distance(c0, s) + Distance(c1, e), Distance(c0, e) + Distance(c1, s)), 0.0, iTolerance)
        << "the chain runs from one end of the bar to the other";
    double covered = 0.0;
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const VELMathPoint2D& p = chain[k]->GetPosition();
      EXPECT_NEAR(Cross(s, e, p) / length, 0.0, iTolerance) << "piece vertex off its bar";
      const auto at = iObserver.GetVertexMap().find(chain[k]);
      EXPECT_TRUE(at != iObserver.GetVertexMap().end() && at->second == 0);
      // Summing the steps catches a chain that doubles back, which the end and on-line checks let
      // through: on a bar from 0 to 4, the chain 0, 3, 2, 4 sums to 3 + 1 + 2 = 6.
      if (k > 0) covered += Distance(chain[k - 1]->GetPosition(), p);
    }
    EXPECT_NEAR(covered, length, iTolerance);
    pieces += static_cast<int>(set.size());
  }
  return pieces;
}

double AreaOfOrigin(const VELKIBPolySymmetricDiffOperator& iOperator, int iOrigin) {
  double area = 0.0;
  // With 1 the iterator leaves out the holes, which HoleArea reaches by passing 0. Origin 1 stands
  // for the first operand and 2 for the second.
  for (VELPolyFaceIter2D faces(*iOperator.GetResult(), 1); faces.Current(); faces.Next())
    if (iOperator.GetOriginOperand(faces.Current()) == iOrigin) area += Poly::GetArea(faces.Current());
  return area;
}

// For two operands without holes of their own, this is the area they share: the symmetric
// difference keeps the common region as a hole face instead of dropping it.
double HoleArea(const VELPolyPolygon2D& iPolygon) {
  double area = 0.0;
  for (VELPolyFaceIter2D faces(iPolygon, 0); faces.Current(); faces.Next())
    if (faces.Current()->IsHole()) area += Poly::GetArea(faces.Current());
  return area;
}

/// |A n B| with the Boolean operator's intersection on a copy of A (another rule of the engine).
double IntersectionArea(const VELPolyPolygon2D& iA, const VELPolyPolygon2D& iB) {
  // The operator writes its result into its first operand, so it gets a copy and iA stays intact
  // for the symmetric difference run that follows.
  VELPolyPolygon2D target;
  VELPolyCopyOper2D().Run(iA, target);
  target.SetOrientation(iA.GetOrientation());
  // Declared before the operator that receives its address, so it is destroyed after it.
  VELPolyExactArithmetic arithmetic;
  VELPolyBooleanOper2D oper(&arithmetic);
  oper.SetExactProvenanceRequired();  // the exact engine, as the symmetric difference uses
  // These are EXPECT checks because the ASSERT macros return without a value and so cannot be used
  // in a function that returns a double.
  EXPECT_EQ(oper.Set(&target, 0), S_OK);
  EXPECT_EQ(oper.AddOperand(1, iB), S_OK);
  EXPECT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanIntersection), S_OK);
  return FilledArea(target);
}

/// A star-shaped simple polygon of n >= 4 vertices around (cx, cy), counter-clockwise: vertex i
/// at angle 2 pi (i + u) / n with u in [0, 0.8), so that successive angles differ by less than
/// pi (the loop cannot cross itself), and a random radius.
std::unique_ptr<VELPolyPolygon2D> RandomStar(std::mt19937& ioRandom, double iCx, double iCy, int iN) {
  // The largest gap between neighbours is 1.8 steps: for n = 4 that is 1.8 * 90 = 162 degrees, but
  // for n = 3 it would be 216, hence the lower limit on n. The smallest gap is 0.2 steps, so the
  // order of the angles holds, and a radius of at least 0.5 keeps the centre strictly inside.
  std::uniform_real_distribution<double> jitter(0.0, 0.8), radius(0.5, 2.0);
  vel::stocktest::Loop loop;
  for (int i = 0; i < iN; ++i) {
    const double a = 2.0 * std::numbers::pi * (i + jitter(ioRandom)) / iN;
    const double r = radius(ioRandom);
    loop.push_back({iCx + r * std::cos(a), iCy + r * std::sin(a)});
  }
  return PolygonFrom({{loop}});
}

}  // namespace

TEST(SymmetricDiff, OnlyAGivesACopyOfAWithItsObserver) {
  auto a = RingPolygon(0, 0, 4, 1, 1, 2);
  VELKIBPolySymmetricDiffOperator oper(a.get(), nullptr);
  ASSERT_EQ(oper.Run(), eKIBNoError);
  auto result = oper.GetResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetNbFaces(1), 1);
  // The outer square has area 16 and the hole 4, which leaves 12. The two loops have four bars and
  // four corners each, hence the counts of 8 below.
  EXPECT_DOUBLE_EQ(FilledArea(*result), 12.0);
  for (VELPolyFaceIter2D faces(*result, 1); faces.Current(); faces.Next()) EXPECT_EQ(oper.GetOriginOperand(faces.Current()), 1);
  // Only compared, never dereferenced. The Observers helper would not do here: it starts from null
  // and could not tell an untouched pointee from one set to null.
  Observer* sentinel = reinterpret_cast<Observer*>(0x1);
  Observer* oA = nullptr;
  Observer* oB = sentinel;
  oper.GetBoundaryEdgeObservers(&oA, &oB);
  ASSERT_NE(oA, nullptr);
  EXPECT_EQ(oB, sentinel) << "no B observer: the pointee stays as the caller set it";
  EXPECT_EQ(oA->GetBarMap().size(), 8u);
  EXPECT_EQ(CheckObserverCoversBars(*oA, 0.0), 8);
  EXPECT_EQ(oA->GetVertexMap().size(), 8u);
  // The getter gave a reference and no holder took it over, so it is dropped by hand.
  Observer::ReleaseObject(oA);
}

TEST(SymmetricDiff, OnlyBFacesAllHaveOriginTwo) {
  auto b = SquarePolygon(0, 0, 1);
  VELKIBPolySymmetricDiffOperator oper(nullptr, b.get());
  ASSERT_EQ(oper.Run(), eKIBNoError);
  Observers observers(oper);
  EXPECT_EQ(observers.m_A, nullptr);
  ASSERT_NE(observers.m_B, nullptr);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_B, 0.0), 4);
  VELPolyFaceIter2D faces(*oper.GetResult(), 1);
  ASSERT_NE(faces.Current(), nullptr);
  EXPECT_EQ(oper.GetOriginOperand(faces.Current()), 2);
}

TEST(SymmetricDiff, BothNullGiveAnEmptyPolygonAndNoObserver) {
  VELKIBPolySymmetricDiffOperator oper(nullptr, nullptr);
  ASSERT_EQ(oper.Run(), eKIBNoError);
  ASSERT_TRUE(oper.GetResult());
  EXPECT_TRUE(oper.GetResult()->IsEmpty());
  Observers observers(oper);
  EXPECT_EQ(observers.m_A, nullptr);
  EXPECT_EQ(observers.m_B, nullptr);
  // A face from an unrelated polygon is still answered with 2, while null gives 0. An answer of 2
  // therefore says something only about faces of this operator's result.
  auto other = SquarePolygon(0, 0, 1);
  EXPECT_EQ(oper.GetOriginOperand(VELPolyFaceIter2D(*other).Current()), 2);
  EXPECT_EQ(oper.GetOriginOperand(nullptr), 0);
}

TEST(SymmetricDiff, EqualSquaresGiveOnlyHolesAndSharedPieces) {
  auto a = SquarePolygon(0, 0, 2);
  auto b = SquarePolygon(0, 0, 2);
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  // Requests, ahead of Run, the vertex map that is read at the end of this test.
  oper.SetKeepInputToCopyVertexMap();
  ASSERT_EQ(oper.Run(), eKIBNoError);
  auto result = oper.GetResult();
  EXPECT_EQ(result->GetNbFaces(1), 0) << "no region lies in exactly one square";
  EXPECT_GE(result->GetNbFaces(0), 1);
  EXPECT_DOUBLE_EQ(HoleArea(*result), 4.0);
  Observers observers(oper);
  ASSERT_NE(observers.m_A, nullptr);
  ASSERT_NE(observers.m_B, nullptr);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_A, 0.0), 4);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_B, 0.0), 4);
  // Vertices at the same point are one result vertex: A's and B's corners map to the same ones.
  const auto& map = oper.GetInputToCopyVertexMap();
  VELPolyVertexIter2D va(*a), vb(*b);
  // Both squares are built by the same call with the same numbers, so walking them in step pairs
  // the corners that coincide.
  for (; va.Current() && vb.Current(); va.Next(), vb.Next()) {
    // Must be fatal, because at() below throws on a missing key.
    ASSERT_TRUE(map.count(va.Current()) && map.count(vb.Current()));
    EXPECT_EQ(map.at(va.Current()), map.at(vb.Current()));
    EXPECT_EQ(map.at(va.Current())->GetPosition(), va.Current()->GetPosition());
  }
}

TEST(SymmetricDiff, NestedSquaresGiveARingOfOriginOneAndAHole) {
  auto a = SquarePolygon(0, 0, 4);
  auto b = SquarePolygon(1, 1, 2);
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  ASSERT_EQ(oper.Run(), eKIBNoError);
  auto result = oper.GetResult();
  EXPECT_EQ(result->GetNbFaces(1), 1);
  // 16 - 4 = 12. B lies wholly inside A, so nothing has origin 2, yet B's four sides stay in the
  // result as the border of the hole and its observer still finds them.
  EXPECT_DOUBLE_EQ(AreaOfOrigin(oper, 1), 12.0);
  EXPECT_DOUBLE_EQ(AreaOfOrigin(oper, 2), 0.0);
  EXPECT_DOUBLE_EQ(HoleArea(*result), 4.0);
  Observers observers(oper);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_A, 0.0), 4);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_B, 0.0), 4);
}

TEST(SymmetricDiff, CrossingSquaresSplitTheirBarsAndTellTheEdits) {
  auto a = SquarePolygon(0, 0, 2);
  auto b = SquarePolygon(1, 1, 2);
  // Created before Run so that the trace lines switched on by SetVerbose land in it.
  VELRPLOutputCapture capture;
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  oper.SetVerbose();
  ASSERT_EQ(oper.Run(), eKIBNoError);
  EXPECT_NE(capture.GetText().find("Passage dans VELKIBPolySymmetricDiffObserver::ReactToSplitBar\n"), std::string::npos);
  // The squares share the unit square from (1,1) to (2,2), so each keeps 4 - 1 = 3 and the hole
  // has area 1.
  EXPECT_DOUBLE_EQ(AreaOfOrigin(oper, 1), 3.0);
  EXPECT_DOUBLE_EQ(AreaOfOrigin(oper, 2), 3.0);
  EXPECT_DOUBLE_EQ(HoleArea(*oper.GetResult()), 1.0);
  Observers observers(oper);
  // Two bars of each square are cut in two by the other square.
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_A, 1e-12), 6);
  // The cuts are at (2,1) and (1,2): two whole bars and two halved ones give 2 + 2 * 2 = 6 pieces.
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_B, 1e-12), 6);
}

TEST(SymmetricDiff, SharedEdgeAndSharedCornersAreMergedAndTold) {
  // B's left side lies on A's right side, partly: vertices merge and bars merge.
  auto a = SquarePolygon(0, 0, 2);
  // The corner (2,0) coincides with a corner of A, while (2,1) falls in the middle of A's right
  // side and splits it, giving A 3 + 2 = 5 pieces.
  auto b = PolygonFrom({{{{2, 0}, {3, 0}, {3, 1}, {2, 1}}}});
  VELRPLOutputCapture capture;
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  oper.SetVerbose();
  ASSERT_EQ(oper.Run(), eKIBNoError);
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("Passage dans VELKIBPolySymmetricDiffObserver::PrepareToMergeVertices\n"), std::string::npos);
  EXPECT_NE(text.find("Passage dans VELKIBPolySymmetricDiffObserver::PrepareToMergeBars\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(AreaOfOrigin(oper, 1), 4.0);
  EXPECT_DOUBLE_EQ(AreaOfOrigin(oper, 2), 1.0);
  Observers observers(oper);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_A, 0.0), 5) << "A's right side in two pieces";
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_B, 0.0), 4);
  // The shared piece is one result bar, in both observers.
  const VELPolyBar2D* shared = nullptr;
  // Only B's left side has both ends at x = 2. The exact comparison holds because these are B's
  // own input coordinates.
  for (const auto& [bar, set] : observers.m_B->GetBarMap())
    if (bar->GetStartVertex()->GetPosition().x == 2 && bar->GetEndVertex()->GetPosition().x == 2) shared = *set.begin();
  ASSERT_NE(shared, nullptr);
  int holders = 0;
  // Looks for the same bar object, not merely one at the same place. The cast only matches the key
  // type of the set; nothing is changed through it.
  for (const auto& [bar, set] : observers.m_A->GetBarMap()) holders += static_cast<int>(set.count(const_cast<VELPolyBar2D*>(shared)));
  EXPECT_EQ(holders, 1);
}

TEST(SymmetricDiff, ObserversOutliveTheOperatorAndASecondRunMatchesTheFirst) {
  // The operands are declared outside the inner scope because the observer's bar map is read after
  // the operator is gone and its keys are their bars.
  auto a = SquarePolygon(0, 0, 2);
  auto b = SquarePolygon(1, 1, 2);
  Observer* oA = nullptr;
  {
    VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
    ASSERT_EQ(oper.Run(), eKIBNoError);
    // Kept as a number, so that the comparison does not depend on the first result after the
    // second Run.
    const double first = FilledArea(*oper.GetResult());
    ASSERT_EQ(oper.Run(), eKIBNoError);
    EXPECT_DOUBLE_EQ(FilledArea(*oper.GetResult()), first);
    // Null for the second argument asks for A's observer alone.
    oper.GetBoundaryEdgeObservers(&oA, nullptr);
  }
  ASSERT_NE(oA, nullptr);
  // The result polygon is still reachable through the observer, with its two filled regions, A
  // minus B and B minus A.
  EXPECT_EQ(oA->GetPolygon()->GetNbFaces(1), 2);
  EXPECT_EQ(CheckObserverCoversBars(*oA, 1e-12), 6);
  // A count of 2 after AddRef shows that the caller's reference was the only one left, so the
  // ReleaseObject below gives up the last.
  EXPECT_EQ(oA->AddRef(), 2);
  EXPECT_EQ(oA->Release(), 1);
  Observer::ReleaseObject(oA);
}

TEST(SymmetricDiff, AFailedBooleanIsRunAgainOnAGrid) {
  auto a = SquarePolygon(0, 0, 2);
  auto b = SquarePolygon(1, 1, 2.1);
  // Makes just the first Boolean run fail, so the second attempt, on the grid, can succeed. The
  // warning checked below proves that this path was taken.
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 1);
  VELRPLOutputCapture capture;
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  ASSERT_EQ(oper.Run(), eKIBNoError);
  EXPECT_NE(capture.GetText().find("[w] the exact overlay could not round its crossings: again with the operands on a grid"),
            std::string::npos);
  // The looser tolerance allows for rounding to the grid: a step of 2^-24 is about 6e-8, and
  // moving the sides by that much changes these areas by less than 1e-6.
  EXPECT_NEAR(AreaOfOrigin(oper, 1), 3.0, 1e-6);
  EXPECT_NEAR(AreaOfOrigin(oper, 2), 2.1 * 2.1 - 1.0, 1e-6);
  Observers observers(oper);
  ASSERT_NE(observers.m_A, nullptr);
  EXPECT_EQ(CheckObserverCoversBars(*observers.m_A, 1e-6), 6);
}

TEST(SymmetricDiff, ABarTheGridShrinksToAVertexIsToldAsCollapsed) {
  // A's right side starts with a bar of 1e-9 mm, far below the first grid step (2^-24 mm).
  auto a = PolygonFrom({{{{0, 0}, {2, 0}, {2, 1e-9}, {2, 2}, {0, 2}}}});
  auto b = SquarePolygon(1, 1, 2);
  // Without the forced failure the operands would not be put on a grid and the tiny bar would not
  // collapse.
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 1);
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  ASSERT_EQ(oper.Run(), eKIBNoError);
  Observers observers(oper);
  ASSERT_NE(observers.m_A, nullptr);
  // Fatal, since the next line dereferences begin().
  ASSERT_EQ(observers.m_A->GetCollapsedBars().size(), 1u);
  const auto& [bar, vertex] = *observers.m_A->GetCollapsedBars().begin();
  // The collapsed bar keeps its key in the bar map, with no pieces. What remains of it is the
  // vertex paired with it, at (2,0), which lies exactly on the grid.
  EXPECT_TRUE(observers.m_A->GetBarMap().at(bar).empty());
  EXPECT_EQ(vertex->GetPosition(), VELMathPoint2D(2, 0));
  EXPECT_EQ(observers.m_A->GetVertexMap().count(vertex), 1u);
  EXPECT_TRUE(observers.m_B->GetCollapsedBars().empty());
}

TEST(SymmetricDiff, FailedBooleanOnEveryGridGivesCodeEmptyResultAndNoObserver) {
  auto a = SquarePolygon(0, 0, 2);
  auto b = SquarePolygon(1, 1, 2);
  // Covers the first attempt and the retries on grids. A fifth attempt would not be made to fail,
  // so the test also pins that at most three retries follow.
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 4);
  VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
  EXPECT_EQ(oper.Run(), eKIBGeometryFailed);
  ASSERT_TRUE(oper.GetResult());
  EXPECT_TRUE(oper.GetResult()->IsEmpty());
  Observers observers(oper);
  EXPECT_EQ(observers.m_A, nullptr);
  EXPECT_EQ(observers.m_B, nullptr);
}

// |A xor B| = |A| + |B| - 2 |A n B|, with the intersection from the Boolean operator; the
// symmetric difference's own parts agree: origin 1 is A minus B, origin 2 is B minus A.
TEST(SymmetricDiff, RandomStarsMeetTheAreaIdentity) {
  // A fixed seed repeats the same sequence of random numbers on each run, and the trace in the
  // loop names the round that failed.
  constexpr unsigned kSeed = 20261226;
  std::mt19937 random(kSeed);
  std::uniform_real_distribution<double> shift(-1.5, 1.5);
  int nonTrivial = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " round " + std::to_string(round));
    // A gets 5 to 11 vertices and B 4 to 8, so both respect RandomStar's minimum of 4. As 7 and 5
    // share no factor, the first 35 rounds go through each pairing of the two counts.
    auto a = RandomStar(random, 0, 0, 5 + round % 7);
    auto b = RandomStar(random, shift(random), shift(random), 4 + round % 5);
    const double areaA = FilledArea(*a), areaB = FilledArea(*b);
    const double common = IntersectionArea(*a, *b);
    VELKIBPolySymmetricDiffOperator oper(a.get(), b.get());
    ASSERT_EQ(oper.Run(), eKIBNoError);
    // Tolerance: areas are sums of double cross products over O(10) vertices of size ~2.
    const double tolerance = 1e-12 * 64;
    // For two squares of area 4 that share 1, this would be 4 + 4 - 2 = 6.
    EXPECT_NEAR(FilledArea(*oper.GetResult()), areaA + areaB - 2 * common, tolerance);
    EXPECT_NEAR(AreaOfOrigin(oper, 1), areaA - common, tolerance);
    EXPECT_NEAR(AreaOfOrigin(oper, 2), areaB - common, tolerance);
    EXPECT_NEAR(HoleArea(*oper.GetResult()), common, tolerance);
    Observers observers(oper);
    // The number of pieces varies with the random crossings, so the return value is ignored and
    // only the checks inside count.
    CheckObserverCoversBars(*observers.m_A, 1e-9);
    CheckObserverCoversBars(*observers.m_B, 1e-9);
    // Counts the rounds where the outlines really cross: a common area of 0 means a miss, and one
    // equal to the smaller area means nesting.
    if (common > 0 && common < std::min(areaA, areaB)) ++nonTrivial;
  }
  EXPECT_GT(nonTrivial, 10) << "the rounds must overlap partly, not only miss or nest";
}

// ---- ChainBars -------------------------------------------------------------------------------

class ChainBarsTest : public ::testing::Test {
protected:
  // The vertices all lie on the x axis. Only their links through bars matter to these tests, and
  // the pointers serve as identities, so they are used while m_Polygon is alive.
  VELPolyVertex2D* Vertex(double x) {
    VELPolyVertex2D* v = nullptr;
    m_Polygon.AddVertex({x, 0.0}, v);
    return v;
  }
  VELPolyBar2D* Bar(VELPolyVertex2D* a, VELPolyVertex2D* b) {
    VELPolyBar2D* bar = nullptr;
    m_Polygon.AddBar(a, b, bar);
    return bar;
  }
  VELPolyPolygon2D m_Polygon;
};

TEST_F(ChainBarsTest, ThreePiecesChainInEitherDirection) {
  VELPolyVertex2D* a = Vertex(0);
  VELPolyVertex2D* b = Vertex(1);
  VELPolyVertex2D* c = Vertex(2);
  VELPolyVertex2D* d = Vertex(3);
  // Bars given in both directions: the chain follows vertices, not bar directions.
  Observer::BarSet bars{Bar(b, c), Bar(a, b), Bar(d, c)};
  std::vector<VELPolyVertex2D*> chain;
  ASSERT_EQ(Observer::ChainBars(bars, chain), eKIBNoError);
  // The set does not say which end comes first, so both orders are accepted.
  const std::vector<VELPolyVertex2D*> forward{a, b, c, d}, backward{d, c, b, a};
  EXPECT_TRUE(chain == forward || chain == backward);
}

TEST_F(ChainBarsTest, OneBarGivesItsStartThenItsEnd) {
  VELPolyVertex2D* a = Vertex(0);
  VELPolyVertex2D* b = Vertex(1);
  std::vector<VELPolyVertex2D*> chain;
  // With a single bar the order is fixed by the bar's own direction: it runs from b to a, so b
  // comes first although its x is larger.
  ASSERT_EQ(Observer::ChainBars({Bar(b, a)}, chain), eKIBNoError);
  EXPECT_EQ(chain, (std::vector<VELPolyVertex2D*>{b, a}));
}

TEST_F(ChainBarsTest, SetsThatAreNoOpenChainAreRefused) {
  VELPolyVertex2D* a = Vertex(0);
  VELPolyVertex2D* b = Vertex(1);
  VELPolyVertex2D* c = Vertex(2);
  VELPolyVertex2D* d = Vertex(3);
  struct Case {
    const char* m_Name;
    Observer::BarSet m_Bars;
    // The expected text stops before the line number, so it is searched for as a part of the
    // output and not compared whole.
    const char* m_Line;
  };
  // An open chain has exactly two vertices touched by one bar and the others touched by two. The
  // triangle has no such end, the branch has three with b touched three times, and the two chains
  // have four.
  const std::vector<Case> cases = {
      {"empty", {}, "@@@@@ non sub-bars : invalid size\n"},
      {"closed triangle", {Bar(a, b), Bar(b, c), Bar(c, a)}, "@@@@ Error when chaining sub-bars in VELKIBPolyBoundaryEdgeObserver::ChainBars at line "},
      {"branch", {Bar(a, b), Bar(b, c), Bar(b, d)}, "@@@@ Error when chaining sub-bars in VELKIBPolyBoundaryEdgeObserver::ChainBars at line "},
      {"two chains", {Bar(a, b), Bar(c, d)}, "@@@@ Error when chaining sub-bars in VELKIBPolyBoundaryEdgeObserver::ChainBars at line "},
      {"null bar", {nullptr, Bar(a, b)}, "@@@@ Error when chaining sub-bars in VELKIBPolyBoundaryEdgeObserver::ChainBars at line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    // A new capture for each case, so that the message of an earlier case cannot satisfy this one.
    VELRPLOutputCapture capture;
    std::vector<VELPolyVertex2D*> chain;
    EXPECT_EQ(Observer::ChainBars(c.m_Bars, chain), eKIBTooFewPoints);
    // Callers such as CheckObserverCoversBars rely on this: a refused set must not leave a partial
    // chain behind.
    EXPECT_TRUE(chain.empty());
    EXPECT_NE(capture.GetText().find(c.m_Line), std::string::npos) << capture.GetText();
  }
}
