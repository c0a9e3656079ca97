// Tree sets, clash and contact: a plate lying on a block touches it; lifted by twice the
// tolerance it does not; refinement drops faces that meet only along an edge.
#include <gtest/gtest.h>

#include "SpatialMeshopsFixtures.h"
#include "meshops/VELPolyInterfClashContactOper.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::meshopstests;

// Gives one accuracy for whatever pair it is asked about, ignoring both arguments. The operator
// receives only its address, so the object has to be alive whenever Run is called.
class FixedAccuracy : public VELPolyInterfClashContactOper::AccuracyChooser {
public:
  explicit FixedAccuracy(double iAccuracy) : m_Accuracy(iAccuracy) {}
  double ChooseAccuracy(int, int) const override { return m_Accuracy; }

private:
  double m_Accuracy;
};

// Puts one body in each of two tree sets. The ids 1 and 2 are what a contact entry later reports
// as its first and second object, so tests that read ids depend on them.
struct Scene {
  VELPolyBodyBVHTreeSet m_Top{1};
  VELPolyBodyBVHTreeSet m_Bottom{1};
  Scene(VELPolyMeshImpl& iPlate, VELPolyMeshImpl& iBlock) {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(m_Top.AddPolyBody(1, BodyOf(iPlate).Get(), nullptr, 0), S_OK);
    EXPECT_EQ(m_Bottom.AddPolyBody(2, BodyOf(iBlock).Get(), nullptr, 0), S_OK);
  }
};

// With one body on each side the answer is 0 or 1. Both stop flags are set because callers only
// ask whether the bodies interfere, not how many triangles do.
int ClashCount(const Scene& iScene) {
  VELPolyInterfClashOper clash(VELGetDefaultTolerance());
  clash.SetStopAtFirstInterference(true);
  clash.SetStopAtFirstClash(true);
  clash.SetOperands(&iScene.m_Top, &iScene.m_Bottom);
  EXPECT_EQ(clash.Run(), S_OK);
  return clash.GetClashes()->Size();
}

struct ContactCase {
  const char* m_Name;
  // The plate is the square from (low, low) to (high, high) at z = 1 + lift, where 1 is the height
  // of the block's top.
  double m_PlateLow, m_PlateHigh, m_Lift;
  bool m_Refine;
  bool m_Touch;
  double m_TopArea, m_BottomArea;  ///< areas of the contact meshes when they touch
};

TEST(ClashContact, PlateOnBlock) {
  const double tolerance = VELGetDefaultTolerance().GetLength();
  // Areas count whole triangles, not the overlap: a plate from 1 to 3 has area 2 x 2 = 4, yet the
  // block contributes its full 4 x 4 = 16 top. The wide plate gives 6 x 6 = 36, and without
  // refinement four sides of 4 x 1 are added to the 16.
  const ContactCase cases[] = {
      {"plate lying on the block", 1, 3, 0, true, true, 4, 16},
      {"plate lifted by half the tolerance", 1, 3, 0.5 * tolerance, true, true, 4, 16},
      {"plate lifted by twice the tolerance", 1, 3, 2 * tolerance, true, false, 0, 0},
      // A plate wider than the block meets the block's sides along their top edges: refinement
      // keeps only the top (2 triangles of the block), without it the sides come too.
      {"wide plate, refined", -1, 5, 0, true, true, 36, 16},
      {"wide plate, not refined", -1, 5, 0, false, true, 36, 16 + 4 * 4},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> plate = MeshPlate(c.m_PlateLow, c.m_PlateLow, c.m_PlateHigh, c.m_PlateHigh, 1 + c.m_Lift);
    rpl::SharedPtr<VELPolyMeshImpl> block = MeshBox({0, 0, 0}, {4, 4, 1});
    Scene scene(*plate, *block);
    // The clash operator has to agree with the contact operator on the same scene, including the
    // lift of half a tolerance, which counts as touching.
    EXPECT_EQ(ClashCount(scene), c.m_Touch ? 1 : 0);
    VELPolyInterfClashContactOper contact(VELGetDefaultTolerance());
    contact.SetComputeIntersectionCurves(true);
    contact.SetComputeContactMeshes(true);
    contact.SetRefineContactAreas(c.m_Refine);
    contact.SetOperands(&scene.m_Top, &scene.m_Bottom);
    FixedAccuracy accuracy(tolerance);
    contact.SetAccuracyChooser(&accuracy);
    ASSERT_EQ(contact.Run(), S_OK);
    const VELPolyInterfContactList* contacts = contact.GetContacts();
    ASSERT_EQ(contacts->Size(), c.m_Touch ? 1 : 0);
    // Without a touch the list is empty, so there is no entry 0 to read below.
    if (!c.m_Touch) continue;
    const VELPolyInterfContact& entry = contacts->Get(0);
    // The order follows SetOperands: the plate's set was given first.
    EXPECT_EQ(entry.GetFirstObjectId(), 1);
    EXPECT_EQ(entry.GetSecondObjectId(), 2);
    ASSERT_TRUE(entry.GetFirstObjectContact() && entry.GetSecondObjectContact());
    EXPECT_NEAR(MeshArea(*entry.GetFirstObjectContact()), c.m_TopArea, 1e-9);
    EXPECT_NEAR(MeshArea(*entry.GetSecondObjectContact()), c.m_BottomArea, 1e-9);
    // A second run gives the same answer.
    ASSERT_EQ(contact.Run(), S_OK);
    // The list is fetched again after the rerun. A run that appended to the old results would give
    // 2.
    EXPECT_EQ(contact.GetContacts()->Size(), 1);
  }
}

TEST(ClashContact, ClashListsEveryInterferenceUnlessToldToStop) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = MeshPlate(1, 1, 3, 3, 1);
  rpl::SharedPtr<VELPolyMeshImpl> block = MeshBox({0, 0, 0}, {4, 4, 1});
  Scene scene(*plate, *block);
  VELPolyInterfClashOper all(VELGetDefaultTolerance());
  all.SetOperands(&scene.m_Top, &scene.m_Bottom);
  ASSERT_EQ(all.Run(), S_OK);
  // Triangle pairs are grouped under their pair of bodies, so four touching pairs still make a
  // single clash.
  ASSERT_EQ(all.GetClashes()->Size(), 1);
  EXPECT_EQ(all.GetClashes()->Get(0).GetTrianglePairs().size(), 4u);  // 2 plate triangles x 2 top triangles
  VELPolyInterfClashOper first(VELGetDefaultTolerance());
  // Only this flag is set here, which shows that it alone cuts the pair list of a clash down to
  // one.
  first.SetStopAtFirstInterference(true);
  first.SetOperands(&scene.m_Top, &scene.m_Bottom);
  ASSERT_EQ(first.Run(), S_OK);
  EXPECT_EQ(first.GetClashes()->Get(0).GetTrianglePairs().size(), 1u);
}

TEST(ClashContact, TiltedSheetsOneAboveTheOtherAtTheToleranceBorder) {
  // Two parallel sheets z = 0.3 x + 0.1 y (10 x 10 cells), the second lifted by h: they lie
  // h / sqrt(1.1) apart, so h = 1.04 tolerances interferes and h = 1.06 tolerances does not. The
  // tilt makes every box overlap the boxes of the other sheet.
  const double tolerance = VELGetDefaultTolerance().GetLength();
  struct Lift {
    double m_Lift;
    bool m_Clash;
  };
  // Divided by sqrt(1.1), about 1.0488, the lifts 1.04 and 1.06 become distances of about 0.992
  // and 1.011 tolerances, just either side of the limit. Lifts of 0 and 30 tolerances cover
  // coincident and clearly separate sheets.
  for (const Lift& c : {Lift{1.04 * tolerance, true}, Lift{1.06 * tolerance, false}, Lift{0.0, true},
                        Lift{30 * tolerance, false}}) {
    SCOPED_TRACE(c.m_Lift);
    auto lower = MeshCells(10, [](int, int) { return true; }, [](double x, double y) { return 0.3 * x + 0.1 * y; });
    auto upper = MeshCells(10, [](int, int) { return true; },
                           [&](double x, double y) { return 0.3 * x + 0.1 * y + c.m_Lift; });
    // The upper sheet takes the plate's place and the lower one the block's.
    Scene scene(*upper, *lower);
    EXPECT_EQ(ClashCount(scene), c.m_Clash ? 1 : 0);
  }
}

TEST(ClashContact, ASecondRunWithChangedOptionsEqualsAFreshOperator) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = MeshPlate(-1, -1, 5, 5, 1);
  rpl::SharedPtr<VELPolyMeshImpl> block = MeshBox({0, 0, 0}, {4, 4, 1});
  Scene scene(*plate, *block);
  // Flattens the contacts into first area, second area, in list order. Comparing two such vectors
  // therefore checks the number of contacts, their order and the exact areas, with no rounding
  // allowance.
  auto areas = [](const VELPolyInterfClashContactOper& iOperator) {
    std::vector<double> result;
    for (int i = 0; i < iOperator.GetContacts()->Size(); ++i) {
      result.push_back(MeshArea(*iOperator.GetContacts()->Get(i).GetFirstObjectContact()));
      result.push_back(MeshArea(*iOperator.GetContacts()->Get(i).GetSecondObjectContact()));
    }
    return result;
  };
  VELPolyInterfClashContactOper reused(VELGetDefaultTolerance());
  reused.SetOperands(&scene.m_Top, &scene.m_Bottom);
  reused.SetRefineContactAreas(false);
  ASSERT_EQ(reused.Run(), S_OK);
  // Kept as plain numbers, since the next run replaces the contacts they were measured on.
  const std::vector<double> unrefined = areas(reused);
  reused.SetRefineContactAreas(true);
  ASSERT_EQ(reused.Run(), S_OK);
  // Refinement is not set on this operator, so the equality below also fixes refinement as the
  // default.
  VELPolyInterfClashContactOper fresh(VELGetDefaultTolerance());
  fresh.SetOperands(&scene.m_Top, &scene.m_Bottom);
  ASSERT_EQ(fresh.Run(), S_OK);
  EXPECT_EQ(areas(reused), areas(fresh));
  // Guards against a rerun that ignores the changed option: the wide plate is used because its
  // block area differs between the two settings.
  EXPECT_NE(areas(reused), unrefined);
}

// Three corners on a diagonal span no area and give no usable normal. The segment runs level above
// the inside of the block's top, so its distance to the block is exactly the lift.
TEST(ClashContact, DegenerateTrianglesAreMeasuredAsSegments) {
  // A sliver (collinear corners) lying 0.0005 above the block's top, and one 0.002 above.
  for (double lift : {0.0005, 0.002}) {
    rpl::SharedPtr<VELPolyMeshImpl> sliver =
        vel::fixtures::MeshFrom({{1, 1, 1 + lift}, {2, 2, 1 + lift}, {3, 3, 1 + lift}}, {{1, 2, 3}});
    rpl::SharedPtr<VELPolyMeshImpl> block = MeshBox({0, 0, 0}, {4, 4, 1});
    Scene scene(*sliver, *block);
    EXPECT_EQ(ClashCount(scene), lift < VELGetDefaultTolerance().GetLength() ? 1 : 0) << lift;
  }
}

TEST(ClashContact, RefusedInputsAndTheFailureSeam) {
  // Has to exist before the first refused call, because the lines it collects are counted below.
  VELRPLOutputCapture capture;
  VELPolyBodyBVHTreeSet set(1);
  EXPECT_EQ(set.AddPolyBody(1, nullptr, nullptr, 0), E_POINTER);
  rpl::SharedPtr<VELPolyMeshImpl> plate = MeshPlate(0, 0, 1, 1, 0);
  EXPECT_EQ(set.AddPolyBody(1, BodyOf(*plate).Get(), nullptr, 0), S_OK);
  EXPECT_EQ(set.AddPolyBody(1, BodyOf(*plate).Get(), nullptr, 0), E_INVALIDARG);  // id taken
  EXPECT_EQ(set.AddPolyBody(2, BodyOf(*plate).Get(), nullptr, 7), E_INVALIDARG);  // entity type
  VELPolyBodyBVHTreeSet wrongType(3);
  EXPECT_EQ(wrongType.AddPolyBody(1, BodyOf(*plate).Get(), nullptr, 0), E_INVALIDARG);
  // The NaN goes in as a corner coordinate, and it is adding the body that must refuse it.
  rpl::SharedPtr<VELPolyMeshImpl> bad = MeshPlate(0, 0, std::nan(""), 1, 0);
  EXPECT_EQ(set.AddPolyBody(3, BodyOf(*bad).Get(), nullptr, 0), E_INVALIDARG);
  // Only the one accepted body left a tree; the refused calls added nothing.
  EXPECT_EQ(set.GetNbTrees(), 1);

  VELPolyInterfClashOper clash(VELGetDefaultTolerance());
  EXPECT_EQ(clash.Run(), E_POINTER);
  // The same set on both sides makes the plate meet itself, which gives the one clash expected
  // after the failure.
  clash.SetOperands(&set, &set);
  {
    // The braces limit the armed failure to this run. The run after them succeeds with the same
    // operands, so a failure does not spoil the operator.
    vel::testing::ScopedFailures failures("VELPolyInterfClashOper::Run", 1);
    EXPECT_EQ(clash.Run(), E_FAIL);
    EXPECT_EQ(clash.GetClashes()->Size(), 0);
  }
  EXPECT_EQ(clash.Run(), S_OK);
  EXPECT_EQ(clash.GetClashes()->Size(), 1);

  VELPolyInterfClashContactOper contact(VELGetDefaultTolerance());
  contact.SetOperands(&set, &set);
  FixedAccuracy negative(-1.0);
  contact.SetAccuracyChooser(&negative);
  // A negative accuracy is refused, and both result lists stay empty.
  EXPECT_EQ(contact.Run(), E_INVALIDARG);
  EXPECT_EQ(contact.GetContacts()->Size(), 0);
  EXPECT_EQ(contact.GetClashes()->Size(), 0);
  {
    vel::testing::ScopedFailures failures("VELPolyInterfClashContactOper::Run", 1);
    // Removing the chooser leaves the injected failure as the reason for the error, hence E_FAIL
    // and not E_INVALIDARG.
    contact.SetAccuracyChooser(nullptr);
    EXPECT_EQ(contact.Run(), E_FAIL);
  }
  const std::string text = capture.GetText();
  // One line per failed call: five refused AddPolyBody calls, two failed clash runs and two failed
  // contact runs make 9.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << text;

  // Empty bodies: no clash, no failure.
  VELPolyBodyBVHTreeSet empty(1);
  rpl::SharedPtr<VELPolyBody> nothing = VELPolyBody::NewNative(false);
  EXPECT_EQ(empty.AddPolyBody(5, nothing.Get(), nullptr, 0), S_OK);
  // This operator still holds a clash from its last run, so the 0 below also shows that old
  // results are dropped.
  clash.SetOperands(&empty, &set);
  EXPECT_EQ(clash.Run(), S_OK);
  EXPECT_EQ(clash.GetClashes()->Size(), 0);
}

}  // namespace
