#pragma once
/// In-place triangulation of the faces of a VELPolyPolygon2D, and the regulariser that flips
/// its inner bars on the caller's request.
///
/// VELPolyTriangulateOper2D::Run(polygon, faces) replaces each face that is not a hole face (all
/// of them, or those of the list when one is given) by triangular faces covering the same region:
/// - the region of a face is read even-odd from all its loops (outer and inner);
/// - no vertex is added or moved: the triangles' corners are the face's loop vertices, and every
///   bar of its loops is an edge of a triangle (a bar through a vertex of another loop of the face
///   is an error, since splitting it would need the vertex in two places); two loop vertices at
///   one position count as one, and the triangles use the first met along the face's loops;
/// - every triangle runs counter-clockwise, whatever the orientation label of the polygon;
/// - each new face has the layer of the face it replaces and is not a hole; hole faces, wires
///   and faces not listed are left as they are; a face covering no area is removed;
/// - the triangulation is the constrained Delaunay triangulation of the face (exact predicates),
///   then, when a regulariser is set, its flips (VELPolyRegularizeOper2D below).
/// Edits go through the polygon's editing operations, so its observers hear them: per face,
/// RemoveFace (PrepareToRemoveFace, PrepareToRemoveLoop), then per triangle AddFace (bars reused
/// where the loops had them, ReactToAddBar for the new inner bars, ReactToAddLoop,
/// ReactToAddFace, ReactToFaceAddLoop). Faces are done in the polygon's face order; the new faces
/// come after the existing ones, a face's triangles in a fixed order (deterministic).
///
/// Results: S_OK; E_INVALIDARG for a listed face that is null or of another polygon; E_FAIL when
/// a face cannot be triangulated without a new vertex (crossing bars, a bar through a vertex),
/// when the computation threw (the flip function's exceptions included), or when the failure seam
/// "VELPolyTriangulateOper2D::Run" is armed; E_OUTOFMEMORY, or E_FAIL for an exception of an
/// observer of the polygon (the polygon may then be partly triangulated). Every face is triangulated before
/// the polygon is changed: on any other failure the polygon is as it was, with one error line, and GetError tells the engine's reason (0 none,
/// 3 crossing bars, 5 internal; vel::triangulate2d::TriangulationResult).
///
/// Thread-safety: one operator per thread, one polygon edited by one thread at a time; the
/// arithmetic object is copied. Cost: O(n log n) per face of n vertices, plus the flips.
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELSoftwareConfiguration.h"

/// The regulariser: after the Delaunay triangulation of a face, each inner bar is offered to the
/// external flip-bar function; the answer 1 flips the bar (into the other diagonal of its two
/// triangles, when they form a strictly convex quadrilateral; otherwise nothing changes), -1 keeps
/// it, 0 gives no opinion. Bars are offered in a fixed order and, after a flip, the new bar and
/// the four bars around it are offered again, until no answer flips; a bar that flips would make
/// more than 8 times is not made again, so a function that keeps flipping cannot loop forever.
/// Bars of the face's loops are never offered.
class VELPolyRegularizeOper2D {
public:
  /// The bar iV1-iV2 is shared by the counter-clockwise triangles (iV1, iV2, iV3) and
  /// (iV2, iV1, iV4): iV3 on the left of iV1 -> iV2, iV4 on its right. iContext is the pointer
  /// given with the function. Answers 1 (flip), -1 (keep) or 0 (no opinion); any other value
  /// counts as its sign.
  using ExternalFlipBarFunction = int (*)(void* iContext, const VELPolyVertex2D* iV1, const VELPolyVertex2D* iV2,
                                          const VELPolyVertex2D* iV3, const VELPolyVertex2D* iV4);

  explicit VELPolyRegularizeOper2D(const VELPolyExactArithmetic& iArithmetic) : m_Arithmetic(iArithmetic) {}

  /// Installs the function (null: none) and its context (not owned).
  void SetExternalFlipBarFunction(ExternalFlipBarFunction iFunction, void* iContext) {
    m_Function = iFunction;
    m_Context = iContext;
  }
  ExternalFlipBarFunction GetExternalFlipBarFunction() const { return m_Function; }
  void* GetExternalFlipBarContext() const { return m_Context; }

  /// The regulariser's option (off after construction): when on, a bar on which the function has
  /// no opinion (or every bar, without a function) is flipped when it is not locally Delaunay, so
  /// that only the function's own flips leave the Delaunay triangulation.
  void SetDelaunayOnNoOpinion(bool iIsOn) { m_IsDelaunayOnNoOpinion = iIsOn; }
  bool IsDelaunayOnNoOpinion() const { return m_IsDelaunayOnNoOpinion; }

  const VELPolyExactArithmetic& GetArithmetic() const { return m_Arithmetic; }

private:
  VELPolyExactArithmetic m_Arithmetic;
  ExternalFlipBarFunction m_Function = nullptr;
  void* m_Context = nullptr;
  bool m_IsDelaunayOnNoOpinion = false;
};

class VELPolyTriangulateOper2D {
public:
  /// The predicates are exact whatever the arithmetic's mode; positions are never snapped.
  /// iConfiguration may be null; it changes nothing in the result.
  explicit VELPolyTriangulateOper2D(const VELPolyExactArithmetic& iArithmetic,
                                    VELSoftwareConfiguration* iConfiguration = nullptr)
      : m_Arithmetic(iArithmetic), m_Configuration(iConfiguration) {}
  VELPolyTriangulateOper2D(const VELPolyTriangulateOper2D&) = delete;
  VELPolyTriangulateOper2D& operator=(const VELPolyTriangulateOper2D&) = delete;

  /// The regulariser of the next runs (not owned; null: none).
  void SetRegularizeOperator(VELPolyRegularizeOper2D* iRegularizer) { m_Regularizer = iRegularizer; }
  VELPolyRegularizeOper2D* GetRegularizeOperator() const { return m_Regularizer; }

  /// Triangulates in place the faces that are not holes, all or those of iFaces when given.
  HRESULT Run(VELPolyPolygon2D& ioPolygon, const std::vector<VELPolyFace2D*>* iFaces = nullptr);

  /// The engine's reason for the last failure (0 after a success).
  int GetError() const { return m_Error; }

private:
  VELPolyExactArithmetic m_Arithmetic;
  [[maybe_unused]] VELSoftwareConfiguration* m_Configuration;  // kept for the host's signature
  VELPolyRegularizeOper2D* m_Regularizer = nullptr;
  int m_Error = 0;
};
