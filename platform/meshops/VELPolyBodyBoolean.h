#pragma once
/// Booleans of closed solids: `VELPolyBodyBoolean` unites, intersects or subtracts two bodies.
///
/// Use: `SetOptions`, `AddOperand` twice (the first added is A, the second B), `Run`, then
/// `GetResult(observer, operation)` once or more, with the operation values of VELPolyBoolean:
/// eBooleanUnion (A or B), eBooleanIntersection (A and B), eBooleanSubtraction (A minus B).
///
/// Operands. Each operand is read as one point set (its triangles, all faces together; vertices
/// at exactly the same coordinates are one vertex) with its transformation applied. It must be
/// empty (no triangle) or bound a volume: every edge held by exactly two triangles running
/// through it in opposite directions, no triangle crossing another, normals pointing out. `Run`
/// checks this for both operands before any Boolean, so a bad operand is a code, never a crash:
///   eOperandNotManifold (an edge held by more than two triangles, or orientations that
///   disagree), eOperandOpen (a border edge), eOperandSelfIntersecting, eOperandInsideOut (a
///   closed surface whose normals point in), E_INVALIDARG (a non-finite coordinate, fewer or
///   more than two operands). Each failure writes one error line naming the operand (1 or 2).
/// Skin against a solid. When A is a body typed skin (not Poly::IsSolid) whose surface has a
///   border, A must be an oriented manifold surface free of self-intersection and B a solid by
///   the rules above; eBooleanIntersection keeps the part of A inside B, eBooleanSubtraction the
///   part outside B (pieces on B's surface count as inside), both as a skin-typed body of one face
///   (an empty skin body when nothing is kept); eBooleanUnion has no meaning there and gives null.
///   A solid-typed A with a border is an open operand (eOperandOpen), as is any open B.
/// Results. `Run`: S_OK when both operands passed. `GetResult`: a new solid body of one face (the
///   result mesh, closed, free of self-intersection, outward normals), or, with the option bit
///   eMultipleResults, a solid body with volumes (`IsWithVolumes`) holding one face and one volume
///   per volume group of the result: an outward shell with the cavities it holds directly, in
///   order of the groups' first result triangles; an empty solid body (no
///   face) when the result is empty (intersection of disjoint solids, A minus a B that holds it,
///   an empty operand where the operation leaves nothing), or null on failure only: `Run` not
///   called or failed, an unknown operation, or a Boolean that the geometry library could not
///   carry out (one error line). An empty operand is allowed: A or empty is A, A and empty is
///   empty, A minus empty is A, empty minus B is empty.
/// Order: operands are read in canonical order (vertices by ascending (x, y, z), triangles sorted)
///   and the result mesh is written in it, so that the result depends on the operands' geometry
///   only: not on how their triangles are listed, nor on where the geometry library's cells lie in
///   memory (it orders its work by address), nor on the thread running it.
/// Result check: manifold, closed and outward over the whole result; the self-intersection test
///   only around what the Boolean changed (the triangles with a vertex on an intersection curve or
///   made by the Boolean, and those whose boxes meet theirs): two unchanged triangles cannot meet,
///   since those of one operand were checked and two of different operands that met would have
///   been cut.
/// Exactness: intersection points are computed in double precision on exact predicates; when the
///   result fails its own checks (open or self-intersecting), the Boolean is done again with exact
///   constructions and rounded once; if that fails its checks too, the result is null. Where the
///   operands' intersection points are representable (boxes on a binary grid), volumes are exact.
///   Faces of the two operands lying in one plane (overlapping partly or wholly, with the same
///   or the opposite orientation) are cut exactly by the corefinement; two distinct result
///   vertices that round to one point (an intersection point within an ulp of an edge) become
///   one, the triangles collapsed between them are dropped, and the checks above then decide.
/// Options: eMultipleResults splits the result into volume groups (see Results); the model
///   tolerance and the other option bits are kept for the callers; no decision here depends on a
///   tolerance (every test is exact).
/// Failure seam: "VELPolyBodyBoolean::Run" (E_FAIL with its error line; `GetResult` then gives
///   null).
/// Ownership: operands are copied by `AddOperand` (the caller's bodies are never changed or kept);
///   the observer is borrowed for the call of `GetResult`. Thread-safety: one operator, one thread;
///   distinct operators may run at once (no shared state), also on the same const operand bodies.
/// Cost: O((n + k) log n) for n triangles and k intersecting pairs, in CGAL's corefinement.
#include <memory>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "meshops/VELPolyBodyOverlayOptions.h"
#include "system/VELKIBErrorTypes.h"

/// Operation values of the body Booleans.
namespace VELPolyBoolean {
enum Operation : int { eBooleanNone = 0, eBooleanUnion = 1, eBooleanIntersection = 2, eBooleanSubtraction = 3 };
}

/// Options of a body Boolean: the overlay options with a word of option bits. eMultipleResults
/// splits a solid result into volume groups (see the Boolean's results); the other bits are kept
/// and handed back without effect.
class VELPolyBodyBooleanOptions : public VELPolyBodyOverlayOptions {
public:
  /// Asks for the result as one face and one volume per volume group.
  static constexpr unsigned eMultipleResults = 0x100;

  void SetOptionBits(unsigned iBits) { m_Bits = iBits; }
  unsigned GetOptionBits() const { return m_Bits; }
  void SetOptionBit(unsigned iBit, bool iOn) { m_Bits = iOn ? (m_Bits | iBit) : (m_Bits & ~iBit); }
  bool HasOptionBit(unsigned iBit) const { return (m_Bits & iBit) != 0; }

private:
  unsigned m_Bits = 0;
};

/// Follows the results of a body Boolean or combine. Every notification has an empty default.
class VELPolyBodyNaryObserver {
public:
  virtual ~VELPolyBodyNaryObserver() = default;
  /// A result body has been made for the operation (called once per successful GetResult, before
  /// it returns; the body is the one returned).
  virtual void ReactToResult(VELPolyBody& /*iResult*/, int /*iOperation*/) {}
};

class VELPolyBodyBoolean {
public:
  static constexpr HRESULT eOperandNotManifold = static_cast<HRESULT>(0x80040301u);
  static constexpr HRESULT eOperandOpen = static_cast<HRESULT>(0x80040302u);
  static constexpr HRESULT eOperandSelfIntersecting = static_cast<HRESULT>(0x80040303u);
  static constexpr HRESULT eOperandInsideOut = static_cast<HRESULT>(0x80040304u);

  /// The options are copied (null: default options).
  explicit VELPolyBodyBoolean(const VELPolyBodyBooleanOptions* iOptions = nullptr);
  ~VELPolyBodyBoolean();
  VELPolyBodyBoolean(const VELPolyBodyBoolean&) = delete;
  VELPolyBodyBoolean& operator=(const VELPolyBodyBoolean&) = delete;

  void SetOptions(const VELPolyBodyBooleanOptions& iOptions) { m_Options = iOptions; }
  const VELPolyBodyBooleanOptions& GetOptions() const { return m_Options; }

  /// Adds an operand (its triangles are copied now, transformed when a transformation is given).
  /// iIndex is the caller's tag for the operand (kept; the order of addition decides A and B).
  /// S_OK; E_INVALIDARG for a non-finite coordinate (one error line; `Run` then fails too).
  HRESULT AddOperand(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr,
                     int iIndex = 0);

  HRESULT Run();
  rpl::SharedPtr<VELPolyBody> GetResult(VELPolyBodyNaryObserver* iObserver, int iOperation);

  struct Operand;

private:
  VELPolyBodyBooleanOptions m_Options;
  std::vector<std::unique_ptr<Operand>> m_Operands;
  bool m_BadOperand = false;
  bool m_SkinFirst = false;
  bool m_Ready = false;
};
