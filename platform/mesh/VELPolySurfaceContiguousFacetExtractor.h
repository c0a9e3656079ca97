#pragma once
/// Splits a surface into its components: triangles are contiguous when they share an edge
/// (two distinct vertex ids, in either direction, whatever the number of triangles on the edge).
/// Triangles that only touch at a vertex are in different components.
///
/// `Run` calls, for each component, the observer's `BeginComponent`, then `AddFacet` for each of
/// its triangles in ascending id, then `EndComponent`. Components come in the order of their
/// smallest triangle id. A failing `AddFacet` (negative result) stops the run, which returns that
/// result without calling `EndComponent`; otherwise it returns S_OK.
#include "mesh/VELIPolySurface.h"

class VELPolySurfaceContiguousFacetExtractor {
public:
  class Observer {
  public:
    virtual void BeginComponent() = 0;
    virtual HRESULT AddFacet(int iTriangle) = 0;
    virtual void EndComponent() = 0;

  protected:
    ~Observer() = default;
  };

  HRESULT Run(const VELIPolySurface& iSurface, Observer& ioObserver);
};
