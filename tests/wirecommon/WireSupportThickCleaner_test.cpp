// The thick cleaner: its modes on a valid cube, a cube with a missing triangle (healed) and two
// overlapping cubes (wrapped), the user callback (replacing the mesh, handing back none, missing),
// the healing's time limit on a fake clock, a healer that throws, and the vertex clean-up.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "VELTORWireSupportThickCleaner.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using VELTORWireSupportCommon::VELTORWireSupportThickCleaner;
using Mode = VELTORWireSupport::CollisionMode;

// Returns a fresh mesh on each call, so a test can edit its cube without touching another's, and
// pointer comparisons tell the input from a result.
rpl::SharedPtr<VELPolyMeshImpl> Cube() {
  return vel::distancetests::MeshBox(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1));
}

/// The unit cube with its first triangle removed: open along one triangle's border.
rpl::SharedPtr<VELPolyMeshImpl> CubeWithHole() {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = Cube();
  // Leaves 11 of the 12 triangles. The eight corners all stay in use, because each one also
  // belongs to triangles of other faces.
  mesh->RemoveTriangle(mesh->GetNextTriangle(0), false);
  return mesh;
}

/// Two unit cubes overlapping by half, in one mesh: closed, but its two shells cross.
rpl::SharedPtr<VELPolyMeshImpl> OverlappingCubes() {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = Cube();
  rpl::SharedPtr<VELPolyMeshImpl> other =
      vel::distancetests::MeshBox(VELMathPoint(0.5, 0.5, 0.5), VELMathPoint(1.5, 1.5, 1.5));
  // Maps vertex ids of the second cube to their new ids in the first mesh. Ids start at 1, so slot
  // 0 stays unused, and sizing by the greatest id rather than the count tolerates gaps.
  std::vector<int> ids(static_cast<size_t>(other->GetMaxVertexIndex() + 1), 0);
  for (int v = other->GetNextVertex(0); v > 0; v = other->GetNextVertex(v)) {
    VELMathPoint p;
    other->GetVertexPosition(v, p);
    mesh->AddVertex(p, ids[static_cast<size_t>(v)]);
  }
  for (int t = other->GetNextTriangle(0); t > 0; t = other->GetNextTriangle(t)) {
    int c[3], id = 0;
    other->GetTriangle(t, c);
    // Corners keep their order through the id map, so the second shell keeps its outward
    // orientation. The vertices must all be copied before this loop, or the map would still hold
    // zeros.
    mesh->AddTriangle(ids[static_cast<size_t>(c[0])], ids[static_cast<size_t>(c[1])], ids[static_cast<size_t>(c[2])],
                      id);
  }
  return mesh;
}

bool IsClosed(VELIPolyMesh& iMesh) { return vel::fixtures::DescribeClosedOrientedDefect(iMesh).empty(); }

/// A callback that hands back a fixed mesh (or none) and a fixed answer.
class FixedCallBack : public VELTORHealingUserCallBack {
public:
  FixedCallBack(rpl::SharedPtr<VELIPolyMesh> iMesh, bool iAnswer) : m_Mesh(std::move(iMesh)), m_Answer(iAnswer) {}
  bool Run(VELIPolyMesh* iMesh, rpl::SharedPtr<VELIPolyMesh>& oMesh, VELTORWireSupport*) override {
    m_Seen = iMesh;
    // Assigned whatever the answer is, so a test can pair a refusal with a mesh, or an acceptance
    // with a null one.
    oMesh = m_Mesh;
    return m_Answer;
  }
  rpl::SharedPtr<VELIPolyMesh> m_Mesh;
  bool m_Answer;
  // Raw pointer kept for identity checks only; it owns nothing.
  VELIPolyMesh* m_Seen = nullptr;
};

// What one run leaves behind, kept after the cleaner and the output capture are gone.
struct Outcome {
  bool m_Result = false;
  rpl::SharedPtr<VELIPolyMesh> m_Cleaned;
  std::string m_Text;
};

// Runs a new cleaner for each call, so no mode, callback or flag carries over between cases. iMode
// is a bit mask: heal and wrap can be requested together.
Outcome Clean(VELIPolyMesh& iMesh, int iMode, rpl::SharedPtr<VELTORHealingUserCallBack> iCallBack = {}) {
  VELTORWireSupportThickCleaner cleaner(nullptr, nullptr);
  cleaner.CollisionMode.mode = iMode;
  cleaner.CollisionMode.healingUserCallBack = std::move(iCallBack);
  Outcome outcome;
  // Must exist before Run, and its text must be read before the function returns, as the capture
  // ends with this scope.
  VELRPLOutputCapture capture;
  outcome.m_Result = cleaner.Run(nullptr, &iMesh, outcome.m_Cleaned, 0);
  outcome.m_Text = capture.GetText();
  return outcome;
}

// Plain substring search, so a line with a varying tail, such as a measured time, is matched by
// its fixed beginning.
bool Has(const std::string& iText, const char* iLine) { return iText.find(iLine) != std::string::npos; }

TEST(ThickCleanerModes, ModeZeroRunsNoCheck) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithHole();
  const Outcome out = Clean(*mesh, 0);
  EXPECT_TRUE(out.m_Result);
  // Pointer equality shows that the input itself came back, not an equal copy.
  EXPECT_EQ(out.m_Cleaned.Get(), mesh.Get());
  EXPECT_TRUE(Has(out.m_Text, "oCleaned->GetNbTriangles() = 11\n"));
  EXPECT_FALSE(Has(out.m_Text, "VELPolyBodyGeoChecker"));
}

TEST(ThickCleanerModes, ValidMeshIsNotCleaned) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = Cube();
  const Outcome out = Clean(*mesh, Mode::CollisionModeHeal | Mode::CollisionModeWrap);
  EXPECT_TRUE(out.m_Result);
  EXPECT_EQ(out.m_Cleaned.Get(), mesh.Get());
  EXPECT_TRUE(Has(out.m_Text, "[VELTOR_LOGTIME:VELPolyBodyGeoChecker] take "));
  EXPECT_TRUE(Has(out.m_Text, "VELTORWireSupportThickCleaner, Not Required\n"));
  EXPECT_FALSE(Has(out.m_Text, "Heal Required"));
}

TEST(ThickCleanerModes, HealClosesACubeWithAMissingTriangle) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithHole();
  // Wrapping is requested too, so the missing wrap line below proves that a successful heal ends
  // the cleaning.
  const Outcome out = Clean(*mesh, Mode::CollisionModeHeal | Mode::CollisionModeWrap);
  EXPECT_TRUE(out.m_Result);
  ASSERT_TRUE(out.m_Cleaned);
  EXPECT_NE(out.m_Cleaned.Get(), mesh.Get());
  EXPECT_TRUE(IsClosed(*out.m_Cleaned));
  // The volume is signed: a cube closed with its triangles turned inward would give -1 and fail.
  EXPECT_NEAR(vel::fixtures::SignedVolume(*out.m_Cleaned), 1.0, 1e-9);
  EXPECT_TRUE(Has(out.m_Text, "VELTORWireSupportThickCleaner, Heal Required\n"));
  EXPECT_TRUE(Has(out.m_Text, "[VELTOR_LOGTIME:Healer] take "));
  EXPECT_FALSE(Has(out.m_Text, "Wrap Required"));
}

TEST(ThickCleanerModes, WrapOfTwoOverlappingCubes) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = OverlappingCubes();
  const Outcome out = Clean(*mesh, Mode::CollisionModeWrap);
  EXPECT_TRUE(out.m_Result);
  ASSERT_TRUE(out.m_Cleaned);
  EXPECT_TRUE(Has(out.m_Text, "VELTORWireSupportThickCleaner, Wrap Required\n"));
  EXPECT_TRUE(Has(out.m_Text, "Wrap using cell size :"));
  EXPECT_TRUE(IsClosed(*out.m_Cleaned));
  // The hull holds both cubes (union 1.875) within the voxel's reach, and no unused vertex.
  const double volume = vel::fixtures::SignedVolume(*out.m_Cleaned);
  // The cubes share a corner block of 0.5 * 0.5 * 0.5 = 0.125, hence 1 + 1 - 0.125 = 1.875. The
  // upper bound is the box around both, 1.5 cubed = 3.375, so a wrap that merely filled that box
  // fails.
  EXPECT_GT(volume, 1.875 - 1e-6);
  EXPECT_LT(volume, 3.375);
  std::vector<int> ids;
  out.m_Cleaned->GetVertexIds(ids);
  EXPECT_EQ(static_cast<int>(ids.size()), out.m_Cleaned->GetNbVertices());
}

TEST(ThickCleanerModes, UserCallback) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithHole();
  rpl::SharedPtr<VELIPolyMesh> replacement = Cube();
  struct Case {
    const char* m_Name;
    bool m_WithCallBack;
    bool m_GivesMesh;
    bool m_Answer;
  };
  for (const Case& c : {Case{"replaces", true, true, true}, Case{"hands back none", true, false, true},
                        Case{"says no", true, true, false}, Case{"missing", false, false, false}}) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<FixedCallBack> callBack;
    if (c.m_WithCallBack) {
      callBack =
          rpl::MakeShared<FixedCallBack>(c.m_GivesMesh ? replacement : rpl::SharedPtr<VELIPolyMesh>(), c.m_Answer);
    }
    const Outcome out = Clean(*mesh, Mode::CollisionModeUserCallBack, callBack);
    // A missing callback counts as a failure, while a callback that accepts without giving a mesh
    // counts as a success.
    EXPECT_EQ(out.m_Result, c.m_WithCallBack && c.m_Answer);
    ASSERT_TRUE(out.m_Cleaned);
    // The mesh and the answer are independent: "says no" returns false yet still hands out the
    // replacement. Without a mesh from the callback, the input comes back, even when the run
    // fails.
    EXPECT_EQ(out.m_Cleaned.Get(), c.m_GivesMesh ? replacement.Get() : static_cast<VELIPolyMesh*>(mesh.Get()));
    if (callBack) {
      EXPECT_EQ(callBack->m_Seen, mesh.Get());
    }
    EXPECT_EQ(Has(out.m_Text, "Cannot call healingUserCallBack (nullptr)\n"), !c.m_WithCallBack);
  }
}

TEST(ThickCleanerModes, FailedHealKeepsTheMeshForTheNextStep) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithHole();
  vel::testing::ScopedFailures failures("VELPolyBodyHealingWithOverlay::Run", 1);
  // Only healing is requested, so no wrap can replace the mesh after the failure and the input
  // must come back.
  const Outcome out = Clean(*mesh, Mode::CollisionModeHeal);
  EXPECT_TRUE(out.m_Result);
  EXPECT_EQ(out.m_Cleaned.Get(), mesh.Get());
  EXPECT_TRUE(Has(out.m_Text, "[FAILUREOF:healer.Run(iBody)]"));
}

// The healer asks its progress callback after each stage; a fake clock that moves 400 ms per
// reading makes a limit of 1000 ms stop it after a few stages, and a limit of 0 never.
TEST(ThickCleanerHeal, TimeLimitOnAFakeClock) {
  for (unsigned limit : {0u, 1000u}) {
    SCOPED_TRACE(limit);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithHole();
    rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
    // Heal takes a body rather than a mesh, so the open cube is first added to one as a face.
    body->MakeFace(*mesh);
    VELTORWireSupportThickCleaner cleaner(nullptr, nullptr);
    double now = 0.0;
    // If the stopwatch starts at 400 and each check reads once, the elapsed times are 400, 800 and
    // 1200, so the third check passes the limit of 1000.
    cleaner.SetClock([&now] { return now += 400.0; });
    VELRPLOutputCapture capture;
    rpl::SharedPtr<VELPolyBody> healed = cleaner.Heal(*body, limit);
    // Reaching the limit is no failure: a body still comes back, and only the flag and the log
    // line tell that healing stopped early.
    EXPECT_TRUE(healed);
    EXPECT_EQ(cleaner._HealingTimeLimitReached, limit > 0);
    EXPECT_EQ(Has(capture.GetText(), "Healing reached Time Limit\n"), limit > 0);
    EXPECT_TRUE(Has(capture.GetText(), "MyVELProgressCallback iProgressPercentage="));
  }
}

// Regression: only character strings were caught around the healer, so a standard exception
// thrown while healing left the library. The fake clock throws when the heal starts its stopwatch.
TEST(ThickCleanerHeal, AnyExceptionFromTheHealGivesNull) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithHole();
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(*mesh);
  struct Case {
    std::function<double()> m_Clock;
    const char* m_Line;
  };
  // One case for each kind of throw: a standard exception, a character string, and an int, which
  // carries no text, so only the prefix is expected.
  for (const Case& c :
       {Case{[]() -> double { throw std::runtime_error("bad stage"); }, "[FATAL] from healer bad stage\n"},
        Case{[]() -> double { throw "text"; }, "[FATAL] from healer text\n"},
        Case{[]() -> double { throw 3; }, "[FATAL] from healer "}}) {
    SCOPED_TRACE(c.m_Line);
    VELTORWireSupportThickCleaner cleaner(nullptr, nullptr);
    cleaner.SetClock(c.m_Clock);
    VELRPLOutputCapture capture;
    // Reaching this check already shows that the exception stayed inside Heal; the null result is
    // how the caller learns of it.
    EXPECT_FALSE(cleaner.Heal(*body, 0));
    EXPECT_FALSE(cleaner._HealingTimeLimitReached);
    EXPECT_TRUE(Has(capture.GetText(), c.m_Line));
  }
}

TEST(ThickCleanerWrap, CellCountsAndSize) {
  rpl::SharedPtr<VELPolyMeshImpl> slab = vel::distancetests::MeshBox(VELMathPoint(0, 0, 0), VELMathPoint(10, 10, 0.1));
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(*slab);
  VELTORWireSupportThickCleaner cleaner(nullptr, nullptr);
  VELRPLOutputCapture capture;
  // Cell size 0: the diagonal of the grown box over 50; the thin axis still gets 4 cells.
  rpl::SharedPtr<VELIPolyMesh> wrapped = cleaner.DoWrap(*body, 0.0);
  ASSERT_TRUE(wrapped);
  EXPECT_TRUE(IsClosed(*wrapped));
  // d is the slab's diagonal, about 14.1425, and m the total growth of each axis, about 0.0283.
  // The grown box has a diagonal of about 14.1827, giving a cell size near 0.2837. That exceeds
  // the grown thickness of 0.1283, so the minimum cell count matters on the thin axis.
  const double d = std::sqrt(10.0 * 10.0 * 2 + 0.01), m = 0.002 * d;
  const double diagonal = std::sqrt(2 * (10.0 + m) * (10.0 + m) + (0.1 + m) * (0.1 + m));
  const std::string text = capture.GetText();
  const size_t at = text.find("Wrap using cell size :");
  // Must stop the test here: adding 22 to npos would wrap around to a small index and parse
  // unrelated text.
  ASSERT_NE(at, std::string::npos);
  // The searched label is 22 characters long, so parsing starts right after its colon; stod skips
  // leading blanks and stops after the number.
  EXPECT_NEAR(std::stod(text.substr(at + 22)), diagonal / 50.0, 1e-4);
  EXPECT_TRUE(Has(text, "Wrap cell size used :"));
}

TEST(ThickCleaner, RemoveUnreferencedVertex) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = Cube();
  // Overwritten by the second AddVertex; neither id is needed, since no triangle uses these two
  // points.
  int extra = 0;
  mesh->AddVertex(VELMathPoint(5, 5, 5), extra);
  mesh->AddVertex(VELMathPoint(6, 5, 5), extra);
  VELTORWireSupportThickCleaner::RemoveUnreferencedVertex(*mesh);
  // The count drops from 10 to the cube's 8 corners. The checks below make sure that the triangles
  // still refer to valid corners afterwards.
  EXPECT_EQ(mesh->GetNbVertices(), 8);
  EXPECT_EQ(mesh->GetNbTriangles(), 12);
  EXPECT_TRUE(IsClosed(*mesh));
}

}  // namespace
