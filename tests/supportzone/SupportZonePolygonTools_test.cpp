// The 2D polygon tools of the support-zone computation: mesh loops into polygons, Booleans and
// overlays, face assembly, inner points, cells in a box and the choice of the best component.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SupportZoneTestMeshes.h"
#include "VELTORSupportZonePolygonTools.h"
#include "fixtures/MeshFixtures.h"
#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

namespace Tool = VELTORComputeSupportZoneImplQINTool;
using vel::supportzone_testing::FlatSquare;
using vel::supportzone_testing::MeshOfSquares;
using vel::testing::AddFaceWithLoops;
using vel::testing::PointList;
using vel::testing::RectanglePoints;

int CountFaces(const VELPolyPolygon2D& iPolygon) { return iPolygon.GetNbFaces(0); }

// Gives null for a polygon without faces, since the iterator then has no current face. The tests
// that use the result check the number of faces first.
VELPolyFace2D* FirstFace(const VELPolyPolygon2D& iPolygon) {
  VELPolyFaceIter2D faces(iPolygon, 0);
  return faces.Current();
}

}  // namespace

// --- Mesh loops into polygons -------------------------------------------------------------------

TEST(SupportZonePolygonTools, BuildPolygon2DWithMeshLoopsOnAnAnnulus) {
  // The annulus has an outer border of area 16 and an inner one of area 4. Facing up, the outer
  // loop turns counter-clockwise and the inner one clockwise; facing down, the reverse, and the
  // reverse flag turns them back.
  struct Row {
    const char* m_Label;
    bool m_DownFacing;
    bool m_IncludeClockwise;
    bool m_Reverse;
    // Expected both as the count handed back and as the number of loops in the polygon.
    std::int64_t m_Loops;
    double m_Area;  // of the polygon after the overlay
  };
  // Only counter-clockwise loops survive when clockwise ones are left out. Facing down, that is
  // the inner border with area 4; with the reverse flag it is the outer one with area 16. With
  // both loops the inner one cuts a hole: 16 - 4 = 12.
  const Row rows[] = {
      {"up, all loops", false, true, false, 2, 12.0},
      {"up, counter-clockwise only", false, false, false, 1, 16.0},
      {"down, counter-clockwise only", true, false, false, 1, 4.0},
      {"down reversed, counter-clockwise only", true, false, true, 1, 16.0},
      {"down reversed, all loops", true, true, true, 2, 12.0},
      {"up reversed, counter-clockwise only", false, false, true, 1, 4.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    const auto mesh = vel::fixtures::MeshAnnulus(row.m_DownFacing);
    VELPolyPolygon2D polygon;
    // Starts at a value no count can have, so a call that forgets to write the count is noticed.
    std::int64_t loops = -1;
    ASSERT_EQ(Tool::BuildPolygon2DWithMeshLoops(*mesh, row.m_IncludeClockwise, polygon, loops, row.m_Reverse, true),
              eKIBNoError);
    EXPECT_EQ(loops, row.m_Loops);
    EXPECT_EQ(polygon.GetNbLoops(), row.m_Loops);
    ASSERT_EQ(CountFaces(polygon), 1);
    // With the last argument true the loops go into one common face, the inner border becoming a
    // hole of it instead of a second face.
    EXPECT_EQ(FirstFace(polygon)->GetNbLoops(), row.m_Loops);
    EXPECT_FALSE(FirstFace(polygon)->IsHole());
    // The overlay works in place: the polygon is its input and afterwards holds the resulting
    // cells.
    ASSERT_EQ(Tool::ApplyVELPolyPolygonOverlay2D(polygon), eKIBNoError);
    EXPECT_NEAR(Poly::GetArea(polygon), row.m_Area, 1e-12);
  }
}

TEST(SupportZonePolygonTools, BuildPolygon2DWithMeshLoopsWithoutFaceOrBorder) {
  const auto annulus = vel::fixtures::MeshAnnulus();
  VELPolyPolygon2D loopsOnly;
  std::int64_t loops = 0;
  // With the last argument false the two loops are added on their own and no face is made from
  // them.
  ASSERT_EQ(Tool::BuildPolygon2DWithMeshLoops(*annulus, true, loopsOnly, loops, false, false), eKIBNoError);
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(loopsOnly.GetNbLoops(), 2);
  EXPECT_EQ(CountFaces(loopsOnly), 0);

  // A closed mesh has no border: nothing is added.
  const auto closed = vel::fixtures::MeshTetrahedron();
  VELPolyPolygon2D empty;
  // A leftover value that the call has to overwrite: the count is set to 0 even when the mesh has
  // no border.
  loops = 7;
  ASSERT_EQ(Tool::BuildPolygon2DWithMeshLoops(*closed, true, empty, loops, false, true), eKIBNoError);
  EXPECT_EQ(loops, 0);
  EXPECT_TRUE(empty.IsEmpty());
}

// --- Booleans, overlay, intersection -------------------------------------------------------------

TEST(SupportZonePolygonTools, UnionOfAPolygonWithItselfMergesItsCells) {
  struct Row {
    const char* m_Label;
    // Each point list becomes a face of its own, so overlapping rectangles stay separate cells
    // until the union.
    std::vector<PointList> m_Faces;
    double m_Area;
    int m_Loops;  // of the single merged face
  };
  // The overlapping squares give 4 + 4 - 1 = 7. The four bars of the ring have area 3 each and
  // share four unit corners, 12 - 4 = 8, and leave a unit hole in the middle, hence the second
  // loop.
  const Row rows[] = {
      {"two cells sharing an edge", {RectanglePoints(0, 0, 1, 1), RectanglePoints(1, 0, 2, 1)}, 2.0, 1},
      {"two overlapping cells", {RectanglePoints(0, 0, 2, 2), RectanglePoints(1, 1, 3, 3)}, 7.0, 1},
      {"a ring of four cells", {RectanglePoints(0, 0, 3, 1), RectanglePoints(2, 0, 3, 3), RectanglePoints(0, 2, 3, 3),
                                RectanglePoints(0, 0, 1, 3)}, 8.0, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    VELPolyPolygon2D cells;
    for (const PointList& face : row.m_Faces) ASSERT_NE(AddFaceWithLoops(cells, {face}), nullptr);
    VELPolyPolygon2D united;
    // The same polygon serves as both operands, so the result covers just its own region, with the
    // edges between its cells dissolved. The result must be a different polygon.
    ASSERT_EQ(Tool::ApplyBooleanOperation(3, cells, cells, united, true, VELPolyExactArithmetic::eDouble), eKIBNoError);
    ASSERT_EQ(united.GetNbFaces(1), 1);
    EXPECT_EQ(FirstFace(united)->GetNbLoops(), row.m_Loops);
    EXPECT_NEAR(Poly::GetArea(united), row.m_Area, 1e-12);
    EXPECT_EQ(CountFaces(cells), static_cast<int>(row.m_Faces.size()));  // the operand is only read
  }
}

TEST(SupportZonePolygonTools, BooleanIntoAnOperandIsRefused) {
  VELPolyPolygon2D square;
  AddFaceWithLoops(square, {RectanglePoints(0, 0, 1, 1)});
  VELRPLOutputCapture capture;
  EXPECT_EQ(Tool::ApplyBooleanOperation(3, square, square, square, true, VELPolyExactArithmetic::eDouble),
            eKIBHostFailure);
  EXPECT_NE(capture.GetText().find("[FAILUREOF:"), std::string::npos);
  // A tolerance of zero asks for exactly 1.0: the refusal has to come before the operand is
  // touched.
  EXPECT_NEAR(Poly::GetArea(square), 1.0, 0.0);
}

TEST(SupportZonePolygonTools, IntersectionPolygonIsTheCommonRegion) {
  VELPolyPolygon2D fromMesh, faces;
  AddFaceWithLoops(fromMesh, {RectanglePoints(0, 0, 4, 4)});
  AddFaceWithLoops(faces, {RectanglePoints(3, 1, 6, 2)});
  AddFaceWithLoops(faces, {RectanglePoints(-1, 3, 1, 5)});
  const auto common = Tool::BuildintersectionPolygon(fromMesh, faces, true);
  ASSERT_NE(common, nullptr);
  // The first face overlaps the square in [3, 4] x [1, 2], the second in [0, 1] x [3, 4], each
  // with area 1.
  EXPECT_NEAR(Poly::GetArea(*common), 1.0 + 1.0, 1e-12);

  VELPolyPolygon2D far;
  AddFaceWithLoops(far, {RectanglePoints(10, 10, 11, 11)});
  const auto none = Tool::BuildintersectionPolygon(fromMesh, far, true);
  // Regions that do not meet give an empty polygon, not null. Null is kept for a failed run, so
  // callers have to tell the two apart.
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->IsEmpty());
}

TEST(SupportZonePolygonTools, OverlaySplitsCrossingFacesIntoCells) {
  VELPolyPolygon2D polygon;
  AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 2, 2)});
  AddFaceWithLoops(polygon, {RectanglePoints(1, 1, 3, 3)});
  // The result replaces the input. Each square loses the common unit square, so the cells have
  // areas 3, 3 and 1.
  ASSERT_EQ(Tool::ApplyVELPolyPolygonOverlay2D(polygon), eKIBNoError);
  EXPECT_EQ(polygon.GetNbFaces(1), 3);  // two L-shaped cells and their common square
  EXPECT_NEAR(Poly::GetArea(polygon), 7.0, 1e-12);
  EXPECT_EQ(vel::testing::CheckPolygonInvariants(polygon), "");
}

// --- Face assembly ------------------------------------------------------------------------------

TEST(SupportZonePolygonTools, FacesCopiedIntoOnePolygonShareTheirVertices) {
  VELPolyPolygon2D source;
  vel::testing::AddSquareAnnulus(source);
  // A second face sharing the annulus' outer corner (10, 10) through the same vertex.
  VELPolyVertex2D* corner = nullptr;
  // The fixture's corner is looked up by its position because the new face has to use that very
  // vertex object; a new vertex at the same place would not connect the two faces.
  for (VELPolyVertexIter2D vertices(source); VELPolyVertex2D* vertex = vertices.Current(); vertices.Next()) {
    if (Poly::Position(vertex) == VELMathPoint2D(10, 10)) corner = vertex;
  }
  ASSERT_NE(corner, nullptr);
  const auto extra = vel::testing::AddVertices(source, {{12, 10}, {12, 12}});
  VELPolyFace2D* second = nullptr;
  // The face is built on the annulus' own corner plus two new vertices, so the two faces touch in
  // one shared vertex.
  ASSERT_EQ(source.AddFace({corner, extra[0], extra[1]}, second), S_OK);

  std::vector<VELPolyFace2D*> faces;
  for (VELPolyFaceIter2D iter(source, 0); VELPolyFace2D* face = iter.Current(); iter.Next()) faces.push_back(face);
  const auto copy = Tool::BuildPolygonFromFaces(faces);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(CountFaces(*copy), 2);
  // Copying each face with vertices of its own would give one vertex more than the source, since
  // the corner would appear twice.
  EXPECT_EQ(copy->GetNbVertices(), source.GetNbVertices());  // the shared corner stays one vertex
  EXPECT_NEAR(Poly::GetArea(*copy), Poly::GetArea(source), 1e-12);
  EXPECT_EQ(vel::testing::CheckPolygonInvariants(*copy), "");
  VELPolyFaceIter2D copied(*copy, 0);
  // The faces were handed over in iteration order, so the first copied face is the annulus, and it
  // must have kept its hole.
  EXPECT_EQ(copied.Current()->GetNbLoops(), 2);
}

TEST(SupportZonePolygonTools, LoopAdderMakesAFaceThenHoles) {
  VELPolyPolygon2D polygon;
  VELPolyFace2D* face = nullptr;
  // The face pointer is null on entry, which makes the call create a face and hand it back through
  // the same argument.
  ASSERT_EQ(Tool::LoopAdder(vel::testing::AddVertices(polygon, RectanglePoints(0, 0, 4, 4)), polygon, face), eKIBNoError);
  ASSERT_NE(face, nullptr);
  // Remembered so that the second call can be shown to extend this face and not to replace it.
  VELPolyFace2D* const first = face;
  ASSERT_EQ(Tool::LoopAdder(vel::testing::AddVertices(polygon, RectanglePoints(1, 1, 2, 2, false)), polygon, face),
            eKIBNoError);
  EXPECT_EQ(face, first);
  EXPECT_EQ(CountFaces(polygon), 1);
  // The second loop counts as a hole: 16 - 1 = 15.
  EXPECT_NEAR(Poly::GetArea(polygon), 15.0, 1e-12);
  VELPolyFace2D* none = nullptr;
  EXPECT_EQ(Tool::LoopAdder({}, polygon, none), eKIBHostFailure);  // a loop needs three vertices
}

// --- Inner point of a face ----------------------------------------------------------------------

TEST(SupportZonePolygonTools, InnerPointOfFaceTriesItsCandidatesInOrder) {
  struct Row {
    const char* m_Label;
    std::vector<PointList> m_Loops;
    // The exact point is expected and not just some inner point, so a change in the order of the
    // candidates shows up here.
    VELMathPoint2D m_Expected;
  };
  // The triangle's centroid is (3/3, 3/3). For the ring, the quarter points of the box lie at 2
  // and 6, inside the hole that spans 1 to 7; the centroid of the triple is ((0 + 1 + 7)/3, (0 + 1
  // + 1)/3), whose y of 2/3 stays below the hole.
  const Row rows[] = {
      {"triangle: its centroid", {{{0, 0}, {3, 0}, {0, 3}}}, {1, 1}},
      {"square: its centre", {RectanglePoints(0, 0, 2, 2)}, {1, 1}},
      // The box centre (1, 1) is the inner corner of the L, on its border: the first quarter
      // point of the box is taken.
      {"L shape: a quarter point", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, {0.5, 0.5}},
      // A ring whose hole covers the box centre and the quarter points. From the left, the
      // x-sorted border points (0, 0), (1, 1), (7, 1): the midpoint (4, 1) of the last two lies
      // on the hole's border, their centroid with the first inside the ring.
      {"ring: the first x-sorted triple",
       {RectanglePoints(0, 0, 8, 8), RectanglePoints(1, 1, 7, 7, false)},
       {8.0 / 3.0, 2.0 / 3.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    VELPolyPolygon2D polygon;
    VELPolyFace2D* face = AddFaceWithLoops(polygon, row.m_Loops);
    ASSERT_NE(face, nullptr);
    const auto [found, point] = Tool::InnerPointOfFace(polygon, *face);
    EXPECT_TRUE(found);
    EXPECT_NEAR(point.x, row.m_Expected.x, 1e-12);
    EXPECT_NEAR(point.y, row.m_Expected.y, 1e-12);
  }
}

TEST(SupportZonePolygonTools, InnerPointOfFaceFallsBackOnItsFirstBorderPoint) {
  // The face is the strip [0, 1] x [1 - h, 1]: the unit square minus an inner loop covering all
  // of it below the strip. Every candidate point lands in the hole or on the border.
  struct Row {
    // The strip is one unit wide, so its height is also its area.
    double m_Height;
    bool m_Found;
  };
  // The two heights lie on either side of the limit: at 1e-7 the border point is not accepted as a
  // result, at 1e-5 it is.
  for (const Row row : {Row{1e-7, false}, Row{1e-5, true}}) {
    SCOPED_TRACE(row.m_Height);
    VELPolyPolygon2D polygon;
    VELPolyFace2D* face = AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 1, 1),
                                                     RectanglePoints(0, 0, 1, 1.0 - row.m_Height, false)});
    ASSERT_NE(face, nullptr);
    VELRPLOutputCapture capture;
    const auto [found, point] = Tool::InnerPointOfFace(polygon, *face);
    EXPECT_EQ(found, row.m_Found);
    // The border point is handed back in both rows. Callers must look at the flag before using it,
    // because a point alone does not mean success.
    EXPECT_EQ(point, VELMathPoint2D(0, 0));  // the lexicographically smallest border point
    const std::string text = capture.GetText();
    // The message about the default point appears only when that point is accepted.
    EXPECT_EQ(text.find("Use a Default Border Point For Face") != std::string::npos, row.m_Found) << text;
    if (row.m_Found) {
      EXPECT_NE(text.find(" area of face : "), std::string::npos);
    }
  }
}

// --- Cells in a box -----------------------------------------------------------------------------

TEST(SupportZonePolygonTools, CellsInBoxKeepFacesWithAVertexInTheBox) {
  VELPolyPolygon2D polygon;
  VELPolyFace2D* touching = AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 2, 2)});      // corner (2, 2) inside
  VELPolyFace2D* covering = AddFaceWithLoops(polygon, {RectanglePoints(-10, -10, 10, 10)});  // no vertex inside
  VELPolyFace2D* onBorder = AddFaceWithLoops(polygon, {RectanglePoints(3, 3, 5, 5)});      // corner on the box
  VELPolyFace2D* far = AddFaceWithLoops(polygon, {RectanglePoints(6, 6, 7, 7)});
  ASSERT_TRUE(touching && covering && onBorder && far);
  // Only x and y matter for a 2D polygon; the z range of the box has no part in the choice.
  const VELMathBox box(VELMathPoint(1.5, 1.5, -4), VELMathPoint(3, 3, 9));
  const std::deque<VELPolyFace2D*> cells = Tool::CellsInBox(box, polygon);
  // The corner (2, 2) lies inside the box, and (3, 3) on its border counts as well. The big face
  // is left out although it covers the whole box, because none of its own vertices is there. The
  // cells come in the order in which the polygon lists its faces.
  EXPECT_EQ(cells, (std::deque<VELPolyFace2D*>{touching, onBorder}));
}

// --- Best component -----------------------------------------------------------------------------

TEST(SupportZonePolygonTools, ChooseBestAreaOfMeshesTable) {
  struct Component {
    double m_High;
    double m_Area;
  };
  struct Row {
    const char* m_Label;
    // The reference against which a component's area counts as small or large enough.
    double m_Aref;
    std::vector<Component> m_Components;  // in list order
    int m_Expected;                       // index in the list, -1 for none
  };
  // Components are visited from the highest down, whatever their order in the list. In the first
  // row, area 2 is small against 10, so area 9 at height 4 takes over, and area 20 below it is no
  // longer considered. In the fourth row, area 3 is small as well and does not replace the
  // highest.
  const Row rows[] = {
      // The highest is small; the next is large enough and replaces it; the choice is final.
      {"small first, replaced once", 10.0, {{5, 2}, {4, 9}, {3, 20}}, 1},
      {"same, listed from the bottom", 10.0, {{3, 20}, {4, 9}, {5, 2}}, 1},
      {"the highest is large enough", 10.0, {{5, 20}, {4, 9}}, 0},
      {"all small: the highest", 10.0, {{5, 2}, {4, 3}}, 0},
      {"a single component", 10.0, {{1, 0.5}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    std::vector<rpl::SharedPtr<VELIPolyMesh>> components;
    for (const Component& component : row.m_Components) {
      // Each component is one flat square, so its side is the root of the wanted area: area 9
      // gives side 3.
      components.push_back(MeshOfSquares({{0, 0, std::sqrt(component.m_Area), component.m_High}}));
    }
    VELRPLOutputCapture capture;
    const rpl::SharedPtr<VELIPolyMesh> best = Tool::ChooseBestAreaOfMeshes(components, row.m_Aref, nullptr);
    ASSERT_NE(best, nullptr);
    // The choice hands back one of the listed meshes itself, which comparing the pointers shows.
    EXPECT_EQ(best.Get(), components[row.m_Expected].Get());
    const std::string text = capture.GetText();
    EXPECT_EQ(text.rfind("<div style='border:dotted 1px black'>Choosing from ", 0), 0u) << text;
    EXPECT_NE(text.find("</div> \n"), std::string::npos);
  }
  // An empty list gives null, so callers need a check before using the result.
  EXPECT_EQ(Tool::ChooseBestAreaOfMeshes({}, 1.0, nullptr), nullptr);
}

TEST(SupportZonePolygonTools, ChooseBestAreaHonoursTheZLimit) {
  const double zLimit = 2.0;
  // Two components whose low z are 3 and 4, both above the limit.
  const auto twoAbove = MeshOfSquares({{0, 0, 1, 3}, {5, 0, 1, 4}});
  // The same two squares as above, this time as separate meshes for the function that takes a list
  // of components.
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> pieces = {MeshOfSquares({{0, 0, 1, 3}}), MeshOfSquares({{5, 0, 1, 4}})};
  VELRPLOutputCapture capture;
  // With several components and all of them starting above the limit, nothing can be chosen.
  EXPECT_EQ(Tool::ChooseBestAreaOfMeshes(pieces, 1.0, &zLimit), nullptr);
  const rpl::SharedPtr<VELIPolyMesh> input(twoAbove.Get());
  // The variant that takes a whole mesh does not pass the null on: it reports the failure and
  // hands back its input.
  EXPECT_EQ(Tool::ChooseBestArea(input, 1.0, &zLimit).Get(), input.Get());
  EXPECT_NE(capture.GetText().find("ChooseBestArea Cannot select surface"), std::string::npos);

  // One component is chosen even above the limit.
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> single = {pieces[0]};
  // The piece lies at z = 3, above the limit of 2, and is still returned because there is no
  // alternative.
  EXPECT_EQ(Tool::ChooseBestAreaOfMeshes(single, 1.0, &zLimit).Get(), pieces[0].Get());

  // With one component below the limit, that one is taken from the whole mesh.
  const rpl::SharedPtr<VELIPolyMesh> mixed(MeshOfSquares({{0, 0, 1, 3}, {5, 0, 1, 1}}).Get());
  const rpl::SharedPtr<VELIPolyMesh> chosen = Tool::ChooseBestArea(mixed, 1.0, &zLimit);
  ASSERT_NE(chosen, nullptr);
  // A new mesh holding just the chosen component, not the input with both squares.
  EXPECT_NE(chosen.Get(), mixed.Get());
  // The square at z = 3 is refused by the limit of 2, so the one at z = 1 remains although it is
  // lower.
  EXPECT_EQ(Tool::GetZRange(*chosen), std::make_pair(1.0, 1.0));
}

TEST(SupportZonePolygonTools, ChooseBestAreaOfAMeshWithoutTriangleIsTheMesh) {
  const rpl::SharedPtr<VELIPolyMesh> empty(VELPolyMeshImpl::New().Get());
  EXPECT_EQ(Tool::ChooseBestArea(empty, 1.0, nullptr).Get(), empty.Get());
  // A null mesh is accepted and gives null back.
  EXPECT_EQ(Tool::ChooseBestArea(nullptr, 1.0, nullptr), nullptr);
}

// --- Small tools --------------------------------------------------------------------------------

TEST(SupportZonePolygonTools, IsZonePairTooSmallTable) {
  struct Row {
    double m_Side;
    double m_Threshold;
    bool m_TooSmall;
  };
  // The areas are compared with the threshold: 0.0625 is below 0.1 and 0.25 above it. The last two
  // rows fix the border case, where an area equal to the threshold counts as too small.
  for (const Row row : {Row{0.25, 0.1, true}, Row{0.5, 0.1, false}, Row{0.0, 0.0, true}, Row{1.0, 1.0, true}}) {
    SCOPED_TRACE(row.m_Side);
    VELPolyPolygon2D polygon;
    // Side 0 stands for a polygon without any face, whose area is 0.
    if (row.m_Side > 0) AddFaceWithLoops(polygon, {RectanglePoints(0, 0, row.m_Side, row.m_Side)});
    VELRPLOutputCapture capture;
    EXPECT_EQ(Tool::IsZonePairTooSmall(polygon, row.m_Threshold), row.m_TooSmall);
    EXPECT_EQ(capture.GetText().find(", Area = ") != std::string::npos, row.m_TooSmall);
  }
  VELPolyPolygon2D any;
  // Comparisons with NaN are false, so a threshold that is not a number never marks a pair as too
  // small.
  EXPECT_FALSE(Tool::IsZonePairTooSmall(any, std::nan("")));
}

TEST(SupportZonePolygonTools, BodyAndMeshConversionsKeepTheGeometry) {
  const auto annulus = vel::fixtures::MeshAnnulus();
  const rpl::SharedPtr<VELPolyBody> body = Tool::MakeBodyFromMesh(*annulus);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetNbFaces(), 1);
  const rpl::SharedPtr<VELIPolyMesh> back = Tool::MakeMeshFromBody(*body);
  ASSERT_NE(back, nullptr);
  // The way through a body must not add or lose triangles or vertices, although the body holds the
  // flat annulus as one face.
  EXPECT_EQ(back->GetNbTriangles(), annulus->GetNbTriangles());
  EXPECT_EQ(back->GetNbVertices(), annulus->GetNbVertices());
  // The range covers the whole mesh, here two squares lying one above the other.
  EXPECT_EQ(Tool::GetZRange(*MeshOfSquares({{0, 0, 1, -2}, {0, 0, 1, 3}})), std::make_pair(-2.0, 3.0));
  int probe = 0;
  // How a pointer is printed depends on the standard library, so the expected text is produced by
  // a stream and not written as a constant.
  EXPECT_EQ(Tool::AddressText(&probe), [&] {
    std::ostringstream text;
    text << static_cast<const void*>(&probe);
    return text.str();
  }());
}

// --- Failing platform calls ---------------------------------------------------------------------

TEST(SupportZonePolygonTools, FailingPlatformCallsAreReportedAndLeaveInputsAlone) {
  struct Row {
    // The platform call that is made to fail.
    const char* m_Seam;
    const char* m_Line;
  };
  {
    SCOPED_TRACE("overlay: no box");
    VELPolyPolygon2D polygon;
    AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 2, 2)});
    AddFaceWithLoops(polygon, {RectanglePoints(1, 1, 3, 3)});
    for (const Row row : {Row{"Poly::ComputeBoundingBox", "[FAILUREOF:VELPolyGetBoundingBox(iInput, Box2D)]"},
                          Row{"VELPolyBooleanOper2D::Run", "[FAILUREOF:overlay2DOpe.Run(VELPolyBooleanOper2DBase::eBooleanNone)]"}}) {
      SCOPED_TRACE(row.m_Seam);
      // Created anew in each row, so that only the call named by this row fails.
      vel::testing::ScopedFailures failures(row.m_Seam, 1);
      VELRPLOutputCapture capture;
      EXPECT_EQ(Tool::ApplyVELPolyPolygonOverlay2D(polygon), eKIBHostFailure);
      EXPECT_NE(capture.GetText().find(row.m_Line), std::string::npos) << capture.GetText();
      // Both squares must still have their own four vertices: a failed overlay leaves the input,
      // not a partly built set of cells.
      EXPECT_EQ(CountFaces(polygon), 2);
      EXPECT_EQ(polygon.GetNbVertices(), 8);
    }
  }
  {
    SCOPED_TRACE("Boolean and intersection: the run fails");
    VELPolyPolygon2D a, result;
    AddFaceWithLoops(a, {RectanglePoints(0, 0, 2, 2)});
    // Two failures are needed because the Boolean and the intersection each make this call once.
    vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 2);
    VELRPLOutputCapture capture;
    EXPECT_EQ(Tool::ApplyBooleanOperation(3, a, a, result, true, VELPolyExactArithmetic::eDouble), eKIBHostFailure);
    // The intersection reports its failure through a null result, the Boolean through its error
    // code, and each prints its own message.
    EXPECT_EQ(Tool::BuildintersectionPolygon(a, a, true), nullptr);
    const std::string text = capture.GetText();
    EXPECT_NE(text.find("[FAILUREOF:polyBooleanOper2D.Run(iOperation)]"), std::string::npos);
    EXPECT_NE(text.find("VELPolyBooleanOper2D.Run failed !!!"), std::string::npos);
  }
  {
    SCOPED_TRACE("mesh loops: a loop refused");
    const auto annulus = vel::fixtures::MeshAnnulus();
    VELPolyPolygon2D polygon;
    std::int64_t loops = 0;
    // The first border loop is already refused, and the call must stop with an error instead of
    // returning a face that lacks a border.
    vel::testing::ScopedFailures failures("VELPolyPolygon2D::AddLoop", 1);
    VELRPLOutputCapture capture;
    EXPECT_EQ(Tool::BuildPolygon2DWithMeshLoops(*annulus, true, polygon, loops, false, true), eKIBHostFailure);
    EXPECT_NE(capture.GetText().find("[FAILUREOF:VELPolyPolygonTools2D::AddLoop(ioPolygon, loopV2D, NewLoop)]"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("face copy: a vertex refused");
    VELPolyPolygon2D source, target;
    VELPolyFace2D* face = AddFaceWithLoops(source, {RectanglePoints(0, 0, 2, 2)});
    // Links source vertices to their copies, so that faces added one after another can share them.
    Tool::FaceAdderVertexMap map;
    vel::testing::ScopedFailures failures("VELPolyPolygon2D::AddVertex", 1);
    VELRPLOutputCapture capture;
    // No result is checked here; the failure shows in the printed text and in the unchanged
    // target.
    Tool::FaceAdder(*face, target, map);
    EXPECT_NE(capture.GetText().find("AddVertex failed"), std::string::npos);
    EXPECT_EQ(CountFaces(target), 0);
    // The very first vertex is refused, so no entry may remain that a later face would take for a
    // copied vertex.
    EXPECT_TRUE(map.empty());
  }
}
