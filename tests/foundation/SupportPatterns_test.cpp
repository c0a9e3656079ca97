// Anchor and perforation patterns: pattern boxes, full boxes, the use-full box, setters.
#include <gtest/gtest.h>

#include <cfloat>

#include "VELTORSupport.h"
#include "VELTORSupportAnchor.h"
#include "VELTORSupportPerforation.h"

namespace {

// The highest x (2) and the highest y (3) come from different points, so a box taken from one
// point alone would fail: the expected corners are (0, 0) and (2, 3).
const std::vector<VELMathPoint2D> kTriangle = {{0, 0}, {2, 1}, {1, 3}};

// Checks the empty flag before the corners, because a box can hold inverted corners and still
// report that it is not empty.
void ExpectBox(const VELMathBox2D& iBox, double iLowX, double iLowY, double iHighX, double iHighY) {
  EXPECT_FALSE(iBox.IsEmpty());
  EXPECT_EQ(iBox.GetLow(), VELMathPoint2D(iLowX, iLowY));
  EXPECT_EQ(iBox.GetHigh(), VELMathPoint2D(iHighX, iHighY));
}

}  // namespace

struct PatternBoxCase {
  const char* m_Name;
  std::vector<VELMathPoint2D> m_Points;
  double m_Low[2], m_High[2];
};

class PatternBox : public testing::TestWithParam<PatternBoxCase> {};

TEST_P(PatternBox, BothPatternsComputeTheSameBox) {
  const PatternBoxCase& c = GetParam();
  const VELTORSupportAnchor anchor(c.m_Points);
  const VELTORSupportPerforation perforation(c.m_Points);
  ExpectBox(anchor.GetPatternBox(), c.m_Low[0], c.m_Low[1], c.m_High[0], c.m_High[1]);
  ExpectBox(perforation.GetPatternBox(), c.m_Low[0], c.m_Low[1], c.m_High[0], c.m_High[1]);
  EXPECT_EQ(perforation.GetPattern(), c.m_Points);
  EXPECT_EQ(anchor.GetAnchorPattern(), c.m_Points);
}

// The last row fixes the answer for no points: the low corner stays at DBL_MAX and the high one at
// -DBL_MAX, and IsEmpty() still returns false. A caller therefore can't detect an empty pattern
// through IsEmpty().
INSTANTIATE_TEST_SUITE_P(
    Table, PatternBox,
    testing::Values(PatternBoxCase{"Triangle", kTriangle, {0, 0}, {2, 3}},
                    PatternBoxCase{"OnePoint", {{-1, 5}}, {-1, 5}, {-1, 5}},
                    PatternBoxCase{"EmptyIsInvertedButNotEmpty", {}, {DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX}}),
    [](const testing::TestParamInfo<PatternBoxCase>& i) { return std::string(i.param.m_Name); });

TEST(SupportAnchor, FullBoxUseFullBoxAndFields) {
  VELTORSupportAnchor anchor(kTriangle);
  EXPECT_EQ(anchor.GetSpacing(), 0.0);
  EXPECT_FALSE(anchor.GetNormalToSurface());
  EXPECT_EQ(anchor.GetHorizontalShift(), 0.0);
  anchor.SetSpacing(5);
  // The spacing widens the box on the high x side only: 2 + 5 = 7, while y stays at 3.
  ExpectBox(anchor.GetFullPatternBox(), 0, 0, 7, 3);
  // Until a box is set, the fallback is the plain pattern box ending at x = 2, not the full one
  // ending at x = 7.
  EXPECT_EQ(anchor.GetUseFullBox(), anchor.GetPatternBox());
  anchor.SetUseFullBox(VELMathBox2D(-1, -1, 9, 9));
  ExpectBox(anchor.GetUseFullBox(), -1, -1, 9, 9);
  // A default-constructed box acts as "none set" and brings the fallback back.
  anchor.SetUseFullBox(VELMathBox2D());
  EXPECT_EQ(anchor.GetUseFullBox(), anchor.GetPatternBox());
  anchor.SetNormalToSurface(true);
  anchor.SetHorizontalShift(-2.5);
  EXPECT_TRUE(anchor.GetNormalToSurface());
  EXPECT_EQ(anchor.GetHorizontalShift(), -2.5);
}

TEST(SupportPerforation, FullBoxAndFields) {
  VELTORSupportPerforation perforation(kTriangle);
  perforation.SetHorizontalSpacing(5);
  perforation.SetVerticalSpacing(4);
  // Each spacing extends its own axis: x gives 2 + 5 = 7 and y gives 3 + 4 = 7.
  ExpectBox(perforation.GetFullPatternBox(), 0, 0, 7, 7);
  // One call sets two values, the even-line shift first and the odd-line shift second.
  perforation.SetHorizontalShift(1.5, -0.5);
  perforation.SetVerticalShift(3);
  EXPECT_EQ(perforation.GetEvenLineHorizontalShift(), 1.5);
  EXPECT_EQ(perforation.GetOddLineHorizontalShift(), -0.5);
  EXPECT_EQ(perforation.GetVerticalShift(), 3.0);
  EXPECT_EQ(perforation.GetHorizontalSpacing(), 5.0);
  EXPECT_EQ(perforation.GetVerticalSpacing(), 4.0);
}

// Guards against a constructor that copies its argument: the source vector would then still hold
// its three points.
TEST(SupportPatterns, ConstructingFromAMovedVectorLeavesItEmpty) {
  std::vector<VELMathPoint2D> points = kTriangle;
  const VELTORSupportAnchor anchor(std::move(points));
  EXPECT_TRUE(points.empty());
  std::vector<VELMathPoint2D> more = kTriangle;
  const VELTORSupportPerforation perforation(std::move(more));
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(perforation.GetPattern().size(), 3u);
}

namespace {

// Minimal concrete class, needed to create an object behind the abstract interface. The two
// methods that return a mesh by reference set it to null, so a caller never reads an uninitialised
// pointer.
class NullSupport : public VELTORSupport {
public:
  VELKIBErrorTypes Run() override { return eKIBNoError; }
  VELKIBErrorTypes ComputeEnveloppe(VELIPolyMesh*& oMesh) override { oMesh = nullptr; return eKIBNoError; }
  VELKIBErrorTypes ComputeEnveloppes(std::vector<VELIPolyMesh*>&) override { return eKIBNoError; }
  VELKIBErrorTypes ComputeMesh(VELIPolyMesh*& oMesh) override { oMesh = nullptr; return eKIBNoError; }
  VELKIBErrorTypes Compute3DPoints(std::vector<std::vector<VELMathPoint>>&) override { return eKIBNoError; }
  VELKIBErrorTypes ComputeSlices(const std::vector<double>&, std::vector<std::vector<std::vector<VELMathPoint2D>>>&) override {
    return eKIBNoError;
  }
  VELKIBErrorTypes GetBoundingBox(VELMathBox&) override { return eKIBNoError; }
};

}  // namespace

// SetSpy is not overridden in NullSupport, so the call reaches the base version. The unique_ptr
// then deletes through the base type at the end of the test, which needs a virtual destructor.
TEST(Support, BaseSpyDoesNothingAndDerivedObjectsDieThroughTheBase) {
  std::unique_ptr<VELTORSupport> support = std::make_unique<NullSupport>();
  support->SetSpy(nullptr);
  EXPECT_EQ(support->Run(), eKIBNoError);
}
