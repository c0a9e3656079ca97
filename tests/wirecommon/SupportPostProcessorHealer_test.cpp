// The post-processing healer: needles and zero-length bars healed on closed meshes (closed after,
// volume kept, no flat triangle left), its trace lines in order, a refused split that ends the
// run, and the detection of zones to heal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <type_traits>

#include "VELTORSupportPostProcessor.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyMeshValidity.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using vel::fixtures::MeshFrom;

namespace {

constexpr double kFlat = VELTORSupportPostProcessorHealer::kFlatness;

/// The unit cube [0, 1]^3, outward, vertices 1..8: (0,0,0) (1,0,0) (1,1,0) (0,1,0) then the same
/// at z = 1; its top is (5, 6, 7), (5, 7, 8).
std::vector<VELMathPoint> CubePoints() {
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
std::vector<std::array<int, 3>> CubeSidesAndBottom() {
  return {{1, 3, 2}, {1, 4, 3}, {1, 2, 6}, {1, 6, 5}, {4, 8, 7}, {4, 7, 3}, {1, 5, 8}, {1, 8, 4}, {2, 3, 7}, {2, 7, 6}};
}

/// The cube whose top triangle (5, 6, 7) is cut at a vertex 9 lying iOffset from the diagonal
/// 5-7 (towards vertex 6), the gap between the diagonal and the cut filled by the needle
/// (5, 9, 7): closed, its needle of height iOffset in the top's plane.
rpl::SharedPtr<VELPolyMeshImpl> CubeWithNeedle(double iOffset) {
  std::vector<VELMathPoint> points = CubePoints();
  const double e = iOffset / std::sqrt(2.0);
  points.push_back({0.5 + e, 0.5 - e, 1});
  std::vector<std::array<int, 3>> triangles = CubeSidesAndBottom();
  for (const std::array<int, 3>& t : std::vector<std::array<int, 3>>{{5, 6, 9}, {9, 6, 7}, {5, 9, 7}, {5, 7, 8}})
    triangles.push_back(t);
  return MeshFrom(points, triangles);
}

/// The cube with its top diagonal 5-7 split at a vertex 9 placed on vertex 5: a bar of length 0.
rpl::SharedPtr<VELPolyMeshImpl> CubeWithZeroLengthBar() {
  std::vector<std::array<int, 3>> triangles = CubeSidesAndBottom();
  triangles.push_back({5, 6, 7});
  triangles.push_back({5, 7, 8});
  rpl::SharedPtr<VELPolyMeshImpl> mesh = MeshFrom(CubePoints(), triangles);
  int vertex = 0;
  mesh->SplitEdge(5, 7, {0, 0, 1}, vertex);
  return mesh;
}

/// The shortest bar and the smallest height over the mesh's triangles.
std::pair<double, double> SmallestBarAndHeight(const VELIPolySurface& iMesh) {
  double bar = 1e300, height = 1e300;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int c[3];
    iMesh.GetTriangle(t, c);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(c[k], p[k]);
    double lengths[3], h = 0, cosines[3];
    int r = 0;
    VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(p[0], p[1], p[2], lengths, h, r, cosines);
    bar = std::min({bar, lengths[0], lengths[1], lengths[2]});
    height = std::min(height, h);
  }
  return {bar, height};
}

std::vector<std::string> Lines(const std::string& iText) {
  std::vector<std::string> lines;
  std::istringstream stream(iText);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

/// True when lines starting with the given prefixes come in that order (others may come between).
bool HasInOrder(const std::vector<std::string>& iLines, const std::vector<std::string>& iPrefixes) {
  std::size_t next = 0;
  for (const std::string& line : iLines)
    if (next < iPrefixes.size() && line.rfind(iPrefixes[next], 0) == 0) ++next;
  return next == iPrefixes.size();
}

/// A mesh that says it split an edge but cuts nothing (a new vertex, no triangle changed): the
/// other edits go to a real mesh.
class SplitIgnoringMesh final : public VELIPolyMesh {
public:
  explicit SplitIgnoringMesh(rpl::SharedPtr<VELPolyMeshImpl> iMesh) : m_Mesh(std::move(iMesh)) {}
  int GetNbVertices() const override { return m_Mesh->GetNbVertices(); }
  int GetNbTriangles() const override { return m_Mesh->GetNbTriangles(); }
  int GetMaxVertexIndex() const override { return m_Mesh->GetMaxVertexIndex(); }
  int GetMaxTriangleIndex() const override { return m_Mesh->GetMaxTriangleIndex(); }
  bool IsVertex(int iVertex) const override { return m_Mesh->IsVertex(iVertex); }
  bool IsTriangle(int iTriangle) const override { return m_Mesh->IsTriangle(iTriangle); }
  int GetNextVertex(int iAfter) const override { return m_Mesh->GetNextVertex(iAfter); }
  int GetNextTriangle(int iAfter) const override { return m_Mesh->GetNextTriangle(iAfter); }
  HRESULT GetVertexPosition(int iVertex, VELMathPoint& oPosition) const override {
    return m_Mesh->GetVertexPosition(iVertex, oPosition);
  }
  using VELIPolySurface::GetTriangle;
  HRESULT GetTriangle(int iTriangle, int oVertices[3]) const override { return m_Mesh->GetTriangle(iTriangle, oVertices); }
  HRESULT GetTriangleFaceId(int iTriangle, int& oFaceId) const override { return m_Mesh->GetTriangleFaceId(iTriangle, oFaceId); }
  HRESULT GetBoundingBox(VELMathBox& oBox) const override { return m_Mesh->GetBoundingBox(oBox); }
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> GetVertexFacetNeighborhood() const override {
    return m_Mesh->GetVertexFacetNeighborhood();
  }
  HRESULT SetVertexPosition(int iVertex, const VELMathPoint& iPosition) override {
    return m_Mesh->SetVertexPosition(iVertex, iPosition);
  }
  HRESULT Reserve(int iNbVertices, int iNbTriangles) override { return m_Mesh->Reserve(iNbVertices, iNbTriangles); }
  HRESULT AddVertex(const VELMathPoint& iPosition, int& oId) override { return m_Mesh->AddVertex(iPosition, oId); }
  using VELIPolyMesh::AddTriangle;
  HRESULT AddTriangle(int iV0, int iV1, int iV2, int& oId) override { return m_Mesh->AddTriangle(iV0, iV1, iV2, oId); }
  HRESULT RemoveTriangle(int iTriangle, bool iRemoveIsolated) override { return m_Mesh->RemoveTriangle(iTriangle, iRemoveIsolated); }
  HRESULT RemoveVertex(int iVertex) override { return m_Mesh->RemoveVertex(iVertex); }
  HRESULT MergeVertices(int iKept, int iRemoved) override { return m_Mesh->MergeVertices(iKept, iRemoved); }
  HRESULT SplitEdge(int, int, const VELMathPoint& iPosition, int& oNewVertex, std::vector<int>*) override {
    return m_Mesh->AddVertex(iPosition, oNewVertex);
  }
  HRESULT FlipTriangle(int iTriangle) override { return m_Mesh->FlipTriangle(iTriangle); }
  HRESULT SetTriangleFaceId(int iTriangle, int iFaceId) override { return m_Mesh->SetTriangleFaceId(iTriangle, iFaceId); }
  HRESULT RegisterObserver(VELIPolyMeshObserver* iObserver) override { return m_Mesh->RegisterObserver(iObserver); }
  HRESULT UnregisterObserver(VELIPolyMeshObserver* iObserver) override { return m_Mesh->UnregisterObserver(iObserver); }

private:
  rpl::SharedPtr<VELPolyMeshImpl> m_Mesh;
};

std::string Heal(VELIPolyMesh& ioMesh, const VELTORSupportPostProcessorHealer& iHealer = {}) {
  VELRPLOutputCapture capture;
  VELTORSupportPostProcessorHealer healer = iHealer;
  EXPECT_EQ(healer.Run(ioMesh), 0);
  return capture.GetText();
}

}  // namespace

TEST(PostProcessorHealer, HealsNeedlesAndZeroLengthBarsOnClosedMeshes) {
  struct Case {
    const char* m_Name;
    std::function<rpl::SharedPtr<VELPolyMeshImpl>()> m_Mesh;
    std::vector<std::string> m_LinesInOrder;
  };
  // The mesh's own lines (split triangles) come while it splits, before "SPLIT OK".
  const std::vector<std::string> needleLines = {"ToMerge : 0", " Traingle with bar to split", "ToMergeNext : 0",
                                                "SPLITING 7 5 To 9", "Split Bar from Triangle ", "SPLIT OK",
                                                "newTriangle ", " Traingle with bar to merge ", "Merge OK (",
                                                "ToMergeNext : 0"};
  const std::vector<Case> cases = {
      {"needle on its bar", [] { return CubeWithNeedle(0.0); }, needleLines},
      {"needle one nanometre off", [] { return CubeWithNeedle(1e-9); }, needleLines},
      {"needle just under the threshold", [] { return CubeWithNeedle(0.9 * kFlat); }, needleLines},
      {"zero-length bar", CubeWithZeroLengthBar, {" Traingle with bar to merge ", "ToMerge : 2", "Merge OK", "ToMergeNext : 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = c.m_Mesh();
    ASSERT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*mesh), "");
    const double volume = vel::fixtures::SignedVolume(*mesh);
    ASSERT_NEAR(volume, 1.0, 1e-12);
    ASSERT_TRUE(SmallestBarAndHeight(*mesh).first <= kFlat || SmallestBarAndHeight(*mesh).second <= kFlat);

    const std::string text = Heal(*mesh);
    EXPECT_TRUE(HasInOrder(Lines(text), c.m_LinesInOrder)) << text;
    EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*mesh), "");
    EXPECT_NEAR(vel::fixtures::SignedVolume(*mesh), volume, 1e-9);
    const auto [bar, height] = SmallestBarAndHeight(*mesh);
    EXPECT_GT(bar, kFlat);
    EXPECT_GT(height, kFlat);
    VELPolyMeshValidityReport report;
    ASSERT_EQ(VELPolyMeshValidity::Check(*mesh, report), S_OK);
    EXPECT_TRUE(report.IsValid()) << report.Describe();
    // Nothing of the mesh is left unreferenced.
    for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
      std::vector<int> around;
      mesh->GetVertexFacetNeighborhood()->GetVertexFacets(v, around);
      EXPECT_FALSE(around.empty()) << "vertex " << v;
    }
  }
}

TEST(PostProcessorHealer, LeavesACleanMeshAsItIsWithTwoLines) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
  const std::string text = Heal(*mesh);
  EXPECT_EQ(text, "ToMerge : 0\nToMergeNext : 0\n");
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  EXPECT_EQ(mesh->GetNbVertices(), 4);
}

TEST(PostProcessorHealer, AShortBarIsAnnouncedButOnlyZeroLengthBarsAreMerged) {
  // A closed tetrahedron with a corner doubled 5e-7 away: its short bar is announced, kept.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
  int vertex = 0;
  mesh->SplitEdge(1, 2, {5e-7, 0, 0}, vertex);
  const std::string text = Heal(*mesh);
  EXPECT_NE(text.find(" Traingle with bar to merge "), std::string::npos);
  EXPECT_EQ(text.rfind("ToMerge : 0\n"), text.find("ToMerge : "));
  EXPECT_EQ(text.find("Merge OK"), std::string::npos);
  EXPECT_TRUE(mesh->IsVertex(vertex));
}

TEST(PostProcessorHealer, EveryPassChecksFromTheFirstTriangle) {
  // Triangle 1 gets a bar of 5e-7 (announced, never merged): every pass that checks from the
  // first triangle announces it again, however far the needle is.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithNeedle(0.0);
  int vertex = 0;
  ASSERT_EQ(mesh->SplitEdge(1, 3, {5e-7, 5e-7, 0}, vertex), S_OK);
  const std::vector<std::string> lines = Lines(Heal(*mesh));
  const auto count = [&](const std::string& iPrefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(iPrefix, 0) == 0; });
  };
  ASSERT_EQ(count("SPLIT OK"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Traingle with bar to merge 1"), 1 + count("ToMergeNext : "));
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*mesh), "");
}

TEST(PostProcessorHealer, RefusedSplitIsNotQueuedAgain) {
  // Regression: a split the mesh refused was queued again at every pass, for ever.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithNeedle(0.0);
  vel::testing::ScopedFailures failures("VELPolyMeshImpl::SplitEdge", 1000);
  const std::string text = Heal(*mesh);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SPLIT KO"), 1) << text;
  EXPECT_TRUE(HasInOrder(lines, {"SPLITING 7 5 To 9", "SPLIT KO", "", "", "ToMergeNext : 0"})) << text;
  EXPECT_EQ(lines.back(), "ToMergeNext : 0");
  EXPECT_EQ(mesh->GetNbTriangles(), 14);
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*mesh), "");
}

TEST(PostProcessorHealer, SplitPassesAreBoundedWhenASplitChangesNothing) {
  // A mesh that reports a split it did not make would have the same needle queued for ever: the
  // passes stop at ten per triangle, with one error line.
  rpl::SharedPtr<SplitIgnoringMesh> mesh = rpl::SharedPtr<SplitIgnoringMesh>::Attach(new SplitIgnoringMesh(CubeWithNeedle(0.0)));
  const int triangles = mesh->GetNbTriangles();
  const std::vector<std::string> lines = Lines(Heal(*mesh));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SPLIT OK"), 10 * triangles);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[E] ", 0) == 0; }), 1);
  EXPECT_EQ(mesh->GetNbTriangles(), triangles);
}

TEST(PostProcessorHealer, HealingZonesChangeNothingOfTheRun) {
  rpl::SharedPtr<VELPolyMeshImpl> alone = CubeWithNeedle(0.0), zoned = CubeWithNeedle(0.0);
  VELTORSupportPostProcessorHealer withZones;
  withZones.SetHealingZone({{VELMathPoint(0.5, 0.5, 1), 5.0}});
  EXPECT_EQ(withZones.GetHealingZone().size(), 1u);
  EXPECT_EQ(Heal(*alone), Heal(*zoned, withZones));
  EXPECT_EQ(alone->GetNbTriangles(), zoned->GetNbTriangles());
}

TEST(PostProcessorHealer, IsDeletedThroughItsInterface) {
  // Regression: the interface had no virtual destructor, so deleting a healer through it was
  // undefined (the sanitizers see it).
  static_assert(std::has_virtual_destructor_v<VELTORSupportPostProcessor>);
  std::unique_ptr<VELTORSupportPostProcessor> step = std::make_unique<VELTORSupportPostProcessorHealer>();
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
  VELRPLOutputCapture capture;
  EXPECT_EQ(step->Run(*mesh), 0);
}

TEST(PostProcessorHealerZones, ZonesSitOnTheVerticesOfDefectiveTriangles) {
  {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
    EXPECT_TRUE(VELTORSupportPostProcessorHealer::AutoDetectZoneToHeal(*mesh).empty());
  }
  {
    // One triangle piercing face 1: the single pair of the list counts (reading the list from
    // its second entry found nothing here and read past its end).
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
    int a, b, c, t;
    mesh->AddVertex({0.2, 0.2, -0.5}, a);
    mesh->AddVertex({0.3, 0.2, 0.3}, b);
    mesh->AddVertex({0.2, 0.3, 0.3}, c);
    mesh->AddTriangle(a, b, c, t);
    const auto zones = VELTORSupportPostProcessorHealer::AutoDetectZoneToHeal(*mesh);
    // Vertices 1, 2, 3 of face 1 and the three of the piercing triangle, ascending.
    ASSERT_EQ(zones.size(), 6u);
    const std::vector<int> expected = {1, 2, 3, a, b, c};
    for (std::size_t i = 0; i < zones.size(); ++i) {
      EXPECT_EQ(zones[i].first, mesh->GetVertexPositionConstLayer()->GetPosition(expected[i]));
      EXPECT_EQ(zones[i].second, 5.0);
    }
  }
  {
    // A flipped triangle: all four triangles are bad.
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshTetrahedron();
    mesh->FlipTriangle(1);
    EXPECT_EQ(VELTORSupportPostProcessorHealer::AutoDetectZoneToHeal(*mesh).size(), 4u);
  }
  {
    // THE MESH IS CHANGED: its one bar of length 0 (the first entry of the checker's list) is
    // merged, and the mesh is then clean.
    rpl::SharedPtr<VELPolyMeshImpl> mesh = CubeWithZeroLengthBar();
    ASSERT_EQ(mesh->GetNbVertices(), 9);
    const auto zones = VELTORSupportPostProcessorHealer::AutoDetectZoneToHeal(*mesh);
    EXPECT_TRUE(zones.empty());
    EXPECT_EQ(mesh->GetNbVertices(), 8);
    EXPECT_EQ(mesh->GetNbTriangles(), 12);
    EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*mesh), "");
  }
}
