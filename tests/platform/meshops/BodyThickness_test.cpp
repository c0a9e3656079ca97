// Thickening of open walls into closed surfaces and the border edges of a body: the volume of a
// flat wall, closedness and the checker on plates, holes and folds, the origin records the taper
// relies on, a taper that moves the copies, refused inputs, and the border edges.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "BodyCheckFixtures.h"
#include "body/VELPolyBodyArea.h"
#include "body/VELPolyBodyUnaryObserver.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyBoundingEdgesCreator.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyThicknessOperator.h"
#include "meshops/VELPolyMeshValidity.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::fixtures::BodyOf;

// Every vertex normal of the mesh set to iNormal.
rpl::SharedPtr<VELPolyMeshImpl> WithNormal(rpl::SharedPtr<VELPolyMeshImpl> iMesh, const VELMathVector& iNormal) {
  // The normal layer is added before the loop so that there is a place to store the normals. The
  // walk starts from 0 and ends when the next id is 0, so 0 never stands for a vertex. The mesh is
  // changed in place, and the pointer handed back is the one passed in.
  iMesh->AddVertexNormalLayer();
  for (int v = iMesh->GetNextVertex(0); v; v = iMesh->GetNextVertex(v)) iMesh->SetVertexNormal(v, iNormal);
  return iMesh;
}

// A vertical wall along an xy polyline between z = 0 and z = iHeight, iRows rows high, as the
// wire supports build it: horizontal vertex normals (the mean of the two segments' at a corner),
// triangles facing the normals. Vertices column by column, bottom to top.
rpl::SharedPtr<VELPolyMeshImpl> MeshWall(const std::vector<VELMathPoint>& iPolyline, double iHeight, int iRows) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, false);
  const int n = static_cast<int>(iPolyline.size());
  // One unit normal per segment, so n points give n - 1 of them. The direction d is turned a
  // quarter clockwise seen from above: a segment along +x, d = (1, 0, 0), gets (0, -1, 0).
  // Successive points have to differ, since a segment of no length has no direction to normalize.
  std::vector<VELMathVector> segmentNormals;
  for (int k = 0; k + 1 < n; ++k) {
    VELMathVector d = iPolyline[k + 1] - iPolyline[k];
    d.Normalize();
    segmentNormals.push_back(VELMathVector(d.y, -d.x, 0.0));
  }
  int id = 0;
  for (int k = 0; k < n; ++k) {
    // An end column has one neighbouring segment and takes its normal alone; an inner column sums
    // two and normalizes. At the corner (2, 0) of FoldedStrip the segments give (0, -1, 0) and (1,
    // 0, 0), so the column gets (1, -1, 0) scaled to length 1. A polyline that turns straight back
    // on itself would sum to zero and leave no normal.
    VELMathVector normal = (k > 0 ? segmentNormals[k - 1] : VELMathVector(0, 0, 0)) +
                           (k + 1 < n ? segmentNormals[k] : VELMathVector(0, 0, 0));
    normal.Normalize();
    for (int r = 0; r <= iRows; ++r) {
      // The height is computed as iHeight * r / iRows in floating point, so the top row lands on
      // iHeight; iRows has to be at least 1, or the division is zero by zero. The id written by
      // AddVertex is used at once for the normal and then overwritten by the next vertex.
      mesh->AddVertex(VELMathPoint(iPolyline[k].x, iPolyline[k].y, iHeight * r / iRows), id);
      mesh->SetVertexNormal(id, normal);
    }
  }
  const int column = iRows + 1;
  for (int k = 0; k + 1 < n; ++k)
    for (int r = 0; r < iRows; ++r) {
      // Vertex ids count from 1 in the order of the loop above, so column k, row r has the id k *
      // column + r + 1. With iRows = 2 a column holds 3 vertices, and k = 1, r = 0 gives a = 4 and
      // b = 7. Changing the order in which vertices are added breaks this formula.
      const int a = k * column + r + 1, b = (k + 1) * column + r + 1;
      // The corner order makes the triangle face along the segment normal: for a wall along +x,
      // the edges (1, 0, 0) and (1, 0, h) have the cross product (0, -h, 0), the same side as (0,
      // -1, 0). The second triangle shares the diagonal from a to b + 1 and runs it the other way,
      // which keeps the two consistently oriented.
      mesh->AddTriangle(a, b, b + 1, id);
      mesh->AddTriangle(a, b + 1, a + 1, id);
    }
  return mesh;
}

// What the thickness operator told its observer.
struct Recorder : VELPolyBodyUnaryObserver {
  struct Vertex {
    int m_Input;
    VELPolyBodyCellPoint m_Point;
    int m_Surface;  // how many surfaces had ended before
  };
  // Input faces in the order they were announced; the pointers are borrowed from the input body,
  // which has to outlive the recorder's use.
  std::vector<const VELPolyFace*> m_Begun;
  std::vector<Vertex> m_Vertices;
  std::vector<std::pair<VELPolyFace*, const VELPolyFace*>> m_Ended;  // result face, input face
  // Cleared by a test to check that an observer answering false here receives no calls.
  bool m_Observing = true;

  bool IsObserving() const override { return m_Observing; }
  void OnSurfaceBegin(const VELPolyFace* iInputFace) override { m_Begun.push_back(iInputFace); }
  void OnSurfaceVertex(int iInputVertex, const VELPolyBodyCellPoint& iPoint) override {
    // A surface's vertices are expected between its begin and its end, so the number of surfaces
    // already ended is the index in m_Ended of the surface this vertex belongs to. During the
    // first surface it is 0, during the second 1.
    m_Vertices.push_back({iInputVertex, iPoint, static_cast<int>(m_Ended.size())});
  }
  void OnSurfaceEnd(VELPolyFace* iResultFace, const VELPolyBodyCell& iInputCell) override {
    m_Ended.push_back({iResultFace, iInputCell.m_Face});
  }
  // One result surface is expected to come from one input cell, so a call of the overload that
  // takes several cells is recorded as a test failure.
  void OnSurfaceEnd(VELPolyFace* iResultFace, VELPolyBodyCellIterator&) override { ADD_FAILURE() << "multi-cell end"; }

  // (input face, input vertex) -> the records, as the taper keys them.
  std::map<std::pair<const VELPolyFace*, int>, std::vector<Vertex>> ByInputVertex() const {
    // The face is part of the key because vertex ids are local to a mesh: vertex 1 of two faces
    // would otherwise share an entry. Records under one key keep the order in which they were
    // reported.
    std::map<std::pair<const VELPolyFace*, int>, std::vector<Vertex>> records;
    for (const Vertex& v : m_Vertices) records[{v.m_Point.m_Cell.m_Face, v.m_Input}].push_back(v);
    return records;
  }
};

// What one run leaves behind. The result starts as E_FAIL, so a value that was never assigned
// can't pass for success. The recorder holds plain pointers to faces, so m_Body and the input body
// have to stay alive while it is read.
struct Thickened {
  HRESULT m_Result = E_FAIL;
  rpl::SharedPtr<VELPolyBody> m_Body;
  Recorder m_Recorder;
};

// Runs the operator with a fresh output body and a recorder attached. The output and the two
// thicknesses are set before Run, which reads them; the result body is fetched afterwards and is
// null when the run failed.
Thickened Thicken(const VELPolyBody& iBody, double iInner, double iOuter,
                  const VELMathTransformation* iTransformation = nullptr) {
  Thickened out;
  VELPolyBodyThicknessOperator oper;
  oper.SetOutputPolyBody(VELPolyBody::NewNative(false));
  oper.SetThicknessValues(iInner, iOuter);
  out.m_Result = oper.Run(iBody, iTransformation, &out.m_Recorder);
  out.m_Body = oper.GetResult();
  return out;
}

// Sums signed volumes, so a face turned inside out subtracts from the total instead of adding to
// it. The sum means a volume only when each face is a closed surface by itself.
double BodyVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) volume += vel::fixtures::SignedVolume(*iBody.GetFace(f)->GetSurface());
  return volume;
}

// Every result face closed, oriented, valid for the mesh check and the body checker.
void ExpectSoundSolid(const VELPolyBody& iBody) {
  // A failed ASSERT leaves only this helper, not the test that called it, so callers carry on with
  // their next statement. The same holds for the other helpers returning void.
  ASSERT_TRUE(Poly::IsSolid(iBody));
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface& surface = *iBody.GetFace(f)->GetSurface();
    EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(surface), "") << "face " << f;
    VELPolyMeshValidityReport report;
    // The return value tells whether the check could run, the report what it found; both have to
    // be good, since an unfilled report says nothing about the mesh.
    ASSERT_EQ(VELPolyMeshValidity::Check(surface, report), S_OK);
    EXPECT_TRUE(report.IsValid()) << report.Describe();
  }
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(iBody), S_OK) << checker.GetDefects().size() << " defects";
}

// The input vertices that triangles of the mesh use.
std::set<int> UsedVertices(const VELIPolySurface& iMesh) {
  // Collected from the triangles rather than from the vertex list, so a vertex that no triangle
  // touches isn't expected to have copies in the thickened result.
  std::set<int> used;
  for (int t = iMesh.GetNextTriangle(0); t; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    used.insert(v, v + 3);
  }
  return used;
}

// Each input vertex has one outer and one inner record, at the offsets along its normal, and
// each result vertex is reported exactly once.
void ExpectTwoOriginsPerVertex(const VELPolyBody& iInput, const Thickened& iThick, double iInner, double iOuter) {
  const auto records = iThick.m_Recorder.ByInputVertex();
  // One ended surface per input face is asserted first, because the loop below indexes m_Ended
  // with the face number.
  ASSERT_EQ(iThick.m_Recorder.m_Ended.size(), static_cast<std::size_t>(iInput.GetNbFaces()));
  for (int f = 0; f < iInput.GetNbFaces(); ++f) {
    const VELPolyFace* face = iInput.GetFace(f);
    const VELIPolySurface& input = *face->GetSurface();
    const VELIPolySurface& result = *iThick.m_Recorder.m_Ended[f].first->GetSurface();
    EXPECT_EQ(iThick.m_Recorder.m_Ended[f].second, face);
    // Ids of the result vertices seen so far. An insert that finds the id already there means a
    // vertex was reported twice; the size compared with GetNbVertices at the end shows that none
    // was left out. Together they make the reports match the result vertices one to one.
    std::set<int> reported;
    for (int v : UsedVertices(input)) {
      auto it = records.find({face, v});
      ASSERT_NE(it, records.end()) << "vertex " << v << " of face " << f << " not reported";
      ASSERT_EQ(it->second.size(), 2u) << "vertex " << v;
      // Two records alone could both be of the same side; the set would then hold one entry and
      // differ from the expected pair of outer and inner.
      std::set<int> sides;
      VELMathPoint p;
      input.GetVertexPosition(v, p);
      for (const Recorder::Vertex& r : it->second) {
        EXPECT_EQ(r.m_Surface, f);
        EXPECT_TRUE(reported.insert(r.m_Point.m_Index).second);
        sides.insert(r.m_Point.m_Side);
        VELMathPoint q;
        ASSERT_EQ(result.GetVertexPosition(r.m_Point.m_Index, q), S_OK);
        // A distance has no sign, so it is compared with the absolute value of the thickness. At
        // the corners of FoldedStrip too, a copy has to lie 0.05 (outer) or 0.1 (inner) from its
        // source vertex, not further out as a mitred corner would. The source position is read
        // untransformed, so this helper suits only runs without a transformation.
        const double expected = r.m_Point.m_Side == VELPolyBodyCellPoint::eOuter ? iOuter : iInner;
        EXPECT_NEAR(std::sqrt(q.SquareDistanceTo(p)), std::fabs(expected), 1e-12);
      }
      EXPECT_EQ(sides, (std::set<int>{VELPolyBodyCellPoint::eOuter, VELPolyBodyCellPoint::eInner}));
    }
    EXPECT_EQ(static_cast<int>(reported.size()), result.GetNbVertices()) << "a result vertex not reported";
  }
}

struct ThicknessCase {
  const char* m_Name;
  // A maker rather than a mesh, because the list of cases is static and shared by several tests:
  // each use builds its own mesh.
  std::function<rpl::SharedPtr<VELPolyMeshImpl>()> m_Mesh;
  double m_Inner, m_Outer;
  bool m_Flat;  // flat: the volume is area x (in + out)
};

const std::vector<ThicknessCase>& ThicknessCases() {
  // The cases vary one thing at a time: normals given or left to the operator, normals along or
  // against the triangles, a side of thickness 0, a hole with its second border loop, and a wall
  // with and without corners. A new case runs in both the volume test and the taper test, so its
  // mesh needs a border.
  static const std::vector<ThicknessCase> cases = {
      {"PlateWithNormals", [] { return WithNormal(vel::fixtures::MeshGrid(3), {0, 0, 1}); }, 0.2, 0.3, true},
      {"PlateComputedNormals", [] { return vel::fixtures::MeshGrid(3); }, 0.25, 0.25, true},
      {"PlateOnlyOuter", [] { return WithNormal(vel::fixtures::MeshGrid(2), {0, 0, 1}); }, 0.0, 0.4, true},
      {"PlateNormalsAgainstTriangles", [] { return WithNormal(vel::fixtures::MeshGrid(2), {0, 0, -1}); }, 0.1, 0.3,
       true},
      {"PlateWithHole", [] { return WithNormal(vel::fixtures::MeshAnnulus(), {0, 0, 1}); }, 0.15, 0.35, true},
      {"PlateWithHoleDownFacing", [] { return WithNormal(vel::fixtures::MeshAnnulus(true), {0, 0, -1}); }, 0.3, 0.1,
       true},
      {"StraightWall", [] { return MeshWall({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 2.0, 3); }, 0.1, 0.1, true},
      {"FoldedStrip", [] { return MeshWall({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 3, 0}}, 1.5, 2); }, 0.1, 0.05, false},
  };
  return cases;
}

// One case thickened: its input mesh and body, and the result.
struct ThickCase {
  explicit ThickCase(const ThicknessCase& iCase)
      : m_Mesh(iCase.m_Mesh()), m_Input(BodyOf(*m_Mesh)), m_Thick(Thicken(*m_Input, iCase.m_Inner, iCase.m_Outer)) {}
  // The members are initialized in the order of declaration, each from the one before: the mesh
  // makes the body, the body makes the result. Reordering them would read a member before it is
  // built. Keeping the input here also keeps the recorder's face pointers valid.
  rpl::SharedPtr<VELPolyMeshImpl> m_Mesh;
  rpl::SharedPtr<VELPolyBody> m_Input;
  Thickened m_Thick;
};

TEST(ThicknessOperator, ThickWallsAreClosedSolidsOfTheRightVolume) {
  for (const ThicknessCase& c : ThicknessCases()) {
    SCOPED_TRACE(c.m_Name);
    ThickCase run(c);
    const rpl::SharedPtr<VELPolyMeshImpl>& mesh = run.m_Mesh;
    const rpl::SharedPtr<VELPolyBody>& input = run.m_Input;
    const Thickened& thick = run.m_Thick;
    ASSERT_EQ(thick.m_Result, S_OK);
    ASSERT_TRUE(thick.m_Body);
    ASSERT_EQ(thick.m_Body->GetNbFaces(), 1);
    ASSERT_EQ(thick.m_Body->GetNbVolumes(), 1);
    ExpectSoundSolid(*thick.m_Body);
    const double volume = BodyVolume(*thick.m_Body);
    // StraightWall is 3 long and 2 high, so its area is 6 and its volume 6 * (0.1 + 0.1) = 1.2.
    // For FoldedStrip the product is only an estimate, as the material overlaps or spreads at the
    // corners: about 9.35 * 0.15 = 1.4, of which more than half is required.
    const double expected = VELPolyBodyArea::ComputeSurfaceArea(*mesh) * (c.m_Inner + c.m_Outer);
    if (c.m_Flat) {
      EXPECT_NEAR(volume, expected, 1e-9);
    } else {
      EXPECT_GT(volume, 0.5 * expected);  // outward, and no sheet collapsed
    }
    ExpectTwoOriginsPerVertex(*input, thick, c.m_Inner, c.m_Outer);
  }
}

// The taper pulls the two copies of every border vertex towards each other by the record's
// positions (as FaceMaperObserver::ShrinkBorder does); the walls follow and nothing opens.
TEST(ThicknessOperator, MovingTheCopiesOfBorderVerticesKeepsTheMeshClosed) {
  for (const ThicknessCase& c : ThicknessCases()) {
    SCOPED_TRACE(c.m_Name);
    ThickCase run(c);
    const rpl::SharedPtr<VELPolyMeshImpl>& mesh = run.m_Mesh;
    const Thickened& thick = run.m_Thick;
    ASSERT_EQ(thick.m_Result, S_OK);
    // Taken before the loop, since the moves below change the result body in place.
    const double before = BodyVolume(*thick.m_Body);
    // The border vertices of the input: those on an edge held by one triangle.
    std::set<int> border;
    VELPolySurfaceBorderLoopsExtractor loops(*mesh);
    loops.Run();
    for (const std::vector<int>& loop : loops.GetLoops()) border.insert(loop.begin(), loop.end());
    ASSERT_FALSE(border.empty());
    int moved = 0;
    for (const auto& [key, records] : thick.m_Recorder.ByInputVertex()) {
      // The vertex id alone identifies a border vertex here because each case has a single input
      // face. Vertices without exactly two records are passed over, and the count of moved
      // vertices checked after the loop reveals any that were skipped.
      if (!border.count(key.second) || records.size() != 2) continue;
      VELIPolySurface* s0 = thick.m_Recorder.m_Ended[records[0].m_Surface].first->GetSurface();
      VELIPolySurface* s1 = thick.m_Recorder.m_Ended[records[1].m_Surface].first->GetSurface();
      VELMathPoint p0, p1;
      s0->GetVertexPosition(records[0].m_Point.m_Index, p0);
      s1->GetVertexPosition(records[1].m_Point.m_Index, p1);
      // Each copy moves 0.3 of the gap towards the other, leaving 0.4 of it. In StraightWall the
      // copies are 0.2 apart, so each moves 0.06 and 0.08 remains. Both positions are read before
      // either is written, so the two moves are symmetric.
      const VELMathVector d = (p1 - p0) * (0.5 * 0.6);
      ASSERT_EQ(s0->SetVertexPosition(records[0].m_Point.m_Index, p0 + d), S_OK);
      ASSERT_EQ(s1->SetVertexPosition(records[1].m_Point.m_Index, p1 - d), S_OK);
      ++moved;
    }
    EXPECT_EQ(moved, static_cast<int>(border.size()));
    ExpectSoundSolid(*thick.m_Body);
    EXPECT_LT(BodyVolume(*thick.m_Body), before);
  }
}

TEST(ThicknessOperator, EveryFaceGivesItsOwnSurfaceInOrder) {
  // A plate of area 4 and a wall of area 2 at y = 5, clear of each other, so that the two
  // thickened solids don't meet.
  rpl::SharedPtr<VELPolyBody> input =
      BodyOf({WithNormal(vel::fixtures::MeshGrid(2), {0, 0, 1}), MeshWall({{0, 5, 0}, {2, 5, 0}}, 1.0, 1)});
  VELMathTransformation shift(VELMath3x3Matrix(), VELMathVector(10, 0, 0));
  Thickened thick = Thicken(*input, 0.1, 0.2, &shift);
  ASSERT_EQ(thick.m_Result, S_OK);
  ASSERT_EQ(thick.m_Body->GetNbFaces(), 2);
  EXPECT_EQ(thick.m_Body->GetNbVolumes(), 2);
  EXPECT_EQ(thick.m_Recorder.m_Begun, (std::vector<const VELPolyFace*>{input->GetFace(0), input->GetFace(1)}));
  ExpectSoundSolid(*thick.m_Body);
  VELMathBox box;
  thick.m_Body->GetFace(0)->GetSurface()->GetBoundingBox(box);
  // The plate's normals point along z, so thickening doesn't widen it in x and its lowest x is
  // just the shift of 10.
  EXPECT_NEAR(box.GetLow().x, 10.0, 1e-12);  // placed by the transformation
  EXPECT_NEAR(BodyVolume(*thick.m_Body), (4.0 + 2.0) * 0.3, 1e-9);
}

TEST(ThicknessOperator, ObserverThatIsNotObservingIsToldNothing) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = WithNormal(vel::fixtures::MeshSquare(), {0, 0, 1});
  rpl::SharedPtr<VELPolyBody> input = BodyOf(*mesh);
  // No output body is set here, unlike in Thicken, so the operator has to supply one itself.
  VELPolyBodyThicknessOperator oper;
  oper.SetThicknessValues(0.1, 0.1);
  Recorder quiet;
  quiet.m_Observing = false;
  ASSERT_EQ(oper.Run(*input, nullptr, &quiet), S_OK);
  EXPECT_TRUE(quiet.m_Begun.empty() && quiet.m_Vertices.empty() && quiet.m_Ended.empty());
  ASSERT_TRUE(oper.GetResult());  // a new body when none was set
  EXPECT_EQ(oper.GetResult()->GetNbFaces(), 1);
}

TEST(ThicknessOperator, EmptyBodyGivesAnEmptySolid) {
  rpl::SharedPtr<VELPolyBody> input = VELPolyBody::NewNative(false);
  Thickened thick = Thicken(*input, 0.1, 0.1);
  ASSERT_EQ(thick.m_Result, S_OK);
  EXPECT_EQ(thick.m_Body->GetNbFaces(), 0);
  EXPECT_TRUE(thick.m_Recorder.m_Vertices.empty());
}

TEST(ThicknessOperator, RefusedInputsLeaveTheOutputUntouched) {
  struct Case {
    const char* m_Name;
    std::function<rpl::SharedPtr<VELPolyMeshImpl>()> m_Mesh;
    double m_Inner, m_Outer;
  };
  const double nan = std::nan("");
  // The first three rows pair a good mesh with bad thicknesses, such as the sum 0.1 - 0.2 = -0.1;
  // the others pair good thicknesses with a bad mesh. In NoUsableNormal the three points lie on
  // the x axis, so the cross product of the triangle's edges is zero and gives no direction.
  const std::vector<Case> cases = {
      {"ZeroThickness", [] { return vel::fixtures::MeshSquare(); }, 0.0, 0.0},
      {"NegativeSum", [] { return vel::fixtures::MeshSquare(); }, 0.1, -0.2},
      {"NotANumber", [] { return vel::fixtures::MeshSquare(); }, nan, 0.1},
      {"Fin", [] { return vel::fixtures::MeshFin(); }, 0.1, 0.1},
      {"FlippedNeighbour", [] { return vel::fixtures::MeshFlippedNeighbour(); }, 0.1, 0.1},
      {"RepeatedVertex",
       [] { return vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 1, 2}}); }, 0.1, 0.1},
      {"NoUsableNormal",
       [] { return vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1, 2, 3}}); }, 0.1, 0.1},
      {"InfiniteCoordinate",
       [] { return vel::fixtures::MeshFrom({{0, 0, 0}, {1, 0, 0}, {0, HUGE_VAL, 0}}, {{1, 2, 3}}); }, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = c.m_Mesh();
    rpl::SharedPtr<VELPolyBody> input = BodyOf(*mesh);
    rpl::SharedPtr<VELPolyBody> output = VELPolyBody::NewNative(false);
    VELPolyBodyThicknessOperator oper;
    oper.SetOutputPolyBody(output);
    oper.SetThicknessValues(c.m_Inner, c.m_Outer);
    Recorder recorder;
    // Starts capturing before Run, so that the single error line of the refusal can be counted.
    VELRPLOutputCapture capture;
    EXPECT_EQ(oper.Run(*input, nullptr, &recorder), E_INVALIDARG);
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1) << capture.GetText();
    // GetResult is null although an output body was set, and that body stays empty. The observer
    // hears nothing either, so a refusal has to be decided before the first surface begins.
    EXPECT_FALSE(oper.GetResult());
    EXPECT_EQ(output->GetNbFaces(), 0);
    EXPECT_TRUE(recorder.m_Begun.empty() && recorder.m_Vertices.empty());
  }
}

TEST(ThicknessOperator, FailureSeamFailsTheRun) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = WithNormal(vel::fixtures::MeshSquare(), {0, 0, 1});
  rpl::SharedPtr<VELPolyBody> input = BodyOf(*mesh);
  // Makes one call of Run fail. The object is still in scope at the last line of the test, where
  // the second run succeeds because the one failure is used up.
  vel::testing::ScopedFailures failures("VELPolyBodyThicknessOperator::Run", 1);
  VELRPLOutputCapture capture;
  Thickened thick = Thicken(*input, 0.1, 0.1);
  EXPECT_EQ(thick.m_Result, E_FAIL);
  EXPECT_FALSE(thick.m_Body);
  EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1);
  EXPECT_EQ(Thicken(*input, 0.1, 0.1).m_Result, S_OK);  // the next call runs
}

// ---------------------------------------------------------------------------------------------
// Border edges.

TEST(BoundingEdgesCreator, OneClosedEdgePerBorderLoopAndNoneTwice) {
  rpl::SharedPtr<VELPolyBody> body =
      BodyOf({vel::fixtures::MeshAnnulus(), vel::fixtures::MeshSquare(), vel::fixtures::MeshTetrahedron()});
  ASSERT_EQ(VELPolyBodyBoundingEdgesCreator::Run(*body), S_OK);
  ASSERT_EQ(body->GetNbEdges(), 3);  // outer and inner loop of the annulus, the square's loop
  for (int e = 0; e < body->GetNbEdges(); ++e) {
    const VELPolyEdge* edge = body->GetEdge(e);
    const std::vector<VELMathPoint>& points = edge->GetCurve()->GetPoints();
    // Four corners and the first one again: a closed edge repeats its start point, and its start
    // and end are the same vertex object.
    EXPECT_EQ(points.size(), 5u);
    EXPECT_EQ(points.front(), points.back());
    EXPECT_EQ(edge->GetStartVertex(), edge->GetEndVertex());
    EXPECT_EQ(edge->GetStartVertex()->GetPoint()->GetPosition(), points.front());
  }
  // A second run on the same body has to recognise the loops that already have an edge; otherwise
  // the count would double to 6.
  ASSERT_EQ(VELPolyBodyBoundingEdgesCreator::Run(*body), S_OK);
  EXPECT_EQ(body->GetNbEdges(), 3);
}

TEST(BoundingEdgesCreator, VertexCreatorMakesTheVertices) {
  struct Shared : VELPolyBodyVertexCreator {
    VELPolyVertex* m_Vertex = nullptr;
    int m_Calls = 0;
    VELPolyVertex* CreateVertex(VELPolyBody& ioBody, const VELMathPoint& iPosition) override {
      ++m_Calls;
      // Makes a vertex on the first call and returns that one afterwards whatever the position.
      // Three loops thus ask three times but leave one vertex in the body, which shows that the
      // edges creator adds no vertices of its own when it is given a creator.
      if (!m_Vertex) m_Vertex = ioBody.MakeVertex(VELPolyPoint::New(iPosition).Get());
      return m_Vertex;
    }
  } creator;
  rpl::SharedPtr<VELPolyBody> body = BodyOf({vel::fixtures::MeshSquare(), vel::fixtures::MeshBowTie()});
  ASSERT_EQ(VELPolyBodyBoundingEdgesCreator::Run(*body, &creator), S_OK);
  EXPECT_EQ(body->GetNbEdges(), 3);  // the square's loop and the bow-tie's two fans
  EXPECT_EQ(creator.m_Calls, 3);
  EXPECT_EQ(body->GetNbVertices(), 1);
}

}  // namespace
