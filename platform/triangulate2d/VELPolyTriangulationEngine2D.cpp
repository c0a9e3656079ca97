// Constrained Delaunay triangulation (CGAL, exact predicates, inexact constructions: no point is
// constructed, so no construction can be inexact), followed by the regulariser's bar flips on
// our own small adjacency structure, with CGAL's exact orientation and in-circle predicates.
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <list>
#include <map>
#include <utility>

namespace vel::triangulate2d {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<int, Kernel>;  // nesting level
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Point = Kernel::Point_2;

/// Bounds the regulariser's flips: a flip function that keeps asking for flips back and forth
/// stops after this many flips per bar.
constexpr std::size_t kMaxFlipsPerBar = 8;

/// Nesting levels: 0 outside, then +1 across every constrained edge (the standard even-odd
/// domain marking). Faces of odd level are inside.
void MarkNestingLevels(Cdt& ioCdt) {
  for (auto f = ioCdt.all_faces_begin(); f != ioCdt.all_faces_end(); ++f) f->info() = -1;
  std::list<Cdt::Edge> border;
  auto markFrom = [&](Cdt::Face_handle iStart, int iLevel) {
    if (iStart->info() != -1) return;
    std::deque<Cdt::Face_handle> queue{iStart};
    iStart->info() = iLevel;
    while (!queue.empty()) {
      const Cdt::Face_handle f = queue.front();
      queue.pop_front();
      for (int i = 0; i < 3; ++i) {
        const Cdt::Face_handle n = f->neighbor(i);
        if (n->info() != -1) continue;
        if (ioCdt.is_constrained(Cdt::Edge(f, i))) {
          border.push_back(Cdt::Edge(f, i));
        } else {
          n->info() = iLevel;
          queue.push_back(n);
        }
      }
    }
  };
  markFrom(ioCdt.infinite_face(), 0);
  while (!border.empty()) {
    const Cdt::Edge e = border.front();
    border.pop_front();
    const Cdt::Face_handle n = e.first->neighbor(e.second);
    if (n->info() == -1) markFrom(n, e.first->info() + 1);
  }
}

using BarKey = std::pair<int, int>;
BarKey MakeKey(int a, int b) { return a < b ? BarKey(a, b) : BarKey(b, a); }

/// Triangles with their bar adjacency, for the regulariser.
class FlipMesh {
public:
  FlipMesh(const std::vector<VELMathPoint2D>& iPoints, std::vector<std::array<int, 3>>& ioTriangles,
           const std::map<BarKey, bool>& iConstrained)
      : m_Points(iPoints), m_Triangles(ioTriangles), m_Constrained(iConstrained) {
    for (std::size_t t = 0; t < m_Triangles.size(); ++t) Register(t);
  }

  /// Bars inside the face, in index order.
  std::vector<BarKey> InteriorBars() const {
    std::vector<BarKey> bars;
    for (const auto& [key, faces] : m_Faces) {
      if (IsFlippable(key)) bars.push_back(key);
    }
    return bars;
  }

  void Run(const TriangulationOptions& iOptions) {
    std::deque<BarKey> queue;
    for (const BarKey& key : InteriorBars()) queue.push_back(key);
    std::map<BarKey, std::size_t> flips;
    while (!queue.empty()) {
      const BarKey key = queue.front();
      queue.pop_front();
      if (!IsFlippable(key)) continue;
      const auto [a, b, c, d] = Quad(key);
      int answer = 0;
      if (iOptions.m_Flip != nullptr && *iOptions.m_Flip) answer = (*iOptions.m_Flip)(a, b, c, d);
      bool flip = answer > 0;
      if (answer == 0 && iOptions.m_DelaunayOnNoOpinion) {
        flip = CGAL::side_of_oriented_circle(P(a), P(b), P(c), P(d)) == CGAL::ON_POSITIVE_SIDE;
      }
      if (!flip || !IsConvex(a, b, c, d)) continue;
      if (++flips[MakeKey(c, d)] > kMaxFlipsPerBar) continue;
      Flip(key, a, b, c, d);
      for (const BarKey& next : {MakeKey(c, d), MakeKey(a, c), MakeKey(c, b), MakeKey(b, d), MakeKey(d, a)}) {
        queue.push_back(next);
      }
    }
  }

private:
  Point P(int i) const { return Point(m_Points[i].x, m_Points[i].y); }

  void Register(std::size_t t) {
    const auto& tri = m_Triangles[t];
    for (int k = 0; k < 3; ++k) m_Faces[MakeKey(tri[k], tri[(k + 1) % 3])].push_back(t);
  }
  void Unregister(std::size_t t) {
    const auto& tri = m_Triangles[t];
    for (int k = 0; k < 3; ++k) {
      auto it = m_Faces.find(MakeKey(tri[k], tri[(k + 1) % 3]));
      it->second.erase(std::find(it->second.begin(), it->second.end(), t));
      if (it->second.empty()) m_Faces.erase(it);
    }
  }

  bool IsFlippable(const BarKey& iKey) const {
    const auto it = m_Faces.find(iKey);
    return it != m_Faces.end() && it->second.size() == 2 && m_Constrained.find(iKey) == m_Constrained.end();
  }

  /// (a, b, c, d) with (a, b, c) and (b, a, d) the two counter-clockwise triangles of the bar,
  /// a the lower index of the bar.
  std::array<int, 4> Quad(const BarKey& iKey) const {
    const auto& faces = m_Faces.at(iKey);
    int c = -1, d = -1;
    for (std::size_t t : faces) {
      const auto& tri = m_Triangles[t];
      for (int k = 0; k < 3; ++k) {
        if (tri[k] == iKey.first && tri[(k + 1) % 3] == iKey.second) c = tri[(k + 2) % 3];
        if (tri[k] == iKey.second && tri[(k + 1) % 3] == iKey.first) d = tri[(k + 2) % 3];
      }
    }
    return {iKey.first, iKey.second, c, d};
  }

  /// The flip of (a, b) into (c, d) keeps both triangles counter-clockwise and non-degenerate.
  bool IsConvex(int a, int b, int c, int d) const {
    return CGAL::orientation(P(c), P(d), P(b)) == CGAL::LEFT_TURN &&
           CGAL::orientation(P(d), P(c), P(a)) == CGAL::LEFT_TURN;
  }

  void Flip(const BarKey& iKey, int a, int b, int c, int d) {
    const std::vector<std::size_t> faces = m_Faces.at(iKey);
    for (std::size_t t : faces) Unregister(t);
    m_Triangles[faces[0]] = {c, d, b};
    m_Triangles[faces[1]] = {d, c, a};
    for (std::size_t t : faces) Register(t);
  }

  const std::vector<VELMathPoint2D>& m_Points;
  std::vector<std::array<int, 3>>& m_Triangles;
  const std::map<BarKey, bool>& m_Constrained;
  std::map<BarKey, std::vector<std::size_t>> m_Faces;
};

int Triangulate(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                const TriangulationOptions& iOptions, std::vector<std::array<int, 3>>& oTriangles) {
  // The distinct indices used by the loops, in index order.
  std::vector<int> used;
  for (const auto& loop : iLoops) used.insert(used.end(), loop.begin(), loop.end());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  for (int i : used) {
    if (!std::isfinite(iPoints[i].x) || !std::isfinite(iPoints[i].y)) return eTriangulationNonFinite;
  }

  std::vector<int> byPosition = used;
  std::sort(byPosition.begin(), byPosition.end(), [&](int a, int b) { return iPoints[a] < iPoints[b]; });
  for (std::size_t k = 1; k < byPosition.size(); ++k) {
    if (iPoints[byPosition[k]] == iPoints[byPosition[k - 1]]) return eTriangulationDuplicatePoint;
  }

  Cdt cdt;
  std::map<int, Cdt::Vertex_handle> handles;
  // Points go in along a Hilbert order (CGAL's spatial sort, deterministic), each located from
  // the face of the previous one: in loop order the points of a large convex loop would each
  // flip O(n) edges, O(n^2) in all.
  std::vector<Point> points;
  points.reserve(used.size());
  for (int i : used) points.emplace_back(iPoints[i].x, iPoints[i].y);
  std::vector<std::size_t> order(used.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  using SortTraits = CGAL::Spatial_sort_traits_adapter_2<Kernel, CGAL::Pointer_property_map<Point>::type>;
  CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(points)));
  Cdt::Face_handle hint;
  for (std::size_t k : order) {
    const Cdt::Vertex_handle v = cdt.insert(points[k], hint);
    v->info() = used[k] + 1;
    handles[used[k]] = v;
    hint = v->face();
  }
  std::map<BarKey, bool> constrained;
  for (const auto& loop : iLoops) {
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const int a = loop[k], b = loop[(k + 1) % loop.size()];
      if (a == b) continue;
      cdt.insert_constraint(handles[a], handles[b]);
    }
  }
  if (cdt.number_of_vertices() != used.size()) return eTriangulationCrossingBars;
  for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
    if (!cdt.is_constrained(*e)) continue;
    const int a = e->first->vertex(Cdt::cw(e->second))->info() - 1;
    const int b = e->first->vertex(Cdt::ccw(e->second))->info() - 1;
    constrained[MakeKey(a, b)] = true;
  }
  MarkNestingLevels(cdt);

  oTriangles.clear();
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    if (f->info() % 2 != 1) continue;
    oTriangles.push_back({f->vertex(0)->info() - 1, f->vertex(1)->info() - 1, f->vertex(2)->info() - 1});
  }
  if (oTriangles.empty()) return eTriangulationEmpty;
  // CGAL's face order follows its memory layout; sort for a result independent of it.
  for (auto& t : oTriangles) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  std::sort(oTriangles.begin(), oTriangles.end());

  if (iOptions.m_Flip != nullptr || iOptions.m_DelaunayOnNoOpinion) {
    FlipMesh mesh(iPoints, oTriangles, constrained);
    mesh.Run(iOptions);
  }
  return eTriangulationOk;
}

}  // namespace

int TriangulateLoops(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                     const TriangulationOptions& iOptions, std::vector<std::array<int, 3>>& oTriangles) {
  oTriangles.clear();
  try {
    const int code = Triangulate(iPoints, iLoops, iOptions, oTriangles);
    if (code != eTriangulationOk) oTriangles.clear();
    return code;
  } catch (...) {
    oTriangles.clear();
    return eTriangulationInternal;
  }
}

}  // namespace vel::triangulate2d
