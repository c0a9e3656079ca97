#pragma once
/// The section of a body (a skin or a solid) by a plane: `VELPolyBodyPlanarSectionOper::Run`
/// gives the closed section loops as a 2D polygon of faces with holes, the open section chains of
/// a skin as wires, and two layers: the 3D point of every 2D vertex and the body triangle every
/// bar crosses.
///
/// Reading the body: every triangle of every face (vertices at exactly the same coordinates are
///   one vertex), with the transformation applied, copied when the operator is built.
/// The plane: the one through origin O, O + U and O + V (U and V its two directions, computed in
///   double precision); 2D coordinates are the plane parameters (u, v) of a point, p = O + u U +
///   v V (U and V need not be orthonormal). A plane whose three points are collinear is refused.
/// Method: the side of every vertex is an exact orientation against the plane's three points; a
///   vertex on the plane counts on the side the normal U x V points to. So every triangle with
///   vertices on both sides gives one segment, from edge to edge; an edge with one end behind the
///   plane and the other in front crosses at the rounded point where the signed distances say
///   (the front end itself when it lies on the plane, so that an edge of the body lying in the
///   plane is one segment, taken from the triangle behind it). Segments chain through the edges
///   and on-plane vertices they share. (CGAL's mesh slicer finds the same polylines but does not
///   tell which triangle a segment comes from, which the bar layer needs.)
/// Output polygon: the chains that close are loops (consecutive repeats of a 2D point dropped;
///   a loop left with fewer than 3 points is dropped), nested by exact point-in-loop tests: a loop
///   inside an even number of others is the outer loop of a face, counter-clockwise; one inside an
///   odd number is a hole (clockwise) of the face of the innermost loop around it. Chains that
///   end at the border of a skin are wires, in chain order. Orientation label 1. Faces come in
///   the order of their outer loops' first segments (ascending body triangle), holes likewise.
/// Layers: the vertex layer holds, for every polygon vertex, its 3D point (rounded); the bar
///   layer, for every bar, the body face index and triangle id of the segment. Neither layer is
///   registered with the polygon (snapshots: the caller may delete them at once).
/// Results of Run: S_OK with a polygon holding at least one loop or wire; S_FALSE when the plane
///   meets no triangle (outputs null); E_INVALIDARG for a refused plane or a body with a non-finite
///   coordinate (one error line); E_FAIL when a point of the section lies on more than two
///   segments (a non-manifold edge or vertex on the plane), or bars that rounding made cross (one
///   error line; outputs null).
/// Options: the exact arithmetic's mode and the configuration are kept for the callers; every
///   decision is an exact predicate on doubles whatever the mode.
/// Failure seam: "VELPolyBodyPlanarSectionOper::Run" (E_FAIL with its error line).
/// Thread-safety: one operator, one thread; operators on one const body may run at once.
/// Cost: O(n) for n triangles, plus O(L^2 m) for nesting L loops of m points, plus the bar
///   crossing check (a sweep in x).
#include <memory>
#include <unordered_map>
#include <vector>

#include "body/VELPolyBody.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathPlane.h"
#include "math/VELMathTransformation.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "meshops/VELPolyPolygonVertex3DPositionLayerImpl.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELSoftwareConfiguration.h"

/// A bar layer of a 2D polygon: the body triangle a bar was cut from. As an observer (when the
/// caller registers it), a removed bar loses its entry.
class VELPolyPolygonBarSurfaceLayer : public VELPolyPolygonObserver2D {
public:
  struct Origin {
    int m_Face = -1;      ///< index of the body face
    int m_Triangle = 0;   ///< triangle id in that face's mesh
  };
  /// Sets (or replaces) the bar's origin; E_POINTER for a null bar.
  HRESULT SetOrigin(const VELPolyBar2D* iBar, const Origin& iOrigin);
  /// S_OK with the bar's origin; S_FALSE when it has none; E_POINTER for a null bar.
  HRESULT GetOrigin(const VELPolyBar2D* iBar, Origin& oOrigin) const;
  int GetNbOrigins() const { return static_cast<int>(m_Origins.size()); }

  HRESULT PrepareToRemoveBar(VELPolyBar2D* iBar) override;

private:
  std::unordered_map<Poly::Index, Origin> m_Origins;
};

class VELPolyBodyPlanarSectionOper {
public:
  /// Copies the body's triangles (transformed when a transformation is given). The arithmetic
  /// (null: double mode) is copied; the configuration is kept with a reference.
  explicit VELPolyBodyPlanarSectionOper(const VELPolyBody& iBody, const VELPolyExactArithmetic* iArithmetic = nullptr,
                                        const VELMathTransformation* iTransformation = nullptr,
                                        VELSoftwareConfiguration* iConfiguration = nullptr);

  HRESULT Run(const VELMathPlane& iPlane, std::unique_ptr<VELPolyPolygon2D>& oPolygon,
              std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl>& oPositions,
              std::unique_ptr<VELPolyPolygonBarSurfaceLayer>& oBars);

private:
  vel::meshops::TriangleSoup m_Soup;
  HRESULT m_SoupResult = S_OK;
  VELPolyExactArithmetic m_Arithmetic;
  rpl::SharedPtr<VELSoftwareConfiguration> m_Configuration;
};
