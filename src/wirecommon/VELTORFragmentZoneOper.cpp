// The zone fragmentation: tool builders (grids of rectangles or hexagons, inverse grids,
// radial bands) and the cut of zone pairs along a tool's faces.
#include "VELTORFragmentZoneOper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "VELTORFragmentZoneOperInternal.h"
#include "VELTORSplitAlong2DPoly.h"
#include "math/VELMathConstants.h"
#include "math/VELMathTransformation2D.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "offset2d/VELPolyOffsetOper2D.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolySpatialPartition2D.h"
#include "stream/VELLogLines.h"

namespace {

using Polygon = std::unique_ptr<VELPolyPolygon2D>;

/// The sag of the offsets' rounded corners.
constexpr double kOffsetSag = 0.1;
/// The margin of the box under which `Run` on a mesh puts the bottom quad.
constexpr double kBottomQuadMargin = 0.1;

/// "[FAILURE HR=" result "] " call "|VELTORFragmentZoneOper:" line, a line of its own.
void WriteFailureLine(HRESULT iResult, std::string_view iCall, int iLine) {
  vel::log::WritePlain(vel::log::Format([&](std::ostream& s) {
    s << "[FAILURE HR=" << iResult << "] " << iCall << "|VELTORFragmentZoneOper:" << iLine << "\n";
  }));
}

// Starting point of the polygons built here: empty and counter-clockwise. The unique pointer frees
// it on early exits, and the public builders release it to their caller at the end.
Polygon NewPolygon() {
  Polygon polygon = std::make_unique<VELPolyPolygon2D>();
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon;
}

/// A new polygon of one face through the points, in order (nothing for fewer than 3 points).
void AddFaceOfPoints(VELPolyPolygon2D& ioPolygon, const std::vector<VELMathPoint2D>& iPoints) {
  if (iPoints.size() < 3) return;
  std::vector<VELPolyVertex2D*> vertices(iPoints.size(), nullptr);
  // A refused vertex gives up this face only; the faces added by earlier calls stay in the
  // polygon.
  for (std::size_t i = 0; i < iPoints.size(); ++i)
    if (FAILED(ioPolygon.AddVertex(iPoints[i], vertices[i]))) return;
  VELPolyFace2D* face = nullptr;
  ioPolygon.AddFace(vertices, face);
}

/// n faces: face i is the rectangle (w, 0), (w, h), (0, h), (0, 0) moved by i s, mapped by T.
Polygon BuildRectangleRow(double iWidth, double iHeight, const VELMathVector2D& iStep, int iCount,
                          const VELMathTransformation2D& iTransformation) {
  Polygon row = NewPolygon();
  // This order runs counter-clockwise, in line with the orientation set by NewPolygon.
  const VELMathPoint2D corners[4] = {{iWidth, 0.0}, {iWidth, iHeight}, {0.0, iHeight}, {0.0, 0.0}};
  // The step is added before the transformation, so the whole row turns with the tool. With width
  // 2, step (10, 0) and count 3, the rectangles span x from 0 to 2, 10 to 12 and 20 to 22 before
  // the mapping.
  for (int i = 0; i < iCount; ++i) {
    std::vector<VELMathPoint2D> points;
    for (const VELMathPoint2D& corner : corners)
      points.push_back(iTransformation * VELMathPoint2D(corner.x + i * iStep.x, corner.y + i * iStep.y));
    AddFaceOfPoints(*row, points);
  }
  return row;
}

/// Rows of hexagons of radius r and gap g: nr rows of nc, row j shifted by (j mod 2) c.
Polygon BuildHexagonRows(double iRadius, double iGap, int iColumns, int iRows, const VELMathTransformation2D& iTransformation) {
  Polygon hexagons = NewPolygon();
  // Half the distance between two columns, and also the shift of the odd rows. Radius 10 and gap 2
  // give c = 5 + 10 + 2 = 17, so the hexagons of a row are 34 apart and odd rows sit midway
  // between them.
  const double c = std::cos(VELMathPi / 3.0) * iRadius + iRadius + iGap;
  VELMathPoint2D corners[6];
  for (int k = 0; k < 6; ++k)
    corners[k] = {iRadius * std::cos(k * VELMathPi / 3.0), iRadius * std::sin(k * VELMathPi / 3.0)};
  for (int j = 0; j < iRows; ++j) {
    const double shift = (j % 2) * c;
    for (int i = 0; i < iColumns; ++i) {
      // Rows are one radius plus one gap apart: with radius 10 and gap 2, the centre of hexagon i
      // = 1, j = 1 lies at (34 + 17, 12) = (51, 12).
      const double ox = 2.0 * c * i + shift, oy = (iRadius + iGap) * j;
      std::vector<VELMathPoint2D> points;
      for (const VELMathPoint2D& corner : corners) points.push_back(iTransformation * VELMathPoint2D(corner.x + ox, corner.y + oy));
      AddFaceOfPoints(*hexagons, points);
    }
  }
  return hexagons;
}

/// The placement of a tool square of that side over the box: rotation by the angle about the
/// square's centre, then translation of the square's centre onto the box's.
VELMathTransformation2D ToolPlacement(const VELMathPoint2D& iCentre, double iSide, double iAngle) {
  // For centre (50, 20), side 150 and angle 0, half is (75, 75) and the translation is (-25, -55).
  // The square's corner (0, 0) then lands on (-25, -55) and its middle (75, 75) on (50, 20).
  const VELMath2x2Matrix rotation(iAngle, eVELMathRotation);
  const VELMathVector2D half(iSide / 2.0, iSide / 2.0);
  // p -> R (p - half) + centre.
  const VELMathVector2D translation = iCentre.ToVector() - rotation * half;
  return VELMathTransformation2D(rotation, translation);
}

// Moves a rectangle built at the origin to the box's low corner. The tool's angle plays no part,
// so the box stays aligned with the axes while the bars or hexagons turn over it.
VELMathTransformation2D Translation(const VELMathPoint2D& iLow) {
  return VELMathTransformation2D(VELMath2x2Matrix(), iLow.ToVector());
}

// The comparison alone would let infinity through, hence the test for a finite value; NaN fails
// both.
bool IsPositive(double iValue) { return std::isfinite(iValue) && iValue > 0.0; }
bool IsNonNegative(double iValue) { return std::isfinite(iValue) && iValue >= 0.0; }

/// Refuses a tool with an error line: the caller returns the empty polygon.
VELPolyPolygon2D* Refused(std::string_view iReason) {
  VEL_LOG_ERROR("no fragment tool: " << iReason);
  // The caller owns this polygon like a successful one, and gets an empty polygon instead of null.
  return NewPolygon().release();
}

/// The cell count as a double (so that no conversion overflows), trunc(side / pitch) + 1.
double CountOf(double iSide, double iPitch) { return std::trunc(iSide / iPitch) + 1.0; }

/// The face's loops as a new polygon of new vertices: the first loop a face, the others inner loops.
Polygon FaceToPolygon(const VELPolyFace2D* iFace) {
  // Copying into fresh vertices gives the splitter a polygon that holds this one face and nothing
  // of its neighbours.
  Polygon polygon = NewPolygon();
  VELPolyFace2D* face = nullptr;
  for (VELPolyFaceLoopIter2D loops(iFace); VELPolyLoop2D* loop = loops.Current(); loops.Next()) {
    std::vector<VELPolyVertex2D*> vertices;
    for (VELPolyLoopVertexIter2D it(loop); VELPolyVertex2D* vertex = it.Current(); it.Next()) {
      VELPolyVertex2D* copy = nullptr;
      if (SUCCEEDED(polygon->AddVertex(vertex->GetPosition(), copy))) vertices.push_back(copy);
    }
    // The face pointer is null until the outer loop has made the face, which is how the first loop
    // is told from the holes. This relies on the iterator giving the outer loop first.
    if (!face) {
      polygon->AddFace(vertices, face);
      continue;
    }
    VELPolyLoop2D* inner = nullptr;
    if (SUCCEEDED(polygon->AddLoop(vertices, inner))) polygon->AddInnerLoop(face, inner);
  }
  return polygon;
}

/// The inward offset of the polygon by iDistance (> 0), or null when the offset returns none.
Polygon OffsetInward(const VELPolyPolygon2D& iPolygon, double iDistance) {
  // The distance is negated because a negative offset moves the border inward. The raw result is
  // handed to a unique pointer at once, so the callers never free it themselves.
  VELPolyOffsetOper2D offset(iPolygon, nullptr, nullptr);
  VELPolyPolygon2D* result = nullptr;
  if (FAILED(offset.Run(-iDistance, kOffsetSag, result))) return nullptr;
  return Polygon(result);
}

Polygon CopyOf(const VELPolyPolygon2D& iPolygon) {
  Polygon copy = NewPolygon();
  VELPolyCopyOper2D().Run(iPolygon, *copy);
  return copy;
}

}  // namespace

namespace vel::wirecommon::fragment {

HRESULT RunBoolean2D(const VELPolyExactArithmetic& iArithmetic, int iOperation, const VELPolyPolygon2D& iA,
                     const VELPolyPolygon2D& iB, VELPolyPolygon2D& ioResult) {
  // The spatial partition has to span both operands, so the box of iB is enlarged by the box of iA
  // before the partition is built.
  VELMathBox2D boxA, boxB;
  Poly::ComputeBoundingBox(iA, boxA);
  Poly::ComputeBoundingBox(iB, boxB);
  boxB.AddInside(boxA);
  const VELPolySpatialPartition2D partition(boxB, 100, 0.0);
  VELPolyBooleanOper2D polyBooleanOper2D(&iArithmetic, &partition);
  polyBooleanOper2D.Set(&ioResult, 0);
  HRESULT hr = polyBooleanOper2D.AddOperand(0, iA);
  if (FAILED(hr)) {
    WriteFailureLine(hr, "polyBooleanOper2D.AddOperand(0, iA)", 168);
    return hr;
  }
  if (&iB != &iA) {
    hr = polyBooleanOper2D.AddOperand(1, iB);
    if (FAILED(hr)) {
      WriteFailureLine(hr, "polyBooleanOper2D.AddOperand(1, iB)", 170);
      return hr;
    }
  }
  hr = polyBooleanOper2D.Run(iOperation);
  if (FAILED(hr)) {
    WriteFailureLine(hr, "polyBooleanOper2D.Run(iOperation)", 171);
    return hr;
  }
  return S_OK;
}

VELPolyPolygon2D* MeshBorderToPolygon(const VELIPolyMesh& iMesh, bool iReverse) {
  Polygon polygon = NewPolygon();
  rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> positions = iMesh.GetVertexPositionConstLayer();
  VELPolySurfaceBorderLoopsExtractor extractor(iMesh);
  extractor.Run();
  VELPolyFace2D* face = nullptr;
  for (std::vector<int> loop : extractor.GetLoops()) {
    // Dropping z keeps the direction each loop has when seen from above. The reversal serves a
    // mesh whose border runs the other way round, as FragmentPair asks for the top zone but not
    // for the bottom one.
    if (iReverse) std::reverse(loop.begin(), loop.end());
    std::vector<VELPolyVertex2D*> vertices;
    for (int id : loop) {
      const VELMathPoint p = positions->GetPosition(id);
      VELPolyVertex2D* vertex = nullptr;
      if (SUCCEEDED(polygon->AddVertex({p.x, p.y}, vertex))) vertices.push_back(vertex);
    }
    VELPolyLoop2D* added = nullptr;
    // A loop of fewer than three vertices bounds nothing (the polygon refuses it).
    if (FAILED(polygon->AddLoop(vertices, added))) continue;
    // The first loop the polygon accepts becomes the outer one, and those after it are added to
    // the same face, so the order given by the extractor matters.
    if (!face) polygon->AddFace(added, face);
    else polygon->FaceAddLoop(face, added);
  }
  return polygon.release();
}

rpl::SharedPtr<VELPolyMeshImpl> BuildBottomQuad(const VELMathBox& iBox) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  const VELMathPoint& low = iBox.GetLow();
  const VELMathPoint& high = iBox.GetHigh();
  int v[4] = {0, 0, 0, 0};
  mesh->AddVertex({low.x, low.y, low.z}, v[0]);
  mesh->AddVertex({high.x, low.y, low.z}, v[1]);
  mesh->AddVertex({high.x, high.y, low.z}, v[2]);
  mesh->AddVertex({low.x, high.y, low.z}, v[3]);
  int t = 0;
  mesh->AddTriangle(v[0], v[1], v[2], t);
  mesh->AddTriangle(v[0], v[2], v[3], t);
  return mesh;
}

}  // namespace vel::wirecommon::fragment

using namespace vel::wirecommon::fragment;

// This arithmetic serves the cut of the zone pairs. The tool builders that combine polygons use a
// grid arithmetic of their own, whatever was passed here.
VELTORFragmentZoneOper::VELTORFragmentZoneOper() : m_Arithmetic(VELPolyExactArithmetic::eDouble) {}
VELTORFragmentZoneOper::VELTORFragmentZoneOper(const VELPolyExactArithmetic& iArithmetic) : m_Arithmetic(iArithmetic) {}
VELTORFragmentZoneOper::~VELTORFragmentZoneOper() = default;

VELPolyPolygon2D* VELTORFragmentZoneOper::BuildGridFragmentTool(const VELMathBox2D& iBox, double iStepX, double iStepY,
                                                                double iBarWidthX, double iBarWidthY, double iAngle) {
  if (iBox.IsEmpty()) return Refused("the box is empty");
  if (!IsPositive(iStepX) || !IsPositive(iStepY))
    return Refused(VEL_LOG_MESSAGE("the steps must be finite and > 0 (" << iStepX << ", " << iStepY << ")"));
  if (!IsNonNegative(iBarWidthX) || !IsNonNegative(iBarWidthY))
    return Refused(VEL_LOG_MESSAGE("the bar widths must be finite and >= 0 (" << iBarWidthX << ", " << iBarWidthY << ")"));
  if (!std::isfinite(iAngle)) return Refused("the angle is not finite");
  const VELMathPoint2D low = iBox.GetLow(), high = iBox.GetHigh();
  const VELMathPoint2D centre((low.x + high.x) / 2.0, (low.y + high.y) / 2.0);
  const double w = high.x - low.x, h = high.y - low.y;
  // The square has to cover the box at any angle. It contains a circle of radius 0.75 times the
  // larger box side, while the box's corners are at most 0.708 times that side from the centre. A
  // factor below the square root of 2 would leave corners uncovered at some angles.
  const double side = 1.5 * std::max(w, h);
  // A box of 100 x 40 gives a side of 150. With steps 20 and 50 the counts are trunc(7.5) + 1 = 8
  // and trunc(3) + 1 = 4, which makes 32 cells. They stay doubles until the limit is checked, and
  // only then become int.
  const double nx = CountOf(side, iStepX), ny = CountOf(side, iStepY);
  // The openings number about nx x ny; the bars alone are nx + ny faces.
  if (!(nx * ny <= kMaxFragmentCells))
    return Refused(VEL_LOG_MESSAGE(nx << " x " << ny << " cells, more than " << kMaxFragmentCells));
  // Both bar rows share one placement, so they stay perpendicular to each other and turn about the
  // box's centre.
  const VELMathTransformation2D placement = ToolPlacement(centre, side, iAngle);
  Polygon box = BuildRectangleRow(w, h, {0.0, 0.0}, 1, Translation(low));
  Polygon vertical = BuildRectangleRow(iBarWidthX, side, {iStepX, 0.0}, static_cast<int>(nx), placement);
  Polygon horizontal = BuildRectangleRow(side, iBarWidthY, {0.0, iStepY}, static_cast<int>(ny), placement);
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eGrid);
  VELPolyPolygon2D bars;
  // The crossing bars are merged first, then taken out of the box in one subtraction. What remains
  // is the openings: a step of 20 with bars of 2 leaves openings 18 wide, trimmed at the box's
  // edges.
  RunBoolean2D(arithmetic, VELPolyBooleanOper2DBase::eBooleanUnion, *vertical, *horizontal, bars);
  Polygon result = NewPolygon();
  RunBoolean2D(arithmetic, VELPolyBooleanOper2DBase::eBooleanSubstraction, *box, bars, *result);
  return result.release();
}

VELPolyPolygon2D* VELTORFragmentZoneOper::BuildGridHexaFragmentTool(const VELMathBox2D& iBox, double iRadius, double iGap,
                                                                    double iAngle) {
  if (iBox.IsEmpty()) return Refused("the box is empty");
  if (!IsPositive(iRadius)) return Refused(VEL_LOG_MESSAGE("the radius must be finite and > 0 (" << iRadius << ")"));
  if (!IsNonNegative(iGap)) return Refused(VEL_LOG_MESSAGE("the gap must be finite and >= 0 (" << iGap << ")"));
  if (!std::isfinite(iAngle)) return Refused("the angle is not finite");
  const VELMathPoint2D low = iBox.GetLow(), high = iBox.GetHigh();
  const VELMathPoint2D centre((low.x + high.x) / 2.0, (low.y + high.y) / 2.0);
  const double w = high.x - low.x, h = high.y - low.y;
  const double side = 1.5 * std::max(w, h);
  // The same c as in BuildHexagonRows. The column count is derived from it, so a change to one
  // must be made to the other.
  const double c = std::cos(VELMathPi / 3.0) * iRadius + iRadius + iGap;
  const double rowPitch = std::cos(VELMathPi / 3.0) * iRadius + iGap;
  // Finite inputs can still add up to infinity, so the derived lengths are checked again before
  // they serve as divisors.
  if (!IsPositive(2.0 * c) || !IsPositive(rowPitch) || !IsPositive(iRadius + iGap))
    return Refused(VEL_LOG_MESSAGE("the hexagon pitches must be > 0 (" << 2.0 * c << ", " << rowPitch << ")"));
  const double columns = CountOf(side, 2.0 * c), rows = CountOf(side, rowPitch);
  // Written as a negated comparison so that NaN is refused as well. Each count is at least 1, so a
  // product within the limit also bounds each count before its conversion to int.
  if (!(columns * rows <= kMaxFragmentCells))
    return Refused(VEL_LOG_MESSAGE(columns << " x " << rows << " cells, more than " << kMaxFragmentCells));
  Polygon hexagons = BuildHexagonRows(iRadius, iGap, static_cast<int>(columns), static_cast<int>(rows),
                                      ToolPlacement(centre, side, iAngle));
  Polygon box = BuildRectangleRow(w, h, {0.0, 0.0}, 1, Translation(low));
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eGrid);
  Polygon result = NewPolygon();
  // Here the shapes laid out are the pieces to keep, not the bars between them, so the box is
  // intersected with them. Hexagons across the edge are trimmed.
  RunBoolean2D(arithmetic, VELPolyBooleanOper2DBase::eBooleanIntersection, *box, *hexagons, *result);
  return result.release();
}

// Turns the openings of a grid into its bars by subtracting the grid from its own bounding box. If
// the openings span x from 2 to 98 in a box from 0 to 100, the result also runs from 2 to 98,
// without the outer strips.
VELPolyPolygon2D* VELTORFragmentZoneOper::BuildInverseGrid(const VELPolyPolygon2D& iGrid) {
  VELMathBox2D box;
  Poly::ComputeBoundingBox(iGrid, box);
  Polygon result = NewPolygon();
  if (box.IsEmpty()) return result.release();
  const VELMathVector2D size = box.GetSize();
  Polygon rectangle = BuildRectangleRow(size.x, size.y, {0.0, 0.0}, 1, Translation(box.GetLow()));
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eGrid);
  RunBoolean2D(arithmetic, VELPolyBooleanOper2DBase::eBooleanSubstraction, *rectangle, iGrid, *result);
  return result.release();
}

// Each band is a pair of inward distances from the mesh's border seen from above. The bands are
// copied one after the other into a single polygon without a union, so bands that touch remain
// separate faces.
VELPolyPolygon2D* VELTORFragmentZoneOper::BuildRadialOffsetGrid(const VELIPolyMesh& iMesh,
                                                                std::vector<std::pair<double, double>> iBands) {
  Polygon outline(MeshBorderToPolygon(iMesh, false));
  Polygon result = NewPolygon();
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eGrid);
  for (const auto& [d1, d2] : iBands) {
    Polygon inner = d1 == 0.0 ? nullptr : OffsetInward(*outline, d1);
    if (!inner) inner = CopyOf(*outline);
    // A second distance above the first gives a ring: (2, 5) is the offset by 2 minus the offset
    // by 5. Otherwise the second distance is ignored, so (2, 0) gives the whole area inside the
    // offset by 2.
    if (d2 > d1) {
      Polygon outer = OffsetInward(*outline, d2);
      if (!outer) continue;
      Polygon band = NewPolygon();
      RunBoolean2D(arithmetic, VELPolyBooleanOper2DBase::eBooleanSubstraction, *inner, *outer, *band);
      VELPolyCopyOper2D().Run(*band, *result);
    } else {
      VELPolyCopyOper2D().Run(*inner, *result);
    }
  }
  return result.release();
}

namespace {

/// Cuts one pair along the tool's faces and appends the fragments that hold both zones.
void FragmentPair(const VELPolyExactArithmetic& iArithmetic, const VELTORSupportZonePair& iPair,
                  const VELPolyPolygon2D& iTool, VELTORSupportZonePairList& ioResult, double iWallOffset) {
  // The top zone is entry 0 and the bottom zone entry 1. The fragments are appended in the same
  // order, so that a result can be cut again.
  const VELTORSupportZone& top = iPair[0];
  const VELTORSupportZone& bottom = iPair[1];
  // A pair lacking a mesh is logged and yields no fragment; Run carries on with the next pair.
  if (!top.GetPolyMesh() || !bottom.GetPolyMesh()) {
    VEL_LOG_NULLPOINTER((top.GetPolyMesh() ? "bottom zone mesh" : "top zone mesh"));
    return;
  }
  Polygon topPolygon(MeshBorderToPolygon(*top.GetPolyMesh(), true));
  Polygon bottomPolygon(MeshBorderToPolygon(*bottom.GetPolyMesh(), false));
  // Only the area where both outlines overlap can give a fragment with material on both sides, so
  // the tool is applied to that area and not to either zone alone.
  Polygon common = NewPolygon();
  RunBoolean2D(iArithmetic, VELPolyBooleanOper2DBase::eBooleanIntersection, *topPolygon, *bottomPolygon, *common);
  Polygon cut = NewPolygon();
  RunBoolean2D(iArithmetic, VELPolyBooleanOper2DBase::eBooleanIntersection, *common, iTool, *cut);

  // Adds a wall along the border of the common area. For a square of 100 and an offset of 2, the
  // inner square measures 96 and the ring is 2 wide. Tool faces that touch the ring merge with it
  // into one fragment. If no inward offset exists, the cut stays as it is.
  if (iWallOffset > 0.0) {
    if (Polygon inner = OffsetInward(*common, iWallOffset)) {
      VELPolyPolygon2D ring;
      RunBoolean2D(iArithmetic, VELPolyBooleanOper2DBase::eBooleanSubstraction, *common, *inner, ring);
      VELPolyPolygon2D merged;
      RunBoolean2D(iArithmetic, VELPolyBooleanOper2DBase::eBooleanUnion, ring, *cut, merged);
      // The copy adds to what the polygon already holds, so without this the former faces would
      // remain beside the merged ones and be cut a second time.
      cut->Clear();
      VELPolyCopyOper2D().Run(merged, *cut);
    }
  }

  const VELTORSplitAlong2DPoly splitter;
  // Each face of the cut gives at most one pair of fragments.
  for (VELPolyFaceIter2D faces(*cut, 1); VELPolyFace2D* face = faces.Current(); faces.Next()) {
    Polygon piece = FaceToPolygon(face);
    // The reverse flags match those used for the outlines above: true for the top mesh, false for
    // the bottom one.
    rpl::SharedPtr<VELIPolyMesh> topPiece = splitter.Run(*top.GetPolyMesh(), *piece, true);
    rpl::SharedPtr<VELIPolyMesh> bottomPiece = splitter.Run(*bottom.GetPolyMesh(), *piece, false);
    // Both halves must have vertices, otherwise the face is skipped, so the list never holds a
    // pair with an empty side.
    if (!topPiece || !bottomPiece || topPiece->GetNbVertices() < 1 || bottomPiece->GetNbVertices() < 1) continue;
    // A fragment keeps its source's side and part id. Only these two go into the new zone id, and
    // the parent id is copied separately.
    const VELTORSupportZone::ZoneId topId = top.GetZoneId(), bottomId = bottom.GetZoneId();
    VELTORSupportZone newTop(topPiece.Get(), VELTORSupportZone::ZoneId(topId.m_TopOrBottom, topId.m_PartId));
    newTop.SetParentZoneId(top.GetParentZoneId());
    VELTORSupportZone newBottom(bottomPiece.Get(), VELTORSupportZone::ZoneId(bottomId.m_TopOrBottom, bottomId.m_PartId));
    newBottom.SetParentZoneId(bottom.GetParentZoneId());
    ioResult.push_back({std::move(newTop), std::move(newBottom)});
  }
}

}  // namespace

// Fragments come in the order of the pairs, then in that of the cut faces. The wall offset of this
// object applies to each pair alike.
VELTORSupportZonePairList VELTORFragmentZoneOper::Run(const VELTORSupportZonePairList& iPairs,
                                                      const VELPolyPolygon2D& iTool) const {
  VELTORSupportZonePairList result;
  for (const VELTORSupportZonePair& pair : iPairs) FragmentPair(m_Arithmetic, pair, iTool, result, m_WallOffset);
  return result;
}

VELTORSupportZonePairList VELTORFragmentZoneOper::Run(const VELTORSupportZonePair& iPair, const VELPolyPolygon2D& iTool) const {
  return Run(VELTORSupportZonePairList{iPair}, iTool);
}

// Reuses the pair cut for a lone mesh by giving it an artificial bottom zone, then keeps only the
// top fragments.
std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORFragmentZoneOper::Run(const VELIPolyMesh& iMesh,
                                                                      const VELPolyPolygon2D& iTool) const {
  std::vector<rpl::SharedPtr<VELIPolyMesh>> result;
  VELMathBox box;
  iMesh.GetBoundingBox(box);
  // A mesh without vertices has no box to put a bottom under, and nothing to cut.
  if (box.IsEmpty()) return result;
  // The enlarged box makes the quad overhang the mesh on all sides and lie below it. The common
  // area is then bounded by the mesh's own outline and not by the quad's edges.
  box.Inflate(kBottomQuadMargin);
  rpl::SharedPtr<VELPolyMeshImpl> bottom = BuildBottomQuad(box);
  // The zone takes its own reference on the mesh, which it only reads.
  VELIPolyMesh* mesh = const_cast<VELIPolyMesh*>(&iMesh);
  const VELTORSupportZonePair pair = {VELTORSupportZone(mesh, VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, -1)),
                                      VELTORSupportZone(bottom.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, -1))};
  // The list of fragments lives only for this loop. The shared pointers put in the result keep the
  // top pieces alive after it, while the bottom pieces go away with the list.
  for (const VELTORSupportZonePair& fragment : Run(VELTORSupportZonePairList{pair}, iTool))
    result.emplace_back(fragment[0].GetPolyMesh());
  return result;
}
