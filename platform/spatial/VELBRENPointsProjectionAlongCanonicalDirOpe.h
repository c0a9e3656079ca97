#pragma once
/// The points projector along a canonical direction: for a 2D point, every place where the line
/// through it along the direction meets a triangle mesh, as (height, triangle id) hits sorted by
/// height.
///
/// Units/frame: those of the mesh. Direction d (0 x, 1 y, 2 z) is the projection axis; a 3D
///   point p is seen as the 2D point (p[(d + 1) % 3], p[(d + 2) % 3]) at height p[d], so that for
///   d = 2 the 2D point is (x, y) and the height is z.
/// Mesh overlap (factory): 1, the mesh may cover a 2D point several times (sheets above one
///   another): every sheet gives its hit; 0, the mesh is a height field: only the lowest hit is
///   reported. Other values are refused.
/// Hits (Project): a triangle is met when the 2D point lies in its closed projection, or within
///   the tolerance iTolerance (a distance in the 2D plane, in mm, >= 0) of it; both decisions are
///   exact (filtered predicates: orientations, and the squared distance to an edge against the
///   squared tolerance, itself rounded to double). Triangles whose projection has no area (vertical to the direction) are
///   never met: the line runs along them. A hit's height is the triangle's height at the point
///   (at the nearest point of the triangle when the point is only within the tolerance of it);
///   its element is the triangle's id.
///   One hit per sheet (iOnePerSheet true): two met triangles that share a corner position
///   (equal 3D positions, so welded and unwelded meshes behave alike) give one hit when the
///   2D point lies within the tolerance of that shared corner or of a shared edge: the line then
///   crosses the sheet where the two triangles meet. So a line through an edge or a vertex of
///   one connected sheet gives one hit, a fold crossed away from its crease gives two, and two
///   separate plates give two. The hit kept for a group is that of its triangle that contains the
///   point, else the one of lowest id. With iOnePerSheet false, every met triangle gives a hit.
///   Limit: triangles that meet without sharing corners (a T-junction of a non-conforming mesh)
///   are not known to be one sheet, so a line through such a junction gives two hits.
///   Hits are sorted by ascending height, ties by ascending element.
/// Preconditions (factory): a mesh (else null, one error line), d in 0..2 and overlap 0 or 1
///   (else null, one error line), finite vertex positions (else null, one error line). An empty
///   mesh gives a projector that meets nothing.
/// Outputs (Project): true with oHits replaced by the hits (possibly none); false, with oHits
///   emptied, when the point or the tolerance is not finite or the tolerance is negative (no log
///   line: the callers treat a failed projection as "no hit").
/// Ownership: the projector copies what it needs from the mesh at creation (the mesh may change
///   or die afterwards); the caller owns the projector.
/// Thread-safety: immutable after creation; Project may run on any number of threads at once.
/// Cost: creation O(T + covered cells) for T triangles (a 2D bucket grid of about T cells over
///   the triangles' 2D boxes, triangles listed in every cell their box covers); a query looks at
///   the cells within the tolerance of the point, then O(k^2) for k raw hits; memory O(T + cells).
#include <memory>
#include <vector>

#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELIPolySurface.h"

/// One hit of a projection: the height along the direction and the id of the triangle met.
struct VELBRENProjectionHit {
  double m_Height = 0.0;
  int m_Element = 0;
  bool operator==(const VELBRENProjectionHit&) const = default;
};

class VELBRENPointsProjectionAlongCanonicalDirOpe {
public:
  virtual ~VELBRENPointsProjectionAlongCanonicalDirOpe() = default;
  /// The hits of the line through iPoint (see the file comment).
  virtual bool Project(const VELMathPoint2D& iPoint, std::vector<VELBRENProjectionHit>& oHits, double iTolerance,
                       bool iOnePerSheet) const = 0;
  /// The projection axis (0, 1 or 2) and the overlap mode given to the factory.
  virtual int GetDirection() const = 0;
  virtual int GetMeshOverlap() const = 0;
};

/// A new projector of the mesh's live triangles along the axis iDirection (see the file comment),
/// owned by the caller; null on refused input.
std::unique_ptr<VELBRENPointsProjectionAlongCanonicalDirOpe> VELBRENCreatePointsProjectionAlongCanonicalDirOpe(
    const VELIPolySurface* iMesh, int iDirection, int iMeshOverlap);
