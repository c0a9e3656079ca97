#pragma once
/// The integer fast path of the 2D Boolean: Clipper 6.4 on a power-of-two grid.
///
/// It computes the same regions as the exact engine (VELPolyOverlayEngine2D.h) for the rules
/// union, intersection and difference, on the same input, but reports no arrangement: only the
/// result faces as loops of vertices, and for each vertex the input vertex it is, when there is
/// one. The operator uses it only when nobody listens (no observer, no vertex map, no face
/// classification).
///
/// Grid: coordinates are multiplied by 2^k, k the largest integer with max|coordinate| * 2^k
/// within Clipper's fast range (2^30 - 1), and rounded to the nearest integer. The grid step is
/// then below 1 nm for coordinates up to about 1000 (mm); beyond, k is raised so that the step
/// stays below 1 nm and Clipper works in its 128-bit range, up to the largest scale whose grid
/// coordinates still fit in a double's mantissa (2^52).
///
/// Fill: as the exact engine: inside a face of an operand by even-odd of that face's bars
/// (input bars of one fill group), inside the operand when inside any of its faces.
///
/// Provenance: a result vertex on the grid point of an input vertex is that input vertex (the
/// lowest index when several round to the same point) and takes its double position exactly;
/// any other vertex is made by the crossing of bars and lies within half a grid diagonal
/// (0.71 grid steps) of the exact crossing.
///
/// Contract (`RunIntegerBoolean2D`): the result is a valid polygon with the faces of the exact
/// engine. No two bars cross or touch except at shared vertices, every vertex lying on a bar
/// splits it, loops are closed, holes lie inside their faces, and faces, holes and the loops at
/// a vertex where the region touches itself are those of the exact engine (a face touching
/// another, or itself, at a point: as in the arrangement, each loop turns at that point into
/// the next bar of the same corner of the region). Slivers thinner than the grid step may
/// vanish or merge with a neighbour, and every loop whose mean width (twice its area over its
/// perimeter) is below 3 grid steps vanishes: such a hole is filled, such a face dropped with its
/// holes (two sweeps touching along a line leave a hole one or two steps wide on the grid). Method, after Clipper's run, on the final double positions
/// (input vertices moved back onto their doubles):
/// 1. a validity sweep: every pair of result bars whose boxes overlap is tested exactly
///    (VELPolySegmentContacts2D.h; a uniform grid of boxes);
/// 2. a vertex inside another bar splits that bar (T-junctions, collinear overlaps);
/// 3. a bar that bounds the region on both sides (given once in each direction: two faces
///    sharing it) is dropped and its faces are merged;
/// 4. where a vertex has several bars, the loops are re-walked, each bar coming in followed by
///    the first bar going out clockwise; loops are grouped into faces as Clipper grouped them
///    (joined across dropped bars), holes given to the outer loop that holds them.
/// When the result cannot be mended this way (two bars cross: an input vertex moved back to
/// its double crosses a bar that Clipper put on the grid next to it; a bar given twice in one
/// direction; bars in and out not alternating around a vertex), the whole run is redone by the
/// exact engine (`m_FromExactEngine`), whose result is returned in the same form.
/// Cost: step 1 is O(n) expected for a result of n bars of comparable lengths (on the random
/// stars of bench/boolean2d about a ninth of Clipper's own instructions at 100 vertices, a
/// quarter at 1,000, a few percent of its time at 10,000); steps 2 to 4 run only when step 1
/// finds a contact or a vertex has several bars; a hole is tested against its outer loop (the hole count times the outer loop's size);
/// the fall back costs an exact run (1.5 to 2 times CGAL's polygon sets), on inputs with
/// contacts closer than the grid step only (about 2 % of the adversarial cases of the
/// differential test, none of the benchmark's).
///
/// Thread-safety: re-entrant, no shared state. Cost: Clipper's sweep, O((n + k) log n).
#include <vector>

#include "boolean2d/VELPolyOverlayEngine2D.h"

namespace vel::boolean2d {

enum FastCode : int {
  eFastOk = 0,
  eFastNotApplicable = 1,  ///< a rule Clipper does not serve, or bars that do not close into loops
  eFastInternalError = 2,  ///< Clipper failed (range error caught here)
};

struct FastVertex2D {
  VELMathPoint2D m_Position;
  int m_InputVertex = -1;  ///< the input vertex it is, or -1 for a made vertex
};

struct FastFace2D {
  /// Loops of vertex indices: the outer loop first (counter-clockwise), then holes (clockwise).
  std::vector<std::vector<int>> m_Loops;
};

struct FastResult2D {
  std::vector<FastVertex2D> m_Vertices;  ///< one per distinct grid point of the result
  std::vector<FastFace2D> m_Faces;
  double m_GridStep = 0.0;  ///< 2^-k
  bool m_FromExactEngine = false;  ///< the checked run fell back to the exact engine
};

/// Runs the Boolean of iRule (eUnion, eIntersection or eDifference) on the input and returns
/// Clipper's loops as they come (see RunIntegerBoolean2D for the checked result).
FastCode RunClipperBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult);

/// The integer backend as the Boolean operator and the region union use it: Clipper's result,
/// held to the contract of the exact engine (see the file comment).
FastCode RunIntegerBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult);

/// The exact engine's result of iRule in this form (its result loops, crossings rounded to
/// double, input vertices at their own doubles; `m_FromExactEngine` set). eFastInternalError
/// when the engine fails.
FastCode RunExactBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult);

/// The grid exponent k for a maximum absolute coordinate (see above).
int ComputeClipperGridExponent2D(double iMaxAbsCoordinate);

}  // namespace vel::boolean2d
