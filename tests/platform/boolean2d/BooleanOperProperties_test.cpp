// Randomised property tests of the Boolean operator on the polygon model, against CGAL's exact
// polygon sets (the oracle is used here only): areas of every operation, the pieces that the
// result's observers let a caller track along each fed bar, the vertex map, and the agreement
// of the integer backend. Inputs are rectangles and triangles on a coarse integer grid.
#include <gtest/gtest.h>

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_set_2.h>

#include "fixtures/CgalPolygonSetArea.h"
#include "BooleanOperTestSupport.h"

using namespace booltest;

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using PolygonSet = CGAL::Polygon_set_2<Kernel>;

constexpr int kCases = 150;
constexpr int kGrid = 8;
// Coordinates are integers up to 8: crossings are rounded within an ulp of 8 (2e-15), so
// positions and areas agree far below these bounds.
constexpr double kPositionTolerance = 1e-12;
constexpr double kAreaTolerance = 1e-9;
// The integer backend rounds crossings to its grid (2^-27 here): each made vertex moves by at
// most 0.71 steps, so the area differs by at most the perimeter (< 200) times a step.
constexpr double kIntegerAreaTolerance = 200 * 0x1p-27;

struct RandomCase {
  std::vector<Points> m_Shapes[2];
  std::vector<bool> m_Reversed[2];
};

RandomCase MakeCase(unsigned iSeed) {
  std::mt19937 random(iSeed);
  RandomCase c;
  for (int operand = 0; operand < 2; ++operand) {
    const int count = 1 + int(random() % 3);
    for (int i = 0; i < count; ++i) {
      c.m_Shapes[operand].push_back(RandomShape(random, kGrid));
      c.m_Reversed[operand].push_back(random() % 2 == 0);  // faces are read even-odd
    }
  }
  return c;
}

PolygonSet ToPolygonSet(const std::vector<Points>& iShapes) {
  PolygonSet set;
  for (const Points& shape : iShapes) {
    CGAL::Polygon_2<Kernel> polygon;
    for (const auto& p : shape) polygon.push_back(Kernel::Point_2(p.x, p.y));
    set.join(polygon);
  }
  return set;
}

double Area(const PolygonSet& iSet) { return vel::fixtures::CgalPolygonSetArea(iSet); }

struct Oracle {
  double m_Union, m_Intersection, m_Difference, m_ReverseDifference;
};

Oracle ComputeOracle(const RandomCase& iCase) {
  const PolygonSet a = ToPolygonSet(iCase.m_Shapes[0]), b = ToPolygonSet(iCase.m_Shapes[1]);
  PolygonSet u = a, i = a, d = a, r = b;
  u.join(b);
  i.intersection(b);
  d.difference(b);
  r.difference(a);
  return {Area(u), Area(i), Area(d), Area(r)};
}

struct FedBar {
  VELPolyBar2D* m_Bar;
  VELMathPoint2D m_Start, m_End;
};

// Feeds both operands; returns every fed bar with its ends, by bar index.
std::map<Poly::Index, FedBar> Feed(VELPolyBooleanOper2D& ioOperator, const RandomCase& iCase) {
  std::map<Poly::Index, FedBar> fed;
  for (int operand = 0; operand < 2; ++operand)
    for (size_t s = 0; s < iCase.m_Shapes[operand].size(); ++s) {
      Points points = iCase.m_Shapes[operand][s];
      if (iCase.m_Reversed[operand][s]) std::reverse(points.begin(), points.end());
      std::vector<VELPolyBar2D*> bars;
      FeedLoop(ioOperator, operand, points, false, &bars);
      for (VELPolyBar2D* bar : bars)
        fed[bar->GetIndex()] = {bar, bar->GetStartVertex()->GetPosition(), bar->GetEndVertex()->GetPosition()};
    }
  return fed;
}

// The pieces of a fed bar, as parameter intervals along it; false when a piece is off the bar.
bool PiecesAlong(const FedBar& iFed, const std::set<VELPolyBar2D*>& iPieces,
                 std::vector<std::pair<double, double>>& oIntervals) {
  const double dx = iFed.m_End.x - iFed.m_Start.x, dy = iFed.m_End.y - iFed.m_Start.y;
  const double squared = dx * dx + dy * dy;
  for (const VELPolyBar2D* piece : iPieces) {
    double t[2];
    for (int side = 0; side < 2; ++side) {
      const VELMathPoint2D& p = piece->GetVertex(side)->GetPosition();
      if (DistanceToSegment(p, iFed.m_Start, iFed.m_End) > kPositionTolerance) return false;
      t[side] = ((p.x - iFed.m_Start.x) * dx + (p.y - iFed.m_Start.y) * dy) / squared;
    }
    oIntervals.emplace_back(std::min(t[0], t[1]), std::max(t[0], t[1]));
  }
  std::sort(oIntervals.begin(), oIntervals.end());
  return true;
}

double FaceArea(const VELPolyFace2D* iFace) {
  double area = 0;
  for (VELPolyLoop2D* loop = iFace->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) area += SignedArea(loop);
  return area;
}

}  // namespace

TEST(BooleanOperProperties, AreasPiecesAndVertexMapOnRandomInputs) {
  const int operations[] = {0, 3, 4, 5};
  int nonEmpty = 0;
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    const Oracle oracle = ComputeOracle(c);
    nonEmpty += oracle.m_Intersection > 0;
    for (const int operation : operations) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " operation " << operation);
      VELPolyPolygon2D target;
      EventRecorder events;
      target.RegisterObserver(&events);
      VELPolyBooleanOper2D oper(nullptr);
      ASSERT_EQ(oper.Set(&target, 0), S_OK);
      const std::map<Poly::Index, FedBar> fed = Feed(oper, c);
      for (const auto& [index, bar] : fed) events.Follow(bar.m_Bar);
      ClassificationRecorder classes;
      ASSERT_EQ(oper.Run(operation, &classes), S_OK);
      target.UnregisterObserver(&events);

      // Areas.
      const double expected[] = {oracle.m_Union, 0, 0, oracle.m_Union, oracle.m_Intersection, oracle.m_Difference};
      EXPECT_NEAR(Poly::GetArea(target), expected[operation], kAreaTolerance);
      EXPECT_TRUE(LoopsFollowOrientation(target, 1));
      if (operation == 0) {
        double onlyA = 0, onlyB = 0;
        for (const auto& [face, inside] : classes.m_Classes) {
          if (inside.first && !inside.second) onlyA += FaceArea(face);
          if (inside.second && !inside.first) onlyB += FaceArea(face);
        }
        EXPECT_NEAR(onlyA, oracle.m_Difference, kAreaTolerance);
        EXPECT_NEAR(onlyB, oracle.m_ReverseDifference, kAreaTolerance);
      }

      // Tracked pieces: on their bar, disjoint; in the overlay they cover it exactly, and every
      // bar of the result is a piece of some fed bar.
      std::set<VELPolyBar2D*> live, tracked;
      for (VELPolyBarIter2D it(target); it.Current(); it.Next()) live.insert(it.Current());
      for (const auto& [index, bar] : fed) {
        const std::set<VELPolyBar2D*>& pieces = events.m_Pieces[bar.m_Bar];
        for (VELPolyBar2D* piece : pieces) EXPECT_TRUE(live.count(piece)) << "bar " << index;
        std::vector<std::pair<double, double>> intervals;
        ASSERT_TRUE(PiecesAlong(bar, pieces, intervals)) << "bar " << index;
        for (size_t i = 1; i < intervals.size(); ++i)
          EXPECT_LE(intervals[i - 1].second, intervals[i].first + kPositionTolerance) << "bar " << index;
        if (operation == 0) {
          ASSERT_FALSE(intervals.empty()) << "bar " << index;
          EXPECT_NEAR(intervals.front().first, 0.0, kPositionTolerance);
          EXPECT_NEAR(intervals.back().second, 1.0, kPositionTolerance);
          for (size_t i = 1; i < intervals.size(); ++i)
            EXPECT_NEAR(intervals[i - 1].second, intervals[i].first, kPositionTolerance) << "bar " << index;
        }
        tracked.insert(pieces.begin(), pieces.end());
      }
      EXPECT_EQ(tracked, live);

      // Vertex map: an operand vertex keeps its position; a made vertex lies on the two fed
      // bars said to cross there.
      for (VELPolyVertexIter2D it(target); it.Current(); it.Next()) {
        VELPolyBooleanOper2D::VertexOrigin origin;
        ASSERT_EQ(oper.GetVertexOrigin(it.Current(), origin), S_OK);
        const VELMathPoint2D& p = it.Current()->GetPosition();
        if (!origin.m_OperandVertices.empty()) {
          EXPECT_EQ(origin.m_OperandVertices.front(), it.Current()->GetIndex());
          continue;
        }
        for (const Poly::Index bar : origin.m_CrossingBars) {
          ASSERT_TRUE(fed.count(bar));
          EXPECT_LE(DistanceToSegment(p, fed.at(bar).m_Start, fed.at(bar).m_End), kPositionTolerance);
        }
      }
    }
  }
  EXPECT_GT(nonEmpty, kCases / 4);  // the cases do overlap
}

TEST(BooleanOperProperties, IntegerBackendAgreesWithTheExactOne) {
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    for (const int operation : {3, 4, 5}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " operation " << operation);
      double area[2];
      for (const bool exact : {false, true}) {
        VELPolyPolygon2D target;
        VELPolyBooleanOper2D oper(nullptr);
        ASSERT_EQ(oper.Set(&target, 0), S_OK);
        Feed(oper, c);
        if (exact) oper.SetExactProvenanceRequired();
        ASSERT_EQ(oper.Run(operation), S_OK);
        EXPECT_EQ(oper.HasUsedIntegerBackend(), !exact);
        EXPECT_TRUE(LoopsFollowOrientation(target, 1));
        area[exact] = Poly::GetArea(target);
      }
      EXPECT_NEAR(area[0], area[1], kIntegerAreaTolerance);
    }
  }
}

TEST(BooleanOperProperties, SweepLineAndOverlayOfOperandsGiveTheSameResult) {
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    for (const int operation : {0, 3, 5}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " operation " << operation);
      struct Outcome {
        std::vector<VELMathPoint2D> m_Positions;
        std::vector<int> m_LoopSizes;
        int m_Splits, m_BarMerges, m_VertexMerges, m_Removals;
        bool operator==(const Outcome&) const = default;
      } outcome[2];
      for (const bool sweep : {false, true}) {
        VELPolyPolygon2D target;
        EventRecorder events;
        target.RegisterObserver(&events);
        VELPolyPolygonOverlayOptions2D options(nullptr);
        if (sweep) options.SetBentleyOttmann(true, 1e-16);
        VELPolyBooleanOper2D oper(options);
        ASSERT_EQ(oper.Set(&target, 0), S_OK);
        Feed(oper, c);
        ASSERT_EQ(oper.Run(operation), S_OK);
        target.UnregisterObserver(&events);
        Outcome& o = outcome[sweep];
        for (VELPolyVertexIter2D it(target); it.Current(); it.Next()) o.m_Positions.push_back(it.Current()->GetPosition());
        for (VELPolyLoopIter2D it(target); it.Current(); it.Next()) o.m_LoopSizes.push_back(it.Current()->GetNbBars());
        o.m_Splits = events.m_Splits;
        o.m_BarMerges = events.m_BarMerges;
        o.m_VertexMerges = events.m_VertexMerges;
        o.m_Removals = events.m_Removals;
      }
      EXPECT_EQ(outcome[0].m_Positions, outcome[1].m_Positions);
      EXPECT_EQ(outcome[0].m_LoopSizes, outcome[1].m_LoopSizes);
      EXPECT_EQ(outcome[0].m_Splits, outcome[1].m_Splits);
      EXPECT_EQ(outcome[0].m_BarMerges, outcome[1].m_BarMerges);
      EXPECT_EQ(outcome[0].m_VertexMerges, outcome[1].m_VertexMerges);
      EXPECT_EQ(outcome[0].m_Removals, outcome[1].m_Removals);
    }
  }
}
