// The integer fast path agrees with the exact engine on random inputs: the symmetric
// difference of the two results has an area within the grid rounding, and every vertex taken
// from the input keeps its identity.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "boolean2d/VELPolyClipperBoolean2D.h"

using namespace vel::boolean2d;

namespace {

// A random star-shaped polygon (simple) around a random centre, possibly reversed.
void AddStar(OverlayInput2D& io, std::mt19937& ioRandom, int iOperand, int iGroup) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = 3 + int(ioRandom() % 10);
  const double cx = 10 * unit(ioRandom), cy = 10 * unit(ioRandom);
  std::vector<double> angles(n);
  for (double& a : angles) a = 2 * M_PI * unit(ioRandom);
  std::sort(angles.begin(), angles.end());
  const int first = int(io.m_Vertices.size());
  for (double a : angles) {
    const double r = 1 + 4 * unit(ioRandom);
    io.m_Vertices.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  const bool reversed = ioRandom() % 2;
  for (int i = 0; i < n; ++i) {
    const int a = first + i, b = first + (i + 1) % n;
    io.m_Bars.push_back(reversed ? InputBar2D{b, a, iOperand, iGroup, 0} : InputBar2D{a, b, iOperand, iGroup, 0});
  }
}

// The result loops of the exact engine as one operand (one group per result face).
void AppendExactResult(const OverlayArrangement2D& iResult, int iOperand, OverlayInput2D& io) {
  for (size_t f = 0; f < iResult.m_ResultFaces.size(); ++f)
    for (int l : iResult.m_ResultFaces[f].m_Loops) {
      const int first = int(io.m_Vertices.size());
      const auto& halfedges = iResult.m_Loops[l].m_Halfedges;
      for (int h : halfedges) io.m_Vertices.push_back(iResult.m_Vertices[iResult.m_Halfedges[h].m_Source].m_Position);
      const int n = int(halfedges.size());
      for (int i = 0; i < n; ++i) io.m_Bars.push_back({first + i, first + (i + 1) % n, iOperand, int(f), 0});
    }
}

void AppendFastResult(const FastResult2D& iResult, int iOperand, OverlayInput2D& io) {
  for (size_t f = 0; f < iResult.m_Faces.size(); ++f)
    for (const auto& loop : iResult.m_Faces[f].m_Loops) {
      const int first = int(io.m_Vertices.size());
      for (int v : loop) io.m_Vertices.push_back(iResult.m_Vertices[v].m_Position);
      const int n = int(loop.size());
      for (int i = 0; i < n; ++i) io.m_Bars.push_back({first + i, first + (i + 1) % n, iOperand, int(f), 0});
    }
}

double Area(const OverlayArrangement2D& a) {
  double area = 0;
  for (const auto& loop : a.m_Loops)
    for (int h : loop.m_Halfedges) {
      const auto& s = a.m_Vertices[a.m_Halfedges[h].m_Source].m_Position;
      const auto& t = a.m_Vertices[a.m_Halfedges[h].m_Target].m_Position;
      area += (s.x * t.y - t.x * s.y) / 2;
    }
  return area;
}

double SymmetricDifferenceArea(const OverlayArrangement2D& iExact, const FastResult2D& iFast) {
  OverlayInput2D both;
  AppendExactResult(iExact, 0, both);
  AppendFastResult(iFast, 1, both);
  double area = 0;
  for (OverlayRule2D rule : {OverlayRule2D::eUnion, OverlayRule2D::eIntersection}) {
    OverlayRequest2D request;
    request.m_Rule = rule;
    // The two boundaries nearly coincide: the slivers between them cannot be rounded soundly,
    // and only their area is wanted here.
    request.m_SkipRoundingCheck = true;
    OverlayArrangement2D result;
    EXPECT_EQ(BuildOverlayArrangement2D(both, request, result), eOverlayOk);
    if (rule == OverlayRule2D::eUnion) area += Area(result);
    if (rule == OverlayRule2D::eIntersection) area -= Area(result);
  }
  return area;  // |X ∪ Y| - |X ∩ Y|
}

}  // namespace

TEST(ClipperBoolean, GridExponentKeepsCoordinatesInRange) {
  const struct { double m_Max; double m_MaxStep; } cases[] = {{0.001, 2e-12}, {1.0, 2e-9}, {500.0, 1e-6}, {1e5, 1e-6}};
  for (const auto& c : cases) {
    const int k = ComputeClipperGridExponent2D(c.m_Max);
    EXPECT_LE(std::ldexp(1.0, -k), c.m_MaxStep) << c.m_Max;
    EXPECT_LE(c.m_Max * std::ldexp(1.0, k), 4503599627370496.0) << c.m_Max;
  }
}

TEST(ClipperBoolean, AgreesWithExactEngineOnRandomStars) {
  int nonEmpty = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    OverlayInput2D input;
    for (int operand = 0; operand < 2; ++operand) {
      const int faces = 1 + int(random() % 3);
      for (int g = 0; g < faces; ++g) AddStar(input, random, operand, g);
    }
    for (OverlayRule2D rule : {OverlayRule2D::eUnion, OverlayRule2D::eIntersection, OverlayRule2D::eDifference}) {
      OverlayRequest2D request;
      request.m_Rule = rule;
      OverlayArrangement2D exact;
      ASSERT_EQ(BuildOverlayArrangement2D(input, request, exact), eOverlayOk) << "seed " << seed;
      FastResult2D fast;
      ASSERT_EQ(RunClipperBoolean2D(input, rule, fast), eFastOk) << "seed " << seed;
      // Every made vertex moves by at most half a grid diagonal; with perimeter P the area
      // between the two boundaries is below P * step.
      double perimeter = 0;
      for (const auto& bar : input.m_Bars)
        perimeter += input.m_Vertices[bar.m_Start].DistanceTo(input.m_Vertices[bar.m_End]);
      EXPECT_LT(SymmetricDifferenceArea(exact, fast), perimeter * fast.m_GridStep) << "seed " << seed;
      for (const auto& v : fast.m_Vertices) {
        if (v.m_InputVertex >= 0) {
          EXPECT_EQ(v.m_Position, input.m_Vertices[v.m_InputVertex]);
        }
      }
      if (Area(exact) > 1e-3) ++nonEmpty;
    }
  }
  EXPECT_GT(nonEmpty, 200);
}

TEST(ClipperBoolean, OpenBarsAreNotServed) {
  OverlayInput2D input;
  input.m_Vertices = {{0, 0}, {1, 0}, {1, 1}};
  input.m_Bars = {{0, 1, 0, 0, 0}, {1, 2, 0, 0, 0}};  // not closed
  FastResult2D fast;
  EXPECT_EQ(RunClipperBoolean2D(input, OverlayRule2D::eUnion, fast), eFastNotApplicable);
  input.m_Bars = {{0, 1, 0, -1, 0}};  // a wire
  EXPECT_EQ(RunClipperBoolean2D(input, OverlayRule2D::eUnion, fast), eFastNotApplicable);
  EXPECT_EQ(RunClipperBoolean2D(input, OverlayRule2D::eOverlay, fast), eFastNotApplicable);
}

// Loops of one fill group that share a vertex (two squares touching at a corner, a hole
// touching its outer loop) leave the walk a choice at that vertex: the fast path must still
// close every loop and agree with the exact engine.
TEST(ClipperBoolean, LoopsSharingAVertexAgreeWithExactEngine) {
  struct Case {
    const char* name;
    std::vector<VELMathPoint2D> vertices;
    std::vector<std::vector<int>> loops;  // operand 0, one group
  };
  const Case cases[] = {
      {"two squares touching at a corner", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {1, 2}},
       {{0, 1, 2, 3}, {2, 4, 5, 6}}},
      {"hole touching its outer loop", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 1}, {3, 2}, {2, 3}},
       {{0, 1, 2, 3}, {0, 6, 5, 4}}},
      {"three loops through one vertex", {{0, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}, {0, 2}, {0.5, 2}},
       {{0, 1, 2}, {0, 3, 4}, {0, 6, 5}}},
  };
  for (const Case& c : cases) {
    OverlayInput2D input;
    input.m_Vertices = c.vertices;
    for (const auto& loop : c.loops)
      for (size_t k = 0; k < loop.size(); ++k) input.m_Bars.push_back({loop[k], loop[(k + 1) % loop.size()], 0, 0, 0});
    const int first = int(input.m_Vertices.size());
    for (const VELMathPoint2D& p : {VELMathPoint2D(0.5, 0.5), VELMathPoint2D(1.5, 0.5), VELMathPoint2D(1.5, 1.5)})
      input.m_Vertices.push_back(p);
    for (int k = 0; k < 3; ++k) input.m_Bars.push_back({first + k, first + (k + 1) % 3, 1, 1, 0});
    for (OverlayRule2D rule : {OverlayRule2D::eUnion, OverlayRule2D::eIntersection, OverlayRule2D::eDifference}) {
      OverlayRequest2D request;
      request.m_Rule = rule;
      OverlayArrangement2D exact;
      ASSERT_EQ(BuildOverlayArrangement2D(input, request, exact), eOverlayOk) << c.name;
      FastResult2D fast;
      ASSERT_EQ(RunClipperBoolean2D(input, rule, fast), eFastOk) << c.name;
      EXPECT_LT(SymmetricDifferenceArea(exact, fast), 100 * fast.m_GridStep) << c.name;
      EXPECT_GT(Area(exact), 0.01) << c.name;
    }
  }
}
