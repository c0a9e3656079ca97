/*
 * Turns 3D point lists into a planar 2D polygon plus _MapZ, a table from vertex index to height,
 * and back into 3D points or a wire body. The constructors feed curves to the builders through
 * AddCurve, whose observers record heights as vertices appear; OverlaySelf then cuts crossings and
 * adds heights for them. Readers such as To3DPoints join position and height again through the
 * vertex index, so a change to the polygon's vertices has to be matched in _MapZ. Copy assignment
 * shares the polygon between objects; Clone makes a separate one.
 */
#include "Polygon2D3D.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "VELTORCrossingHeights.h"
#include "VELTORWalkedBackFaces.h"
#include "boolean2d/VELPolyPolygonOverlay2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELRPLOutput.h"

namespace {

// Drops z and keeps order and count, so a point index reported by a 2D builder also finds the
// height in the 3D list.
std::vector<VELMathPoint2D> To2D(const std::vector<VELMathPoint>& iPoints) {
  std::vector<VELMathPoint2D> points;
  points.reserve(iPoints.size());
  for (const VELMathPoint& p : iPoints) points.emplace_back(p.x, p.y);
  return points;
}

// Needs a non-empty list, which callers check first. The gap is measured in 3D: a curve whose ends
// meet in plan but lie at different heights counts as open. A single point counts as closed.
bool IsClosedCurve(const std::vector<VELMathPoint>& iPoints) {
  return iPoints.front().DistanceTo(iPoints.back()) < Polygon2D3D::kClosedCurveGap;
}

// True when the curve becomes a face that walks a polyline out and back: an open curve closed by
// walking back, or a closed curve whose points already do.
bool MakesWalkedBackFace(const std::vector<VELMathPoint>& iPoints, bool iCloseOpenCurves) {
  if (iPoints.empty()) return false;
  if (!IsClosedCurve(iPoints)) return iCloseOpenCurves;
  std::vector<VELMathPoint2D> points = To2D(iPoints);
  // The last point of a closed curve repeats the first, so it is taken off before the loop test.
  points.pop_back();
  return VELTORWireSupportCommon::IsWalkedBackLoop(points);
}

void WritePoint(VELRPLOutput& ioOut, const VELMathPoint& iPoint) {
  ioOut << "(" << iPoint.x << ", " << iPoint.y << ", " << iPoint.z << ")\n";
}

}  // namespace

// iPointIndex counts in the point list given to the builder, so m_Points has to be that same list
// in the same order. The reverse table is filled only when the caller asked for one.
void Polygon2D3D::MapZ::Map(int iPointIndex, VELPolyVertex2D* iVertex) {
  const int index = iVertex->GetIndex();
  m_MapZ[index] = m_Points[static_cast<std::size_t>(iPointIndex)].z;
  if (m_VertexToPoint) (*m_VertexToPoint)[index] = iPointIndex;
}

void Polygon2D3D::MapZWire::Map(int iPointIndex, VELPolyVertex2D* iVertex) {
  m_MapZ[iVertex->GetIndex()] = m_Points[static_cast<std::size_t>(iPointIndex)].z;
}

// Files the height under the copy's own index, so nothing relies on the copy keeping the source's
// numbering. A source vertex without a height gives 0.
void Polygon2D3D::CopyUpdate::Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) {
  m_TargetMapZ[iCopy->GetIndex()] = m_SourceMapZ[iSource->GetIndex()];
}

// The observers are called in list order; Clone puts the height copy first, so a caller's observer
// runs after the height of that vertex is recorded.
void Polygon2D3D::MultiUpdate::Map(VELPolyFace2D* iSource, VELPolyFace2D* iCopy) {
  for (VELPolyCopyOper2D::Observer* observer : m_Observers) observer->Map(iSource, iCopy);
}
void Polygon2D3D::MultiUpdate::Map(VELPolyLoop2D* iSource, VELPolyLoop2D* iCopy) {
  for (VELPolyCopyOper2D::Observer* observer : m_Observers) observer->Map(iSource, iCopy);
}
void Polygon2D3D::MultiUpdate::Map(VELPolyBar2D* iSource, VELPolyBar2D* iCopy) {
  for (VELPolyCopyOper2D::Observer* observer : m_Observers) observer->Map(iSource, iCopy);
}
void Polygon2D3D::MultiUpdate::Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) {
  for (VELPolyCopyOper2D::Observer* observer : m_Observers) observer->Map(iSource, iCopy);
}

std::string Polygon2D3D::ZStreamer::GetVertexText(VELPolyVertex2D* iVertex) {
  if (!m_MapZ || !iVertex) return {};
  // What printf's "%f" writes (six decimals), in the classic locale whatever the process's.
  char text[512];
  // The buffer holds any finite double: the largest has 309 digits before the point, which with
  // sign, point and six decimals makes 317 characters. A vertex without an entry prints as
  // 0.000000 and gains one in the map.
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, (*m_MapZ)[iVertex->GetIndex()], std::chars_format::fixed, 6);
  return error == std::errc() ? std::string(text, end) : std::string();
}

Polygon2D3D::Polygon2D3D(std::vector<std::vector<VELMathPoint>> iCurves, bool iOverlay, bool iCloseOpenCurves)
    : _Polygon(std::make_shared<VELPolyPolygon2D>()) {
  _Polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  // With the overlay, walked-back faces are added after it (the overlay would drop them: they
  // enclose no area) and their doubled bars merged.
  std::vector<const std::vector<VELMathPoint>*> walkedBack;
  // walkedBack keeps pointers into iCurves, which stay valid because the list is owned by this
  // call and not changed before the last loop. Without the overlay each curve goes straight to
  // AddCurve.
  for (const std::vector<VELMathPoint>& curve : iCurves) {
    if (iOverlay && MakesWalkedBackFace(curve, iCloseOpenCurves)) walkedBack.push_back(&curve);
    else AddCurve(curve, iCloseOpenCurves, nullptr);
  }
  if (!iOverlay) return;
  OverlaySelf();
  for (const std::vector<VELMathPoint>* curve : walkedBack) AddWalkedBackCurve(*curve, iCloseOpenCurves, nullptr);
}

// oVertexToPoint receives vertex index -> point index from the face builder. An open curve becomes
// a wire, whose observer has no such table, so the map then stays as it came. OverlaySelf does not
// update the map either.
Polygon2D3D::Polygon2D3D(std::vector<VELMathPoint> iPoints, bool iOverlay, std::map<int, int>* oVertexToPoint)
    : _Polygon(std::make_shared<VELPolyPolygon2D>()) {
  _Polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  if (iOverlay && MakesWalkedBackFace(iPoints, false)) {
    AddWalkedBackCurve(iPoints, false, oVertexToPoint);
    return;
  }
  AddCurve(iPoints, false, oVertexToPoint);
  if (iOverlay) OverlaySelf();
}

void Polygon2D3D::AddCurve(const std::vector<VELMathPoint>& iPoints, bool iCloseOpenCurves,
                           std::map<int, int>* oVertexToPoint) {
  // An empty curve has no ends to compare: it makes no cell.
  if (iPoints.empty()) return;
  std::vector<VELMathPoint2D> points = To2D(iPoints);
  // The builders refuse a face of fewer than 3 points and a wire of fewer than 2 (after dropping
  // repeated consecutive points) and add nothing then.
  if (IsClosedCurve(iPoints)) {
    MapZ observer(iPoints, _MapZ, oVertexToPoint);
    VELPolyBuildSimplePolygonOper2D builder(_Polygon.get());
    // The repeated end point is left out: a square given as 5 points with p4 on p0 is built from
    // 4. A single point leaves a count of 0, which the builder refuses.
    builder.Run(static_cast<int>(points.size()) - 1, points.data(), 0, &observer);
    return;
  }
  if (iCloseOpenCurves) {
    // Walk the curve back to its start: p0 ... p(n-1), p(n-2) ... p1, each walked-back point
    // carrying the height of the input point whose position it repeats.
    const std::size_t n = iPoints.size();
    std::vector<VELMathPoint> walked(iPoints);
    // The test runs before the decrement, so i goes from n-2 down to 1. With n = 4 the list
    // becomes p0 p1 p2 p3 p2 p1; p0 is not repeated because the builder closes the face. With n =
    // 2 nothing is added, and two points are too few for a face.
    for (std::size_t i = n - 1; i-- > 1;) walked.push_back(iPoints[i]);
    std::vector<VELMathPoint2D> walked2D = To2D(walked);
    // The observer reads the walked list, not iPoints, since the builder's indices now run up to
    // 2n-3. No reverse table is filled for these faces.
    MapZ observer(walked, _MapZ, nullptr);
    VELPolyBuildSimplePolygonOper2D builder(_Polygon.get());
    builder.Run(static_cast<int>(walked2D.size()), walked2D.data(), 0, &observer);
    return;
  }
  MapZWire observer(iPoints, _MapZ);
  VELPolyBuildSimpleWireOper2D builder(_Polygon.get());
  builder.Run(static_cast<int>(points.size()), points.data(), &observer);
}

void Polygon2D3D::AddWalkedBackCurve(const std::vector<VELMathPoint>& iPoints, bool iCloseOpenCurves,
                                     std::map<int, int>* oVertexToPoint) {
  const int nbFaces = _Polygon->GetNbFaces(0);
  AddCurve(iPoints, iCloseOpenCurves, oVertexToPoint);
  // The builder may refuse the curve. Without this test the last face would then be one from an
  // earlier curve, and its vertices would be merged instead.
  if (_Polygon->GetNbFaces(0) == nbFaces) return;
  // The face just built is the last one.
  VELPolyFaceIter2D faces(*_Polygon, 0);
  VELPolyFace2D* last = nullptr;
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) last = face;
  if (last) VELTORWireSupportCommon::MergeRepeatedVertices(*_Polygon, *last);
}

void Polygon2D3D::OverlaySelf() {
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyPolygonOverlay2D overlay(&arithmetic);
  // Wires stay wires (cut where they cross); crossings get heights along the bars they split.
  overlay.KeepWires(true);
  // A copy of the heights as they stand before the overlay; _MapZ itself is changed only after a
  // successful run.
  const std::map<int, double> heights = _MapZ;
  VELTORWireSupportCommon::CrossingHeightObserver crossings(heights);
  _Polygon->RegisterObserver(&crossings);
  const HRESULT hr = overlay.Run(*_Polygon);
  // The observer is a local object, so it has to leave the polygon before this method returns,
  // whether the run succeeded or not.
  _Polygon->UnregisterObserver(&crossings);
  if (SUCCEEDED(hr)) crossings.AddCrossingHeights(_MapZ);
}

// The polygon is shared and the heights are copied. Moving or removing a vertex through one object
// therefore shows in the other, while a changed height does not. Use Clone when the copy is to be
// edited.
Polygon2D3D& Polygon2D3D::operator=(const Polygon2D3D& iOther) {
  if (this == &iOther) {
    _Polygon = iOther._Polygon;
    return *this;
  }
  _Polygon = iOther._Polygon;
  _MapZ = iOther._MapZ;
  return *this;
}

Polygon2D3D::Polygon2D3D(Polygon2D3D&& ioOther) noexcept
    : _Polygon(std::move(ioOther._Polygon)), _MapZ(std::move(ioOther._MapZ)) {
  ioOther._Polygon.reset();
  // A moved-from map is valid but its content is unspecified, so it is emptied to leave no heights
  // behind without a polygon.
  ioOther._MapZ.clear();
}

Polygon2D3D& Polygon2D3D::operator=(Polygon2D3D&& ioOther) noexcept {
  // Without this test a self-move would reset the polygon and clear the heights just kept.
  if (this == &ioOther) return *this;
  _Polygon = std::move(ioOther._Polygon);
  _MapZ = std::move(ioOther._MapZ);
  ioOther._Polygon.reset();
  ioOther._MapZ.clear();
  return *this;
}

// Returns 1 when the list is empty or already closed and stays untouched, 0 when the way back was
// appended. Unlike the walk in AddCurve, the start point is repeated here, so the result passes
// the closed-curve test.
long Polygon2D3D::DoCloseLoop(std::vector<VELMathPoint>& ioPoints) {
  // An empty list has nothing to close (and no ends to measure).
  if (ioPoints.empty()) return 1;
  const double gap = ioPoints.front().DistanceTo(ioPoints.back());
  if (gap < kClosedCurveGap) return 1;
  VELRPLOutput& out = VELRPLOutput::GetOut();
  out << "DoCloseLoop was not close dist is " << gap << "\n";
  WritePoint(out, ioPoints.front());
  WritePoint(out, ioPoints.back());
  const std::size_t n = ioPoints.size();
  ioPoints.reserve(2 * n - 1);
  // Here i runs from n-2 down to 0: p0 p1 p2 becomes p0 p1 p2 p1 p0, which is 2n-1 = 5 points, the
  // size reserved above.
  for (std::size_t i = n - 1; i-- > 0;) ioPoints.push_back(ioPoints[i]);
  return 0;
}

void Polygon2D3D::Dump(std::string iPath) {
  if (!_Polygon) return;
  ZStreamer streamer(&_MapZ);
  VELPolyPolygonIO2D writer;
  writer.SetUserStreamer(&streamer);
  writer.Write(*_Polygon, iPath);
}

// Gives an independent polygon with its own vertices and heights. A null source gives an empty
// polygon rather than a null one. iObserver is optional and sees the same copy events as the
// height observer.
Polygon2D3D Polygon2D3D::Clone(VELPolyCopyOper2D::Observer* iObserver) {
  Polygon2D3D result;
  result._Polygon = std::make_shared<VELPolyPolygon2D>();
  if (!_Polygon) return result;
  CopyUpdate heights(_MapZ);
  std::vector<VELPolyCopyOper2D::Observer*> observers{&heights};
  if (iObserver) observers.push_back(iObserver);
  MultiUpdate multi(observers);
  VELPolyCopyOper2D().Run(*_Polygon, *result._Polygon, &multi);
  // Set separately from the copy run, so that the clone has the source's orientation.
  result._Polygon->SetOrientation(_Polygon->GetOrientation());
  result._MapZ = std::move(heights.GetTargetMapZ());
  return result;
}

std::map<int, VELMathPoint> Polygon2D3D::ComputeMapVertex2DVELMathPoint() {
  std::map<int, VELMathPoint> result;
  if (!_Polygon) return result;
  VELPolyVertexIter2D vertices;
  for (VELPolyVertex2D* v = VertexIter2DBegin(vertices, *_Polygon); v; v = VertexIter2DNext(vertices)) {
    const VELMathPoint2D& p = v->GetPosition();
    // Reading through operator[] gives height 0 to a vertex without an entry and stores that 0 in
    // _MapZ.
    result[v->GetIndex()] = VELMathPoint(p.x, p.y, _MapZ[v->GetIndex()]);
  }
  return result;
}

// Lists one chain per face loop, so the loops of a face with several are separate entries with
// nothing telling which face they came from. The vertices stay owned by the polygon; the pointers
// serve only while it is unchanged.
void Polygon2D3D::CollectChains(std::vector<std::vector<VELPolyVertex2D*>>& oLoops,
                                std::vector<std::vector<VELPolyVertex2D*>>& oWires) const {
  if (!_Polygon) return;
  VELPolyFaceIter2D faces;
  for (VELPolyFace2D* face = FaceIter2DBegin(faces, 1, *_Polygon); face; face = faces.Next()) {
    VELPolyFaceLoopIter2D loops(face);
    for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
      std::vector<VELPolyVertex2D*>& chain = oLoops.emplace_back();
      VELPolyLoopVertexIter2D vertices(loop);
      for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) chain.push_back(v);
    }
  }
  VELPolyWireIter2D wires(*_Polygon);
  for (VELPolyWire2D* wire = wires.Current(); wire; wire = wires.Next()) {
    std::vector<VELPolyVertex2D*>& chain = oWires.emplace_back();
    VELPolyWireVertexIter2D vertices(wire);
    for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) chain.push_back(v);
  }
}

std::vector<VELMathPoint> Polygon2D3D::ToPoints(const std::vector<VELPolyVertex2D*>& iVertices) {
  std::vector<VELMathPoint> points;
  // One place more than needed, for the closing point To3DWireBody appends.
  points.reserve(iVertices.size() + 1);
  for (VELPolyVertex2D* v : iVertices) {
    const VELMathPoint2D& p = v->GetPosition();
    points.emplace_back(p.x, p.y, _MapZ[v->GetIndex()]);
  }
  return points;
}

// Loops come first, then wires. A loop's first point is not repeated at its end, so callers
// needing a closed list add it themselves.
std::vector<std::vector<VELMathPoint>> Polygon2D3D::To3DPoints(const VELMathPoint* iStartPoint) {
  std::vector<std::vector<VELMathPoint>> result;
  std::vector<std::vector<VELPolyVertex2D*>> loops, wires;
  CollectChains(loops, wires);
  for (const std::vector<VELPolyVertex2D*>& loop : loops) {
    std::vector<VELMathPoint> points = ToPoints(loop);
    if (iStartPoint && !points.empty()) {
      std::size_t best = 0;
      double bestDistance = points[0].SquareDistanceTo(*iStartPoint);
      for (std::size_t j = 1; j < points.size(); ++j) {
        const double d = points[j].SquareDistanceTo(*iStartPoint);
        // Squared distances order the same way as distances. The strict test keeps the first of
        // equally near points: squares 4, 1, 9, 1 choose index 1, and the loop then reads p1 p2 p3
        // p0.
        if (d < bestDistance) {
          bestDistance = d;
          best = j;
        }
      }
      if (best > 0) std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(best), points.end());
    }
    result.push_back(std::move(points));
  }
  // Wires are not rotated to iStartPoint: they have real ends, and a rotation would join the last
  // point to the first.
  for (const std::vector<VELPolyVertex2D*>& wire : wires) result.push_back(ToPoints(wire));
  return result;
}

// Makes one edge per loop or wire, carrying the whole chain as a polyline between a start and an
// end vertex.
rpl::SharedPtr<VELPolyBody> Polygon2D3D::To3DWireBody() {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  std::vector<std::vector<VELPolyVertex2D*>> loops, wires;
  CollectChains(loops, wires);
  std::vector<std::vector<VELMathPoint>> lists;
  for (const std::vector<VELPolyVertex2D*>& loop : loops) {
    std::vector<VELMathPoint> points = ToPoints(loop);
    // A loop chain lacks its closing segment, so the first point is repeated to make the polyline
    // return to its start.
    if (!points.empty()) points.push_back(points.front());
    lists.push_back(std::move(points));
  }
  for (const std::vector<VELPolyVertex2D*>& wire : wires) lists.push_back(ToPoints(wire));
  for (const std::vector<VELMathPoint>& points : lists) {
    if (points.empty()) continue;
    rpl::SharedPtr<VELPolyLine> line = VELPolyLine::New(1, false, false);
    for (const VELMathPoint& p : points) line->AddPoint(p);
    rpl::SharedPtr<VELPolyPoint> first = VELPolyPoint::New(points.front());
    rpl::SharedPtr<VELPolyPoint> last = VELPolyPoint::New(points.back());
    VELPolyVertex* start = body->MakeVertex(first.Get());
    VELPolyVertex* end = body->MakeVertex(last.Get());
    body->MakeEdge(line.Get(), start, end);
  }
  return body;
}
