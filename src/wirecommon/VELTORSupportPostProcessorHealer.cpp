// The post-processing healer: merges zero-length bars and splits the long bar of flat triangles
// at their opposite vertex, one split at a time, following the mesh's edits through an observer.
#include <algorithm>
#include <array>
#include <deque>
#include <set>

#include "VELTORSupportPostProcessor.h"
#include "exact/VELPolyExactArithmetic.h"
#include "mesh/VELIPolyMeshObserver.h"
#include "meshops/VELPolyMeshChecker.h"
#include "meshops/VELPolySelfIntersectOper.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "stream/VELLogLines.h"

namespace {

using Bar = std::pair<int, int>;
/// A queued split: the splitting vertex, then the ends of the bar to split, second end first.
using SplitEntry = std::array<int, 3>;

constexpr double kFlatness = VELTORSupportPostProcessorHealer::kFlatness;

/// One trace line (or lines) of the healer, written whole.
#define HEALER_TRACE(message) ::vel::log::WritePlain(VEL_LOG_MESSAGE(message))

/// Follows the mesh's edits during one run: the triangles that splits and merges touch. Beside
/// the touched list, it notes every triangle an edit made or changed (m_Changed), and those a
/// merge changed (m_Merged), so the run re-checks only what changed and finds the triangles a
/// merge collapsed without a pass over the mesh.
class MyObserver final : public VELIPolyMeshObserver {
public:
  HRESULT ReactToSetVertexPosition(int iVertex, const VELMathPoint& iPosition) override {
    if (iPosition.x == 0.0) HEALER_TRACE("Bad Position ?  " << iVertex << "\n");
    return S_OK;
  }
  HRESULT ReactToAddTriangle(int, int, int, int iTriangle) override {
    m_Changed.push_back(iTriangle);
    HEALER_TRACE("Add Triangle " << iTriangle << "\n");
    return S_OK;
  }
  HRESULT ReactToRemoveTriangle(int iTriangle) override {
    HEALER_TRACE("Removed Triangle " << iTriangle << "\n");
    return S_OK;
  }
  HRESULT ReactToSplitTriangle(int iTriangle, int iNew1, int iNew2) override {
    m_Touched.push_back(iTriangle);
    m_Changed.insert(m_Changed.end(), {iTriangle, iNew1, iNew2});
    m_Split.insert(m_Split.end(), {iNew1, iNew2});
    HEALER_TRACE("Split Bar from Triangle " << iTriangle << "generate " << iNew1 << " and " << iNew2 << "\n");
    return S_OK;
  }
  HRESULT ReactToUpdateTriangle(int iTriangle1, int iTriangle2) override {
    m_Touched.push_back(iTriangle1);
    if (iTriangle2 != iTriangle1) m_Touched.push_back(iTriangle2);
    m_Changed.insert(m_Changed.end(), {iTriangle1, iTriangle2});
    m_Merged.insert(m_Merged.end(), {iTriangle1, iTriangle2});
    HEALER_TRACE("ReactToUpdateTriangle" << iTriangle1 << " " << iTriangle2 << "\n");
    return S_OK;
  }

  std::vector<int> m_Touched;
  std::vector<int> m_Changed;
  std::vector<int> m_Split;   // the pieces of the split triangles
  std::vector<int> m_Merged;  // the triangles a merge changed
};

/// Merges vertex iRemoved into iKept; the triangles it collapses (a vertex id twice) are removed
/// (the mesh keeps them: they have no area and would leave their bars used too often), then
/// iRemoved. The collapsed triangles are among those the merge changed: ioObserver's record of
/// them when it observes the mesh, else the triangles around iKept. True when the mesh merged.
bool MergeBar(VELIPolyMesh& ioMesh, int iKept, int iRemoved, MyObserver* ioObserver) {
  if (ioObserver) ioObserver->m_Merged.clear();
  if (ioMesh.MergeVertices(iKept, iRemoved) != S_OK) return false;
  std::vector<int> around;
  if (ioObserver) around = ioObserver->m_Merged;
  else ioMesh.GetVertexFacetNeighborhood()->GetVertexFacets(iKept, around);
  for (int t : around) {
    int c[3];
    if (ioMesh.GetTriangle(t, c) == S_OK && (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])) ioMesh.RemoveTriangle(t, false);
  }
  ioMesh.RemoveVertex(iRemoved);
  return true;
}

class HealerRun {
public:
  explicit HealerRun(VELIPolyMesh& ioMesh) : m_Mesh(ioMesh) {}

  void Run() {
    m_Observed = m_Mesh.RegisterObserver(&m_Observer) == S_OK;
    FirstPass();
    const long long maxPasses =
        static_cast<long long>(VELTORSupportPostProcessorHealer::kMaxSplitPassesPerTriangle) * std::max(m_Mesh.GetNbTriangles(), 1);
    long long passes = 0;
    while (SplitPass()) {
      if (++passes >= maxPasses) {
        VEL_LOG_ERROR("healing stopped after " << passes << " split passes, " << m_SplitQueue.size() << " splits left");
        break;
      }
    }
    if (m_Observed) m_Mesh.UnregisterObserver(&m_Observer);
  }

private:
  /// Checks one triangle; true when the check wrote a line (it then may have queued a bar to
  /// merge or to split), false for a good triangle.
  bool CheckTriangle(int iTriangle) {
    int c[3];
    VELMathPoint p[3];
    if (FAILED(m_Mesh.GetTriangle(iTriangle, c)) || FAILED(m_Mesh.GetVertexPosition(c[0], p[0])) ||
        FAILED(m_Mesh.GetVertexPosition(c[1], p[1])) || FAILED(m_Mesh.GetVertexPosition(c[2], p[2]))) {
      HEALER_TRACE("Triangle " << iTriangle << "is no more valid\n");
      return true;
    }
    double lengths[3], height = 0.0, cosines[3];
    int r = 0;
    VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(p[0], p[1], p[2], lengths, height, r, cosines);
    if (std::min({lengths[0], lengths[1], lengths[2]}) <= kFlatness) {
      HEALER_TRACE(" Traingle with bar to merge " << iTriangle << "\n");
      for (int k = 0; k < 3; ++k)
        if (lengths[k] == 0.0) m_MergeSet.insert({c[k], c[(k + 1) % 3]});
    } else if (height <= kFlatness) {
      const int s = c[r], e1 = c[(r + 1) % 3], e2 = c[(r + 2) % 3];
      HEALER_TRACE(" Traingle with bar to split" << iTriangle << "split(" << e1 << "," << e2 << ") by " << s << "\n");
      // A split the mesh refused once is not asked again: it would be refused for ever.
      const SplitEntry entry{s, e2, e1};
      if (m_Refused.count(entry) == 0) m_SplitQueue.push_back(entry);
    } else {
      return false;
    }
    return true;
  }

  void FirstPass() {
    for (int t = m_Mesh.GetNextTriangle(0); t != 0; t = m_Mesh.GetNextTriangle(t)) CheckTriangle(t);
    HEALER_TRACE("ToMerge : " << m_MergeSet.size() << "\n");
    for (const Bar& bar : m_MergeSet) HEALER_TRACE((MergeBar(m_Mesh, bar.first, bar.second, Observer()) ? "Merge OK\n" : "Merge KO\n"));
    m_MergeSet.clear();
    m_SplitQueue.clear();
    m_Observer.m_Changed.clear();
  }

  MyObserver* Observer() { return m_Observed ? &m_Observer : nullptr; }

  /// The check of step 1 of a split pass: the triangles in id order, from the first, until one
  /// leaves a split queued. Triangles below m_ScanFrom have not changed since their last check:
  /// the good ones among them would pass it again without a trace, so only the others
  /// (m_Checked) are checked again, before the scan goes on from m_ScanFrom; the lines and the
  /// queue are those of a scan from the first triangle. A mesh that tells no edit is scanned
  /// whole.
  void CheckUntilASplitIsQueued() {
    if (!m_SplitQueue.empty()) {
      if (const int first = m_Mesh.GetNextTriangle(0)) CheckTriangle(first);
      return;
    }
    if (!m_Observed) {
      for (int t = m_Mesh.GetNextTriangle(0); t != 0 && m_SplitQueue.empty(); t = m_Mesh.GetNextTriangle(t)) CheckTriangle(t);
      return;
    }
    for (auto it = m_Checked.begin(); it != m_Checked.end() && *it < m_ScanFrom;) {
      const int t = *it;
      if (!m_Mesh.IsTriangle(t)) {
        it = m_Checked.erase(it);
        continue;
      }
      ++it;
      CheckTriangle(t);
      if (!m_SplitQueue.empty()) {
        m_ScanFrom = t;
        return;
      }
    }
    m_Checked.erase(m_Checked.lower_bound(m_ScanFrom), m_Checked.end());
    int t = m_Mesh.GetNextTriangle(m_ScanFrom - 1);
    for (; t != 0; t = m_Mesh.GetNextTriangle(t)) {
      if (CheckTriangle(t)) m_Checked.insert(t);
      if (!m_SplitQueue.empty()) break;
    }
    m_ScanFrom = t != 0 ? t : m_Mesh.GetMaxTriangleIndex() + 1;
  }

  /// Lowers m_ScanFrom to the triangles the edits since the last call made or changed.
  void NoteChanges() {
    for (int t : m_Observer.m_Changed) m_ScanFrom = std::min(m_ScanFrom, t);
    m_Observer.m_Changed.clear();
  }

  /// One split pass; false when the run ends.
  bool SplitPass() {
    CheckUntilASplitIsQueued();
    HEALER_TRACE("ToMergeNext : " << m_MergeSet.size() << "\n");
    if (m_SplitQueue.empty()) return false;
    const SplitEntry entry = m_SplitQueue.front();
    m_SplitQueue.pop_front();
    const int s = entry[0], e2 = entry[1], e1 = entry[2];
    HEALER_TRACE("SPLITING " << e1 << " " << e2 << " To " << s << "\n");

    VELMathPoint p1, pS, p2;
    const bool has1 = m_Mesh.GetVertexPosition(e1, p1) == S_OK, hasS = m_Mesh.GetVertexPosition(s, pS) == S_OK,
               has2 = m_Mesh.GetVertexPosition(e2, p2) == S_OK;
    int n = 0;
    m_Observer.m_Split.clear();
    const HRESULT hr = m_Mesh.SplitEdge(e1, e2, has1 && has2 ? p1.Lerp(p2, 0.5) : pS, n);
    if (FAILED(hr) || n == 0 || hr == S_FALSE) {
      // A split that cut no triangle (a stale entry) made a lone vertex: it goes again.
      if (hr == S_FALSE && n != 0) m_Mesh.RemoveVertex(n);
      m_Refused.insert(entry);
      HEALER_TRACE("SPLIT KO\n");
      HEALER_TRACE("\n\n");
      NoteChanges();
      return true;
    }
    HEALER_TRACE("SPLIT OK\n");
    if (!has1) HEALER_TRACE("Invalid Vertex 0 " << e1 << "\n");
    if (!hasS) HEALER_TRACE("Invalid Vertex 2 " << s << "\n");
    if (!has2) HEALER_TRACE("Invalid Vertex 1 " << e2 << "\n");
    // Without the splitting vertex's position the new vertex stays on the bar.
    if (hasS) m_Mesh.GetVertexPositionLayer()->Set(n, pS);

    // The triangles around the new vertex are the pieces of the split, in ascending id as the
    // neighbourhood lists them.
    std::vector<int> around = m_Observer.m_Split;
    if (m_Observed) {
      std::sort(around.begin(), around.end());
      around.erase(std::unique(around.begin(), around.end()), around.end());
    } else {
      m_Mesh.GetVertexFacetNeighborhood()->GetVertexFacets(n, around);
    }
    for (int t : around) {
      int c[3];
      VELMathPoint p[3];
      if (FAILED(m_Mesh.GetTriangle(t, c))) continue;
      for (int k = 0; k < 3; ++k) m_Mesh.GetVertexPosition(c[k], p[k]);
      const double d[3] = {(p[1] - p[0]).Norm(), (p[2] - p[1]).Norm(), (p[0] - p[2]).Norm()};
      if (std::min({d[0], d[1], d[2]}) <= kFlatness)
        HEALER_TRACE("newTriangle " << t << " " << d[0] << " " << d[1] << " " << d[2] << "\n");
    }

    while (!m_Observer.m_Touched.empty()) {
      m_MergeSet.clear();
      const std::vector<int> touched = m_Observer.m_Touched;
      for (int t : touched) CheckTriangle(t);
      m_Observer.m_Touched.clear();
      std::deque<Bar> working(m_MergeSet.begin(), m_MergeSet.end());
      while (!working.empty()) {
        const Bar bar = working.front();
        working.pop_front();
        if (!MergeBar(m_Mesh, bar.first, bar.second, Observer())) {
          HEALER_TRACE("Merge KO\n");
          continue;
        }
        const int a = bar.first, b = bar.second;
        HEALER_TRACE("Merge OK (" << a << " ,  " << b << ")\n");
        for (SplitEntry& queued : m_SplitQueue)
          for (int& v : queued)
            if (v == b) v = a;
        for (Bar& next : working) {
          if (next.first == b) next.first = a;
          if (next.second == b) next.second = a;
        }
      }
    }
    HEALER_TRACE("\n\n");
    NoteChanges();
    return true;
  }

  VELIPolyMesh& m_Mesh;
  bool m_Observed = false;
  int m_ScanFrom = 1;
  std::set<int> m_Checked;  // triangles below m_ScanFrom whose last check wrote a line
  MyObserver m_Observer;
  std::set<Bar> m_MergeSet;
  std::deque<SplitEntry> m_SplitQueue;
  std::set<SplitEntry> m_Refused;
};

}  // namespace

long VELTORSupportPostProcessorHealer::Run(VELIPolyMesh& ioMesh) {
  HealerRun(ioMesh).Run();
  return 0;
}

std::vector<VELTORSupportPostProcessorHealer::HealingZone> VELTORSupportPostProcessorHealer::AutoDetectZoneToHeal(
    const VELIPolyMesh& iMesh) {
  std::vector<HealingZone> zones;
  // The mesh is edited although it comes by const reference: the callers rely on it.
  VELIPolyMesh& mesh = const_cast<VELIPolyMesh&>(iMesh);
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyMeshChecker checker(arithmetic);
  checker.SetChecks(VELPolyMeshChecker::eAllChecks);
  if (FAILED(checker.Run(mesh))) return zones;
  // Every entry of the lists counts, the first one included.
  for (const VELPolyMeshChecker::Bar& bar : checker.GetDegenerateBars()) MergeBar(mesh, bar[0], bar[1], nullptr);

  std::set<int> vertices;
  const auto addTriangle = [&](int iTriangle) {
    int c[3];
    if (mesh.GetTriangle(iTriangle, c) == S_OK) vertices.insert(c, c + 3);
  };
  for (int t : checker.GetBadTriangles()) addTriangle(t);
  const VELPolySurfaceVertexPositionConstGridded positions(mesh);
  VELPolySelfIntersectOper intersections(positions);
  if (SUCCEEDED(intersections.Run())) {
    for (int t : intersections.GetDegenerateTriangles()) addTriangle(t);
    for (const VELPolySelfIntersectOper::TrianglePair& pair : intersections.GetIntersectingPairs()) {
      addTriangle(pair[0]);
      addTriangle(pair[1]);
    }
  }
  for (int v : vertices) {
    VELMathPoint position;
    if (mesh.GetVertexPosition(v, position) == S_OK) zones.emplace_back(position, kHealingZoneRadius);
  }
  return zones;
}
