// The combine of oriented surfaces: the four ways the support builders close or cut solids with
// it (walls between two surfaces, skins and caps, a solid relimited by two surfaces, a solid cut
// by a bent band), agreement with the Boolean on solids, bad operands, empty operands and the
// failure seam.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "BodyCheckFixtures.h"
#include "LoopFixtures.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "meshops/VELPolyBodyCombine.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::fixtures::BodyOf;
using vel::fixtures::MeshBox;
using vel::fixtures::MeshCap;
using vel::fixtures::MeshFrom;
using vel::fixtures::MeshWallBetweenLoops;
using vel::fixtures::AtHeight;
using vel::fixtures::Loop;
using vel::fixtures::LoopArea;
using MeshPtr = rpl::SharedPtr<VELPolyMeshImpl>;

double BodyVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) volume += vel::fixtures::SignedVolume(*iBody.GetFace(f)->GetSurface());
  return volume;
}

/// A square sheet [-s, s]^2 on the plane z = z0 + slope * x, facing up (or down).
MeshPtr Sheet(double iHalfSide, double iZ0, double iSlope, bool iDown) {
  Loop loop{{-iHalfSide, -iHalfSide, 0.0}, {iHalfSide, -iHalfSide, 0.0}, {iHalfSide, iHalfSide, 0.0}, {-iHalfSide, iHalfSide, 0.0}};
  if (iDown) std::reverse(loop.begin(), loop.end());
  for (VELMathPoint& p : loop) p.z = iZ0 + iSlope * p.x;
  return MeshCap(loop);
}

rpl::SharedPtr<VELPolyBody> BodyOfMeshes(const std::vector<MeshPtr>& iMeshes) { return BodyOf(iMeshes); }

rpl::SharedPtr<VELPolyBody> SolidBox(const VELMathPoint& iLow, const VELMathPoint& iHigh) {
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*MeshBox(iLow, iHigh));
  Poly::SetSolidType(*body);
  return body;
}

rpl::SharedPtr<VELPolyBody> DoCombine(const VELPolyBody& iA, const VELPolyBody& iB, int iSides,
                                      HRESULT* oRun = nullptr) {
  VELPolyBodyCombine oper;
  oper.AddOperand(iA, nullptr, 1);
  oper.AddOperand(iB, nullptr, 2);
  const HRESULT hr = oper.Run();
  if (oRun) *oRun = hr;
  return SUCCEEDED(hr) ? oper.GetResult(nullptr, iSides) : nullptr;
}

void ExpectSolidWithVolume(const rpl::SharedPtr<VELPolyBody>& iBody, double iVolume, const std::string& iWhat) {
  ASSERT_TRUE(iBody) << iWhat;
  EXPECT_TRUE(Poly::IsSolid(*iBody)) << iWhat;
  EXPECT_NEAR(BodyVolume(*iBody), iVolume, 1e-9 * std::max(1.0, iVolume)) << iWhat;
  if (iBody->GetNbFaces() == 0) return;
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(*iBody, 0.0), S_OK) << iWhat;
  for (int f = 0; f < iBody->GetNbFaces(); ++f)
    EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*iBody->GetFace(f)->GetSurface()), "") << iWhat;
}

// ---- Walls between two surfaces (the thick tube) ------------------------------------------

struct TubeCase {
  const char* m_Name;
  int m_Sides;         ///< corners of the outer and inner loops
  double m_Outer, m_Inner, m_Height;
  double m_TopSlope = 0.0;  ///< the top surface is z = height + slope x; the top loops lie on it
};

class CombineTube : public testing::TestWithParam<TubeCase> {};

// The wall strips run from the bottom surface to the top one; both surfaces are built facing
// up and the bottom one is turned over, as the tube builder does.
TEST_P(CombineTube, WallsAndTwoSurfacesCloseIntoTheTube) {
  const TubeCase& c = GetParam();
  const Loop outer = vel::fixtures::RegularLoop(c.m_Sides, c.m_Outer, 0.0);
  const Loop inner = vel::fixtures::RegularLoop(c.m_Sides, c.m_Inner, 0.0, true);
  auto onTop = [&](Loop iLoop) {
    for (VELMathPoint& p : iLoop) p.z = c.m_Height + c.m_TopSlope * p.x;
    return iLoop;
  };
  rpl::SharedPtr<VELPolyBody> walls =
      BodyOfMeshes({MeshWallBetweenLoops(outer, onTop(outer)), MeshWallBetweenLoops(inner, onTop(inner))});
  MeshPtr bottom = Sheet(2.0 * c.m_Outer, 0.0, 0.0, false);
  VELPolyBodyFlipTrianglesOper().Run(*bottom);
  rpl::SharedPtr<VELPolyBody> surfaces = BodyOfMeshes({bottom, Sheet(2.0 * c.m_Outer, c.m_Height, c.m_TopSlope, false)});

  // The loops are symmetric about x = 0 (the 24-gon's), so a tilted top keeps the mean height.
  const double expected = (LoopArea(outer) + LoopArea(inner)) * c.m_Height;
  ExpectSolidWithVolume(DoCombine(*walls, *surfaces, VELPolyBodyCombine::eSidesInner), expected, c.m_Name);
}

INSTANTIATE_TEST_SUITE_P(Tubes, CombineTube,
                         testing::Values(TubeCase{"square", 4, 2.0, 1.0, 1.5}, TubeCase{"24-gon", 24, 3.0, 2.25, 0.75},
                                         TubeCase{"thin 7-gon", 7, 1.0, 0.9, 4.0},
                                         TubeCase{"tilted top 24-gon", 24, 3.0, 2.25, 1.5, 0.2},
                                         // Slopes not exact in binary: the top loops end a rounding
                                         // above or below the surface, and the cut points round next
                                         // to the border's line.
                                         TubeCase{"square slope 0.2", 4, 3.0, 1.5, 2.0, 0.2},
                                         TubeCase{"square slope 0.1", 4, 3.0, 1.5, 2.0, 0.1},
                                         TubeCase{"square slope -0.3", 4, 3.0, 1.5, 2.0, -0.3},
                                         TubeCase{"8-gon slope 0.3", 8, 3.0, 1.5, 2.0, 0.3},
                                         TubeCase{"24-gon slope 0.1", 24, 3.0, 2.25, 1.5, 0.1}),
                         [](const auto& iInfo) {
                           std::string name = iInfo.param.m_Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// ---- Skins and caps (the vertical extrapolator) -------------------------------------------

// The inner and outer skins overshoot both caps; the top cap is tilted, so the volume is the
// annulus' area times the mean height (the loops are symmetric in x).
TEST(CombineSkinsAndCaps, OvershootingSkinsAreTrimmedByTiltedCaps) {
  const Loop outer = vel::fixtures::RegularLoop(16, 2.0, -1.0);
  const Loop inner = vel::fixtures::RegularLoop(16, 1.25, -1.0, true);
  rpl::SharedPtr<VELPolyBody> skins = BodyOfMeshes(
      {MeshWallBetweenLoops(inner, AtHeight(inner, 4.0)), MeshWallBetweenLoops(outer, AtHeight(outer, 4.0))});
  MeshPtr bottom = Sheet(3.0, 0.5, 0.0, false);
  VELPolyBodyFlipTrianglesOper().Run(*bottom);
  rpl::SharedPtr<VELPolyBody> caps = BodyOfMeshes({bottom, Sheet(3.0, 2.5, 0.25, false)});

  const double expected = (LoopArea(outer) + LoopArea(inner)) * 2.0;
  ExpectSolidWithVolume(DoCombine(*skins, *caps, VELPolyBodyCombine::eSidesInner), expected, "skins and caps");
}

// ---- A solid relimited by two surfaces ------------------------------------------------------

struct RelimitCase {
  const char* m_Name;
  VELMathPoint m_Low, m_High;  ///< the support box
  double m_Top, m_TopSlope, m_Bottom;
  double m_Volume;
};

class CombineRelimit : public testing::TestWithParam<RelimitCase> {};

// The top surface faces down and the bottom one up: both face the region kept.
TEST_P(CombineRelimit, KeepsTheSupportBetweenTheSurfaces) {
  const RelimitCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> support = SolidBox(c.m_Low, c.m_High);
  rpl::SharedPtr<VELPolyBody> surfaces =
      BodyOfMeshes({Sheet(5.0, c.m_Top, c.m_TopSlope, true), Sheet(5.0, c.m_Bottom, 0.0, false)});
  ExpectSolidWithVolume(DoCombine(*support, *surfaces, VELPolyBodyCombine::eSidesFirstFront), c.m_Volume, c.m_Name);
}

INSTANTIATE_TEST_SUITE_P(
    Supports, CombineRelimit,
    testing::Values(RelimitCase{"crossing_both", {-1, -1, -1}, {1, 1, 3}, 2.0, 0.0, 0.5, 4.0 * 1.5},
                    RelimitCase{"tilted_top", {-1, -1, -1}, {1, 1, 3}, 2.0, 0.25, 0.5, 4.0 * 1.5},
                    RelimitCase{"crossing_top_only", {-1, -1, 1}, {1, 1, 3}, 2.0, 0.0, 0.5, 4.0 * 1.0},
                    RelimitCase{"inside_untouched", {-1, -1, 1}, {1, 1, 1.5}, 2.0, 0.0, 0.5, 4.0 * 0.5},
                    RelimitCase{"above_everything", {-1, -1, 2.5}, {1, 1, 3}, 2.0, 0.0, 0.5, 0.0}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- A solid cut by a bent band (the shrink tools) ---------------------------------------

/// A band bent at x = 1: a flat strip at height zb over 1 <= x <= 3 and a wall at x = 1 from zb
/// to zw, across -1 <= y <= 3. The strip faces up (down when reversed).
MeshPtr BentBand(double iStrip, double iWallEnd, bool iReversed) {
  std::vector<VELMathPoint> p{{1, -1, iStrip}, {3, -1, iStrip}, {3, 3, iStrip}, {1, 3, iStrip},
                              {1, -1, iWallEnd}, {1, 3, iWallEnd}};
  // Strip up-facing; the wall, oriented with it, faces +x when it rises above the strip and -x
  // when it hangs below.
  std::vector<std::array<int, 3>> t{{1, 2, 3}, {1, 3, 4}, {1, 4, 6}, {1, 6, 5}};
  if (iReversed)
    for (auto& tri : t) std::swap(tri[1], tri[2]);
  return MeshFrom(p, t);
}

struct BandCase {
  const char* m_Name;
  double m_Strip, m_WallEnd;
  bool m_Reversed;
  int m_Sides;
  double m_Volume;
};

class CombineBand : public testing::TestWithParam<BandCase> {};

TEST_P(CombineBand, CutsTheNotchOffTheBox) {
  const BandCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> box = SolidBox({0, 0, 0}, {2, 2, 2});
  rpl::SharedPtr<VELPolyBody> band = BodyOf(*BentBand(c.m_Strip, c.m_WallEnd, c.m_Reversed));
  ExpectSolidWithVolume(DoCombine(*box, *band, c.m_Sides), c.m_Volume, c.m_Name);
}

// The top notch {x > 1, z > 1.5} and the bottom notch {x > 1, z < 0.5} are 1 each. A band
// facing away from the part kept cuts with 4, one facing it with 2; a band facing the notch the
// other way keeps the notch alone.
INSTANTIATE_TEST_SUITE_P(
    Bands, CombineBand,
    testing::Values(BandCase{"top_facing_away_4", 1.5, 3.0, false, VELPolyBodyCombine::eSidesInner, 7.0},
                    BandCase{"top_facing_part_2", 1.5, 3.0, true, VELPolyBodyCombine::eSidesFirstFront, 7.0},
                    BandCase{"bottom_facing_part_2", 0.5, -1.0, false, VELPolyBodyCombine::eSidesFirstFront, 7.0},
                    BandCase{"bottom_facing_away_4", 0.5, -1.0, true, VELPolyBodyCombine::eSidesInner, 7.0},
                    BandCase{"top_notch_kept_2", 1.5, 3.0, false, VELPolyBodyCombine::eSidesFirstFront, 1.0},
                    BandCase{"top_notch_kept_4", 1.5, 3.0, true, VELPolyBodyCombine::eSidesInner, 1.0}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- Solids: the combine agrees with the Boolean -----------------------------------------

struct SolidPairCase {
  const char* m_Name;
  VELMathPoint m_LowA, m_HighA, m_LowB, m_HighB;
};

class CombineSolids : public testing::TestWithParam<SolidPairCase> {};

TEST_P(CombineSolids, InnerIsTheIntersectionAndFirstFrontTheSubtraction) {
  const SolidPairCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> a = SolidBox(c.m_LowA, c.m_HighA), b = SolidBox(c.m_LowB, c.m_HighB);
  for (auto [sides, operation] : {std::pair{VELPolyBodyCombine::eSidesInner, VELPolyBoolean::eBooleanIntersection},
                                  std::pair{VELPolyBodyCombine::eSidesFirstFront, VELPolyBoolean::eBooleanSubtraction}}) {
    VELPolyBodyBoolean boolean;
    boolean.AddOperand(*a);
    boolean.AddOperand(*b);
    ASSERT_EQ(boolean.Run(), S_OK);
    rpl::SharedPtr<VELPolyBody> expected = boolean.GetResult(nullptr, operation);
    ASSERT_TRUE(expected);
    ExpectSolidWithVolume(DoCombine(*a, *b, sides), BodyVolume(*expected),
                          std::string(c.m_Name) + " sides " + std::to_string(sides));
  }
}

INSTANTIATE_TEST_SUITE_P(
    BoxPairs, CombineSolids,
    testing::Values(SolidPairCase{"overlapping", {0, 0, 0}, {2, 2, 2}, {1, 1, 1}, {3, 3, 3}},
                    SolidPairCase{"nested", {0, 0, 0}, {4, 4, 4}, {1, 1, 1}, {2, 2, 2}},
                    SolidPairCase{"disjoint", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
                    SolidPairCase{"shared_face_plane", {0, 0, 0}, {2, 2, 2}, {1, 0, 0}, {3, 2, 2}}),
    [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// ---- Empty operands, bad operands, open results, the seam, the observer -----------------

TEST(CombineEmpty, AnEmptyOperandKeepsNothingOrTheFirstWhole) {
  rpl::SharedPtr<VELPolyBody> box = SolidBox({0, 0, 0}, {1, 2, 3});
  rpl::SharedPtr<VELPolyBody> empty = VELPolyBody::NewNative(false);
  ExpectSolidWithVolume(DoCombine(*box, *empty, VELPolyBodyCombine::eSidesFirstFront), 6.0, "box, empty, 2");
  ExpectSolidWithVolume(DoCombine(*box, *empty, VELPolyBodyCombine::eSidesInner), 0.0, "box, empty, 4");
  ExpectSolidWithVolume(DoCombine(*empty, *box, VELPolyBodyCombine::eSidesFirstFront), 0.0, "empty, box, 2");
  rpl::SharedPtr<VELPolyBody> result = DoCombine(*empty, *empty, VELPolyBodyCombine::eSidesInner);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetNbFaces(), 0);
}

TEST(CombineFailures, BadOperandsAreCodesWithOneLine) {
  rpl::SharedPtr<VELPolyBody> box = SolidBox({0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* m_Name;
    rpl::SharedPtr<VELPolyBody> m_Operand;
    HRESULT m_Code;
  } cases[] = {{"fin", BodyOf(*vel::fixtures::MeshFin()), VELPolyBodyBoolean::eOperandNotManifold},
               {"bow tie", BodyOf(*vel::fixtures::MeshBowTie()), VELPolyBodyBoolean::eOperandNotManifold},
               {"flipped neighbour", BodyOf(*vel::fixtures::MeshFlippedNeighbour()), VELPolyBodyBoolean::eOperandNotManifold},
               {"repeated corner", BodyOf(*MeshFrom({{0, 0, 0}, {1, 0, 0}}, {{1, 2, 2}})), VELPolyBodyBoolean::eOperandNotManifold},
               {"piercing boxes", vel::fixtures::BodyBoxPiercingBox(), VELPolyBodyBoolean::eOperandSelfIntersecting}};
  for (const Case& c : cases)
    for (bool first : {true, false}) {
      VELRPLOutputCapture capture;
      HRESULT hr = S_OK;
      rpl::SharedPtr<VELPolyBody> result =
          first ? DoCombine(*c.m_Operand, *box, VELPolyBodyCombine::eSidesInner, &hr)
                : DoCombine(*box, *c.m_Operand, VELPolyBodyCombine::eSidesInner, &hr);
      EXPECT_EQ(hr, c.m_Code) << c.m_Name;
      EXPECT_FALSE(result) << c.m_Name;
      const std::string text = capture.GetText();
      EXPECT_EQ(vel::fixtures::CountErrorLines(text), 1) << c.m_Name << text;
      EXPECT_NE(text.find(first ? "operand 1" : "operand 2"), std::string::npos) << text;
    }
}

TEST(CombineFailures, PiecesThatDoNotCloseAreNullWithOneLine) {
  // A sheet ending inside the box leaves its border inside: nothing closes.
  rpl::SharedPtr<VELPolyBody> box = SolidBox({0, 0, 0}, {2, 2, 2});
  rpl::SharedPtr<VELPolyBody> sheet = BodyOf(*MeshCap({{0.5, 0.5, 1}, {1.5, 0.5, 1}, {1.5, 1.5, 1}, {0.5, 1.5, 1}}));
  for (int sides : {VELPolyBodyCombine::eSidesInner, VELPolyBodyCombine::eSidesFirstFront}) {
    VELRPLOutputCapture capture;
    HRESULT hr = E_FAIL;
    EXPECT_FALSE(DoCombine(*box, *sheet, sides, &hr)) << sides;
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1) << capture.GetText();
  }
}

TEST(CombineFailures, MisuseAndTheSeam) {
  rpl::SharedPtr<VELPolyBody> a = SolidBox({0, 0, 0}, {2, 2, 2}), b = SolidBox({1, 1, 1}, {3, 3, 3});
  {
    VELRPLOutputCapture capture;
    VELPolyBodyCombine oper;
    oper.AddOperand(*a);
    EXPECT_EQ(oper.Run(), E_INVALIDARG);
    EXPECT_FALSE(oper.GetResult(nullptr, VELPolyBodyCombine::eSidesInner));
    oper.AddOperand(*b);
    ASSERT_EQ(oper.Run(), S_OK);
    EXPECT_FALSE(oper.GetResult(nullptr, 3));
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 3) << capture.GetText();
  }
  {
    vel::testing::ScopedFailures failures("VELPolyBodyCombine::Run", 1);
    VELRPLOutputCapture capture;
    HRESULT hr = S_OK;
    EXPECT_FALSE(DoCombine(*a, *b, VELPolyBodyCombine::eSidesInner, &hr));
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1) << capture.GetText();
  }
  ExpectSolidWithVolume(DoCombine(*a, *b, VELPolyBodyCombine::eSidesInner), 1.0, "after the seam");
}

TEST(CombineObserver, IsToldOfEveryResultWithItsSides) {
  struct Recorder : VELPolyBodyNaryObserver {
    std::vector<std::pair<const VELPolyBody*, int>> m_Seen;
    void ReactToResult(VELPolyBody& iResult, int iOperation) override { m_Seen.emplace_back(&iResult, iOperation); }
  } recorder;
  rpl::SharedPtr<VELPolyBody> a = SolidBox({0, 0, 0}, {2, 2, 2}), b = SolidBox({1, 1, 1}, {3, 3, 3});
  VELPolyBodyCombine oper;
  oper.AddOperand(*a);
  oper.AddOperand(*b);
  ASSERT_EQ(oper.Run(), S_OK);
  rpl::SharedPtr<VELPolyBody> inner = oper.GetResult(&recorder, VELPolyBodyCombine::eSidesInner);
  rpl::SharedPtr<VELPolyBody> front = oper.GetResult(&recorder, VELPolyBodyCombine::eSidesFirstFront);
  ASSERT_EQ(recorder.m_Seen.size(), 2u);
  EXPECT_EQ(recorder.m_Seen[0], std::make_pair(static_cast<const VELPolyBody*>(inner.Get()), 4));
  EXPECT_EQ(recorder.m_Seen[1], std::make_pair(static_cast<const VELPolyBody*>(front.Get()), 2));
}

TEST(CombineOperands, AreCopiedTransformedAndLeftUnchanged) {
  rpl::SharedPtr<VELPolyBody> box = SolidBox({0, 0, 0}, {2, 2, 2});
  const vel::fixtures::MeshSnapshot before = vel::fixtures::Snapshot(*box->GetFace(0)->GetSurface());
  VELMathTransformation shift;
  shift.SetVector(VELMathVector(1, 1, 1));
  VELPolyBodyCombine oper;
  oper.AddOperand(*box);
  oper.AddOperand(*box, &shift);
  ASSERT_EQ(oper.Run(), S_OK);
  ExpectSolidWithVolume(oper.GetResult(nullptr, VELPolyBodyCombine::eSidesFirstFront), 7.0, "box minus shifted box");
  EXPECT_TRUE(vel::fixtures::Snapshot(*box->GetFace(0)->GetSurface()) == before);
}

}  // namespace
