#pragma once
/// The operand and result services the body Booleans and the combine share (internal to the
/// platform): an operand's triangle soup with its transformation applied, the checks of a soup
/// as a surface or a solid, and a soup made into a body.
///
/// Rules. A sound surface is an oriented manifold (every edge held by one or two triangles, two
///   running through it in opposite directions, no bow-tie vertex) free of self-intersection by
///   VELPolyBodySelfIntersector's rules. A solid is a sound surface without border whose normals
///   point out. Checks are exact (CGAL's filtered predicates on the soup's doubles).
/// Thread-safety: free functions without state; inputs are read only. Exceptions of the geometry
///   library are not caught here: the calling operator catches them at its boundary.
#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "system/VELKIBErrorTypes.h"

namespace vel::meshops {

enum class SoupCheck { eSound, eNotManifold, eOpen, eSelfIntersecting, eInsideOut, eGeometryFailed };

/// The soup of a body (BuildTriangleSoup) with the transformation applied when one is given.
/// S_OK; E_INVALIDARG when a coordinate is not finite, before or after the transformation.
HRESULT BuildOperandSoup(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                         TriangleSoup& oSoup);

/// Whether a non-empty soup is a sound surface; oHasBorder tells whether it has a border edge
/// (false unless the soup is a manifold). eSound, eNotManifold, eSelfIntersecting or
/// eGeometryFailed.
SoupCheck CheckSurfaceSoup(const TriangleSoup& iSoup, bool& oHasBorder);

/// Whether a non-empty soup is a solid: eSound, or the first rule it breaks (eNotManifold,
/// eOpen, eSelfIntersecting, eInsideOut; eGeometryFailed when a test could not be made).
SoupCheck CheckSolidSoup(const TriangleSoup& iSoup);

/// Puts a soup in canonical order, so that the same triangles give the same soup whatever order
/// they came in: vertices at exactly the same coordinates become one, vertices are numbered in
/// ascending (x, y, z), vertices of no triangle are dropped, each triangle starts at its smallest
/// vertex (its orientation kept), and triangles are sorted. The face and id lists are cleared.
void CanonicalizeSoup(TriangleSoup& ioSoup);

/// The operand soup of a Boolean or a combine: BuildOperandSoup, then in canonical order, so that
/// the operation's result depends on the geometry only, not on how the caller listed its
/// triangles. On failure, one error line naming iOperator and the operand's 1-based iPosition.
HRESULT BuildCanonicalOperandSoup(const char* iOperator, std::size_t iPosition, const VELPolyBody& iBody,
                                  const VELMathTransformation* iTransformation, TriangleSoup& oSoup);

/// Whether an operation has its two operands, both valid; otherwise one error line naming
/// iOperator and E_INVALIDARG.
HRESULT CheckTwoValidOperands(const char* iOperator, std::size_t iCount, bool iOneInvalid);

/// Whether a non-empty soup that a Boolean or combine made is a solid (CheckSolidSoup's rules),
/// with the self-intersection test narrowed to what the operation can have changed: the
/// triangles with a vertex in iTouched (a vertex on an intersection curve or made by the
/// operation) and every triangle whose box meets one of theirs. Two triangles without such a
/// vertex are unchanged triangles of the operands: two of one operand did not meet (it was
/// checked), and two of different operands that met would have been cut at their intersection,
/// so neither check can miss a pair. iTouched is indexed by soup vertex.
SoupCheck CheckResultSoup(const TriangleSoup& iSoup, const std::vector<bool>& iTouched);

/// The volume groups of a solid soup (see CheckSolidSoup): its shells (triangles joined through
/// shared edges), each shell whose normals point out with the shells whose normals point in
/// (cavities) that it holds directly, one group per outward shell, in order of its first triangle;
/// within a group, the outward shell's triangles first, then each cavity's in order of its first
/// triangle. Containment is decided exactly.
std::vector<TriangleSoup> SplitIntoVolumeGroups(const TriangleSoup& iSoup);

/// A new body with one face and one volume per group (NewNative(true), typed solid).
rpl::SharedPtr<VELPolyBody> BodyOfVolumeGroups(const std::vector<TriangleSoup>& iGroups);

/// A new body holding the soup as one face (no face for an empty soup), typed solid when asked.
/// Null when the mesh cannot be built.
rpl::SharedPtr<VELPolyBody> BodyOfSoup(const TriangleSoup& iSoup, bool iSolid);

}  // namespace vel::meshops
