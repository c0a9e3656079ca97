// The self-intersection of a mesh: the validity check's census and the body self-intersector's
// pair tests, read out by triangle id.
#include "meshops/VELPolySelfIntersectOper.h"

#include <algorithm>

#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELLogLines.h"

// Both lists are emptied before the first step that can fail and filled only after the last, so a
// failed run leaves no stale or partial result.
HRESULT VELPolySelfIntersectOper::Run() {
  m_DegenerateTriangles.clear();
  m_Pairs.clear();
  VELPolyMeshCensus census;
  if (FAILED(VELPolyMeshValidity::TakeCensus(m_Positions->GetSurface(), census))) return E_FAIL;
  std::vector<std::array<int, 2>> soupPairs;
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(census.m_Soup, false, soupPairs))) {
    VEL_LOG_ERROR("the self-intersection test failed on " << census.m_Soup.m_Triangles.size() << " triangles");
    return E_FAIL;
  }
  // Both lists hold indices into the same soup, so they can be joined before the translation to
  // mesh ids.
  soupPairs.insert(soupPairs.end(), census.m_DuplicatePairs.begin(), census.m_DuplicatePairs.end());
  std::vector<TrianglePair> pairs;
  pairs.reserve(soupPairs.size());
  for (const std::array<int, 2>& pair : soupPairs) {
    // The soup skips degenerate triangles, so its indices are not ids: with ids 1, 2, 3 and 2
    // degenerate, soup pair (0, 1) becomes (1, 3).
    const int a = census.m_Soup.m_IdOfTriangle[pair[0]], b = census.m_Soup.m_IdOfTriangle[pair[1]];
    pairs.push_back({std::min(a, b), std::max(a, b)});
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  m_DegenerateTriangles = std::move(census.m_DegenerateTriangles);
  m_Pairs = std::move(pairs);
  return S_OK;
}
