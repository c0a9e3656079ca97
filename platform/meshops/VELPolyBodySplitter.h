#pragma once
/// Splits a surface body along a cutter: the body's faces are cut where the cutter crosses them,
/// and every connected piece becomes a face of the result.
///
/// Units/frame: those of the operands (mm), each placed by its transformation (none: as given).
/// Operands (AddOperand): first the body to split, then the cutter (a triangulated surface,
///   open or closed, for instance a band standing across the body). More operands are refused.
///   The cutter's faces are read as one surface: vertices at the same placed position are one
///   vertex (so faces may meet along edges); the body's faces are cut one by one, as given.
/// Method: each face's mesh of the body is corefined with the cutter (CGAL Polygon Mesh
///   Processing `split`, the cutter left unchanged: exact intersection points rounded to double
///   once) and cut along the intersection edges; the connected components of the cut mesh are
///   the pieces.
/// Tolerance (options): the result is checked before success: the pieces' total area must equal
///   the body's within options.GetTolerance() times the length of the cut edges plus a relative
///   1e-9 (rounding moves new vertices by far less). A piece-less result of a non-empty face
///   fails the check too.
/// Preconditions (Run): a body and a cutter (else eKIBNullObject), face meshes that are manifold
///   triangle meshes with finite positions and no triangle with two corners at one position
///   (else eKIBInvalidInput), a cutter (all its faces together, placed) and body faces that do
///   not intersect themselves by the rules of VELPolyBodySelfIntersector (else eKIBInvalidInput
///   naming the first pair found; the corefinement is undefined on such meshes); each refusal
///   writes one line. The body's faces are tested one by one (each is cut on its own) and only
///   when the cutter has triangles.
/// Outputs (Run, GetResult): Run returns 0 on success, non-zero on failure. GetResult gives,
///   after a successful Run, a new body (the caller's reference) holding one face per piece: the
///   pieces of the body's face 0 first, then face 1's, ...; within a face, the pieces in
///   canonical order (see Order). A cutter that misses the body gives the body's faces'
///   connected components. Null after a failure or before Run. The observer is told, for each
///   result face, which operand face it comes from; the two ints are kept for the callers and
///   change nothing.
/// Order: the result depends on the cut geometry only, not on where the geometry library's
///   cells lie in memory, nor on the thread, nor (where the cut points are representable) on how
///   the operands' triangles are listed: within a piece, each triangle starts at its smallest
///   corner by (x, y, z) (orientation kept), triangles are sorted by their corners' coordinates
///   and vertices numbered in order of first use; pieces follow in the order of their first
///   triangles.
/// Failure seam: "VELPolyBodySplitter::Run" (eKIBGeometryFailed, one error line, no result).
/// Ownership: the operands are referenced by the splitter until it dies; they are not changed.
/// Thread-safety: one splitter per thread; operands may be shared (they are only read).
/// Cost: that of the corefinement: O((n + m + k) log(n + m)) for n and m triangles and k
///   intersection edges, plus O(n + k) for the pieces, plus the self-intersection tests,
///   O((n + m) log(n + m)) for clean operands.
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "meshops/VELPolyBodyOverlayOptions.h"

class VELPolyBodySplitter {
public:
  /// Told of each result face and the operand face it comes from.
  class Observer {
  public:
    virtual ~Observer() = default;
    virtual void ReactToResultFace(int iResultFace, int iOperandFace) {}
  };

  explicit VELPolyBodySplitter(const VELPolyBodyOverlayOptions& iOptions) : m_Options(iOptions) {}
  VELPolyBodySplitter(const VELPolyBodySplitter&) = delete;
  VELPolyBodySplitter& operator=(const VELPolyBodySplitter&) = delete;

  /// Adds the body, then the cutter. iIndexOutput (may be null) receives the operand's index.
  /// E_POINTER for a null body, E_FAIL for a third operand.
  HRESULT AddOperand(VELPolyBody* iBody, const VELMathTransformation* iTransformation = nullptr,
                     int* iIndexOutput = nullptr);
  int Run();
  rpl::SharedPtr<VELPolyBody> GetResult(Observer* iObserver = nullptr, int iFlag1 = 1, int iFlag2 = 0) const;

private:
  struct Operand {
    rpl::SharedPtr<VELPolyBody> m_Body;
    bool m_HasTransformation = false;
    VELMathTransformation m_Transformation;
  };

  VELPolyBodyOverlayOptions m_Options;
  std::vector<Operand> m_Operands;
  rpl::SharedPtr<VELPolyBody> m_Result;
  std::vector<int> m_ResultSources;  ///< operand face of each result face
};
