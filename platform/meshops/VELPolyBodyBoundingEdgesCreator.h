#pragma once
/// Makes the body edges along the borders of a body's faces: every border loop of every face's
/// surface (VELPolySurfaceBorderLoopsExtractor: edges held by one triangle, chained into loops)
/// becomes one edge whose curve is the loop's polyline, closed by repeating its first point, and
/// whose start and end are one body vertex at the loop's first point (an open chain gets a
/// vertex at each end).
///
/// Faces are taken in order and loops in the extractor's order. A loop whose polyline is already
/// the curve of an edge of the body (same points in the same order) is not made again, so a
/// second run adds nothing.
/// The vertex creator, when given, makes each body vertex (it may return an existing one of the
/// body); otherwise a new vertex is made on a new point. The observer is kept for the callers:
/// no surface is made here, so it is told nothing.
/// Results: S_OK; E_FAIL (one error line) when a face's surface cannot be read or a vertex or
///   an edge cannot be made (the edges made before stay), or on the failure seam
///   "VELPolyBodyBoundingEdgesCreator::Run".
/// Thread-safety: changes the body: exclusive use. Cost: O(n log n) for n triangles.
#include "body/VELPolyBody.h"
#include "body/VELPolyBodyUnaryObserver.h"
#include "system/VELKIBErrorTypes.h"

/// Makes the body vertex at a position for VELPolyBodyBoundingEdgesCreator.
class VELPolyBodyVertexCreator {
public:
  virtual ~VELPolyBodyVertexCreator() = default;
  /// A vertex of ioBody at iPosition, or null on failure.
  virtual VELPolyVertex* CreateVertex(VELPolyBody& ioBody, const VELMathPoint& iPosition) = 0;
};

class VELPolyBodyBoundingEdgesCreator {
public:
  static HRESULT Run(VELPolyBody& ioBody, VELPolyBodyVertexCreator* iVertexCreator = nullptr,
                     VELPolyBodyUnaryObserver* iObserver = nullptr);
};
