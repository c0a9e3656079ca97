// The wire supports' Boolean helpers: the 2D Boolean into a new polygon (null
// operands, the sweep box, failures of the feed and of the run), the options'
// bit table, the body Boolean through the failure seam with its retry by
// division, the combine, and the multiple union that keeps the bodies of a
// failed pair.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VELTORWireSupportCommonBoolean.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/PolygonFixtures.h"
#include "meshops/VELPolyBodyCombine.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::distancetests::MeshBox;

/// A solid box of one face from (x, 0, 0) to (x + w, 1, 1): volume w.
rpl::SharedPtr<VELPolyBody> SolidBox(double iX, double iWidth) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(*MeshBox(VELMathPoint(iX, 0, 0), VELMathPoint(iX + iWidth, 1, 1)));
  Poly::SetSolidType(*body);
  return body;
}

/// A solid body with one volume per entry: box k from (3 k, 0, 0) to (3 k + 1,
/// v, 1), of volume v = iVolumes[k].
rpl::SharedPtr<VELPolyBody> BodyOfVolumes(const std::vector<double>& iVolumes) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  for (size_t k = 0; k < iVolumes.size(); ++k) {
    VELPolyFace* face =
        body->MakeFace(*MeshBox(VELMathPoint(3.0 * k, 0, 0), VELMathPoint(3.0 * k + 1, iVolumes[k], 1)));
    body->VolumeAddFace(body->MakeVolume(), face);
  }
  Poly::SetSolidType(*body);
  return body;
}

double BodyVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) volume += vel::fixtures::SignedVolume(*iBody.GetFace(f)->GetSurface());
  return volume;
}

/// Records the volume of every result the Boolean hands to its observer, in
/// order.
class VolumeRecorder : public VELPolyBodyNaryObserver {
public:
  void ReactToResult(VELPolyBody& iResult, int) override { m_Volumes.push_back(BodyVolume(iResult)); }
  std::vector<double> m_Volumes;
};

class BooleanHelpers : public ::testing::Test {
protected:
  void TearDown() override { vel::testing::ClearFailures(); }
  const VELPolyBodyBooleanOptions m_Options = Boolean::DefaultOptions(nullptr, nullptr, true);
};

// ---- options

TEST(BooleanDefaultOptions, BitTable) {
  struct Case {
    bool m_AllowMulti;
    bool m_Multi;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(nullptr, nullptr, c.m_AllowMulti);
    SCOPED_TRACE(c.m_AllowMulti);
    EXPECT_TRUE(options.HasOptionBit(0x1));
    EXPECT_FALSE(options.HasOptionBit(0x8));
    EXPECT_EQ(options.HasOptionBit(0x100), c.m_Multi);
    EXPECT_TRUE(options.HasOptionBit(0x200));
    EXPECT_TRUE(options.HasOptionBit(0x80000));
    EXPECT_EQ(&options.GetNVTolerance(), &VELGetDefaultTolerance());
  }
  const VELTolerance tolerance;
  EXPECT_EQ(&Boolean::DefaultOptions(nullptr, &tolerance, true).GetNVTolerance(), &tolerance);
}

// ---- body Boolean

TEST_F(BooleanHelpers, DoBooleanSucceedsWithoutRetryLines) {
  auto A = SolidBox(0, 2), B = SolidBox(1, 2);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> united = Boolean::DoBoolean(VELPolyBoolean::eBooleanUnion, *A, *B, m_Options);
  ASSERT_TRUE(united);
  EXPECT_NEAR(BodyVolume(*united), 3.0, 1e-9);
  EXPECT_EQ(capture.GetText().find("divide"), std::string::npos);
}

TEST_F(BooleanHelpers, DoBooleanFailureOnOneVolumeGivesNullWithoutRetry) {
  auto A = SolidBox(0, 2), B = SolidBox(1, 2);
  vel::testing::InjectFailures("VELPolyBodyBoolean::Run", 1);
  VELRPLOutputCapture capture;
  EXPECT_FALSE(Boolean::DoBoolean(VELPolyBoolean::eBooleanUnion, *A, *B, m_Options));
  EXPECT_EQ(capture.GetText().find("Try to divide"), std::string::npos);
}

TEST_F(BooleanHelpers, DoBooleanOperationOutsideTheTableIsNullNotACrash) {
  auto A = SolidBox(0, 2), B = SolidBox(1, 2);
  VELRPLOutputCapture capture;
  EXPECT_FALSE(Boolean::DoBoolean(7, *A, *B, m_Options));
  EXPECT_FALSE(Boolean::DoBoolean(-1, *A, *B, m_Options));
  // The run succeeded; the result of an unknown operation is null, which the helper reports.
  EXPECT_NE(capture.GetText().find("Intersection return nullptr HR is 0\n"), std::string::npos);
}

// Six volumes of volumes 1, 2, 4, 8, 16, 32: the volume added by each group
// step names its members. Groups {4}, {1, 5}, {2, 6}, {3} add 8, 17, 34 and 4,
// in that order.
TEST_F(BooleanHelpers, DivisionRetryGroupsSixVolumesInOrder) {
  auto A = SolidBox(-10, 1);  // volume 1, disjoint from every volume of B
  auto B = BodyOfVolumes({1, 2, 4, 8, 16, 32});
  vel::testing::InjectFailures("VELPolyBodyBoolean::Run", 1);
  VolumeRecorder recorder;
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> united = Boolean::DoBoolean(VELPolyBoolean::eBooleanUnion, *A, *B, m_Options, &recorder);
  ASSERT_TRUE(united);
  EXPECT_NEAR(BodyVolume(*united), 64.0, 1e-9);
  ASSERT_EQ(recorder.m_Volumes.size(), 4u);
  const std::vector<double> added = {8, 17, 34, 4};
  double previous = 1.0;
  for (size_t g = 0; g < added.size(); ++g) {
    EXPECT_NEAR(recorder.m_Volumes[g] - previous, added[g], 1e-9) << "group " << g;
    previous = recorder.m_Volumes[g];
  }
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("Try to divide and conquer the problem\n"), std::string::npos);
  EXPECT_NE(text.find("End Try to divide and conquer the problem\n"), std::string::npos);
  EXPECT_NE(text.find("[LOGTIME:BooleanOnDivide]"), std::string::npos);
}

// The retry by operation: subtraction and union carry the result forward,
// intersection unites the per-group intersections. A spans x in [0, 7.5]: it
// holds the first three unit boxes of B.
TEST_F(BooleanHelpers, DivisionRetryKeepsEveryGroupForEachOperation) {
  auto A = SolidBox(0, 7.5);
  auto B = BodyOfVolumes({1, 1, 1, 1});  // boxes at x = 0, 3, 6, 9
  struct Case {
    int m_Oper;
    double m_Volume;
  };
  for (const Case& c : {Case{VELPolyBoolean::eBooleanUnion, 8.5}, Case{VELPolyBoolean::eBooleanSubtraction, 4.5},
                        Case{VELPolyBoolean::eBooleanIntersection, 3.0}}) {
    SCOPED_TRACE(c.m_Oper);
    vel::testing::InjectFailures("VELPolyBodyBoolean::Run", 1);
    VELRPLOutputCapture capture;
    rpl::SharedPtr<VELPolyBody> result = Boolean::DoBoolean(c.m_Oper, *A, *B, m_Options);
    ASSERT_TRUE(result);
    EXPECT_NEAR(BodyVolume(*result), c.m_Volume, 1e-9);
  }
}

TEST_F(BooleanHelpers, DivisionRetryFailsWhenAGroupStepFails) {
  auto A = SolidBox(0, 7.5);
  auto B = BodyOfVolumes({1, 1, 1});
  vel::testing::InjectFailures("VELPolyBodyBoolean::Run",
                               2);  // the Boolean, then the first group
  VELRPLOutputCapture capture;
  EXPECT_FALSE(Boolean::DoBoolean(VELPolyBoolean::eBooleanSubtraction, *A, *B, m_Options));
}

// ---- combine

TEST_F(BooleanHelpers, DoCombine) {
  auto A = SolidBox(0, 2), B = SolidBox(1, 2);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> inner = Boolean::DoCombine(VELPolyBodyCombine::eSidesInner, *A, *B, &m_Options);
  ASSERT_TRUE(inner);
  EXPECT_NEAR(BodyVolume(*inner), 1.0, 1e-9);
  EXPECT_NE(capture.GetText().find("[LOGTIME:DoCombine]"), std::string::npos);
  EXPECT_TRUE(Boolean::DoCombine(VELPolyBodyCombine::eSidesFirstFront, *A, *B, nullptr));
  vel::testing::InjectFailures("VELPolyBodyCombine::Run", 1);
  EXPECT_FALSE(Boolean::DoCombine(VELPolyBodyCombine::eSidesInner, *A, *B, nullptr));
  // A sides value the combine does not know: its run succeeds, its result is
  // null.
  EXPECT_FALSE(Boolean::DoCombine(3, *A, *B, nullptr));
}

// ---- multiple union

TEST_F(BooleanHelpers, DoUnionsMultiNullsAndSingles) {
  VELRPLOutputCapture capture;
  auto P = SolidBox(0, 1), Q = SolidBox(0.5, 1), R = SolidBox(1, 1);
  rpl::SharedPtr<VELPolyBody> all = Boolean::DoUnionsMulti({P, nullptr, Q, R}, m_Options);
  ASSERT_TRUE(all);
  EXPECT_NEAR(BodyVolume(*all), 2.0, 1e-9);
  EXPECT_EQ(Boolean::DoUnionsMulti({P}, m_Options).Get(), P.Get());
  EXPECT_FALSE(Boolean::DoUnionsMulti({}, m_Options));
  EXPECT_FALSE(Boolean::DoUnionsMulti({nullptr, nullptr}, m_Options));
  EXPECT_EQ(Boolean::DoUnionsMulti({nullptr, Q, nullptr}, m_Options).Get(), Q.Get());
}

// Regression (lost slab): a failed pair union dropped both its bodies while the
// call reported success. Four disjoint slabs, one pair union failing: all four
// slabs' volume comes back.
TEST_F(BooleanHelpers, LostSlabFailedPairKeepsBothBodies) {
  for (int failures : {1, 2, 3}) {
    SCOPED_TRACE(failures);
    std::vector<rpl::SharedPtr<VELPolyBody>> slabs = {SolidBox(0, 1), SolidBox(2, 2), SolidBox(5, 4), SolidBox(10, 8)};
    vel::testing::InjectFailures("VELPolyBodyBoolean::Run", failures);
    VELRPLOutputCapture capture;
    rpl::SharedPtr<VELPolyBody> all = Boolean::DoUnionsMulti(slabs, m_Options);
    vel::testing::ClearFailures();
    ASSERT_TRUE(all);
    EXPECT_NEAR(BodyVolume(*all), 15.0, 1e-9);
    EXPECT_NE(capture.GetText().find("both are kept"), std::string::npos);
  }
}

TEST_F(BooleanHelpers, EveryUnionFailingJoinsTheBodiesAsVolumes) {
  std::vector<rpl::SharedPtr<VELPolyBody>> slabs = {SolidBox(0, 1), SolidBox(2, 2), SolidBox(5, 4)};
  vel::testing::InjectFailures("VELPolyBodyBoolean::Run", 100);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> all = Boolean::DoUnionsMulti(slabs, m_Options);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->GetNbVolumes(), 3);
  EXPECT_TRUE(Poly::IsSolid(*all));
  EXPECT_NEAR(BodyVolume(*all), 7.0, 1e-9);
}

// ---- 2D Boolean

void Square(VELPolyPolygon2D& ioPolygon, double iX, double iY, double iSide) {
  vel::testing::AddFaceWithLoops(ioPolygon, {vel::testing::SquarePoints(iX, iY, iSide)});
}

TEST_F(BooleanHelpers, ComputeBooleanOperation) {
  VELPolyPolygon2D a, b;
  Square(a, 0, 0, 2);
  Square(b, 1, 1, 2);
  VELPolyPolygon2D* result = reinterpret_cast<VELPolyPolygon2D*>(&a);  // must be reset
  const VELPolyPolygonOverlayOptions2D options;
  EXPECT_EQ(VELTORWireSupportCommon::Boolean2D::ComputeBooleanOperation(
                options, VELPolyBooleanOper2DBase::eBooleanUnion, &a, nullptr, nullptr, result, nullptr, nullptr,
                nullptr, false),
            eKIBNullObject);
  EXPECT_EQ(result, nullptr);

  VELTORWireSupportCommon::Boolean2D::VertexMap map;
  VELPolyPolygonOverlayOptions2D sweep;
  sweep.SetBentleyOttmann(true, 0.0);
  ASSERT_EQ(VELTORWireSupportCommon::Boolean2D::ComputeBooleanOperation(
                sweep, VELPolyBooleanOper2DBase::eBooleanUnion, &a, &b, nullptr, result, &map, &map, nullptr, false),
            eKIBNoError);
  ASSERT_NE(result, nullptr);
  EXPECT_NEAR(Poly::GetArea(*result), 7.0, 1e-12);
  EXPECT_EQ(map.size(), 8u);
  delete result;

  struct Failure {
    const char* m_Seam;
    std::string m_Line;
  };
  for (const Failure& f : {Failure{"VELPolyBooleanOper2D::Run", "VELPolyBooleanOper2D::Run Failed"},
                           Failure{"VELPolyBooleanOper2D::AddVertex", "[FAILUREOF:CopyPolygonInBooleanOperator]"}}) {
    SCOPED_TRACE(f.m_Seam);
    vel::testing::InjectFailures(f.m_Seam, 1);
    VELRPLOutputCapture capture;
    EXPECT_EQ(VELTORWireSupportCommon::Boolean2D::ComputeBooleanOperation(
                  options, VELPolyBooleanOper2DBase::eBooleanIntersection, &a, &b, nullptr, result, nullptr, nullptr,
                  nullptr, false),
              eKIBHostFailure);
    EXPECT_EQ(result, nullptr);
    EXPECT_NE(capture.GetText().find(f.m_Line), std::string::npos);
  }
}

}  // namespace
