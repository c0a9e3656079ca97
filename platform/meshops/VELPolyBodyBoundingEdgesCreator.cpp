// Body edges along the border loops of the faces' surfaces.
#include "meshops/VELPolyBodyBoundingEdgesCreator.h"

#include <set>
#include <vector>

#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

HRESULT VELPolyBodyBoundingEdgesCreator::Run(VELPolyBody& ioBody, VELPolyBodyVertexCreator* iVertexCreator,
                                             VELPolyBodyUnaryObserver*) {
  if (vel::testing::ShouldFail("VELPolyBodyBoundingEdgesCreator::Run")) {
    VEL_LOG_ERROR("VELPolyBodyBoundingEdgesCreator: the edges could not be made");
    return E_FAIL;
  }
  // Polylines are compared as whole point lists, in order, so a loop that starts at another vertex
  // or runs the other way counts as a different curve and gets its own edge.
  std::set<std::vector<VELMathPoint>> existing;
  for (int e = 0; e < ioBody.GetNbEdges(); ++e)
    if (const VELPolyEdge* edge = ioBody.GetEdge(e); edge && edge->GetCurve())
      existing.insert(edge->GetCurve()->GetPoints());
  // A null from either branch is caught where the edge is made, and it ends the run with E_FAIL.
  auto makeVertex = [&](const VELMathPoint& iPosition) -> VELPolyVertex* {
    if (iVertexCreator) return iVertexCreator->CreateVertex(ioBody, iPosition);
    return ioBody.MakeVertex(VELPolyPoint::New(iPosition).Get());
  };
  const int nbFaces = ioBody.GetNbFaces();
  for (int f = 0; f < nbFaces; ++f) {
    const VELPolyFace* face = ioBody.GetFace(f);
    const VELIPolySurface* surface = face ? face->GetSurface() : nullptr;
    // A missing face or a face without a surface is passed over and does not fail the run.
    if (!surface) continue;
    VELPolySurfaceBorderLoopsExtractor extractor(*surface);
    if (FAILED(extractor.Run())) {
      VEL_LOG_ERROR("VELPolyBodyBoundingEdgesCreator: the borders of face " << f << " cannot be read");
      return E_FAIL;
    }
    for (int l = 0; l < extractor.GetNbLoops(); ++l) {
      const std::vector<int>& loop = extractor.GetLoop(l);
      if (loop.empty()) continue;
      std::vector<VELMathPoint> points;
      points.reserve(loop.size() + 1);
      for (int id : loop) {
        VELMathPoint p;
        if (FAILED(surface->GetVertexPosition(id, p))) {
          VEL_LOG_ERROR("VELPolyBodyBoundingEdgesCreator: vertex " << id << " of face " << f << " cannot be read");
          return E_FAIL;
        }
        points.push_back(p);
      }
      const bool closed = extractor.IsLoopClosed(l);
      // The first point must be repeated before the lookup below, because closed curves are stored
      // with it: a loop of vertices p, q, r becomes p, q, r, p, which is the extra place reserved
      // above.
      if (closed) points.push_back(points.front());
      // The insert both tests and records, so a loop repeated within this run is skipped too. It
      // comes before any vertex is made, so a skipped loop leaves no unused vertices in the body.
      if (!existing.insert(points).second) continue;
      rpl::SharedPtr<VELPolyLine> curve = VELPolyLine::New();
      for (const VELMathPoint& p : points) curve->AddPoint(p);
      VELPolyVertex* start = makeVertex(points.front());
      // A closed loop reuses its start vertex; a second makeVertex call without a creator would
      // put another vertex at the same position.
      VELPolyVertex* end = closed ? start : makeVertex(points.back());
      if (!start || !end || !ioBody.MakeEdge(curve.Get(), start, end)) {
        VEL_LOG_ERROR("VELPolyBodyBoundingEdgesCreator: the edge of border loop " << l << " of face " << f
                                                                                  << " could not be made");
        return E_FAIL;
      }
    }
  }
  return S_OK;
}
