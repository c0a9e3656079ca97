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

/// Follows the mesh's edits during one run: the triangles that splits and merges touch.
class MyObserver final : public VELIPolyMeshObserver {
public:
  HRESULT ReactToSetVertexPosition(int iVertex, const VELMathPoint& iPosition) override {
    if (iPosition.x == 0.0) HEALER_TRACE("Bad Position ?  " << iVertex << "\n");
    return S_OK;
  }
  HRESULT ReactToAddTriangle(int, int, int, int iTriangle) override {
    HEALER_TRACE("Add Triangle " << iTriangle << "\n");
    return S_OK;
  }
  HRESULT ReactToRemoveTriangle(int iTriangle) override {
    HEALER_TRACE("Removed Triangle " << iTriangle << "\n");
    return S_OK;
  }
  HRESULT ReactToSplitTriangle(int iTriangle, int iNew1, int iNew2) override {
    m_Touched.push_back(iTriangle);
    HEALER_TRACE("Split Bar from Triangle " << iTriangle << "generate " << iNew1 << " and " << iNew2 << "\n");
    return S_OK;
  }
  HRESULT ReactToUpdateTriangle(int iTriangle1, int iTriangle2) override {
    m_Touched.push_back(iTriangle1);
    if (iTriangle2 != iTriangle1) m_Touched.push_back(iTriangle2);
    HEALER_TRACE("ReactToUpdateTriangle" << iTriangle1 << " " << iTriangle2 << "\n");
    return S_OK;
  }

  std::vector<int> m_Touched;
};

/// Merges vertex iRemoved into iKept; the triangles it collapses (a vertex id twice) are removed
/// (the mesh keeps them: they have no area and would leave their bars used too often), then
/// iRemoved. True when the mesh merged.
bool MergeBar(VELIPolyMesh& ioMesh, int iKept, int iRemoved) {
  if (ioMesh.MergeVertices(iKept, iRemoved) != S_OK) return false;
  std::vector<int> around;
  ioMesh.GetVertexFacetNeighborhood()->GetVertexFacets(iKept, around);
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
    const bool observed = m_Mesh.RegisterObserver(&m_Observer) == S_OK;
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
    if (observed) m_Mesh.UnregisterObserver(&m_Observer);
  }

private:
  void CheckTriangle(int iTriangle) {
    int c[3];
    VELMathPoint p[3];
    if (FAILED(m_Mesh.GetTriangle(iTriangle, c)) || FAILED(m_Mesh.GetVertexPosition(c[0], p[0])) ||
        FAILED(m_Mesh.GetVertexPosition(c[1], p[1])) || FAILED(m_Mesh.GetVertexPosition(c[2], p[2]))) {
      HEALER_TRACE("Triangle " << iTriangle << "is no more valid\n");
      return;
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
    }
  }

  void FirstPass() {
    for (int t = m_Mesh.GetNextTriangle(0); t != 0; t = m_Mesh.GetNextTriangle(t)) CheckTriangle(t);
    HEALER_TRACE("ToMerge : " << m_MergeSet.size() << "\n");
    for (const Bar& bar : m_MergeSet) HEALER_TRACE((MergeBar(m_Mesh, bar.first, bar.second) ? "Merge OK\n" : "Merge KO\n"));
    m_MergeSet.clear();
    m_SplitQueue.clear();
  }

  /// One split pass; false when the run ends.
  bool SplitPass() {
    for (int t = m_Mesh.GetNextTriangle(0); t != 0; t = m_Mesh.GetNextTriangle(t)) {
      CheckTriangle(t);
      if (!m_SplitQueue.empty()) break;
    }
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
    const HRESULT hr = m_Mesh.SplitEdge(e1, e2, has1 && has2 ? p1.Lerp(p2, 0.5) : pS, n);
    if (FAILED(hr) || n == 0 || hr == S_FALSE) {
      // A split that cut no triangle (a stale entry) made a lone vertex: it goes again.
      if (hr == S_FALSE && n != 0) m_Mesh.RemoveVertex(n);
      m_Refused.insert(entry);
      HEALER_TRACE("SPLIT KO\n");
      HEALER_TRACE("\n\n");
      return true;
    }
    HEALER_TRACE("SPLIT OK\n");
    if (!has1) HEALER_TRACE("Invalid Vertex 0 " << e1 << "\n");
    if (!hasS) HEALER_TRACE("Invalid Vertex 2 " << s << "\n");
    if (!has2) HEALER_TRACE("Invalid Vertex 1 " << e2 << "\n");
    // Without the splitting vertex's position the new vertex stays on the bar.
    if (hasS) m_Mesh.GetVertexPositionLayer()->Set(n, pS);

    std::vector<int> around;
    m_Mesh.GetVertexFacetNeighborhood()->GetVertexFacets(n, around);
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
        if (!MergeBar(m_Mesh, bar.first, bar.second)) {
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
    return true;
  }

  VELIPolyMesh& m_Mesh;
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
  for (const VELPolyMeshChecker::Bar& bar : checker.GetDegenerateBars()) MergeBar(mesh, bar[0], bar[1]);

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
