/*
 * Grows flat ribbons from the border loops of a surface mesh and can cut a mesh down to the band
 * around a curve. Run turns each border loop into a closed polygon, widens it to one side,
 * triangulates the strip between the two borders and makes a mesh of it. When _Config asks for
 * stitching, the ribbons then go through StitchTogether with the surface and one joined mesh
 * replaces them. KeepOnlyRequired is independent of that path: it builds a band polygon from a
 * curve and splits the mesh along it. Failures are logged here and not thrown to the caller.
 */
#include "VELTORFlatExtrapolatorOper.h"

#include <algorithm>
#include <exception>
#include <map>

#include "Polygon2D3D.h"
#include "Polygon2D3DOper.h"
#include "VELTORRubbanSides.h"
#include "VELTORSplitAlong2DPoly.h"
#include "VELTORWireSupportCommonDebug.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "exact/VELPolyExactArithmetic.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"

using VELTORWireSupportCommonDebug::DEBUGDUMPFACE;
using VELTORWireSupportCommonDebug::DUMPPOLY;

namespace {

/// The counter-clockwise answer of ArePointsTurningCCW.
constexpr int kTurningCounterClockwise = 1;

rpl::SharedPtr<VELIPolyMesh> NewMesh() { return VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true); }

}  // namespace

// Gives null both for a null body and for a failed conversion, so StitchTogether can hand its
// outcome straight on and Run needs a single null test.
rpl::SharedPtr<VELIPolyMesh> VELTORFlatExtrapolatorOper::ToMesh(const VELPolyBody* iBody) {
  if (!iBody) return nullptr;
  rpl::SharedPtr<VELIPolyMesh> mesh = NewMesh();
  if (FAILED(VELPolyBodyToPolyMeshConverter::Run(*iBody, *mesh, nullptr))) return nullptr;
  return mesh;
}

rpl::SharedPtr<VELIPolyMesh> VELTORFlatExtrapolatorOper::StitchTogether(
    VELIPolyMesh& iSurface, std::vector<rpl::SharedPtr<VELIPolyMesh>> iRubbans) {
  VELPolyBodyJoinDecimateBuilder builder(nullptr);
  builder.DoStitching(true, kStitchTolerance);
  builder.DoStitchingInsideFaces(true, kStitchTolerance);
  builder.DoMergeFaces(true, -1.0);

  // The body is made from a copy, so that the flip below works on that copy and leaves the
  // caller's surface as it was.
  rpl::SharedPtr<VELIPolyMesh> surfaceCopy = NewMesh();
  VELPolyMeshCopier::Copy(iSurface, *surfaceCopy, nullptr, nullptr, true);
  rpl::SharedPtr<VELPolyBody> surfaceBody = VELPolyBody::NewNative(false);
  surfaceBody->MakeFace(*surfaceCopy);
  // Run reverses the border loops under the same flag before it builds the ribbons. Flipping the
  // surface here turns it along with them, so both tests of the flag must change together.
  if (_Config._ReverseLoops) VELPolyBodyFlipTrianglesOper().Run(*surfaceBody, 0);
  builder.AddPolyBody(*surfaceBody, nullptr, nullptr, false);
  for (const rpl::SharedPtr<VELIPolyMesh>& rubban : iRubbans) {
    if (!rubban) continue;
    rpl::SharedPtr<VELPolyBody> rubbanBody = VELPolyBody::NewNative(false);
    rubbanBody->MakeFace(*rubban);
    builder.AddPolyBody(*rubbanBody, nullptr, nullptr, false);
  }
  rpl::SharedPtr<VELPolyBody> joined = builder.Run(nullptr, 1);
  return joined ? ToMesh(joined.Get()) : nullptr;
}

// Without _Stitch the list holds one mesh for each loop that gave a ribbon. With it the list holds
// the single stitched mesh, or nothing.
std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORFlatExtrapolatorOper::Run(VELIPolyMesh& iSurface) {
  // Keeps a reference on the surface until the method returns.
  const rpl::SharedPtr<VELIPolyMesh> hold(&iSurface);
  std::vector<rpl::SharedPtr<VELIPolyMesh>> result;
  try {
    DUMPPOLY(iSurface, "VELTORFlatExtrapolatorOper.input.poly");
    DUMPPOLY(iSurface, "VELTORFlatExtrapolatorOper.clean.poly");

    VELPolySurfaceBorderLoopsExtractor extractor(iSurface);
    extractor.Run();
    for (const std::vector<int>& loop : extractor.GetLoops()) {
      std::vector<VELMathPoint> points;
      std::vector<VELMathPoint2D> points2D;
      for (int vertex : loop) {
        VELMathPoint p;
        // A vertex without a readable position is left out, and the loop closes over the remaining
        // ones.
        if (FAILED(iSurface.GetVertexPosition(vertex, p))) continue;
        points.push_back(p);
        points2D.emplace_back(p.x, p.y);
      }
      if (points.empty()) continue;
      // Only the 3D list repeats its first point: a, b, c becomes a, b, c, a, which is still
      // closed after a reversal (a, c, b, a). The 2D list stays open and serves the turning test
      // alone.
      points.push_back(points.front());
      if (_Config._ReverseLoops) {
        std::reverse(points.begin(), points.end());
        std::reverse(points2D.begin(), points2D.end());
      }
      const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
      // Tested after the reversal, so the answer fits the order in which the polygon receives the
      // points. Any other answer than counter-clockwise takes the clockwise branch below.
      const bool counterClockwise =
          VELPolyPolygonTools2D::ArePointsTurningCCW(points2D, arithmetic) == kTurningCounterClockwise;

      // Outward from a counter-clockwise loop, inward from a clockwise one.
      Polygon2D3D polygon(points, true, nullptr);
      std::map<int, int> insideMap, outsideMap;
      Polygon2D3D rubban = counterClockwise
                               ? Polygon2D3DOper::DoRubban(polygon, 0.0, _Config._RubbanWidth, &insideMap, &outsideMap)
                               : Polygon2D3DOper::DoRubban(polygon, _Config._RubbanWidth, 0.0, &insideMap, &outsideMap);
      // The two maps filled by DoRubban link the source points to both borders of the ribbon. The
      // triangulation needs them as sides, and it has to come before make3D.
      Polygon2D3DOper::RubbanSides_st sides = VELTORWireSupportCommon::MakeRubbanSides(insideMap, outsideMap, true);
      Polygon2D3DOper::internal::TriangulateBorderToBorder(rubban, sides);
      std::map<int, int> meshIds;
      rpl::SharedPtr<VELIPolyMesh> mesh = Polygon2D3DOper::internal::make3D(rubban, meshIds, true);
      if (!mesh) continue;
      result.push_back(mesh);
      DUMPPOLY(*mesh, "VELTORFlatExtrapolatorOper.rubban.poly");
    }

    if (_Config._Stitch) {
      rpl::SharedPtr<VELIPolyMesh> stitched = StitchTogether(iSurface, result);
      // The ribbons are already part of the stitched mesh, so they leave the list whether or not
      // the stitching succeeded.
      result.clear();
      // No stitched mesh: an empty list, so that the caller keeps its surface rather than
      // replacing it by nothing.
      if (stitched) {
        DUMPPOLY(*stitched, "VELTORFlatExtrapolatorOper.stitched.poly");
        result.push_back(stitched);
      } else {
        VEL_LOG_WARNING("the surface and its " << extractor.GetNbLoops() << " ribbons could not be stitched");
      }
    }
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the flat extrapolation failed: " << e.what());
    // Ribbons finished before the exception are dropped too, so the caller does not receive a
    // partial set.
    result.clear();
  } catch (...) {
    VEL_LOG_ERROR("the flat extrapolation failed: unknown exception");
    result.clear();
  }
  return result;
}

// The result starts as the input mesh itself, not a copy, and stays so when there is no cutter
// polygon, when the split returns null or when an exception is caught.
rpl::SharedPtr<VELIPolyMesh> VELTORFlatExtrapolatorOper::KeepOnlyRequired(VELIPolyMesh& iSurface,
                                                                         std::vector<VELMathPoint> iCurve,
                                                                         double iDistance, bool iReverse) {
  rpl::SharedPtr<VELIPolyMesh> result(&iSurface);
  try {
    // The closing test gets its own copy, so the polygon below is built from the curve exactly as
    // the caller gave it.
    std::vector<VELMathPoint> closedCopy = iCurve;
    const bool closed = Polygon2D3D::DoCloseLoop(closedCopy) == 1;
    Polygon2D3D polygon(iCurve, true, nullptr);
    // A closed curve gives a band on both sides of the loop, while an open one is widened as a
    // wire. The same distance is passed for both sides.
    Polygon2D3D cutter = closed ? Polygon2D3DOper::DoRubban(polygon, iDistance, iDistance, nullptr, nullptr)
                                : Polygon2D3DOper::DoRubbanFromWire(polygon, iDistance, iDistance);
    DUMPPOLY(iSurface, "KeepOnlyRequired.iMesh.poly");
    if (!cutter._Polygon) return result;
    DEBUGDUMPFACE(*cutter._Polygon, "KeepOnlyRequired.Cutter", nullptr);
    if (rpl::SharedPtr<VELIPolyMesh> piece = VELTORSplitAlong2DPoly().Run(iSurface, *cutter._Polygon, iReverse))
      result = piece;
    DUMPPOLY(*result, "KeepOnlyRequired.resu.poly");
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the cut to the curve's band failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the cut to the curve's band failed: unknown exception");
  }
  return result;
}
