/*
 * Runs booleans, offsets, rings, translations and meshing on 2D polygons whose vertices carry
 * heights. Observers attached to the 2D operators copy or interpolate heights and note which
 * vertex came from which. The public operators run their Unguarded bodies through Guarded, and the
 * bodies call each other by the public names, so an inner exception arrives as an empty polygon.
 * Mind the direction of the index maps: a boolean maps operand vertex to result vertex, while an
 * offset or a translation maps result vertex to input vertex.
 */
#include "Polygon2D3DOper.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <unordered_map>

#include "VELTORCrossingHeights.h"
#include "VELTORWalkedBackFaces.h"
#include "VELTORWireSupportCommonDebug.h"
#include "VELTORWireSupportCommonKeepBiggestFace.h"
#include "exact/VELPolyExactArithmetic.h"
#include "json/VELMathJSON.h"
#include "mesh/VELPolyMeshImpl.h"
#include "offset2d/VELPolyWireOffsetOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"
#include "triangulate2d/VELPolyTriangulateOper2D.h"

namespace Polygon2D3DOper {

namespace {

/// Sag of the round corners of the face offsets, and the chordal value of the wire offsets.
constexpr double kMaxOffsetSag = 0.1;

/// The arc tolerance to give the 2D offsets so that their round corners stay within iSag of the
/// arc of radius iRadius. They step round a corner by the chord angle of the tolerance, a whole
/// number of steps rounded to the nearest, and close on the corner's end with what is left: that
/// last chord spans up to one and a half steps. The step is therefore cut to two thirds of the
/// chord angle of iSag.
double ArcToleranceForSag(double iRadius, double iSag) {
  // Outside 0 < iSag < iRadius the chord formula has no useful angle, so the sag is passed
  // through. The negated comparisons also catch NaN.
  if (!(iRadius > 0.0) || !(iSag > 0.0) || iSag >= iRadius) return iSag;
  // Half the chord angle for sag s on radius r is acos(1 - s/r). For r = 1 and s = 0.1 that is
  // 0.451, cut to 0.301, and the tolerance returned is about 0.045. A last chord of one and a half
  // steps then has the half angle 0.451 again, and so a sag of 0.1.
  const double halfAngle = std::acos(1.0 - iSag / iRadius) / 1.5;
  return iRadius * (1.0 - std::cos(halfAngle));
}

// Has an allocated polygon without cells, so callers can go through _Polygon without a null test.
Polygon2D3D EmptyPolygon() {
  Polygon2D3D result;
  result._Polygon = std::make_shared<VELPolyPolygon2D>();
  result._Polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return result;
}

/// A polygon taking over an operator's new polygon; an empty one when the operator gave none.
Polygon2D3D Adopt(VELPolyPolygon2D* iPolygon) {
  if (!iPolygon) return EmptyPolygon();
  Polygon2D3D result;
  // The shared pointer now owns the operator's polygon and deletes it. No heights come with it:
  // _MapZ stays empty unless the caller fills it.
  result._Polygon.reset(iPolygon);
  return result;
}

/// Runs an operator so that no exception leaves it: an exception (an allocation failure in the
/// height maps, say) gives one error line and an empty polygon.
template <class Operator>
Polygon2D3D Guarded(const char* iName, Operator&& iOperator) noexcept {
  try {
    return iOperator();
  } catch (const std::exception& e) {
    VEL_LOG_ERROR(iName << " failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR(iName << " failed: unknown exception");
  }
  // Making the empty polygon allocates and may throw too. The function is noexcept, so an
  // exception leaving here would end the process; a default-constructed object is the last resort.
  try {
    return EmptyPolygon();
  } catch (...) {
    return Polygon2D3D();
  }
}

using VELTORWireSupportCommon::HeightOf;

/// Offset of the walked-back faces: the band around their polylines, heights interpolated along
/// the nearest bar. oMap receives band vertex index -> the input vertex nearer along that bar.
Polygon2D3D BandAroundWalkedBackFaces(Polygon2D3D& iPolygon, const std::vector<VELPolyFace2D*>& iFaces, double iDistance,
                                      double iSag, std::map<int, int>& oMap) {
  Polygon2D3D band = EmptyPolygon();
  band._Polygon->SetOrientation(iPolygon._Polygon->GetOrientation());
  std::map<int, VELTORWireSupportCommon::BandVertexOrigin> origins;
  // Anything but S_OK gives an empty polygon, and oMap is then left untouched.
  if (VELTORWireSupportCommon::BuildBandAroundFaces(iFaces, iDistance, iSag, *band._Polygon, origins) != S_OK)
    return EmptyPolygon();
  for (const auto& [index, origin] : origins) {
    const double zs = iPolygon.GetZ(origin.m_Start->GetIndex());
    const double ze = iPolygon.GetZ(origin.m_End->GetIndex());
    // With end heights 2 and 6 and parameter 0.25 the band vertex gets 3 and maps to the start
    // vertex. A parameter of exactly 0.5 maps to the end vertex.
    band._MapZ[index] = zs + (ze - zs) * origin.m_Parameter;
    oMap[index] = (origin.m_Parameter < 0.5 ? origin.m_Start : origin.m_End)->GetIndex();
  }
  return band;
}

}  // namespace

// ---- internal observers --------------------------------------------------------------------

namespace internal {

// Called as an operand's vertices enter the boolean's target. The height moves to the target's
// index, or is 0 when the operand has none, and the map is written from operand to target.
HRESULT BooleanMappingUpdate::ReactToAddOperandVertex(const VELPolyVertex2D* iOperandVertex,
                                                      VELPolyVertex2D* iOperatorVertex) {
  const auto it = _SourceMapZ.find(iOperandVertex->GetIndex());
  _ResultMapZ[iOperatorVertex->GetIndex()] = it == _SourceMapZ.end() ? 0.0 : it->second;
  _VertexMap[iOperandVertex->GetIndex()] = iOperatorVertex->GetIndex();
  return S_OK;
}

// A later call for the same result vertex replaces both its height and its origin.
void OffsetUpdateObserver::TakeHeight(VELPolyVertex2D* iInput, VELPolyVertex2D* iResult) {
  _ResultMapZ[iResult->GetIndex()] = HeightOf(_SourceMapZ, iInput);
  _VertexMap[iResult->GetIndex()] = iInput->GetIndex();
}

// Interpolates along the bar from the result heights, not the input's, because the bar being split
// belongs to the offset polygon. Both bar ends should have their heights by then.
HRESULT OffsetUpdateObserver::PrepareToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex) {
  VELPolyVertex2D* s = iBar->GetStartVertex();
  VELPolyVertex2D* e = iBar->GetEndVertex();
  const double length = s->GetPosition().DistanceTo(e->GetPosition());
  // A bar of zero length would divide by zero; ratio 0 gives the new vertex the start vertex's
  // height.
  const double ratio = length > 0.0 ? s->GetPosition().DistanceTo(iNewVertex->GetPosition()) / length : 0.0;
  const double zs = HeightOf(_ResultMapZ, s);
  const double ze = HeightOf(_ResultMapZ, e);
  const double z = zs + (ze - zs) * ratio;
  // A vertex where two bars are split is reported for each of them. If the first gives height 4
  // and the second 6, the vertex ends at 5.
  const auto [it, isNew] = _ResultMapZ.emplace(iNewVertex->GetIndex(), z);
  if (!isNew) it->second = 0.5 * (it->second + z);
  // The ends of the split bar are the offsets of input vertices: map to the input vertex itself.
  VELPolyVertex2D* nearer = ratio < 0.5 ? s : e;
  // Looking up the nearer end's origin keeps the map one step deep: if result vertex 12 came from
  // input vertex 3, a split next to 12 also maps to 3. Without an entry the end's own index is
  // used.
  const auto origin = _VertexMap.find(nearer->GetIndex());
  _VertexMap[iNewVertex->GetIndex()] = origin == _VertexMap.end() ? nearer->GetIndex() : origin->second;
  return S_OK;
}

HRESULT OffsetUpdateObserver::ReactToOffsetVertexToVertex(VELPolyVertex2D* iInput, VELPolyVertex2D* iResult) {
  TakeHeight(iInput, iResult);
  return S_OK;
}

// The input vertex became a whole bar, so both of its ends take that vertex's height and the bar
// is level.
HRESULT OffsetUpdateObserver::ReactToOffsetVertexToBar(VELPolyVertex2D* iInput, VELPolyBar2D* iResult) {
  TakeHeight(iInput, iResult->GetStartVertex());
  TakeHeight(iInput, iResult->GetEndVertex());
  return S_OK;
}

HRESULT OffsetUpdateObserver::ReactToOffsetVertexToVertices(VELPolyVertex2D* iInput,
                                                            const std::vector<VELPolyVertex2D*>& iResult) {
  // The vertices of one corner share the height of the input vertex, so the corner stays level.
  for (VELPolyVertex2D* v : iResult) TakeHeight(iInput, v);
  return S_OK;
}

void mapupdater::Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) {
  // Written from copy to source, the same direction as the offset maps. A null map is accepted and
  // nothing is recorded.
  if (m_Map) (*m_Map)[iCopy->GetIndex()] = iSource->GetIndex();
}

// Answers from the side each vertex lies on, looked up by index in the two sets. Three vertices on
// one side give 1 when a and b are among them and 0 when c and d are. Four on one side, or two
// against two, give -1. So a, b, c first and d second gives 1; a first and b, c, d second gives 0;
// a, c first and b, d second gives -1.
int FlipBarBetweenSides(void* iSides, const VELPolyVertex2D* a, const VELPolyVertex2D* b, const VELPolyVertex2D* c,
                        const VELPolyVertex2D* d) {
  const auto* sides = static_cast<const RubbanSides_st*>(iSides);
  if (!sides || !a || !b || !c || !d) return 0;
  const auto first = [&](const VELPolyVertex2D* v) { return sides->_First.count(v->GetIndex()) > 0; };
  const auto second = [&](const VELPolyVertex2D* v) { return sides->_Second.count(v->GetIndex()) > 0; };
  const auto allFirst = [&](auto... v) { return (first(v) && ...); };
  const auto allSecond = [&](auto... v) { return (second(v) && ...); };
  // Has to come before the three-vertex test on a, b, c for the second side, which does not look
  // at d and would answer 1.
  if (allSecond(a, b, c, d)) return -1;
  if (allFirst(a, b, c)) return first(d) ? -1 : 1;
  if (allSecond(a, b, c)) return 1;
  if (allFirst(a, b, d) || allSecond(a, b, d)) return 1;
  if (allFirst(a, c, d) || allSecond(a, c, d) || allFirst(b, c, d) || allSecond(b, c, d)) return 0;
  return -1;
}

namespace {

/// Triangulates the faces in place; the regulariser flips bars that are not Delaunay where the
/// flip function (when given) has no opinion. Returns the triangulator's result.
HRESULT Triangulate(VELPolyPolygon2D& ioPolygon, VELPolyRegularizeOper2D::ExternalFlipBarFunction iFlip, void* iContext) {
  // Declared first so that it outlives the regulariser and the triangulator, which are built on
  // it. The regulariser likewise has to live until Run returns, as the triangulator holds its
  // address.
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyRegularizeOper2D regularizer(arithmetic);
  regularizer.SetDelaunayOnNoOpinion(true);
  VELPolyTriangulateOper2D triangulator(arithmetic);
  triangulator.SetRegularizeOperator(&regularizer);
  if (iFlip) regularizer.SetExternalFlipBarFunction(iFlip, iContext);
  return triangulator.Run(ioPolygon);
}

}  // namespace

// Works in place, so other objects sharing this polygon see the triangles too. The sets in iSides
// have to hold vertex indices of this very polygon. The triangulator's result code is not passed
// on.
void TriangulateBorderToBorder(Polygon2D3D& ioPolygon, RubbanSides_st& iSides) {
  if (!ioPolygon._Polygon) return;
  try {
    Triangulate(*ioPolygon._Polygon, &FlipBarBetweenSides, &iSides);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("TriangulateBorderToBorder failed: " << e.what());
  }
}

// A null polygon gives an empty mesh, not a null one. Mesh vertices are made from triangle
// corners, so a vertex used by no triangle gets none, and wires leave no trace in the mesh.
static rpl::SharedPtr<VELIPolyMesh> make3DUnguarded(Polygon2D3D& iPolygon, std::map<int, int>& oMap,
                                                    bool iAlreadyTriangulated) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true);
  if (!iPolygon._Polygon) return mesh;
  Polygon2D3D q = iPolygon;
  if (!iAlreadyTriangulated) {
    // Assignment shares the polygon, so triangulating q directly would cut up the caller's faces.
    // The clone takes the triangles instead, and the indices entered in oMap are then the clone's.
    q = iPolygon.Clone(nullptr);
    Triangulate(*q._Polygon, nullptr, nullptr);
  }
  std::unordered_map<const VELPolyVertex2D*, int> meshVertex;
  int skipped = 0;
  VELPolyFaceIter2D faces;
  for (VELPolyFace2D* face = FaceIter2DBegin(faces, 1, *q._Polygon); face; face = faces.Next()) {
    VELPolyVertex2D* corners[3] = {nullptr, nullptr, nullptr};
    // A face that is not a triangle is left out and counted; one warning after the loop reports
    // the number. This also covers faces left whole by a failed triangulation.
    if (VELPolyPolygonTools2D::GetTriangularFace(face, corners[0], corners[1], corners[2]) != S_OK) {
      ++skipped;
      continue;
    }
    int ids[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      VELPolyVertex2D* v = corners[k];
      const auto it = meshVertex.find(v);
      // A corner shared by several triangles reuses its mesh vertex, so neighbouring triangles are
      // joined and not just coincident.
      if (it != meshVertex.end()) {
        ids[k] = it->second;
        continue;
      }
      const VELMathPoint2D& p = v->GetPosition();
      // AddVertex hands the new mesh index back through ids[k], which both tables below then
      // store.
      mesh->AddVertex(VELMathPoint(p.x, p.y, q.GetZ(v->GetIndex())), ids[k]);
      meshVertex.emplace(v, ids[k]);
      oMap[v->GetIndex()] = ids[k];
    }
    int triangle = 0;
    mesh->AddTriangle(ids[0], ids[1], ids[2], triangle);
  }
  if (skipped > 0) VEL_LOG_WARNING("Skipped " << skipped << " faces that are not triangles while meshing a polygon");
  return mesh;
}

// Null is returned after an exception, so callers have to tell it apart from the empty mesh of a
// null polygon. oMap may then hold the entries made before the failure.
rpl::SharedPtr<VELIPolyMesh> make3D(Polygon2D3D& iPolygon, std::map<int, int>& oMap, bool iAlreadyTriangulated) {
  try {
    return make3DUnguarded(iPolygon, oMap, iAlreadyTriangulated);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("make3D failed: " << e.what());
  }
  return rpl::SharedPtr<VELIPolyMesh>(nullptr);
}

}  // namespace internal

// ---- operators --------------------------------------------------------------------------------

static Polygon2D3D DoBooleanUnguarded(Polygon2D3D& A, Polygon2D3D& B, VELPolyBooleanOper2DBase::BooleanOperation iOperation,
                      std::map<int, int>* oMapA, std::map<int, int>* oMapB) {
  Polygon2D3D result = EmptyPolygon();
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyBooleanOper2D boolean(&arithmetic);
  // The target has to be set before the operands, because AddOperand reports the target's vertices
  // to the observer.
  boolean.Set(result._Polygon.get(), 0, nullptr);

  // One observer serves both operands: _ResultMapZ gathers the heights of both, while _SourceMapZ
  // and _VertexMap belong to one operand at a time and are exchanged between the two calls.
  internal::BooleanMappingUpdate mapping;
  std::map<int, int> mapA, mapB;
  if (A._Polygon) {
    mapping._SourceMapZ = A._MapZ;
    boolean.AddOperand(0, *A._Polygon, nullptr, false, false, &mapping);
  }
  mapA = std::move(mapping._VertexMap);
  // A moved-from map need not be empty. Without the clear, entries of A could end up in B's map.
  mapping._VertexMap.clear();
  if (B._Polygon) {
    mapping._SourceMapZ = B._MapZ;
    boolean.AddOperand(1, *B._Polygon, nullptr, false, false, &mapping);
  }
  mapB = std::move(mapping._VertexMap);
  mapping._VertexMap.clear();

  VELTORWireSupportCommon::CrossingHeightObserver crossings(mapping._ResultMapZ);
  // Registered after the operands are in, so it hears what Run does and not the insertion. It is a
  // local object and has to be removed again before the polygon is returned.
  result._Polygon->RegisterObserver(&crossings);
  const HRESULT hr = boolean.Run(iOperation, nullptr);
  result._Polygon->UnregisterObserver(&crossings);
  if (FAILED(hr)) {
    // The operator wrote its error line; its target holds the unreplayed operands: give nothing.
    result = EmptyPolygon();
  } else {
    // Heights of the operand vertices go in first; the crossing heights are then added to that
    // same table.
    result._MapZ = std::move(mapping._ResultMapZ);
    crossings.AddCrossingHeights(result._MapZ);
  }
  const auto giveMap = [&](std::map<int, int>& iMap, std::map<int, int>* oMap) {
    if (!oMap) return;
    // The recorded targets date from before Run. Kept turns each into the index to use after the
    // run, so the maps fit the finished result.
    for (auto& [operand, vertex] : iMap) vertex = crossings.Kept(vertex);
    *oMap = std::move(iMap);
  };
  giveMap(mapA, oMapA);
  giveMap(mapB, oMapB);
  return result;
}

static Polygon2D3D DoOffsetUnguarded(Polygon2D3D& iPolygon, double iDistance, std::map<int, int>* oMap) {
  if (!iPolygon._Polygon) return EmptyPolygon();
  // With no distance there is nothing to offset: the clone keeps heights and wires, and oMap maps
  // copy to source just as an offset would.
  if (iDistance == 0.0) {
    internal::mapupdater updater(oMap);
    return iPolygon.Clone(oMap ? &updater : nullptr);
  }
  // Without faces the wires are offset instead. No observer is attached on this path, so the
  // result has no heights and oMap is left as it came.
  if (iPolygon._Polygon->GetNbFaces(1) == 0) {
    VELPolyWireOffsetOper2D offset(*iPolygon._Polygon);
    VELPolyPolygon2D* polygon = nullptr;
    offset.Run(1, iDistance, kMaxOffsetSag, polygon);
    return Adopt(polygon);
  }
  // The allowed sag is a tenth of the distance and at most 0.1: distance 0.5 allows 0.05, distance
  // 5 allows 0.1. The absolute value is needed because inward distances are negative.
  const double sag = ArcToleranceForSag(std::fabs(iDistance), std::min(std::fabs(iDistance) / 10.0, kMaxOffsetSag));
  // Walked-back faces have no fill for the offset: outwards they give the band around their
  // polyline, united with the offset of the other faces. When every face is walked back the
  // face offset has nothing to read and is skipped (it would cost as much as the band).
  const std::vector<VELPolyFace2D*> walkedBack = VELTORWireSupportCommon::CollectWalkedBackFaces(*iPolygon._Polygon);
  Polygon2D3D result = EmptyPolygon();
  std::map<int, int> vertexMap;
  if (static_cast<int>(walkedBack.size()) < iPolygon._Polygon->GetNbFaces(1)) {
    internal::OffsetUpdateObserver observer;
    observer._SourceMapZ = iPolygon._MapZ;
    VELPolyOffsetOper2D offset(*iPolygon._Polygon);
    offset.SetObserver(&observer);
    VELPolyPolygon2D* polygon = nullptr;
    offset.Run(iDistance, sag, polygon);
    result = Adopt(polygon);
    if (polygon) {
      // The observer's tables describe the operator's polygon, so they are taken over only when
      // there is one.
      result._MapZ = std::move(observer._ResultMapZ);
      vertexMap = std::move(observer._VertexMap);
    }
  }
  // Inwards, a face without area leaves nothing, so the band is built for positive distances only.
  if (iDistance > 0.0 && !walkedBack.empty()) {
    std::map<int, int> bandMap;
    Polygon2D3D band = BandAroundWalkedBackFaces(iPolygon, walkedBack, iDistance, sag, bandMap);
    if (result._Polygon->IsEmpty()) {
      result = std::move(band);
      vertexMap = std::move(bandMap);
    } else if (!band._Polygon->IsEmpty()) {
      std::map<int, int> toUnionA, toUnionB;
      // Both operands are offset results with their own numbering, so the two maps returned here
      // lead from those numberings to the union's, not from the input's.
      Polygon2D3D united = DoBoolean(result, band, VELPolyBooleanOper2DBase::eBooleanUnion, &toUnionA, &toUnionB);
      std::map<int, int> unitedMap;
      // Joins two steps into one. If band vertex 7 came from input vertex 2 and the union placed
      // it at 15, then 15 maps to 2. Vertices the union makes at crossings get no entry.
      for (const auto& [operand, vertex] : toUnionB)
        if (const auto it = bandMap.find(operand); it != bandMap.end()) unitedMap[vertex] = it->second;
      // Runs second on purpose of order: where both operands land on one union vertex, the entry
      // from the face offset replaces the band's.
      for (const auto& [operand, vertex] : toUnionA)
        if (const auto it = vertexMap.find(operand); it != vertexMap.end()) unitedMap[vertex] = it->second;
      result = std::move(united);
      vertexMap = std::move(unitedMap);
    }
  }
  if (oMap) *oMap = std::move(vertexMap);
  return result;
}

static Polygon2D3D DoOffsetFromWireUnguarded(Polygon2D3D& iPolygon, double iDistance) {
  if (!iPolygon._Polygon) return EmptyPolygon();
  VELPolyWireOffsetOper2D offset(*iPolygon._Polygon);
  VELPolyPolygon2D* polygon = nullptr;
  // The sign chooses the side and the operator gets the bare distance: -3 runs side 1 with 3, and
  // 3 runs side 0 with 3. The result has no heights, since Adopt sets none.
  offset.Run(iDistance < 0.0 ? 1 : 0, std::fabs(iDistance), kMaxOffsetSag, polygon);
  return Adopt(polygon);
}

static Polygon2D3D DoRubbanUnguarded(Polygon2D3D& iPolygon, double d1, double d2, std::map<int, int>* oMapInside,
                     std::map<int, int>* oMapOutside) {
  // The ring is the outward offset by d2 minus the inward offset by d1, so both distances are
  // given as positive numbers.
  Polygon2D3D inside = DoOffset(iPolygon, -d1, nullptr);
  Polygon2D3D outside = DoOffset(iPolygon, d2, nullptr);
  VELTORWireSupportCommonDebug::DEBUGDUMPFACE(*inside._Polygon, "DoRubban.inside", nullptr);
  // A single face is kept whatever its area: only slivers beside a real inside are dropped.
  if (inside._Polygon->GetNbFaces(1) > 1) {
    // The small faces are collected first and removed afterwards, because removing one during the
    // walk would take away the face the iterator stands on.
    std::vector<VELPolyFace2D*> tiny;
    VELPolyFaceIter2D faces;
    for (VELPolyFace2D* face = FaceIter2DBegin(faces, 1, *inside._Polygon); face; face = faces.Next())
      if (Poly::GetArea(*face) < kTinyFaceArea) tiny.push_back(face);
    for (VELPolyFace2D* face : tiny) inside._Polygon->RemoveFace(face);
  }
  VELTORWireSupportCommonDebug::DEBUGDUMPFACE(*inside._Polygon, "DoRubban.inside.cleaned", nullptr);
  VELTORWireSupportCommonDebug::DEBUGDUMPFACE(*outside._Polygon, "DoRubban.outside", nullptr);
  std::map<int, int> mapOutside, mapInside;
  // The outside is the first operand, so its map comes first here although the parameters list the
  // inside first. The keys are vertex indices of the two offset polygons, not of iPolygon; the
  // values are indices in the ring.
  Polygon2D3D result = DoBoolean(outside, inside, VELPolyBooleanOper2DBase::eBooleanSubstraction, &mapOutside, &mapInside);
  if (oMapOutside) *oMapOutside = std::move(mapOutside);
  if (oMapInside) *oMapInside = std::move(mapInside);
  VELTORWireSupportCommonDebug::DEBUGDUMPFACE(*result._Polygon, "DoRubban.resu", nullptr);
  return result;
}

static Polygon2D3D DoRubbanFromWireUnguarded(Polygon2D3D& iPolygon, double d1, double d2) {
  if (!iPolygon._Polygon) return EmptyPolygon();
  // Writes the input curves and both distances to a JSON dump before any geometry is computed, so
  // the dump is there even when a later step gives nothing.
  HOVSysJSONArray curves;
  for (const std::vector<VELMathPoint>& list : iPolygon.To3DPoints(nullptr)) {
    HOVSysJSONArray points;
    for (const VELMathPoint& p : list) points.Append(VELMathJSON::json(p));
    HOVSysJSONObject curve;
    curve.Add("curve", points);
    curves.Append(curve);
  }
  HOVSysJSONObject dump;
  dump.Add("Points", curves);
  dump.Add("Inside", d1);
  dump.Add("Outside", d2);
  dump.Add("command", "DoRubbanWire");
  VELTORWireSupportCommonDebug::DUMPJSON(dump, "DoRubbanFromWire.json");

  // Opposite signs select opposite sides of the wire, given that d1 and d2 are positive. The side
  // polygons have no heights, so their points come back with z = 0 and the ribbon is flat at that
  // level.
  Polygon2D3D side1 = DoOffsetFromWire(iPolygon, -d1);
  Polygon2D3D side2 = DoOffsetFromWire(iPolygon, d2);
  std::vector<std::vector<VELMathPoint>> lists1 = side1.To3DPoints(nullptr);
  std::vector<std::vector<VELMathPoint>> lists2 = side2.To3DPoints(nullptr);
  // The code below takes the first chain of each side and its first point, so both have to exist.
  if (lists1.empty() || lists2.empty() || lists1.front().empty() || lists2.front().empty()) return EmptyPolygon();
  // Only the first chain of each side enters the ribbon. The second side is appended in the order
  // it comes, without being reversed here.
  std::vector<VELMathPoint> curve = lists1.front();
  curve.insert(curve.end(), lists2.front().begin(), lists2.front().end());
  // Repeating the first point closes the curve, so the constructor builds a face; left open, it
  // would become a wire.
  curve.push_back(lists1.front().front());
  Polygon2D3D ribbon(std::vector<std::vector<VELMathPoint>>{curve}, true, false);
  // The ribbon can be both operands because the result is built in a new polygon and the heights
  // are copied for each operand.
  return DoBoolean(ribbon, ribbon, VELPolyBooleanOper2DBase::eBooleanUnion, nullptr, nullptr);
}

// Clones first, so the input is not moved. A null input gives an empty polygon, an empty
// copyToSource and no steps in the loop.
static Polygon2D3D DoTranslateUnguarded(Polygon2D3D& iPolygon, VELMathVector iTranslation, std::map<int, int>* oMap) {
  std::map<int, int> copyToSource;
  internal::mapupdater updater(&copyToSource);
  Polygon2D3D result = iPolygon.Clone(&updater);
  for (const auto& [copy, source] : copyToSource) {
    VELPolyVertex2D* v = result._Polygon->GetVertex(copy);
    if (!v) continue;
    const VELMathPoint2D& p = v->GetPosition();
    result._Polygon->SetVertexPosition(v, VELMathPoint2D(p.x + iTranslation.x, p.y + iTranslation.y));
    // The height is taken from the source vertex and shifted. With source height 2 and a z shift
    // of 3 the copy gets 5.
    result._MapZ[copy] = iPolygon.GetZ(source) + iTranslation.z;
  }
  // insert keeps entries the caller's map already has for an index, so pass an empty map to get
  // the mapping of this call alone.
  if (oMap) oMap->insert(copyToSource.begin(), copyToSource.end());
  return result;
}

// A and B may be the same object. The given maps are filled from operand vertex to result vertex;
// null means not wanted.
Polygon2D3D DoBoolean(Polygon2D3D& A, Polygon2D3D& B, VELPolyBooleanOper2DBase::BooleanOperation iOperation,
                      std::map<int, int>* oMapA, std::map<int, int>* oMapB) {
  return Guarded("DoBoolean", [&] { return DoBooleanUnguarded(A, B, iOperation, oMapA, oMapB); });
}

// Positive distances go outwards, negative ones inwards. The map leads from result vertex to input
// vertex, the reverse of DoBoolean's.
Polygon2D3D DoOffset(Polygon2D3D& iPolygon, double iDistance, std::map<int, int>* oMap) {
  return Guarded("DoOffset", [&] { return DoOffsetUnguarded(iPolygon, iDistance, oMap); });
}

Polygon2D3D DoOffsetFromWire(Polygon2D3D& iPolygon, double iDistance) {
  return Guarded("DoOffsetFromWire", [&] { return DoOffsetFromWireUnguarded(iPolygon, iDistance); });
}

Polygon2D3D DoRubban(Polygon2D3D& iPolygon, double d1, double d2, std::map<int, int>* oMapInside,
                     std::map<int, int>* oMapOutside) {
  return Guarded("DoRubban", [&] { return DoRubbanUnguarded(iPolygon, d1, d2, oMapInside, oMapOutside); });
}

Polygon2D3D DoRubbanFromWire(Polygon2D3D& iPolygon, double d1, double d2) {
  return Guarded("DoRubbanFromWire", [&] { return DoRubbanFromWireUnguarded(iPolygon, d1, d2); });
}

Polygon2D3D DoTranslate(Polygon2D3D& iPolygon, VELMathVector iTranslation, std::map<int, int>* oMap) {
  return Guarded("DoTranslate", [&] { return DoTranslateUnguarded(iPolygon, iTranslation, oMap); });
}

// Changes the polygon in place, also for objects sharing it. The height table is not touched here,
// so entries of vertices that went with removed faces can remain.
void KeepBiggestFace(Polygon2D3D& ioPolygon) {
  try {
    if (ioPolygon._Polygon) VELTORWireSupportCommon::KeepBiggestFace(*ioPolygon._Polygon);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("KeepBiggestFace failed: " << e.what());
  }
}

}  // namespace Polygon2D3DOper
