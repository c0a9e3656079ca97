// The mesh's observers: which reactions each edit makes, in which order, with which ids.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolyMeshObserver.h"
#include "mesh/VELPolyMeshImpl.h"
#include "testing/FailureInjection.h"

namespace {

/// Writes every reaction as a short word with its ids, so that a sequence reads as a sentence.
class RecordingObserver : public VELIPolyMeshObserver {
public:
  HRESULT ReactToAddVertex(int iVertex) override { return Add("addV " + std::to_string(iVertex)); }
  HRESULT ReactToSetVertexPosition(int iVertex, const VELMathPoint& iPosition) override {
    // The position is kept apart from the words, so that a test can compare the exact number the
    // mesh passed on.
    m_LastPosition = iPosition;
    return Add("setV " + std::to_string(iVertex));
  }
  HRESULT ReactToRemoveVertex(int iVertex) override { return Add("removeV " + std::to_string(iVertex)); }
  HRESULT ReactToMergeVertices(int iKept, int iRemoved) override {
    return Add("mergeV " + std::to_string(iKept) + " " + std::to_string(iRemoved));
  }
  HRESULT ReactToAddTriangle(int iV0, int iV1, int iV2, int iTriangle) override {
    return Add("addT " + std::to_string(iTriangle) + " (" + std::to_string(iV0) + " " + std::to_string(iV1) + " " +
               std::to_string(iV2) + ")");
  }
  HRESULT ReactToRemoveTriangle(int iTriangle) override { return Add("removeT " + std::to_string(iTriangle)); }
  HRESULT ReactToSplitTriangle(int iTriangle, int iNew1, int iNew2) override {
    return Add("splitT " + std::to_string(iTriangle) + " " + std::to_string(iNew1) + " " + std::to_string(iNew2));
  }
  HRESULT ReactToUpdateTriangle(int iTriangle1, int iTriangle2) override {
    return Add("updateT " + std::to_string(iTriangle1) + " " + std::to_string(iTriangle2));
  }

  std::vector<std::string> m_Events;
  VELMathPoint m_LastPosition;

private:
  // Every reaction ends here and reports success, so the recorder itself gives an edit no reason
  // to stop.
  HRESULT Add(std::string iEvent) {
    m_Events.push_back(std::move(iEvent));
    return S_OK;
  }
};

// One edit and the exact words it must produce, in order. An empty list means that the edit must
// stay silent.
struct EditCase {
  const char* m_Name;
  std::function<void(VELPolyMeshImpl&)> m_Edit;  // on the unit square: triangles 1 (1 2 3), 2 (1 3 4)
  std::vector<std::string> m_Events;
};

}  // namespace

// Each case starts from a fresh square with 4 vertices and 2 triangles, so the first new vertex is
// 5 and the first new triangle is 3. For the split, triangle 1 (1 2 3) is cut at vertex 5: the
// piece with corners 1, 2, 5 keeps id 1 and (5 2 3) becomes triangle 3. New vertices and triangles
// are announced before the splitT that names them.
TEST(MeshObserver, EachEditTellsItsReactionsInOrder) {
  const std::vector<EditCase> cases = {
      {"add a vertex", [](VELPolyMeshImpl& m) { int v; m.AddVertex({2, 2, 0}, v); }, {"addV 5"}},
      {"add a triangle", [](VELPolyMeshImpl& m) { int t; m.AddTriangle(2, 4, 3, t); }, {"addT 3 (2 4 3)"}},
      {"move through the layer", [](VELPolyMeshImpl& m) { m.GetVertexPositionLayer()->Set(3, {1, 1, 5}); }, {"setV 3"}},
      {"remove a triangle and its lone vertex", [](VELPolyMeshImpl& m) { m.RemoveTriangle(1, true); },
       {"removeT 1", "removeV 2"}},
      {"remove an isolated vertex",
       [](VELPolyMeshImpl& m) { m.RemoveTriangle(1, false); m.RemoveVertex(2); }, {"removeT 1", "removeV 2"}},
      // Vertex 3 is used by both triangles: both are updated, in ascending id, then the merge.
      {"merge vertices", [](VELPolyMeshImpl& m) { m.MergeVertices(1, 3); },
       {"updateT 1 1", "updateT 2 2", "mergeV 1 3"}},
      // The diagonal 1-3 is held by both triangles: each is cut, the piece touching 1 keeps its id.
      {"split the shared edge", [](VELPolyMeshImpl& m) { int v; m.SplitEdge(1, 3, {0.5, 0.5, 0}, v); },
       {"addV 5", "addT 3 (5 2 3)", "splitT 1 1 3", "addT 4 (5 3 4)", "splitT 2 2 4"}},
      {"a refused edit tells nothing", [](VELPolyMeshImpl& m) { m.RemoveVertex(1); m.RemoveTriangle(9, true); }, {}},
      {"flip and face ids tell nothing", [](VELPolyMeshImpl& m) { m.FlipTriangle(1); m.SetTriangleFaceId(2, 3); }, {}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
    RecordingObserver observer;
    ASSERT_EQ(mesh->RegisterObserver(&observer), S_OK);
    // The result codes of the edits are not looked at; a call that was refused by mistake shows up
    // as missing words.
    c.m_Edit(*mesh);
    EXPECT_EQ(observer.m_Events, c.m_Events);
    // The observer is declared after the mesh and so is destroyed before it. Unregistering first
    // keeps the mesh from holding on to an observer that is gone.
    EXPECT_EQ(mesh->UnregisterObserver(&observer), S_OK);
  }
}

TEST(MeshObserver, SplitPiecesAreTheTrianglesTheReactionsName) {
  // What the observer is told must match the mesh: the kept piece touches the first end.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  // Looks into the mesh from inside the reaction, so both pieces must already be stored when it is
  // called. A check made after SplitEdge returned would not show that.
  struct PieceCheck : VELIPolyMeshObserver {
    VELPolyMeshImpl* m_Mesh = nullptr;
    int m_Checked = 0;
    HRESULT ReactToSplitTriangle(int iTriangle, int iNew1, int iNew2) override {
      std::array<int, 3> kept{}, added{};
      EXPECT_EQ(m_Mesh->GetTriangle(iNew1, kept), S_OK);
      EXPECT_EQ(m_Mesh->GetTriangle(iNew2, added), S_OK);
      // Vertex 1 is the first end passed to SplitEdge below. It must be a corner of the kept piece
      // and not of the added one, since the new vertex has taken its place there.
      EXPECT_NE(std::find(kept.begin(), kept.end(), 1), kept.end());
      EXPECT_EQ(std::find(added.begin(), added.end(), 1), added.end());
      EXPECT_EQ(iTriangle, iNew1);
      ++m_Checked;
      return S_OK;
    }
  } check;
  check.m_Mesh = mesh.Get();
  ASSERT_EQ(mesh->RegisterObserver(&check), S_OK);
  int vertex = 0;
  ASSERT_EQ(mesh->SplitEdge(1, 3, {0.5, 0.5, 0}, vertex), S_OK);
  // Edge 1-3 has a triangle on each side, so two reactions are due. Without this count the test
  // would also pass if the reaction were never called.
  EXPECT_EQ(check.m_Checked, 2);
  mesh->UnregisterObserver(&check);
}

TEST(MeshObserver, RegistrationRulesAndRoundedPositions) {
  // Single precision is chosen so that the stored position differs from the one passed in.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionFloat);
  RecordingObserver first, second;
  EXPECT_EQ(mesh->RegisterObserver(nullptr), E_INVALIDARG);
  EXPECT_EQ(mesh->RegisterObserver(&first), S_OK);
  // The second registration is refused, and the comparison of both event lists below shows that
  // the first observer is still told of each edit just once.
  EXPECT_EQ(mesh->RegisterObserver(&first), E_INVALIDARG);
  EXPECT_EQ(mesh->RegisterObserver(&second), S_OK);
  int v = 0;
  mesh->AddVertex({0, 0, 0}, v);
  // The observer sees the position the mesh stores, single-precision here.
  mesh->SetVertexPosition(v, {0.1, 0, 0});
  // 0.1 has no exact binary form, and its float and double roundings differ. The exact comparison
  // with 0.1f therefore fails if the observer is given the caller's value.
  EXPECT_EQ(first.m_LastPosition.x, static_cast<double>(0.1f));
  EXPECT_EQ(first.m_Events, second.m_Events);
  EXPECT_EQ(mesh->UnregisterObserver(&first), S_OK);
  // Unregistering an observer that is no longer there is not an error, but S_FALSE lets the caller
  // tell the difference.
  EXPECT_EQ(mesh->UnregisterObserver(&first), S_FALSE);
  mesh->AddVertex({1, 0, 0}, v);
  // The first observer saw one addV and one setV. The vertex added after it left reaches only the
  // second, which has 3.
  EXPECT_EQ(first.m_Events.size(), 2u);
  EXPECT_EQ(second.m_Events.size(), 3u);
  mesh->UnregisterObserver(&second);
}

TEST(MeshObserver, SplitFailureSeamChangesNothing) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  RecordingObserver observer;
  mesh->RegisterObserver(&observer);
  // The first SplitEdge below fails, and the second succeeds while this object is still in scope,
  // so the failure is used up by one call.
  vel::testing::ScopedFailures failures("VELPolyMeshImpl::SplitEdge", 1);
  // Starting at -1 makes it visible that the failing call resets the output to 0.
  int vertex = -1;
  EXPECT_EQ(mesh->SplitEdge(1, 3, {0.5, 0.5, 0}, vertex), E_OUTOFMEMORY);
  EXPECT_EQ(vertex, 0);
  // The failure must come before any change: a vertex added too early would make this 5, and the
  // observer would have been told of it.
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_TRUE(observer.m_Events.empty());
  // The same split works on the second try, so the edge and its two triangles came through the
  // failure intact.
  EXPECT_EQ(mesh->SplitEdge(1, 3, {0.5, 0.5, 0}, vertex), S_OK);
  mesh->UnregisterObserver(&observer);
}
