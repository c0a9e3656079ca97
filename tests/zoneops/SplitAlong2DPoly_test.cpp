// The split of a mesh along a 2D polygon: named cases, the mended faults each on a small fixture.
// The random properties against an exact oracle are in SplitAlong2DPolyOracle_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "SplitAlong2DPolyTestSupport.h"
#include "VELTORSplitAlong2DPoly.h"
#include "fixtures/MeshFixtures.h"
#include "math/VELTolerance.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "stream/VELRPLOutputCapture.h"

using vel::fixtures::MeshFrom;
using vel::zoneops::testing::AddZoneFaces;
using vel::zoneops::testing::ProjectedArea;
using vel::zoneops::testing::SignedProjectedArea;

namespace {

std::vector<VELMathPoint2D> Square(double iX0, double iY0, double iSide) {
  return {{iX0, iY0}, {iX0 + iSide, iY0}, {iX0 + iSide, iY0 + iSide}, {iX0, iY0 + iSide}};
}

// Refuses every triangle.
class RefuseAll final : public VELTORSplitAlong2DPoly::TriangleFilter {
public:
  bool operator()(const int&, const std::array<int, 3>&, const std::array<VELMathPoint, 3>&) const override {
    return false;
  }
};

// The distance of a point to the plane of a triangle.
double PlaneResidual(const std::array<VELMathPoint, 3>& iTriangle, const VELMathPoint& iPoint) {
  VELMathVector n = (iTriangle[1] - iTriangle[0]) ^ (iTriangle[2] - iTriangle[0]);
  n.Normalize();
  return std::fabs(n * (iPoint - iTriangle[0]));
}

}  // namespace

struct SplitCase {
  const char* m_Name;
  rpl::SharedPtr<VELPolyMeshImpl> (*m_Mesh)();
  std::vector<std::vector<VELMathPoint2D>> m_Zone;
  bool m_RefuseAll;
  double m_ExpectedArea;  // projected area of the result
  int m_MinTriangles;     // at least that many triangles
};

class SplitAlong2DPolyCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAlong2DPolyCases, ProjectedAreaAndMeshUnchanged) {
  const SplitCase& c = GetParam();
  auto mesh = c.m_Mesh();
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, c.m_Zone);
  RefuseAll refuse;
  VELTORSplitAlong2DPoly split;
  if (c.m_RefuseAll) split.SetFilter(&refuse);
  const double before = ProjectedArea(*mesh);
  VELRPLOutputCapture capture;
  auto result = split.Run(*mesh, zone, false);
  ASSERT_TRUE(result);
  EXPECT_NEAR(ProjectedArea(*result), c.m_ExpectedArea, 1e-9);
  EXPECT_GE(result->GetNbTriangles(), c.m_MinTriangles);
  EXPECT_EQ(ProjectedArea(*mesh), before);
  EXPECT_EQ(capture.GetText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitAlong2DPolyCases,
    ::testing::Values(
        SplitCase{"ZoneBoxMissesMesh", [] { return vel::fixtures::MeshGrid(3); }, {Square(10, 10, 1)}, false, 0.0, 0},
        SplitCase{"FilterRefusesEverything", [] { return vel::fixtures::MeshGrid(3); }, {Square(0, 0, 3)}, true, 0.0, 0},
        SplitCase{"EmptyZone", [] { return vel::fixtures::MeshGrid(3); }, {}, false, 0.0, 0},
        SplitCase{"MeshWhollyInside", [] { return vel::fixtures::MeshGrid(3); }, {Square(-1, -1, 5)}, false, 9.0, 18},
        SplitCase{"ZoneCrossesTheGrid", [] { return vel::fixtures::MeshGrid(3); }, {Square(0.5, 0.5, 2)}, false, 4.0, 8},
        SplitCase{"TwoZoneFaces", [] { return vel::fixtures::MeshGrid(4); },
                  {Square(0.25, 0.25, 1), Square(2.5, 2.5, 1)}, false, 2.0, 4},
        // A zone face strictly inside one triangle: lifted onto it, whatever else is around.
        SplitCase{"ZoneStrictlyInsideOneTriangle", [] { return vel::fixtures::MeshSquare(); },
                  {{{0.6, 0.1}, {0.9, 0.1}, {0.9, 0.4}}}, false, 0.045, 1}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.m_Name); });

TEST(SplitAlong2DPoly, WholeTrianglesKeepTheirGeometryAndCutPointsLieOnTheirSourcePlanes) {
  // A tilted grid: z = 0.3 x + 0.2 y + a bump, so every triangle has its own plane.
  auto mesh = vel::fixtures::MeshGrid(4);
  for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
    VELMathPoint p;
    mesh->GetVertexPosition(v, p);
    p.z = 0.3 * p.x + 0.2 * p.y + 0.1 * ((v * 7) % 5);
    mesh->SetVertexPosition(v, p);
  }
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {{{0.3, 0.2}, {3.7, 0.5}, {3.1, 3.6}, {0.4, 2.9}}});
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  ASSERT_GT(result->GetNbTriangles(), 0);
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr)) {
    const VELMathPoint centre((t.m_Positions[0].x + t.m_Positions[1].x + t.m_Positions[2].x) / 3,
                              (t.m_Positions[0].y + t.m_Positions[1].y + t.m_Positions[2].y) / 3, 0.0);
    // The source triangle under the centre.
    bool found = false;
    for (const auto& s : VELIPolyMeshTriangleWithVertexCoordsRange(*mesh, hr)) {
      const auto& q = s.m_Positions;
      auto side = [&](int a, int b) {
        return (q[b].x - q[a].x) * (centre.y - q[a].y) - (q[b].y - q[a].y) * (centre.x - q[a].x);
      };
      if (side(0, 1) < 0 || side(1, 2) < 0 || side(2, 0) < 0) continue;
      found = true;
      for (const auto& p : t.m_Positions) EXPECT_LT(PlaneResidual(q, p), 1e-9) << "triangle " << t.m_Index;
      break;
    }
    EXPECT_TRUE(found) << "triangle " << t.m_Index;
  }
}

TEST(SplitAlong2DPoly, VertexCutOnACommonEdgeIsWeldedIntoOne) {
  // Two triangles sharing the diagonal of the unit square, crossed by a zone edge: each makes the
  // crossing on the diagonal; the result has it once, so its border is one closed loop.
  auto mesh = vel::fixtures::MeshSquare();
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {Square(-1, -1, 1.5)});
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  EXPECT_NEAR(ProjectedArea(*result), 0.25, 1e-12);
  std::vector<int> ids;
  result->GetVertexIds(ids);
  for (std::size_t a = 0; a < ids.size(); ++a)
    for (std::size_t b = a + 1; b < ids.size(); ++b) {
      VELMathPoint p, q;
      result->GetVertexPosition(ids[a], p);
      result->GetVertexPosition(ids[b], q);
      EXPECT_GT(p.DistanceTo(q), VELGetDefaultTolerance().GetLength()) << "vertices " << ids[a] << " and " << ids[b];
    }
}

// Regression (island dropped in a mixed batch): a zone face strictly inside one triangle was lost
// whenever another triangle of its batch was crossed by the zone.
TEST(SplitAlong2DPoly, IslandInsideOneTriangleSurvivesWhenItsBatchHasACrossedTriangle) {
  // Two far-apart triangles (one batch): the first crossed by a zone face, the second holding a
  // zone face strictly inside.
  auto mesh = MeshFrom({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {10, 0, 1}, {14, 0, 1}, {10, 4, 1}},
                       {{1, 2, 3}, {4, 5, 6}});
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {Square(-1, -1, 2), {{10.5, 0.5}, {11.5, 0.5}, {10.5, 1.5}}});
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  EXPECT_NEAR(ProjectedArea(*result), 1.0 + 0.5, 1e-12);
  VELMathBox box;
  result->GetBoundingBox(box);
  EXPECT_EQ(box.GetHigh().z, 1.0);  // the island lies on the second triangle's plane
}

// Regression (folded zones): created triangles must turn as their own source triangle does, in a
// mesh whose triangles do not all turn the same way seen from above.
TEST(SplitAlong2DPoly, CreatedTrianglesOfAFoldFaceLikeTheirSources) {
  // A lower up-facing triangle and an upper down-facing one over it (a fold), both crossed.
  auto mesh = MeshFrom({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 1}, {0, 4, 1}, {4, 0, 1}}, {{1, 2, 3}, {4, 5, 6}});
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {Square(-1, -1, 2)});
  for (bool reverse : {false, true}) {
    auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, reverse);
    double up = 0, down = 0;
    HRESULT hr;
    for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr)) {
      const auto& p = t.m_Positions;
      const double signedArea = 0.5 * ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
      (p[0].z == 0.0 ? up : down) += signedArea;
    }
    EXPECT_NEAR(up, 1.0, 1e-12) << "reverse " << reverse;
    EXPECT_NEAR(down, -1.0, 1e-12) << "reverse " << reverse;
  }
}

TEST(SplitAlong2DPoly, SliverAlongTheCutIsRemoved) {
  // A zone edge 5e-5 inside the square's right side leaves slivers thinner than 1e-4 there.
  auto mesh = vel::fixtures::MeshSquare();
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {{{0.99995, -1}, {2, -1}, {2, 2}, {0.99995, 2}}});
  VELRPLOutputCapture capture;
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  EXPECT_EQ(result->GetNbTriangles(), 0);
  EXPECT_LT(ProjectedArea(*result), 5e-5);
}

TEST(SplitAlong2DPoly, DownFacingMeshKeepsItsOrientationWithReverse) {
  auto mesh = vel::fixtures::MeshAnnulus(true);
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {Square(-3, -3, 4)});
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, true);
  // Whole and created triangles alike turn clockwise: the signed area is minus the area.
  EXPECT_NEAR(SignedProjectedArea(*result), -ProjectedArea(*result), 1e-12);
  EXPECT_NEAR(ProjectedArea(*result), 4.0 * 4.0 - 4.0 - (16.0 - 9.0), 1e-9);
}

// Regression (needles of a cut near a corner): a zone edge passing a hair from a triangle's
// corner made pieces with an edge of that hair's length, triangles thinner than the length
// tolerance the body checks refuse. The cut snaps such points onto the corner.
struct HairCase {
  const char* m_Name;
  std::vector<VELMathPoint2D> m_Zone;
  double m_ExactArea;  // the projected area of the triangle (0,0) (4,0) (0,4) inside the zone
};

class SplitAlong2DPolyHairCases : public ::testing::TestWithParam<HairCase> {};

TEST_P(SplitAlong2DPolyHairCases, NoTriangleThinnerThanTheLengthTolerance) {
  const HairCase& c = GetParam();
  auto mesh = MeshFrom({{0, 0, 0}, {4, 0, 1}, {0, 4, 2}}, {{1, 2, 3}});
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {c.m_Zone});
  VELRPLOutputCapture capture;
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  ASSERT_TRUE(result);
  const double tolerance = VELGetDefaultTolerance().GetLength();
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr))
    EXPECT_GE(VELPolyTriangleUtil::ComputeSmallestHeight(t.m_Positions[0], t.m_Positions[1], t.m_Positions[2]),
              tolerance)
        << c.m_Name << " triangle " << t.m_Index;
  // A snapped point moves by at most the tolerance: the area changes by at most that times the
  // triangle's perimeter.
  EXPECT_NEAR(ProjectedArea(*result), c.m_ExactArea, tolerance * (8.0 + 4.0 * std::sqrt(2.0))) << c.m_Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAlong2DPolyHairCases,
    ::testing::Values(
        // The zone's right side 5e-4 left of the corner (4, 0): it crosses both edges there.
        HairCase{"VerticalCutNearCorner", {{-1, -1}, {3.9995, -1}, {3.9995, 5}, {-1, 5}}, 8.0 - 0.5 * 5e-4 * 5e-4},
        // The same 9e-4 away, just inside the tolerance.
        HairCase{"VerticalCutJustInside", {{-1, -1}, {3.9991, -1}, {3.9991, 5}, {-1, 5}}, 8.0 - 0.5 * 9e-4 * 9e-4},
        // The zone's top side 5e-4 below the corner (0, 4).
        HairCase{"HorizontalCutNearCorner", {{-1, -1}, {5, -1}, {5, 3.9995}, {-1, 3.9995}}, 8.0 - 0.5 * 5e-4 * 5e-4},
        // A zone corner 4e-4 from the triangle's corner (0, 0), inside it.
        HairCase{"ZoneCornerNearCorner", {{4e-4, 4e-4}, {5, 4e-4}, {5, 5}, {4e-4, 5}}, 0.5 * (4 - 8e-4) * (4 - 8e-4)},
        // A zone edge 5e-4 inside the triangle's side x = 0: a strip of that width is left out.
        HairCase{"StripAlongASide", {{5e-4, -1}, {5, -1}, {5, 5}, {5e-4, 5}}, 0.5 * (4 - 5e-4) * (4 - 5e-4)},
        // A spike of the zone's outside pokes 5e-4 into the triangle across its side y = 0.
        HairCase{"SpikeAcrossASide",
                 {{-1, -1}, {0.5, -1}, {2, 5e-4}, {3.5, -1}, {5, -1}, {5, 5}, {-1, 5}},
                 8.0 - 0.5 * 5e-4 * (3.0 * 5e-4 / (1.0 + 5e-4))},
        // A zone corner inside the triangle 4e-4 above the point where the zone crosses y = 0.
        HairCase{"ZoneCornerByItsCrossing", {{1.9997, -1}, {5, -1}, {5, 5}, {2, 4e-4}}, 1.2502624831481466},
        // The other way round: the strip alone is in the zone, a sliver of the cut.
        HairCase{"StripAlone", {{-1, -1}, {5e-4, -1}, {5e-4, 5}, {-1, 5}}, 4 * 5e-4 - 0.5 * 5e-4 * 5e-4}),
    [](const ::testing::TestParamInfo<HairCase>& iInfo) { return std::string(iInfo.param.m_Name); });

// Regression (a hair-wide edge on a shared side): a spike of the zone's outside poking 3.5e-4
// across the diagonal the two triangles share crosses it twice 2.4e-4 apart. Both crossings lie
// on the side, so each piece keeps them, and the piece above the diagonal was triangulated with
// that hair-long edge in a triangle lower than the length tolerance, which the body checks
// refuse. The crossings are closer than the tolerance: they are one vertex of the result.
TEST(SplitAlong2DPoly, CrossingsAHairApartOnASharedSideAreOneVertex) {
  auto mesh = MeshFrom({{0, 0, 0}, {4, 0, 1}, {4, 4, 3}, {0, 4, 2.5}}, {{1, 2, 3}, {1, 3, 4}});
  const double tip = 2.0005;
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {{{-1, -1}, {1.5, -1}, {2, tip}, {2.5, -1}, {5, -1}, {5, 5}, {-1, 5}}});
  VELRPLOutputCapture capture;
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  ASSERT_TRUE(result);
  const double tolerance = VELGetDefaultTolerance().GetLength();
  std::map<std::pair<int, int>, int> edgeUses;
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr)) {
    EXPECT_GE(VELPolyTriangleUtil::ComputeSmallestHeight(t.m_Positions[0], t.m_Positions[1], t.m_Positions[2]),
              tolerance)
        << "triangle " << t.m_Index;
    for (int k = 0; k < 3; ++k) {
      const int a = t.m_VertexIds[k], b = t.m_VertexIds[(k + 1) % 3];
      ++edgeUses[{std::min(a, b), std::max(a, b)}];
    }
  }
  for (const auto& [edge, uses] : edgeUses) EXPECT_LE(uses, 2) << "edge " << edge.first << " " << edge.second;
  // The square less the spike's part above y = 0 (its tip beyond the diagonal included); the
  // weld moves the crossings by less than the tolerance along the spike's two sides.
  const double spikeArea = 0.5 * tip * tip / (tip + 1.0);
  EXPECT_NEAR(ProjectedArea(*result), 16.0 - spikeArea, tolerance * 2.0 * std::hypot(0.5, tip + 1.0));
}

// Regression (a sliver kept whole): a source triangle whose corner lies 5e-5 off its longest
// side, wholly inside the zone, was kept as it is, lower than the length tolerance the body
// checks ask of every triangle. The side is shared with another triangle of the zone: the pair
// takes the quadrilateral's other diagonal, and the outline and the plan area stay.
TEST(SplitAlong2DPoly, SliverKeptWholeTakesTheOtherDiagonal) {
  auto mesh = MeshFrom({{0, 0, 0}, {4, 0, 1}, {2, 5e-5, 0.5}, {2, -3, 0.2}, {2, 3, 0.9}},
                       {{1, 2, 3}, {2, 1, 4}, {1, 3, 5}, {3, 2, 5}});
  VELPolyPolygon2D zone;
  AddZoneFaces(zone, {Square(-1, -4, 8)});
  VELRPLOutputCapture capture;
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, zone, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetNbTriangles(), mesh->GetNbTriangles());
  HRESULT hr;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr))
    EXPECT_GE(VELPolyTriangleUtil::ComputeSmallestHeight(t.m_Positions[0], t.m_Positions[1], t.m_Positions[2]),
              VELGetDefaultTolerance().GetLength())
        << "triangle " << t.m_Index;
  EXPECT_NEAR(ProjectedArea(*result), ProjectedArea(*mesh), 1e-12);
  EXPECT_NEAR(SignedProjectedArea(*result), ProjectedArea(*result), 1e-12);
}

// Regression (needles of a dense arc): a zone outline with points 2.5e-3 apart (a rounded
// offset) cutting a large triangle was triangulated without inner points. Points of one circle
// with no other point inside it make every triangulation among them Delaunay, and the one taken
// joined close points in flat triangles (and to far points in needles) far thinner than the
// length tolerance. The zone is a disk of radius 0.5 whose circle is cut into chords of 2.5e-3.
namespace {

constexpr double kDiskRadius = 0.5;
const int kDiskChords = static_cast<int>(std::lround(2.0 * std::acos(-1.0) * kDiskRadius / 2.5e-3));

std::vector<VELMathPoint2D> DiskZone(const VELMathPoint2D& iCentre) {
  std::vector<VELMathPoint2D> zone;
  for (int k = 0; k < kDiskChords; ++k) {
    const double angle = 2.0 * std::acos(-1.0) * k / kDiskChords;
    zone.push_back({iCentre.x + kDiskRadius * std::cos(angle), iCentre.y + kDiskRadius * std::sin(angle)});
  }
  return zone;
}

// The area and perimeter of the part of the loop where y >= iFloor.
std::pair<double, double> AreaAndPerimeterAbove(const std::vector<VELMathPoint2D>& iLoop, double iFloor) {
  std::vector<VELMathPoint2D> kept;
  for (std::size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& a = iLoop[k];
    const VELMathPoint2D& b = iLoop[(k + 1) % iLoop.size()];
    if (a.y >= iFloor) kept.push_back(a);
    if ((a.y < iFloor) != (b.y < iFloor)) {
      const double t = (iFloor - a.y) / (b.y - a.y);
      kept.push_back({a.x + t * (b.x - a.x), iFloor});
    }
  }
  double area = 0.0, perimeter = 0.0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const VELMathPoint2D& a = kept[k];
    const VELMathPoint2D& b = kept[(k + 1) % kept.size()];
    area += 0.5 * (a.x * b.y - a.y * b.x);
    perimeter += std::hypot(b.x - a.x, b.y - a.y);
  }
  return {area, perimeter};
}

// The plan length of the edges used by one triangle only; false when a border vertex does not
// have as many border edges leaving as arriving (a border that does not close).
bool PlanBorderLength(const VELIPolySurface& iMesh, double& oLength) {
  std::map<std::pair<int, int>, int> uses;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) ++uses[{v[k], v[(k + 1) % 3]}];
  }
  std::map<int, int> balance;
  oLength = 0.0;
  for (const auto& [edge, count] : uses) {
    if (uses.count({edge.second, edge.first}) > 0) continue;
    ++balance[edge.first];
    --balance[edge.second];
    VELMathPoint a, b;
    iMesh.GetVertexPosition(edge.first, a);
    iMesh.GetVertexPosition(edge.second, b);
    oLength += count * std::hypot(b.x - a.x, b.y - a.y);
  }
  return std::all_of(balance.begin(), balance.end(), [](const auto& iEntry) { return iEntry.second == 0; });
}

struct DenseArcCase {
  const char* m_Name;
  std::vector<VELMathPoint> m_Positions;  // on the plane z = x / 4 + y / 2
  std::vector<std::array<int, 3>> m_Triangles;
  VELMathPoint2D m_Centre;  // of the disk; the mesh covers the disk's part above y = 0
};

class SplitAlong2DPolyDenseArcCases : public ::testing::TestWithParam<DenseArcCase> {};

TEST_P(SplitAlong2DPolyDenseArcCases, NoNeedleAndTheAreaAndBorderAreKept) {
  const DenseArcCase& c = GetParam();
  auto mesh = MeshFrom(c.m_Positions, c.m_Triangles);
  const std::vector<VELMathPoint2D> zone = DiskZone(c.m_Centre);
  VELPolyPolygon2D polygon;
  AddZoneFaces(polygon, {zone});
  VELRPLOutputCapture capture;
  auto result = VELTORSplitAlong2DPoly().Run(*mesh, polygon, false);
  ASSERT_TRUE(result);
  ASSERT_GT(result->GetNbTriangles(), 0);
  const double tolerance = VELGetDefaultTolerance().GetLength();
  HRESULT hr;
  int thin = 0;
  for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(*result, hr)) {
    if (VELPolyTriangleUtil::ComputeSmallestHeight(t.m_Positions[0], t.m_Positions[1], t.m_Positions[2]) < tolerance)
      ++thin;
    for (const VELMathPoint& p : t.m_Positions) EXPECT_NEAR(p.z, p.x / 4.0 + p.y / 2.0, 1e-9) << c.m_Name;
  }
  EXPECT_EQ(thin, 0) << c.m_Name << ": triangles thinner than the tolerance";
  // Where the circle crosses a side, a zone point within the tolerance of the crossing is
  // dropped: per crossing, the area changes by less than the tolerance squared and the border
  // by less than twice the tolerance (a point added on a shared side would open a border as
  // long as the disk's chord there). Zone points closer than the points the cut adds are
  // thinned: each dropped one cuts off at most its chord times its sagitta, s^3 / 2r for
  // chords s.
  const auto [area, perimeter] = AreaAndPerimeterAbove(zone, 0.0);
  const double crossings = 4.0;
  const double chord = 2.0 * kDiskRadius * std::sin(std::acos(-1.0) / kDiskChords);
  const double thinned = kDiskChords * chord * chord * chord / (2.0 * kDiskRadius);
  EXPECT_NEAR(ProjectedArea(*result), area, crossings * tolerance * tolerance + thinned) << c.m_Name;
  EXPECT_NEAR(SignedProjectedArea(*result), ProjectedArea(*result), 1e-12) << c.m_Name;
  double border = 0.0;
  EXPECT_TRUE(PlanBorderLength(*result, border)) << c.m_Name;
  EXPECT_NEAR(border, perimeter, crossings * 2.0 * tolerance) << c.m_Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAlong2DPolyDenseArcCases,
    ::testing::Values(
        // The disk inside one triangle.
        DenseArcCase{"InsideOneTriangle", {{0, 0, 0}, {4, 0, 1}, {0, 4, 2}}, {{1, 2, 3}}, {1.2, 1.2}},
        // The disk across the border y = 0 of the mesh.
        DenseArcCase{"AcrossTheMeshBorder", {{0, 0, 0}, {4, 0, 1}, {0, 4, 2}}, {{1, 2, 3}}, {2.0, 0.2}},
        // The disk across the side two triangles of the square (0, 0) (4, 4) share.
        DenseArcCase{"AcrossACommonSide",
                     {{0, 0, 0}, {4, 0, 1}, {0, 4, 2}, {4, 4, 3}},
                     {{1, 2, 3}, {2, 4, 3}},
                     {2.0, 2.0}}),
    [](const ::testing::TestParamInfo<DenseArcCase>& iInfo) { return std::string(iInfo.param.m_Name); });

}  // namespace
