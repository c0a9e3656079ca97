// Randomised property tests of the exact overlay engine against CGAL's exact polygon sets
// (the oracle is used here only). Inputs are rectangles and triangles on a coarse integer grid,
// so that shared edges, collinear overlaps, vertices on bars and shared vertices are frequent.
#include <gtest/gtest.h>

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_set_2.h>

#include <random>

#include "fixtures/CgalPolygonSetArea.h"
#include "boolean2d/VELPolyOverlayEngine2D.h"

using namespace vel::boolean2d;

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Kernel>;
using PolygonSet = CGAL::Polygon_set_2<Kernel>;

// Generates small random inputs from fixed seeds and checks the engine's arrangements by area, by
// structure and by the origin of their vertices and edges. MakeCase keeps each input in two forms,
// as bars for the engine and as plain shapes from which the exact polygon sets are built, and the
// two must describe the same regions. The first test compares areas with those sets. The others
// need no outside reference: they use area identities, the chain of pieces along each bar, and the
// agreement of two sweep modes.
struct Shape {
  std::vector<VELMathPoint2D> m_Points;  // counter-clockwise
};

// Draws until the shape has a positive area; a rejected draw starts over, including the choice
// between rectangle and triangle. The points come back counter-clockwise in both branches.
Shape RandomShape(std::mt19937& ioRandom, int iGrid) {
  std::uniform_int_distribution<int> coordinate(0, iGrid);
  for (;;) {
    Shape shape;
    if (ioRandom() % 2) {
      int x0 = coordinate(ioRandom), x1 = coordinate(ioRandom), y0 = coordinate(ioRandom), y1 = coordinate(ioRandom);
      if (x0 == x1 || y0 == y1) continue;
      // Ordering the corners makes the fixed point order below counter-clockwise.
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      shape.m_Points = {{double(x0), double(y0)}, {double(x1), double(y0)}, {double(x1), double(y1)}, {double(x0), double(y1)}};
    } else {
      VELMathPoint2D a(coordinate(ioRandom), coordinate(ioRandom)), b(coordinate(ioRandom), coordinate(ioRandom)),
          c(coordinate(ioRandom), coordinate(ioRandom));
      const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);  // exact: small integers
      // Zero means that the three points are collinear or that some coincide. Otherwise the sign
      // gives the turn: (0,0), (0,2), (2,0) gives 0 * 0 - 2 * 2 = -4, so b and c are exchanged.
      if (cross == 0) continue;
      shape.m_Points = cross > 0 ? std::vector<VELMathPoint2D>{a, b, c} : std::vector<VELMathPoint2D>{a, c, b};
    }
    return shape;
  }
}

// Appends the shape with vertices of its own, even where they coincide with those of earlier
// shapes, so finding shared points is left to the engine.
void AddShape(OverlayInput2D& io, const Shape& iShape, int iOperand, int iGroup, bool iReversed) {
  const int first = int(io.m_Vertices.size());
  std::vector<VELMathPoint2D> points = iShape.m_Points;
  if (iReversed) std::reverse(points.begin(), points.end());
  for (const auto& p : points) io.m_Vertices.push_back(p);
  const int n = int(points.size());
  // Bars refer to vertices by index in the whole input. A rectangle added after one triangle has
  // first = 3 and gets the bars 3-4, 4-5, 5-6 and 6-3.
  for (int i = 0; i < n; ++i) io.m_Bars.push_back({first + i, first + (i + 1) % n, iOperand, iGroup, 0});
}

PolygonSet ToPolygonSet(const std::vector<Shape>& iShapes) {
  PolygonSet set;
  for (const Shape& shape : iShapes) {
    Polygon polygon;
    for (const auto& p : shape.m_Points) polygon.push_back(Kernel::Point_2(p.x, p.y));
    // The set operations expect simple counter-clockwise polygons, which is what RandomShape
    // delivers. The reversal done in AddShape works on a copy and never reaches these points.
    set.join(polygon);
  }
  return set;
}

double Area(const PolygonSet& iSet) { return vel::fixtures::CgalPolygonSetArea(iSet); }

// Sums the shoelace terms over all loops at once. Outer loops run counter-clockwise and count
// positive, holes run clockwise and count negative, so holes are subtracted without matching them
// to their faces.
double ResultArea(const OverlayArrangement2D& a) {
  double area = 0;
  for (const auto& loop : a.m_Loops)
    for (int h : loop.m_Halfedges) {
      const auto& s = a.m_Vertices[a.m_Halfedges[h].m_Source].m_Position;
      const auto& t = a.m_Vertices[a.m_Halfedges[h].m_Target].m_Position;
      area += (s.x * t.y - t.x * s.y) / 2;
    }
  return area;
}

// Distance from p to the segment ab, in doubles (a check of tests, not a predicate).
double DistanceToSegment(const VELMathPoint2D& p, const VELMathPoint2D& a, const VELMathPoint2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Projects p onto the line as a fraction of ab; a and b must differ, or this divides by zero.
  // For p = (5,1) and the segment (0,0)-(4,0), t = 20 / 16 = 1.25 is clamped to 1, and the
  // distance is measured to the end (4,0).
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// One input in both forms; m_Shapes is indexed by operand.
struct RandomCase {
  OverlayInput2D m_Input;
  std::vector<Shape> m_Shapes[2];
};

RandomCase MakeCase(unsigned iSeed) {
  // The standard leaves the algorithm of uniform_int_distribution to the library, so a seed names
  // the same case only with the same standard library.
  std::mt19937 random(iSeed);
  RandomCase c;
  for (int operand = 0; operand < 2; ++operand) {
    // One to three shapes for each operand, so neither operand is empty.
    const int count = 1 + int(random() % 3);
    for (int i = 0; i < count; ++i) {
      c.m_Shapes[operand].push_back(RandomShape(random, 8));
      // Loop orientation must not matter: faces are read even-odd.
      AddShape(c.m_Input, c.m_Shapes[operand].back(), operand, i, random() % 2 == 0);
    }
  }
  return c;
}

constexpr int kCases = 300;
// Coordinates are small integers; crossings round within one ulp of values below 8, so areas
// agree far below this bound.
constexpr double kAreaTolerance = 1e-9;

}  // namespace

TEST(OverlayEngineOracle, AreasMatchExactPolygonSets) {
  int nonEmpty = 0;
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    const PolygonSet a = ToPolygonSet(c.m_Shapes[0]), b = ToPolygonSet(c.m_Shapes[1]);
    // The set operations change the set they are called on, so each one works on its own copy of
    // A.
    PolygonSet unite = a, intersect = a, subtract = a;
    unite.join(b);
    intersect.intersection(b);
    subtract.difference(b);
    // Inside is expected to cover the same area as the intersection. The overlay cells tile the
    // union without overlapping, so their areas add up to it.
    const std::pair<OverlayRule2D, double> rules[] = {{OverlayRule2D::eUnion, Area(unite)},
                                                       {OverlayRule2D::eIntersection, Area(intersect)},
                                                       {OverlayRule2D::eInside, Area(intersect)},
                                                       {OverlayRule2D::eDifference, Area(subtract)},
                                                       {OverlayRule2D::eOverlay, Area(unite)}};
    for (const auto& [rule, expected] : rules) {
      OverlayRequest2D request;
      request.m_Rule = rule;
      OverlayArrangement2D result;
      ASSERT_EQ(BuildOverlayArrangement2D(c.m_Input, request, result), eOverlayOk) << "seed " << seed;
      EXPECT_NEAR(ResultArea(result), expected, kAreaTolerance) << "seed " << seed << " rule " << int(rule);
      for (const auto& face : result.m_ResultFaces) {
        // A face lists its outer loop first and its holes after it; the assertion guards the
        // access to the first loop.
        ASSERT_FALSE(face.m_Loops.empty());
        EXPECT_TRUE(result.m_Loops[face.m_Loops[0]].m_IsOuter) << "seed " << seed;
        for (size_t l = 1; l < face.m_Loops.size(); ++l)
          EXPECT_FALSE(result.m_Loops[face.m_Loops[l]].m_IsOuter) << "seed " << seed;
      }
    }
    // Operands that only touch along an edge or at a point have intersection area 0 and are not
    // counted. More than 75 of the 300 cases must really overlap, otherwise the intersection
    // checks would prove little.
    if (Area(intersect) > 0) ++nonEmpty;
  }
  EXPECT_GT(nonEmpty, kCases / 4);  // the cases do overlap
}

TEST(OverlayEngineOracle, UnionPlusIntersectionEqualsSumOfOperands) {
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    // Slots 0 to 2 follow the order of the rules below, and slot 3 holds the area of the first
    // operand alone.
    double area[4];
    const OverlayRule2D rules[] = {OverlayRule2D::eUnion, OverlayRule2D::eIntersection, OverlayRule2D::eDifference};
    for (int r = 0; r < 3; ++r) {
      OverlayRequest2D request;
      request.m_Rule = rules[r];
      OverlayArrangement2D result;
      ASSERT_EQ(BuildOverlayArrangement2D(c.m_Input, request, result), eOverlayOk);
      area[r] = ResultArea(result);
    }
    // |A| alone: the difference with an empty second operand.
    OverlayInput2D onlyA;
    // The groups are numbered as in MakeCase. The shapes go in unreversed, which may differ from
    // the case but leaves the area the same.
    for (size_t i = 0; i < c.m_Shapes[0].size(); ++i) AddShape(onlyA, c.m_Shapes[0][i], 0, int(i), false);
    OverlayRequest2D request;
    // With no bars of the second operand, the union is A itself.
    request.m_Rule = OverlayRule2D::eUnion;
    OverlayArrangement2D result;
    ASSERT_EQ(BuildOverlayArrangement2D(onlyA, request, result), eOverlayOk);
    area[3] = ResultArea(result);
    EXPECT_NEAR(area[2] + area[1], area[3], kAreaTolerance) << "seed " << seed;  // |A\B| + |A∩B| = |A|
    // The union contains A; the tolerance only absorbs rounding when B adds nothing.
    EXPECT_GE(area[0] + kAreaTolerance, area[3]) << "seed " << seed;
  }
}

TEST(OverlayEngineOracle, PiecesCoverTheirBarAndProvenanceHolds) {
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    OverlayRequest2D request;
    request.m_Rule = OverlayRule2D::eOverlay;
    OverlayArrangement2D a;
    ASSERT_EQ(BuildOverlayArrangement2D(c.m_Input, request, a), eOverlayOk);
    for (size_t b = 0; b < c.m_Input.m_Bars.size(); ++b) {
      const InputBar2D& bar = c.m_Input.m_Bars[b];
      // The pieces are halfedges directed along the bar and listed from its start to its end.
      const auto& pieces = a.m_BarPieces[b];
      ASSERT_FALSE(pieces.empty());
      // The chain runs from the bar's start vertex to its end vertex without gaps.
      EXPECT_EQ(a.m_Halfedges[pieces.front()].m_Source, a.m_VertexOfInput[bar.m_Start]) << "seed " << seed;
      EXPECT_EQ(a.m_Halfedges[pieces.back()].m_Target, a.m_VertexOfInput[bar.m_End]) << "seed " << seed;
      for (size_t i = 1; i < pieces.size(); ++i)
        EXPECT_EQ(a.m_Halfedges[pieces[i - 1]].m_Target, a.m_Halfedges[pieces[i]].m_Source) << "seed " << seed;
      const auto& s = c.m_Input.m_Vertices[bar.m_Start];
      const auto& e = c.m_Input.m_Vertices[bar.m_End];
      for (int h : pieces) {
        // Checking the targets is enough, since the chain makes each further source the target of
        // the piece before. The bound leaves ample room for rounding: an ulp between 4 and 8 is
        // about 9e-16.
        EXPECT_LT(DistanceToSegment(a.m_Vertices[a.m_Halfedges[h].m_Target].m_Position, s, e), 1e-12);
        // The piece's edge names the bar.
        bool named = false;
        // An edge can carry several bars where collinear bars overlap, so the whole list is
        // searched.
        for (const auto& onEdge : a.m_Edges[a.m_Halfedges[h].m_Edge].m_Bars) named = named || onEdge.m_Bar == int(b);
        EXPECT_TRUE(named);
      }
    }
    for (const auto& v : a.m_Vertices) {
      if (!v.m_InputVertices.empty()) {
        // Several input vertices may have become one. Input positions are never rounded, so the
        // comparison is exact.
        for (int input : v.m_InputVertices) EXPECT_EQ(c.m_Input.m_Vertices[input], v.m_Position);
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        // A vertex that comes from no input vertex must name the two bars that cross there. The
        // assertion comes first because the value is used as an index below.
        ASSERT_GE(v.m_CrossingBars[k], 0);
        const InputBar2D& bar = c.m_Input.m_Bars[v.m_CrossingBars[k]];
        EXPECT_LT(DistanceToSegment(v.m_Position, c.m_Input.m_Vertices[bar.m_Start], c.m_Input.m_Vertices[bar.m_End]),
                  1e-12)
            << "seed " << seed;
      }
    }
  }
}

TEST(OverlayEngineOracle, SingleSweepAndTwoSweepsAgree) {
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    const RandomCase c = MakeCase(seed);
    OverlayRequest2D request;
    request.m_Rule = OverlayRule2D::eOverlay;
    OverlayArrangement2D one, two;
    ASSERT_EQ(BuildOverlayArrangement2D(c.m_Input, request, one), eOverlayOk);
    request.m_SingleSweep = false;
    ASSERT_EQ(BuildOverlayArrangement2D(c.m_Input, request, two), eOverlayOk);
    // Only counts and areas are compared, so the two modes are free to number their vertices,
    // edges and faces differently.
    ASSERT_EQ(one.m_ResultFaces.size(), two.m_ResultFaces.size()) << "seed " << seed;
    EXPECT_EQ(one.m_Vertices.size(), two.m_Vertices.size());
    EXPECT_EQ(one.m_Edges.size(), two.m_Edges.size());
    EXPECT_NEAR(ResultArea(one), ResultArea(two), kAreaTolerance);
    for (size_t b = 0; b < c.m_Input.m_Bars.size(); ++b)
      EXPECT_EQ(one.m_BarPieces[b].size(), two.m_BarPieces[b].size()) << "seed " << seed;
  }
}
