#include "meshops/VELPolyBodyRemoveIntersectingSlivers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

/// Rounds of find-and-collapse: each round removes every sliver of an intersecting pair whose
/// star no earlier collapse touched, so a handful of rounds clears clusters of slivers; 16 bounds
/// the work on inputs that never get clean.
constexpr int kMaxRounds = 16;

/// Slivers are thinner than 10 model resolutions, or than 1 % of their longest bar.
constexpr double kSliverResolutions = 10.0;
constexpr double kSliverAspect = 0.01;

/// The intersecting pairs of the working mesh, as triangle ids.
HRESULT FindPairs(const VELPolyMeshImpl& iMesh, std::vector<std::array<int, 2>>& oPairs) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(const_cast<VELPolyMeshImpl&>(iMesh));
  vel::meshops::TriangleSoup soup;
  HRESULT hr = vel::meshops::BuildTriangleSoup(*body, soup);
  if (FAILED(hr)) return hr;
  hr = VELPolyBodySelfIntersector::FindIntersectingPairs(soup, false, oPairs);
  for (std::array<int, 2>& pair : oPairs) pair = {soup.m_IdOfTriangle[pair[0]], soup.m_IdOfTriangle[pair[1]]};
  return hr;
}

void RemoveCollapsedTriangles(VELPolyMeshImpl& ioMesh, const std::vector<int>& iAround) {
  for (int t : iAround) {
    if (!ioMesh.IsTriangle(t)) continue;
    const std::array<int, 3>& c = ioMesh.CornersOf(t);
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) ioMesh.RemoveTriangle(t, true);
  }
}

}  // namespace

HRESULT VELPolyBodyRemoveIntersectingSlivers::Run() {
  try {
    return Remove();
  } catch (const std::exception& iError) {
    m_Result = nullptr;
    VEL_LOG_ERROR("VELPolyBodyRemoveIntersectingSlivers: the removal failed: " << iError.what());
    return E_FAIL;
  }
}

HRESULT VELPolyBodyRemoveIntersectingSlivers::Remove() {
  m_Result = nullptr;
  m_NbCollapsed = 0;
  VELPolyMeshImpl* mesh = m_Editor->GetWorkingMesh();
  if (!mesh || vel::testing::ShouldFail("VELPolyBodyRemoveIntersectingSlivers::Run")) {
    VEL_LOG_ERROR("VELPolyBodyRemoveIntersectingSlivers: no working mesh to clean");
    return E_FAIL;
  }
  const double resolution = kSliverResolutions * m_Editor->GetTolerance().GetLength();
  std::vector<std::array<int, 2>> pairs;
  for (int round = 0;; ++round) {
    const HRESULT hr = FindPairs(*mesh, pairs);
    if (FAILED(hr)) {
      VEL_LOG_ERROR("VELPolyBodyRemoveIntersectingSlivers: the self-intersection test failed");
      return hr;
    }
    if (pairs.empty()) break;
    if (round == kMaxRounds) {
      VEL_LOG_ERROR("VELPolyBodyRemoveIntersectingSlivers: " << pairs.size() << " intersecting pairs remain after "
                                                             << kMaxRounds << " rounds");
      return E_FAIL;
    }
    std::set<int> involved;
    for (const std::array<int, 2>& pair : pairs) involved.insert(pair.begin(), pair.end());
    std::set<int> touched;
    int collapsedThisRound = 0;
    for (int t : involved) {
      if (!mesh->IsTriangle(t)) continue;
      const std::array<int, 3> c = mesh->CornersOf(t);
      if (touched.count(c[0]) || touched.count(c[1]) || touched.count(c[2])) continue;
      double lengths[3], cosines[3], height = 0.0;
      int opposite = 0;
      VELPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(mesh->PositionOf(c[0]), mesh->PositionOf(c[1]),
                                                            mesh->PositionOf(c[2]), lengths, height, opposite, cosines);
      const double longest = std::max({lengths[0], lengths[1], lengths[2]});
      const double bound = std::max(resolution, kSliverAspect * longest);
      if (!(height < bound)) continue;
      // The star of the collapse: every triangle of the three vertices, and what they touch.
      std::vector<int> around;
      for (int v : c) {
        const auto span = mesh->GetVertexFacetNeighborhood()->GetVertexFacetSpan(v);
        around.insert(around.end(), span.begin(), span.end());
      }
      const int shortest = static_cast<int>(std::min_element(lengths, lengths + 3) - lengths);
      if (lengths[shortest] < bound) {
        // A needle: the shortest bar (corners shortest, shortest + 1) collapses onto its first end.
        mesh->MergeVertices(c[shortest], c[(shortest + 1) % 3]);
        mesh->RemoveVertex(c[(shortest + 1) % 3]);
      } else {
        // A cap: split the longest bar at the opposite vertex and fold the new vertex onto it.
        const int s = c[opposite], e1 = c[(opposite + 1) % 3], e2 = c[(opposite + 2) % 3];
        int added = 0;
        std::vector<int> newTriangles;
        if (FAILED(mesh->SplitEdge(e1, e2, mesh->PositionOf(s), added, &newTriangles))) continue;
        mesh->MergeVertices(s, added);
        mesh->RemoveVertex(added);
        around.insert(around.end(), newTriangles.begin(), newTriangles.end());
      }
      RemoveCollapsedTriangles(*mesh, around);
      for (int v : c) touched.insert(v);
      ++collapsedThisRound;
      ++m_NbCollapsed;
    }
    if (collapsedThisRound == 0) {
      VEL_LOG_ERROR("VELPolyBodyRemoveIntersectingSlivers: " << pairs.size()
                                                             << " intersecting pairs remain and none holds a sliver");
      return E_FAIL;
    }
  }
  m_Result = m_Editor->GetResult(1);
  return m_Result ? S_OK : E_FAIL;
}
