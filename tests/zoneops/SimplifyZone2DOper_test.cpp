// The zone polygon simplifier: one table of outlines, each with the settings it needs and what
// must hold of the result (points kept or gone, area, traces).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VELTORSimplifyZone2DOper.h"
#include "fixtures/PolygonFixtures.h"
#include "math/VELMathConstants.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using vel::testing::PointList;

struct Settings {
  double m_Length = 0.1;
  double m_Line = VELDegreeToRadian;
  double m_Spike = 2.0 * VELDegreeToRadian;
  bool m_Smooth = false;
  bool m_FirstLoopOnly = false;
};

struct SimplifyCase {
  std::string m_Name;
  std::vector<PointList> m_Loops;  // one face: outer loop first
  Settings m_Settings;
  std::vector<VELMathPoint2D> m_Kept;  // vertices of the result
  std::vector<VELMathPoint2D> m_Gone;  // not vertices of the result
  double m_Area = 0.0;                 // expected area of the result
  double m_AreaTolerance = 0.0;        // with its reason in the row
  std::vector<std::string> m_TraceHas;
  std::vector<std::string> m_TraceLacks;
  int m_MinLoopPoints = 3;  // every loop of the result has at least this many points
};

SimplifyCase MakeCase(std::string iName, std::vector<PointList> iLoops) {
  SimplifyCase c;
  c.m_Name = std::move(iName);
  c.m_Loops = std::move(iLoops);
  return c;
}

// A notch of turn +theta at (5, y) under the bottom edge of the 10 x 10 square.
PointList SquareWithTurn(double iTheta) {
  const double y = -5.0 * std::tan(iTheta / 2.0);
  return {{0, 0}, {5, y}, {10, 0}, {10, 10}, {0, 10}};
}

// An outward spike of apex angle iAngle on the top edge of the 10 x 10 square, base (4..6, 10).
double SpikeHeight(double iAngle) { return 1.0 / std::tan(iAngle / 2.0); }
PointList SquareWithSpike(double iAngle) {
  return {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 10 + SpikeHeight(iAngle)}, {4, 10}, {0, 10}};
}
const double kSpike15 = 1.5 * VELDegreeToRadian;

std::vector<SimplifyCase> Cases() {
  std::vector<SimplifyCase> cases;
  const double deg = VELDegreeToRadian;
  // The short edge (8, 0) -> (8.375, 0.5) is exactly 0.625 long.
  const PointList shortEdge = {{0, 0}, {8, 0}, {8.375, 0.5}, {8.375, 10}, {0, 10}};
  {
    SimplifyCase c = MakeCase("ShortEdgeAtToleranceStays", {shortEdge});
    c.m_Settings.m_Length = 0.625;
    c.m_Kept = {{8.375, 0.5}};
    cases.push_back(c);
  }
  {
    SimplifyCase c = MakeCase("ShortEdgeBelowToleranceGoes", {shortEdge});
    c.m_Settings.m_Length = std::nextafter(0.625, 1.0);
    c.m_Gone = {{8.375, 0.5}};
    cases.push_back(c);
  }
  {
    // Every edge is shorter than the tolerance: the loop keeps three points.
    SimplifyCase c = MakeCase("TinySquareKeepsThreePoints", {vel::testing::SquarePoints(0, 0, 0.05)});
    cases.push_back(c);
  }
  {
    SimplifyCase c = MakeCase("TinyTriangleUnchanged", {{{0, 0}, {0.05, 0}, {0, 0.05}}});
    c.m_Kept = {{0, 0}, {0.05, 0}, {0, 0.05}};
    cases.push_back(c);
  }
  // The collinear window: [-1, +1] degree by default, [-1, +5] with a 5 degree line tolerance.
  struct Turn {
    const char* m_Name;
    double m_Theta;
    double m_Line;
    bool m_Removed;
  };
  for (const Turn& t : {Turn{"CollinearPlus09Default", 0.9 * deg, deg, true},
                        Turn{"CollinearMinus09Default", -0.9 * deg, deg, true},
                        Turn{"CollinearPlus12Default", 1.2 * deg, deg, false},
                        Turn{"CollinearMinus12Default", -1.2 * deg, deg, false},
                        Turn{"CollinearPlus45Line5", 4.5 * deg, 5 * deg, true},
                        Turn{"CollinearMinus12Line5", -1.2 * deg, 5 * deg, false},
                        Turn{"CollinearMinus09Line5", -0.9 * deg, 5 * deg, true}}) {
    const PointList loop = SquareWithTurn(t.m_Theta);
    SimplifyCase c = MakeCase(t.m_Name, {loop});
    c.m_Settings.m_Line = t.m_Line;
    (t.m_Removed ? c.m_Gone : c.m_Kept).push_back(loop[1]);
    cases.push_back(c);
  }
  {
    SimplifyCase c = MakeCase("Spike15Flattened", {SquareWithSpike(kSpike15)});
    c.m_Gone = {{5, 10 + SpikeHeight(kSpike15)}};
    c.m_Area = 100.0;
    c.m_AreaTolerance = 1e-9;  // the flattened outline is the square itself
    c.m_TraceHas = {"Spike angle=", "New point "};
    cases.push_back(c);
  }
  {
    SimplifyCase c = MakeCase("Spike25Kept", {SquareWithSpike(2.5 * deg)});
    c.m_Kept = {{5, 10 + SpikeHeight(2.5 * deg)}};
    c.m_TraceLacks = {"Spike angle="};
    cases.push_back(c);
  }
  {
    // The same narrow tip turned inwards turns the other way: never a spike.
    SimplifyCase c = MakeCase("InwardTipIsNoSpike",
                   {{{0, 0}, {10, 0}, {10, 100}, {6, 100}, {5, 100 - SpikeHeight(kSpike15)}, {4, 100}, {0, 100}}});
    c.m_Kept = {{5, 100 - SpikeHeight(kSpike15)}};
    c.m_TraceLacks = {"Spike angle="};
    cases.push_back(c);
  }
  {
    // A hole inside the spike: flattening would sweep over its points.
    SimplifyCase c = MakeCase("SpikeBlockedByHolePoint",
                   {SquareWithSpike(kSpike15), {{5, 20}, {4.95, 21}, {5.05, 21}}});
    c.m_Kept = {{5, 10 + SpikeHeight(kSpike15)}, {5, 20}};
    c.m_TraceHas = {"Spike angle="};
    c.m_TraceLacks = {"New point "};
    cases.push_back(c);
  }
  {
    // A notch from the bottom edge reaches into the spike: the flattened base would cross it.
    PointList loop = SquareWithSpike(kSpike15);
    loop.insert(loop.begin() + 1, {{4.5, 0}, {5, 11}, {5.5, 0}});
    SimplifyCase c = MakeCase("SpikeBlockedBySelfCrossing", {loop});
    c.m_Kept = {{5, 10 + SpikeHeight(kSpike15)}, {5, 11}};
    c.m_TraceHas = {"Spike angle=", "Self intersect\n"};
    c.m_TraceLacks = {"New point "};
    cases.push_back(c);
  }
  {
    // A needle (10, 5) -> (20, 5) -> (10, 5.1) is cut out by a strip of half-width 0.1; spikes
    // are off so that the wire stage sees it.
    SimplifyCase c = MakeCase("WireCutOut", {{{0, 0}, {10, 0}, {10, 5}, {20, 5}, {10, 5.1}, {10, 10}, {0, 10}}});
    c.m_Settings.m_Spike = 0.0;
    c.m_Gone = {{20, 5}};
    c.m_Area = 100.0 - 0.1 * 0.2;  // the strip also notches the square over x in [9.9, 10]
    c.m_AreaTolerance = 0.1 * 0.2;
    c.m_TraceHas = {"Wire detected\n"};
    cases.push_back(c);
  }
  {
    // Regression: a repeated point made a zero-length wire edge whose strip had NaN corners.
    SimplifyCase c = MakeCase("ZeroLengthWireEdgeSkipped", {{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}});
    c.m_Settings.m_Length = 0.0;
    c.m_Settings.m_Line = -1.0;  // keeps the repeated point
    c.m_Settings.m_Spike = 0.0;
    c.m_Kept = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    c.m_Area = 100.0;
    c.m_AreaTolerance = 1e-9;  // nothing is cut
    c.m_TraceLacks = {"Wire detected", "[E]"};
    cases.push_back(c);
  }
  // Sharp teeth on the top edge: smoothed away only on request.
  const PointList teeth = {{0, 0}, {10, 0}, {10, 10}, {8, 10}, {7, 12}, {6, 10}, {5, 12}, {4, 10}, {3, 12}, {2, 10}, {0, 10}};
  {
    SimplifyCase c = MakeCase("TeethSmoothed", {teeth});
    c.m_Settings.m_Smooth = true;
    c.m_Gone = {{7, 12}, {5, 12}, {3, 12}};
    c.m_Area = 100.0;
    c.m_AreaTolerance = 1e-9;  // every tooth goes down to its base
    cases.push_back(c);
  }
  {
    SimplifyCase c = MakeCase("TeethKeptWithoutSmoothing", {teeth});
    c.m_Kept = {{7, 12}, {5, 12}, {3, 12}};
    c.m_Area = 106.0;
    c.m_AreaTolerance = 1e-9;  // three teeth of area 2
    cases.push_back(c);
  }
  // A hole with a short edge (7, 3.05) -> (6.95, 3): its end is kept only when the first loop
  // alone is cleaned.
  const PointList hole = {{3, 3}, {3, 7}, {7, 7}, {7, 3.05}, {6.95, 3}};
  const PointList outer = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  {
    SimplifyCase c = MakeCase("FirstLoopOnlyKeepsHolePoints", {outer, hole});
    c.m_Settings.m_FirstLoopOnly = true;
    c.m_Kept = {{6.95, 3}};
    c.m_Gone = {{5, 0}};
    c.m_Area = 84.00125;       // the hole lacks the corner triangle (7, 3.05), (7, 3), (6.95, 3)
    c.m_AreaTolerance = 1e-9;
    cases.push_back(c);
  }
  {
    SimplifyCase c = MakeCase("AllLoopsCleaned", {outer, hole});
    c.m_Gone = {{6.95, 3}, {5, 0}};
    c.m_Area = 84.1;           // the hole's edge now runs (7, 3.05) -> (3, 3)
    c.m_AreaTolerance = 1e-9;
    cases.push_back(c);
  }
  return cases;
}

class SimplifyZone2DOperTable : public ::testing::TestWithParam<SimplifyCase> {};

bool HasVertexAt(const VELPolyPolygon2D& iPolygon, const VELMathPoint2D& iPoint) {
  for (VELPolyVertexIter2D it(iPolygon); const VELPolyVertex2D* v = it.Current(); it.Next())
    if (Poly::Position(v) == iPoint) return true;
  return false;
}

TEST_P(SimplifyZone2DOperTable, ResultHolds) {
  const SimplifyCase& c = GetParam();
  VELPolyPolygon2D input;
  vel::testing::AddFaceWithLoops(input, c.m_Loops);
  VELTORSimplifyZone2DOper oper;
  oper.SetLengthTolerance(c.m_Settings.m_Length);
  oper.SetAngleLineTolerance(c.m_Settings.m_Line);
  oper.SetAngleSpikeOutTolerance(c.m_Settings.m_Spike);
  oper.SetSmoothBorder(c.m_Settings.m_Smooth);
  VELRPLOutputCapture capture;
  std::unique_ptr<VELPolyPolygon2D> result(oper.Run(input, c.m_Settings.m_FirstLoopOnly));
  const std::string trace = capture.GetText();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(vel::testing::CheckPolygonInvariants(*result), "");
  EXPECT_GT(result->GetNbFaces(1), 0);
  for (VELPolyLoopIter2D it(*result); const VELPolyLoop2D* loop = it.Current(); it.Next())
    EXPECT_GE(vel::testing::LoopPoints(loop).size(), static_cast<std::size_t>(c.m_MinLoopPoints));
  for (VELPolyVertexIter2D it(*result); const VELPolyVertex2D* v = it.Current(); it.Next())
    EXPECT_TRUE(std::isfinite(Poly::Position(v).x) && std::isfinite(Poly::Position(v).y));
  for (const VELMathPoint2D& p : c.m_Kept) EXPECT_TRUE(HasVertexAt(*result, p)) << p.x << " " << p.y;
  for (const VELMathPoint2D& p : c.m_Gone) EXPECT_FALSE(HasVertexAt(*result, p)) << p.x << " " << p.y;
  if (c.m_AreaTolerance > 0.0) {
    EXPECT_NEAR(Poly::GetArea(*result), c.m_Area, c.m_AreaTolerance);
  }
  for (const std::string& s : c.m_TraceHas) EXPECT_NE(trace.find(s), std::string::npos) << s << "\n" << trace;
  for (const std::string& s : c.m_TraceLacks) EXPECT_EQ(trace.find(s), std::string::npos) << s << "\n" << trace;
  // The input is only read.
  EXPECT_EQ(input.GetNbFaces(0), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimplifyZone2DOperTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SimplifyCase>& i) { return i.param.m_Name; });

TEST(SimplifyZone2DOper, DefaultsAndCopies) {
  VELTORSimplifyZone2DOper oper;
  EXPECT_DOUBLE_EQ(oper.GetAngleLineTolerance(), VELDegreeToRadian);
  EXPECT_DOUBLE_EQ(oper.GetAngleSpikeOutTolerance(), 2.0 * VELDegreeToRadian);
  EXPECT_DOUBLE_EQ(oper.GetLengthTolerance(), 0.1);
  EXPECT_FALSE(oper.GetSmoothBorder());
  oper.SetLengthTolerance(0.5);
  oper.SetSmoothBorder(true);
  const VELTORSimplifyZone2DOper copy(oper);
  EXPECT_DOUBLE_EQ(copy.GetLengthTolerance(), 0.5);
  EXPECT_TRUE(copy.GetSmoothBorder());
}

TEST(SimplifyZone2DOper, EmptyPolygonGivesEmptyPolygon) {
  const VELPolyPolygon2D input;
  std::unique_ptr<VELPolyPolygon2D> result(VELTORSimplifyZone2DOper().Run(input, false));
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->IsEmpty());
}

}  // namespace
