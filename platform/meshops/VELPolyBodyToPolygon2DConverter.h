#pragma once
/// Projection of a mesh (or of a body's face meshes) onto the plane z = 0: the 2D polygon
/// covered by the projected triangles, as faces with holes, with the 3D point of every 2D vertex
/// that comes from a mesh vertex.
///
/// Units/frame: those of the mesh; the 2D point of a 3D point (x, y, z) is (x, y).
/// Plane (SetPlane): only planes of normal (0, 0, 1) or (0, 0, -1) are supported (the default:
///   through the origin, normal (0, 0, 1)); the plane's height does not change the 2D result.
///   Another normal is refused (E_INVALIDARG).
/// Method: every triangle whose projection has area (exact orientation) is fed as one face of
///   the exact 2D Boolean engine, and the union of all of them is taken (VELPolyBooleanOper2D,
///   exact predicates and constructions, crossings rounded once and checked). Triangles seen
///   edge-on (vertical) cover nothing and are left out.
/// 3D layer mode (Set3DLayerMode): false (the default) gives the layer the mesh vertices' points
///   only; true gives every result vertex a point: a vertex made where two projected edges
///   cross gets the point above it on the higher of the two edges.
/// Outputs (Run): ioPolygon is cleared, then receives the union: outer loops counter-clockwise
///   and inner loops (holes) clockwise, orientation label 1; the layer (may be null) receives,
///   for every result vertex that is a projected mesh vertex, that vertex's 3D point. Where
///   several mesh vertices project to one 2D point, the first (in mesh order, then ascending
///   id) gives the point. Vertices made at crossings of projected edges have no point unless
///   the 3D layer mode is on. An empty mesh gives an empty
///   polygon. After a failure the polygon is empty and the layer holds no point.
/// Preconditions: finite positions (else E_INVALIDARG, one error line).
/// Results: S_OK; E_INVALIDARG; E_FAIL when the 2D engine fails (one error line).
/// Failure seam: "VELPolyBodyToPolygon2DConverter::Run" (E_FAIL, one error line, empty polygon).
/// Ownership: nothing given is owned; the layer is registered on the polygon during Run only.
/// Thread-safety: one converter per thread; a mesh may be projected by several at once.
/// Cost: that of the exact union of T triangles: O((3T + k) log T) for k crossings.
#include <map>
#include <utility>

#include "body/VELPolyBody.h"
#include "math/VELMathVector.h"
#include "meshops/VELPolyPolygonVertex3DPositionLayerImpl.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyBooleanOper2D;

class VELPolyBodyToPolygon2DConverter {
public:
  VELPolyBodyToPolygon2DConverter() = default;
  VELPolyBodyToPolygon2DConverter(const VELPolyBodyToPolygon2DConverter&) = delete;
  VELPolyBodyToPolygon2DConverter& operator=(const VELPolyBodyToPolygon2DConverter&) = delete;

  void Set3DLayerMode(bool iOn) { m_3DLayerMode = iOn; }
  HRESULT SetPlane(const VELMathPoint& iOrigin, const VELMathVector& iNormal);

  HRESULT Run(const VELIPolySurface& iMesh, VELPolyPolygon2D& ioPolygon,
              VELPolyPolygonVertex3DPositionLayerImpl* ioLayer);
  /// The same over every face mesh of the body.
  HRESULT Run(const VELPolyBody& iBody, VELPolyPolygon2D& ioPolygon, VELPolyPolygonVertex3DPositionLayerImpl* ioLayer);

private:
  HRESULT Project(const std::vector<const VELIPolySurface*>& iMeshes, VELPolyPolygon2D& ioPolygon,
                  VELPolyPolygonVertex3DPositionLayerImpl* ioLayer);

  static void GiveCrossingsPoints(const VELPolyBooleanOper2D& iUnion,
                                  const std::map<Poly::Index, std::pair<VELMathPoint, VELMathPoint>>& iBarEnds,
                                  const VELPolyPolygon2D& iPolygon, VELPolyPolygonVertex3DPositionLayerImpl& ioLayer);

  bool m_3DLayerMode = false;
};
