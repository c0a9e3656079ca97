// Booleans of boxes against the volumes of the box algebra, operands that break the solid rules,
// empty operands and results, and the failure seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "BodyCheckFixtures.h"
#include "body/VELPolyBodyArea.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::fixtures::BodyOf;
using vel::fixtures::MeshBox;

// An axis-aligned box given by its two corners, the exact side of the comparisons. A low
// coordinate at or above the high one means that the box is empty, which is how OverlapVolume
// reports operands that do not meet.
struct Box {
  VELMathPoint m_Low, m_High;
};

// Each extent is clamped to zero before the product. Without the clamps two negative extents would
// multiply to a positive volume for boxes that lie apart along two axes.
double BoxVolume(const Box& iBox) {
  return std::max(0.0, iBox.m_High.x - iBox.m_Low.x) * std::max(0.0, iBox.m_High.y - iBox.m_Low.y) *
         std::max(0.0, iBox.m_High.z - iBox.m_Low.z);
}

// The overlap runs from the larger of the lows to the smaller of the highs on each axis. For the
// OffGrid pair that is x 0.9 to 1.7, y 0.2 to 1.3 and z 1.1 to 2.3, so 0.8 * 1.1 * 1.2 = 1.056.
// Disjoint boxes give a negative extent, which BoxVolume turns into 0.
double OverlapVolume(const Box& iA, const Box& iB) {
  Box overlap{VELMathPoint(std::max(iA.m_Low.x, iB.m_Low.x), std::max(iA.m_Low.y, iB.m_Low.y),
                           std::max(iA.m_Low.z, iB.m_Low.z)),
              VELMathPoint(std::min(iA.m_High.x, iB.m_High.x), std::min(iA.m_High.y, iB.m_High.y),
                           std::min(iA.m_High.z, iB.m_High.z))};
  return BoxVolume(overlap);
}

rpl::SharedPtr<VELPolyBody> SolidBox(const Box& iBox) {
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*MeshBox(iBox.m_Low, iBox.m_High));
  // BodyOf only adds the face, so the solid type has to be set here as a separate step.
  Poly::SetSolidType(*body);
  return body;
}

// The volumes are signed, so a shell that faces inward, such as the wall of a cavity, takes its
// volume away. Faces that overlap are counted once each, so the sum is the volume of the solid
// only when the faces do not pierce each other.
double BodyVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) volume += vel::fixtures::SignedVolume(*iBody.GetFace(f)->GetSurface());
  return volume;
}

/// Runs the Boolean of two bodies; null when Run or GetResult fails.
rpl::SharedPtr<VELPolyBody> DoBoolean(const VELPolyBody& iA, const VELPolyBody& iB, int iOperation,
                                      HRESULT* oRun = nullptr) {
  VELPolyBodyBoolean oper;
  oper.AddOperand(iA, nullptr, 1);
  oper.AddOperand(iB, nullptr, 2);
  const HRESULT hr = oper.Run();
  // The code is handed out before the success test, so a caller that gets null can still tell a
  // failed Run from a GetResult that gave nothing.
  if (oRun) *oRun = hr;
  return SUCCEEDED(hr) ? oper.GetResult(nullptr, iOperation) : nullptr;
}

// The ASSERT ends only this helper, so a null body is not dereferenced below while the calling
// test goes on with its next statement. The volume is held to 1e-9, since coordinates such as
// those of the OffGrid case are not exact in binary.
void ExpectSolidWithVolume(const rpl::SharedPtr<VELPolyBody>& iBody, double iVolume, const char* iWhat) {
  ASSERT_TRUE(iBody) << iWhat;
  EXPECT_TRUE(Poly::IsSolid(*iBody)) << iWhat;
  EXPECT_NEAR(BodyVolume(*iBody), iVolume, 1e-9) << iWhat;
  // An empty result must still be typed solid and have volume 0, but the geometry check is run
  // only on bodies with faces.
  if (iBody->GetNbFaces() == 0) return;
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(*iBody, 0.0), S_OK) << iWhat;
}

struct BoxPairCase {
  const char* m_Name;
  Box m_A, m_B;
};

class BodyBooleanBoxes : public testing::TestWithParam<BoxPairCase> {};

// One Run serves all three operations, each result being fetched from the same operator. For
// CornerOverlap the volumes are 8, 8 and 1, which gives 15 for the union, 1 for the intersection
// and 7 for the subtraction.
TEST_P(BodyBooleanBoxes, VolumesFollowTheBoxAlgebra) {
  const BoxPairCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> a = SolidBox(c.m_A), b = SolidBox(c.m_B);
  const double va = BoxVolume(c.m_A), vb = BoxVolume(c.m_B), vab = OverlapVolume(c.m_A, c.m_B);
  VELPolyBodyBoolean oper;
  oper.AddOperand(*a);
  oper.AddOperand(*b);
  ASSERT_EQ(oper.Run(), S_OK);
  ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanUnion), va + vb - vab, "union");
  ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanIntersection), vab, "intersection");
  ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanSubtraction), va - vab, "subtraction");
  // The operands are left as they were.
  EXPECT_NEAR(BodyVolume(*a), va, 1e-12);
  EXPECT_NEAR(BodyVolume(*b), vb, 1e-12);
}

// The pairs cover the ways two boxes can lie: Nested leaves a cavity in the subtraction (64 - 1 =
// 63), Holds swaps the roles so that the subtraction is empty, and Disjoint has an empty
// intersection and a union in two pieces. The lambda makes m_Name part of the test's name, so
// names must be unique and made of letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyBooleanBoxes,
    testing::Values(
        BoxPairCase{"CornerOverlap", {VELMathPoint(0, 0, 0), VELMathPoint(2, 2, 2)},
                    {VELMathPoint(1, 1, 1), VELMathPoint(3, 3, 3)}},
        BoxPairCase{"Piercing", {VELMathPoint(0, 0, 0), VELMathPoint(2, 2, 2)},
                    {VELMathPoint(1, 0.5, 0.5), VELMathPoint(3, 1.5, 1.5)}},
        BoxPairCase{"Nested", {VELMathPoint(0, 0, 0), VELMathPoint(4, 4, 4)},
                    {VELMathPoint(1, 1, 1), VELMathPoint(2, 2, 2)}},
        BoxPairCase{"Holds", {VELMathPoint(1, 1, 1), VELMathPoint(2, 2, 2)},
                    {VELMathPoint(0, 0, 0), VELMathPoint(4, 4, 4)}},
        BoxPairCase{"Disjoint", {VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1)},
                    {VELMathPoint(3, 0, 0), VELMathPoint(4, 1, 1)}},
        BoxPairCase{"OffGrid", {VELMathPoint(0.1, 0.2, 0.3), VELMathPoint(1.7, 1.9, 2.3)},
                    {VELMathPoint(0.9, -0.4, 1.1), VELMathPoint(2.6, 1.3, 3.7)}}),
    [](const testing::TestParamInfo<BoxPairCase>& iInfo) { return std::string(iInfo.param.m_Name); });

TEST(BodyBoolean, EmptyOperandsGiveAnOperandOrAnEmptyBody) {
  // The volume is 1 * 2 * 3 = 6, the figure expected below wherever the solid survives.
  const Box box{VELMathPoint(0, 0, 0), VELMathPoint(1, 2, 3)};
  rpl::SharedPtr<VELPolyBody> solid = SolidBox(box);
  // A body without any face serves as the empty operand.
  rpl::SharedPtr<VELPolyBody> empty = VELPolyBody::NewNative(false);
  struct Case {
    bool m_EmptyFirst;
    int m_Operation;
    double m_Volume;
  };
  // Subtraction depends on the order, so it is tried both ways: solid minus empty keeps 6, empty
  // minus solid leaves nothing. Union is also tried both ways and must give the solid each time.
  for (const Case& c : {Case{false, VELPolyBoolean::eBooleanUnion, 6.0}, Case{true, VELPolyBoolean::eBooleanUnion, 6.0},
                        Case{false, VELPolyBoolean::eBooleanIntersection, 0.0},
                        Case{false, VELPolyBoolean::eBooleanSubtraction, 6.0},
                        Case{true, VELPolyBoolean::eBooleanSubtraction, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "empty first " << c.m_EmptyFirst << ", operation " << c.m_Operation);
    rpl::SharedPtr<VELPolyBody> result =
        c.m_EmptyFirst ? DoBoolean(*empty, *solid, c.m_Operation) : DoBoolean(*solid, *empty, c.m_Operation);
    ExpectSolidWithVolume(result, c.m_Volume, "with an empty operand");
    // The exact comparison works because m_Volume is a literal from the table. A volume near zero
    // alone would also fit faces that cancel out, so the face count is tested too.
    if (c.m_Volume == 0.0) {
      EXPECT_EQ(result->GetNbFaces(), 0);
    }
  }
}

TEST(BodyBoolean, EmptyResultIsAnEmptyBodyNotNull) {
  // The inner box lies strictly within the outer one, so nothing of it is left after the
  // subtraction and no faces touch.
  rpl::SharedPtr<VELPolyBody> inner = SolidBox({VELMathPoint(1, 1, 1), VELMathPoint(2, 2, 2)});
  rpl::SharedPtr<VELPolyBody> outer = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(3, 3, 3)});
  rpl::SharedPtr<VELPolyBody> result = DoBoolean(*inner, *outer, VELPolyBoolean::eBooleanSubtraction);
  // DoBoolean uses null for failure, so an empty outcome has to arrive as a body with no faces.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetNbFaces(), 0);
}

TEST(BodyBoolean, TransformationMovesTheOperand) {
  rpl::SharedPtr<VELPolyBody> box = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(2, 2, 2)});
  // The same body is used for both operands and only the second is shifted, by 1 along x. The
  // overlap is then [1, 2] x [0, 2] x [0, 2], volume 4; if the shift were ignored, or applied to
  // both, it would be 8.
  const VELMathTransformation shift(VELMath3x3Matrix(), VELMathVector(1, 0, 0));
  VELPolyBodyBoolean oper;
  oper.AddOperand(*box);
  oper.AddOperand(*box, &shift);
  ASSERT_EQ(oper.Run(), S_OK);
  ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanIntersection), 4.0, "shifted");
}

rpl::SharedPtr<VELPolyBody> OpenBox() {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1));
  // Taking one triangle out of the closed box leaves a hole with three border edges.
  mesh->RemoveTriangle(1, false);
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*mesh);
  Poly::SetSolidType(*body);  // typed solid yet open: a skin with borders is read as a skin
  return body;
}

// Builds a closed unit box whose triangles all face inward, so its signed volume is -1. The mesh
// has no border and differs from a proper box in its orientation alone.
rpl::SharedPtr<VELPolyBody> InsideOutBox() {
  rpl::SharedPtr<VELPolyMeshImpl> box = MeshBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1));
  std::vector<VELMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  // Ids start at 1 and the points are collected in id order, so the corner ids read below can be
  // handed to MeshFrom unchanged.
  for (int v = 1; v <= 8; ++v) {
    VELMathPoint p;
    box->GetVertexPosition(v, p);
    points.push_back(p);
  }
  for (int t = 1; t <= 12; ++t) {
    int corners[3];
    box->GetTriangle(t, corners);
    // Swapping the last two corners reverses the winding of the triangle, and with it the normal.
    triangles.push_back({corners[0], corners[2], corners[1]});
  }
  return BodyOf(*vel::fixtures::MeshFrom(points, triangles));
}

TEST(BodyBoolean, BadOperandIsACodeWithOneErrorLine) {
  struct Case {
    const char* m_Name;
    // A std::function lets the table hold both plain functions and lambdas, and each body is built
    // only when its case runs.
    std::function<rpl::SharedPtr<VELPolyBody>()> m_Build;
    HRESULT m_Code;
  };
  const Case cases[] = {
      {"open", OpenBox, VELPolyBodyBoolean::eOperandOpen},
      {"self-intersecting", vel::fixtures::BodyBoxPiercingBox, VELPolyBodyBoolean::eOperandSelfIntersecting},
      {"inside out", InsideOutBox, VELPolyBodyBoolean::eOperandInsideOut},
      {"fin", [] { return BodyOf(*vel::fixtures::MeshFin()); }, VELPolyBodyBoolean::eOperandNotManifold},
  };
  // This operand is well formed, so the code that Run returns can come only from the other one.
  rpl::SharedPtr<VELPolyBody> good = SolidBox({VELMathPoint(0.5, 0.5, 0.5), VELMathPoint(3, 3, 3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyBody> bad = c.m_Build();
    // The bad body is tried in both places, since the message has to name the operand by its
    // position, counted from 1.
    for (bool badFirst : {true, false}) {
      // The capture is made anew for each run, so the line count below covers one Run and not the
      // runs before it.
      VELRPLOutputCapture capture;
      VELPolyBodyBoolean oper;
      oper.AddOperand(badFirst ? *bad : *good);
      oper.AddOperand(badFirst ? *good : *bad);
      EXPECT_EQ(oper.Run(), c.m_Code);
      // The text is taken before GetResult is called, so only what AddOperand and Run wrote is
      // counted.
      const std::string text = capture.GetText();
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
      EXPECT_NE(text.find(badFirst ? "operand 1" : "operand 2"), std::string::npos) << text;
      // A Run that failed leaves no result to fetch.
      EXPECT_FALSE(oper.GetResult(nullptr, VELPolyBoolean::eBooleanUnion));
    }
  }
}

TEST(BodyBoolean, MisuseGivesNullOrACode) {
  rpl::SharedPtr<VELPolyBody> box = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1)});
  VELRPLOutputCapture capture;
  // One operator goes through all the steps in turn: no operands, one operand, then two. The order
  // of the statements is therefore part of the test.
  VELPolyBodyBoolean oper;
  EXPECT_FALSE(oper.GetResult(nullptr, VELPolyBoolean::eBooleanUnion));  // no Run
  oper.AddOperand(*box);
  EXPECT_EQ(oper.Run(), E_INVALIDARG);  // one operand only
  // The refused Run does not spoil the operator: after a second operand is added to the same
  // object, Run succeeds. Both operands are the same box, which is allowed.
  oper.AddOperand(*box);
  ASSERT_EQ(oper.Run(), S_OK);
  EXPECT_FALSE(oper.GetResult(nullptr, VELPolyBoolean::eBooleanNone));
  // Even after a good Run, an operation number that the operator does not know gives null.
  EXPECT_FALSE(oper.GetResult(nullptr, 7));
}

TEST(BodyBoolean, FailureSeamFailsRunAndLeavesNoResult) {
  rpl::SharedPtr<VELPolyBody> a = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(2, 2, 2)});
  rpl::SharedPtr<VELPolyBody> b = SolidBox({VELMathPoint(1, 1, 1), VELMathPoint(3, 3, 3)});
  VELRPLOutputCapture capture;
  // The object stays in scope to the end of the test, yet only the first Run is made to fail; the
  // second Boolean below must succeed while it is still alive.
  vel::testing::ScopedFailures failures("VELPolyBodyBoolean::Run", 1);
  // Starting from S_OK shows that the E_FAIL tested below was written by DoBoolean.
  HRESULT hr = S_OK;
  EXPECT_FALSE(DoBoolean(*a, *b, VELPolyBoolean::eBooleanUnion, &hr));
  EXPECT_EQ(hr, E_FAIL);
  // The same operands now give the plain union, 8 + 8 - 1 = 15, so the failure left nothing
  // behind.
  ExpectSolidWithVolume(DoBoolean(*a, *b, VELPolyBoolean::eBooleanUnion), 15.0, "after the seam");
}


/// The triangle (0.5, 0.5), (3.5, 0.5), (0.5, 3.5) extruded from z = -1 to z = 1, outward.
rpl::SharedPtr<VELPolyBody> TriangularPrism() {
  // The cross-section has area 3 * 3 / 2 = 4.5 and the height is 2, so the volume is 9. The
  // slanted side lies on x + y = 4, which makes cuts that do not run along an axis.
  const std::vector<VELMathPoint> points{{0.5, 0.5, -1}, {3.5, 0.5, -1}, {0.5, 3.5, -1},
                                         {0.5, 0.5, 1},  {3.5, 0.5, 1},  {0.5, 3.5, 1}};
  // Corner ids count from 1: 1 to 3 are the bottom and 4 to 6 stand above them. The bottom is
  // listed as 1, 3, 2 so that it faces down, and each side is a quad split into two triangles.
  const std::vector<std::array<int, 3>> triangles{{1, 3, 2}, {4, 5, 6}, {1, 2, 5}, {1, 5, 4},
                                                  {2, 3, 6}, {2, 6, 5}, {3, 1, 4}, {3, 4, 6}};
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*vel::fixtures::MeshFrom(points, triangles));
  Poly::SetSolidType(*body);
  return body;
}

TEST(BodyBoolean, SkinAgainstSolidKeepsThePartInsideOrOutside) {
  // The plate [0,4]^2 at z = 0 (a skin of 32 triangles) against solids crossing it.
  struct Case {
    const char* m_Name;
    std::function<rpl::SharedPtr<VELPolyBody>()> m_Solid;
    double m_InsideArea;
  };
  // The inside area is the solid's cross-section at z = 0: 2 * 1 = 2 for the box and 4.5 for the
  // prism. The disjoint box starts at z = 1, above the plate, so like the empty body it takes
  // nothing.
  const Case cases[] = {
      {"box", [] { return SolidBox({VELMathPoint(1, 1, -1), VELMathPoint(3, 2, 1)}); }, 2.0},
      {"prism", TriangularPrism, 4.5},
      {"disjoint", [] { return SolidBox({VELMathPoint(1, 1, 1), VELMathPoint(3, 2, 2)}); }, 0.0},
      {"empty", [] { return VELPolyBody::NewNative(false); }, 0.0},
  };
  // The plate is not given the solid type and has a border, so it takes part as a skin. It is
  // shared by all cases, as the operand that is cut.
  rpl::SharedPtr<VELPolyBody> plate = BodyOf(*vel::fixtures::MeshGrid(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyBody> solid = c.m_Solid();
    VELPolyBodyBoolean oper;
    oper.AddOperand(*plate);
    oper.AddOperand(*solid);
    ASSERT_EQ(oper.Run(), S_OK);
    for (int operation : {VELPolyBoolean::eBooleanIntersection, VELPolyBoolean::eBooleanSubtraction}) {
      rpl::SharedPtr<VELPolyBody> part = oper.GetResult(nullptr, operation);
      ASSERT_TRUE(part);
      // What is left of a skin is again a skin, even when it has no faces.
      EXPECT_FALSE(Poly::IsSolid(*part));
      // The two parts share out the plate's area of 16 between them: for the box 2 and 14, for the
      // prism 4.5 and 11.5.
      const double expected = operation == VELPolyBoolean::eBooleanIntersection ? c.m_InsideArea : 16.0 - c.m_InsideArea;
      EXPECT_NEAR(VELPolyBodyArea::ComputeBodyArea(*part), expected, 1e-9) << operation;
      if (part->GetNbFaces() > 0) {
        VELPolyBodyGeoChecker checker;
        EXPECT_EQ(checker.FullCheck(*part, 0.0), S_OK) << operation;
      }
    }
    VELRPLOutputCapture capture;
    // A skin and a solid have no union: GetResult gives null although Run succeeded and the other
    // two operations have results.
    EXPECT_FALSE(oper.GetResult(nullptr, VELPolyBoolean::eBooleanUnion));
  }
}

// Keeps what the operator reports, in the order of the calls. The bodies are stored as bare
// addresses and not owned, so they may be used only while the caller holds the result.
struct Recorder : VELPolyBodyNaryObserver {
  void ReactToResult(VELPolyBody& iResult, int iOperation) override {
    m_Bodies.push_back(&iResult);
    m_Operations.push_back(iOperation);
  }
  std::vector<VELPolyBody*> m_Bodies;
  std::vector<int> m_Operations;
};

TEST(BodyBoolean, ObserverSeesTheReturnedResult) {
  rpl::SharedPtr<VELPolyBody> a = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(2, 2, 2)});
  rpl::SharedPtr<VELPolyBody> b = SolidBox({VELMathPoint(1, 1, 1), VELMathPoint(3, 3, 3)});
  VELPolyBodyBoolean oper;
  oper.AddOperand(*a);
  oper.AddOperand(*b);
  ASSERT_EQ(oper.Run(), S_OK);
  Recorder recorder;
  rpl::SharedPtr<VELPolyBody> result = oper.GetResult(&recorder, VELPolyBoolean::eBooleanSubtraction);
  // The count is asserted first because the lines below read element 0. It also shows that one
  // GetResult reports one time.
  ASSERT_EQ(recorder.m_Bodies.size(), 1u);
  // The addresses are compared, so the observer must have been given the very body that is
  // returned, not an equal copy.
  EXPECT_EQ(recorder.m_Bodies[0], result.Get());
  EXPECT_EQ(recorder.m_Operations[0], VELPolyBoolean::eBooleanSubtraction);
}

/// A solid body with one face and one volume per box.
rpl::SharedPtr<VELPolyBody> MultiVolumeBoxes(const std::vector<Box>& iBoxes) {
  // The body is made with true here, unlike the bodies of the other helpers, because its faces are
  // sorted into volumes.
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  Poly::SetSolidType(*body);
  // C++ does not fix which of MakeVolume and MakeFace runs first. That does no harm, as each turn
  // makes one of each.
  for (const Box& box : iBoxes) body->VolumeAddFace(body->MakeVolume(), body->MakeFace(*MeshBox(box.m_Low, box.m_High)));
  return body;
}

/// The volumes of a body's volumes, each its faces' signed volumes summed.
std::vector<double> VolumesOfGroups(const VELPolyBody& iBody) {
  // The list follows the body's own order of volumes. The tests do not count on that order: they
  // sort the figures or find the box that a group belongs to.
  std::vector<double> volumes;
  for (int k = 0; k < iBody.GetNbVolumes(); ++k) {
    double volume = 0.0;
    for (const VELPolyFace* face : iBody.GetVolume(k)->GetFaces()) volume += vel::fixtures::SignedVolume(*face->GetSurface());
    volumes.push_back(volume);
  }
  return volumes;
}

rpl::SharedPtr<VELPolyBody> DoBooleanByGroup(const VELPolyBody& iA, const VELPolyBody& iB, int iOperation, bool iByGroup) {
  // The operator is given the address of the options, so they are declared before it and outlive
  // it.
  VELPolyBodyBooleanOptions options;
  options.SetOptionBit(VELPolyBodyBooleanOptions::eMultipleResults, iByGroup);
  VELPolyBodyBoolean oper(&options);
  oper.AddOperand(iA, nullptr, 1);
  oper.AddOperand(iB, nullptr, 2);
  return SUCCEEDED(oper.Run()) ? oper.GetResult(nullptr, iOperation) : nullptr;
}

// Six unit boxes along x, a bar joining them all, and five cutters between them: the union is
// one group; cutting the gaps again gives the six boxes back, each with the stubs of the bar.
TEST(BodyBooleanVolumeGroups, SixBoxesUnitedIntoOneAndSplitBackByGroup) {
  std::vector<Box> boxes, cutters;
  // Box k spans [2k, 2k + 1] in x, which leaves a gap of width 1 before the next one.
  for (int k = 0; k < 6; ++k) boxes.push_back({VELMathPoint(2 * k, 0, 0), VELMathPoint(2 * k + 1, 1, 1)});
  // Each cutter takes the middle half of a gap, [2k + 1.25, 2k + 1.75], and reaches past the bar
  // in y and z. A piece of bar 0.25 long stays on each side of it.
  for (int k = 0; k < 5; ++k) cutters.push_back({VELMathPoint(2 * k + 1.25, -1, -1), VELMathPoint(2 * k + 1.75, 2, 2)});
  rpl::SharedPtr<VELPolyBody> six = MultiVolumeBoxes(boxes), gaps = MultiVolumeBoxes(cutters);
  // The bar ends at the middle of the first and last boxes, so it adds volume only in the five
  // gaps and no stub sticks out at the far ends.
  rpl::SharedPtr<VELPolyBody> bar = SolidBox({VELMathPoint(0.5, 0.25, 0.25), VELMathPoint(10.5, 0.75, 0.75)});
  const double barInGaps = 5 * 1.0 * 0.25, stub = 0.25 * 0.25;  // a quarter of the gap times the cross-section

  rpl::SharedPtr<VELPolyBody> united = DoBooleanByGroup(*six, *bar, VELPolyBoolean::eBooleanUnion, true);
  ASSERT_TRUE(united);
  EXPECT_TRUE(united->IsWithVolumes());
  EXPECT_TRUE(Poly::IsSolid(*united));
  ASSERT_EQ(united->GetNbVolumes(), 1);
  EXPECT_EQ(united->GetNbFaces(), 1);
  // The bar's cross-section is 0.5 * 0.5 = 0.25, so the five gaps add 1.25 and the united volume
  // is 7.25.
  EXPECT_NEAR(VolumesOfGroups(*united)[0], 6.0 + barInGaps, 1e-9);

  rpl::SharedPtr<VELPolyBody> split = DoBooleanByGroup(*united, *gaps, VELPolyBoolean::eBooleanSubtraction, true);
  ASSERT_TRUE(split);
  // Asserted, not just expected, since the loop below reads six groups by index.
  ASSERT_EQ(split->GetNbVolumes(), 6);
  EXPECT_EQ(split->GetNbFaces(), 6);
  const std::vector<double> volumes = VolumesOfGroups(*split);
  std::vector<int> seen(6, 0);
  for (int g = 0; g < 6; ++g) {
    // Each group is one box with its stubs: the end boxes keep one stub, the inner ones two.
    VELMathBox box;
    split->GetVolume(g)->GetFaces()[0]->GetSurface()->GetBoundingBox(box);
    // The centre of the group in x, divided by the pitch of 2, gives the box number. Box 0 spans
    // [0, 1.25], so 1.25 / 4 rounds down to 0; box 3 spans [5.75, 7.25], so 13 / 4 = 3.25 gives 3.
    const int k = static_cast<int>(std::floor((box.GetLow().x + box.GetHigh().x) / 4.0));
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 6);
    // The range was asserted just before, because k is used as an index here.
    ++seen[k];
    EXPECT_GE(box.GetLow().x, 2 * k - 0.25 - 1e-12) << k;
    EXPECT_LE(box.GetHigh().x, 2 * k + 1.25 + 1e-12) << k;
    // An end box has volume 1 + 0.0625 = 1.0625, an inner one 1 + 2 * 0.0625 = 1.125.
    EXPECT_NEAR(volumes[g], 1.0 + stub * (k == 0 || k == 5 ? 1 : 2), 1e-9) << k;
  }
  // Each box was found exactly one time, in whatever order the groups came.
  EXPECT_EQ(seen, std::vector<int>(6, 1));
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(*split, 0.0), S_OK);

  // Without the bit the same result is one face without volumes.
  rpl::SharedPtr<VELPolyBody> whole = DoBooleanByGroup(*united, *gaps, VELPolyBoolean::eBooleanSubtraction, false);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetNbVolumes(), 0);
  EXPECT_EQ(whole->GetNbFaces(), 1);
  // Four inner boxes with two stubs and two end boxes with one make ten stubs, so the volume is 6
  // + 10 * 0.0625 = 6.625, the same as 7.25 less the five cuts of 0.125.
  EXPECT_NEAR(BodyVolume(*whole), 6.0 + 4 * 2 * stub + 2 * stub, 1e-9);
}

// A cavity belongs to the group of the shell around it; a block inside the cavity is a group of
// its own.
TEST(BodyBooleanVolumeGroups, ACavityStaysWithItsShell) {
  rpl::SharedPtr<VELPolyBody> outer = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(6, 6, 6)});
  // The hollow box is made without the bit, so the groups tested below come from the second
  // Boolean. The temporary cutter lives until the whole statement ends, after the operator has
  // finished with it.
  rpl::SharedPtr<VELPolyBody> hollow = DoBooleanByGroup(*outer, *SolidBox({VELMathPoint(1, 1, 1), VELMathPoint(5, 5, 5)}),
                                                        VELPolyBoolean::eBooleanSubtraction, false);
  ASSERT_TRUE(hollow);
  rpl::SharedPtr<VELPolyBody> result = DoBooleanByGroup(*hollow, *SolidBox({VELMathPoint(2, 2, 2), VELMathPoint(3, 3, 3)}),
                                                        VELPolyBoolean::eBooleanUnion, true);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->GetNbVolumes(), 2);
  std::vector<double> volumes = VolumesOfGroups(*result);
  // Sorting puts the block before the shell, so the test does not depend on the order of the
  // groups.
  std::sort(volumes.begin(), volumes.end());
  EXPECT_NEAR(volumes[0], 1.0, 1e-9);
  // The outer shell counts 216 and the cavity's wall -64. Were the cavity a group of its own,
  // there would be three groups and none of volume 152.
  EXPECT_NEAR(volumes[1], 216.0 - 64.0, 1e-9);
  // The hollow box's group holds both its shells in its one face.
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(*result, 0.0), S_OK);
}

// The geometry library orders its output by where its cells lie in memory, and its rounded
// intersection points depend on the direction it reads an edge in: a regression where concurrent
// Booleans on the same operands gave the same triangles in different orders, and the same
// operands listed differently gave points an ulp apart.
TEST(BodyBooleanDeterminism, TheResultDoesNotDependOnTheOrderOfTheOperandsTriangles) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::fixtures::MeshSphere(12);
  rpl::SharedPtr<VELPolyBody> a = BodyOf(*sphere);
  VELMathTransformation shift;
  shift.SetVector(VELMathVector(0.3, 0.2, 0.1));
  for (int operation : {VELPolyBoolean::eBooleanUnion, VELPolyBoolean::eBooleanIntersection, VELPolyBoolean::eBooleanSubtraction}) {
    std::vector<vel::fixtures::MeshSnapshot> results;
    // The second mesh is the same surface listed the other way round. Operand a and the shift stay
    // the same, so any difference in the results comes from the listing alone.
    for (const rpl::SharedPtr<VELPolyMeshImpl>& mesh : {sphere, vel::fixtures::Reversed(*sphere)}) {
      rpl::SharedPtr<VELPolyBody> b = BodyOf(*mesh);
      VELPolyBodyBoolean oper;
      oper.AddOperand(*a);
      oper.AddOperand(*b, &shift);
      ASSERT_EQ(oper.Run(), S_OK);
      rpl::SharedPtr<VELPolyBody> result = oper.GetResult(nullptr, operation);
      // The snapshot covers face 0 only, so the result must have exactly one face for the
      // comparison to be complete.
      ASSERT_TRUE(result && result->GetNbFaces() == 1);
      results.push_back(vel::fixtures::Snapshot(*result->GetFace(0)->GetSurface()));
    }
    // The snapshots are compared without a tolerance, in the order of vertices and triangles, so a
    // difference of one ulp or a reordered triangle fails the test.
    EXPECT_TRUE(results[0] == results[1]) << operation;
  }
}

}  // namespace

namespace {

/// The boxes [x, x + 1.5] x [-1, 3] x [z, z + 1.5], one face each, in one solid body: tools
/// through the wall below, on its grid of pitch 2.5.
rpl::SharedPtr<VELPolyBody> ToolRow(const std::vector<double>& iXs, double iZ) {
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes;
  // In y each tool reaches one unit past both sides of the wall, so the part within the wall is
  // 1.5 * 2 * 1.5 = 4.5 out of a tool volume of 9.
  for (double x : iXs) meshes.push_back(MeshBox(VELMathPoint(x, -1, iZ), VELMathPoint(x + 1.5, 3, iZ + 1.5)));
  rpl::SharedPtr<VELPolyBody> body = BodyOf(meshes);
  Poly::SetSolidType(*body);
  return body;
}

/// The part of the wall [0, 100] x [0, 2] x [0, 50] between z = 2.5 and z = 7, as the slab
/// perforation makes it: a wider box met with the wall, so that its top face holds vertices the
/// Boolean rounded (at x = 98 / 3 and 202 / 3).
rpl::SharedPtr<VELPolyBody> WallSlab() {
  rpl::SharedPtr<VELPolyBody> wall = SolidBox({VELMathPoint(0, 0, 0), VELMathPoint(100, 2, 50)});
  // The box overhangs the wall by 2 in x and y, so only its planes z = 2.5 and z = 7 cut. The slab
  // is 100 * 2 * 4.5 = 900.
  rpl::SharedPtr<VELPolyBody> box = SolidBox({VELMathPoint(-2, -2, 2.5), VELMathPoint(102, 4, 7)});
  return DoBoolean(*box, *wall, VELPolyBoolean::eBooleanIntersection);
}

// Both ends are included. Column 0 starts at x = 0.5 and column 39 at 98, so the last tool ends at
// 99.5, still within the wall of length 100. Tools 1.5 wide on a pitch of 2.5 do not touch each
// other.
std::vector<double> ToolColumns(int iFirst, int iLast) {
  std::vector<double> xs;
  for (int i = iFirst; i <= iLast; ++i) xs.push_back(2.5 * i + 0.5);
  return xs;
}

// Faces of the two operands lying in one plane, overlapping partly or wholly, with the same or
// the opposite orientation; the volumes are those of the exact solids. The wall slab cases are
// the regression of slab subtractions that gave no closed solid where the tools' tops lie in the
// slab's top plane: two exact intersection points an ulp apart rounded to one point.
TEST(BodyBooleanCoplanar, VolumesOfOperandsWithFacesInOnePlane) {
  struct Case {
    const char* m_Name;
    std::function<rpl::SharedPtr<VELPolyBody>()> m_A, m_B;
    double m_Union, m_Intersection, m_Subtraction;
  };
  // The corners are captured by value because the inner lambda is called later, in the loop, when
  // the parameters of the outer one are gone.
  auto box = [](VELMathPoint iLow, VELMathPoint iHigh) {
    return [=] { return SolidBox({iLow, iHigh}); };
  };
  // The figures are worked out by hand. In the first case the box has 16, the tool 1.5 * 4 * 1 = 6
  // and their overlap 1.5 * 2 * 1 = 3, hence 19, 3 and 13. Operands that only touch, with opposite
  // normals, must give an empty intersection and an unchanged subtraction.
  const Case cases[] = {
      {"tool top in the box's top plane, crossing its triangles", box({0, 0, 0}, {4, 2, 2}),
       box({1.3, -1, 1}, {2.8, 3, 2}), 19.0, 3.0, 13.0},
      {"tool top inside the box's top face", box({0, 0, 0}, {4, 2, 2}), box({1.3, 0.25, 1}, {2.8, 1.75, 2}), 16.0,
       2.25, 13.75},
      {"tool bottom on the box's top (opposite normals)", box({0, 0, 0}, {4, 2, 2}), box({1.3, -1, 2}, {2.8, 3, 3}),
       22.0, 0.0, 16.0},
      {"boxes sharing a whole face (opposite normals)", box({0, 0, 0}, {1, 1, 1}), box({0, 0, 1}, {1, 1, 2}), 2.0,
       0.0, 1.0},
      {"the same box twice (every face shared)", box({0.125, 0, 0}, {1.375, 1, 1}), box({0.125, 0, 0}, {1.375, 1, 1}),
       1.25, 1.25, 0.0},
      {"boxes sharing three faces at a corner", box({0, 0, 0}, {2, 2, 2}), box({0, 0, 0}, {1.5, 1.25, 1}), 8.0,
       1.875, 6.125},
      {"prism whose top face lies in the box's top plane", box({0, 0, 0}, {4, 4, 1}), TriangularPrism, 20.5, 4.5,
       11.5},
      {"wall slab minus one tool whose top lies in its top plane", WallSlab, [] { return ToolRow({48.0}, 5.5); },
       900.0 + 4.5, 4.5, 900.0 - 4.5},
      {"wall slab minus a row of tools whose tops lie in its top plane", WallSlab,
       [] { return ToolRow(ToolColumns(0, 39), 5.5); }, 900.0 + 40 * 4.5, 40 * 4.5, 900.0 - 40 * 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyBody> a = c.m_A(), b = c.m_B();
    // WallSlab is itself the result of a Boolean and can be null, so both operands are tested
    // before they are used.
    ASSERT_TRUE(a && b);
    VELPolyBodyBoolean oper;
    oper.AddOperand(*a);
    oper.AddOperand(*b);
    ASSERT_EQ(oper.Run(), S_OK);
    ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanUnion), c.m_Union, "union");
    ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanIntersection), c.m_Intersection,
                          "intersection");
    ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBoolean::eBooleanSubtraction), c.m_Subtraction,
                          "subtraction");
  }
}

}  // namespace
