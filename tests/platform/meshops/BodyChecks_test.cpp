// The self-intersector and the geometric checker on one fixture per defect class.
#include <gtest/gtest.h>

#include <functional>

#include "BodyCheckFixtures.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyDiagnosisPrinter.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodySelfIntersector.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using vel::fixtures::BodyOf;
using Checker = VELPolyBodyGeoChecker;

// One row of the table, run through each TEST_P below. The body is stored as a function, so every
// test builds a fresh one and cannot see changes made by another.
struct DefectCase {
  const char* m_Name;
  std::function<rpl::SharedPtr<VELPolyBody>()> m_Build;
  int m_SelfIntersection;           // status of VELPolyBodySelfIntersector::Check
  std::vector<int> m_Codes;         // distinct defect codes of FullCheck, in report order
};

// Marks the given body in place and returns the same pointer. The type matters to the checker: a
// border is a defect on a solid, while the annulus row, left unmarked, is expected to be clean.
rpl::SharedPtr<VELPolyBody> Solid(rpl::SharedPtr<VELPolyBody> iBody) {
  Poly::SetSolidType(*iBody);
  return iBody;
}

// Taking one triangle out of a closed box leaves a hole, which becomes a defect because the body
// is then marked as solid.
rpl::SharedPtr<VELPolyBody> OpenBox() {
  rpl::SharedPtr<VELPolyMeshImpl> box = vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1});
  box->RemoveTriangle(3, false);
  return Solid(BodyOf(*box));
}

// One row per defect class. The folded sliver is both thinner than the model tolerance (height
// 0.00035 < 0.001) and folded onto its neighbour; touching boxes share their edge's two vertices,
// which makes a four-triangle edge but no intersection.
const std::vector<DefectCase>& DefectCases() {
  // Built on the first call and kept, so the returned reference stays valid. The DuplicateTriangle
  // row expects status 0 from the intersector, since the checker reports such triangles under a
  // code of their own and not as an intersection.
  static const std::vector<DefectCase> cases = {
      {"Clean", [] { return Solid(BodyOf(*vel::fixtures::MeshBox({0, 0, 0}, {1, 1, 1}))); }, 0, {}},
      {"BowTieVertex", [] { return BodyOf(*vel::fixtures::MeshBowTie()); }, 0, {Checker::eNonManifoldVertex}},
      {"FinEdge", [] { return BodyOf(*vel::fixtures::MeshFin()); }, 0, {Checker::eNonManifoldEdge}},
      {"FlippedNeighbour", [] { return BodyOf(*vel::fixtures::MeshFlippedNeighbour()); }, 0,
       {Checker::eInconsistentOrientation}},
      {"FoldedSliver", [] { return BodyOf(*vel::fixtures::MeshFoldedSliver()); }, 1,
       {Checker::eDegenerateTriangle, Checker::eSelfIntersection}},
      {"DuplicateTriangle", [] { return BodyOf(*vel::fixtures::MeshDuplicateTriangle()); }, 0,
       {Checker::eDuplicateTriangle}},
      {"BoxesTouchingAtEdge", [] { return Solid(vel::fixtures::BodyBoxesTouchingAtEdge()); }, 0,
       {Checker::eNonManifoldEdge}},
      {"BoxPiercingBox", [] { return Solid(vel::fixtures::BodyBoxPiercingBox()); }, 1, {Checker::eSelfIntersection}},
      {"OpenSolid", OpenBox, 0, {Checker::eOpenSolid}},
      {"OpenSkinIsClean", [] { return BodyOf(*vel::fixtures::MeshAnnulus()); }, 0, {}},
  };
  return cases;
}

class BodyDefects : public ::testing::TestWithParam<DefectCase> {};

TEST_P(BodyDefects, SelfIntersectorStatus) {
  rpl::SharedPtr<VELPolyBody> body = GetParam().m_Build();
  VELPolyBodySelfIntersector intersector;
  const HRESULT status = intersector.Check(*body);
  EXPECT_EQ(status, GetParam().m_SelfIntersection);
  // Status and list must agree both ways: status 0 comes with no pairs, and any other status with
  // at least one.
  EXPECT_EQ(intersector.GetIntersectingPairs().empty(), status == 0);
  for (const VELPolyBodySelfIntersector::IntersectingPair& pair : intersector.GetIntersectingPairs())
    EXPECT_FALSE(pair[0] == pair[1]) << "a triangle is never paired with itself";
  VELPolyBodySelfIntersector first;
  first.SetStopAtFirstIntersection(true);
  EXPECT_EQ(first.Check(*body), status) << "stopping early never changes the status";
}

TEST_P(BodyDefects, CheckerReportsTheDefectClass) {
  rpl::SharedPtr<VELPolyBody> body = GetParam().m_Build();
  Checker checker;
  vel::fixtures::RecordingGeoCheckerObserver observer;
  checker.RegisterObserver(&observer);
  // The negative height selects the default height tolerance.
  const HRESULT result = checker.FullCheck(*body, -1.0, VELGetDefaultTolerance());
  // Repeated codes are reduced to one before the comparison, so a row lists its defect classes and
  // not how many defects each has.
  EXPECT_EQ(vel::fixtures::DistinctCodes(checker.GetDefects()), GetParam().m_Codes);
  EXPECT_EQ(result, GetParam().m_Codes.empty() ? S_OK : Checker::eDefectsFound);
  // Every defect reaches the observer once: a cell code, a point list and a point pair.
  const std::size_t n = checker.GetDefects().size();
  EXPECT_EQ(observer.m_PointLists.size(), n);
  // The pair of points of a defect arrives as two entries in one flat list, so 3 defects give 6
  // entries.
  EXPECT_EQ(observer.m_Points2D.size(), 2 * n);
  std::size_t codes = 0;
  for (const auto& [face, list] : observer.m_CellDefects) {
    codes += list.size();
    // The face is looked up by pointer among the faces of the body, so a callback that passes a
    // copy of a face would fail here.
    bool ownFace = false;
    for (int f = 0; f < body->GetNbFaces(); ++f) ownFace = ownFace || body->GetFace(f) == face;
    EXPECT_TRUE(ownFace) << "cells are faces of the checked body";
  }
  EXPECT_EQ(codes, n);
  EXPECT_EQ(observer.m_EndedWith, static_cast<int>(n));
  // This has to stop the test when no progress was reported, because back() on an empty list is
  // undefined.
  ASSERT_FALSE(observer.m_Progress.empty());
  EXPECT_DOUBLE_EQ(observer.m_Progress.back(), 1.0);
  // Readiness agrees with the full check.
  EXPECT_EQ(VELPolyIsVELBodyReady(*body, VELGetDefaultTolerance(), 1, nullptr, nullptr) == S_OK, result == S_OK);
}

TEST_P(BodyDefects, DiagnosisPrintsOneLinePerDefect) {
  rpl::SharedPtr<VELPolyBody> body = GetParam().m_Build();
  // The capture must exist before the first print. Its text is read before the checker runs below,
  // so nothing that run might print is counted.
  VELRPLOutputCapture capture;
  VELPolyBodyDiagnosisPrinter::Print(*body, VELRPLOutput::GetOut());
  const HRESULT result = VELPolyBodyDiagnosisPrinter::PrintAllErrors(*body, VELRPLOutput::GetOut());
  const std::string text = capture.GetText();
  Checker checker;
  checker.FullCheck(*body);
  int lines = 0;
  // Each search restarts one character past the last match, which is enough to move on to the next
  // tag.
  for (std::size_t at = text.find("[BodyDefect] "); at != std::string::npos; at = text.find("[BodyDefect] ", at + 1))
    ++lines;
  // A body without defects still prints one tagged line, so 0 defects give 1 line, while 1 defect
  // gives 1 and 3 give 3.
  EXPECT_EQ(lines, checker.GetDefects().empty() ? 1 : static_cast<int>(checker.GetDefects().size()));
  EXPECT_NE(text.find("[BodyDiagnosis] faces="), std::string::npos);
  EXPECT_EQ(result == S_OK, checker.GetDefects().empty());
}

// The row name becomes part of the test name, so a new row needs a unique name made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, BodyDefects, ::testing::ValuesIn(DefectCases()),
                         [](const ::testing::TestParamInfo<DefectCase>& iInfo) { return std::string(iInfo.param.m_Name); });

TEST(BodyGeoChecker, HeightToleranceDecidesWhichThinTrianglesAreDefects) {
  // A triangle of height 0.01 over a bar of length 1: a defect under h = 0.02, not under the
  // default h = 0.001 nor under h = 0.005.
  rpl::SharedPtr<VELPolyMeshImpl> thin = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0.5, 0.01, 0}}, {{1, 2, 3}});
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*thin);
  struct Row {
    double m_Height;
    bool m_Defect;
  };
  // The triangle has height 0.01, so 0.02 is the one tolerance here that exceeds it. The row with
  // -1.0 falls back to the default, and no height lies below 0.0.
  for (const Row& row : {Row{-1.0, false}, Row{0.005, false}, Row{0.02, true}, Row{0.0, false}}) {
    Checker checker;
    EXPECT_EQ(checker.FullCheck(*body, row.m_Height) == Checker::eDefectsFound, row.m_Defect) << row.m_Height;
  }
  Checker checker;
  // A NaN tolerance is refused with an error code and does not count as a request for the default.
  EXPECT_EQ(checker.FullCheck(*body, std::nan("")), E_INVALIDARG);
  rpl::SharedPtr<VELPolyMeshImpl> flat = vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1, 2, 3}});
  // The height of this triangle is exactly 0, which is not below a tolerance of 0.0, yet it must
  // still be reported.
  EXPECT_EQ(checker.FullCheck(*BodyOf(*flat), 0.0), Checker::eDefectsFound) << "collinear corners are always degenerate";
}

// The same body passes at level 0 and fails at level 1, so the level alone decides whether the
// intersection counts.
TEST(BodyGeoChecker, LevelZeroReadinessSkipsTheGeometricRules) {
  rpl::SharedPtr<VELPolyBody> pierced = vel::fixtures::BodyBoxPiercingBox();
  EXPECT_EQ(VELPolyIsVELBodyReady(*pierced, VELGetDefaultTolerance(), 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(VELPolyIsVELBodyReady(*pierced, VELGetDefaultTolerance(), 1, nullptr, nullptr), Checker::eDefectsFound);
}

TEST(BodySelfIntersector, VerticesAreIdentifiedByPositionAcrossFaces) {
  // The unit square as two faces with their own vertices: the diagonal is shared by position,
  // so the triangles are neighbours across it and do not intersect.
  rpl::SharedPtr<VELPolyBody> body =
      BodyOf({vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}}),
              vel::fixtures::MeshFrom({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}})});
  VELPolyBodySelfIntersector intersector;
  // The diagonal runs between vertices 1 and 3 in the first face but 1 and 2 in the second.
  // Matching by vertex number would miss the shared edge, while matching by position finds both
  // ends.
  EXPECT_EQ(intersector.Check(*body), VELPolyBodySelfIntersector::eNoSelfIntersection);
}

TEST(BodySelfIntersector, TouchingWithoutSharedVertexIntersects) {
  // A triangle whose corner lies on another triangle's edge, without a shared vertex: touching.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshFrom(
      {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {1, -1, 1}, {1, -1, -1}}, {{1, 2, 3}, {4, 5, 6}});
  VELPolyBodySelfIntersector intersector;
  // Vertex 4 at (1, 0, 0) is the middle of the edge from (0, 0, 0) to (2, 0, 0). The other two
  // corners lie at y = -1, so the triangles meet in that single point, and this already counts as
  // an intersection.
  EXPECT_EQ(intersector.Check(*BodyOf(*mesh)), VELPolyBodySelfIntersector::eSelfIntersection);
}

TEST(BodySelfIntersector, ClosedSphereIsClean) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::fixtures::MeshSphere(24);
  VELPolyBodySelfIntersector intersector;
  EXPECT_EQ(intersector.Check(*BodyOf(*sphere)), VELPolyBodySelfIntersector::eNoSelfIntersection);
  // The same sphere goes into a second body, marked as solid, so that the full check also requires
  // it to be closed.
  rpl::SharedPtr<VELPolyBody> solid = BodyOf(*sphere);
  Poly::SetSolidType(*solid);
  Checker checker;
  EXPECT_EQ(checker.FullCheck(*solid), S_OK);
}

// One NaN coordinate is enough for the whole check to be refused, with an error code and exactly
// one error line.
TEST(BodySelfIntersector, NonFiniteCoordinateIsRefused) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh =
      vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}}, {{1, 2, 3}});
  VELRPLOutputCapture capture;
  VELPolyBodySelfIntersector intersector;
  EXPECT_EQ(intersector.Check(*BodyOf(*mesh)), E_INVALIDARG);
  EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1);
}

}  // namespace
