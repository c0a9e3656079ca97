// The perforation tool builder: a closed loop of a support face's frame becomes a solid that
// straddles the support wall, built from two offset caps joined by walls.
#include "VELTORBuildPerforationTool.h"

#include <cmath>
#include <exception>
#include <map>
#include <memory>

#include "Polygon2D3D.h"
#include "Polygon2D3DOper.h"
#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORVolumeSupport.h"
#include "VELTORWireSupportCommon.h"
#include "VELTORWireSupportCommonDebug.h"
#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "json/HOVSysJSONValue.h"
#include "json/VELMathJSON.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathTransformation.h"
#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "meshops/VELPolyBodyNormalComputer.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"

namespace VELTORWireSupportCommon {
namespace {

// A unit vector normal to iNormal (iNormal need not be unit): the cross product with the axis
// along which iNormal is smallest, which is never parallel to it.
VELMathVector AnyNormalTo(const VELMathVector& iNormal) {
  // Ties go to the earlier axis. For iNormal (0, 0, 2) the x and y sizes are both 0, so x is taken
  // and the cross product (0, 2, 0) normalizes to (0, 1, 0).
  const double ax = std::fabs(iNormal.x), ay = std::fabs(iNormal.y), az = std::fabs(iNormal.z);
  VELMathVector axis(0.0, 0.0, 1.0);
  if (ax <= ay && ax <= az) axis = VELMathVector(1.0, 0.0, 0.0);
  else if (ay <= az) axis = VELMathVector(0.0, 1.0, 0.0);
  VELMathVector result = iNormal ^ axis;
  // Only a zero iNormal gets here without a direction; the fixed x axis still gives the caller a
  // unit vector.
  if (!result.Normalize()) return VELMathVector(1.0, 0.0, 0.0);
  return result;
}

// Relative size below which U's part across N counts as none: U is then along N.
constexpr double kParallelRelative = 1e-9;

void DumpCurve(const std::vector<VELMathPoint>& iCurve, const char* iName) {
  Polygon2D3D polygon(iCurve, true, nullptr);
  if (rpl::SharedPtr<VELPolyBody> wire = polygon.To3DWireBody()) VELTORWireSupportCommonDebug::DUMPPOLY(*wire, iName);
}

// Callers compare the result with S_OK exactly, so every other code, even a success code, counts
// as an invalid tool.
HRESULT CheckTool(const VELPolyBody& iTool) {
  VELPolyBodyGeoChecker checker;
  checker.SetComputeCurves(false);
  return checker.FullCheck(iTool, -1.0, VELGetDefaultTolerance());
}

// The flattened caps joined into one body in the plane's canonical frame, or null.
rpl::SharedPtr<VELPolyBody> BuildFlatTool(const std::vector<VELMathPoint>& iInside,
                                          const std::vector<VELMathPoint>& iOutside) {
  // Both loops must already be in the canonical frame, because Polygon2D3D works on a 2D polygon
  // with a height per vertex. The result stays in that frame, and Run moves it back.
  Polygon2D3D inside(iInside, true, nullptr);
  Polygon2D3D outside(iOutside, true, nullptr);
  std::map<int, int> insideMap, outsideMap;
  rpl::SharedPtr<VELIPolyMesh> insideMesh = Polygon2D3DOper::internal::make3D(inside, insideMap, false);
  rpl::SharedPtr<VELIPolyMesh> outsideMesh = Polygon2D3DOper::internal::make3D(outside, outsideMap, false);
  // This test must come before the flip and the matching, which dereference both meshes. A loop
  // that gives no triangles ends here as null.
  if (!insideMesh || !outsideMesh || insideMesh->GetNbTriangles() == 0 || outsideMesh->GetNbTriangles() == 0)
    return nullptr;
  // The two loops run the same way round, so their triangulations face the same way. Flipping one
  // makes the caps face opposite ways, as the two ends of a closed solid must.
  VELPolyBodyFlipTrianglesOper().Run(*outsideMesh, 0);

  std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> matched;
  VELTORMatchBorderIn2DOper matcher(nullptr);
  matcher.Run(*insideMesh, *outsideMesh, matched);

  VELTORVolumeSupport volume;
  // Each matched pair of border loops gives one wall strip between the caps.
  for (const VELTORMatchBorderIn2DOper::MatchedLoop_t& loop : matched) {
    std::vector<VELMathPoint> top, bottom;
    for (const auto& p : loop.TopLoop) top.emplace_back(p.x, p.y, p.z);
    for (const auto& p : loop.BotLoop) bottom.emplace_back(p.x, p.y, p.z);
    volume.AddWallBorder(top, bottom);
  }
  volume.SetTopBottomMesh(insideMesh.Get(), outsideMesh.Get());
  volume.SetStitchingOptions(0.001, 1);
  // Attach takes over the raw pointer from RunOperator; a null pointer goes on to Run, which
  // treats it as an invalid tool.
  return rpl::SharedPtr<VELPolyBody>::Attach(volume.RunOperator());
}

// The tool rebuilt by a join of its own faces; a solid that passes the check, or null.
rpl::SharedPtr<VELPolyBody> RepairByDecimation(const VELPolyBody& iTool) {
  VELPolyBodyJoinDecimateBuilder builder(nullptr);
  builder.DoStitching(true, 0.01);
  builder.DoStitchingInsideFaces(true, 0.01);
  builder.AddPolyBody(iTool, nullptr, nullptr, false);
  rpl::SharedPtr<VELPolyBody> decimated = builder.Run(nullptr, 1);
  if (!decimated) return nullptr;
  // The join can change whether the body has volumes. When it differs from the input, the body is
  // converted to a solid first, and a failed conversion ends the repair.
  if (decimated->IsWithVolumes() != iTool.IsWithVolumes()) {
    rpl::SharedPtr<VELPolyBody> solid = ToSolidBody(*decimated);
    if (!solid) return nullptr;
    decimated = solid;
  }
  Poly::SetSolidType(*decimated);
  // The repaired body must pass the same check that the original failed, so a join that does not
  // help is never returned.
  if (CheckTool(*decimated) != S_OK) return nullptr;
  return decimated;
}

// Shared failure exit of Run: it dumps the body, if there is one, and the inputs needed to replay
// the case, then returns a fresh body instead of null. Run has already dropped a repeated closing
// point, so the dumped curve can be one point shorter than the caller's.
rpl::SharedPtr<VELPolyBody> InvalidTool(const VELPolyBody* iTool, const std::vector<VELMathPoint>& iCurve,
                                        const VELMathPlane& iPlane, double iThicknessIn, double iThicknessOut) {
  if (iTool) VELTORWireSupportCommonDebug::DUMPPOLY(const_cast<VELPolyBody&>(*iTool), "invalidTool.poly");
  HOVSysJSONArray curve;
  for (const VELMathPoint& point : iCurve) curve.Append(VELMathJSON::json(point));
  HOVSysJSONObject object;
  object.Add("Curve3D", curve);
  object.Add("PlaneO", VELMathJSON::json(iPlane.GetOrigin()));
  object.Add("PlaneN", VELMathJSON::json(iPlane.GetNormal()));
  object.Add("ThicknessIn", iThicknessIn);
  object.Add("ThicknessOut", iThicknessOut);
  VELTORWireSupportCommonDebug::DUMPJSON(object, "VELTORBuildPerforationToolRun.json");
  return VELPolyBody::NewNative(true);
}

}  // namespace

// Maps each 2D point through the projector in loop order and takes the plane at the projected
// centre of the loop's 2D box, not at an average of the points. An empty loop or an unset
// projector returns no points and a default plane.
std::pair<std::vector<VELMathPoint>, VELMathPlane> VELTORBuildPerforationTool::FromLoop2D(
    const std::vector<VELMathPoint2D>& iLoop, const PerforationProjector& iProjector) {
  std::pair<std::vector<VELMathPoint>, VELMathPlane> result;
  if (iLoop.empty() || !iProjector) return result;
  VELMathBox2D box;
  for (const VELMathPoint2D& point : iLoop) {
    box.AddInside(point);
    result.first.push_back(iProjector(point).first);
  }
  VELMathPoint2D centre;
  box.GetBoxCenter(centre);
  const auto [origin, normal] = iProjector(centre);
  // A second probe one unit up in 2D shows which way the 2D y axis runs in space; that becomes the
  // plane's second direction.
  const VELMathPoint above = iProjector(VELMathPoint2D(centre.x, centre.y + 1.0)).first;
  VELMathVector u = above - origin;
  VELMathVector n = normal;
  n.Normalize();
  // U along N, or no U at all, gives no plane: take any direction across N instead.
  const VELMathVector across = u - n * (u * n);
  if (!u.Normalize() || across.SquareNorm() <= kParallelRelative * kParallelRelative * (u * u)) u = AnyNormalTo(normal);
  // The order w, u keeps w ^ u on the side of normal. With normal (0, 0, 1) and u (0, 1, 0), w is
  // (1, 0, 0) and w ^ u is (0, 0, 1) again. Run depends on that side to tell inside from outside.
  const VELMathVector w = u ^ normal;
  result.second = VELMathPlane(origin, w, u);
  return result;
}

std::pair<std::vector<VELMathPoint>, VELMathPlane> VELTORBuildPerforationTool::FromLoop2D(
    const VELPolyLoop2D& iLoop, const PerforationProjector& iProjector) {
  return FromLoop2D(VELPolyPolygonTools2D::GetLoopPoints(&iLoop), iProjector);
}

// Offsets the curve to both sides of the plane, builds the solid in a flat frame, moves it back,
// then checks it and repairs it if needed. Failures return a new body rather than nullptr, so a
// null test does not detect them. The curve is taken by value because its closing point may be
// removed.
rpl::SharedPtr<VELPolyBody> VELTORBuildPerforationTool::Run(std::vector<VELMathPoint> iCurve, VELMathPlane iPlane) const {
  try {
    DumpCurve(iCurve, "VELTORBuildPerforationTool.input.poly");
    // A curve that closes already keeps one copy of its first point.
    if (iCurve.size() > 1 && (iCurve.front() - iCurve.back()).Norm() < Polygon2D3D::kClosedCurveGap) iCurve.pop_back();
    // The count is taken after the closing copy is gone: A, B, C, A leaves three points and
    // passes, while A, B, A leaves two and is refused.
    if (iCurve.size() < 3 || iPlane.IsDegenerate())
      return InvalidTool(nullptr, iCurve, iPlane, _ThicknessIn, _ThicknessOut);

    const VELMathVector normal = iPlane.GetNormal();
    std::vector<VELMathPoint> inside, outside;
    for (const VELMathPoint& point : iCurve) {
      // Projecting first makes both caps flat and parallel, even when the curve follows a curved
      // face. The inside cap then lies on the normal's side and the outside cap on the other.
      const VELMathPoint q = iPlane.Project(point);
      inside.push_back(q + normal * (kThicknessMargin * _ThicknessIn));
      outside.push_back(q - normal * (kThicknessMargin * _ThicknessOut));
    }
    // The loops are closed only now, after the offsets, so that each has exactly one repeated
    // point whether or not the input was closed.
    inside.push_back(inside.front());
    outside.push_back(outside.front());
    DumpCurve(inside, "VELTORBuildPerforationTool.In.poly");
    DumpCurve(outside, "VELTORBuildPerforationTool.Out.poly");

    const VELMathAxisSystem canonical(VELMathPlane::GetCanonical(0));
    const VELMathAxisSystem local(iPlane);
    // back and flat are inverses: flat takes the caps into the canonical frame for triangulation,
    // and back returns the finished body to the curve's place.
    const VELMathTransformation back(canonical, local);
    const VELMathTransformation flat(local, canonical);
    for (VELMathPoint& point : inside) point = flat * point;
    for (VELMathPoint& point : outside) point = flat * point;

    rpl::SharedPtr<VELPolyBody> extruded = BuildFlatTool(inside, outside);
    // No body from the volume build is an invalid tool: nothing to check or repair.
    if (!extruded) return InvalidTool(nullptr, iCurve, iPlane, _ThicknessIn, _ThicknessOut);
    VELTORWireSupportCommonDebug::DUMPPOLY(*extruded, "Extruded.poly");

    rpl::SharedPtr<VELPolyBody> tool = VELPolyBody::NewNative(extruded->IsWithVolumes());
    if (VELPolyBodyCopier(0).Run(*extruded, *tool, &back) != S_OK)
      return InvalidTool(extruded.Get(), iCurve, iPlane, _ThicknessIn, _ThicknessOut);
    if (VELPolyBodyDefaultAttributes* attributes = VELPolyBodyDefaultAttributes::Cast(tool->GetAttributes()))
      for (int dimension = 0; dimension <= 3; ++dimension) attributes->SetDomainDimension(dimension, false);
    Poly::SetSolidType(*tool);
    VELTORWireSupportCommonDebug::DUMPPOLY(*tool, "ExtrudedMoved.poly");
    // The normals are computed after the move, so they match the final position and not the flat
    // frame.
    VELPolyBodyNormalComputer::ComputeVertexNormals(*tool, -1.0, false);

    if (CheckTool(*tool) == S_OK) return tool;
    if (rpl::SharedPtr<VELPolyBody> repaired = RepairByDecimation(*tool)) {
      vel::log::WritePlain(" Simple decimate make it valid!!\n");
      return repaired;
    }
    return InvalidTool(tool.Get(), iCurve, iPlane, _ThicknessIn, _ThicknessOut);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("Perforation tool build failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("Perforation tool build failed: unknown exception");
  }
  return VELPolyBody::NewNative(true);
}

std::vector<std::vector<VELMathPoint2D>> VELTORBuildPerforationTool::Split(const VELPolyLoop2D& iLoop, double iWidth) {
  return Split(VELPolyPolygonTools2D::GetLoopPoints(&iLoop), iWidth);
}

// Cuts the loop into overlapping vertical bands along x and returns the outline of each piece,
// without a closing copy in the single-window case.
std::vector<std::vector<VELMathPoint2D>> VELTORBuildPerforationTool::Split(const std::vector<VELMathPoint2D>& iLoop,
                                                                          double iWidth) {
  std::vector<std::vector<VELMathPoint2D>> windows;
  std::vector<VELMathPoint2D> points = iLoop;
  if (points.size() > 1 && points.front() == points.back()) points.pop_back();
  if (points.empty()) return windows;
  VELMathBox2D box;
  for (const VELMathPoint2D& point : points) box.AddInside(point);
  // Only the x extent decides whether to cut; a tall, narrow loop stays whole.
  const double width = box.GetHigh().x - box.GetLow().x;
  // A width that is not a positive number would never advance the windows: one window.
  if (!(iWidth > 0.0) || !std::isfinite(iWidth) || iWidth > width) {
    windows.push_back(points);
    return windows;
  }
  try {
    VELPolyPolygon2D base;
    VELPolyBuildSimplePolygonOper2D(&base).Run(points, 0, nullptr);
    VELMathBox2D box2 = box;
    box2.Inflate(0.1);
    const double lowY = box.GetLow().y, highY = box.GetHigh().y;
    const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
    // Windows start a quarter width early and advance by three quarters, so neighbours overlap by
    // a quarter. For x from 0 to 10 and iWidth 4 they are -1 to 3, 2 to 6, 5 to 9 and 8 to 12. An
    // iWidth equal to the extent still gives two windows.
    for (double x0 = box.GetLow().x - 0.25 * iWidth; x0 < box.GetHigh().x; x0 += 0.75 * iWidth) {
      const double x1 = x0 + iWidth;
      VELPolyPolygon2D window;
      // The window spans the loop's full height, so only its vertical sides cut the outline.
      VELPolyBuildSimplePolygonOper2D(&window).Run({{x0, lowY}, {x1, lowY}, {x1, highY}, {x0, highY}}, 0, nullptr);
      VELMathBox2D sweepBox = box2;
      // The first and last windows can reach past the loop's own box, so the sweep box is grown to
      // hold both operands.
      sweepBox.AddInside(VELMathPoint2D(x0, lowY));
      sweepBox.AddInside(VELMathPoint2D(x1, highY));
      sweepBox.Inflate(0.1);
      VELPolyPolygonOverlayOptions2D options(&arithmetic);
      options.SetBentleyOttmann(sweepBox);
      VELPolyBooleanOper2D oper(options);
      VELPolyPolygon2D inWindow;
      oper.Set(&inWindow, 0, nullptr);
      oper.AddOperand(0, base);
      oper.AddOperand(1, window);
      oper.Run(VELPolyBooleanOper2DBase::eBooleanIntersection);
      VELTORWireSupportCommonDebug::DEBUGDUMPFACE(base, "base.txt", nullptr);
      VELTORWireSupportCommonDebug::DEBUGDUMPFACE(window, "window.txt", nullptr);
      VELTORWireSupportCommonDebug::DEBUGDUMPFACE(inWindow, "inwindow.txt", nullptr);
      VELPolyFaceIter2D faces(inWindow, 1);
      // A concave loop can fall into several pieces inside one window; each loop of each face
      // becomes its own entry.
      for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
        VELPolyFaceLoopIter2D loops(face);
        for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next())
          windows.push_back(VELPolyPolygonTools2D::GetLoopPoints(loop));
      }
    }
  } catch (const std::exception& e) {
    // Windows gathered before the exception are still returned, so the list may cover only the
    // left part of the loop.
    VEL_LOG_ERROR("Split of a loop failed: " << e.what());
  }
  return windows;
}

}  // namespace VELTORWireSupportCommon
