#pragma once
/// The combine of two oriented surfaces: `VELPolyBodyCombine` trims each operand along its
/// intersection curves with the other and keeps the pieces that lie on a chosen side of the other,
/// so that open surfaces (walls, caps, cutting sheets) can close or cut a solid.
///
/// Use: `AddOperand` twice (the first added is A, the second B), `Run`, then
/// `GetResult(observer, sides)` once or more.
///
/// Operands. Each operand is read as one point set (its triangles, all faces together; vertices
/// at exactly the same coordinates are one vertex) with its transformation applied. It may be
/// open or closed, but must be empty or an oriented manifold surface (every edge held by one or
/// two triangles, two running through it in opposite directions; no bow-tie vertex) free of
/// self-intersection. `Run` checks both, so a bad operand is a code and one error line naming it:
/// VELPolyBodyBoolean::eOperandNotManifold, VELPolyBodyBoolean::eOperandSelfIntersecting,
/// E_INVALIDARG (a non-finite coordinate, fewer or more than two operands).
///
/// Sides of a surface. A point lies in front of an operand (on the side its normals point to),
/// behind it, or on it. For a closed operand, behind is inside when its normals point out and
/// outside when they point in. For an open operand, the side is the side of its nearest triangle
/// (where the nearest point is an edge or a vertex that several triangles share and they disagree:
/// across an edge, in front when in front of either triangle of a convex edge or of both triangles
/// of a concave one; at a vertex, the side of the angle-weighted normal of its triangles).
///
/// Borders on the other operand. A border edge whose two ends lie within the model tolerance t
///   (the options' NV tolerance) of the other operand, such as a wall ending on a surface with its
///   end points rounded a hair above or below it, is first carried across it by a strip of width
///   10 t in its triangle's plane; the strip lies in front of the surface and is never kept, and
///   the wall is cut along one closed curve. After the cut, result points closer than t / 10^6 are
///   one and the triangles that collapse are dropped; a triangle left with a corner that close to
///   its opposite edge (cut points rounded next to a border's line) is flipped with the triangle
///   across that edge.
/// The combine. The operands are corefined (each gets the other's intersection curves as edges),
/// each is cut along those curves into patches, every patch is classified by the side of the
/// other operand on which a point inside its largest triangle lies, and the kept patches are
/// stitched along the shared curves:
///   eSidesInner (4): the pieces of A behind B and the pieces of B behind A, as they are. For two
///     outward solids it is their intersection. Its uses: wall strips and the two surfaces they
///     end on, the lower one turned to face down, close into the solid between them (a thick tube,
///     skins and caps); a solid cut by a sheet facing away from the part to keep.
///   eSidesFirstFront (2): the pieces of A in front of B, and the pieces of B behind A turned
///     over. For two outward solids it is A minus B. Its uses: a solid relimited by two surfaces
///     that face into the region to keep (a part's underside facing down, a plate facing up); a
///     solid cut by a sheet facing the part to keep.
///   Pieces lying on the other operand (coplanar overlap): B's are never kept; A's are kept when
///   their normals agree with B's there for eSidesInner, and when they disagree for
///   eSidesFirstFront.
///
/// Results. `Run`: S_OK when both operands passed. `GetResult`: a new solid body of one face (the
///   result mesh: closed, free of self-intersection, normals pointing out), an empty solid body
///   (no face) when nothing is kept (an empty operand: eSidesInner keeps nothing, eSidesFirstFront
///   keeps A whole), or null on failure only, with one error line: `Run` not called or failed, a
///   sides value other than 2 or 4, the geometry library failing, or kept pieces that do not close
///   into a solid (the operands do not enclose a region between them, or a sheet ends inside the
///   other operand).
/// Order: operands are read, and the result written, in canonical order (vertices by ascending
///   (x, y, z), triangles sorted): the result depends on the operands' geometry only.
/// Exactness: the predicates are exact and intersection points are rounded to doubles; when the
///   result fails its check, the combine is done again with exact constructions and rounded once.
/// Options: the model tolerance (see the borders); the rest is kept for the callers.
/// Failure seam: "VELPolyBodyCombine::Run" (E_FAIL with its error line; `GetResult` then gives
///   null).
/// Ownership: operands are copied by `AddOperand`; the observer is borrowed for the call of
///   `GetResult` and told of the result (`ReactToResult(body, sides)`). Thread-safety: one
///   operator, one thread; distinct operators may run at once, also on the same const bodies.
/// Cost: O((n + k) log n) for n triangles and k intersecting pairs, plus one nearest-triangle
///   query per patch.
#include <memory>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "meshops/VELPolyBodyOverlayOptions.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyCombine {
public:
  enum Sides : int { eSidesFirstFront = 2, eSidesInner = 4 };

  /// The options are copied (null: default options).
  explicit VELPolyBodyCombine(const VELPolyBodyOverlayOptions* iOptions = nullptr);
  ~VELPolyBodyCombine();
  VELPolyBodyCombine(const VELPolyBodyCombine&) = delete;
  VELPolyBodyCombine& operator=(const VELPolyBodyCombine&) = delete;

  const VELPolyBodyOverlayOptions& GetOptions() const { return m_Options; }

  /// Adds an operand (its triangles are copied now, transformed when a transformation is given).
  /// iIndex is the caller's tag (kept; the order of addition decides A and B). S_OK; E_INVALIDARG
  /// for a non-finite coordinate (one error line; `Run` then fails too).
  HRESULT AddOperand(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr,
                     int iIndex = 0);

  HRESULT Run();
  rpl::SharedPtr<VELPolyBody> GetResult(VELPolyBodyNaryObserver* iObserver, int iSides);

  struct Operand;

private:
  VELPolyBodyOverlayOptions m_Options;
  std::vector<std::unique_ptr<Operand>> m_Operands;
  bool m_BadOperand = false;
  bool m_Ready = false;
};
