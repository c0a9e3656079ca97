// Self-intersection of a body: candidates from a CGAL AABB tree of the triangles' boxes, every
// decision by CGAL's filtered exact predicates on the input coordinates.
#include "meshops/VELPolyBodySelfIntersector.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <exception>

#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Segment3 = Kernel::Segment_3;
using Triangle3 = Kernel::Triangle_3;
using TriangleIterator = std::vector<Triangle3>::const_iterator;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, TriangleIterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

/// Triangles per task of the pair search: a chunk of 2048 triangles costs a few milliseconds of
/// tree traversals, far above the scheduling cost, and 10^4 triangles still give 5 chunks.
constexpr std::size_t kTriangleChunk = 2048;

/// Collects the triangles after iFrom whose boxes overlap the query box; boxes only, no geometry.
class BoxCandidates {
public:
  BoxCandidates(TriangleIterator iBegin, std::size_t iFrom, const std::vector<CGAL::Bbox_3>& iBoxes,
                std::vector<int>& oCandidates)
      : m_Begin(iBegin), m_From(iFrom), m_Boxes(iBoxes), m_Candidates(oCandidates) {}
  bool go_further() const { return true; }
  void intersection(const CGAL::Bbox_3& iQuery, const Primitive& iPrimitive) {
    const std::size_t index = static_cast<std::size_t>(iPrimitive.id() - m_Begin);
    if (index > m_From && CGAL::do_overlap(iQuery, m_Boxes[index])) m_Candidates.push_back(static_cast<int>(index));
  }
  template <class Node>
  bool do_intersect(const CGAL::Bbox_3& iQuery, const Node& iNode) const {
    return CGAL::do_overlap(iQuery, iNode.bbox());
  }

private:
  TriangleIterator m_Begin;
  std::size_t m_From;
  const std::vector<CGAL::Bbox_3>& m_Boxes;
  std::vector<int>& m_Candidates;
};

/// A degenerate triangle as what it spans: a point (all corners equal) or the segment between
/// its two extreme corners (for collinear points, the lexicographic extremes).
struct Span {
  bool m_IsPoint = false;
  Point3 m_A, m_B;
};

Span SpanOf(const Triangle3& iTriangle) {
  Point3 low = iTriangle[0], high = iTriangle[0];
  for (int k = 1; k < 3; ++k) {
    if (CGAL::compare_xyz(iTriangle[k], low) == CGAL::SMALLER) low = iTriangle[k];
    if (CGAL::compare_xyz(iTriangle[k], high) == CGAL::LARGER) high = iTriangle[k];
  }
  return {low == high, low, high};
}

bool SpanMeetsTriangle(const Span& iSpan, const Triangle3& iTriangle) {
  return iSpan.m_IsPoint ? iTriangle.has_on(iSpan.m_A) : CGAL::do_intersect(Segment3(iSpan.m_A, iSpan.m_B), iTriangle);
}

bool SpansMeet(const Span& iA, const Span& iB) {
  if (iA.m_IsPoint && iB.m_IsPoint) return iA.m_A == iB.m_A;
  if (iA.m_IsPoint) return Segment3(iB.m_A, iB.m_B).has_on(iA.m_A);
  if (iB.m_IsPoint) return Segment3(iA.m_A, iA.m_B).has_on(iB.m_A);
  return CGAL::do_intersect(Segment3(iA.m_A, iA.m_B), Segment3(iB.m_A, iB.m_B));
}

/// Whether soup triangles i and j intersect by the header's rules.
bool DoTrianglesIntersect(const vel::meshops::TriangleSoup& iSoup, const std::vector<Triangle3>& iTriangles,
                          const std::vector<char>& iDegenerate, int i, int j) {
  const std::array<int, 3>& a = iSoup.m_Triangles[i];
  const std::array<int, 3>& b = iSoup.m_Triangles[j];
  int sharedA[3], sharedB[3], nbShared = 0;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q)
      if (a[p] == b[q]) {
        bool seen = false;
        for (int s = 0; s < nbShared; ++s) seen = seen || sharedA[s] == p || sharedB[s] == q;
        if (!seen) sharedA[nbShared] = p, sharedB[nbShared] = q, ++nbShared;
      }
  const Triangle3& ta = iTriangles[i];
  const Triangle3& tb = iTriangles[j];
  if (iDegenerate[i] || iDegenerate[j]) {
    if (nbShared > 0) return false;
    if (iDegenerate[i] && iDegenerate[j]) return SpansMeet(SpanOf(ta), SpanOf(tb));
    return iDegenerate[i] ? SpanMeetsTriangle(SpanOf(ta), tb) : SpanMeetsTriangle(SpanOf(tb), ta);
  }
  switch (nbShared) {
    case 0:
      return CGAL::do_intersect(ta, tb);
    case 1: {
      // They meet beyond the shared corner exactly when the edge opposite it in one triangle
      // meets the other triangle (the intersection is convex and holds the shared corner).
      const int p = sharedA[0], q = sharedB[0];
      const Segment3 oppositeA(ta[(p + 1) % 3], ta[(p + 2) % 3]);
      const Segment3 oppositeB(tb[(q + 1) % 3], tb[(q + 2) % 3]);
      return CGAL::do_intersect(ta, oppositeB) || CGAL::do_intersect(tb, oppositeA);
    }
    case 2: {
      // Non-coplanar triangles meet along the shared edge only; coplanar ones overlap when
      // their third corners lie on the same side of it.
      const Point3& p = ta[sharedA[0]];
      const Point3& q = ta[sharedA[1]];
      const Point3& r = ta[3 - sharedA[0] - sharedA[1]];
      const Point3& s = tb[3 - sharedB[0] - sharedB[1]];
      return CGAL::coplanar(p, q, r, s) && CGAL::coplanar_orientation(p, q, r, s) == CGAL::POSITIVE;
    }
    default:
      return false;
  }
}

}  // namespace

HRESULT VELPolyBodySelfIntersector::FindIntersectingPairs(const vel::meshops::TriangleSoup& iSoup, bool iStopAtFirst,
                                                          std::vector<std::array<int, 2>>& oPairs) {
  oPairs.clear();
  const std::size_t n = iSoup.m_Triangles.size();
  if (n < 2) return S_OK;
  try {
    std::vector<Triangle3> triangles;
    std::vector<CGAL::Bbox_3> boxes;
    std::vector<char> degenerate(n, 0);
    triangles.reserve(n);
    boxes.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
      const std::array<int, 3>& c = iSoup.m_Triangles[t];
      const VELMathPoint& p = iSoup.m_Positions[c[0]];
      const VELMathPoint& q = iSoup.m_Positions[c[1]];
      const VELMathPoint& r = iSoup.m_Positions[c[2]];
      triangles.emplace_back(Point3(p.x, p.y, p.z), Point3(q.x, q.y, q.z), Point3(r.x, r.y, r.z));
      boxes.push_back(triangles.back().bbox());
      degenerate[t] = CGAL::collinear(triangles.back()[0], triangles.back()[1], triangles.back()[2]) ? 1 : 0;
    }
    // The tree is built before the parallel section; afterwards it is only read.
    Tree tree(triangles.cbegin(), triangles.cend());
    tree.build();
    const std::size_t nbChunks = (n + kTriangleChunk - 1) / kTriangleChunk;
    std::vector<std::vector<std::array<int, 2>>> chunkPairs(nbChunks);
    std::vector<char> chunkFailed(nbChunks, 0);
    std::atomic<bool> found{false};
    // Reads the soup, the triangles, the boxes and the tree (all const here); writes only
    // chunkPairs[c] and chunkFailed[c] of its own chunks c, so no two tasks write one slot.
    // `found` is only a hint to stop early with the stop option.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nbChunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
      std::vector<int> candidates;
      for (std::size_t c = r.begin(); c != r.end(); ++c) {
        try {
          const std::size_t end = std::min(n, (c + 1) * kTriangleChunk);
          for (std::size_t i = c * kTriangleChunk; i < end; ++i) {
            if (iStopAtFirst && found.load(std::memory_order_relaxed)) return;
            candidates.clear();
            BoxCandidates traits(triangles.cbegin(), i, boxes, candidates);
            tree.traversal(boxes[i], traits);
            std::sort(candidates.begin(), candidates.end());
            for (int j : candidates) {
              if (DoTrianglesIntersect(iSoup, triangles, degenerate, static_cast<int>(i), j)) {
                chunkPairs[c].push_back({static_cast<int>(i), j});
                if (iStopAtFirst) {
                  found.store(true, std::memory_order_relaxed);
                  break;
                }
              }
            }
          }
        } catch (...) {
          chunkFailed[c] = 1;
        }
      }
    });
    // Merged in chunk order: the pairs come out sorted whatever the thread count.
    for (std::size_t c = 0; c < nbChunks; ++c) {
      if (chunkFailed[c]) {
        oPairs.clear();
        return E_FAIL;
      }
      oPairs.insert(oPairs.end(), chunkPairs[c].begin(), chunkPairs[c].end());
    }
  } catch (...) {
    oPairs.clear();
    return E_FAIL;
  }
  if (iStopAtFirst && oPairs.size() > 1) oPairs.erase(oPairs.begin() + 1, oPairs.end());
  return S_OK;
}

HRESULT VELPolyBodySelfIntersector::Check(const VELPolyBody& iBody) {
  m_Pairs.clear();
  const bool injected = vel::testing::ShouldFail("VELPolyBodySelfIntersector::Check");
  vel::meshops::TriangleSoup soup;
  HRESULT read = E_FAIL;
  try {
    read = vel::meshops::BuildTriangleSoup(iBody, soup);
  } catch (const std::exception&) {
    VEL_LOG_ERROR("VELPolyBodySelfIntersector: the body could not be read");
    return E_FAIL;
  }
  if (FAILED(read)) {
    VEL_LOG_ERROR("VELPolyBodySelfIntersector: a vertex coordinate is not finite");
    return E_INVALIDARG;
  }
  std::vector<std::array<int, 2>> pairs;
  if (injected || FAILED(FindIntersectingPairs(soup, m_StopAtFirst, pairs))) {
    VEL_LOG_ERROR("VELPolyBodySelfIntersector: the geometry library failed on " << soup.m_Triangles.size()
                                                                                << " triangles");
    return E_FAIL;
  }
  m_Pairs.reserve(pairs.size());
  for (const std::array<int, 2>& pair : pairs)
    m_Pairs.push_back({TriangleRef{soup.m_FaceOfTriangle[pair[0]], soup.m_IdOfTriangle[pair[0]]},
                       TriangleRef{soup.m_FaceOfTriangle[pair[1]], soup.m_IdOfTriangle[pair[1]]}});
  return m_Pairs.empty() ? eNoSelfIntersection : eSelfIntersection;
}
