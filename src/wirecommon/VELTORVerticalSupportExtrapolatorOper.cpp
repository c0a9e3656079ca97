/*
 * Builds a vertical support body in two stages. WallBuilder first makes a curtain: a wall between
 * a top and a bottom wire, prolonged above and below by moving the wires along a base vector. Run
 * then cuts such a curtain with horizontal planes, offsets the first loop of each cut to both
 * sides, and spans walls between neighbouring cuts to get an inner and an outer skin. The skins
 * are joined, combined with caps made from the meshes held by the operator, and converted to a
 * solid. SetBase must precede BuildWalls, and SetMeshes must precede Run if the caps are to come
 * from those meshes.
 */
#include "VELTORVerticalSupportExtrapolatorOper.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "Polygon2D3D.h"
#include "Polygon2D3DOper.h"
#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORSimplifyPolylinesByChordDistance.h"
#include "VELTORVolumeSupport.h"
#include "VELTORWireSupportCommonBoolean.h"
#include "VELTORWireSupportCommonDebug.h"
#include "VELTORWireSupportSolidClosing.h"
#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "exact/VELPolyExactArithmetic.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "meshops/VELPolyBodyPlanarSectionOper.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"

using VELTORWireSupportCommonDebug::DEBUGDUMPFACE;
using VELTORWireSupportCommonDebug::DUMPPOLY;

namespace {

constexpr const char* kDumpPrefix = "VELTORVerticalSupportExtrapolatorOper.";

/// The one wall of a single wall border, or null when the volume support builds none.
rpl::SharedPtr<VELIPolyMesh> BuildSingleWall(const std::vector<VELMathPoint>& iTop,
                                             const std::vector<VELMathPoint>& iBottom) {
  VELTORVolumeSupport volumeSupport;
  if (volumeSupport.AddWallBorder(iTop, iBottom) < 0) return nullptr;
  std::vector<rpl::SharedPtr<VELIPolyMesh>> walls = volumeSupport.BuildWallOnly(nullptr);
  // Only the first wall is handed on. A missing or triangle-free wall becomes null, so the callers
  // need a single test before making a face of it.
  if (walls.empty() || !walls.front() || walls.front()->GetNbTriangles() == 0) return nullptr;
  return walls.front();
}

/// The first loop of a section, as closed 3D points at height iZ (its first point repeated), or
/// empty when the section holds no loop.
std::vector<VELMathPoint> FirstSectionLoop(const VELPolyPolygon2D& iSection, double iZ) {
  VELPolyFaceIter2D faces;
  for (VELPolyFace2D* face = FaceIter2DBegin(faces, 0, iSection); face; face = faces.Next()) {
    VELPolyFaceLoopIter2D loops(face);
    for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
      std::vector<VELMathPoint> points;
      VELPolyLoopVertexIter2D vertices(loop);
      for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next())
        points.emplace_back(v->GetPosition().x, v->GetPosition().y, iZ);
      // A loop without points is passed over and the search goes on with the next loop, then the
      // next face. Once a loop has points the function returns, so further loops of the section
      // are ignored. Four vertices give five points, the fifth equal to the first.
      if (!points.empty()) {
        points.push_back(points.front());
        return points;
      }
    }
  }
  return {};
}

/// Welds a skin's faces into one within the weld tolerance; an empty skin when the join gives
/// nothing.
rpl::SharedPtr<VELPolyBody> JoinSkin(const VELPolyBody& iSkin) {
  VELPolyBodyJoinDecimateBuilder builder(nullptr);
  builder.AddPolyBody(iSkin, nullptr, nullptr, false);
  builder.DoMergeFaces(true, -1.0);
  builder.DoStitching(true, VELTORVerticalSupportExtrapolatorOper::kSkinWeldTolerance);
  rpl::SharedPtr<VELPolyBody> joined = builder.Run(nullptr, 0);
  // An empty body replaces a null join because Run dereferences both skins without a test.
  return joined ? joined : VELPolyBody::NewNative(false);
}

}  // namespace

// ---- The curtain ----------------------------------------------------------------------------

void VELTORVerticalSupportExtrapolatorOper::WallBuilder::SetBase(const VELMathVector& iDirection, double iDistance) {
  // The direction is not normalised here, so the shift is the product of both values: direction
  // (0, 0, 2) with distance 3 moves a wire by 6.
  m_Direction = iDirection;
  m_Distance = iDistance;
}

// Shifts a copy of the curve by the base vector and walls the gap between the two. The sign of
// m_Distance decides the side, while iUpper only decides which curve is passed as the top one: the
// moved curve for the upper wall, the original for the lower.
rpl::SharedPtr<VELIPolyMesh> VELTORVerticalSupportExtrapolatorOper::WallBuilder::BuildExtensionWall(
    std::vector<VELMathPoint> iCurve, bool iUpper) {
  std::vector<VELMathPoint> moved;
  moved.reserve(iCurve.size());
  for (const VELMathPoint& p : iCurve) moved.push_back(p + m_Direction * m_Distance);
  return iUpper ? BuildSingleWall(moved, iCurve) : BuildSingleWall(iCurve, moved);
}

// Assembles the curtain from up to three parts: an upper extension, the wall or walls between the
// wires, and a lower extension. A part that could not be built is left out, so the curtain may
// have fewer faces or none, but the returned pointer is the body created here.
rpl::SharedPtr<VELPolyBody> VELTORVerticalSupportExtrapolatorOper::WallBuilder::BuildWalls(
    std::vector<VELMathPoint> iTop, std::vector<VELMathPoint> iBottom) {
  rpl::SharedPtr<VELPolyBody> topWire = Polygon2D3D(iTop, true, nullptr).To3DWireBody();
  if (topWire) DUMPPOLY(*topWire, std::string(kDumpPrefix) + "Top.poly");
  rpl::SharedPtr<VELPolyBody> bottomWire = Polygon2D3D(iBottom, true, nullptr).To3DWireBody();
  if (bottomWire) DUMPPOLY(*bottomWire, std::string(kDumpPrefix) + "Bot.poly");

  // Upper wall above the top wire; the lower one hangs below the bottom wire (negated distance).
  rpl::SharedPtr<VELIPolyMesh> upper = BuildExtensionWall(iTop, true);
  // BuildExtensionWall reads the distance from the member, so the sign is turned for this one call
  // and turned back right after. Without the second change, the next BuildWalls on this object
  // would extend both walls the wrong way.
  m_Distance = -m_Distance;
  rpl::SharedPtr<VELIPolyMesh> lower = BuildExtensionWall(iBottom, false);
  m_Distance = -m_Distance;

  // Unlike the extensions, the middle part keeps every wall the volume support returns, not just
  // the first.
  std::vector<rpl::SharedPtr<VELIPolyMesh>> middle;
  {
    VELTORVolumeSupport volumeSupport;
    if (volumeSupport.AddWallBorder(iTop, iBottom) >= 0) middle = volumeSupport.BuildWallOnly(nullptr);
  }

  rpl::SharedPtr<VELPolyBody> curtain = VELPolyBody::NewNative(false);
  if (upper) curtain->MakeFace(*upper);
  for (const rpl::SharedPtr<VELIPolyMesh>& wall : middle) {
    if (!wall || wall->GetNbTriangles() == 0) continue;
    DUMPPOLY(*wall, std::string(kDumpPrefix) + "Base.poly");
    curtain->MakeFace(*wall);
  }
  if (lower) curtain->MakeFace(*lower);
  VELTORWireSupportCommon::SolidClosing::ClearDomainDimensions(*curtain);
  Poly::SetSkinType(*curtain);
  return curtain;
}

// ---- The operator ---------------------------------------------------------------------------

VELTORVerticalSupportExtrapolatorOper::VELTORVerticalSupportExtrapolatorOper(VELSoftwareConfiguration* iConfig,
                                                                             const VELTolerance* iTolerance)
    : m_Configuration(iConfig), m_Tolerance(iTolerance) {}

VELTORVerticalSupportExtrapolatorOper::~VELTORVerticalSupportExtrapolatorOper() {
  // Released in the order bottom mesh, top mesh, configuration.
  m_BottomMesh = nullptr;
  m_TopMesh = nullptr;
  m_Configuration = nullptr;
}

// Shares ownership of both meshes with the caller. They play no part in the sections or the skins;
// Run reads them only when it builds the caps.
void VELTORVerticalSupportExtrapolatorOper::SetMeshes(const rpl::SharedPtr<VELIPolyMesh>& iTop,
                                                      const rpl::SharedPtr<VELIPolyMesh>& iBottom) {
  if (m_TopMesh != iTop) m_TopMesh = iTop;
  if (m_BottomMesh != iBottom) m_BottomMesh = iBottom;
}

// Merges the caller's heights with a regular series from the low height to one step above the high
// one, sorted ascending. A height present twice stays twice. When the high height is not above the
// low one, only the caller's heights come back.
std::vector<double> VELTORVerticalSupportExtrapolatorOper::ComputeSectionHeights(std::vector<double> iHeights,
                                                                                 double iLowHeight,
                                                                                 double iHighHeight) {
  std::vector<double> heights = std::move(iHeights);
  // Without a range there is no regular height; the bound's margin is at most half a step, so
  // rounding in zl + k s never adds or drops the last height, however small the step.
  if (iHighHeight > iLowHeight) {
    const double step = (iHighHeight - iLowHeight) / kRegularSteps;
    // With a step of 1 up to 10, the bound is 10 + 1 + 0.1 = 11.1 and the last height is 11. With
    // a step of 0.02 up to 0.2, the margin shrinks to 0.01, the bound is 0.23 and the series ends
    // at 0.22; a fixed margin of 0.1 would let further heights through.
    const double bound = iHighHeight + step + std::min(0.1, step / 2.0);
    for (int k = 0;; ++k) {
      // Each height is computed from k rather than by adding the step repeatedly, so rounding
      // errors do not pile up. The loop ends because the step is positive.
      const double z = iLowHeight + k * step;
      if (z > bound) break;
      heights.push_back(z);
    }
  }
  // Run pairs each section with its predecessor and takes that one as the lower, so the order must
  // be ascending.
  std::sort(heights.begin(), heights.end());
  return heights;
}

// Matches the border loops of two meshes in 2D and spans a wall between the loops of each matched
// pair. The transformation applies to the second mesh only; the first gets the identity. The first
// mesh supplies the top curve of each wall, so callers pass the upper mesh first.
std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORVerticalSupportExtrapolatorOper::BuildWallsBetween(
    VELIPolyMesh& iFirst, VELIPolyMesh& iSecond, VELMathTransformation iTransformation, std::string iDumpName) {
  VELTORMatchBorderIn2DOper matcher(nullptr);
  matcher.SetTransformations(VELMathTransformation(), iTransformation);
  std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> matched;
  matcher.Run(iFirst, iSecond, matched);

  VELTORVolumeSupport volumeSupport;
  for (const VELTORMatchBorderIn2DOper::MatchedLoop_t& loop : matched) {
    // Point i of the first loop faces point i of the second; a second loop that is shorter has
    // no partner for the last points, and the pair is left out.
    if (loop.BotLoop.size() < loop.TopLoop.size()) {
      VEL_LOG_WARNING("a matched border loop of " << loop.TopLoop.size() << " points has only "
                                                  << loop.BotLoop.size() << " partners: no wall for it");
      continue;
    }
    std::vector<VELMathPoint> onFirst, onSecond;
    // The first loop sets the count: with 5 points facing 7, indices 0 to 4 are paired and the
    // last two of the second loop stay unused. The size test above keeps the index valid in both
    // loops.
    for (size_t i = 0; i < loop.TopLoop.size(); ++i) {
      onFirst.emplace_back(loop.TopLoop[i].x, loop.TopLoop[i].y, loop.TopLoop[i].z);
      onSecond.emplace_back(loop.BotLoop[i].x, loop.BotLoop[i].y, loop.BotLoop[i].z);
    }
    volumeSupport.AddWallBorder(onFirst, onSecond);
  }
  std::vector<rpl::SharedPtr<VELIPolyMesh>> walls = volumeSupport.BuildWallOnly(nullptr);
  for (const rpl::SharedPtr<VELIPolyMesh>& wall : walls)
    if (wall) DUMPPOLY(*wall, iDumpName);
  // The list is returned unfiltered, so the caller tests each wall for null and for triangles.
  return walls;
}

// Returns a solid when the skins and caps combine into one, the two bare skins when they do not,
// and null when fewer than two sections could be offset or an exception was thrown. The two
// unnamed distances are ignored.
rpl::SharedPtr<VELPolyBody> VELTORVerticalSupportExtrapolatorOper::Run(const VELPolyBody& iCurtain, double, double,
                                                                       double iLowHeight, double iHighHeight,
                                                                       std::vector<double> iHeights) {
  try {
    const std::vector<double> heights = ComputeSectionHeights(std::move(iHeights), iLowHeight, iHighHeight);

    // Sections of the curtain by horizontal planes.
    const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
    VELPolyBodyPlanarSectionOper sectioner(iCurtain, &arithmetic, nullptr, m_Configuration.Get());
    std::vector<std::pair<double, std::unique_ptr<VELPolyPolygon2D>>> sections;
    for (double z : heights) {
      std::unique_ptr<VELPolyPolygon2D> polygon;
      std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl> positions;
      std::unique_ptr<VELPolyPolygonBarSurfaceLayer> bars;
      // The plane's axes are the world x and y directions with the origin on the z axis, which
      // lets FirstSectionLoop take 2D coordinates as world x and y and only add the height.
      sectioner.Run(VELMathPlane(VELMathPoint(0.0, 0.0, z), VELMathVector(1.0, 0.0, 0.0), VELMathVector(0.0, 1.0, 0.0)),
                    polygon, positions, bars);
      // A height that yields no polygon is dropped, so neighbours in this list may lie more than
      // one step apart.
      if (polygon) sections.emplace_back(z, std::move(polygon));
    }

    // Each section's first loop, offset inward and outward.
    std::vector<std::pair<Polygon2D3D, Polygon2D3D>> offsets;
    for (auto& [z, section] : sections) {
      std::vector<VELMathPoint> loop = FirstSectionLoop(*section, z);
      if (loop.empty()) continue;
      std::vector<std::vector<VELMathPoint>> curves =
          SimplifyPolylinesByChordDistance({loop}, kChordTolerance);
      Polygon2D3D base(curves, true, false);
      // The sign of the distance selects the side. Thicknesses of 0.4 inward and 0.6 outward put
      // the two curves 1.0 apart, with the curtain's line between them.
      Polygon2D3D inside = Polygon2D3DOper::DoOffset(base, -_ThicknessIn, nullptr);
      Polygon2D3D outside = Polygon2D3DOper::DoOffset(base, _ThicknessOut, nullptr);
      DEBUGDUMPFACE(*section, "BaseWallpoly", nullptr);
      if (base._Polygon) DEBUGDUMPFACE(*base._Polygon, "BaseWall", nullptr);
      for (auto [polygon, name] : {std::pair<Polygon2D3D*, const char*>{&base, "BaseWall.poly"},
                                   {&inside, "BaseWallInside2D3D.poly"},
                                   {&outside, "BaseWallOutside.poly"}})
        if (rpl::SharedPtr<VELPolyBody> wire = polygon->To3DWireBody()) DUMPPOLY(*wire, name);
      // The moves come last because the dumps above still read both polygons.
      offsets.emplace_back(std::move(inside), std::move(outside));
    }
    sections.clear();

    // Nothing can be built between fewer than two sections: the caller keeps its own body.
    if (offsets.size() < 2) {
      VEL_LOG_WARNING("the curtain gave " << offsets.size() << " offset sections over " << heights.size()
                                          << " heights from " << iLowHeight << " to " << iHighHeight
                                          << ": no vertical body");
      return nullptr;
    }

    rpl::SharedPtr<VELPolyBody> innerSkin = VELPolyBody::NewNative(false);
    rpl::SharedPtr<VELPolyBody> outerSkin = VELPolyBody::NewNative(false);
    const VELPolyBodyFlipTrianglesOper flipper;
    std::map<int, int> vertexMap;
    // Each pass covers the interval between two neighbouring offsets, so four offsets give three
    // intervals. Index k - 1 is the lower one because the heights were sorted.
    for (size_t k = 1; k < offsets.size(); ++k) {
      auto& [insideBelow, outsideBelow] = offsets[k - 1];
      auto& [insideAbove, outsideAbove] = offsets[k];
      if (!insideAbove._Polygon || !insideBelow._Polygon) continue;
      // The fit is computed from the inside polygons alone, and its inverse then serves the outer
      // walls of the same interval too. Both inside polygons are dereferenced here, hence the test
      // before it.
      const VELMathTransformation scale =
          VELTORMatchBorderIn2DOper::AutoDetectTranslateScale2D(*insideAbove._Polygon, *insideBelow._Polygon);
      VELMathTransformation inverse;
      scale.ComputeInverse(inverse);

      rpl::SharedPtr<VELIPolyMesh> insideBelowMesh = Polygon2D3DOper::internal::make3D(insideBelow, vertexMap, false);
      rpl::SharedPtr<VELIPolyMesh> insideAboveMesh = Polygon2D3DOper::internal::make3D(insideAbove, vertexMap, false);
      rpl::SharedPtr<VELIPolyMesh> outsideBelowMesh = Polygon2D3DOper::internal::make3D(outsideBelow, vertexMap, false);
      rpl::SharedPtr<VELIPolyMesh> outsideAboveMesh = Polygon2D3DOper::internal::make3D(outsideAbove, vertexMap, false);
      if (!insideBelowMesh || !insideAboveMesh || !outsideBelowMesh || !outsideAboveMesh) continue;
      DUMPPOLY(*outsideBelowMesh, "OutsideMeshBot.poly");
      DUMPPOLY(*outsideAboveMesh, "OutsideMeshTop.poly");
      // Only the upper meshes go through the flipper, and they must do so before BuildWallsBetween
      // reads their borders. The dumps above show them as they were before that.
      flipper.Run(*insideAboveMesh, 1);
      flipper.Run(*outsideAboveMesh, 1);

      for (const rpl::SharedPtr<VELIPolyMesh>& wall :
           BuildWallsBetween(*insideAboveMesh, *insideBelowMesh, inverse, "WallInside.poly"))
        if (wall && wall->GetNbTriangles() > 0) innerSkin->MakeFace(*wall);
      for (const rpl::SharedPtr<VELIPolyMesh>& wall :
           BuildWallsBetween(*outsideAboveMesh, *outsideBelowMesh, inverse, "WallOutside.poly"))
        if (wall && wall->GetNbTriangles() > 0) outerSkin->MakeFace(*wall);
    }

    // Until here each interval has added its own faces. Neighbouring intervals meet at the section
    // they share, which is the upper one of the first and the lower one of the next, and the join
    // welds them there.
    innerSkin = JoinSkin(*innerSkin);
    outerSkin = JoinSkin(*outerSkin);
    // The outer skin alone is flipped, and this has to precede the copies below, because the
    // result body is filled from them.
    flipper.Run(*outerSkin, 0);

    rpl::SharedPtr<VELPolyBody> result = VELPolyBody::NewNative(false);
    const VELPolyBodyCopier copier(0);
    copier.Run(*innerSkin, *result, nullptr, nullptr, nullptr);
    copier.Run(*outerSkin, *result, nullptr, nullptr, nullptr);
    // Without caps the joined skins are what the caller gets: typed skin, so it can tell.
    Poly::SetSkinType(*result);
    DUMPPOLY(*result, "BodyInsideOutside.poly");

    rpl::SharedPtr<VELPolyBody> caps =
        VELTORWireSupportCommon::SolidClosing::BuildCapsBody(m_TopMesh.Get(), m_BottomMesh.Get());
    const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(m_Configuration.Get(), m_Tolerance, true);
    rpl::SharedPtr<VELPolyBody> combined = Boolean::DoCombine(4, *result, *caps, &options, nullptr);
    // A combine that keeps nothing (no caps to close the skins) gives an empty body: that is no
    // support, and the skins stay the result.
    if (combined && combined->GetNbFaces() == 0) combined = nullptr;
    // The result is replaced only by a non-null solid; otherwise the body holding both skins,
    // already marked as a skin, is returned.
    if (rpl::SharedPtr<VELPolyBody> solid = VELTORWireSupportCommon::SolidClosing::ConvertToSolidWithVolumes(combined))
      result = solid;
    return result;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the vertical extrapolation failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the vertical extrapolation failed: unknown exception");
  }
  // Both handlers log and end up here, so no exception leaves Run through them. The caller sees
  // the same null as for too few sections, and only the log tells the cases apart.
  return nullptr;
}
