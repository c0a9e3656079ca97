#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using vel::distancetests::AddBox;
using vel::distancetests::MeshBox;
using vel::fixtures::MeshFrom;

namespace {

VELPolyMeshValidityReport CheckOf(const VELIPolySurface& iMesh) {
  VELPolyMeshValidityReport report;
  EXPECT_EQ(VELPolyMeshValidity::Check(iMesh, report), S_OK);
  return report;
}

// A unit cube (outward) with one change made to it.
rpl::SharedPtr<VELPolyMeshImpl> CubeWith(const std::function<void(VELPolyMeshImpl&)>& iChange) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox({0, 0, 0}, {1, 1, 1});
  iChange(*mesh);
  return mesh;
}

}  // namespace

// Each defect is counted under its own heading and nowhere else; the sound meshes count none.
TEST(MeshValidity, EachDefectIsCountedUnderItsOwnHeading) {
  struct Case {
    const char* name;
    rpl::SharedPtr<VELPolyMeshImpl> mesh;
    int boundary, overused, misoriented, degenerate, intersecting;
  };
  const Case cases[] = {
      {"cube", MeshBox({0, 0, 0}, {1, 1, 1}), 0, 0, 0, 0, 0},
      {"tetrahedron", vel::fixtures::MeshTetrahedron(), 0, 0, 0, 0, 0},
      {"empty", VELPolyMeshImpl::New(), 0, 0, 0, 0, 0},
      // Two tetrahedra sharing a corner vertex only (same id): a body touching another at a point.
      {"tetrahedra touching at a shared vertex",
       MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
                {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}, {1, 5, 6}, {1, 7, 5}, {1, 6, 7}, {5, 7, 6}}),
       0, 0, 0, 0, 0},
      // Two tetrahedra sharing an edge (ids 1, 2): four triangles on it, two each way.
      {"tetrahedra touching along a shared edge",
       MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}},
                {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}, {1, 2, 5}, {1, 6, 2}, {1, 5, 6}, {2, 6, 5}}),
       0, 0, 0, 0, 0},
      {"one triangle missing", CubeWith([](VELPolyMeshImpl& m) { m.RemoveTriangle(1, false); }), 3, 0, 0, 0, 0},
      {"one triangle flipped", CubeWith([](VELPolyMeshImpl& m) { m.FlipTriangle(1); }), 0, 0, 3, 0, 0},
      {"one triangle twice",
       CubeWith([](VELPolyMeshImpl& m) {
         int v[3], id = 0;
         m.GetTriangle(1, v);
         m.AddTriangle(v[2], v[1], v[0], id);
       }),
       0, 3, 0, 0, 1},
      {"two overlapping cubes",
       CubeWith([](VELPolyMeshImpl& m) { AddBox(m, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, false); }), 0, 0, 0, 0, 9},
  };
  for (const Case& c : cases) {
    const VELPolyMeshValidityReport report = CheckOf(*c.mesh);
    EXPECT_EQ(report.m_NbBoundaryEdges, c.boundary) << c.name;
    EXPECT_EQ(report.m_NbOverusedEdges, c.overused) << c.name;
    EXPECT_EQ(report.m_NbMisorientedEdges, c.misoriented) << c.name;
    EXPECT_EQ(report.m_NbDegenerateTriangles, c.degenerate) << c.name;
    if (c.intersecting == 0) EXPECT_EQ(report.m_NbIntersectingPairs, 0) << c.name;
    else EXPECT_GE(report.m_NbIntersectingPairs, 1) << c.name;
    EXPECT_EQ(report.IsValid(), c.boundary + c.overused + c.misoriented + c.degenerate + c.intersecting == 0) << c.name;
    EXPECT_EQ(report.m_NbTriangles, c.mesh->GetNbTriangles()) << c.name;
  }
}

// Closedness by edge count alone misses faces that cross: a cube with one corner pushed through
// the opposite face stays closed and oriented, yet intersects itself.
TEST(MeshValidity, ClosedButSelfIntersectingIsInvalid) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox({0, 0, 0}, {1, 1, 1});
  int corner = 0;
  for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
    VELMathPoint p;
    mesh->GetVertexPosition(v, p);
    if (p.x == 1 && p.y == 1 && p.z == 1) corner = v;
  }
  ASSERT_NE(corner, 0);
  ASSERT_EQ(mesh->SetVertexPosition(corner, VELMathPoint(0.5, 0.5, -0.5)), S_OK);
  const VELPolyMeshValidityReport report = CheckOf(*mesh);
  EXPECT_EQ(report.m_NbBoundaryEdges + report.m_NbMisorientedEdges + report.m_NbOverusedEdges, 0);
  EXPECT_GT(report.m_NbIntersectingPairs, 0);
  EXPECT_FALSE(report.IsValid());
}

// Two closed boxes glued on a doubled face, each with vertices of its own: every edge is used
// twice, but the doubled face's triangles lie on one another.
TEST(MeshValidity, BoxesGluedOnADoubledFaceIntersect) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox({0, 0, 0}, {1, 1, 1});
  AddBox(*mesh, {1, 0, 0}, {2, 1, 1}, false);  // shares the face x = 1, with vertices of its own
  const VELPolyMeshValidityReport report = CheckOf(*mesh);
  EXPECT_EQ(report.m_NbBoundaryEdges, 0);
  EXPECT_GT(report.m_NbIntersectingPairs, 0);
}

// Degenerate triangles: a repeated id, and three distinct collinear positions (a sliver of zero
// area in a fan); both are counted, exactly, however thin a proper triangle is.
TEST(MeshValidity, DegenerateTrianglesAreCountedExactly) {
  struct Case {
    const char* name;
    VELMathPoint apex;
    int degenerate;
  };
  const Case cases[] = {
      {"collinear apex", {0.5, 0.0, 0.0}, 1},
      {"apex 1e-300 off the line", {0.5, 1e-300, 0.0}, 0},
  };
  for (const Case& c : cases) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom({{0, 0, 0}, {1, 0, 0}, c.apex}, {{1, 2, 3}});
    EXPECT_EQ(CheckOf(*mesh).m_NbDegenerateTriangles, c.degenerate) << c.name;
  }
  rpl::SharedPtr<VELPolyMeshImpl> repeated = MeshFrom({{0, 0, 0}, {1, 0, 0}}, {{1, 2, 2}});
  EXPECT_EQ(CheckOf(*repeated).m_NbDegenerateTriangles, 1);
}

// Coplanar neighbours folded onto each other across their shared edge overlap; unfolded they
// do not.
TEST(MeshValidity, CoplanarNeighboursOverlapOnlyWhenFolded) {
  struct Case {
    const char* name;
    VELMathPoint fourth;
    bool intersect;
  };
  const Case cases[] = {
      {"unfolded", {0.5, -1.0, 0.0}, false},
      {"folded onto the first", {0.3, 0.5, 0.0}, true},
      {"lifted out of the plane", {0.3, 0.5, 0.1}, false},
  };
  for (const Case& c : cases) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, c.fourth}, {{1, 2, 3}, {2, 1, 4}});
    EXPECT_EQ(CheckOf(*mesh).m_NbIntersectingPairs > 0, c.intersect) << c.name;
  }
}

TEST(MeshValidity, FailureSeamFailsWithALine) {
  vel::testing::ScopedFailures failures("VELPolyMeshValidity::Check", 1);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox({0, 0, 0}, {1, 1, 1});
  VELPolyMeshValidityReport report;
  report.m_NbBoundaryEdges = 7;
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELPolyMeshValidity::Check(*mesh, report), E_FAIL);
  EXPECT_EQ(report.m_NbBoundaryEdges, 0);
  EXPECT_NE(capture.GetText().find("[E] "), std::string::npos);
  EXPECT_EQ(VELPolyMeshValidity::Check(*mesh, report), S_OK);
}

TEST(MeshValidity, DescribeNamesEveryCount) {
  VELPolyMeshValidityReport report;
  report.m_NbTriangles = 12;
  report.m_NbBoundaryEdges = 3;
  report.m_NbIntersectingPairs = 2;
  EXPECT_EQ(report.Describe(),
            "3 boundary edges, 0 edges used more than twice, 0 edges used twice in one direction, 0 degenerate "
            "triangles, 2 pairs of intersecting triangles (of 12 triangles)");
}

// A closed shell folded nearly flat (walls built around a slit narrower than the 2D grid) encloses
// no volume: it is refused, while the same shell a micrometre thick and more is a solid.
TEST(MeshValidity, ClosedShellEnclosingNoVolumeIsRefused) {
  struct Case {
    const char* name;
    double apexHeight;  ///< mm above the unit right triangle in z = 0
    int emptyShells;
  };
  const Case cases[] = {
      {"flat to a picometre", 1e-9, 1},
      {"flat to a tenth of a nanometre", 1e-7, 1},
      {"a micrometre thick", 1e-3, 0},
      {"a unit tetrahedron", 1.0, 0},
  };
  for (const Case& c : cases) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh =
        MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, c.apexHeight}}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}});
    const VELPolyMeshValidityReport report = CheckOf(*mesh);
    EXPECT_EQ(report.m_NbBoundaryEdges + report.m_NbMisorientedEdges + report.m_NbDegenerateTriangles +
                  report.m_NbIntersectingPairs,
              0)
        << c.name << ": " << report.Describe();
    EXPECT_EQ(report.m_NbEmptyShells, c.emptyShells) << c.name;
    EXPECT_EQ(report.IsValid(), c.emptyShells == 0) << c.name;
  }
}
