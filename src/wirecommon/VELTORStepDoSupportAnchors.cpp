// The anchor step: the zone of the support frame to cut is clamped to the frame's box, split
// where the surface normal turns, and every loop of every piece is cut out of the body.
#include "VELTORStepDoSupportAnchors.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Polygon2D3D.h"
#include "VELTORPerforateBodyOper.h"
#include "VELTORWireSupportCommonBoolean.h"
#include "VELTORWireSupportCommonDebug.h"
#include "math/VELMathConstants.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

// The widening (mm) of the clamp rectangle along v, on both sides of the box.
constexpr double kClampMarginV = 2.0;

// A vertex's first coordinate in the zone's plane, with the surface normal that the projector
// gives there.
struct NormalAt {
  double u;
  VELMathVector n;
};

void DumpLoop3D(const std::vector<VELMathPoint>& iPoints) {
  Polygon2D3D polygon(iPoints, true, nullptr);
  if (rpl::SharedPtr<VELPolyBody> wire = polygon.To3DWireBody())
    VELTORWireSupportCommonDebug::DUMPPOLY(*wire, "clampedAnchorZone.loop3D.poly");
}

}  // namespace

// A quarter turn divided by 50, which is 1.8 degrees, expressed in radians.
double VELTORStepDoSupportAnchors::MaxNormalTurn() { return VELMathHalfPi / 50.0; }

// The caller owns the returned polygon and must delete it; Run does so through unique_ptr. Null
// comes back for an empty box or when no polygon results. Only v is widened: a box from (0, 0) to
// (10, 5) clamps to the rectangle from (0, -2) to (10, 7), so the u limits stay exact.
VELPolyPolygon2D* VELTORStepDoSupportAnchors::ClampByBox(VELPolyPolygon2D& iPolygon, VELMathBox2D iBox) {
  if (iBox.IsEmpty()) return nullptr;
  const VELMathPoint2D low = iBox.GetLow(), high = iBox.GetHigh();
  VELPolyBuildSimplePolygonOper2D builder;
  builder.Run({{low.x, low.y - kClampMarginV},
               {high.x, low.y - kClampMarginV},
               {high.x, high.y + kClampMarginV},
               {low.x, high.y + kClampMarginV}},
              0, nullptr);
  std::unique_ptr<VELPolyPolygon2D> rectangle(builder.ReleasePolygon());
  if (!rectangle) return nullptr;
  VELPolyPolygon2D* result = nullptr;
  VELTORWireSupportCommon::Boolean2D::ComputeBooleanOperation(_Options, VELPolyBooleanOper2DBase::eBooleanIntersection,
                                                              &iPolygon, rectangle.get(), nullptr, result, nullptr,
                                                              nullptr, nullptr, false);
  return result;
}

// Returns iBody itself when it stops before the perforation, and also after an exception. Once the
// perforation has run, its result is passed on as it is, so the caller must be ready for null.
rpl::SharedPtr<VELPolyBody> VELTORStepDoSupportAnchors::Run(VELPolyBody& iBody, VELPolyPolygon2D& iZone,
                                                            VELMathBox2D iBox, const Projector& iProjector) {
  rpl::SharedPtr<VELPolyBody> self(&iBody);
  // An empty projector would throw at its first call: nothing can be placed, nothing is cut.
  if (!iProjector) {
    VEL_LOG_ERROR("The anchor zone cannot be cut: no projector to the support surface");
    return self;
  }
  try {
    std::unique_ptr<VELPolyPolygon2D> clamped(ClampByBox(iZone, iBox));
    if (!clamped) return self;
    VELTORWireSupportCommon::VELTORBuildPerforationTool builder;
    // The tool gets one and a half times each thickness: 2 and 1 become 3 and 1.5, so its ends do
    // not fall on the thickness limits themselves.
    builder.SetThickness(1.5 * _ThicknessIn, 1.5 * _ThicknessOut);

    std::vector<NormalAt> records;
    VELPolyVertexIter2D vertices(*clamped);
    for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next())
      records.push_back({vertex->GetPosition().x, iProjector(vertex->GetPosition()).second});
    if (records.empty()) return self;
    // Stable, so that equal u keep the polygon's vertex order whatever the library's sort.
    std::stable_sort(records.begin(), records.end(), [](const NormalAt& a, const NormalAt& b) { return a.u < b.u; });

    std::vector<double> cuts = {records.front().u};
    VELMathVector reference = records.front().n;
    for (size_t i = 1; i < records.size(); ++i) {
      // The angle is measured from the normal at the last cut, not from the previous vertex, so
      // slow turns add up. For normals at 0, 1, 2, 3.5 and 4 degrees, cuts fall at 2 and at 4,
      // where the turn since the last cut reaches 2 degrees.
      if (std::fabs(reference.GetAngleTo(records[i].n)) > MaxNormalTurn()) {
        cuts.push_back(records[i].u);
        reference = records[i].n;
      }
    }
    // If the last vertex has just made a cut, its u now stands in the list twice.
    cuts.push_back(records.back().u);

    VELTORWireSupportCommonDebug::DEBUGDUMPFACE(*clamped, "clampedAnchor", nullptr);
    {
      std::string line = "Clamping zone :";
      for (double u : cuts) line += vel::log::Format([u](std::ostream& s) { s << u; }) + ",";
      vel::log::WritePlain(line + "\n");
    }

    std::vector<rpl::SharedPtr<VELPolyBody>> tools;
    const double widening = _ThicknessIn + _ThicknessOut;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const double a = cuts[i], b = cuts[i + 1];
      // Skips pieces without width, which come from vertices at equal u or from the repeated last
      // cut.
      if (!(b - a > 0.0)) continue;
      VELMathBox2D pieceBox(VELMathPoint2D(a, iBox.GetLow().y), VELMathPoint2D(b, iBox.GetHigh().y));
      // Widened by both thicknesses together, so that neighbouring pieces overlap around their
      // common cut and tools set on different planes leave no uncut strip between them. Clamping
      // the already clamped zone keeps the pieces from growing past its outline.
      pieceBox.Inflate(widening);
      std::unique_ptr<VELPolyPolygon2D> piece(ClampByBox(*clamped, pieceBox));
      if (!piece) continue;
      VELTORWireSupportCommonDebug::DEBUGDUMPFACE(*piece, "clampedAnchorZone", nullptr);
      VELPolyFaceIter2D faces(*piece, 1);
      for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
        VELPolyFaceLoopIter2D loops(face);
        for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
          std::vector<VELMathPoint> points;
          for (const VELMathPoint2D& p : VELPolyPolygonTools2D::GetLoopPoints(loop)) points.push_back(iProjector(p).first);
          DumpLoop3D(points);
          auto [curve, plane] = VELTORWireSupportCommon::VELTORBuildPerforationTool::FromLoop2D(*loop, iProjector);
          // A null tool may stay in the list: the perforation neither counts nor copies null
          // entries, and if it finds no other tool it makes no slab and returns null.
          tools.push_back(builder.Run(curve, plane));
        }
      }
    }
    if (tools.empty()) return self;
    return VELTORWireSupportCommon::VELTORPerforateBodyOper(_SoftwareConfig.Get(), _Tolerance).Run(iBody, tools);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("The anchor zone could not be cut: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("The anchor zone could not be cut: unknown exception");
  }
  return self;
}
