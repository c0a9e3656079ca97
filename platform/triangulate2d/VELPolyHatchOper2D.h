#pragma once
/// Hatching of a VELPolyPolygon2D: the pieces ("dashes") of families of parallel lines that lie
/// inside the polygon's fill.
///
/// Pattern (VELPolyHatchGenericPattern2D): a list of sub-patterns, each a family of parallel
/// lines given by AddHatchSubPattern(angle, origin, delta, dashes):
/// - angle (radians, from the x axis): the direction u = (cos a, sin a) of the lines; v =
///   (-sin a, cos a) is across them;
/// - origin: a point of line 0;
/// - delta = (shift, spacing): line k passes through origin + k (shift u + spacing v); spacing
///   > 0 is the distance between neighbouring lines (the shift moves no piece of a continuous
///   line);
/// - dashes: the on-off sequence along each line; only the empty list (continuous lines) is
///   supported: Run refuses any other with E_NOTIMPL.
///
/// Run(pattern, angle, scale): every sub-pattern turned by the angle (radians, about (0, 0): its
/// angle and origin) and scaled by the scale (> 0: its origin and delta), then intersected with
/// the fill: the faces that are not hole faces, each read even-odd (wires and isolated vertices
/// do not count). The dashes are the pieces of each line k inside a face, for every k.
///
/// Rule for a vertex on a line (and bars along a line): a line c is read as passing infinitely
/// little below itself, on the side of -v: a loop vertex on the line counts as above it. So a
/// boundary that passes through the line at a vertex crosses it once, a vertex that only touches
/// the line gives no dash, and a bar lying on the line gives a dash when the fill lies below it
/// (see vel::hatch2d in VELPolyHatchEngine2D.h). With SetIncludeBoundary(true) the dashes are
/// the pieces of the lines in the closed fill: bars lying on a line give a dash whichever side
/// the fill is on, and touching pieces are merged. Dashes of zero length never come.
///
/// Result (VELPolyHatchResult2D, read with VELPolyHatchDashIter2D): dashes sub-pattern by
/// sub-pattern, then face by face (the polygon's face order), then line by line (k increasing),
/// then along the line (increasing abscissa along u); each dash runs in the direction u, from
/// Start to End. Positions are computed in double from the frame coordinates (exact for angle 0
/// and integer multiples of a power-of-two spacing; otherwise within a few ulps of the boundary).
///
/// Ownership: VELCreatePolyHatchOper2D returns a new operator (one reference, released by the
/// caller with Release()); the operator reads the polygon at each Run (the polygon must outlive
/// it and not be edited during a Run). GetResult hands out a new reference on the last Run's
/// result (released by the caller), which stays valid after the operator is released.
///
/// Results of Run: S_OK; E_POINTER (no polygon); E_INVALIDARG (angle or scale not finite, scale
/// not > 0, a sub-pattern with a spacing not > 0 or values not finite, or more than
/// vel::hatch2d::kMaxHatchLines lines across one face); E_NOTIMPL (a non-empty dash list); E_FAIL
/// (failure seam "VELPolyHatchOper2D::Run"). After a failure GetResult gives an empty result.
///
/// Thread-safety: one operator per thread; results are immutable and may be read by any thread.
/// Cost: O(n log n + dashes) per line family for n polygon vertices.
#include <vector>

#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"
#include "math/VELMathVector2D.h"
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELSoftwareConfiguration.h"
#include "system/VELPolyRefCounted.h"

class VELPolyHatchGenericPattern2D {
public:
  struct SubPattern {
    double m_Angle = 0.0;
    VELMathPoint2D m_Origin;
    VELMathVector2D m_Delta;  ///< (shift along the lines, spacing across them)
    std::vector<double> m_Dashes;
  };

  /// Appends a family of lines (see the file comment). Values are checked by Run. Returns S_OK.
  HRESULT AddHatchSubPattern(double iAngle, const VELMathPoint2D& iOrigin, const VELMathVector2D& iDelta,
                             const std::vector<double>& iDashes);
  const std::vector<SubPattern>& GetSubPatterns() const { return m_SubPatterns; }

private:
  std::vector<SubPattern> m_SubPatterns;
};

struct VELPolyHatchDash2D {
  VELMathPoint2D m_Start;
  VELMathPoint2D m_End;
  int m_SubPattern = 0;  ///< index of the sub-pattern whose line holds the dash
  long long m_Line = 0;  ///< k
};

/// The dashes of a run: immutable, reference counted.
class VELPolyHatchResult2D : public VELPolyRefCounted {
public:
  explicit VELPolyHatchResult2D(std::vector<VELPolyHatchDash2D> iDashes) : m_Dashes(std::move(iDashes)) {}
  int GetNbDashes() const { return static_cast<int>(m_Dashes.size()); }
  const std::vector<VELPolyHatchDash2D>& GetDashes() const { return m_Dashes; }

private:
  std::vector<VELPolyHatchDash2D> m_Dashes;
};

/// Walks the dashes of a result in order: Current (null at the end), Next, Reset, as the
/// polygon's iterators. The result must outlive the iterator.
class VELPolyHatchDashIter2D {
public:
  explicit VELPolyHatchDashIter2D(const VELPolyHatchResult2D* iResult) : m_Result(iResult) {}
  const VELPolyHatchDash2D* Reset() { m_Position = 0; return Current(); }
  const VELPolyHatchDash2D* Current() const {
    return m_Result && m_Position < m_Result->GetDashes().size() ? &m_Result->GetDashes()[m_Position] : nullptr;
  }
  const VELPolyHatchDash2D* Next() {
    if (Current()) ++m_Position;
    return Current();
  }

private:
  const VELPolyHatchResult2D* m_Result;
  std::size_t m_Position = 0;
};

class VELIPolyHatchOper2D : public VELPolyRefCounted {
public:
  /// Dashes of the pattern turned by iAngle (radians) and scaled by iScale (> 0).
  virtual HRESULT Run(const VELPolyHatchGenericPattern2D& iPattern, double iAngle, double iScale) = 0;
  /// Off after creation: dashes of the open fill; on: of the closed fill (file comment).
  virtual void SetIncludeBoundary(bool iIsIncluded) = 0;
  virtual bool IsBoundaryIncluded() const = 0;
  /// A new reference on the last Run's result (an empty result before any Run or after a failure).
  virtual VELPolyHatchResult2D* GetResult() const = 0;

protected:
  ~VELIPolyHatchOper2D() override = default;
};

/// A new hatch operator on iPolygon (may be null: Run then fails with E_POINTER). iTolerance
/// (null: the default), iConfiguration and iBox (may be null) are kept for the host's
/// signature and change nothing in the result: lines are always found over the polygon's own
/// extent.
VELIPolyHatchOper2D* VELCreatePolyHatchOper2D(const VELPolyPolygon2D* iPolygon, const VELTolerance* iTolerance,
                                             VELSoftwareConfiguration* iConfiguration, const VELMathBox2D* iBox);
