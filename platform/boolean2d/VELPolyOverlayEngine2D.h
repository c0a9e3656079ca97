#pragma once
/// The exact 2D overlay engine behind the Boolean operator, the polygon overlay and the
/// winding-number builder. It works on plain input (points and bars) and returns plain output
/// (the planar arrangement of the bars, classified and selected), so that no CGAL header
/// reaches the callers.
///
/// Input
/// - Vertices: double positions, finite. Their index is their identity.
/// - Bars: two vertex indices, an operand (0 or 1), a fill group and a winding.
///   * Fill group >= 0: the bar bounds a face of its operand; the groups of one operand are read
///     face by face, even-odd inside a face (a point is inside a face when it crosses the bars of
///     that group an odd number of times), and a point is inside the operand when it is inside
///     at least one of its faces (overlapping faces of one operand merge).
///   * Fill group < 0: the bar bounds nothing by itself (a wire, a constraint bar).
///   * Winding: added to the winding number of the region on the bar's left (from start to
///     end) relative to its right. Bars of a face given with their loop carry 0 here: a face
///     counts 1 in the winding number of every point inside it (see `ArrangementFace2D`).
///   Bars of zero length are ignored (they bound nothing); their vertices stay as inputs.
///
/// Output (`OverlayArrangement2D`)
/// - The exact arrangement of all bars: every crossing or touching of two bars is a vertex,
///   collinear overlapping bars share one edge. Vertices carry their provenance: the input
///   vertices at that exact point (sorted, lowest first), or, for a vertex made by the
///   engine, the two input bars whose crossing made it (the two lowest bar indices through it).
/// - Every input bar's pieces: the halfedges it lies on, in order from its start to its end,
///   each directed along the bar. Pieces cover the bar exactly.
/// - Every face classified: inside operand 0, inside operand 1, winding number.
/// - The selected edges and the result faces (regions of kept faces, merged across dropped
///   edges), each as loops of halfedges with the region on their left; the outer loop runs
///   counter-clockwise, holes clockwise (exact orientation of the exact loop).
/// - Coordinates are exact until the end, then rounded to double once (input vertices keep
///   their own doubles). When a kept vertex was made by the engine, the rounded kept edges are
///   checked again exactly (VELPolySegmentContacts2D.h): rounding must neither merge two
///   vertices, nor make two kept edges cross or touch outside their shared ends, nor turn a
///   result loop over (a sliver can flip without crossing anything). When the check fails,
///   the crossings are rounded again (iterated rounding): the arrangement is built anew on the
///   bars cut at their rounded crossings (doubles, exact again), whose new crossings are
///   rounded in turn, a few rounds at most; a point rounded in one round stays put, so none
///   moves by more than a few ulps. The result then comes from the last round, with the
///   provenance of the original input (a crossing rounded in an earlier round is a made
///   vertex). When no round passes the check, `eOverlayRoundingFailed`.
///
/// Thread-safety: `BuildOverlayArrangement2D` is re-entrant and keeps no shared state; any
/// number of threads may run it on their own inputs. Large inputs run on a helper thread with
/// a large stack (the exact numbers free their expression trees recursively).
/// Cost: O((n + k) log n) for n bars with k crossings (sweep line); memory O(n + k). Where an
/// operand's bars meet only at shared vertices (checked exactly first, VELPolySegmentContacts2D.h),
/// its own arrangement is built without intersection tests, so that the usual case (simple
/// operands) costs one intersecting sweep, the overlay. Crossing vertices are rounded from two
/// input bars through them (a few exact operations on the input doubles) rather than from the
/// arrangement's exact point, whose value replays the chain of constructions that made it.
/// With `m_ResultOnly` the provenance is not built and only kept crossings are rounded: on two
/// random 1,000-vertex stars this took the engine from 5 to about 1.5 times CGAL's polygon sets
/// (bench/boolean2d); at 10,000 vertices, with about 10^5 crossings, the overlay sweep itself,
/// whose edges carry lists of input bars, stays the larger cost (2 to 2.5 times).
#include <cstdint>
#include <functional>
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::boolean2d {

/// Result codes of the engine.
enum OverlayCode : int {
  eOverlayOk = 0,
  eOverlayInvalidInput = 1,    ///< a bar names a missing vertex, or a coordinate is not finite
  eOverlayRoundingFailed = 2,  ///< rounding the new vertices to double broke the embedding in every round
  eOverlayInternalError = 3,   ///< the exact library threw (caught here)
};

struct InputBar2D {
  int m_Start = -1;
  int m_End = -1;
  int m_Operand = 0;  ///< 0 or 1
  int m_Group = -1;   ///< fill group (a face of the operand), or -1
  int m_Winding = 0;  ///< winding carried by the bar (left minus right)
};

struct OverlayInput2D {
  std::vector<VELMathPoint2D> m_Vertices;
  std::vector<InputBar2D> m_Bars;
};

/// Which faces and edges the result keeps.
enum class OverlayRule2D {
  eOverlay,       ///< faces inside either operand; every edge between kept faces kept (cells)
  eInside,        ///< faces inside both; edges between kept faces kept where operand 0's faces differ
  eUnion,         ///< inside either; only boundary edges kept
  eIntersection,  ///< inside both; only boundary edges kept
  eDifference,    ///< inside 0 and not inside 1; only boundary edges kept
  eWinding,       ///< faces whose winding number passes the predicate; edges between two kept
                  ///< faces kept where the winding number does not change across them
};

struct OverlayRequest2D {
  OverlayRule2D m_Rule = OverlayRule2D::eUnion;
  std::function<bool(int)> m_WindingPredicate;  ///< for eWinding
  /// true: all bars go in one sweep-line pass (Bentley-Ottmann). false: each operand's bars are
  /// swept into an arrangement of their own, then the two arrangements are overlaid (a sweep
  /// over the edges of both). Same arrangement either way.
  bool m_SingleSweep = true;
  /// Skip the rounding check (tests of the check itself only).
  bool m_SkipRoundingCheck = false;
  /// Only the result is read (no replay of the arrangement): the bar pieces and the crossing
  /// bars of made vertices are left empty, and made vertices that end no kept edge are left
  /// unrounded (their position reads (0, 0)). Crossings are the costly vertices to round.
  bool m_ResultOnly = false;
};

struct ArrangementVertex2D {
  VELMathPoint2D m_Position;       ///< rounded (or the input double itself)
  std::vector<int> m_InputVertices;  ///< input vertices at this point, sorted; empty if made here
  int m_CrossingBars[2] = {-1, -1};  ///< for a made vertex: two input bars through it
};

struct ArrangementHalfedge2D {
  int m_Source = -1, m_Target = -1;  ///< vertex indices
  int m_Twin = -1, m_Next = -1;      ///< halfedge indices; next along the face on the left
  int m_Face = -1;                   ///< face on the left
  int m_Edge = -1;
};

struct BarOnEdge2D {
  int m_Bar = -1;
  bool m_AlongHalfedge = true;  ///< the bar runs along the edge's first halfedge
};

struct ArrangementEdge2D {
  int m_Halfedge = -1;               ///< first halfedge; its twin is the other
  std::vector<BarOnEdge2D> m_Bars;   ///< input bars on the edge, sorted by bar index
  bool m_Kept = false;
};

struct ArrangementFace2D {
  bool m_Unbounded = false;
  bool m_Inside[2] = {false, false};
  int m_Winding = 0;  ///< sum of bar windings + number of faces of either operand around it
  std::vector<int> m_OddGroups[2];  ///< fill groups of each operand around the face (sorted)
  bool m_Kept = false;
  int m_ResultFace = -1;
};

struct ResultLoop2D {
  std::vector<int> m_Halfedges;  ///< in order, the result face on their left
  bool m_IsOuter = false;        ///< counter-clockwise
};

struct ResultFace2D {
  std::vector<int> m_Loops;  ///< outer loop first, then holes in order of discovery
  std::vector<int> m_Cells;  ///< arrangement faces merged into it
  /// True when every cell of the face lies inside the operand.
  bool m_Inside[2] = {false, false};
};

struct OverlayArrangement2D {
  std::vector<ArrangementVertex2D> m_Vertices;
  std::vector<ArrangementHalfedge2D> m_Halfedges;
  std::vector<ArrangementEdge2D> m_Edges;
  std::vector<ArrangementFace2D> m_Faces;
  std::vector<std::vector<int>> m_BarPieces;  ///< per input bar, halfedges from start to end
  std::vector<int> m_VertexOfInput;           ///< per input vertex: its arrangement vertex, or -1
  std::vector<ResultLoop2D> m_Loops;
  std::vector<ResultFace2D> m_ResultFaces;
};

/// Builds, classifies and selects. On failure the output is empty.
OverlayCode BuildOverlayArrangement2D(const OverlayInput2D& iInput, const OverlayRequest2D& iRequest,
                                      OverlayArrangement2D& oArrangement);

// Steps shared by the engine (plain C++, separately testable).

/// Fills m_Inside, m_Winding and m_OddGroups of every face by a walk from the unbounded face.
void ClassifyFaces2D(const std::vector<InputBar2D>& iBars, OverlayArrangement2D& ioArrangement);
/// Decides m_Kept of faces and edges by the rule.
void SelectByRule2D(const OverlayRequest2D& iRequest, OverlayArrangement2D& ioArrangement);
/// Walks the kept edges into loops and groups them into result faces. iIsCounterClockwise
/// tells the exact orientation of a closed loop of halfedges.
void AssembleResultFaces2D(const std::function<bool(const std::vector<int>&)>& iIsCounterClockwise,
                           OverlayArrangement2D& ioArrangement);

}  // namespace vel::boolean2d
