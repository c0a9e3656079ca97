/*
 * Flood-fills triangles across shared edges with an explicit stack, then reports each connected
 * group to the observer. Seeds come in the surface's iteration order, and a seed already reached
 * by an earlier group is skipped.
 */
#include "mesh/VELPolySurfaceContiguousFacetExtractor.h"

#include <algorithm>
#include <vector>

#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"

HRESULT VELPolySurfaceContiguousFacetExtractor::Run(const VELIPolySurface& iSurface, Observer& ioObserver) {
  const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = iSurface.GetVertexFacetNeighborhood();
  std::vector<char> seen(static_cast<std::size_t>(iSurface.GetMaxTriangleIndex()) + 1, 0);
  std::vector<int> component;
  std::vector<int> stack;
  std::vector<int> adjacent;
  for (int seed = iSurface.GetNextTriangle(0); seed != 0; seed = iSurface.GetNextTriangle(seed)) {
    if (seen[seed]) continue;
    component.clear();
    stack.assign(1, seed);
    seen[seed] = 1;
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      component.push_back(t);
      neighborhood->GetAdjacentFacets(t, adjacent);
      for (int u : adjacent) {
        if (!seen[u]) {
          // Marking on push rather than on pop keeps a triangle adjacent to two stacked ones from
          // entering the stack, and so the component, twice.
          seen[u] = 1;
          stack.push_back(u);
        }
      }
    }
    std::sort(component.begin(), component.end());
    ioObserver.BeginComponent();
    for (int t : component) {
      const HRESULT hr = ioObserver.AddFacet(t);
      if (FAILED(hr)) return hr;
    }
    ioObserver.EndComponent();
  }
  return S_OK;
}
