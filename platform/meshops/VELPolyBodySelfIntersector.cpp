// Self-intersection of a body: candidates from CGAL's box intersection (a segment tree over the
// triangles' boxes), every decision by CGAL's filtered exact predicates on the input coordinates.
#include "meshops/VELPolyBodySelfIntersector.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>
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
/// A triangle's box with the triangle's address as its handle and id: ids order like soup
/// positions, and no counter is shared between threads.
using Box = CGAL::Box_intersection_d::Box_with_handle_d<double, 3, const Triangle3*,
                                                        CGAL::Box_intersection_d::ID_FROM_HANDLE>;

/// Boxes per task of the pair search: at least 4096 (a few milliseconds of segment-tree work, far
/// above the scheduling cost), and large enough that there are at most 64 bands: each band
/// copies and sorts the boxes it reaches, so fewer, larger bands cost less in all (measured on
/// spheres of 10^5 and 10^6 triangles).
constexpr std::size_t kMinBoxBand = 4096, kMaxBands = 64;
/// Below eight bands the search runs on the calling thread: a few tens of milliseconds, where
/// handing bands to other threads gains little.
constexpr std::size_t kMinParallelBands = 8;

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
    std::vector<char> degenerate(n, 0);
    triangles.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
      const std::array<int, 3>& c = iSoup.m_Triangles[t];
      const VELMathPoint& p = iSoup.m_Positions[c[0]];
      const VELMathPoint& q = iSoup.m_Positions[c[1]];
      const VELMathPoint& r = iSoup.m_Positions[c[2]];
      triangles.emplace_back(Point3(p.x, p.y, p.z), Point3(q.x, q.y, q.z), Point3(r.x, r.y, r.z));
      degenerate[t] = CGAL::collinear(triangles.back()[0], triangles.back()[1], triangles.back()[2]) ? 1 : 0;
    }
    // Boxes sorted by their low x, cut into bands of equal size. A pair of overlapping boxes
    // is found by the band of the one that comes first in that order, against the boxes from
    // that band's start up to the last one whose low x is within the band's reach (the highest
    // high x of its boxes): each pair once, whatever the number of bands.
    std::vector<Box> sorted;
    sorted.reserve(n);
    for (const Triangle3& t : triangles) sorted.emplace_back(t.bbox(), &t);
    std::sort(sorted.begin(), sorted.end(), [](const Box& iA, const Box& iB) {
      return iA.min_coord(0) != iB.min_coord(0) ? iA.min_coord(0) < iB.min_coord(0) : iA.id() < iB.id();
    });
    const Triangle3* const first = triangles.data();
    const std::size_t bandSize = std::max(kMinBoxBand, (n + kMaxBands - 1) / kMaxBands);
    const std::size_t nbBands = (n + bandSize - 1) / bandSize;
    std::vector<std::vector<std::array<int, 2>>> bandPairs(nbBands);
    std::vector<char> bandFailed(nbBands, 0);
    std::atomic<bool> found{false};
    struct StopSearch {};
    // Reads the soup, the triangles and the sorted boxes (all const here); each band sorts
    // copies of its own boxes and writes only bandPairs[b] and bandFailed[b], so no two tasks
    // write one slot. `found` is only a hint to stop early with the stop option.
    const auto searchBands = [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t band = r.begin(); band != r.end(); ++band) {
        if (iStopAtFirst && found.load(std::memory_order_relaxed)) return;
        try {
          const std::size_t begin = band * bandSize, end = std::min(n, begin + bandSize);
          double reach = sorted[begin].max_coord(0);
          for (std::size_t k = begin; k < end; ++k) reach = std::max(reach, sorted[k].max_coord(0));
          std::size_t last = end;
          while (last < n && sorted[last].min_coord(0) <= reach) ++last;
          std::vector<Box> own(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                               sorted.begin() + static_cast<std::ptrdiff_t>(end));
          std::vector<Box> reached(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                   sorted.begin() + static_cast<std::ptrdiff_t>(last));
          std::vector<std::array<int, 2>>& pairs = bandPairs[band];
          // The own boxes appear on both sides: a pair of them is kept once (smaller id first).
          const auto test = [&](const Box& iOwn, const Box& iOther) {
            if (iOwn.id() == iOther.id()) return;
            const bool otherIsOwn = iOther.min_coord(0) < sorted[end - 1].min_coord(0) ||
                                    (iOther.min_coord(0) == sorted[end - 1].min_coord(0) &&
                                     iOther.id() <= sorted[end - 1].id());
            if (otherIsOwn && iOther.id() < iOwn.id()) return;
            int i = static_cast<int>(iOwn.handle() - first), j = static_cast<int>(iOther.handle() - first);
            if (i > j) std::swap(i, j);
            if (!DoTrianglesIntersect(iSoup, triangles, degenerate, i, j)) return;
            pairs.push_back({i, j});
            if (iStopAtFirst) {
              found.store(true, std::memory_order_relaxed);
              throw StopSearch{};
            }
          };
          CGAL::box_intersection_d(own.begin(), own.end(), reached.begin(), reached.end(), test,
                                   std::ptrdiff_t(10), CGAL::Box_intersection_d::CLOSED,
                                   CGAL::Box_intersection_d::BIPARTITE);
        } catch (const StopSearch&) {
        } catch (...) {
          bandFailed[band] = 1;
        }
      }
    };
    const tbb::blocked_range<std::size_t> allBands(0, nbBands, 1);
    if (nbBands >= kMinParallelBands)
      tbb::parallel_for(allBands, searchBands);
    else
      searchBands(allBands);
    for (std::size_t band = 0; band < nbBands; ++band) {
      if (bandFailed[band] && !(iStopAtFirst && found.load())) {
        oPairs.clear();
        return E_FAIL;
      }
      oPairs.insert(oPairs.end(), bandPairs[band].begin(), bandPairs[band].end());
    }
    // Sorted: the same pairs in the same order whatever the thread count.
    std::sort(oPairs.begin(), oPairs.end());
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
