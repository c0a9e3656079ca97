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

namespace {

/// The box of a triangle's corners.
VELMathBox TriangleBox(const VELIPolySurface& iMesh, int iTriangle) {
  VELMathBox box;
  int v[3];
  if (FAILED(iMesh.GetTriangle(iTriangle, v))) return box;
  for (int id : v) {
    VELMathPoint p;
    iMesh.GetVertexPosition(id, p);
    box.AddInside(p);
  }
  return box;
}

}  // namespace

// A change checked on its own gives the report of the whole check: two separate unit boxes pass,
// then triangles of the first are removed and others added; the check given the change counts
// what the whole check counts, defects made by the change included, whatever they are.
TEST(MeshValidity, CheckAfterAChangeAgreesWithTheWholeCheck) {
  // iEdit removes and adds triangles, noting each removed box and added id in the change.
  using Edit = std::function<void(VELPolyMeshImpl&, VELPolyMeshValidityChange&)>;
  auto remove = [](VELPolyMeshImpl& ioMesh, VELPolyMeshValidityChange& ioChange, int iTriangle, int oCorners[3]) {
    ioMesh.GetTriangle(iTriangle, oCorners);
    ioChange.m_RemovedBox.AddInside(TriangleBox(ioMesh, iTriangle));
    ioMesh.RemoveTriangle(iTriangle, false);
  };
  auto add = [](VELPolyMeshImpl& ioMesh, VELPolyMeshValidityChange& ioChange, int a, int b, int c) {
    int id = 0;
    ASSERT_EQ(ioMesh.AddTriangle(a, b, c, id), S_OK);
    ioChange.m_AddedTriangles.push_back(id);
  };
  struct Case {
    const char* name;
    Edit edit;
    bool valid;
  };
  const Case cases[] = {
      {"a triangle made again as it was",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[3];
         remove(m, c, 1, v);
         add(m, c, v[0], v[1], v[2]);
       },
       true},
      {"a triangle made again flipped",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[3];
         remove(m, c, 1, v);
         add(m, c, v[2], v[1], v[0]);
       },
       false},
      {"a triangle removed", [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) { int v[3]; remove(m, c, 1, v); }, false},
      {"a triangle added twice",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[3];
         remove(m, c, 1, v);
         add(m, c, v[0], v[1], v[2]);
         add(m, c, v[0], v[1], v[2]);
       },
       false},
      {"a degenerate triangle added",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[3];
         m.GetTriangle(1, v);
         add(m, c, v[0], v[1], v[1]);
       },
       false},
      // The first box's triangle replaced by a fan whose apex lies inside the second box: the new
      // triangles cross triangles the change did not touch.
      {"a triangle replaced by a fan through the other box",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[3], apex = 0;
         remove(m, c, 1, v);
         m.AddVertex(VELMathPoint(3.5, 0.5, 0.5), apex);
         add(m, c, v[0], v[1], apex);
         add(m, c, v[1], v[2], apex);
         add(m, c, v[2], v[0], apex);
       },
       false},
      // A closed sheet folded flat, apart from both boxes: a shell made wholly of added triangles.
      {"a closed sheet enclosing no volume added",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[4];
         const VELMathPoint corners[4] = {{6, 0, 0}, {7, 0, 0}, {6, 1, 0}, {6.25, 0.25, 1e-9}};
         for (int k = 0; k < 4; ++k) m.AddVertex(corners[k], v[k]);
         add(m, c, v[0], v[2], v[1]);
         add(m, c, v[0], v[1], v[3]);
         add(m, c, v[1], v[2], v[3]);
         add(m, c, v[2], v[0], v[3]);
       },
       false},
      // A copy of a triangle of the second box, away from every removed triangle.
      {"a copy of an untouched triangle added",
       [&](VELPolyMeshImpl& m, VELPolyMeshValidityChange& c) {
         int v[3];
         m.GetTriangle(13, v);
         add(m, c, v[0], v[1], v[2]);
       },
       false},
  };
  for (const Case& c : cases) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox({0, 0, 0}, {1, 1, 1});
    AddBox(*mesh, {3, 0, 0}, {4, 1, 1}, false);
    ASSERT_TRUE(CheckOf(*mesh).IsValid()) << c.name;
    VELPolyMeshValidityChange change;
    c.edit(*mesh, change);
    mesh->GetTriangleIds(change.m_NearbyTriangles);  // every triangle: the check keeps those near the change
    const VELPolyMeshValidityReport whole = CheckOf(*mesh);
    VELPolyMeshValidityReport changed;
    ASSERT_EQ(VELPolyMeshValidity::Check(*mesh, changed, &change), S_OK) << c.name;
    EXPECT_EQ(changed.Describe(), whole.Describe()) << c.name;
    EXPECT_EQ(changed.IsValid(), c.valid) << c.name << ": " << changed.Describe();
  }
}

// A change naming a triangle the mesh does not hold cannot be checked: E_FAIL with a line.
TEST(MeshValidity, ChangeNamingNoTriangleFails) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshBox({0, 0, 0}, {1, 1, 1});
  VELPolyMeshValidityChange change;
  change.m_AddedTriangles = {1, 999};
  VELPolyMeshValidityReport report;
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELPolyMeshValidity::Check(*mesh, report, &change), E_FAIL);
  EXPECT_NE(capture.GetText().find("[E] "), std::string::npos);
}
