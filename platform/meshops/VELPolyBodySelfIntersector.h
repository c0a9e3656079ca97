#pragma once
/// Whether a body intersects itself: `Check` tests every pair of triangles of all its faces.
///
/// Rules (the body is read as one point set: vertices at exactly the same coordinates are one
/// vertex, within a face and across faces):
/// - two triangles that share no vertex intersect when they have any point in common (touching
///   counts: a vertex on the other triangle, two edges crossing, coplanar overlap);
/// - two triangles that share one vertex intersect when they have another point in common;
/// - two triangles that share an edge intersect when they are coplanar and lie on the same side
///   of that edge (they fold onto each other);
/// - two triangles with the same three vertices (a duplicate) do not count here: they share all
///   they have, and the geometric checker reports them as duplicates;
/// - a degenerate triangle (collinear corners, exact test) is tested, as the segment or point it
///   spans, against the triangles it shares no vertex with, and never against its neighbours.
/// Every decision is an exact predicate (CGAL's filtered Epick predicates on the input doubles);
/// no point is constructed. Candidates are the pairs of overlapping triangle boxes, found by
/// CGAL's box intersection (a segment tree) in bands of the boxes sorted along x.
/// Units/frame: none (exact). Tolerances: the constructor's model tolerance is kept for the
/// callers' signature; it neither widens nor narrows a decision.
/// Options: `SetStopAtFirstIntersection(true)` stops at the first intersecting pair found (the
/// status stays the same; which pair is listed may then vary between runs). Default false.
/// Results of `Check`: eNoSelfIntersection (0), eSelfIntersection (1), E_INVALIDARG (a
/// non-finite coordinate), E_FAIL (the geometry library failed; one error line).
/// Outputs: `GetIntersectingPairs` after a `Check` that returned 0 or 1: every intersecting
/// pair (without the stop option), sorted, each as (face index, triangle id) twice, the
/// smaller soup position first; empty after a failure.
/// Failure seam: "VELPolyBodySelfIntersector::Check" (E_FAIL with its error line).
/// Ownership: the body is read, never kept. Thread-safety: `Check` reads the body only, so any
/// number of intersectors may check one const body at once; one intersector, one thread. The
/// pair tests of one check run in parallel (oneTBB) and give the same pairs whatever the thread
/// count.
/// Cost: O(n log n + k) for n triangles and k pairs of overlapping boxes; about 200 bytes per
/// triangle (the soup, CGAL triangles, the sorted boxes and each band's copies). Measured
/// (bench/meshops, clean spheres): at one thread 2 to 2.5 times CGAL's does_self_intersect, on
/// 15 threads 0.55 to 0.7 times it at 10^5 and 10^6 triangles; it lists every pair where CGAL
/// stops at the first. Long thin triangles at an angle to the axes (the walls of grooved layers)
/// make k large: 264k such triangles gave 111 million box pairs, 10 to 15 s on 15 threads through
/// a tree of boxes, about 2 s here.
#include <array>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELTolerance.h"
#include "system/VELKIBErrorTypes.h"

namespace vel::meshops {
struct TriangleSoup;
}

class VELPolyBodySelfIntersector {
public:
  enum Status : int { eNoSelfIntersection = 0, eSelfIntersection = 1 };

  /// A triangle of the checked body: its face index and its triangle id in that face's mesh.
  struct TriangleRef {
    int m_Face = 0;
    int m_Triangle = 0;
    bool operator==(const TriangleRef&) const = default;
  };
  using IntersectingPair = std::array<TriangleRef, 2>;

  explicit VELPolyBodySelfIntersector(const VELTolerance& iTolerance = VELGetDefaultTolerance())
      : m_Tolerance(&iTolerance) {}

  void SetStopAtFirstIntersection(bool iStop) { m_StopAtFirst = iStop; }

  HRESULT Check(const VELPolyBody& iBody);
  const std::vector<IntersectingPair>& GetIntersectingPairs() const { return m_Pairs; }

  /// The pairs of soup triangles that intersect by the rules above, as sorted index pairs
  /// (smaller first); the work of `Check` on an already built soup. S_OK or E_FAIL (exception of
  /// the geometry library, no line written). Thread-safe on a const soup.
  static HRESULT FindIntersectingPairs(const vel::meshops::TriangleSoup& iSoup, bool iStopAtFirst,
                                       std::vector<std::array<int, 2>>& oPairs);

private:
  const VELTolerance* m_Tolerance;
  bool m_StopAtFirst = false;
  std::vector<IntersectingPair> m_Pairs;
};
