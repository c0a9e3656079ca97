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
#include <limits>
#include <list>
#include <map>
#include <numbers>
#include <set>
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

/// The refinement puts no point nearer to a vertex than this many times the height bound: a
/// mesh as fine as the bound is itself as thin as the bound, and its mends would spread over the
/// whole face.
constexpr double kSpacingFactor = 2.0;
/// A bar is split only when it is at least this many times the height bound long.
constexpr double kSplitFactor = 3.0;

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

// Inserts the loops' points and bars into ioCdt (its vertices' info: index + 1) and marks the
// nesting levels; oHandles gets the vertex of every index used.
int BuildConstrained(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops, Cdt& ioCdt,
                     std::map<int, Cdt::Vertex_handle>& oHandles) {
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
    const Cdt::Vertex_handle v = ioCdt.insert(points[k], hint);
    v->info() = used[k] + 1;
    oHandles[used[k]] = v;
    hint = v->face();
  }
  for (const auto& loop : iLoops) {
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const int a = loop[k], b = loop[(k + 1) % loop.size()];
      if (a == b) continue;
      ioCdt.insert_constraint(oHandles[a], oHandles[b]);
    }
  }
  if (ioCdt.number_of_vertices() != used.size()) return eTriangulationCrossingBars;
  MarkNestingLevels(ioCdt);
  return eTriangulationOk;
}

// The inside faces (odd level) as counter-clockwise index triples, each starting at its
// smallest index, sorted: CGAL's face order follows its memory layout.
int CollectInsideTriangles(const Cdt& iCdt, std::vector<std::array<int, 3>>& oTriangles) {
  oTriangles.clear();
  for (auto f = iCdt.finite_faces_begin(); f != iCdt.finite_faces_end(); ++f) {
    if (f->info() % 2 != 1) continue;
    oTriangles.push_back({f->vertex(0)->info() - 1, f->vertex(1)->info() - 1, f->vertex(2)->info() - 1});
  }
  if (oTriangles.empty()) return eTriangulationEmpty;
  for (auto& t : oTriangles) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  std::sort(oTriangles.begin(), oTriangles.end());
  return eTriangulationOk;
}

int Triangulate(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                const TriangulationOptions& iOptions, std::vector<std::array<int, 3>>& oTriangles) {
  Cdt cdt;
  std::map<int, Cdt::Vertex_handle> handles;
  if (const int code = BuildConstrained(iPoints, iLoops, cdt, handles); code != eTriangulationOk) return code;
  std::map<BarKey, bool> constrained;
  for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
    if (!cdt.is_constrained(*e)) continue;
    const int a = e->first->vertex(Cdt::cw(e->second))->info() - 1;
    const int b = e->first->vertex(Cdt::ccw(e->second))->info() - 1;
    constrained[MakeKey(a, b)] = true;
  }
  if (const int code = CollectInsideTriangles(cdt, oTriangles); code != eTriangulationOk) return code;
  if (iOptions.m_Flip != nullptr || iOptions.m_DelaunayOnNoOpinion) {
    FlipMesh mesh(iPoints, oTriangles, constrained);
    mesh.Run(iOptions);
  }
  return eTriangulationOk;
}

// The Delaunay refinement of a built triangulation: bad inside triangles (smallest height and
// smallest angle under the options' bounds) are taken worst first; each gets its circumcentre,
// or splits the bar that the circumcentre encroaches or lies beyond, or is left when that bar
// may not be split. Faces are named by their sorted vertex indices, never by handle order, so
// the sequence of insertions depends only on the input.
class Refiner {
public:
  Refiner(Cdt& ioCdt, const std::vector<VELMathPoint2D>& iPoints, const std::map<int, Cdt::Vertex_handle>& iHandles,
          const RefinementOptions& iOptions, std::size_t iMaxNewPoints)
      : m_Cdt(ioCdt), m_NbInput(iPoints.size()), m_Options(iOptions), m_MaxNewPoints(iMaxNewPoints) {
    m_Handles.resize(iPoints.size());
    for (const auto& [index, handle] : iHandles) m_Handles[static_cast<std::size_t>(index)] = handle;
    const double sine = std::sin(iOptions.m_MinAngleDegrees * std::numbers::pi / 180.0);
    m_MaxRatio = sine > 0.0 ? 1.0 / (2.0 * sine) : 0.0;
  }

  // A bar met in two loops may be split only when both allow it.
  void SetSplittable(int iA, int iB, bool iSplittable) {
    const auto [it, isNew] = m_Splittable.emplace(MakeKey(iA, iB), iSplittable);
    if (!isNew) it->second = it->second && iSplittable;
  }

  void Run(std::vector<VELMathPoint2D>& oNewPoints) {
    for (auto f = m_Cdt.finite_faces_begin(); f != m_Cdt.finite_faces_end(); ++f) Offer(f);
    while (!m_Queue.empty() && m_NewPoints.size() < m_MaxNewPoints) {
      const Entry entry = *m_Queue.begin();
      m_Queue.erase(m_Queue.begin());
      Cdt::Face_handle face;
      if (!m_Cdt.is_face(Handle(entry.m_Corners[0]), Handle(entry.m_Corners[1]), Handle(entry.m_Corners[2]), face)) continue;
      if (face->info() % 2 != 1) continue;
      switch (Refine(face)) {
        case eLeft: m_Left.insert(entry.m_Corners); break;
        case eSplit: m_Queue.insert(entry); break;  // the face, if it is still one, is taken again
        case eAdded: break;
      }
    }
    oNewPoints = m_NewPoints;
  }

private:
  enum Step { eLeft, eSplit, eAdded };

  struct Entry {
    double m_Height = 0.0;
    std::array<int, 3> m_Corners{};
    bool operator<(const Entry& iOther) const {
      return m_Height != iOther.m_Height ? m_Height < iOther.m_Height : m_Corners < iOther.m_Corners;
    }
  };

  static int Index(Cdt::Vertex_handle iVertex) { return iVertex->info() - 1; }
  Cdt::Vertex_handle Handle(int iIndex) const { return m_Handles[static_cast<std::size_t>(iIndex)]; }

  static std::array<int, 3> Corners(Cdt::Face_handle iFace) {
    std::array<int, 3> corners{Index(iFace->vertex(0)), Index(iFace->vertex(1)), Index(iFace->vertex(2))};
    std::sort(corners.begin(), corners.end());
    return corners;
  }

  // The smallest height of the face when it is to be refined, else a negative value. A measure,
  // not a predicate: it orders and selects work, no topology rests on it.
  double BadHeight(Cdt::Face_handle iFace) const {
    const Point& a = iFace->vertex(0)->point();
    const Point& b = iFace->vertex(1)->point();
    const Point& c = iFace->vertex(2)->point();
    const double ab = std::sqrt(CGAL::to_double(CGAL::squared_distance(a, b)));
    const double bc = std::sqrt(CGAL::to_double(CGAL::squared_distance(b, c)));
    const double ca = std::sqrt(CGAL::to_double(CGAL::squared_distance(c, a)));
    const double doubleArea = std::fabs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()));
    const double longest = std::max({ab, bc, ca});
    const double shortest = std::min({ab, bc, ca});
    if (!(doubleArea > 0.0) || !(shortest > 0.0)) return -1.0;
    const double height = doubleArea / longest;
    if (height >= m_Options.m_MinHeight) return -1.0;
    const double circumradius = ab * bc * ca / (2.0 * doubleArea);
    return circumradius / shortest > m_MaxRatio ? height : -1.0;
  }

  void Offer(Cdt::Face_handle iFace) {
    if (m_Cdt.is_infinite(iFace) || iFace->info() % 2 != 1) return;
    const double height = BadHeight(iFace);
    if (height < 0.0) return;
    Entry entry{height, Corners(iFace)};
    if (m_Left.count(entry.m_Corners) == 0) m_Queue.insert(entry);
  }

  void OfferAround(Cdt::Vertex_handle iVertex) {
    Cdt::Face_circulator f = m_Cdt.incident_faces(iVertex), done(f);
    if (f == nullptr) return;
    do {
      Offer(f);
    } while (++f != done);
  }

  bool IsSplittable(const Cdt::Edge& iEdge) const {
    const int a = Index(iEdge.first->vertex(Cdt::cw(iEdge.second)));
    const int b = Index(iEdge.first->vertex(Cdt::ccw(iEdge.second)));
    const auto it = m_Splittable.find(MakeKey(a, b));
    if (it == m_Splittable.end() || !it->second) return false;
    const Point& pa = Handle(a)->point();
    const Point& pb = Handle(b)->point();
    return std::sqrt(CGAL::to_double(CGAL::squared_distance(pa, pb))) >= kSplitFactor * m_Options.m_MinHeight;
  }

  Cdt::Vertex_handle AddVertex(const Point& iPoint, Cdt::Locate_type iType, Cdt::Face_handle iFace, int iEdge) {
    const Cdt::Vertex_handle v = m_Cdt.insert(iPoint, iType, iFace, iEdge);
    const int index = static_cast<int>(m_NbInput + m_NewPoints.size());
    v->info() = index + 1;
    m_NewPoints.push_back({iPoint.x(), iPoint.y()});
    m_Handles.push_back(v);
    return v;
  }

  // Splits the bar at its middle; both halves keep the bar's permission. Every face the split
  // makes has the new vertex as a corner and lies on one side of the bar: it takes the nesting
  // level of the face that was on that side.
  void Split(const Cdt::Edge& iBar) {
    // Seen from its finite side (a conflict zone gives its border edges from the outer face).
    const Cdt::Edge edge = m_Cdt.is_infinite(iBar.first) ? m_Cdt.mirror_edge(iBar) : iBar;
    const Cdt::Vertex_handle va = edge.first->vertex(Cdt::cw(edge.second));
    const Cdt::Vertex_handle vb = edge.first->vertex(Cdt::ccw(edge.second));
    const int a = Index(va), b = Index(vb);
    const Point pa = va->point(), pb = vb->point();
    const int leftLevel = edge.first->info();
    const CGAL::Orientation leftSide = CGAL::orientation(pa, pb, edge.first->vertex(edge.second)->point());
    const int rightLevel = edge.first->neighbor(edge.second)->info();
    const Point middle = CGAL::midpoint(pa, pb);
    const Cdt::Vertex_handle v = AddVertex(middle, Cdt::EDGE, edge.first, edge.second);
    const bool splittable = m_Splittable[MakeKey(a, b)];
    m_Splittable.erase(MakeKey(a, b));
    m_Splittable[MakeKey(a, Index(v))] = splittable;
    m_Splittable[MakeKey(Index(v), b)] = splittable;
    Cdt::Face_circulator f = m_Cdt.incident_faces(v), done(f);
    do {
      if (m_Cdt.is_infinite(f)) continue;
      // A corner of the face off the bar's line tells its side.
      const int i = f->index(v);
      CGAL::Orientation side = CGAL::orientation(pa, pb, f->vertex(Cdt::ccw(i))->point());
      if (side == CGAL::COLLINEAR) side = CGAL::orientation(pa, pb, f->vertex(Cdt::cw(i))->point());
      f->info() = side == leftSide ? leftLevel : rightLevel;
    } while (++f != done);
    OfferAround(v);
  }

  // Walks from the face towards the point, always across the first edge (in the face's corner
  // order) that has the point strictly on its far side: the face holding the point, or the
  // constrained edge met first (oCrossed), or nothing when the walk does not end.
  bool Walk(Cdt::Face_handle iFrom, const Point& iPoint, Cdt::Face_handle& oFace, Cdt::Edge& oCrossed, bool& oIsCrossed) const {
    oIsCrossed = false;
    Cdt::Face_handle f = iFrom;
    for (std::size_t step = 0; step < 4 * m_Cdt.number_of_faces() + 16; ++step) {
      int beyond = -1;
      for (int i = 0; i < 3 && beyond < 0; ++i) {
        if (CGAL::orientation(f->vertex(Cdt::ccw(i))->point(), f->vertex(Cdt::cw(i))->point(), iPoint) == CGAL::RIGHT_TURN)
          beyond = i;
      }
      if (beyond < 0) {
        oFace = f;
        return true;
      }
      if (m_Cdt.is_constrained(Cdt::Edge(f, beyond))) {
        oCrossed = Cdt::Edge(f, beyond);
        oIsCrossed = true;
        return true;
      }
      f = f->neighbor(beyond);
      if (m_Cdt.is_infinite(f)) return false;
    }
    return false;
  }

  // The points that may mend the face, best first. For each of its edges, shortest first: the
  // apex of the equilateral triangle on the edge, on the side of the third corner (for the
  // shortest edge the circumcentre instead when it is nearer: both lie on the edge's bisector,
  // on the side of the third corner, whose angle is the smallest and acute). A flat face along
  // a border has its circumcentre far beyond the border, its off-centres inside, next to its
  // edges; an off-centre too near a bar that may not be split gives way to the next one.
  static std::vector<Point> MendingPoints(Cdt::Face_handle iFace) {
    std::array<std::pair<double, int>, 3> edges{};
    for (int i = 0; i < 3; ++i)
      edges[i] = {CGAL::to_double(CGAL::squared_distance(iFace->vertex(Cdt::ccw(i))->point(), iFace->vertex(Cdt::cw(i))->point())), i};
    std::sort(edges.begin(), edges.end());
    const Point centre = CGAL::circumcenter(iFace->vertex(0)->point(), iFace->vertex(1)->point(), iFace->vertex(2)->point());
    std::vector<Point> points;
    std::vector<Point> squares;
    for (std::size_t k = 0; k < edges.size(); ++k) {
      const int i = edges[k].second;
      const Point& p = iFace->vertex(Cdt::ccw(i))->point();
      const Point& q = iFace->vertex(Cdt::cw(i))->point();
      const double length = std::sqrt(edges[k].first);
      if (!(length > 0.0)) continue;
      const Point middle = CGAL::midpoint(p, q);
      const double apex = length * std::sqrt(3.0) / 2.0;
      if (k == 0 && !(std::sqrt(CGAL::to_double(CGAL::squared_distance(middle, centre))) > apex)) {
        points.push_back(centre);
        continue;
      }
      // (p, q, third corner) turns counter-clockwise: the corner lies on the left of p -> q.
      const double nx = -(q.y() - p.y()) / length, ny = (q.x() - p.x()) / length;
      points.emplace_back(middle.x() + apex * nx, middle.y() + apex * ny);
      squares.emplace_back(p.x() + length * nx, p.y() + length * ny);
      squares.emplace_back(q.x() + length * nx, q.y() + length * ny);
    }
    // Then the far corners of the squares on the edges: where an edge ends on a bar that may not
    // be split and stands across it, its apex is too near that bar, the corner of the square
    // above its other end is not.
    points.insert(points.end(), squares.begin(), squares.end());
    return points;
  }

  // One step of refinement for the bad face: the first of its mending points that can go in
  // (added, or splitting the bar it encroaches on); after a split the face handle may be gone.
  Step Refine(Cdt::Face_handle iFace) {
    for (const Point& point : MendingPoints(iFace)) {
      const Step step = TryPoint(iFace, point);
      if (step != eLeft) return step;
    }
    return eLeft;
  }

  // Puts the point in, or splits the bar it encroaches on or lies beyond; eLeft when it can do
  // neither (beyond a bar that may not be split, too near a vertex or such a bar).
  Step TryPoint(Cdt::Face_handle iFace, const Point& iPoint) {
    const Point& centre = iPoint;
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y())) return eLeft;
    Cdt::Face_handle holder;
    Cdt::Edge crossed;
    bool isCrossed = false;
    if (!Walk(iFace, centre, holder, crossed, isCrossed)) return eLeft;
    if (isCrossed) {
      if (!IsSplittable(crossed)) return eLeft;
      Split(crossed);
      return eSplit;
    }
    // Bars of the loops the centre encroaches on (inside their diametral circle), in the order
    // of their vertex indices.
    std::vector<Cdt::Face_handle> zone;
    std::vector<Cdt::Edge> boundary;
    m_Cdt.get_conflicts_and_boundary(centre, std::back_inserter(zone), std::back_inserter(boundary), holder);
    // A bar that may not be split keeps the point off by the height bound: nearer, the point
    // and the bar make a flat triangle no further point can mend.
    std::vector<std::pair<BarKey, Cdt::Edge>> encroached;
    for (const Cdt::Edge& e : boundary) {
      if (!m_Cdt.is_constrained(e)) continue;
      const Cdt::Vertex_handle a = e.first->vertex(Cdt::cw(e.second));
      const Cdt::Vertex_handle b = e.first->vertex(Cdt::ccw(e.second));
      if (CGAL::angle(a->point(), centre, b->point()) != CGAL::OBTUSE) continue;
      if (IsSplittable(e)) {
        encroached.emplace_back(MakeKey(Index(a), Index(b)), e);
      } else if (CGAL::to_double(CGAL::squared_distance(Kernel::Segment_2(a->point(), b->point()), centre)) <
                 m_Options.m_MinHeight * m_Options.m_MinHeight) {
        return eLeft;
      }
    }
    if (!encroached.empty()) {
      std::sort(encroached.begin(), encroached.end(),
                [](const auto& iLeft, const auto& iRight) { return iLeft.first < iRight.first; });
      Split(encroached.front().second);
      return eSplit;
    }
    // A point closer than the height bound to a vertex makes a bar shorter than it, and with it
    // triangles no further point can mend: the face is left as it is.
    for (const Cdt::Face_handle& f : zone) {
      for (int i = 0; i < 3; ++i) {
        if (m_Cdt.is_infinite(f->vertex(i))) continue;
        if (CGAL::to_double(CGAL::squared_distance(f->vertex(i)->point(), centre)) < kSpacingFactor * kSpacingFactor * m_Options.m_MinHeight * m_Options.m_MinHeight)
          return eLeft;
      }
    }
    Cdt::Locate_type type;
    int li = 0;
    const Cdt::Face_handle located = m_Cdt.locate(centre, type, li, holder);
    if (type != Cdt::FACE && !(type == Cdt::EDGE && !m_Cdt.is_constrained(Cdt::Edge(located, li)))) return eLeft;
    const int level = located->info();
    const Cdt::Vertex_handle v = AddVertex(centre, type, located, li);
    Cdt::Face_circulator f = m_Cdt.incident_faces(v), done(f);
    do {
      f->info() = level;
    } while (++f != done);
    OfferAround(v);
    return eAdded;
  }

  Cdt& m_Cdt;
  std::size_t m_NbInput;
  RefinementOptions m_Options;
  std::size_t m_MaxNewPoints;
  double m_MaxRatio = 0.0;
  std::vector<Cdt::Vertex_handle> m_Handles;  // by index: the input points, then the new ones
  std::vector<VELMathPoint2D> m_NewPoints;
  std::map<BarKey, bool> m_Splittable;
  std::set<Entry> m_Queue;
  std::set<std::array<int, 3>> m_Left;  // bad faces no point can mend
};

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

namespace vel::triangulate2d {

int TriangulateLoopsRefined(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                            const std::vector<std::vector<char>>& iSplittable, const RefinementOptions& iOptions,
                            std::vector<VELMathPoint2D>& oNewPoints, std::vector<std::array<int, 3>>& oTriangles) {
  oNewPoints.clear();
  oTriangles.clear();
  try {
    Cdt cdt;
    std::map<int, Cdt::Vertex_handle> handles;
    int code = BuildConstrained(iPoints, iLoops, cdt, handles);
    if (code == eTriangulationOk && iOptions.m_MinHeight > 0.0) {
      std::size_t nbLoopPoints = 0;
      for (const auto& loop : iLoops) nbLoopPoints += loop.size();
      const std::size_t maxNew = iOptions.m_MaxNewPoints > 0 ? iOptions.m_MaxNewPoints : 4 * nbLoopPoints + 64;
      Refiner refiner(cdt, iPoints, handles, iOptions, maxNew);
      for (std::size_t l = 0; l < iLoops.size(); ++l) {
        const auto& loop = iLoops[l];
        for (std::size_t k = 0; k < loop.size(); ++k) {
          const bool splittable =
              iSplittable.empty() || (l < iSplittable.size() && k < iSplittable[l].size() && iSplittable[l][k] != 0);
          const int a = loop[k], b = loop[(k + 1) % loop.size()];
          if (a != b) refiner.SetSplittable(a, b, splittable);
        }
      }
      refiner.Run(oNewPoints);
    }
    if (code == eTriangulationOk) code = CollectInsideTriangles(cdt, oTriangles);
    if (code != eTriangulationOk) {
      oNewPoints.clear();
      oTriangles.clear();
    }
    return code;
  } catch (...) {
    oNewPoints.clear();
    oTriangles.clear();
    return eTriangulationInternal;
  }
}

}  // namespace vel::triangulate2d
