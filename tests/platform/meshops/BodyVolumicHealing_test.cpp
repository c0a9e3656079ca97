// The volumic healing of a thick body: holes, overlapping solids in one soup, orientation and
// degenerate or repeated triangles, each healed into a valid solid of the right volume; the
// progress callback stopping the stages, a time limit on a fake clock, and refused settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "BodyCheckFixtures.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyHealingWithOverlay.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using vel::fixtures::BodyOf;
using vel::fixtures::MeshBox;

// The settings the thick cleaner gives the healer.
VELPolyBodyHealingWithOverlayVolumicOptions HostOptions() {
  VELPolyBodyHealingWithOverlayVolumicOptions options;
  options.AddFillHoleMethod(0);
  options.AddFillHoleMethod(1);
  options.SetGMTolerance(&VELGetDefaultTolerance());
  options.SetContactMode(0);
  // Far above the holes of the fixtures, whose borders are a few units long, so the limit doesn't
  // come into play unless a test lowers it.
  options.m_MaxHoleSize = 100.0;
  options.m_RemoveSelfIntersections = true;
  options.m_RemoveDegenerateFaces = true;
  // The bits are added to the flags the options already carry, so those stay set.
  options.m_Flags |= 0x1 | 0x20000;
  options.m_MinEdgeLength = 0.001;
  options.m_MaxAngle = 3.141592653589793;
  return options;
}

// Appends every vertex slot of iMesh to ioMesh (ids 1..max of iMesh shifted by the returned
// offset).
int AppendVertices(VELPolyMeshImpl& ioMesh, const VELIPolySurface& iMesh) {
  // Read before the first vertex is added: it is the highest id in use, and the new vertices
  // follow it. If ioMesh ends at id 8, vertex 3 of iMesh becomes 11. Empty slots are copied as
  // well, because skipping one would shift the ids after it and the triangles would point at the
  // wrong corners.
  const int offset = ioMesh.GetMaxVertexIndex();
  int id = 0;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    ioMesh.AddVertex(p, id);
  }
  return offset;
}

// The triangles of iMesh, except those whose three corners satisfy iDrop, in one new mesh;
// iFlip reverses the kept triangles that satisfy it.
rpl::SharedPtr<VELPolyMeshImpl> Edited(const VELIPolySurface& iMesh,
                                       const std::function<bool(const VELMathPoint[3])>& iDrop,
                                       const std::function<bool(int)>& iFlip = nullptr) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  // The target is empty, so the offset is 0 and the corner ids of iMesh can be used unchanged.
  // Vertices of dropped triangles stay in the mesh even if nothing uses them any more.
  AppendVertices(*mesh, iMesh);
  int id = 0;
  for (int t = iMesh.GetNextTriangle(0); t; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    // Dropping goes by the corner positions and flipping by the triangle id. Either function may
    // be empty, which means drop none or flip none. Swapping two corners reverses the winding
    // without moving anything.
    if (iDrop && iDrop(p)) continue;
    if (iFlip && iFlip(t)) std::swap(v[1], v[2]);
    mesh->AddTriangle(v, id);
  }
  return mesh;
}

// Two meshes as one soup: the vertices and triangles of both in one mesh.
rpl::SharedPtr<VELPolyMeshImpl> OneSoup(const VELIPolySurface& iA, const VELIPolySurface& iB) {
  // With nothing to drop or flip, Edited serves as a plain copy. The vertices of iB are appended
  // without merging those at equal positions, so the two solids share no vertex and stay separate
  // shells in one mesh.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = Edited(iA, nullptr);
  const int offset = AppendVertices(*mesh, iB);
  int id = 0;
  for (int t = iB.GetNextTriangle(0); t; t = iB.GetNextTriangle(t)) {
    int v[3];
    iB.GetTriangle(t, v);
    mesh->AddTriangle(v[0] + offset, v[1] + offset, v[2] + offset, id);
  }
  return mesh;
}

bool AllAt(const VELMathPoint p[3], int iAxis, double iValue) {
  // Compared exactly, without a tolerance: the box coordinates used here, such as 0 and 1, are
  // represented exactly in floating point.
  return p[0][iAxis] == iValue && p[1][iAxis] == iValue && p[2][iAxis] == iValue;
}

struct HealCase {
  const char* m_Name;
  std::function<rpl::SharedPtr<VELPolyBody>()> m_Body;
  // The volume of the union where solids overlap: two boxes of side 2 sharing a unit cube give 8 +
  // 8 - 1 = 15.
  double m_Volume;  // of the healed solid
};

std::vector<HealCase> VolumicCases() {
  const VELMathPoint o(0, 0, 0), one(1, 1, 1);
  return {
      {"CubeWithSquareHole",
       [=] { return BodyOf(*Edited(*MeshBox(o, one), [](const VELMathPoint p[3]) { return AllAt(p, 2, 1.0); })); },
       1.0},
      {"CubeWithTriangleHole",
       [=] {
         // Lets only the first triangle on the side x = 0 be dropped: the assignment in the return
         // yields true once, and later calls see the flag set. It lives inside the maker, so every
         // body made starts with it cleared.
         bool dropped = false;
         return BodyOf(*Edited(*MeshBox(o, one), [&](const VELMathPoint p[3]) {
           if (dropped || !AllAt(p, 0, 0.0)) return false;
           return dropped = true;
         }));
       },
       1.0},
      {"TwoHolesOnOppositeSides",
       [=] {
         return BodyOf(*Edited(*MeshBox(o, one),
                               [](const VELMathPoint p[3]) { return AllAt(p, 1, 0.0) || AllAt(p, 1, 1.0); }));
       },
       1.0},
      {"InterpenetratingBoxesInOneSoup",
       [] { return BodyOf(*OneSoup(*MeshBox({0, 0, 0}, {2, 2, 2}), *MeshBox({1, 1, 1}, {3, 3, 3}))); }, 15.0},
      {"BoxPiercingBoxAsTwoFaces", [] { return vel::fixtures::BodyBoxPiercingBox(); }, 9.0},
      {"InsideOutCube", [=] { return BodyOf(*Edited(*MeshBox(o, one), nullptr, [](int) { return true; })); }, 1.0},
      {"CubeWithFlippedTriangle", [=] { return BodyOf(*Edited(*MeshBox(o, one), nullptr, [](int t) { return t == 3; })); },
       1.0},
      {"CubeWithRepeatedAndFlatTriangles",
       [=] {
         rpl::SharedPtr<VELPolyMeshImpl> mesh = Edited(*MeshBox(o, one), nullptr);
         int id = 0, a = 0;
         mesh->AddTriangle(1, 2, 3, id);
         int v[3];
         // Read back from the mesh so that the repeat has the same corners in the same order as
         // triangle 1.
         mesh->GetTriangle(1, v);
         mesh->AddTriangle(v, id);                        // a repeat
         mesh->AddVertex(VELMathPoint(0.5, 0, 0), a);     // on the edge (0,0,0)-(1,0,0)
         mesh->AddTriangle(1, 2, a, id);                  // flat
         return BodyOf(*mesh);
       },
       1.0},
  };
}

void ExpectValidSolid(const VELPolyBody& iBody, double iVolume) {
  // Asserted first because the checks below look at face 0 alone. A body that went in with two
  // faces has to come out with one.
  ASSERT_EQ(iBody.GetNbFaces(), 1);
  EXPECT_TRUE(Poly::IsSolid(iBody));
  const VELIPolySurface& surface = *iBody.GetFace(0)->GetSurface();
  VELPolyMeshValidityReport report;
  ASSERT_EQ(VELPolyMeshValidity::Check(surface, report), S_OK);
  EXPECT_TRUE(report.IsValid()) << report.Describe();
  VELPolyBodyGeoChecker checker;
  EXPECT_EQ(checker.FullCheck(iBody), S_OK) << checker.GetDefects().size() << " defects";
  // The volume is signed, so a closed solid facing inwards fails here even though its size is
  // right.
  EXPECT_NEAR(vel::fixtures::SignedVolume(surface), iVolume, 1e-9);
}

TEST(VolumicHealing, InvalidThickBodiesBecomeValidSolids) {
  for (const HealCase& c : VolumicCases()) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyBody> body = c.m_Body();
    {
      // The fixture is broken to begin with: the checker finds a defect or the volume is turned
      // inside out.
      Poly::SetSolidType(*body);
      VELPolyBodyGeoChecker checker;
      EXPECT_TRUE(checker.FullCheck(*body) != S_OK ||
                  vel::fixtures::SignedVolume(*body->GetFace(0)->GetSurface()) < 0.0);
    }
    VELPolyBodyHealingWithOverlay healer(HostOptions());
    ASSERT_EQ(healer.Run(*body, nullptr, 0), S_OK);
    EXPECT_EQ(healer.GetNbStagesDone(), VELPolyBodyHealingWithOverlay::eNbVolumicStages);
    ASSERT_TRUE(healer.GetResult());
    ExpectValidSolid(*healer.GetResult(), c.m_Volume);
  }
}

TEST(VolumicHealing, EveryFillHoleMethodClosesTheCube) {
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    // Default options with a single method, so that no other method can close the hole in its
    // place.
    VELPolyBodyHealingWithOverlayVolumicOptions options;
    options.AddFillHoleMethod(method);
    rpl::SharedPtr<VELPolyBody> body =
        BodyOf(*Edited(*MeshBox({0, 0, 0}, {1, 1, 1}), [](const VELMathPoint p[3]) { return AllAt(p, 2, 1.0); }));
    VELPolyBodyHealingWithOverlay healer(options);
    ASSERT_EQ(healer.Run(*body), S_OK);
    ExpectValidSolid(*healer.GetResult(), 1.0);
  }
}

TEST(VolumicHealing, AHoleLongerThanTheLimitIsLeftAndTheRunFails) {
  VELPolyBodyHealingWithOverlayVolumicOptions options = HostOptions();
  // The limit is compared with the length of the whole border, four sides of 1, and not with the
  // width of the hole, which would fit.
  options.m_MaxHoleSize = 3.9;  // the square hole's border is 4 long
  rpl::SharedPtr<VELPolyBody> body =
      BodyOf(*Edited(*MeshBox({0, 0, 0}, {1, 1, 1}), [](const VELMathPoint p[3]) { return AllAt(p, 2, 1.0); }));
  VELPolyBodyHealingWithOverlay healer(options);
  VELRPLOutputCapture capture;
  // A hole left open makes the run fail without a result, unlike a stop by the progress callback,
  // which returns S_FALSE and keeps the body made so far.
  EXPECT_EQ(healer.Run(*body), E_FAIL);
  EXPECT_FALSE(healer.GetResult());
  const std::string text = capture.GetText();
  EXPECT_EQ(vel::fixtures::CountErrorLines(text), 1) << text;
  EXPECT_NE(text.find("boundary edges"), std::string::npos) << text;
}

TEST(VolumicHealing, RefusesUnknownSettings) {
  struct Row {
    const char* m_Name;
    std::function<void(VELPolyBodyHealingWithOverlayVolumicOptions&)> m_Set;
  };
  // Each row spoils one setting of options that are otherwise accepted: the first method number
  // past 0, 1 and 2, a size that is not a number, an infinite length and a negative tolerance. The
  // options are built anew for every row, so the bad values don't add up.
  const std::vector<Row> rows = {
      {"FillHoleMethod", [](auto& o) { o.AddFillHoleMethod(3); }},
      {"HoleSize", [](auto& o) { o.m_MaxHoleSize = std::nan(""); }},
      {"EdgeLength", [](auto& o) { o.m_MinEdgeLength = HUGE_VAL; }},
      {"HealingTolerance", [](auto& o) { o.SetHealingTolerance(-1.0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Name);
    VELPolyBodyHealingWithOverlayVolumicOptions options = HostOptions();
    row.m_Set(options);
    VELPolyBodyHealingWithOverlay healer(options);
    VELRPLOutputCapture capture;
    // The box is closed and whole, so the refusal can only come from the settings.
    EXPECT_EQ(healer.Run(*BodyOf(*MeshBox({0, 0, 0}, {1, 1, 1}))), E_INVALIDARG);
    EXPECT_FALSE(healer.GetResult());
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1);
  }
}

// A callback on a fake clock: every call is one stage of iStep milliseconds; it asks to stop
// once the time spent exceeds the limit (a limit of 0 or less never stops), as the thick
// cleaner's callback does on the steady clock.
class FakeClockCallback : public VELProgressCallback {
public:
  FakeClockCallback(double iLimit, double iStep) : m_Limit(iLimit), m_Step(iStep) {}
  bool OnProgress(double iPercentage) override {
    m_Positions.push_back(iPercentage);
    // The step is added before the comparison, and the comparison is strict. With a limit of 25
    // and steps of 10, the calls see 10, 20 and 30, and the third asks to stop. A limit of 60 is
    // reached but not exceeded by the sixth call, so the run goes on.
    m_Elapsed += m_Step;
    return !(m_Limit > 0.0 && m_Elapsed > m_Limit);
  }
  std::vector<double> m_Positions;

private:
  double m_Limit, m_Step, m_Elapsed = 0.0;
};

TEST(VolumicHealing, ProgressCallbackStopsTheStagesWithinOneStage) {
  struct Row {
    double m_Limit, m_Step;
    int m_Stages;  // stages done when the run ends
  };
  // The rows 59 and 60 sit on either side of the sixth call, at 60 ms: the first stops there, the
  // second finishes all 7 stages. The limit 0 never stops.
  for (const Row& row : {Row{1.0, 10.0, 1}, Row{25.0, 10.0, 3}, Row{59.0, 10.0, 6}, Row{60.0, 10.0, 7},
                         Row{0.0, 10.0, 7}}) {
    SCOPED_TRACE(row.m_Limit);
    rpl::SharedPtr<FakeClockCallback> callback = rpl::MakeShared<FakeClockCallback>(row.m_Limit, row.m_Step);
    rpl::SharedPtr<VELPolyBody> body =
        BodyOf(*OneSoup(*MeshBox({0, 0, 0}, {2, 2, 2}), *MeshBox({1, 1, 1}, {3, 3, 3})));
    VELPolyBodyHealingWithOverlay healer(HostOptions());
    // The healer gets a plain pointer, so the shared pointer above has to live until Run returns.
    healer.SetProgressCallback(callback.Get());
    VELRPLOutputCapture capture;
    const HRESULT result = healer.Run(*body);
    EXPECT_EQ(healer.GetNbStagesDone(), row.m_Stages);
    // The callback is asked between stages, not after the last one, so a full run of 7 stages
    // makes 6 calls. The position after stage k + 1 is that share of 100, starting at about 14.29.
    const int calls = std::min(row.m_Stages, VELPolyBodyHealingWithOverlay::eNbVolumicStages - 1);
    ASSERT_EQ(callback->m_Positions.size(), static_cast<std::size_t>(calls));
    for (int k = 0; k < calls; ++k) EXPECT_NEAR(callback->m_Positions[k], 100.0 * (k + 1) / 7.0, 1e-9);
    const std::string text = capture.GetText();
    if (row.m_Stages < VELPolyBodyHealingWithOverlay::eNbVolumicStages) {
      // S_FALSE counts as a success code, so a caller testing only for failure wouldn't notice the
      // early stop; the value itself has to be compared.
      EXPECT_EQ(result, S_FALSE);
      EXPECT_NE(text.find("stopped by the progress callback after stage " + std::to_string(row.m_Stages)),
                std::string::npos)
          << text;
      ASSERT_TRUE(healer.GetResult());  // what the stages done made
      EXPECT_EQ(healer.GetResult()->GetNbFaces(), 1);
    } else {
      EXPECT_EQ(result, S_OK);
      EXPECT_EQ(text.find("stopped"), std::string::npos);
      ExpectValidSolid(*healer.GetResult(), 15.0);
    }
  }
}

TEST(VolumicHealing, EmptyBodyGivesAnEmptySolid) {
  VELPolyBodyHealingWithOverlay healer(HostOptions());
  // The empty input is a temporary that is released at the end of this statement, so the result is
  // read when the caller no longer holds the input.
  ASSERT_EQ(healer.Run(*VELPolyBody::NewNative(false)), S_OK);
  ASSERT_TRUE(healer.GetResult());
  EXPECT_EQ(healer.GetResult()->GetNbFaces(), 0);
}

}  // namespace
