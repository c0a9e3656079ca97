// The body splitter (a flat plate cut by bands) and the projection of meshes onto z = 0.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "BodyCheckFixtures.h"
#include "SpatialMeshopsFixtures.h"
#include "meshops/VELPolyBodySplitter.h"
#include "meshops/VELPolyBodyToPolygon2DConverter.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using namespace vel::meshopstests;

std::set<std::pair<double, double>> BorderPointsOn(const VELIPolySurface& iMesh,
                                                   const std::function<bool(const VELMathPoint&)>& iOnBand) {
  std::set<std::pair<double, double>> points;
  std::vector<int> ids;
  iMesh.GetVertexIds(ids);
  for (int v : ids) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    if (iOnBand(p)) points.insert({p.x, p.y});
  }
  return points;
}

struct SplitCase {
  const char* m_Name;
  std::vector<VELMathPoint2D> m_Band;
  bool m_Closed;
  std::vector<double> m_Areas;  ///< of the result faces, in order
  std::function<bool(const VELMathPoint&)> m_OnBand;
};

TEST(BodySplitter, AFlatPlateSplitByABand) {
  const SplitCase cases[] = {
      {"straight band across", {{1.5, -1}, {1.5, 5}}, false, {6.0, 10.0}, [](const VELMathPoint& p) { return p.x == 1.5; }},
      {"closed band around a square", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, true, {12.0, 4.0},
       [](const VELMathPoint& p) {
         return ((p.x == 1 || p.x == 3) && p.y >= 1 && p.y <= 3) || ((p.y == 1 || p.y == 3) && p.x >= 1 && p.x <= 3);
       }},
      {"band that misses the plate", {{9, -1}, {9, 5}}, false, {16.0}, [](const VELMathPoint&) { return false; }},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> plate = vel::fixtures::MeshGrid(4);
    rpl::SharedPtr<VELPolyMeshImpl> band = MeshBand(c.m_Band, c.m_Closed);
    const int bandTriangles = band->GetNbTriangles();
    rpl::SharedPtr<VELPolyBody> body = BodyOf(*plate), cutter = BodyOf(*band);
    VELPolyBodyOverlayOptions options;
    VELPolyBodySplitter splitter(options);
    ASSERT_EQ(splitter.AddOperand(body.Get()), S_OK);
    ASSERT_EQ(splitter.AddOperand(cutter.Get()), S_OK);
    ASSERT_EQ(splitter.Run(), 0);
    rpl::SharedPtr<VELPolyBody> result = splitter.GetResult(nullptr, 1, 0);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetNbFaces(), static_cast<int>(c.m_Areas.size()));
    for (int f = 0; f < result->GetNbFaces(); ++f)
      EXPECT_NEAR(MeshArea(*result->GetFace(f)->GetMesh()), c.m_Areas[f], 1e-9);
    EXPECT_EQ(band->GetNbTriangles(), bandTriangles);  // the cutter is left unchanged
    if (result->GetNbFaces() == 2) {
      // The two pieces meet along the band's outline: the same points on both sides, and at
      // least the band's corners inside the plate.
      const auto a = BorderPointsOn(*result->GetFace(0)->GetMesh(), c.m_OnBand);
      const auto b = BorderPointsOn(*result->GetFace(1)->GetMesh(), c.m_OnBand);
      EXPECT_EQ(a, b);
      EXPECT_GE(a.size(), 2u);
    }
  }
}

TEST(BodySplitter, AnEmptyBodyOrAnEmptyCutterIsNotAFailure) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = vel::fixtures::MeshGrid(2);
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*plate), nothing = VELPolyBody::NewNative(false);
  VELPolyBodyOverlayOptions options;
  VELPolyBodySplitter emptyBody(options);
  emptyBody.AddOperand(nothing.Get());
  emptyBody.AddOperand(body.Get());
  ASSERT_EQ(emptyBody.Run(), 0);
  EXPECT_EQ(emptyBody.GetResult()->GetNbFaces(), 0);
  VELPolyBodySplitter emptyCutter(options);
  emptyCutter.AddOperand(body.Get());
  emptyCutter.AddOperand(nothing.Get());
  ASSERT_EQ(emptyCutter.Run(), 0);
  ASSERT_EQ(emptyCutter.GetResult()->GetNbFaces(), 1);
  EXPECT_NEAR(MeshArea(*emptyCutter.GetResult()->GetFace(0)->GetMesh()), 4.0, 1e-12);
}

// The pieces once came in the order of their first triangle in the cut mesh, which follows how
// the geometry library met the operands' triangles: the same plate listed otherwise gave its
// pieces and their triangles in another order. The cut points lie on the grid, so that they
// round alike whichever way an edge is read.
TEST(BodySplitter, ThePiecesDoNotDependOnHowTheBodysTrianglesAreListed) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = vel::fixtures::MeshGrid(6);
  rpl::SharedPtr<VELPolyBody> cutter = vel::fixtures::BodyOf(
      {MeshBand({{1.5, -1}, {1.5, 7}}, false), MeshBand({{3, 2}, {5, 2}, {5, 4.5}, {3, 4.5}}, true)});
  std::vector<std::vector<vel::fixtures::MeshSnapshot>> results;
  for (const rpl::SharedPtr<VELPolyMeshImpl>& mesh : {plate, vel::fixtures::Reversed(*plate)}) {
    rpl::SharedPtr<VELPolyBody> body = BodyOf(*mesh);
    VELPolyBodyOverlayOptions options;
    VELPolyBodySplitter splitter(options);
    splitter.AddOperand(body.Get());
    splitter.AddOperand(cutter.Get());
    ASSERT_EQ(splitter.Run(), 0);
    rpl::SharedPtr<VELPolyBody> result = splitter.GetResult();
    ASSERT_TRUE(result);
    results.emplace_back();
    for (int f = 0; f < result->GetNbFaces(); ++f) results.back().push_back(vel::fixtures::Snapshot(*result->GetFace(f)->GetSurface()));
  }
  ASSERT_EQ(results[0].size(), 3u);
  EXPECT_TRUE(results[0] == results[1]);
}

TEST(BodySplitter, FailuresReturnNonZero) {
  rpl::SharedPtr<VELPolyMeshImpl> plate = vel::fixtures::MeshGrid(2);
  rpl::SharedPtr<VELPolyMeshImpl> band = MeshBand({{1.0, -1}, {1.0, 3}}, false);
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*plate), cutter = BodyOf(*band);
  VELPolyBodyOverlayOptions options;
  VELRPLOutputCapture capture;
  {
    VELPolyBodySplitter splitter(options);
    splitter.AddOperand(body.Get());
    EXPECT_EQ(splitter.Run(), eKIBNullObject);  // no cutter
    EXPECT_FALSE(splitter.GetResult());
    EXPECT_EQ(splitter.AddOperand(nullptr), E_POINTER);
  }
  {
    VELPolyBodySplitter splitter(options);
    splitter.AddOperand(body.Get());
    splitter.AddOperand(cutter.Get());
    EXPECT_EQ(splitter.AddOperand(cutter.Get()), E_FAIL);
    vel::testing::ScopedFailures failures("VELPolyBodySplitter::Run", 1);
    EXPECT_NE(splitter.Run(), 0);
    EXPECT_FALSE(splitter.GetResult());
    EXPECT_EQ(splitter.Run(), 0);  // the seam spent, the same splitter succeeds
    EXPECT_EQ(splitter.GetResult()->GetNbFaces(), 2);
  }
  {
    // Three triangles on one edge: not a manifold mesh.
    rpl::SharedPtr<VELPolyMeshImpl> fin = vel::fixtures::MeshFrom(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
    rpl::SharedPtr<VELPolyBody> finBody = BodyOf(*fin);
    VELPolyBodySplitter splitter(options);
    splitter.AddOperand(finBody.Get());
    splitter.AddOperand(cutter.Get());
    EXPECT_EQ(splitter.Run(), eKIBInvalidInput);
  }
  const std::string text = capture.GetText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// The corefinement assumes operands free of self-intersection: a cutter of two crossing bands
// tripped its assertion in a debug build and gave an undefined cut in a release one.
struct SelfIntersectingCase {
  const char* m_Name;
  std::function<rpl::SharedPtr<VELPolyBody>()> m_Body;
  std::function<rpl::SharedPtr<VELPolyBody>()> m_Cutter;
  const char* m_Operand;  ///< as the error line names it
};

TEST(BodySplitter, ASelfIntersectingCutterOrBodyIsRefusedWithOneLine) {
  const auto plate = [] { return BodyOf(*vel::fixtures::MeshGrid(4)); };
  const auto band = [] { return BodyOf(*MeshBand({{1.5, -1}, {1.5, 5}}, false)); };
  const SelfIntersectingCase cases[] = {
      {"two crossing bands as two faces", plate,
       [] { return vel::fixtures::BodyOf({MeshBand({{1, -1}, {1, 5}}, false), MeshBand({{-1, 2}, {5, 2}}, false)}); },
       "the cutter"},
      {"two crossing bands in one mesh", plate,
       [] {
         return BodyOf(*vel::fixtures::MeshFrom({{1, -1, -1}, {1, -1, 1}, {1, 5, -1}, {1, 5, 1},
                                                 {-1, 2, -1}, {-1, 2, 1}, {5, 2, -1}, {5, 2, 1}},
                                                {{1, 3, 2}, {2, 3, 4}, {5, 7, 6}, {6, 7, 8}}));
       },
       "the cutter"},
      {"band folded back onto itself", plate, [] { return BodyOf(*MeshBand({{1, -1}, {1, 5}, {1, 2}}, false)); },
       "the cutter"},
      {"a corner of the cutter inside another of its triangles", plate,
       [] {
         return BodyOf(*vel::fixtures::MeshFrom(
             {{-1, 2, -1}, {-1, 2, 1}, {5, 2, -1}, {5, 2, 1}, {1, 2, 0}, {1, 3, 0.5}, {2, 3, -0.5}},
             {{1, 3, 2}, {2, 3, 4}, {5, 6, 7}}));
       },
       "the cutter"},
      {"a body face crossed by its own triangle",
       [] {
         rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(4);
         int a = 0, b = 0, c = 0, id = 0;
         mesh->AddVertex({2.5, 0.5, -1}, a);
         mesh->AddVertex({2.5, 3.5, -1}, b);
         mesh->AddVertex({2.5, 2, 1}, c);
         mesh->AddTriangle(a, b, c, id);
         return BodyOf(*mesh);
       },
       band, "the body"},
  };
  for (const SelfIntersectingCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyBody> body = c.m_Body(), cutter = c.m_Cutter();
    VELPolyBodyOverlayOptions options;
    VELPolyBodySplitter splitter(options);
    ASSERT_EQ(splitter.AddOperand(body.Get()), S_OK);
    ASSERT_EQ(splitter.AddOperand(cutter.Get()), S_OK);
    VELRPLOutputCapture capture;
    EXPECT_EQ(splitter.Run(), eKIBInvalidInput);
    EXPECT_FALSE(splitter.GetResult());
    const std::string text = capture.GetText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(std::string(c.m_Operand) + " intersects itself"), std::string::npos) << text;
  }
}

// Two cutter faces that meet along an edge at the same coordinates, on distinct vertices, went to
// the corefinement as two overlapping edges and tripped its assertion in a debug build. The
// cutter is welded: the bands are joined along that edge, are not refused, and cut the plate
// along their L.
TEST(BodySplitter, CutterFacesMeetingAlongAnEdgeAreWeldedBeforeTheCut) {
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*vel::fixtures::MeshGrid(4));
  rpl::SharedPtr<VELPolyBody> cutter =
      vel::fixtures::BodyOf({MeshBand({{1, -1}, {1, 2}}, false), MeshBand({{1, 2}, {5, 2}}, false)});
  VELPolyBodyOverlayOptions options;
  VELPolyBodySplitter splitter(options);
  splitter.AddOperand(body.Get());
  splitter.AddOperand(cutter.Get());
  VELRPLOutputCapture capture;
  ASSERT_EQ(splitter.Run(), 0) << capture.GetText();
  EXPECT_EQ(capture.GetText(), "");
  rpl::SharedPtr<VELPolyBody> result = splitter.GetResult();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->GetNbFaces(), 2);
  std::multiset<double> areas;
  for (int f = 0; f < 2; ++f) areas.insert(std::round(MeshArea(*result->GetFace(f)->GetMesh()) * 1e9) / 1e9);
  EXPECT_EQ(areas, (std::multiset<double>{6.0, 10.0}));
}

TEST(Polygon2DConverter, AnLShapedMeshWithAHoleGivesOneFaceWithOneHole) {
  // 5 x 5 unit cells without the 2 x 2 corner at the top right (the L) and without cell (1, 1)
  // (the hole), at heights z = 0.1 x + 0.2 y.
  auto height = [](double x, double y) { return 0.1 * x + 0.2 * y; };
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      MeshCells(5, [](int c, int r) { return !(c >= 3 && r >= 3) && !(c == 1 && r == 1); }, height);
  // A vertical triangle standing on the L covers nothing.
  int a = 0, b = 0, d = 0, id = 0;
  mesh->AddVertex({0.5, 0.5, 5}, a);
  mesh->AddVertex({2.5, 0.5, 5}, b);
  mesh->AddVertex({1.5, 0.5, 7}, d);
  mesh->AddTriangle(a, b, d, id);
  VELPolyPolygon2D polygon;
  VELPolyPolygonVertex3DPositionLayerImpl layer;
  VELPolyBodyToPolygon2DConverter converter;
  converter.Set3DLayerMode(false);
  ASSERT_EQ(converter.SetPlane({0, 0, 0}, {0, 0, 1}), S_OK);
  ASSERT_EQ(converter.Run(*mesh, polygon, &layer), S_OK);
  EXPECT_EQ(polygon.GetNbFaces(1), 1);
  VELPolyFaceIter2D faces(polygon, 1);
  VELPolyFace2D* face = faces.Current();
  ASSERT_TRUE(face);
  EXPECT_EQ(face->GetNbLoops(), 2);
  EXPECT_NEAR(Poly::GetArea(face), 25.0 - 4.0 - 1.0, 1e-12);
  int withPoint = 0;
  VELPolyVertexIter2D vertices(polygon);
  for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) {
    VELMathPoint p;
    ASSERT_EQ(layer.Get3DPosition(v, p), S_OK) << "every vertex of this union is a mesh vertex";
    EXPECT_EQ(p.x, Poly::Position(v).x);
    EXPECT_EQ(p.y, Poly::Position(v).y);
    EXPECT_DOUBLE_EQ(p.z, height(p.x, p.y));
    ++withPoint;
  }
  EXPECT_EQ(withPoint, polygon.GetNbVertices());
  EXPECT_GE(withPoint, 6 + 4);  // the L's corners and the hole's
}

TEST(Polygon2DConverter, CrossingsHaveNoPointAndFailuresLeaveNothing) {
  // Two overlapping squares at different heights: their outlines cross at two new vertices.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}},
      {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}});
  VELPolyPolygon2D polygon;
  VELPolyPolygonVertex3DPositionLayerImpl layer;
  VELPolyBodyToPolygon2DConverter converter;
  ASSERT_EQ(converter.Run(*mesh, polygon, &layer), S_OK);
  EXPECT_NEAR(Poly::GetArea(polygon), 7.0, 1e-12);
  EXPECT_EQ(polygon.GetNbVertices(), 8);
  EXPECT_EQ(layer.GetNbPositions(), 6);
  VELRPLOutputCapture capture;
  {
    vel::testing::ScopedFailures failures("VELPolyBodyToPolygon2DConverter::Run", 1);
    EXPECT_EQ(converter.Run(*mesh, polygon, &layer), E_FAIL);
    EXPECT_TRUE(polygon.IsEmpty());
    EXPECT_EQ(layer.GetNbPositions(), 0);
  }
  EXPECT_EQ(converter.SetPlane({0, 0, 0}, {1, 0, 0}), E_INVALIDARG);
  const std::string text = capture.GetText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  // In 3D layer mode the crossings (1, 2) and (2, 1) get the point of the higher square's edge.
  converter.Set3DLayerMode(true);
  ASSERT_EQ(converter.Run(*mesh, polygon, &layer), S_OK);
  EXPECT_EQ(layer.GetNbPositions(), 8);
  VELPolyVertexIter2D vertices(polygon);
  int crossings = 0;
  for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) {
    VELMathPoint p;
    ASSERT_EQ(layer.Get3DPosition(v, p), S_OK);
    if ((p.x == 1 && p.y == 2) || (p.x == 2 && p.y == 1)) {
      EXPECT_EQ(p.z, 1.0);
      ++crossings;
    }
  }
  EXPECT_EQ(crossings, 2);
  converter.Set3DLayerMode(false);
  rpl::SharedPtr<VELPolyMeshImpl> empty = VELPolyMeshImpl::New();
  EXPECT_EQ(converter.Run(*empty, polygon, &layer), S_OK);
  EXPECT_TRUE(polygon.IsEmpty());
}

}  // namespace
