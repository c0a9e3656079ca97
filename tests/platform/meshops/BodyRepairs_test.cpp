// Sliver removal, healing, the join with its weld and the volumes convertor: one fixture per
// defect class and per repair, the box-from-walls solid, and the failure seams.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "BodyCheckFixtures.h"
#include "body/VELPolyBodyArea.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "body/VELPolyBodyWithVolumesConvertor.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELKIBMeshUtilities.h"
#include "meshops/VELPolyBodyCheckedEditor.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyHealingWithOverlay.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "meshops/VELPolyBodyRemoveIntersectingSlivers.h"
#include "meshops/VELPolyBodySelfIntersector.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::fixtures::BodyOf;
using Checker = VELPolyBodyGeoChecker;

// Runs the check with its default arguments and keeps only the distinct defect codes, so a body
// with ten defects of one class gives one entry. Callers that care about the status call FullCheck
// themselves.
std::vector<int> CodesOf(const VELPolyBody& iBody) {
  Checker checker;
  checker.FullCheck(iBody);
  return vel::fixtures::DistinctCodes(checker.GetDefects());
}

bool Contains(const std::vector<int>& iCodes, int iCode) {
  return std::find(iCodes.begin(), iCodes.end(), iCode) != iCodes.end();
}

// ---------------------------------------------------------------------------------------------
// Sliver removal as the support zones call it: editor, duplicate micro topology, slivers.

struct SliverCase {
  const char* m_Name;
  // A builder rather than a mesh: the table is read when the tests are registered, while the mesh
  // is made inside the running test, fresh for each case.
  std::function<rpl::SharedPtr<VELPolyMeshImpl>()> m_Build;
  HRESULT m_Expected;     // result of the sliver remover
  int m_RemovedDefect;    // a defect code the cleaned copy no longer has (0: none asked)
  // Compared only when the remover succeeds; a row that expects a failure can hold any value here.
  double m_Area;          // area of the cleaned copy: the input's without repeats and slivers
};

const std::vector<SliverCase>& SliverCases() {
  // The areas can be checked by hand: the unit box has six faces of area 1, hence 6.0. The 0.0 of
  // the piercing row is never compared, because the test returns on the failure path first.
  static const std::vector<SliverCase> cases = {
      {"Clean", [] { return vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1}); }, S_OK, 0, 6.0},
      {"FoldedSliver", vel::fixtures::MeshFoldedSliver, S_OK, Checker::eSelfIntersection, 1.0},
      {"DuplicateTriangle", vel::fixtures::MeshDuplicateTriangle, S_OK, Checker::eDuplicateTriangle, 1.0},
      {"BoxPiercingBox",
       [] {
         // The fixture is a body, while the editor takes a single mesh, so its faces are first
         // gathered into one. Two boxes that truly cross are no thin sliver to collapse, so the
         // remover is expected to give up with E_FAIL.
         rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
         VELPolyBodyToPolyMeshConverter::Run(*vel::fixtures::BodyBoxPiercingBox(), *mesh);
         return mesh;
       },
       E_FAIL, 0, 0.0},
  };
  return cases;
}

// Shares its name with the plain TEST below without mixing with it: the parameterised cases are
// registered under the prefix of their instantiation, as Table/SliverRemoval.
class SliverRemoval : public ::testing::TestWithParam<SliverCase> {};

TEST_P(SliverRemoval, CleanedCopyOrFailureAndTheInputUntouched) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = GetParam().m_Build();
  // Taken before the editor exists, so that the comparison after the run covers the editor's
  // construction and both editing steps.
  const vel::fixtures::MeshSnapshot before = vel::fixtures::Snapshot(*mesh);
  VELRPLOutputCapture capture;
  VELPolyBodyCheckedEditor editor(*mesh, VELGetDefaultTolerance(), 2);
  // Repeated vertices and triangles go first, so the remover starts from a working mesh whose
  // neighbours share their vertices. A failure here stops the test, since the remover's result
  // would then say nothing about slivers.
  ASSERT_EQ(editor.RemoveDuplicateMicroTopology(), S_OK);
  VELPolyBodyRemoveIntersectingSlivers remover(editor);
  const HRESULT result = remover.Run();
  EXPECT_EQ(result, GetParam().m_Expected);
  EXPECT_TRUE(vel::fixtures::Snapshot(*mesh) == before) << "the input mesh is never edited";
  // On failure the remover hands out no half-cleaned body, and the whole sequence has logged
  // exactly one error line, not one per step.
  if (FAILED(result)) {
    EXPECT_FALSE(remover.GetResult(1));
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1);
    return;
  }
  rpl::SharedPtr<VELPolyBody> cleaned = remover.GetResult(1);
  ASSERT_TRUE(cleaned);
  // A second opinion on the result: the intersector is run on the cleaned body directly, whatever
  // the remover itself reported.
  VELPolyBodySelfIntersector intersector;
  EXPECT_EQ(intersector.Check(*cleaned), VELPolyBodySelfIntersector::eNoSelfIntersection);
  const std::vector<int> codes = CodesOf(*cleaned);
  // Code 0 means that the row names no defect, as for the clean box, so there is nothing to look
  // for.
  if (GetParam().m_RemovedDefect) {
    EXPECT_FALSE(Contains(codes, GetParam().m_RemovedDefect));
  }
  EXPECT_FALSE(Contains(codes, Checker::eInconsistentOrientation)) << "collapses keep the orientation";
  // Collapses only remove thin parts: what is left covers the surface once. The tolerance is the
  // folded sliver's area (0.00025) with room.
  EXPECT_NEAR(VELPolyBodyArea::ComputeBodyArea(*cleaned), GetParam().m_Area, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, SliverRemoval, ::testing::ValuesIn(SliverCases()),
                         [](const ::testing::TestParamInfo<SliverCase>& iInfo) { return std::string(iInfo.param.m_Name); });

TEST(SliverRemoval, MicroTopologyJoinsVerticesWithinTheTolerance) {
  // Two triangles of the unit square whose diagonal ends differ by 0.0004 (< 0.001): joined into
  // one square of four vertices; a third copy of the first triangle disappears.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.0004, 0, 0}, {1, 1.0004, 0}, {0, 1, 0}}, {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}});
  VELPolyBodyCheckedEditor editor(*mesh, VELGetDefaultTolerance(), 2);
  ASSERT_EQ(editor.RemoveDuplicateMicroTopology(), S_OK);
  // Six vertices become four because two pairs join: 1 with 4 (0.0004 apart in x) and 3 with 5
  // (0.0004 apart in y). Once joined, the first and third triangles still name the same corners,
  // so one of them goes and two remain.
  EXPECT_EQ(editor.GetWorkingMesh()->GetNbVertices(), 4);
  EXPECT_EQ(editor.GetWorkingMesh()->GetNbTriangles(), 2);
  EXPECT_TRUE(CodesOf(*editor.GetResult(1)).empty());
  EXPECT_EQ(mesh->GetNbVertices(), 6) << "the input keeps its vertices";
}

// ---------------------------------------------------------------------------------------------
// Healing.

struct HealCase {
  const char* m_Name;
  std::function<rpl::SharedPtr<VELPolyBody>()> m_Build;
  unsigned m_Flags;
  bool m_Stitch;
  double m_Tolerance;
  // Compared as a whole list, so an empty one demands a body without any defect and an extra code
  // fails the case.
  std::vector<int> m_Codes;  // distinct defect codes of the healed body
  double m_Area;             // area of the healed body: the input's, repeats counted once
};

// The unit square cut along its diagonal into two faces. They share the corner (0, 0, 0) exactly,
// but the opposite corner is (1, 1, 0) on one and (1, 1.0005, 0) on the other. A tolerance of
// 0.001 closes that gap, 0.0001 does not. Each call builds a new body.
rpl::SharedPtr<VELPolyBody> SplitSquare() {
  return BodyOf({vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}}),
                 vel::fixtures::MeshFrom({{0, 0, 0}, {1, 1.0005, 0}, {0, 1, 0}}, {{1, 2, 3}})});
}

const std::vector<HealCase>& HealCases() {
  // The flags, stitching and tolerance columns go straight into the healing options. Each half of
  // the split square has area 0.5 even with the gap; moving one end of the diagonal by 0.0005
  // changes a half by at most 0.00025, well inside the 1e-3 the test allows.
  static const std::vector<HealCase> cases = {
      {"FlippedNeighbourOriented", [] { return BodyOf(*vel::fixtures::MeshFlippedNeighbour()); }, 1, true, 0.0, {}, 1.0},
      {"DuplicateTriangleDropped", [] { return BodyOf(*vel::fixtures::MeshDuplicateTriangle()); }, 0, false, 0.0, {}, 1.0},
      {"GapMergedWithinTolerance", SplitSquare, 1, true, 0.001, {}, 1.0},
      // Unmerged, the two triangles meet at one corner only: a bow-tie the checker sees.
      {"GapKeptUnderSmallerTolerance", SplitSquare, 1, true, 0.0001, {Checker::eNonManifoldVertex}, 1.0},
      // Regression: a bow-tie is no polygon mesh and broke CGAL's precondition; its point is now
      // split and the checker still sees the two fans meet there.
      {"BowTieSplitNotBroken", [] { return BodyOf(*vel::fixtures::MeshBowTie()); }, 0, false, 0.0,
       {Checker::eNonManifoldVertex}, 2.0},
      {"FinEdgeSplitNotBroken", [] { return BodyOf(*vel::fixtures::MeshFin()); }, 0, false, 0.0,
       {Checker::eNonManifoldEdge}, 1.5},
      {"CleanBoxUnchanged", [] { return BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1})); }, 1, true, 0.001, {}, 6.0},
  };
  return cases;
}

class Healing : public ::testing::TestWithParam<HealCase> {};

TEST_P(Healing, HealedCopyWithoutTheDefect) {
  rpl::SharedPtr<VELPolyBody> body = GetParam().m_Build();
  // Only the first face is recorded, which is the whole input for the rows built from one mesh;
  // for the split square it is the lower triangle.
  const vel::fixtures::MeshSnapshot before = vel::fixtures::Snapshot(*body->GetFace(0)->GetMesh());
  VELPolyBodyHealingWithOverlaySurfacicOptions options;
  options.m_Flags = GetParam().m_Flags;
  options.m_StitchBorders = GetParam().m_Stitch;
  options.SetNVTolerance(&VELGetDefaultTolerance());
  options.SetHealingTolerance(GetParam().m_Tolerance);
  options.SetContactMode(1);
  VELPolyBodyHealingWithOverlay healer(options);
  ASSERT_EQ(healer.Run(*body, nullptr, 0), S_OK);
  rpl::SharedPtr<VELPolyBody> healed = healer.GetResult();
  ASSERT_TRUE(healed);
  // Healing can succeed and still leave a defect: the rows with a non-manifold code expect S_OK
  // above and that very code here.
  EXPECT_EQ(CodesOf(*healed), GetParam().m_Codes);
  EXPECT_TRUE(vel::fixtures::Snapshot(*body->GetFace(0)->GetMesh()) == before);
  // Healing removes repeats, never real surface: the tolerance covers the 0.0005 gap's sliver.
  EXPECT_NEAR(VELPolyBodyArea::ComputeBodyArea(*healed), GetParam().m_Area, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, Healing, ::testing::ValuesIn(HealCases()),
                         [](const ::testing::TestParamInfo<HealCase>& iInfo) { return std::string(iInfo.param.m_Name); });

TEST(Healing, MergesThePointsOfTwoFacesWithinTheTolerance) {
  struct Row {
    double m_Tolerance;
    int m_Vertices;
  };
  // Merged, the square has 4 vertices; unmerged, its triangles meet at one corner only, which
  // healing splits into two copies (3 + 3).
  for (const Row& row : {Row{0.001, 4}, Row{0.0001, 6}}) {
    // Flags and stitching stay at their defaults here, so the tolerance is the only option that
    // differs between the two rows.
    VELPolyBodyHealingWithOverlaySurfacicOptions options;
    options.SetHealingTolerance(row.m_Tolerance);
    VELPolyBodyHealingWithOverlay healer(options);
    ASSERT_EQ(healer.Run(*SplitSquare()), S_OK);
    EXPECT_EQ(healer.GetResult()->GetFace(0)->GetMesh()->GetNbVertices(), row.m_Vertices) << row.m_Tolerance;
  }
  VELPolyBodyHealingWithOverlaySurfacicOptions options;
  // A negative tolerance is refused as an invalid argument, with no result and a single error
  // line.
  options.SetHealingTolerance(-1.0);
  VELPolyBodyHealingWithOverlay healer(options);
  // Created after the loop, so the line counted below can only come from the refused run.
  VELRPLOutputCapture capture;
  EXPECT_EQ(healer.Run(*SplitSquare()), E_INVALIDARG);
  EXPECT_FALSE(healer.GetResult());
  EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1);
}

// ---------------------------------------------------------------------------------------------
// The join and its weld.

TEST(JoinDecimateBuilder, WeldsWithinTheToleranceAndDropsCollapsedTriangles) {
  // Two unit squares side by side whose common edge is off by 0.0004 on the second: joined with
  // t = 0.001 they share it (6 vertices), with t = 0 they do not (8). A needle triangle whose
  // two corners lie 0.0002 apart collapses under t = 0.001 and is dropped.
  rpl::SharedPtr<VELPolyMeshImpl> left = vel::fixtures::MeshSquare();
  // Vertices 1 to 4 are the second square, with its left edge at x = 1.0004 against x = 1 on the
  // first. Vertices 5 to 7 are the needle, whose last two corners differ by 0.0001 in x and in y.
  rpl::SharedPtr<VELPolyMeshImpl> right = vel::fixtures::MeshFrom(
      {{1.0004, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1.0004, 1, 0}, {3, 0, 0}, {2, 0.5, 0}, {2.0001, 0.5001, 0}},
      {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}});
  rpl::SharedPtr<VELPolyBody> body = BodyOf({left, right});
  struct Row {
    double m_Tolerance;
    int m_Vertices;
    int m_Triangles;
  };
  // Without welding everything is kept: 4 + 7 = 11 vertices and 2 + 3 = 5 triangles. With 0.001
  // the two squares give 8 - 2 = 6 vertices and 4 triangles; the needle's corners are not counted,
  // so dropping a triangle must also drop the vertices nobody else uses.
  for (const Row& row : {Row{0.001, 6, 4}, Row{0.0, 11, 5}}) {
    VELPolyBodyJoinDecimateBuilder builder;
    builder.DoStitching(true, row.m_Tolerance);
    // Merging puts both inputs into one face, which lets the counts below be read from face 0
    // alone.
    builder.DoMergeFaces(true, -1.0);
    builder.AddPolyBody(*body, nullptr, nullptr, false);
    rpl::SharedPtr<VELPolyBody> joined = builder.Run(nullptr, 0);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->GetNbFaces(), 1);
    EXPECT_EQ(joined->GetFace(0)->GetMesh()->GetNbVertices(), row.m_Vertices) << row.m_Tolerance;
    EXPECT_EQ(joined->GetFace(0)->GetMesh()->GetNbTriangles(), row.m_Triangles) << row.m_Tolerance;
  }
}

TEST(JoinDecimateBuilder, KeepsOneFacePerInputFaceUnlessMerged) {
  rpl::SharedPtr<VELPolyBody> body = vel::fixtures::BodyBoxesTouchingAtEdge();
  for (bool merge : {false, true}) {
    VELPolyBodyJoinDecimateBuilder builder;
    builder.DoStitching(true, 0.001);
    builder.DoMergeFaces(merge, -1.0);
    builder.AddPolyBody(*body);
    rpl::SharedPtr<VELPolyBody> joined = builder.Run();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->GetNbFaces(), merge ? 1 : 2);
    // Neither the weld nor the merge may lose or add surface. The input's 12.0 is two boxes of 6.0
    // each, and the comparison allows only rounding in the last digits.
    EXPECT_DOUBLE_EQ(VELPolyBodyArea::ComputeBodyArea(*joined), 12.0);
  }
}

TEST(JoinDecimateBuilder, NullWhenNothingToBuildOrInputRefused) {
  struct Row {
    const char* m_Name;
    std::function<rpl::SharedPtr<VELPolyBody>(VELPolyBodyJoinDecimateBuilder&)> m_Run;
    // Tells the two kinds of null apart: having nothing to build is silent, whereas a refused
    // argument logs one line.
    int m_ErrorLines;
  };
  rpl::SharedPtr<VELPolyBody> square = BodyOf(*vel::fixtures::MeshSquare());
  // Three points on the x axis: a triangle with valid, distinct corners but no area, so the
  // builder has input and yet nothing to keep.
  rpl::SharedPtr<VELPolyMeshImpl> flat = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1, 2, 3}});
  rpl::SharedPtr<VELPolyBody> degenerate = BodyOf(*flat);
  const std::vector<Row> rows = {
      {"NoBody", [](VELPolyBodyJoinDecimateBuilder& b) { return b.Run(); }, 0},
      {"OnlyDegenerateTriangles", [&](VELPolyBodyJoinDecimateBuilder& b) { b.AddPolyBody(*degenerate); return b.Run(); }, 0},
      {"MeshTypeUnknown", [&](VELPolyBodyJoinDecimateBuilder& b) { b.AddPolyBody(*square); return b.Run(nullptr, 7); }, 1},
      {"NegativeTolerance",
       [&](VELPolyBodyJoinDecimateBuilder& b) {
         // The capture in the loop is open around both calls, so the row holds whether the
         // tolerance is refused here or in Run.
         b.DoStitching(true, -0.5);
         b.AddPolyBody(*square);
         return b.Run();
       },
       1},
  };
  // Builder and capture are new for each row; otherwise a body added or a line logged by one row
  // would count in the next.
  for (const Row& row : rows) {
    VELRPLOutputCapture capture;
    VELPolyBodyJoinDecimateBuilder builder;
    EXPECT_FALSE(row.m_Run(builder)) << row.m_Name;
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), row.m_ErrorLines) << row.m_Name;
  }
}

// ---------------------------------------------------------------------------------------------
// The volumes convertor.

/// The number of triangles of iResult found in iReference with the same orientation (the same
/// corner positions in the same cyclic order).
int CountSameOrientation(const VELIPolySurface& iResult, const VELIPolySurface& iReference) {
  using Key = std::array<double, 9>;
  // Turns each triangle into the nine coordinates of its corners, so triangles are compared by
  // position and not by vertex number. Coordinates are compared exactly: a point that moved, even
  // by rounding, no longer matches.
  auto keys = [](const VELIPolySurface& iMesh, bool iAllRotations) {
    std::set<Key> out;
    // Handle 0 both starts the walk and ends it, so it can never be a triangle.
    for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
      std::array<int, 3> c{};
      iMesh.GetTriangle(t, c);
      // Rotation r starts the key at corner r and keeps the cyclic order: r = 1 writes corners 1,
      // 2, 0. The reversed order 0, 2, 1 is none of the three rotations, which is what makes a
      // flipped triangle distinguishable.
      for (int r = 0; r < (iAllRotations ? 3 : 1); ++r) {
        Key key{};
        for (int k = 0; k < 3; ++k) {
          VELMathPoint p;
          iMesh.GetVertexPosition(c[(k + r) % 3], p);
          key[3 * k] = p.x, key[3 * k + 1] = p.y, key[3 * k + 2] = p.z;
        }
        out.insert(key);
      }
    }
    return out;
  };
  // All rotations go on the reference side only. A triangle ABC returned as BCA is then still
  // found, while one key per result triangle keeps it from being counted three times.
  const std::set<Key> reference = keys(iReference, true);
  int count = 0;
  for (const Key& key : keys(iResult, false)) count += reference.count(key) ? 1 : 0;
  return count;
}

TEST(WithVolumesConvertor, OrientsEveryShellOutwardFlippingOnlyWhatMust) {
  rpl::SharedPtr<VELPolyMeshImpl> inverted = vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1});
  // Reverses all twelve triangles of the box, so the shell stays closed and consistent but its
  // normals point inwards.
  for (int t = 1; t <= 12; ++t) inverted->FlipTriangle(t);
  // Measures 1 by 2 by 1, so its volume is 2.0 against 1.0 for the other box; the checks below
  // would notice if the two faces changed places.
  rpl::SharedPtr<VELPolyMeshImpl> outward = vel::fixtures::MeshBox({3, 0, 0}, {4, 2, 1});
  rpl::SharedPtr<VELPolyBody> body = BodyOf({inverted, outward});
  const vel::fixtures::MeshSnapshot before = vel::fixtures::Snapshot(*inverted);
  rpl::SharedPtr<VELPolyBody> solid = VELPolyBodyWithVolumesConvertor::Run(*body, nullptr, nullptr);
  ASSERT_TRUE(solid);
  EXPECT_TRUE(Poly::IsSolid(*solid));
  ASSERT_EQ(solid->GetNbVolumes(), 2);
  // The sign carries the orientation: a closed shell with inward normals would give -1.0.
  EXPECT_NEAR(vel::fixtures::SignedVolume(*solid->GetFace(0)->GetMesh()), 1.0, 1e-12);
  EXPECT_NEAR(vel::fixtures::SignedVolume(*solid->GetFace(1)->GetMesh()), 2.0, 1e-12);
  // The outward box keeps every triangle as given; the inverted one has every triangle reversed.
  EXPECT_EQ(CountSameOrientation(*solid->GetFace(1)->GetMesh(), *outward), 12);
  // No triangle of the inverted box may survive in its given orientation; a single one left
  // unflipped would raise this count.
  EXPECT_EQ(CountSameOrientation(*solid->GetFace(0)->GetMesh(), *inverted), 0);
  EXPECT_TRUE(vel::fixtures::Snapshot(*inverted) == before);
  EXPECT_TRUE(CodesOf(*solid).empty());
}

TEST(WithVolumesConvertor, NullWhenAShellIsNotClosed) {
  rpl::SharedPtr<VELPolyMeshImpl> open = vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1});
  // One missing triangle leaves a hole with three border edges, so the shell encloses no volume.
  open->RemoveTriangle(5, false);
  struct Row {
    const char* m_Name;
    rpl::SharedPtr<VELPolyBody> m_Body;
  };
  // The refusal covers more than holes: boxes meeting along an edge and a fin are turned down as
  // well, each with a null result and one error line. The two separate boxes of the test above are
  // accepted.
  for (const Row& row : {Row{"OpenBox", BodyOf(*open)}, Row{"BoxesTouchingAtEdge", vel::fixtures::BodyBoxesTouchingAtEdge()},
                         Row{"FinEdge", BodyOf(*vel::fixtures::MeshFin())}}) {
    VELRPLOutputCapture capture;
    EXPECT_FALSE(VELPolyBodyWithVolumesConvertor::Run(*row.m_Body)) << row.m_Name;
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1) << row.m_Name;
  }
}

// ---------------------------------------------------------------------------------------------
// The box from walls: walls between two loops, a top cap and a bottom cap, joined, made a volume,
// then checked.

TEST(BoxFromWalls, JoinedAndConvertedIntoAClosedSolidThatPassesTheCheck) {
  // The caps lie 0.0004 off the walls' loops (within the stitching tolerance 0.001), and the
  // bottom cap faces up like the top one: the convertor must flip it, and only it.
  const std::vector<VELMathPoint> bottom{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  const std::vector<VELMathPoint> top{{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {0, 1, 1}};
  std::vector<VELMathPoint> topCapLoop, bottomCapLoop;
  // A shift of 0.0004 in x and 0.0003 in z puts each corner 0.0005 from its wall corner, still
  // under the 0.001 of the weld.
  for (const VELMathPoint& p : top) topCapLoop.push_back({p.x + 0.0004, p.y, p.z - 0.0003});
  for (const VELMathPoint& p : bottom) bottomCapLoop.push_back({p.x, p.y - 0.0004, p.z});
  rpl::SharedPtr<VELPolyMeshImpl> walls = vel::fixtures::MeshWallBetweenLoops(bottom, top);
  rpl::SharedPtr<VELPolyMeshImpl> topCap = vel::fixtures::MeshCap(topCapLoop);
  rpl::SharedPtr<VELPolyMeshImpl> bottomCap = vel::fixtures::MeshCap(bottomCapLoop);
  const auto wallsBefore = vel::fixtures::Snapshot(*walls), topBefore = vel::fixtures::Snapshot(*topCap),
             bottomBefore = vel::fixtures::Snapshot(*bottomCap);
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  // Walls and caps enter as three separate faces with no shared vertices, and each is open on its
  // own. Only the weld below can turn them into one closed shell.
  body->MakeFace(*walls);
  body->MakeFace(*topCap);
  body->MakeFace(*bottomCap);

  VELPolyBodyJoinDecimateBuilder builder;
  builder.DoStitching(true, 0.001);
  builder.DoMergeFaces(false, -1.0);
  // Walls and caps meet at right angles, so the points to be welded lie on faces with different
  // normals.
  builder.DoStitchDifferentNormals(true);
  builder.AddPolyBody(*body, nullptr, nullptr, false);
  rpl::SharedPtr<VELPolyBody> joined = builder.Run(nullptr, 0);
  ASSERT_TRUE(joined);
  Poly::SetSolidType(*joined);
  rpl::SharedPtr<VELPolyBody> solid = VELPolyBodyWithVolumesConvertor::Run(*joined, nullptr, nullptr);
  ASSERT_TRUE(solid);
  // The three faces now bound one volume; a weld that missed a cap would have left the shell open
  // and the convertor would have returned null.
  EXPECT_EQ(solid->GetNbVolumes(), 1);

  Checker checker;
  EXPECT_EQ(checker.FullCheck(*solid, -1.0, VELGetDefaultTolerance()), S_OK)
      << VELPolyBodyGeoChecker::GetDefectName(checker.GetDefects().empty() ? 0 : checker.GetDefects()[0].m_Code);
  // Closedness and volume are measured on one mesh holding all faces, because no single face is
  // closed. The box is 2 by 1 by 1, hence 2.0, and the 0.01 leaves room for corners moved by the
  // weld.
  rpl::SharedPtr<VELPolyMeshImpl> merged = VELPolyMeshImpl::New();
  VELPolyBodyToPolyMeshConverter::Run(*solid, *merged);
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*merged), "");
  EXPECT_NEAR(vel::fixtures::SignedVolume(*merged), 2.0, 0.01) << "positive: outward normals";

  EXPECT_TRUE(vel::fixtures::Snapshot(*walls) == wallsBefore);
  EXPECT_TRUE(vel::fixtures::Snapshot(*topCap) == topBefore);
  EXPECT_TRUE(vel::fixtures::Snapshot(*bottomCap) == bottomBefore);
  EXPECT_EQ(body->GetNbFaces(), 3);
}

// ---------------------------------------------------------------------------------------------
// Failure seams: every failure code the callers test, reached for real.

struct SeamCase {
  // The key under which the failure is injected, and also the source of the test's name, so it
  // must be unique in the table.
  const char* m_Seam;
  // Called twice per test, first with the failure injected and then without. It therefore builds
  // its own objects each time and must return false when the operator works normally.
  std::function<bool()> m_CallFails;  // runs the operator once; true when it reported failure
};

const std::vector<SeamCase>& SeamCases() {
  static const std::vector<SeamCase> cases = {
      {"VELPolyBodySelfIntersector::Check",
       [] {
         // The boxes really cross, so a normal run would find pairs. An empty list together with
         // E_FAIL shows that a failed check leaves no partial findings behind.
         VELPolyBodySelfIntersector intersector;
         const bool failed = intersector.Check(*vel::fixtures::BodyBoxPiercingBox()) == E_FAIL;
         return failed && intersector.GetIntersectingPairs().empty();
       }},
      {"VELPolyBodyGeoChecker::FullCheck",
       [] {
         // Same idea as above: this body has defects to report, so an empty list goes with the
         // failure and must not be read as a clean result.
         Checker checker;
         const bool failed = checker.FullCheck(*vel::fixtures::BodyBoxPiercingBox()) == Checker::eGeometryFailure;
         return failed && checker.GetDefects().empty();
       }},
      {"VELPolyBodyJoinDecimateBuilder::Run",
       [] {
         VELPolyBodyJoinDecimateBuilder builder;
         // The body is a temporary that is gone before Run is called, so the builder has to keep
         // what it needs from it; the second, successful call depends on that.
         builder.AddPolyBody(*BodyOf(*vel::fixtures::MeshSquare()));
         return !builder.Run();
       }},
      {"VELPolyBodyWithVolumesConvertor::Run",
       [] { return !VELPolyBodyWithVolumesConvertor::Run(*BodyOf(*vel::fixtures::MeshTetrahedron())); }},
      {"VELPolyBodyHealingWithOverlay::Run",
       [] {
         VELPolyBodyHealingWithOverlay healer{VELPolyBodyHealingWithOverlaySurfacicOptions()};
         return healer.Run(*BodyOf(*vel::fixtures::MeshSquare())) == E_FAIL && !healer.GetResult();
       }},
      {"VELPolyBodyCheckedEditor::VELPolyBodyCheckedEditor",
       [] {
         rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFoldedSliver();
         // A constructor has no status to return. Its failure shows as a null working mesh and a
         // null result, and a remover built on such an editor must report E_FAIL instead of using
         // the missing mesh.
         VELPolyBodyCheckedEditor editor(*mesh, VELGetDefaultTolerance(), 2);
         VELPolyBodyRemoveIntersectingSlivers remover(editor);
         return !editor.GetWorkingMesh() && !editor.GetResult(1) && remover.Run() == E_FAIL;
       }},
      {"VELPolyBodyCheckedEditor::RemoveDuplicateMicroTopology",
       [] {
         rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshDuplicateTriangle();
         VELPolyBodyCheckedEditor editor(*mesh, VELGetDefaultTolerance(), 2);
         // After the failure the working mesh still has its three triangles, the repeated one
         // included: the step is done completely or not at all.
         const bool failed = editor.RemoveDuplicateMicroTopology() == E_FAIL;
         return failed && editor.GetWorkingMesh()->GetNbTriangles() == 3;
       }},
      {"VELPolyBodyRemoveIntersectingSlivers::Run",
       [] {
         rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFoldedSliver();
         VELPolyBodyCheckedEditor editor(*mesh, VELGetDefaultTolerance(), 2);
         // The duplicate removal is left out on purpose of reach: the only operator run on the
         // working mesh is the one whose failure is injected.
         VELPolyBodyRemoveIntersectingSlivers remover(editor);
         return remover.Run() == E_FAIL && !remover.GetResult(1);
       }},
      {"VELKIBMeshUtilities::TwoWayDoubleFloatForMesh",
       [] {
         // 0.1 has no exact float value, so a pass through float would change it. Reading back
         // exactly 0.1 shows that the failed call left the vertex alone.
         rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom({{0.1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
         const bool failed = VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(mesh.Get()) == eKIBHostFailure;
         VELMathPoint p;
         mesh->GetVertexPosition(1, p);
         return failed && p.x == 0.1;
       }},
      {"VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles",
       [] {
         // The temporary mesh lives until the end of the full expression, so the raw pointer stays
         // valid for the whole call.
         return !VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles(
             vel::fixtures::MeshSquare().Get(), 1);
       }},
  };
  return cases;
}

class FailureSeams : public ::testing::TestWithParam<SeamCase> {
protected:
  // Injected failures are global to the process. One that was never consumed would otherwise
  // strike in a later test.
  void TearDown() override { vel::testing::ClearFailures(); }
};

TEST_P(FailureSeams, InjectedFailureIsReportedWithOneErrorLine) {
  VELRPLOutputCapture capture;
  // Exactly one failure is armed, so the first call uses it up and the second runs normally.
  vel::testing::InjectFailures(GetParam().m_Seam, 1);
  EXPECT_TRUE(GetParam().m_CallFails());
  // A call can fail for some other reason; only a count of zero proves that it was the injected
  // failure that was hit.
  EXPECT_EQ(vel::testing::GetRemainingFailures(GetParam().m_Seam), 0) << "the seam was reached";
  // At least one line, since a row may run a second operator on the failed one, as the editor
  // constructor's row does with the remover.
  EXPECT_GE(vel::fixtures::CountErrorLines(capture.GetText()), 1);
  capture.Clear();
  EXPECT_FALSE(GetParam().m_CallFails()) << "the next call succeeds";
}

INSTANTIATE_TEST_SUITE_P(Table, FailureSeams, ::testing::ValuesIn(SeamCases()),
                         [](const ::testing::TestParamInfo<SeamCase>& iInfo) {
                           // Test names may hold only letters, digits and underscores, so each
                           // colon is replaced: A::B becomes A__B.
                           std::string name = iInfo.param.m_Seam;
                           for (char& c : name)
                             if (c == ':') c = '_';
                           return name;
                         });

}  // namespace
