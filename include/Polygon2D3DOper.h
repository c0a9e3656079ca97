#pragma once
/// Polygon2D3DOper: the 2D operators run on polygons with heights (Polygon2D3D.h), keeping the
/// heights: Boolean, face and wire offsets, ribbons, translation, keeping the largest face, and
/// the triangulation and meshing of a polygon with heights.
///
/// Every `Do` operator returns a new Polygon2D3D with a non-null polygon and leaves its input
/// unchanged (reading a missing height of the input adds it with 0). Empty is not failure: an
/// operation that leaves nothing, or whose 2D operator failed (that operator wrote one error
/// line), gives an empty polygon. Vertex maps are ordered maps int to int owned by the caller.
///
/// Heights:
/// - Boolean: every vertex taken from an operand keeps its height; a vertex made where bars cross
///   gets the height interpolated along each bar it splits (the average over the bars), so that
///   crossings lie on the surfaces the operands describe.
/// - Face offset: a result vertex made from an input vertex gets its height; one made on the
///   offset of an input bar gets the height interpolated along that bar (see OffsetUpdateObserver).
///   A walked-back face (a loop that walks a polyline out and back, Polygon2D3D.h) offset
///   outwards gives the band around its polyline, heights interpolated along the nearest bar;
///   inwards it gives nothing.
/// - Wire offsets and ribbons around wires carry no height (every height reads 0).
///
/// No exception leaves an operator: one that stops it gives one error line and an empty polygon.
///
/// Thread-safety: the operators share no state; distinct polygons may be processed on distinct
/// threads at once. Copies sharing one 2D polygon may be read at once, never edited at once.
#include <map>
#include <set>
#include <vector>

#include "Polygon2D3D.h"
#include "VELTORExport.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "math/VELMathVector.h"
#include "mesh/VELIPolyMesh.h"
#include "offset2d/VELPolyOffsetOper2D.h"
#include "polygon2d/VELPolyCopyOper2D.h"

namespace Polygon2D3DOper {

/// The two sides of a ribbon, first then second: sets of 2D vertex indices.
struct RubbanSides_st {
  std::set<int> _First;
  std::set<int> _Second;
};

/// The Boolean `iOperation` (VELPolyBooleanOper2DBase::BooleanOperation) of A (operand 0) and B
/// (operand 1). oMapA / oMapB (may be null) receive operand vertex index -> result vertex index
/// for every vertex of the operand (a vertex merged into another at the same point maps to the
/// one kept).
VELTOR_EXPORT Polygon2D3D DoBoolean(Polygon2D3D& A, Polygon2D3D& B, VELPolyBooleanOper2DBase::BooleanOperation iOperation,
                                    std::map<int, int>* oMapA, std::map<int, int>* oMapB);

/// Offset of the faces by iDistance (> 0 outwards) with round corners drawn within
/// min(|d| / 10, 0.1); d = 0 gives a clone. A polygon without face offsets its wires on side 1
/// (no heights; oMap untouched). oMap (may be null) receives result vertex index -> the input
/// vertex index it came from.
VELTOR_EXPORT Polygon2D3D DoOffset(Polygon2D3D& iPolygon, double iDistance, std::map<int, int>* oMap);

/// One-sided offset of the wires: side 1 by |d| when d < 0, side 0 by d otherwise (see
/// VELPolyWireOffsetOper2D.h); no heights.
VELTOR_EXPORT Polygon2D3D DoOffsetFromWire(Polygon2D3D& iPolygon, double iDistance);

/// The ribbon between the offset by -d1 (inside) and the offset by d2 (outside): outside minus
/// inside, once the faces of area below kTinyFaceArea are dropped from an inside of several
/// faces. oMapOutside / oMapInside (may be null, may be one map) receive the Boolean's vertex
/// maps of the outside, then of the inside polygon.
VELTOR_EXPORT Polygon2D3D DoRubban(Polygon2D3D& iPolygon, double d1, double d2, std::map<int, int>* oMapInside,
                                   std::map<int, int>* oMapOutside);

/// The face bounded by the one-sided offsets of the first wire: the chain at -d1 then the chain at
/// d2, closed and cleaned by a union; heights 0. Empty when a side gives no chain.
VELTOR_EXPORT Polygon2D3D DoRubbanFromWire(Polygon2D3D& iPolygon, double d1, double d2);

/// A copy moved by (t.x, t.y), every height raised by t.z. oMap (may be null) receives copy vertex
/// index -> source vertex index for each copied vertex (an index already present keeps its value).
VELTOR_EXPORT Polygon2D3D DoTranslate(Polygon2D3D& iPolygon, VELMathVector iTranslation, std::map<int, int>* oMap);

/// Keeps the face of largest area (VELTORWireSupportCommonKeepBiggestFace.h), in place; heights
/// of removed vertices stay in the map, unused.
VELTOR_EXPORT void KeepBiggestFace(Polygon2D3D& ioPolygon);

/// Faces of the inside offset smaller than this are dropped by DoRubban (area unit of the points).
constexpr double kTinyFaceArea = 0.01;

namespace internal {

/// Copies operand heights into the result height map as the Boolean operator takes in each
/// operand vertex, and records operand index -> operator index.
class VELTOR_EXPORT BooleanMappingUpdate : public VELPolyBooleanOper2DBase::ObserverAddOperand {
public:
  HRESULT ReactToAddOperandVertex(const VELPolyVertex2D* iOperandVertex, VELPolyVertex2D* iOperatorVertex) override;

  std::map<int, double> _SourceMapZ;
  std::map<int, double> _ResultMapZ;
  std::map<int, int> _VertexMap;
};

/// Carries heights through a face offset (VELPolyOffsetOper2D's build events):
/// - a bar s -> e split at v: with t the 2D distance from s to v and L the bar's length, v gets
///   z(s) + (z(e) - z(s)) t / L (the average with its height when it has one) and maps to the
///   origin of s when t / L < 0.5, else of e;
/// - an input vertex reproduced as a vertex, a bar or several vertices: each gets its height and
///   maps to it.
class VELTOR_EXPORT OffsetUpdateObserver : public VELPolyOffsetObserver2D {
public:
  HRESULT PrepareToSplitBar(VELPolyBar2D* iBar, VELPolyVertex2D* iNewVertex) override;
  HRESULT ReactToOffsetVertexToVertex(VELPolyVertex2D* iInput, VELPolyVertex2D* iResult) override;
  HRESULT ReactToOffsetVertexToBar(VELPolyVertex2D* iInput, VELPolyBar2D* iResult) override;
  HRESULT ReactToOffsetVertexToVertices(VELPolyVertex2D* iInput, const std::vector<VELPolyVertex2D*>& iResult) override;

  std::map<int, double> _SourceMapZ;
  std::map<int, double> _ResultMapZ;
  std::map<int, int> _VertexMap;

private:
  void TakeHeight(VELPolyVertex2D* iInput, VELPolyVertex2D* iResult);
};

/// Records copy vertex index -> source vertex index in the map it points to.
class VELTOR_EXPORT mapupdater : public VELPolyCopyOper2D::Observer {
public:
  explicit mapupdater(std::map<int, int>* ioMap) : m_Map(ioMap) {}
  void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override;
  using VELPolyCopyOper2D::Observer::Map;

private:
  std::map<int, int>* m_Map;
};

/// The flip answer for the bar a-b shared by the triangles (a, b, c) and (b, a, d), from the sides
/// of a ribbon (iSides points to a RubbanSides_st): 1 flip, -1 keep, 0 no opinion.
VELTOR_EXPORT int FlipBarBetweenSides(void* iSides, const VELPolyVertex2D* a, const VELPolyVertex2D* b,
                                      const VELPolyVertex2D* c, const VELPolyVertex2D* d);

/// Triangulates the polygon's faces in place, flipping inner bars so that triangles run from one
/// side of the ribbon to the other.
VELTOR_EXPORT void TriangulateBorderToBorder(Polygon2D3D& ioPolygon, RubbanSides_st& iSides);

/// A new mesh of the polygon's faces at their heights (each 2D vertex one mesh vertex; oMap
/// receives 2D vertex index -> mesh vertex id). Without iAlreadyTriangulated a clone is
/// triangulated and meshed (the input stays as it is). A face that is not a triangle is skipped,
/// with one warning line giving how many were. Null (with one error line) only when an exception
/// stopped the meshing.
VELTOR_EXPORT rpl::SharedPtr<VELIPolyMesh> make3D(Polygon2D3D& iPolygon, std::map<int, int>& oMap,
                                                 bool iAlreadyTriangulated);

}  // namespace internal

}  // namespace Polygon2D3DOper
