// The mesh checker's defect lists and the self-intersection operator, on named small meshes,
// and their agreement with the validity check that counts the same defects.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyMeshChecker.h"
#include "meshops/VELPolyMeshValidity.h"
#include "meshops/VELPolySelfIntersectOper.h"
#include "stream/VELRPLOutputCapture.h"

using vel::fixtures::MeshFrom;
using Bar = VELPolyMeshChecker::Bar;

namespace {

/// The expected lists; a list left out is expected empty.
struct Defects {
  // The cases fill these with designated initialisers, which C++20 requires in declaration order,
  // so reordering the members breaks the case table.
  std::vector<int> m_Unreferenced{}, m_HoleVertices{}, m_NonManifoldVertices{};
  std::vector<Bar> m_HoleBars{}, m_NonManifoldBars{}, m_DegenerateBars{};
  std::vector<int> m_Bad{}, m_Degenerate{}, m_Duplicate{};
};

struct CheckerCase {
  const char* m_Name;
  std::function<rpl::SharedPtr<VELPolyMeshImpl>()> m_Mesh;
  Defects m_Expected;
};

// Changes the mesh in place and hands back the same pointer, not a copy, so each case must pass in
// a mesh made for it alone.
rpl::SharedPtr<VELPolyMeshImpl> Edited(rpl::SharedPtr<VELPolyMeshImpl> iMesh,
                                       const std::function<void(VELPolyMeshImpl&)>& iEdit) {
  iEdit(*iMesh);
  return iMesh;
}

/// Two unit tetrahedra meeting at one vertex (1), each closed and outward.
rpl::SharedPtr<VELPolyMeshImpl> TetrahedraTouchingAtAPoint() {
  // Ids count from 1, so the origin is vertex 1. Triangles 1 to 4 use vertices 1 to 4 and
  // triangles 5 to 8 use 1, 5, 6 and 7: no bar is shared, and the two fans at vertex 1 are joined
  // by nothing but that vertex.
  return MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
                  {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {1, 6, 5}, {1, 5, 7}, {5, 6, 7}, {6, 1, 7}});
}

}  // namespace

TEST(MeshChecker, ListsEachDefectOfNamedMeshes) {
  // Added items take the next id: the tetrahedron has four vertices and four triangles, so a new
  // one of either is expected as 5. In the expected bars the smaller id stands first, and the
  // lists ascend; the vectors are compared element by element, so this order matters.
  const std::vector<CheckerCase> cases = {
      {"closed tetrahedron", [] { return vel::fixtures::MeshTetrahedron(); }, {}},
      {"open square", [] { return vel::fixtures::MeshSquare(); },
       {.m_HoleVertices = {1, 2, 3, 4}, .m_HoleBars = {{1, 2}, {1, 4}, {2, 3}, {3, 4}}}},
      {"bow-tie", [] { return vel::fixtures::MeshBowTie(); },
       {.m_HoleVertices = {1, 2, 3, 4, 5},
        .m_NonManifoldVertices = {1},
        .m_HoleBars = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {4, 5}}}},
      {"two solids touching at a point", TetrahedraTouchingAtAPoint, {.m_NonManifoldVertices = {1}}},
      {"isolated vertex", [] { return Edited(vel::fixtures::MeshTetrahedron(), [](VELPolyMeshImpl& m) { int v; m.AddVertex({5, 5, 5}, v); }); },
       {.m_Unreferenced = {5}}},
      // A flipped triangle runs its three bars as its neighbours do: all four are bad.
      {"flipped triangle", [] { return Edited(vel::fixtures::MeshTetrahedron(), [](VELPolyMeshImpl& m) { m.FlipTriangle(1); }); },
       {.m_Bad = {1, 2, 3, 4}}},
      // Edge 1-2 split at the position of vertex 1: a bar of length 0 and two collapsed triangles,
      // still closed.
      {"zero-length bar",
       [] { return Edited(vel::fixtures::MeshTetrahedron(), [](VELPolyMeshImpl& m) { int v; m.SplitEdge(1, 2, {0, 0, 0}, v); }); },
       {.m_DegenerateBars = {{1, 5}}, .m_Degenerate = {1, 2}}},
      {"repeated vertex id",
       [] { return Edited(vel::fixtures::MeshTetrahedron(), [](VELPolyMeshImpl& m) { int t; m.AddTriangle(1, 1, 2, t); }); },
       // It is also a third user of bar 1-2, hanging off both fans there.
       {.m_NonManifoldVertices = {1, 2}, .m_NonManifoldBars = {{1, 2}}, .m_Bad = {5}, .m_Degenerate = {5}}},
      {"duplicate triangle",
       [] { return Edited(vel::fixtures::MeshTetrahedron(), [](VELPolyMeshImpl& m) { int t; m.AddTriangle(1, 3, 2, t); }); },
       {.m_NonManifoldVertices = {1, 2, 3}, .m_NonManifoldBars = {{1, 2}, {1, 3}, {2, 3}}, .m_Duplicate = {5}}},
  };
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  for (const CheckerCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = c.m_Mesh();
    VELPolyMeshChecker checker(arithmetic);
    ASSERT_EQ(checker.Run(*mesh), S_OK);
    EXPECT_EQ(checker.GetUnreferencedVertices(), c.m_Expected.m_Unreferenced);
    EXPECT_EQ(checker.GetHoleVertices(), c.m_Expected.m_HoleVertices);
    EXPECT_EQ(checker.GetNonManifoldVertices(), c.m_Expected.m_NonManifoldVertices);
    EXPECT_EQ(checker.GetHoleBars(), c.m_Expected.m_HoleBars);
    EXPECT_EQ(checker.GetNonManifoldBars(), c.m_Expected.m_NonManifoldBars);
    EXPECT_EQ(checker.GetDegenerateBars(), c.m_Expected.m_DegenerateBars);
    EXPECT_EQ(checker.GetBadTriangles(), c.m_Expected.m_Bad);
    EXPECT_EQ(checker.GetDegenerateTriangles(), c.m_Expected.m_Degenerate);
    EXPECT_EQ(checker.GetDuplicateTriangles(), c.m_Expected.m_Duplicate);
    // The validity check counts what the checker lists.
    VELPolyMeshValidityReport report;
    ASSERT_EQ(VELPolyMeshValidity::Check(*mesh, report), S_OK);
    EXPECT_EQ(report.m_NbBoundaryEdges, static_cast<int>(checker.GetHoleBars().size()));
    EXPECT_EQ(report.m_NbDegenerateTriangles, static_cast<int>(checker.GetDegenerateTriangles().size()));
    // The name is turned into a std::string because == on two char pointers would compare
    // addresses. The first case is the one without defects, so renaming it or adding another sound
    // mesh means changing this line.
    EXPECT_EQ(checker.IsClean(), std::string(c.m_Name) == "closed tetrahedron");
  }
}

TEST(MeshChecker, ChecksSwitchedOffStayEmptyAndBadMeshesFail) {
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyMeshChecker checker(arithmetic);
  checker.SetChecks(VELPolyMeshChecker::eDegenerateBars);
  // With the default checks the bow-tie lists six hole bars and a non-manifold vertex, as the test
  // above shows, so empty lists here mean that those checks were skipped.
  ASSERT_EQ(checker.Run(*vel::fixtures::MeshBowTie()), S_OK);
  EXPECT_TRUE(checker.GetHoleBars().empty());
  EXPECT_TRUE(checker.GetNonManifoldVertices().empty());

  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  mesh->SetVertexPosition(1, {std::nan(""), 0, 0});
  checker.SetChecks(VELPolyMeshChecker::eAllChecks);
  VELRPLOutputCapture capture;
  EXPECT_EQ(checker.Run(*mesh), E_FAIL);
  // After a failed run IsClean is still true, so its answer says something about the mesh only
  // once Run has returned S_OK.
  EXPECT_TRUE(checker.IsClean());
  EXPECT_NE(capture.GetText().find("[E] "), std::string::npos);
}

TEST(SelfIntersectOper, ListsPairsByTriangleIdAndDegenerateTriangles) {
  {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
    VELPolySurfaceVertexPositionConstGridded positions(*mesh);
    VELPolySelfIntersectOper oper(positions);
    ASSERT_EQ(oper.Run(), S_OK);
    // Any two faces of a tetrahedron share a bar, so this also shows that contact along a shared
    // bar is no intersection.
    EXPECT_FALSE(oper.IsSelfIntersecting());
    EXPECT_TRUE(oper.GetDegenerateTriangles().empty());
  }
  {
    // A triangle piercing face 1 (z = 0) of the tetrahedron from below, and a collapsed one.
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
    int a, b, c, t;
    mesh->AddVertex({0.2, 0.2, -0.5}, a);
    mesh->AddVertex({0.3, 0.2, 0.3}, b);
    mesh->AddVertex({0.2, 0.3, 0.3}, c);
    // Triangle 5: its bars from a cross z = 0 at 0.5 / 0.8 = 0.625 of their length, at (0.2625,
    // 0.2) and (0.2, 0.2625), while b and c lie above; face 1 is the one partner expected.
    mesh->AddTriangle(a, b, c, t);
    // Triangle 6 repeats corner a, so it has no area; it is expected in the degenerate list and in
    // no pair, though its bar a-b pierces face 1 too.
    mesh->AddTriangle(a, a, b, t);
    VELPolySurfaceVertexPositionConstGridded positions(*mesh);
    VELPolySelfIntersectOper oper(positions);
    ASSERT_EQ(oper.Run(), S_OK);
    EXPECT_EQ(oper.GetIntersectingPairs(), (std::vector<VELPolySelfIntersectOper::TrianglePair>{{1, 5}}));
    EXPECT_EQ(oper.GetDegenerateTriangles(), std::vector<int>{6});
  }
}

TEST(SelfIntersectOper, AgreesWithTheValidityCountOnRandomSoups) {
  // Oracle: the validity check counts intersecting pairs on the same rules.
  const unsigned seed = 20261227;
  // The seed fixes the engine's numbers, but the standard leaves the distribution's method open,
  // so the points can differ between standard libraries; the test compares two counts and needs no
  // fixed value.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 4.0);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    std::vector<VELMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    for (int i = 0; i < 12; ++i) {
      for (int k = 0; k < 3; ++k) points.push_back({coordinate(random), coordinate(random), coordinate(random)});
      // Three fresh ids per triangle, from 1, 2, 3 for i = 0 up to 34, 35, 36 for i = 11, so no
      // two triangles are neighbours by id.
      triangles.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
    }
    rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom(points, triangles);
    VELPolySurfaceVertexPositionConstGridded positions(*mesh);
    VELPolySelfIntersectOper oper(positions);
    ASSERT_EQ(oper.Run(), S_OK);
    VELPolyMeshValidityReport report;
    ASSERT_EQ(VELPolyMeshValidity::Check(*mesh, report), S_OK);
    EXPECT_EQ(static_cast<int>(oper.GetIntersectingPairs().size()), report.m_NbIntersectingPairs);
  }
}
