// Feeding a polygon into the 2D Boolean operator: vertices, face-loop bars, the closing bar,
// the vertex record, the orientation step and the first failing addition.
#include <gtest/gtest.h>

#include "VELTORSPowderBedStockUtilities.h"
#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "testing/FailureInjection.h"

namespace {

using vel::testing::AddVertices;

// The bars of the operator's target as (start position, end position), in creation order.
std::vector<std::pair<VELMathPoint2D, VELMathPoint2D>> BarsOf(const VELPolyPolygon2D& iTarget) {
  std::vector<std::pair<VELMathPoint2D, VELMathPoint2D>> bars;
  for (VELPolyBarIter2D it(iTarget); it.Current(); it.Next())
    bars.emplace_back(it.Current()->GetStartVertex()->GetPosition(), it.Current()->GetEndVertex()->GetPosition());
  return bars;
}

// SetUp ties the operator to m_Target, so the tests can read what was fed to it directly from the
// target, before any Run. TearDown clears injected failures even after a failed assertion, which
// keeps them out of the next test.
class CopyPolygonInBooleanOperatorTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(m_Operator.Set(&m_Target, 0), S_OK); }
  void TearDown() override { vel::testing::ClearFailures(); }
  // Declared before the operator and therefore destroyed after it, since the operator is given its
  // address.
  VELPolyPolygon2D m_Target;
  VELPolyBooleanOper2D m_Operator{nullptr};
};

}  // namespace

TEST_F(CopyPolygonInBooleanOperatorTest, TriangleGivesThreeVerticesAndThreeBarsClosingTheLoop) {
  VELPolyPolygon2D triangle;
  const auto v = AddVertices(triangle, {{0, 0}, {1, 0}, {0, 1}});
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(triangle.AddFace(v, face), S_OK);
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, triangle, 1), 0);
  EXPECT_EQ(m_Target.GetNbVertices(), 3);
  // Three corners give three bars; the last runs from (0,1) back to (0,0) and closes the loop.
  const std::vector<std::pair<VELMathPoint2D, VELMathPoint2D>> expected = {
      {{0, 0}, {1, 0}}, {{1, 0}, {0, 1}}, {{0, 1}, {0, 0}}};
  EXPECT_EQ(BarsOf(m_Target), expected);
  ASSERT_EQ(m_Operator.Run(VELPolyBooleanOper2D::eBooleanUnion), S_OK);
  // The right triangle has legs of length 1, so its area is 1 * 1 / 2 = 0.5. This shows that the
  // bars fed as operand 1 form a closed region for the union.
  EXPECT_DOUBLE_EQ(Poly::GetArea(m_Target), 0.5);
}

// Without the last argument a wire contributes its vertices but no bars.
TEST_F(CopyPolygonInBooleanOperatorTest, PolygonWithoutFacesAddsVerticesOnlyAndWiresAreNotFed) {
  VELPolyPolygon2D wirePolygon;
  const auto v = AddVertices(wirePolygon, {{0, 0}, {1, 0}, {2, 1}});
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(wirePolygon.AddWire(v, wire), S_OK);
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, wirePolygon, 0), 0);
  EXPECT_EQ(m_Target.GetNbVertices(), 3);
  EXPECT_EQ(m_Target.GetNbBars(), 0);
}

TEST_F(CopyPolygonInBooleanOperatorTest, WiresAreFedInTheirDirectionWhenAsked) {
  VELPolyPolygon2D wirePolygon;
  const auto v = AddVertices(wirePolygon, {{0, 0}, {1, 0}, {2, 1}});
  VELPolyWire2D* wire = nullptr;
  ASSERT_EQ(wirePolygon.AddWire(v, wire), S_OK);
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, wirePolygon, 0, nullptr, true), 0);
  // An open wire of three vertices gives two bars; unlike a face loop it gets no closing bar from
  // (2,1) to (0,0).
  const std::vector<std::pair<VELMathPoint2D, VELMathPoint2D>> expected = {{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}};
  EXPECT_EQ(BarsOf(m_Target), expected);
}

TEST_F(CopyPolygonInBooleanOperatorTest, OrientationLabelIsHandedOnOnlyWhenKnown) {
  struct Row {
    int m_Label, m_Before, m_After;
  };
  // Labels 1 and 2 become 1 and -1, while 0 and 7 leave the operator's value alone. The rows for
  // known labels start from the opposite value, so a missing update would show.
  for (const Row row : {Row{1, -1, 1}, Row{2, 1, -1}, Row{0, -1, -1}, Row{7, 1, 1}}) {
    // The polygon stays empty, which shows that the orientation step does not depend on having
    // vertices or faces. Each row uses a new operator, so no orientation carries over.
    VELPolyPolygon2D target, polygon;
    VELPolyBooleanOper2D oper(nullptr);
    ASSERT_EQ(oper.Set(&target, 0), S_OK);
    ASSERT_EQ(oper.SetOrientation(1, row.m_Before), S_OK);
    polygon.SetOrientation(row.m_Label);
    EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(oper, polygon, 1), 0);
    EXPECT_EQ(oper.GetOrientation(1), row.m_After) << "label " << row.m_Label;
  }
}

TEST_F(CopyPolygonInBooleanOperatorTest, VertexRecordMapsEveryMadeVertexBackToItsSource) {
  VELPolyPolygon2D square;
  // The fifth vertex (5,5) belongs to no face but is still copied, which is why the record is
  // expected to hold five entries and not four.
  const auto v = AddVertices(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {5, 5}});
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(square.AddFace({v[0], v[1], v[2], v[3]}, face), S_OK);
  std::map<VELPolyVertex2D*, VELPolyVertex2D*> record;
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, square, 0, &record), 0);
  ASSERT_EQ(record.size(), 5u);
  // The keys are the made vertices and the values their sources, so a lookup goes from the target
  // back to the polygon.
  for (const auto& [made, source] : record) {
    EXPECT_EQ(made->GetPolygon(), &m_Target);
    EXPECT_EQ(made->GetPosition(), source->GetPosition());
  }
  // A mapped operator keeps exact provenance: the union runs on the exact engine.
  ASSERT_EQ(m_Operator.Run(VELPolyBooleanOper2D::eBooleanUnion), S_OK);
  EXPECT_FALSE(m_Operator.HasUsedIntegerBackend());
}

TEST_F(CopyPolygonInBooleanOperatorTest, VertexIndexGapsAndTheLargestIndexAreHandled) {
  // The largest index is used by the face, and removed vertices leave gaps in the numbering.
  VELPolyPolygon2D polygon;
  // Five vertices are made and the first and third removed. Three remain, yet the last of them was
  // made fifth, so a lookup table sized by the vertex count would be too short for its index.
  const auto v = AddVertices(polygon, {{9, 9}, {0, 0}, {8, 8}, {1, 0}, {1, 1}});
  ASSERT_EQ(polygon.RemoveVertex(v[0]), S_OK);
  ASSERT_EQ(polygon.RemoveVertex(v[2]), S_OK);
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(polygon.AddFace({v[1], v[3], v[4]}, face), S_OK);
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, polygon, 0), 0);
  EXPECT_EQ(m_Target.GetNbVertices(), 3);
  EXPECT_EQ(m_Target.GetNbBars(), 3);
}

TEST_F(CopyPolygonInBooleanOperatorTest, FailingVertexAdditionStopsBeforeAnyBarAndStillSetsOrientation) {
  VELPolyPolygon2D triangle;
  const auto v = AddVertices(triangle, {{0, 0}, {1, 0}, {0, 1}});
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(triangle.AddFace(v, face), S_OK);
  triangle.SetOrientation(VELPolyPolygon2D::eClockwise);
  VELPolyVertex2D* first = nullptr;
  // This vertex is added before the failure is injected and accounts for the single vertex
  // expected below; the copy itself adds none.
  ASSERT_EQ(m_Operator.AddVertex(0, {5, 5}, first), S_OK);
  vel::testing::InjectFailures("VELPolyBooleanOper2D::AddVertex", 1);
  const int code = VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, triangle, 0);
  EXPECT_LT(code, 0);
  EXPECT_EQ(m_Target.GetNbVertices(), 1);
  EXPECT_EQ(m_Target.GetNbBars(), 0);
  // The clockwise label arrives as -1 on operand 0 although the copy returned an error: the
  // orientation step runs even after a failed addition.
  EXPECT_EQ(m_Operator.GetOrientation(0), -1);
}

TEST_F(CopyPolygonInBooleanOperatorTest, FailingBarAdditionReturnsItsResultAndKeepsWhatWasAdded) {
  VELPolyPolygon2D square;
  const auto v = AddVertices(square, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(square.AddFace(v, face), S_OK);
  // A direct call with null vertices gives E_POINTER, so the E_FAIL expected below can be told
  // apart from a bar fed with missing ends.
  ASSERT_EQ(m_Operator.AddBar(0, nullptr, nullptr, 1), E_POINTER);  // the failure a bar gives
  vel::testing::InjectFailures("VELPolyBooleanOper2D::AddBar", 1);
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, square, 0), E_FAIL);
  // All four vertices go in before the first bar, and a failing bar does not take them back.
  EXPECT_EQ(m_Target.GetNbVertices(), 4);
  EXPECT_EQ(m_Target.GetNbBars(), 0);
}

// The other tests use operands 0 and 1; 2 is refused by the operator, and its code comes back
// unchanged. One vertex is enough, as the first addition already fails.
TEST_F(CopyPolygonInBooleanOperatorTest, OperandOutOfRangeFailsAtTheFirstVertex) {
  VELPolyPolygon2D polygon;
  AddVertices(polygon, {{0, 0}});
  EXPECT_EQ(VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(m_Operator, polygon, 2), E_INVALIDARG);
  EXPECT_EQ(m_Target.GetNbVertices(), 0);
}
