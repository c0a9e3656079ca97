// The Boolean operator on the polygon model: a table of named degenerate cases (faces,
// classifications, events on the result), then the options, the vertex map, the feeding
// errors and the backend choice.
#include <gtest/gtest.h>

#include "BooleanOperTestSupport.h"
#include "testing/FailureInjection.h"

using namespace booltest;

namespace {

using Face = std::vector<Points>;  // outer loop, then inner loops (read even-odd)

// One row drives both parameterised suites. The row names show how the operation codes are used
// here: 0 overlay, 2 inside, 3 union, 4 intersection, 5 difference. The last three counts are
// compared only in BooleanOperTable, where observers record the events.
struct Case {
  const char* m_Name;
  int m_Operation;
  // An empty list feeds nothing, which is how the empty-operand rows are made.
  std::vector<Face> m_A, m_B;
  int m_NbFaces;                          // result faces
  double m_Area;                          // total area of the result
  // A multiset, since the order in which faces are reported does not matter but repeats do:
  // BarThroughVertexOverlay expects "-B" three times. "--" marks a merged face lying wholly in
  // neither operand, as in the union of two overlapping squares.
  std::multiset<std::string> m_Classes;   // "AB", "A-", "-B" per face
  // A corner lying on another bar does not count. In BarThroughVertexUnion the triangle's left bar
  // x = 1 crosses the square at (1,0) and (1,2), giving 2, while the corners (2,0) and (2,2) add
  // nothing.
  int m_Crossings;                        // vertices made where bars cross
  int m_VertexMerges;                     // operand vertices at one point
  // CollinearOverlappingBarsUnion expects 2: the bottom bars [0,2] and [1,3] share the piece
  // [1,2], and so do the top bars. No vertices coincide there, so its vertex merges stay 0.
  int m_BarMerges;                        // pieces of different bars on one segment
};

// The first loop of a face is fed with the flag false and each later one with true, so the loops
// of one face must be fed in sequence. The annulus row relies on this to get one face of area 9 -
// 1 = 8.
void Feed(VELPolyBooleanOper2D& ioOperator, int iOperand, const std::vector<Face>& iFaces) {
  for (const Face& face : iFaces)
    for (size_t l = 0; l < face.size(); ++l) FeedLoop(ioOperator, iOperand, face[l], l > 0);
}

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& ioStream, const Case& iCase) { return ioStream << iCase.m_Name; }

// Its right bars pass through the square's corners (2,0) and (2,2); its left bar crosses it.
const Points kTriangleThroughCorners = {{1, -1}, {3, 1}, {1, 3}};

// Areas are sums of small integers and halves: exact in doubles.
const Case kCases[] = {
    {"OverlappingSquaresOverlay", 0, {{Square(0, 0, 2, 2)}}, {{Square(1, 1, 3, 3)}}, 3, 7.0, {"A-", "AB", "-B"}, 2, 0, 0},
    {"OverlappingSquaresUnion", 3, {{Square(0, 0, 2, 2)}}, {{Square(1, 1, 3, 3)}}, 1, 7.0, {"--"}, 2, 0, 0},
    {"OverlappingSquaresIntersection", 4, {{Square(0, 0, 2, 2)}}, {{Square(1, 1, 3, 3)}}, 1, 1.0, {"AB"}, 2, 0, 0},
    {"OverlappingSquaresDifference", 5, {{Square(0, 0, 2, 2)}}, {{Square(1, 1, 3, 3)}}, 1, 3.0, {"A-"}, 2, 0, 0},
    {"OverlappingSquaresInside", 2, {{Square(0, 0, 2, 2)}}, {{Square(1, 1, 3, 3)}}, 1, 1.0, {"AB"}, 2, 0, 0},
    {"AnnulusIsOneCellWithAHole", 0, {{Square(0, 0, 3, 3), Square(1, 1, 2, 2)}}, {}, 1, 8.0, {"A-"}, 0, 0, 0},
    {"EqualSquaresOverlay", 0, {{Square(0, 0, 2, 2)}}, {{Square(0, 0, 2, 2)}}, 1, 4.0, {"AB"}, 0, 4, 4},
    {"EqualSquaresDifferenceIsEmpty", 5, {{Square(0, 0, 2, 2)}}, {{Square(0, 0, 2, 2)}}, 0, 0.0, {}, 0, 4, 4},
    {"NestedSquaresOverlay", 0, {{Square(0, 0, 4, 4)}}, {{Square(1, 1, 3, 3)}}, 2, 16.0, {"A-", "AB"}, 0, 0, 0},
    {"NestedSquaresDifferenceHasAHole", 5, {{Square(0, 0, 4, 4)}}, {{Square(1, 1, 3, 3)}}, 1, 12.0, {"A-"}, 0, 0, 0},
    {"SharedEdgeUnion", 3, {{Square(0, 0, 1, 1)}}, {{Square(1, 0, 2, 1)}}, 1, 2.0, {"--"}, 0, 2, 1},
    {"SharedEdgeIntersectionIsEmpty", 4, {{Square(0, 0, 1, 1)}}, {{Square(1, 0, 2, 1)}}, 0, 0.0, {}, 0, 2, 1},
    {"SharedEdgeOverlay", 0, {{Square(0, 0, 1, 1)}}, {{Square(1, 0, 2, 1)}}, 2, 2.0, {"A-", "-B"}, 0, 2, 1},
    {"SharedVertexUnion", 3, {{Square(0, 0, 1, 1)}}, {{Square(1, 1, 2, 2)}}, 2, 2.0, {"A-", "-B"}, 0, 1, 0},
    {"CollinearOverlappingBarsUnion", 3, {{Square(0, 0, 2, 1)}}, {{Square(1, 0, 3, 1)}}, 1, 3.0, {"--"}, 0, 0, 2},
    {"CollinearOverlappingBarsOverlay", 0, {{Square(0, 0, 2, 1)}}, {{Square(1, 0, 3, 1)}}, 3, 3.0, {"A-", "AB", "-B"}, 0, 0, 2},
    {"BarThroughVertexUnion", 3, {{Square(0, 0, 2, 2)}}, {{kTriangleThroughCorners}}, 1, 6.0, {"--"}, 2, 0, 0},
    {"BarThroughVertexOverlay", 0, {{Square(0, 0, 2, 2)}}, {{kTriangleThroughCorners}}, 5, 6.0, {"A-", "AB", "-B", "-B", "-B"}, 2, 0, 0},
    {"EmptySecondOperandUnion", 3, {{Square(0, 0, 2, 2)}}, {}, 1, 4.0, {"A-"}, 0, 0, 0},
    {"EmptyFirstOperandIntersection", 4, {}, {{Square(0, 0, 2, 2)}}, 0, 0.0, {}, 0, 0, 0},
};

// The rows the integer backend serves (union, intersection, difference).
std::vector<Case> IntegerRows() {
  std::vector<Case> rows;
  // Filtering the one table keeps both suites on the same expectations. A new row with operation 3
  // or above therefore runs on both backends and must hold for both.
  for (const Case& c : kCases)
    if (c.m_Operation >= 3) rows.push_back(c);
  return rows;
}

// Two suites are needed because a TEST_P body runs for every parameter of its suite, and the
// integer test must not receive the overlay and inside rows.
class BooleanOperTable : public ::testing::TestWithParam<Case> {};
class BooleanOperIntegerTable : public ::testing::TestWithParam<Case> {};

}  // namespace

// Runs each row with an observer on the target, a crossing recorder and a classification recorder,
// then checks that the integer backend was not used. The event counts cover everything from the
// first fed vertex to the end of Run.
TEST_P(BooleanOperTable, FacesClassesAndEvents) {
  const Case& c = GetParam();
  VELPolyPolygon2D target;
  EventRecorder events;
  target.RegisterObserver(&events);
  CrossingRecorder crossings;
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0, &crossings), S_OK);
  Feed(oper, 0, c.m_A);
  Feed(oper, 1, c.m_B);
  ClassificationRecorder classes;
  ASSERT_EQ(oper.Run(c.m_Operation, &classes), S_OK);
  // The recorder is declared after the target and so is destroyed before it; unregistering keeps
  // the target from holding a pointer to a dead observer.
  target.UnregisterObserver(&events);

  EXPECT_EQ(target.GetNbFaces(1), c.m_NbFaces);
  EXPECT_DOUBLE_EQ(Poly::GetArea(target), c.m_Area);
  EXPECT_TRUE(LoopsFollowOrientation(target, 1));
  EXPECT_EQ(target.GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
  // A union or difference classifies a merged face by where all of it lies.
  if (c.m_Operation == 0 || c.m_Operation == 2 || c.m_Operation == 4) {
    // Union and difference rows skip this comparison, so their m_Classes entries are not checked;
    // only the number of classified faces is, just below.
    EXPECT_EQ(classes.Texts(), c.m_Classes);
  }
  EXPECT_EQ(int(classes.m_Classes.size()), c.m_NbFaces);
  EXPECT_FALSE(oper.HasUsedIntegerBackend());
  EXPECT_EQ(int(crossings.m_Crossings.size()), c.m_Crossings);
  EXPECT_EQ(events.m_VertexMerges, c.m_VertexMerges);
  EXPECT_EQ(events.m_BarMerges, c.m_BarMerges);
  // Every bar left bounds a face: no dangling piece.
  for (VELPolyBarIter2D bars(target); bars.Current(); bars.Next()) EXPECT_GT(bars.Current()->GetNbLoopUses(), 0);
  // Together with the loop above, this means a result without faces must also have no bars and no
  // vertices, as in EqualSquaresDifferenceIsEmpty.
  for (VELPolyVertexIter2D vertices(target); vertices.Current(); vertices.Next())
    EXPECT_NE(vertices.Current()->GetFirstBar(), nullptr);
}

// Feeds the same rows with no observer, crossing recorder or classification recorder attached,
// which leaves the operator free to take the integer backend.
TEST_P(BooleanOperIntegerTable, IntegerBackendGivesTheSameRegion) {
  const Case& c = GetParam();
  VELPolyPolygon2D target;
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  Feed(oper, 0, c.m_A);
  Feed(oper, 1, c.m_B);
  ASSERT_EQ(oper.Run(c.m_Operation), S_OK);
  // Without this check the test could pass on the other backend and prove nothing about this one.
  EXPECT_TRUE(oper.HasUsedIntegerBackend());
  EXPECT_EQ(target.GetNbFaces(1), c.m_NbFaces);
  EXPECT_NEAR(Poly::GetArea(target), c.m_Area, 1e-9);  // grid step 2^-28 on these sizes
  EXPECT_TRUE(LoopsFollowOrientation(target, 1));
}

// GoogleTest needs test names that are unique within a suite and made of letters, digits or
// underscores, so m_Name must follow that rule.
INSTANTIATE_TEST_SUITE_P(Cases, BooleanOperTable, ::testing::ValuesIn(kCases),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });
INSTANTIATE_TEST_SUITE_P(Cases, BooleanOperIntegerTable, ::testing::ValuesIn(IntegerRows()),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

TEST(BooleanOper, CrossingVertexMapsToTheBarsThatMadeIt) {
  VELPolyPolygon2D target;
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  std::vector<VELPolyBar2D*> barsA, barsB;
  FeedLoop(oper, 0, Square(0, 0, 2, 2), false, &barsA);
  FeedLoop(oper, 1, Square(1, 1, 3, 3), false, &barsB);
  // Indices are saved before Run because the operator reworks the target holding these bars, and
  // the origin names the crossing bars by index.
  std::vector<Poly::Index> indexA, indexB;
  for (auto* b : barsA) indexA.push_back(b->GetIndex());
  for (auto* b : barsB) indexB.push_back(b->GetIndex());
  // A plain union with nothing attached can go to the integer backend, as the integer table shows;
  // this test needs the exact bars behind each crossing.
  oper.SetExactProvenanceRequired();
  ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanUnion), S_OK);
  int made = 0;
  for (VELPolyVertexIter2D it(target); it.Current(); it.Next()) {
    VELPolyBooleanOper2D::VertexOrigin origin;
    ASSERT_EQ(oper.GetVertexOrigin(it.Current(), origin), S_OK);
    // A vertex that was fed keeps its index. Six of the eight corners survive the union, as (2,2)
    // of the first square and (1,1) of the second fall inside the other square.
    if (!origin.m_OperandVertices.empty()) {
      EXPECT_EQ(origin.m_OperandVertices.front(), it.Current()->GetIndex());
      continue;
    }
    ++made;
    EXPECT_EQ(origin.m_Operands, 3);
    const VELMathPoint2D& p = it.Current()->GetPosition();
    // (2,1): A's right bar (index 1) and B's bottom bar (index 0); (1,2): A's top, B's left.
    if (p.x == 2 && p.y == 1) {
      // Slot 0 holds the bar of operand 0 and slot 1 that of operand 1. Bars follow the loop from
      // the bottom: 0 bottom, 1 right, 2 top, 3 left.
      EXPECT_EQ(origin.m_CrossingBars[0], indexA[1]);
      EXPECT_EQ(origin.m_CrossingBars[1], indexB[0]);
    } else {
      EXPECT_EQ(p.x, 1);
      EXPECT_EQ(p.y, 2);
      EXPECT_EQ(origin.m_CrossingBars[0], indexA[2]);
      EXPECT_EQ(origin.m_CrossingBars[1], indexB[3]);
    }
  }
  EXPECT_EQ(made, 2);
}

// Overlapping faces of a single operand stay distinguishable in an overlay: each cell reports the
// fed faces that cover it, numbered in feeding order.
TEST(BooleanOper, MembershipOfOverlayCellsOfManyFaces) {
  VELPolyPolygon2D target;
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  FeedLoop(oper, 0, Square(0, 0, 3, 1));  // fed face 0
  FeedLoop(oper, 0, Square(1, 0, 4, 1));  // fed face 1
  FeedLoop(oper, 0, Square(2, 0, 5, 1));  // fed face 2
  ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanNone), S_OK);
  ASSERT_EQ(target.GetNbFaces(1), 5);  // [0,1] [1,2] [2,3] [3,4] [4,5]
  std::map<double, std::vector<int>> byLeft;
  for (VELPolyFaceIter2D faces(target); faces.Current(); faces.Next()) {
    VELMathBox2D box;
    Poly::ComputeBoundingBox(faces.Current(), box);
    // The left edge identifies a cell because the five cells stand side by side. Indexing the map
    // creates the empty list that the call fills.
    ASSERT_EQ(oper.GetFaceMembership(faces.Current(), byLeft[box.GetLow().x]), S_OK);
  }
  const std::map<double, std::vector<int>> expected = {
      {0, {0}}, {1, {0, 1}}, {2, {0, 1, 2}}, {3, {1, 2}}, {4, {2}}};
  // Comparing whole maps also catches a missing or unexpected left edge. The lists are compared in
  // order, so membership must come out ascending.
  EXPECT_EQ(byLeft, expected);
}

TEST(BooleanOper, TargetContentIsOperandAndReceivesTheResult) {
  VELPolyPolygon2D target;
  {
    // The inner scope ends the first operator before a second one is set on the same target.
    VELPolyBooleanOper2D seed(nullptr);
    ASSERT_EQ(seed.Set(&target, 0), S_OK);
    FeedLoop(seed, 0, Square(0, 0, 2, 2));
    ASSERT_EQ(seed.Run(VELPolyBooleanOper2D::eBooleanNone), S_OK);
  }
  ASSERT_EQ(target.GetNbFaces(1), 1);
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  // Only operand 1 is fed; the square already in the target acts as operand 0. Taking [1,3] from
  // [0,2] leaves [0,1] by [0,2], area 2.
  FeedLoop(oper, 1, Square(1, 0, 3, 2));
  ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanSubstraction), S_OK);
  EXPECT_DOUBLE_EQ(Poly::GetArea(target), 2.0);
  EXPECT_EQ(target.GetNbFaces(1), 1);
}

TEST(BooleanOper, NegativeOrientationReversesTheLoops) {
  VELPolyPolygon2D target;
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  FeedLoop(oper, 0, Square(0, 0, 4, 4));
  FeedLoop(oper, 1, Square(1, 1, 3, 3));
  // Only the first operand is reversed, and the result follows it. The nested squares leave a
  // hole, so inner loops are checked as well as outer ones, and the area stays positive: 16 - 4 =
  // 12.
  ASSERT_EQ(oper.SetOrientation(0, -1), S_OK);
  ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanSubstraction), S_OK);
  EXPECT_EQ(target.GetOrientation(), VELPolyPolygon2D::eClockwise);
  EXPECT_TRUE(LoopsFollowOrientation(target, -1));
  EXPECT_DOUBLE_EQ(Poly::GetArea(target), 12.0);
}

TEST(BooleanOper, OverlappingFacesMergeOrCancel) {
  for (const bool merge : {true, false}) {
    VELPolyPolygon2D target;
    VELPolyBooleanOper2D oper(nullptr);
    ASSERT_EQ(oper.Set(&target, 0), S_OK);
    FeedLoop(oper, 0, Square(0, 0, 2, 2));
    FeedLoop(oper, 0, Square(1, 1, 3, 3));
    oper.SetMergeOverlappingFaces(merge);
    ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanUnion), S_OK);
    // The squares share a cell of area 1. Merged, it counts once: 4 + 4 - 1 = 7. Otherwise the
    // doubly covered cell drops out: 4 + 4 - 2 = 6.
    EXPECT_DOUBLE_EQ(Poly::GetArea(target), merge ? 7.0 : 6.0) << merge;
  }
}

TEST(BooleanOper, FreeBarsSplitOverlayCellsAndStayAsWiresWhenAsked) {
  for (const bool keepWires : {false, true}) {
    VELPolyPolygon2D target;
    VELPolyBooleanOper2D oper(nullptr);
    ASSERT_EQ(oper.Set(&target, 0), S_OK);
    FeedLoop(oper, 0, Square(0, 0, 2, 2));
    VELPolyVertex2D *a = nullptr, *b = nullptr;
    oper.AddVertex(0, {1, -1}, a);
    oper.AddVertex(0, {1, 3}, b);
    ASSERT_EQ(oper.AddBar(0, a, b, 0), S_OK);  // crosses the square from bottom to top
    oper.KeepWires(keepWires);
    ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanNone), S_OK);
    // The bar x = 1 runs from y = -1 to y = 3. Its middle piece cuts the square into two cells of
    // area 2, whether or not wires are kept.
    EXPECT_EQ(target.GetNbFaces(1), 2);
    EXPECT_DOUBLE_EQ(Poly::GetArea(target), 4.0);
    EXPECT_EQ(target.GetNbWires(), keepWires ? 2 : 0);  // the two ends outside the square
  }
}

TEST(BooleanOper, SweepLineAndOverlayOfOperandsAgree) {
  // A fan of bars crossing a comb: many crossings, collinear pieces and vertices on bars.
  for (const bool sweep : {false, true}) {
    VELPolyPolygon2D target;
    VELPolyPolygonOverlayOptions2D options(nullptr);
    // The other pass keeps the default options, so both passes must meet the same expected counts.
    if (sweep) options.SetBentleyOttmann(true, 1e-16);
    VELPolyBooleanOper2D oper(options);
    ASSERT_EQ(oper.Set(&target, 0), S_OK);
    for (int i = 0; i < 5; ++i) FeedLoop(oper, 0, Square(i, 0, i + 0.5, 5));
    FeedLoop(oper, 1, {{-1, 1}, {6, 2.5}, {6, 3}, {-1, 4}});
    ClassificationRecorder classes;
    ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanNone, &classes), S_OK);
    EXPECT_EQ(target.GetNbFaces(1), 21);  // 3 cells per strip, 6 pieces of the band between them
    // One "AB" cell per strip, where the slanted band passes through it; the band stays between y
    // = 1 and y = 4, inside the strips' height of 5.
    EXPECT_EQ(classes.Texts().count("AB"), 5u);
  }
}

// The order of calls matters: the first two run before any target is set, and the later rejected
// calls must leave the operator usable, since a valid Run follows them.
TEST(BooleanOper, FeedingErrors) {
  VELPolyBooleanOper2D oper(nullptr);
  VELPolyVertex2D* v = nullptr;
  EXPECT_EQ(oper.AddVertex(0, {0, 0}, v), E_FAIL);  // before Set
  EXPECT_EQ(oper.Run(3), E_POINTER);
  VELPolyPolygon2D target, other;
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  // The failed Set must not drop the target set just before it, because the vertices added below
  // still need it.
  EXPECT_EQ(oper.Set(nullptr, 0), E_POINTER);
  EXPECT_EQ(oper.AddVertex(2, {0, 0}, v), E_INVALIDARG);
  EXPECT_EQ(oper.AddVertex(0, {std::numeric_limits<double>::quiet_NaN(), 0}, v), E_INVALIDARG);
  VELPolyVertex2D *a = nullptr, *b = nullptr, *foreign = nullptr;
  ASSERT_EQ(oper.AddVertex(0, {0, 0}, a), S_OK);
  ASSERT_EQ(oper.AddVertex(0, {1, 0}, b), S_OK);
  other.AddVertex({0, 0}, foreign);
  EXPECT_EQ(oper.AddBar(0, a, nullptr, 1), E_POINTER);
  // The vertex belongs to another polygon, so it cannot end a bar of this target even though its
  // position matches a fed one.
  EXPECT_EQ(oper.AddBar(0, a, foreign, 1), E_INVALIDARG);
  EXPECT_EQ(oper.AddBar(0, a, a, 1), E_INVALIDARG);
  EXPECT_EQ(oper.SetOrientation(0, 2), E_INVALIDARG);
  EXPECT_EQ(oper.AddOperand(0, target), E_INVALIDARG);
  EXPECT_EQ(oper.Run(7), E_INVALIDARG);
  // The rejected operation 7 did not use up the operator's single run. Two loose vertices without
  // bars are valid input.
  ASSERT_EQ(oper.Run(3), S_OK);
  EXPECT_EQ(oper.Run(3), E_FAIL);  // an operator runs once
}

TEST(BooleanOper, InjectedRunFailureLeavesTheFeedingInPlace) {
  // Declared first so that the injected failure is in force when Run is called.
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 1);
  VELPolyPolygon2D target;
  VELPolyBooleanOper2D oper(nullptr);
  ASSERT_EQ(oper.Set(&target, 0), S_OK);
  FeedLoop(oper, 0, Square(0, 0, 1, 1));
  EXPECT_EQ(oper.Run(3), E_FAIL);
  // Feeding writes straight into the target, so the square's four vertices and four bars are there
  // before Run and must survive its failure.
  EXPECT_EQ(target.GetNbVertices(), 4);
  EXPECT_EQ(target.GetNbBars(), 4);
  VELPolyBooleanOper2D::VertexOrigin origin;
  // The vertex map is available only after a successful Run.
  EXPECT_EQ(oper.GetVertexOrigin(target.GetVertex(0), origin), E_FAIL);
}

// The source is a square with a wire along x = 1 that sticks out at both ends. It is copied, moved
// by 10 in x, once without its wires and once with them.
TEST(BooleanOper, AddOperandCopiesFacesWiresAndOrientation) {
  VELPolyPolygon2D source;
  std::vector<VELPolyVertex2D*> v(6);
  const Points p = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, -1}, {1, 3}};
  for (size_t i = 0; i < p.size(); ++i) source.AddVertex(p[i], v[i]);
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(source.AddFace({v[0], v[1], v[2], v[3]}, face), S_OK);
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(source.AddWire({v[4], v[5]}, wire), S_OK);
  source.SetOrientation(VELPolyPolygon2D::eClockwise);

  const VELMathTransformation2D shift(VELMath2x2Matrix(), VELMathVector2D(10, 0));
  for (const bool wires : {false, true}) {
    VELPolyPolygon2D target;
    VELPolyBooleanOper2D oper(nullptr);
    ASSERT_EQ(oper.Set(&target, 0), S_OK);
    class Count : public VELPolyBooleanOper2D::ObserverAddOperand {
    public:
      HRESULT ReactToAddOperandVertex(const VELPolyVertex2D*, VELPolyVertex2D*) override {
        ++m_Count;
        return S_OK;
      }
      int m_Count = 0;
    } count;
    ASSERT_EQ(oper.AddOperand(0, source, &shift, wires, false, &count), S_OK);
    // All six vertices are copied in both passes, even when the wire that uses two of them is left
    // out.
    EXPECT_EQ(count.m_Count, 6);
    EXPECT_EQ(oper.GetOrientation(0), -1);
    // Four bars from the square, plus the wire's single bar when wires are copied.
    EXPECT_EQ(target.GetNbBars(), wires ? 5 : 4);
    oper.KeepWires(true);
    ASSERT_EQ(oper.Run(VELPolyBooleanOper2D::eBooleanNone), S_OK);
    // The copied wire splits the square in two, like the free bar in the test above.
    EXPECT_EQ(target.GetNbFaces(1), wires ? 2 : 1);
    VELMathBox2D box;
    Poly::ComputeBoundingBox(target, box);
    // The square's left edge moves from 0 to 10. The wire lands at x = 11, so it does not change
    // the lower bound.
    EXPECT_EQ(box.GetLow().x, 10.0);
  }
}
