// Face polygons and wire triangulation: the band of a face, wires cut at abscissas, the flip
// decision and the triangulation, polygon copies with their maps, the partition sizes, the vertex
// pool against a brute-force oracle, the body conversions and rays.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "VELTORWireSupportCommon.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/PolygonFixtures.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace VELTORWireSupportCommon;
using Wire = std::vector<VELMathPoint2D>;

// Compares coordinates exactly, with no tolerance, so an expected value must be the very double
// the tested code yields, as 0.1 - 1.0 gives the double nearest -0.9. The sizes are compared first
// because the loop indexes both wires by the size of the first.
bool SamePoints(const Wire& iA, const Wire& iB) {
  if (iA.size() != iB.size()) return false;
  for (size_t i = 0; i < iA.size(); ++i) {
    if (iA[i].x != iB[i].x || iA[i].y != iB[i].y) return false;
  }
  return true;
}

Wire Positions(const std::vector<VELPolyVertex2D*>& iVertices) {
  Wire points;
  for (const VELPolyVertex2D* v : iVertices) points.push_back(v->GetPosition());
  return points;
}

// ---- AddFaceToPolygon

TEST(AddFaceToPolygon, WiresOfOnePointAreRefused) {
  // One case has a first wire of one point, the other an empty second wire, each beside a valid
  // partner, so the check of either side is exercised alone.
  for (const auto& [first, second] :
       {std::pair<Wire, Wire>{{{0, 0}}, {{0, 1}, {1, 1}}}, std::pair<Wire, Wire>{{{0, 0}, {1, 0}}, {}}}) {
    VELPolyPolygon2D polygon;
    VELRPLOutputCapture capture;
    EXPECT_EQ(AddFaceToPolygon(polygon, first, second, nullptr, nullptr, 0, 0, 0), eKIBTooFewPoints);
    // A refusal leaves the polygon untouched, unlike a failure while the face is being made, which
    // FailedFaceKeepsTheVertices covers.
    EXPECT_EQ(polygon.GetNbVertices(), 0);
    EXPECT_NE(capture.GetText().find("Error in AddFaceToPolygon"), std::string::npos);
  }
}

// The offsets shift y only: with -1 the bottom point (1, 0.1) lands at (1, -0.9), and with 1 the
// top goes from 2 to 3. A non-zero extension adds one point beyond each end of each wire, at the
// same y as that end, so the wires grow from 3 and 2 points to 5 and 4. An extension of 0 adds
// none.
TEST(AddFaceToPolygon, BandWithOffsetsAndExtension) {
  const Wire bottom = {{0, 0}, {1, 0.1}, {2, 0}};
  const Wire top = {{0, 2}, {2, 2}};
  struct Case {
    double m_Extension;
    Wire m_First, m_Second;  // expected vertex lists, in each wire's own order
  };
  // 0.5 is exact in binary, so -e and 2 + e carry no rounding and the exact comparison in
  // SamePoints holds.
  const double e = 0.5;
  for (const Case& c :
       {Case{0.0, {{0, -1}, {1, -0.9}, {2, -1}}, {{0, 3}, {2, 3}}},
        Case{e, {{-e, -1}, {0, -1}, {1, -0.9}, {2, -1}, {2 + e, -1}}, {{-e, 3}, {0, 3}, {2, 3}, {2 + e, 3}}}}) {
    SCOPED_TRACE(c.m_Extension);
    VELPolyPolygon2D polygon;
    std::vector<VELPolyVertex2D*> first, second;
    ASSERT_EQ(AddFaceToPolygon(polygon, bottom, top, &first, &second, -1.0, 1.0, c.m_Extension), eKIBNoError);
    EXPECT_TRUE(SamePoints(Positions(first), c.m_First));
    // The second list also runs left to right, although a simple loop has to walk one of the two
    // wires backwards. Callers can therefore pair the list with their own wire by index.
    EXPECT_TRUE(SamePoints(Positions(second), c.m_Second));
    EXPECT_EQ(polygon.GetNbVertices(), static_cast<int>(c.m_First.size() + c.m_Second.size()));
    EXPECT_EQ(polygon.GetNbFaces(), 1);
    EXPECT_EQ(polygon.GetOrientation(), 1);
    EXPECT_EQ(vel::testing::CheckPolygonInvariants(polygon), "");
    EXPECT_GT(Poly::GetArea(polygon), 0.0);
  }
}

TEST(AddFaceToPolygon, FailedFaceKeepsTheVertices) {
  VELPolyPolygon2D polygon;
  // The injected failure hits the making of the loop, by which time the two points of each wire
  // are already vertices of the polygon.
  vel::testing::ScopedFailures failures("VELPolyPolygon2D::AddLoop", 1);
  VELRPLOutputCapture capture;
  EXPECT_EQ(AddFaceToPolygon(polygon, {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, nullptr, nullptr, 0, 0, 0), eKIBHostFailure);
  // Nothing is rolled back: after eKIBHostFailure the caller holds a polygon with four vertices
  // that belong to no face.
  EXPECT_EQ(polygon.GetNbVertices(), 4);
  EXPECT_EQ(polygon.GetNbFaces(), 0);
  // The log quotes the failing call word for word, variable names included, so renaming one of
  // them in AddFaceToPolygon breaks this line.
  EXPECT_NE(capture.GetText().find("[FAILUREOF:PolygonContainer.AddFace(AllVertices, NewFace)]"), std::string::npos);
}

// ---- CutPolylineAtAbscissas

TEST(CutPolylineAtAbscissas, Table) {
  // The ends are moved out by 10 in x, with y kept, before the wire is cut. The first segment then
  // runs from (-10, 0) to (10, 10), and abscissa 5 lies 15/20 of the way along it, at y = 7.5. On
  // the segment as given it would be y = 5.
  const Wire wire = {{0, 0}, {10, 10}, {20, 0}};
  struct Case {
    const char* m_Name;
    Wire m_Wire;
    std::vector<double> m_Abscissas;
    Wire m_Expected;
  };
  // The expected wires also fix the edge rules: the cuts come out in wire order whatever the order
  // of the abscissas, a cut on an existing point makes no duplicate, one past the moved end (40
  // against 30) is dropped, and a single point has no direction to move in, so it stays.
  const Case cases[] = {
      {"no abscissa: ends moved out", wire, {}, {{-10, 0}, {10, 10}, {30, 0}}},
      {"inside a segment, unsorted", wire, {15, 5}, {{-10, 0}, {5, 7.5}, {10, 10}, {15, 7.5}, {30, 0}}},
      {"on a segment start adds nothing", wire, {10}, {{-10, 0}, {10, 10}, {30, 0}}},
      {"beyond the moved end", wire, {5, 40}, {{-10, 0}, {5, 7.5}, {10, 10}, {30, 0}}},
      {"two points", {{0, 0}, {1, 1}}, {0.5}, {{-10, 0}, {0.5, 0.5}, {11, 1}}},
      {"one point is returned unchanged", {{3, 4}}, {1, 5}, {{3, 4}}},
      {"no point", {}, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    const Wire cut = CutPolylineAtAbscissas(c.m_Wire, c.m_Abscissas);
    // Has to be an ASSERT, because the loop below indexes the expected wire by the size of the
    // result.
    ASSERT_EQ(cut.size(), c.m_Expected.size());
    for (size_t i = 0; i < cut.size(); ++i) {
      EXPECT_NEAR(cut[i].x, c.m_Expected[i].x, 1e-12) << i;
      EXPECT_NEAR(cut[i].y, c.m_Expected[i].y, 1e-12) << i;
    }
  }
}

// ---- flip decision and triangulation

TEST(ExternalFlipBar, Table) {
  VELPolyPolygon2D polygon;
  // V1-V2 is the shared edge on the x axis, with V3 above it and V4 below. The fifth point lies on
  // the same axis, so the triangle it forms with V1 and V2 is flat.
  std::vector<VELPolyVertex2D*> v = vel::testing::AddVertices(polygon, {{0, 0}, {2, 0}, {1, 1}, {1, -1}, {4, 0}});
  VELPolyVertex2D *V1 = v[0], *V2 = v[1], *V3 = v[2], *V4 = v[3], *onLine = v[4];
  struct Case {
    const char* m_Name;
    std::vector<VELPolyVertex2D*> m_Top, m_Bottom;
    const VELPolyVertex2D* m_V4;
    int m_Expected;
  };
  // The answer is -1 when the corners of both triangles are all in one map, 1 when just one
  // triangle is wholly in a map or when one is flat, and 0 otherwise. The sixth case fixes the
  // precedence: both triangles at the top win over one at the bottom.
  const Case cases[] = {
      {"both triangles at the bottom", {}, {V1, V2, V3, V4}, V4, -1},
      {"both triangles at the top", {V1, V2, V3, V4}, {}, V4, -1},
      {"no anchor, no colinear corner", {}, {}, V4, 0},
      {"no anchor, a flat triangle", {}, {}, onLine, 1},
      {"one triangle at the top", {V1, V2, V3}, {}, V4, 1},
      {"one triangle at the bottom, both at the top", {V1, V2, V3, V4}, {V1, V2, V3}, V4, -1},
      {"one triangle at the bottom", {}, {V1, V2, V4}, V4, 1},
  };
  const VELPolyExactArithmetic arithmetic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    AnchorHeightMap top, bottom;
    // All the entries of a map get the same height, so the cases differ only in which vertices are
    // keys.
    for (auto* vertex : c.m_Top) top[vertex] = -1.0;
    for (auto* vertex : c.m_Bottom) bottom[vertex] = 1.0;
    WireTriangulationTool::FlipBarContext context{&top, &bottom, arithmetic};
    EXPECT_EQ(WireTriangulationTool::ExternalFlipBar(&context, V1, V2, V3, c.m_V4), c.m_Expected);
  }
  EXPECT_EQ(WireTriangulationTool::ExternalFlipBar(nullptr, V1, V2, V3, V4), -1);
}

TEST(CallTriangulation, BandWithAnchorMaps) {
  VELPolyPolygon2D polygon;
  std::vector<VELPolyVertex2D*> bottomVertices, topVertices;
  const Wire bottom = {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, top = {{0, 1}, {1.5, 1}, {3, 1}};
  ASSERT_EQ(AddFaceToPolygon(polygon, bottom, top, &bottomVertices, &topVertices, 0, 0, 0), eKIBNoError);
  // Each wire goes into its own map, so a triangle that joins the two wires never has all three
  // corners in one map. The points of each wire are collinear, so a triangle within a single wire
  // would be flat.
  AnchorHeightMap topZs, botZs;
  for (auto* vertex : bottomVertices) botZs[vertex] = 0.0;
  for (auto* vertex : topVertices) topZs[vertex] = 0.0;
  // Taken before the call, since the triangulation replaces the single face; the band measures 3
  // by 1 and its area must not change.
  const double area = Poly::GetArea(polygon);
  const VELPolyExactArithmetic arithmetic;
  ASSERT_EQ(WireTriangulationTool::CallTriangulation(&polygon, arithmetic, &topZs, &botZs), eKIBNoError);
  EXPECT_EQ(polygon.GetNbFaces(), 5);  // n - 2 triangles of a simple loop of 7 vertices
  EXPECT_NEAR(Poly::GetArea(polygon), area, 1e-12);
  EXPECT_EQ(vel::testing::CheckPolygonInvariants(polygon), "");

  VELRPLOutputCapture capture;
  EXPECT_EQ(WireTriangulationTool::CallTriangulation(nullptr, arithmetic, nullptr, nullptr), eKIBNullObject);
  VELPolyPolygon2D other;
  ASSERT_EQ(AddFaceToPolygon(other, bottom, top, nullptr, nullptr, 0, 0, 0), eKIBNoError);
  vel::testing::ScopedFailures failures("VELPolyTriangulateOper2D::Run", 1);
  // The failed run comes back as eKIBIndexOutOfRange, not as the eKIBHostFailure that
  // AddFaceToPolygon returns for its failed face. Null anchor maps are accepted here, while a null
  // polygon is an error of its own.
  EXPECT_EQ(WireTriangulationTool::CallTriangulation(&other, arithmetic, nullptr, nullptr), eKIBIndexOutOfRange);
  EXPECT_NE(capture.GetText().find("[FAILUREOF:Triangulator.Run(*PolygonToTriangulate)]"), std::string::npos);
}

// ---- copies and maps

TEST(CloneVecOfPolygons, CopiesWithTheirMapAndNulls) {
  VELPolyPolygon2D a;
  vel::testing::AddFaceWithLoops(a, {vel::testing::SquarePoints(0, 0, 1)});
  std::vector<VELPolyPolygon2D*> source = {&a, nullptr}, target;
  MappingVertexNewToOld map;
  ASSERT_EQ(CloneVecOfPolygons(source, target, &map), eKIBNoError);
  ASSERT_EQ(target.size(), 2u);
  ASSERT_NE(target[0], nullptr);
  // A null source entry keeps its slot, so an index into the target still matches the same index
  // in the source.
  EXPECT_EQ(target[1], nullptr);
  EXPECT_NEAR(Poly::GetArea(*target[0]), 1.0, 1e-12);
  ASSERT_EQ(map.size(), 4u);
  for (const auto& [copy, original] : map) {
    EXPECT_EQ(copy->GetPosition().x, original->GetPosition().x);
    EXPECT_EQ(copy->GetPosition().y, original->GetPosition().y);
  }
  // The heights follow the copy: the source keys give way to the copies'.
  AnchorHeightMap heights;
  VELPolyVertex2D* first = map.begin()->second;
  heights[first] = 2.5;
  WireTriangulationTool::MyLocalUpdater updater(&heights);
  // The height maps are keyed by vertex address, so a height left under the source vertex would
  // not be found through the copy. Map takes the old vertex first, then the new one.
  updater.Map(first, map.begin()->first);
  EXPECT_EQ(heights.count(first), 0u);
  EXPECT_EQ(heights.at(map.begin()->first), 2.5);
  // Only the target goes here: the source holds the address of a local polygon. The keys of the
  // map belong to the copies and must not be used after this.
  DeleteVecOfPolygons(target);
  EXPECT_TRUE(target.empty());
}

// ---- sizes

TEST(ComputeSpatialPartitionSize, StaysInItsRange) {
  struct Case {
    const char* m_Name;
    VELMathBox2D m_Area, m_Reference;
    unsigned m_Expected;
  };
  // Results are held between 100 and 5000; only the middle case, 501, falls inside the range and
  // shows the computed value. A reference with no extent on one or both axes gives the lower
  // bound.
  const Case cases[] = {
      {"small area", {0, 0, 1, 1}, {0, 0, 1, 1}, 100},
      {"middle", {0, 0, 500, 10}, {0, 0, 2, 2}, 501},
      {"huge area", {0, 0, 1e9, 1}, {0, 0, 1, 1}, 5000},
      {"flat reference (regression: division by zero)", {0, 0, 10, 10}, {0, 0, 0, 0}, 100},
      {"flat reference on one axis", {0, 0, 10, 10}, {0, 0, 0, 2}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    EXPECT_EQ(ComputeSpatialPartitionSize(c.m_Area, c.m_Reference), c.m_Expected);
  }
  EXPECT_EQ(ComputeWrappingVoxelSize({}), 0.0);
  EXPECT_NEAR(ComputeWrappingVoxelSize({{0, 0, 4.2, 10}, {0, 0, 10, 6.3}}), 2.0, 1e-12);
}

// ---- vertex pool

TEST(VertexPoolMaker, MergesWithinTheTolerance) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  WireTriangulationTool::VertexPoolMaker pool(*mesh, VELMathBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1)));
  // The tolerance is a strict bound: 0.5005 is 0.0005 away and merges, while 0.501 is no nearer
  // than 0.001 and becomes a vertex of its own.
  const int a = pool.GetOrAddVertex(VELMathPoint(0.5, 0.5, 0.5), 0.001);
  EXPECT_EQ(pool.GetOrAddVertex(VELMathPoint(0.5005, 0.5, 0.5), 0.001), a);
  EXPECT_NE(pool.GetOrAddVertex(VELMathPoint(0.501, 0.5, 0.5), 0.001), a);
  EXPECT_EQ(mesh->GetNbVertices(), 2);
}

// Regression: a point outside the pool's box was not registered, so the same point added twice
// made two vertices (a crack in the thick mesh).
TEST(VertexPoolMaker, EqualPointsOutsideTheBoxMeet) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  WireTriangulationTool::VertexPoolMaker pool(*mesh, VELMathBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1)));
  // The three points leave the box in different ways: below it on x, above it on all axes, and
  // above it on z alone.
  for (const VELMathPoint& p : {VELMathPoint(-3, 0.5, 0.5), VELMathPoint(2, 2, 2), VELMathPoint(0.5, 0.5, 7)}) {
    const int id = pool.GetOrAddVertex(p, 0.001);
    EXPECT_EQ(pool.GetOrAddVertex(p, 0.001), id);
    EXPECT_EQ(pool.GetOrAddVertex(VELMathPoint(p.x + 0.0004, p.y, p.z), 0.001), id);
  }
  EXPECT_EQ(mesh->GetNbVertices(), 3);
  // An empty box: the grid is laid around the first point.
  rpl::SharedPtr<VELPolyMeshImpl> other = VELPolyMeshImpl::New();
  WireTriangulationTool::VertexPoolMaker unboxed(*other, VELMathBox());
  const int id = unboxed.GetOrAddVertex(VELMathPoint(5, 5, 5), 0.001);
  EXPECT_EQ(unboxed.GetOrAddVertex(VELMathPoint(5, 5, 5), 0.001), id);
}

// Random points with near duplicates against a brute-force pool; the grid is refined as they
// come (cells grow with the count) and every answer matches the oracle.
TEST(VertexPoolMaker, AgreesWithBruteForceWhileTheGridGrows) {
  // The seed is fixed and printed on failure so that a run can be repeated. The standard does not
  // fix the algorithm of the distributions, so another standard library may draw other points.
  const unsigned seed = 20261227;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-0.2, 1.2);  // some points outside the box
  std::uniform_int_distribution<int> pick(0, 1);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  WireTriangulationTool::VertexPoolMaker pool(*mesh, VELMathBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1)));
  const int initialCells = pool.GetNbCells();
  std::vector<std::pair<VELMathPoint, int>> oracle;
  constexpr double kTolerance = 0.001;
  for (int i = 0; i < 20000; ++i) {
    VELMathPoint p(coordinate(random), coordinate(random), coordinate(random));
    // About half the points are near duplicates. The shift of (0.0003, -0.0002, 0) is some 0.00036
    // long, well within the tolerance. The empty test must come first, as the modulo below would
    // otherwise divide by zero.
    if (!oracle.empty() && pick(random) == 0) {
      const VELMathPoint& near = oracle[static_cast<size_t>(random() % oracle.size())].first;
      p = VELMathPoint(near.x + 0.0003, near.y - 0.0002, near.z);
    }
    // 0 stands for no match, which works because vertex ids start at 1. The oracle stops at the
    // first match in insertion order, so the pool must return the earliest vertex in reach, not
    // the nearest: with vertices at 0 and 0.0015, added in that order, a point at 0.0008 belongs
    // to the first.
    int expected = 0;
    for (const auto& [q, id] : oracle) {
      if ((q - p).Norm() < kTolerance) {
        expected = id;
        break;
      }
    }
    const int got = pool.GetOrAddVertex(p, kTolerance);
    if (expected) {
      ASSERT_EQ(got, expected) << "seed " << seed << " point " << i;
    } else {
      // Only new vertices are stored, so later points are measured against the vertex itself and
      // not against points merged into it. A wrong merge in this branch shows up in the final
      // vertex count.
      oracle.emplace_back(p, got);
    }
  }
  // Without this check the test could pass on a grid that was never refined.
  EXPECT_GT(pool.GetNbCells(), initialCells);
  EXPECT_EQ(mesh->GetNbVertices(), static_cast<int>(oracle.size()));
}

// ---- bodies and rays

TEST(BodyConversions, SolidMeshRays) {
  rpl::SharedPtr<VELPolyMeshImpl> cube = vel::distancetests::MeshBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1));
  rpl::SharedPtr<VELPolyBody> solid = MeshesToSolidBody(*cube, true);
  EXPECT_EQ(solid->GetNbVolumes(), 1);
  EXPECT_TRUE(Poly::IsSolid(*solid));
  // A body that is already solid comes back as the same object, not as a copy, so changes made
  // through the result also reach the input.
  EXPECT_EQ(ToSolidBody(*solid).Get(), solid.Get());
  rpl::SharedPtr<VELPolyBody> skin = MeshesToSolidBody(*cube, false);
  EXPECT_EQ(skin->GetNbVolumes(), 0);
  rpl::SharedPtr<VELPolyBody> converted = ToSolidBody(*skin);
  ASSERT_TRUE(converted);
  EXPECT_GE(converted->GetNbVolumes(), 1);
  rpl::SharedPtr<VELIPolyMesh> mesh = BodyToMesh(*solid);
  EXPECT_EQ(mesh->GetNbTriangles(), 12);
  // The sign matters as well as the size: triangles turned inwards would give -1.
  EXPECT_NEAR(vel::fixtures::SignedVolume(*mesh), 1.0, 1e-12);

  // The first ray crosses the cube at z = 0 and z = 1, the second passes beside it; the result
  // keeps one list per ray, empty for a miss. With 12 triangles each side is split along a
  // diagonal through its centre, so the first ray meets an edge shared by two triangles, yet each
  // crossing must count once.
  const std::vector<std::vector<VELMathPoint>> hits =
      CastRays(*solid, {VELMathPoint(0.5, 0.5, -1), VELMathPoint(5, 5, -1)}, VELMathVector(0, 0, 1));
  ASSERT_EQ(hits.size(), 2u);
  ASSERT_EQ(hits[0].size(), 2u);
  // The minimum and maximum are used so that the test does not depend on the order of the hits
  // along the ray.
  EXPECT_NEAR(std::min(hits[0][0].z, hits[0][1].z), 0.0, 1e-12);
  EXPECT_NEAR(std::max(hits[0][0].z, hits[0][1].z), 1.0, 1e-12);
  EXPECT_TRUE(hits[1].empty());
}

}  // namespace
