// Planar sections of skins and solids: faces, holes and wires against the shapes cut, the two
// layers against the plane and the body, planes through vertices, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "BodyCheckFixtures.h"
#include "LoopFixtures.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyPlanarSectionOper.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::fixtures::AtHeight;
using vel::fixtures::BodyOf;
using vel::fixtures::Loop;
using vel::fixtures::LoopArea;
using vel::fixtures::MeshWallBetweenLoops;
using vel::fixtures::RegularLoop;
using MeshPtr = rpl::SharedPtr<VELPolyMeshImpl>;

/// A closed tube between radii r and R, from z0 to z1: outer and inner walls and two flat rings.
std::vector<MeshPtr> TubeMeshes(int iSides, double iOuter, double iInner, double iZ0, double iZ1) {
  // Each ring edge is walked in opposite directions by the two walls that share it, so that the
  // four pieces have one orientation. The outer loop at iZ1, for instance, is the second argument
  // of the outer wall and the first of the top ring. Swapping the arguments of a single call would
  // turn that piece inside out.
  const Loop outer = RegularLoop(iSides, iOuter, iZ0), inner = RegularLoop(iSides, iInner, iZ0);
  return {MeshWallBetweenLoops(outer, AtHeight(outer, iZ1)), MeshWallBetweenLoops(AtHeight(inner, iZ1), inner),
          MeshWallBetweenLoops(AtHeight(outer, iZ1), AtHeight(inner, iZ1)), MeshWallBetweenLoops(inner, outer)};
}

// The two directions are X and Y and the origin is on the z axis, so the 2D coordinates of a
// section are the x and y of its points.
VELMathPlane Horizontal(double iZ) { return VELMathPlane(VELMathPoint(0, 0, iZ), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0)); }

// One shape, one plane and what the cut must give. The body is a function, so it is built when its
// test runs and not when the cases are listed.
struct SectionCase {
  const char* m_Name;
  std::function<rpl::SharedPtr<VELPolyBody>()> m_Body;
  VELMathPlane m_Plane;
  // Holes are the loops of a face beyond its first one, summed over the faces. Wires are chains
  // that do not close and so bound no area.
  int m_Faces, m_Holes, m_Wires;
  double m_Area;
};

// The expected areas are those of the polygons that approximate the circles. The test's tolerance,
// near 1e-12, would not accept pi times the radius squared.
const double kArea32 = LoopArea(RegularLoop(32, 1.5, 0));
const double kArea24Out = LoopArea(RegularLoop(24, 3, 0)), kArea24In = LoopArea(RegularLoop(24, 2, 0));
const double kArea24Mid = LoopArea(RegularLoop(24, 1.5, 0)), kArea24Core = LoopArea(RegularLoop(24, 0.5, 0));

// Expected values follow from the shapes. The plane x = 0.5 cuts the 1 x 2 x 3 box in a rectangle
// of 2 by 3, hence 6.0.
std::vector<SectionCase> Cases() {
  // The lambdas below capture the ring by value, because they are called after this function has
  // returned.
  const Loop ring = RegularLoop(32, 1.5, 0.0);
  return {
      {"cylinder_skin", [=] { return BodyOf(*MeshWallBetweenLoops(ring, AtHeight(ring, 2.0))); }, Horizontal(0.7), 1, 0, 0,
       kArea32},
      {"tube", [] { return BodyOf(TubeMeshes(24, 3, 2, 0, 1)); }, Horizontal(0.3), 1, 1, 0, kArea24Out - kArea24In},
      {"tube_in_tube",
       [] {
         // The core's outer radius 1.5 is smaller than the outer tube's inner radius 2, so the
         // sections do not touch: two separate rings, each a face with one hole. The core runs
         // from -1 to 2, so the plane at 0.5 crosses both tubes.
         std::vector<MeshPtr> meshes = TubeMeshes(24, 3, 2, 0, 1), core = TubeMeshes(24, 1.5, 0.5, -1, 2);
         meshes.insert(meshes.end(), core.begin(), core.end());
         return BodyOf(meshes);
       },
       Horizontal(0.5), 2, 2, 0, kArea24Out - kArea24In + kArea24Mid - kArea24Core},
      {"box_vertical_plane", [] { return BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 2, 3})); },
       VELMathPlane(VELMathPoint(0.5, 0, 0), VELMathVector(0, 1, 0), VELMathVector(0, 0, 1)), 1, 0, 0, 6.0},
      {"open_strip",
       [] {
         // An upright rectangle of two triangles with a free border. The cut at mid-height is a
         // segment from x = 0 to x = 2 that cannot close, so it comes out as one wire and no face.
         return BodyOf(*vel::fixtures::MeshFrom({{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}}, {{1, 2, 3}, {1, 3, 4}}));
       },
       Horizontal(0.5), 0, 0, 1, 0.0},
      {"plane_through_a_vertex_ring",
       [=] {
         // The two walls share the ring at z = 2, exactly where the plane lies, so both of them
         // offer the same edges to the section. The outline must be found once: one face, no
         // doubled loop and no stray wire.
         return BodyOf(std::vector<MeshPtr>{MeshWallBetweenLoops(ring, AtHeight(ring, 2.0)),
                                            MeshWallBetweenLoops(AtHeight(ring, 2.0), AtHeight(ring, 4.0))});
       },
       Horizontal(2.0), 1, 0, 0, kArea32},
  };
}

class PlanarSection : public testing::TestWithParam<SectionCase> {};

TEST_P(PlanarSection, FacesHolesAndWiresOfTheShape) {
  const SectionCase& c = GetParam();
  rpl::SharedPtr<VELPolyBody> body = c.m_Body();
  VELPolyBodyPlanarSectionOper oper(*body);
  std::unique_ptr<VELPolyPolygon2D> polygon;
  std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl> positions;
  std::unique_ptr<VELPolyPolygonBarSurfaceLayer> bars;
  // This and the next check are fatal because the rest of the test dereferences all three results.
  ASSERT_EQ(oper.Run(c.m_Plane, polygon, positions, bars), S_OK);
  ASSERT_TRUE(polygon && positions && bars);
  EXPECT_EQ(polygon->GetOrientation(), VELPolyPolygon2D::eCounterClockwise);
  EXPECT_EQ(polygon->GetNbFaces(), c.m_Faces);
  EXPECT_EQ(polygon->GetNbWires(), c.m_Wires);
  int holes = 0;
  VELPolyFaceIter2D faces(*polygon, 0);
  // The first loop of a face is its outline, so a face with two loops adds one hole. For the tube
  // in a tube this gives (2 - 1) + (2 - 1) = 2.
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) holes += face->GetNbLoops() - 1;
  EXPECT_EQ(holes, c.m_Holes);
  // The tolerance is relative for areas above 1 and absolute below, for example 6e-12 for the box.
  // Without the lower bound of 1 the open strip, whose area is 0, would have no tolerance at all.
  EXPECT_NEAR(Poly::GetArea(*polygon), c.m_Area, 1e-12 * std::max(1.0, c.m_Area));

  // Every vertex carries its 3D point, on the plane and at its 2D parameters.
  VELPolyVertexIter2D vertices(*polygon);
  for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
    VELMathPoint point;
    ASSERT_EQ(positions->Get3DPosition(vertex, point), S_OK);
    EXPECT_NEAR(c.m_Plane.GetSignedDistance(point), 0.0, 1e-12);
    const VELMathPoint back = c.m_Plane.EvalPoint(vertex->GetPosition().x, vertex->GetPosition().y);
    // This is a squared distance, so 1e-24 stands for the same 1e-12 as above.
    EXPECT_NEAR(back.SquareDistanceTo(point), 0.0, 1e-24);
  }
  // Every bar comes from a triangle that reaches the plane from both sides (or lies on it).
  VELPolyBarIter2D barIter(*polygon);
  int nbBars = 0;
  // The bars are counted along the way, for the comparison with the layer's own count after the
  // loop.
  for (VELPolyBar2D* bar = barIter.Current(); bar; bar = barIter.Next(), ++nbBars) {
    VELPolyPolygonBarSurfaceLayer::Origin origin;
    ASSERT_EQ(bars->GetOrigin(bar, origin), S_OK);
    ASSERT_GE(origin.m_Face, 0);
    ASSERT_LT(origin.m_Face, body->GetNbFaces());
    const VELIPolySurface& mesh = *body->GetFace(origin.m_Face)->GetSurface();
    std::array<int, 3> corners{};
    ASSERT_EQ(mesh.GetTriangle(origin.m_Triangle, corners), S_OK);
    // Starting from the infinities lets the first corner set both bounds.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int id : corners) {
      VELMathPoint p;
      mesh.GetVertexPosition(id, p);
      low = std::min(low, c.m_Plane.GetSignedDistance(p));
      high = std::max(high, c.m_Plane.GetSignedDistance(p));
    }
    // Together the two checks say that the range of signed distances contains 0. A wall from z = 0
    // to z = 2 cut at z = 2 has the range [-2, 0] and passes, since touching the plane is enough.
    EXPECT_LE(low, 1e-12) << c.m_Name;
    EXPECT_GE(high, -1e-12) << c.m_Name;
  }
  // Each bar has had its origin read above, so equal counts mean that the layer holds no entry for
  // a bar absent from the polygon.
  EXPECT_EQ(bars->GetNbOrigins(), nbBars);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, PlanarSection, testing::ValuesIn(Cases()),
                         [](const auto& iInfo) { return std::string(iInfo.param.m_Name); });

// The skin spans z = 0 to 2 and is lifted by 10, so it must be cut as if it spanned 10 to 12.
TEST(PlanarSectionTransformation, MovesTheBodyBeforeTheCut) {
  const Loop ring = RegularLoop(32, 1.5, 0.0);
  rpl::SharedPtr<VELPolyBody> skin = BodyOf(*MeshWallBetweenLoops(ring, AtHeight(ring, 2.0)));
  VELMathTransformation lift;
  lift.SetVector(VELMathVector(0, 0, 10));
  VELPolyBodyPlanarSectionOper oper(*skin, nullptr, &lift);
  std::unique_ptr<VELPolyPolygon2D> polygon;
  std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl> positions;
  std::unique_ptr<VELPolyPolygonBarSurfaceLayer> bars;
  // The plane z = 1 would cut the skin where it was built, but misses the lifted one. An empty
  // section is S_FALSE with null results, which callers can tell from an error.
  EXPECT_EQ(oper.Run(Horizontal(1.0), polygon, positions, bars), S_FALSE);
  EXPECT_FALSE(polygon || positions || bars);
  ASSERT_EQ(oper.Run(Horizontal(11.0), polygon, positions, bars), S_OK);
  EXPECT_NEAR(Poly::GetArea(*polygon), kArea32, 1e-12);
}

TEST(PlanarSectionFailures, CodesWithOneLine) {
  rpl::SharedPtr<VELPolyBody> box = BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1}));
  rpl::SharedPtr<VELPolyBody> fin = BodyOf(*vel::fixtures::MeshFin());
  struct Case {
    const char* m_Name;
    const VELPolyBody* m_Body;
    VELMathPlane m_Plane;
    // Null when the input itself is at fault. Otherwise it names the place where a failure is
    // injected into a valid cut.
    const char* m_Seam;
    HRESULT m_Code;
  } cases[] = {
      {"parallel directions", box.Get(), VELMathPlane(VELMathPoint(0, 0, 0.5), VELMathVector(1, 0, 0), VELMathVector(2, 0, 0)),
       nullptr, E_INVALIDARG},
      {"non-manifold edge across the plane", fin.Get(),
       VELMathPlane(VELMathPoint(0.5, 0, 0), VELMathVector(0, 1, 0), VELMathVector(0, 0, 1)), nullptr, E_FAIL},
      {"the seam", box.Get(), Horizontal(0.5), "VELPolyBodyPlanarSectionOper::Run", E_FAIL},
  };
  for (const Case& c : cases) {
    // A case without a seam asks for zero failures, so its error code can come only from the
    // input.
    vel::testing::ScopedFailures failures(c.m_Seam ? c.m_Seam : "none", c.m_Seam ? 1 : 0);
    VELRPLOutputCapture capture;
    VELPolyBodyPlanarSectionOper oper(*c.m_Body);
    std::unique_ptr<VELPolyPolygon2D> polygon;
    std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl> positions;
    std::unique_ptr<VELPolyPolygonBarSurfaceLayer> bars;
    EXPECT_EQ(oper.Run(c.m_Plane, polygon, positions, bars), c.m_Code) << c.m_Name;
    EXPECT_FALSE(polygon || positions || bars) << c.m_Name;
    // The capture is created anew for each case, so the count covers that case alone.
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1) << c.m_Name << capture.GetText();
  }
}

}  // namespace
