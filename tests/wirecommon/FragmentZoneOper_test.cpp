// The zone fragmentation: its tool builders (grid, hexagons, inverse grid, radial bands), the cut
// of zone pairs and of a mesh, its 2D Boolean step, and the refusal of tool arguments that gave
// a division by zero or an unbounded number of cells.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "VELTORFragmentZoneOper.h"
#include "VELTORFragmentZoneOperInternal.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/PolygonFixtures.h"
#include "math/VELMathConstants.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using vel::wirecommon::fragment::BuildBottomQuad;
using vel::wirecommon::fragment::RunBoolean2D;
using Polygon = std::unique_ptr<VELPolyPolygon2D>;

namespace {

/// The tool vertices come from the 2D engine's integer grid (1 nm): areas hold to a few grid
/// steps times the perimeter, far under this for the 10 mm fixtures here.
constexpr double kAreaTolerance = 1e-6;

// The argument 1 is the same one that FaceBoxes gives its iterator, so a count from here can be
// compared with the boxes from there.
int NbFaces(const VELPolyPolygon2D& iPolygon) { return iPolygon.GetNbFaces(1); }

// One bounding box per face, in iteration order; the walk ends when Current() gives null. For the
// unrotated grid a cell is its own box, so sizes and low corners describe it fully. For a rotated
// or hexagonal cell the box would be larger than the face.
std::vector<VELMathBox2D> FaceBoxes(const VELPolyPolygon2D& iPolygon) {
  std::vector<VELMathBox2D> boxes;
  for (VELPolyFaceIter2D faces(iPolygon, 1); VELPolyFace2D* face = faces.Current(); faces.Next()) {
    VELMathBox2D box;
    Poly::ComputeBoundingBox(face, box);
    boxes.push_back(box);
  }
  return boxes;
}

/// A flat rectangle mesh of n x n cells at height z; counter-clockwise seen from above (a bottom
/// zone), or clockwise when iDownFacing (a top zone faces down).
rpl::SharedPtr<VELPolyMeshImpl> RectangleMesh(double iX0, double iY0, double iX1, double iY1, double iZ, int iCells,
                                              bool iDownFacing, double iSlopeX = 0.0) {
  // Vertices go in row by row, and the triangles below rely on the ids they get: 1 for the first,
  // then counting up, so that vertex (i, j) has id 1 + j * side + i. iCells must be at least 1,
  // since the positions divide by it.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  const int side = iCells + 1;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double x = iX0 + (iX1 - iX0) * i / iCells, y = iY0 + (iY1 - iY0) * j / iCells;
      int v = 0;
      // The slope is taken from x = 0, not from the rectangle's left edge: with iZ = 1 and iSlopeX
      // = 0.5 the vertex at x = 10 has z = 6.
      mesh->AddVertex({x, y, iZ + iSlopeX * x}, v);
    }
  for (int j = 0; j < iCells; ++j)
    for (int i = 0; i < iCells; ++i) {
      // The corners of the cell, counter-clockwise from its low corner. With 5 cells a side (side
      // = 6), cell i = 2, j = 1 has a = 1 + 6 + 2 = 9, b = 10, c = 16 and d = 15.
      const int a = 1 + j * side + i, b = a + 1, c = a + side + 1, d = a + side;
      int t = 0;
      // Both branches split the cell along the diagonal a-c. Swapping the last two corners of a
      // triangle reverses its normal and leaves the covered area as it was.
      if (iDownFacing) {
        mesh->AddTriangle(a, c, b, t);
        mesh->AddTriangle(a, d, c, t);
      } else {
        mesh->AddTriangle(a, b, c, t);
        mesh->AddTriangle(a, c, d, t);
      }
    }
  return mesh;
}

// Sums half the length of the cross product of two edges of each triangle. The length has no sign,
// so top and bottom zones both give positive areas, and surface covered twice counts twice. Id 0
// both starts the walk and marks its end.
double SurfaceArea(const VELIPolySurface& iMesh) {
  double area = 0.0;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int c[3];
    iMesh.GetTriangle(t, c);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(c[k], p[k]);
    area += 0.5 * ((p[1] - p[0]) ^ (p[2] - p[0])).Norm();
  }
  return area;
}

// The top zone is at index 0 and the bottom zone at index 1; the tests index pairs and fragments
// by this order. Both zones get the same part id.
VELTORSupportZonePair MakePair(rpl::SharedPtr<VELPolyMeshImpl> iTop, rpl::SharedPtr<VELPolyMeshImpl> iBottom, int iPartId) {
  return {VELTORSupportZone(iTop.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, iPartId)),
          VELTORSupportZone(iBottom.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, iPartId))};
}

/// The area of a convex polygon clipped to an axis-aligned box (Sutherland-Hodgman): an oracle
/// independent of the 2D engine.
double ClippedArea(std::vector<VELMathPoint2D> iPolygon, const VELMathBox2D& iBox) {
  // Cuts iPolygon by one half-plane: a corner inside it is kept, and each edge whose ends lie on
  // different sides adds its crossing point. The result goes to a separate list because a and b
  // refer into iPolygon while the loop runs. A polygon wholly outside becomes empty, and later
  // cuts leave it empty.
  const auto clip = [&](auto inside, auto cross) {
    std::vector<VELMathPoint2D> out;
    for (std::size_t i = 0; i < iPolygon.size(); ++i) {
      const VELMathPoint2D& a = iPolygon[i];
      const VELMathPoint2D& b = iPolygon[(i + 1) % iPolygon.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) out.push_back(cross(a, b));
    }
    iPolygon = out;
  };
  const double lx = iBox.GetLow().x, ly = iBox.GetLow().y, hx = iBox.GetHigh().x, hy = iBox.GetHigh().y;
  // The division cannot be by zero: clip asks for a crossing only when one end is inside and the
  // other is not, so their x values differ. For a = (-1, 0), b = (1, 2) and x = 0, t is 0.5 and
  // the point is (0, 1). Storing x itself rather than an interpolated value puts the point exactly
  // on the border.
  const auto atX = [](double x) {
    return [x](const VELMathPoint2D& a, const VELMathPoint2D& b) {
      const double t = (x - a.x) / (b.x - a.x);
      return VELMathPoint2D(x, a.y + t * (b.y - a.y));
    };
  };
  // The same crossing for a horizontal border, where the ends differ in y.
  const auto atY = [](double y) {
    return [y](const VELMathPoint2D& a, const VELMathPoint2D& b) {
      const double t = (y - a.y) / (b.y - a.y);
      return VELMathPoint2D(a.x + t * (b.x - a.x), y);
    };
  };
  // Each call works on what the one before left, so after four cuts the polygon is its
  // intersection with the box. Cutting by half-planes one after another is exact here because both
  // the hexagons and the box are convex.
  clip([&](const VELMathPoint2D& p) { return p.x >= lx; }, atX(lx));
  clip([&](const VELMathPoint2D& p) { return p.x <= hx; }, atX(hx));
  clip([&](const VELMathPoint2D& p) { return p.y >= ly; }, atY(ly));
  clip([&](const VELMathPoint2D& p) { return p.y <= hy; }, atY(hy));
  // The shoelace sum, twice the signed area. The absolute value at the end makes the result
  // independent of the direction of the corners, and an empty polygon gives 0.
  double area = 0.0;
  for (std::size_t i = 0; i < iPolygon.size(); ++i) {
    const VELMathPoint2D& a = iPolygon[i];
    const VELMathPoint2D& b = iPolygon[(i + 1) % iPolygon.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return std::fabs(area) / 2.0;
}

Polygon RectanglePolygon(double iX0, double iY0, double iX1, double iY1) {
  Polygon polygon = std::make_unique<VELPolyPolygon2D>();
  vel::testing::AddFaceWithLoops(*polygon, {vel::testing::RectanglePoints(iX0, iY0, iX1, iY1)});
  return polygon;
}

}  // namespace

TEST(FragmentGridTool, TheTenByFourExampleHasItsClippedOpenings) {
  // Side 15 over a 10 x 4 box centred on (5, 2): vertical bars from x = -2.5 every 2, horizontal
  // bars from y = -5.5 every 2, 0.5 wide. Openings in x: [0, 1.5], [2, 3.5], [4, 5.5], [6, 7.5],
  // [8, 9.5]; in y: [0, 0.5], [1, 2.5], [3, 4] (clipped). 15 cells, 7.5 x 3 = 22.5.
  Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 10, 4), 2, 2, 0.5, 0.5, 0.0));
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
  EXPECT_EQ(NbFaces(*tool), 15);
  EXPECT_NEAR(Poly::GetArea(*tool), 22.5, kAreaTolerance);
  // Lengths are rounded to whole thousandths before they go into the sets; otherwise tiny
  // differences from the engine's grid would make equal cells look distinct. A width of 1.4999999
  // is stored as 1500.
  std::set<long> widths, heights, lowXs;
  for (const VELMathBox2D& box : FaceBoxes(*tool)) {
    widths.insert(std::lround(box.GetSize().x * 1000));
    heights.insert(std::lround(box.GetSize().y * 1000));
    lowXs.insert(std::lround(box.GetLow().x * 1000));
  }
  // No opening is clipped in x, because a bar ends at x = 0 and another starts at x = 9.5. In y
  // the opening [-1, 0.5] is cut to a height of 0.5 and [3, 4.5] to a height of 1, hence three
  // heights but one width.
  EXPECT_EQ(widths, (std::set<long>{1500}));
  EXPECT_EQ(heights, (std::set<long>{500, 1500, 1000}));
  EXPECT_EQ(lowXs, (std::set<long>{0, 2000, 4000, 6000, 8000}));
}

TEST(FragmentGridTool, WideTallAndMovedBoxesGiveTheSameCells) {
  struct Case {
    const char* m_Name;
    VELMathBox2D m_Box;
  };
  // The tall box swaps the roles of x and y, giving 3 x 5 cells instead of 5 x 3. The shifts
  // 100.25 and -50.5 are exact in binary, so moving the box adds no rounding that could create or
  // lose a thin cell at the border.
  const std::vector<Case> cases = {{"wide", VELMathBox2D(0, 0, 10, 4)},
                                   {"tall", VELMathBox2D(0, 0, 4, 10)},
                                   {"wide, moved by an exact step", VELMathBox2D(100.25, -50.5, 110.25, -46.5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(c.m_Box, 2, 2, 0.5, 0.5, 0.0));
    EXPECT_EQ(NbFaces(*tool), 15);
    EXPECT_NEAR(Poly::GetArea(*tool), 22.5, kAreaTolerance);
  }
}

TEST(FragmentGridTool, ARotatedGridStaysInsideItsBox) {
  const VELMathBox2D box(0, 0, 10, 4);
  Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(box, 2, 2, 0.5, 0.5, 0.3));
  EXPECT_GT(NbFaces(*tool), 0);
  EXPECT_GT(Poly::GetArea(*tool), 0.0);
  // 40 is the area of the whole box, so this fails if the bars remove nothing.
  EXPECT_LT(Poly::GetArea(*tool), 40.0);
  VELMathBox2D bounds;
  Poly::ComputeBoundingBox(*tool, bounds);
  // Testing the two extreme corners is enough: if both lie in the box, so does the whole bounding
  // rectangle and every cell in it.
  EXPECT_TRUE(box.IsInside(bounds.GetLow(), 1e-9) && box.IsInside(bounds.GetHigh(), 1e-9));
  // A whole turn gives the grid of angle 0 back.
  Polygon turned(VELTORFragmentZoneOper::BuildGridFragmentTool(box, 2, 2, 0.5, 0.5, 2 * VELMathPi));
  EXPECT_EQ(NbFaces(*turned), 15);
  EXPECT_NEAR(Poly::GetArea(*turned), 22.5, kAreaTolerance);
}

TEST(FragmentHexaTool, CountAndAreaAgreeWithClippedHexagons) {
  const VELMathBox2D box(0, 0, 10, 6);
  const double radius = 1.0, gap = 0.25;
  Polygon tool(VELTORFragmentZoneOper::BuildGridHexaFragmentTool(box, radius, gap, 0.0));
  // Oracle: the same rows of hexagons, each clipped to the box on its own.
  const double side = 15.0, c = 0.5 * radius + radius + gap;
  // With these values c is 1.75, which gives 15 / 3.5 + 1 = 5 columns and 15 / 0.75 + 1 = 21 rows.
  // Rows are really 1.25 apart, so the last ones lie far above the box, up to y = -4.5 + 20 * 1.25
  // = 20.5. They clip to nothing and do not affect the count or the area.
  const int columns = static_cast<int>(side / (2 * c)) + 1, rows = static_cast<int>(side / (0.5 * radius + gap)) + 1;
  const VELMathPoint2D origin(5.0 - side / 2, 3.0 - side / 2);
  int count = 0;
  double area = 0.0;
  // Odd rows are shifted by c, half the distance between two columns, so their hexagons sit
  // between those of the even rows.
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      std::vector<VELMathPoint2D> hexagon;
      for (int k = 0; k < 6; ++k)
        hexagon.push_back({origin.x + 2 * c * i + (j % 2) * c + radius * std::cos(k * VELMathPi / 3),
                           origin.y + (radius + gap) * j + radius * std::sin(k * VELMathPi / 3)});
      const double clipped = ClippedArea(hexagon, box);
      // A hexagon that only touches the box has an area of about 0; the threshold keeps rounding
      // from counting it as a cell.
      count += clipped > 1e-9;
      area += clipped;
    }
  // Guards the oracle itself: if it found next to nothing, agreement with the tool would prove
  // little.
  ASSERT_GT(count, 10);
  EXPECT_EQ(NbFaces(*tool), count);
  EXPECT_NEAR(Poly::GetArea(*tool), area, kAreaTolerance);
}

TEST(FragmentInverseGrid, IsTheGridsBoundingRectangleMinusTheGrid) {
  Polygon grid(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 10, 4), 2, 2, 0.5, 0.5, 0.0));
  Polygon inverse(VELTORFragmentZoneOper::BuildInverseGrid(*grid));
  // The grid's openings reach x = 0 and x = 9.5, y = 0 and y = 4.
  EXPECT_NEAR(Poly::GetArea(*inverse), 9.5 * 4 - Poly::GetArea(*grid), kAreaTolerance);
  // The area alone could match by chance. An empty intersection as well shows that the inverse has
  // nothing in common with the openings: 38 - 22.5 = 15.5 of bars.
  VELPolyPolygon2D overlap;
  ASSERT_EQ(RunBoolean2D(VELPolyExactArithmetic(), VELPolyBooleanOper2DBase::eBooleanIntersection, *grid, *inverse, overlap), S_OK);
  EXPECT_NEAR(Poly::GetArea(overlap), 0.0, kAreaTolerance);
  // An empty grid has no bounding rectangle to subtract from; the result is still a polygon
  // object, with nothing in it.
  VELPolyPolygon2D empty;
  Polygon none(VELTORFragmentZoneOper::BuildInverseGrid(empty));
  EXPECT_TRUE(none->IsEmpty());
}

TEST(FragmentRadialTool, BandsOfASquareZone) {
  // The 10 x 10 square: inward offsets by d are squares of side 10 - 2d.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = RectangleMesh(0, 0, 10, 10, 0, 4, false);
  // Gives 64, 36 and 16 for d = 1, 2 and 3. It holds only up to d = 5, where the square vanishes;
  // beyond that the formula would grow again.
  const auto inside = [](double d) { return (10 - 2 * d) * (10 - 2 * d); };
  struct Case {
    const char* m_Name;
    std::vector<std::pair<double, double>> m_Bands;
    double m_Area;
    int m_Faces;
  };
  // A band counts as one face even though it is a ring with a hole. The last but one case has the
  // areas 100 - 64 = 36 and 36 - 16 = 20, which do not touch and so stay two faces.
  const std::vector<Case> cases = {
      {"from the border inward", {{0, 2}}, 100 - inside(2), 1},
      {"equal distances: all inside", {{2, 2}}, inside(2), 1},
      {"reversed distances: all inside the first", {{3, 1}}, inside(3), 1},
      {"a band inside", {{1, 3}}, inside(1) - inside(3), 1},
      {"two bands added", {{0, 1}, {2, 3}}, 100 - inside(1) + inside(2) - inside(3), 2},
      {"no band", {}, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    Polygon tool(VELTORFragmentZoneOper::BuildRadialOffsetGrid(*mesh, c.m_Bands));
    EXPECT_EQ(tool->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
    EXPECT_NEAR(Poly::GetArea(*tool), c.m_Area, kAreaTolerance);
    EXPECT_EQ(NbFaces(*tool), c.m_Faces);
  }
}

TEST(FragmentToolArguments, BadArgumentsGiveAnEmptyToolAndOneErrorLine) {
  // Regressions: a step of 0 divided by zero; a tiny step asked for 10^9 bars and hung.
  const VELMathBox2D box(0, 0, 10, 4);
  struct Case {
    const char* m_Name;
    std::function<VELPolyPolygon2D*()> m_Build;
  };
  const double nan = std::nan("");
  // Each case spoils one argument and keeps the others valid, so the refusal can be put down to
  // that argument. The lambdas hold box and nan by reference, and run only inside this test. The
  // negative gap goes with a valid radius, but makes the row divisor of the hexagon oracle above
  // 0.5 - 0.75 = -0.25.
  const std::vector<Case> cases = {
      {"zero step", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(box, 0, 2, 0.5, 0.5, 0); }},
      {"negative step", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(box, 2, -1, 0.5, 0.5, 0); }},
      {"non-finite step", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(box, nan, 2, 0.5, 0.5, 0); }},
      {"negative bar width", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(box, 2, 2, -0.5, 0.5, 0); }},
      {"non-finite angle", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(box, 2, 2, 0.5, 0.5, nan); }},
      {"empty box", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(), 2, 2, 0.5, 0.5, 0); }},
      {"too many cells", [&] { return VELTORFragmentZoneOper::BuildGridFragmentTool(box, 1e-6, 1e-6, 0, 0, 0); }},
      {"zero radius", [&] { return VELTORFragmentZoneOper::BuildGridHexaFragmentTool(box, 0, 0.25, 0); }},
      {"negative gap", [&] { return VELTORFragmentZoneOper::BuildGridHexaFragmentTool(box, 1, -0.75, 0); }},
      {"too many hexagons", [&] { return VELTORFragmentZoneOper::BuildGridHexaFragmentTool(box, 1e-5, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    // The capture is created for each case and before the build, so the text holds the output of
    // this one call.
    VELRPLOutputCapture capture;
    Polygon tool(c.m_Build());
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->IsEmpty());
    const std::string text = capture.GetText();
    // Searching backwards from position 0 can match only at the start, so the text must begin with
    // the error mark. Together with the single newline below, this means one error line and
    // nothing before it.
    EXPECT_EQ(text.rfind("[E] ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  // A bar width of 0 is allowed: the cells then tile the box.
  Polygon tiles(VELTORFragmentZoneOper::BuildGridFragmentTool(box, 2, 2, 0, 0, 0));
  EXPECT_NEAR(Poly::GetArea(*tiles), 40.0, kAreaTolerance);
}

TEST(FragmentRun, PairsFollowTheToolsCellsWithNewIdsAndTheInputsParents) {
  rpl::SharedPtr<VELPolyMeshImpl> top = RectangleMesh(0, 0, 10, 10, 5, 5, true);
  rpl::SharedPtr<VELPolyMeshImpl> bottom = RectangleMesh(0, 0, 10, 10, 0, 5, false);
  VELTORSupportZonePair pair = MakePair(top, bottom, 7);
  VELTORSupportZone::ZoneId topParent(VELTORSupportZone::ZoneId::Top, 3);
  // Only the top zone gets a parent of its own. The two zones then have different parents, and a
  // fragment that took its parent from the wrong side would show in the checks below.
  pair[0].SetParentZoneId(topParent);
  // Steps 2, bars 0.5 over 10 x 10: openings [0, 1.5], [2, 3.5], ... [8, 9.5] both ways.
  Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 10, 10), 2, 2, 0.5, 0.5, 0.0));
  const VELTORFragmentZoneOper oper;
  EXPECT_EQ(oper.GetWallOffset(), 0.0);
  const VELTORSupportZonePairList fragments = oper.Run(pair, *tool);
  ASSERT_EQ(fragments.size(), 25u);
  // Top and bottom ids go into one set, so 25 pairs must give 50 entries: an id shared between two
  // fragments, or between the two sides of a pair, would make it smaller.
  std::set<int> uniqueIds;
  double topArea = 0.0, bottomArea = 0.0;
  for (const VELTORSupportZonePair& f : fragments) {
    EXPECT_EQ(f[0].GetZoneId().m_TopOrBottom, VELTORSupportZone::ZoneId::Top);
    EXPECT_EQ(f[1].GetZoneId().m_TopOrBottom, VELTORSupportZone::ZoneId::Bottom);
    EXPECT_EQ(f[0].GetZoneId().m_PartId, 7);
    EXPECT_EQ(f[0].GetParentZoneId().m_UniqueId, topParent.m_UniqueId);
    EXPECT_EQ(f[1].GetParentZoneId().m_UniqueId, pair[1].GetParentZoneId().m_UniqueId);
    uniqueIds.insert(f[0].GetZoneId().m_UniqueId);
    uniqueIds.insert(f[1].GetZoneId().m_UniqueId);
    topArea += SurfaceArea(*f[0].GetPolyMesh());
    bottomArea += SurfaceArea(*f[1].GetPolyMesh());
  }
  EXPECT_EQ(uniqueIds.size(), 50u);
  EXPECT_EQ(uniqueIds.count(pair[0].GetZoneId().m_UniqueId), 0u);
  EXPECT_NEAR(topArea, 25 * 1.5 * 1.5, 1e-6);
  EXPECT_NEAR(bottomArea, 25 * 1.5 * 1.5, 1e-6);
  // Run on a list is Run on each pair, in order.
  EXPECT_EQ(oper.Run(VELTORSupportZonePairList{pair, pair}, *tool).size(), 50u);
}

TEST(FragmentRun, AWallOffsetMergesTheBorderCellsIntoOneFragment) {
  rpl::SharedPtr<VELPolyMeshImpl> top = RectangleMesh(0, 0, 10, 10, 5, 5, true);
  rpl::SharedPtr<VELPolyMeshImpl> bottom = RectangleMesh(0, 0, 10, 10, 0, 5, false);
  const VELTORSupportZonePair pair = MakePair(top, bottom, 1);
  Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 10, 10), 2, 2, 0.5, 0.5, 0.0));
  // A band 1 wide inside the border touches the 16 border cells of the 5 x 5 openings and
  // none of the 9 inner ones (which start at 2 and end at 7.5).
  struct Case {
    double m_WallOffset;
    std::size_t m_Pairs;
  };
  // A negative offset must act like none at all. With an offset of 1 the 16 border cells become
  // one fragment, which leaves 9 + 1 pairs.
  for (const Case& c : std::vector<Case>{{0.0, 25}, {-1.0, 25}, {1.0, 9 + 1}}) {
    SCOPED_TRACE(c.m_WallOffset);
    VELTORFragmentZoneOper oper;
    oper.SetWallOffset(c.m_WallOffset);
    EXPECT_EQ(oper.GetWallOffset(), c.m_WallOffset);
    const VELTORSupportZonePairList fragments = oper.Run(pair, *tool);
    EXPECT_EQ(fragments.size(), c.m_Pairs);
    // The fragments cover the ring (100 - 64) and the cells' parts inside [1, 9]^2, whose
    // openings there are 0.5 + 1.5 + 1.5 + 1.5 + 1 = 6 wide each way; without a wall, the cells.
    double area = 0.0;
    for (const VELTORSupportZonePair& f : fragments) area += SurfaceArea(*f[1].GetPolyMesh());
    // The wall makes the total larger, 72 against 56.25, because the ring also covers the strips
    // that the bars would have left open between the border cells.
    EXPECT_NEAR(area, c.m_WallOffset > 0 ? 36.0 + 6.0 * 6.0 : 25 * 2.25, 1e-6);
  }
}

TEST(FragmentRun, ZonesThatDoNotOverlapMakeNoPair) {
  const VELTORSupportZonePair pair =
      MakePair(RectangleMesh(0, 0, 10, 10, 5, 2, true), RectangleMesh(20, 0, 30, 10, 0, 2, false), 1);
  // The tool spans both zones, x from 0 to 30, so each of them alone would be cut into cells. The
  // empty result comes from the zones having no common area in the plane.
  Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 30, 10), 2, 2, 0.5, 0.5, 0.0));
  EXPECT_TRUE(VELTORFragmentZoneOper().Run(pair, *tool).empty());
}

TEST(FragmentRun, OnAMeshKeepsItsAreaOverTheCells) {
  // A sloped zone z = 0.5 x: every piece of it keeps the slope, so its area is its projection's
  // times sqrt(1 + 0.25).
  rpl::SharedPtr<VELPolyMeshImpl> mesh = RectangleMesh(0, 0, 10, 4, 1, 6, true, 0.5);
  Polygon tool(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 10, 4), 2, 2, 0.5, 0.5, 0.0));
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> pieces = VELTORFragmentZoneOper().Run(*mesh, *tool);
  // Each cell of the tool gives one piece, even where it crosses several triangles of the mesh.
  ASSERT_EQ(static_cast<int>(pieces.size()), NbFaces(*tool));
  double area = 0.0;
  for (const rpl::SharedPtr<VELIPolyMesh>& piece : pieces) area += SurfaceArea(*piece);
  EXPECT_NEAR(area, Poly::GetArea(*tool) * std::sqrt(1.25), 1e-6);
  // An empty mesh has nothing to cut.
  EXPECT_TRUE(VELTORFragmentZoneOper().Run(*VELPolyMeshImpl::New(), *tool).empty());
}

TEST(FragmentBoolean2D, APolygonGivenTwiceIsOneOperand) {
  Polygon a = RectanglePolygon(0, 0, 4, 2);
  Polygon copy = std::make_unique<VELPolyPolygon2D>();
  // The copy has the same geometry but is another object, which is the difference the cases below
  // depend on.
  VELPolyCopyOper2D().Run(*a, *copy);
  const VELPolyExactArithmetic arithmetic;
  struct Case {
    const char* m_Name;
    int m_Operation;
    bool m_SameObject;
    double m_Area;
  };
  // Given the same object twice, the step treats the second operand as absent: intersecting with
  // nothing gives 0, and subtracting nothing leaves 4 x 2 = 8. An equal copy is a real second
  // operand, so the two results are the other way round.
  const std::vector<Case> cases = {
      {"itself: intersection with nothing", VELPolyBooleanOper2DBase::eBooleanIntersection, true, 0.0},
      {"itself: nothing subtracted", VELPolyBooleanOper2DBase::eBooleanSubstraction, true, 8.0},
      {"itself: union", VELPolyBooleanOper2DBase::eBooleanUnion, true, 8.0},
      {"a copy: intersection", VELPolyBooleanOper2DBase::eBooleanIntersection, false, 8.0},
      {"a copy: subtraction", VELPolyBooleanOper2DBase::eBooleanSubstraction, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    VELPolyPolygon2D result;
    // Both branches are lvalues of the same type, so the conditional yields a reference to a
    // itself and not a temporary. Passing a temporary here would turn the same-object cases into
    // copy cases.
    ASSERT_EQ(RunBoolean2D(arithmetic, c.m_Operation, *a, c.m_SameObject ? *a : *copy, result), S_OK);
    EXPECT_NEAR(Poly::GetArea(result), c.m_Area, kAreaTolerance);
  }
}

TEST(FragmentBoolean2D, AFailedRunWritesItsFailureLineAndReturnsTheResult) {
  Polygon a = RectanglePolygon(0, 0, 4, 2);
  Polygon b = RectanglePolygon(1, 1, 5, 3);
  VELRPLOutputCapture capture;
  // The two rectangles overlap in an ordinary way and would unite without trouble; the failure
  // comes from this injection, which lasts until the end of the test.
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 1);
  VELPolyPolygon2D result;
  const HRESULT hr = RunBoolean2D(VELPolyExactArithmetic(), VELPolyBooleanOper2DBase::eBooleanUnion, *a, *b, result);
  // An HRESULT below 0 means failure. The same value must appear in decimal in the line that was
  // written, so the caller and the log report one and the same error.
  EXPECT_LT(hr, 0);
  EXPECT_NE(capture.GetText().find("[FAILURE HR=" + std::to_string(hr) +
                                   "] polyBooleanOper2D.Run(iOperation)|VELTORFragmentZoneOper:171\n"),
            std::string::npos)
      << capture.GetText();
}

TEST(FragmentBottomQuad, LiesUnderTheBoxFacingUp) {
  VELMathBox box;
  box.AddInside(VELMathPoint(-1, 2, 3));
  box.AddInside(VELMathPoint(4, 5, 6));
  rpl::SharedPtr<VELPolyMeshImpl> quad = BuildBottomQuad(box);
  // Must hold before the loop below, which reads triangles 1 and 2 by id.
  ASSERT_EQ(quad->GetNbTriangles(), 2);
  // The box spans 5 in x and 3 in y, and a flat quad has just that area, 15. The next check places
  // it at the box's low z, 3, and not at 6.
  EXPECT_NEAR(SurfaceArea(*quad), 15.0, 1e-12);
  EXPECT_EQ(quad->GetVertexPositionConstLayer()->GetPosition(3).z, 3.0);
  for (int t = 1; t <= 2; ++t) {
    int c[3];
    quad->GetTriangle(t, c);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) quad->GetVertexPosition(c[k], p[k]);
    // A positive z of the cross product means counter-clockwise seen from above, the same
    // direction that RectangleMesh gives a bottom zone.
    EXPECT_GT(((p[1] - p[0]) ^ (p[2] - p[0])).z, 0.0);
  }
}
