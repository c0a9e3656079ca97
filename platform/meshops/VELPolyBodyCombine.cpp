// The combine of two oriented surfaces on CGAL's corefinement: patches cut at the intersection
// curves, each classified by the side of the other operand, the kept ones stitched.
#include "meshops/VELPolyBodyCombine.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Cartesian_converter.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <type_traits>

#include "meshops/VELPolyBodySolidSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;
using vel::meshops::SoupCheck;
using vel::meshops::TriangleSoup;

/// Side of a point with respect to an operand: in front of it, behind it, or on it.
enum class Side { eFront, eBehind, eOn };

template <class K>
struct Kernel {
  using Point = typename K::Point_3;
  using Mesh = CGAL::Surface_mesh<Point>;
  using Face = typename Mesh::Face_index;
  using Edge = typename Mesh::Edge_index;
  using Vertex = typename Mesh::Vertex_index;
  using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;
};

/// The soup as a CGAL mesh of kernel K (the operands were checked to be oriented manifolds).
template <class K>
void ToMesh(const TriangleSoup& iSoup, typename Kernel<K>::Mesh& oMesh) {
  std::vector<typename K::Point_3> points;
  points.reserve(iSoup.m_Positions.size());
  for (const VELMathPoint& p : iSoup.m_Positions) points.emplace_back(p.x, p.y, p.z);
  std::vector<std::vector<std::size_t>> polygons;
  polygons.reserve(iSoup.m_Triangles.size());
  for (const std::array<int, 3>& t : iSoup.m_Triangles)
    polygons.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]), static_cast<std::size_t>(t[2])});
  PMP::polygon_soup_to_polygon_mesh(points, polygons, oMesh);
}

template <class K>
std::array<typename K::Point_3, 3> CornersOf(const typename Kernel<K>::Mesh& iMesh, typename Kernel<K>::Face iFace) {
  std::array<typename K::Point_3, 3> corners;
  int k = 0;
  for (auto v : CGAL::vertices_around_face(iMesh.halfedge(iFace), iMesh))
    if (k < 3) corners[k++] = iMesh.point(v);
  return corners;
}

/// Whether two coplanar triangles face the same way, decided exactly.
template <class K>
bool SameFacing(const std::array<typename K::Point_3, 3>& iA, const std::array<typename K::Point_3, 3>& iB) {
  std::array<Epeck::Point_3, 3> a, b;
  if constexpr (std::is_same_v<K, Epeck>) {
    a = iA;
    b = iB;
  } else {
    CGAL::Cartesian_converter<K, Epeck> toExact;
    for (int k = 0; k < 3; ++k) {
      a[k] = toExact(iA[k]);
      b[k] = toExact(iB[k]);
    }
  }
  const Epeck::Vector_3 normal = CGAL::cross_product(a[1] - a[0], a[2] - a[0]);
  return CGAL::orientation(b[0], b[1], b[2], b[0] + normal) == CGAL::POSITIVE;
}

/// Tells on which side of one operand a point lies (see the header's rules).
template <class K>
class SideOracle {
  using KK = Kernel<K>;
  using Point = typename KK::Point;

public:
  explicit SideOracle(const typename KK::Mesh& iMesh)
      : m_Mesh(iMesh), m_Tree(faces(iMesh).first, faces(iMesh).second, iMesh) {
    m_Tree.accelerate_distance_queries();
    m_Closed = CGAL::is_closed(iMesh);
    if (m_Closed) {
      m_Inside.emplace(iMesh);
      m_PointsIn = !PMP::is_outward_oriented(iMesh);
    }
  }

  /// The side of the point and the operand's triangle nearest to it.
  Side SideOf(const Point& iPoint, typename KK::Face& oNearest) const {
    const auto nearest = m_Tree.closest_point_and_primitive(iPoint);
    oNearest = nearest.second;
    if (m_Closed) {
      const CGAL::Bounded_side side = (*m_Inside)(iPoint);
      if (side == CGAL::ON_BOUNDARY) return Side::eOn;
      const bool inside = side == CGAL::ON_BOUNDED_SIDE;
      return inside != m_PointsIn ? Side::eBehind : Side::eFront;
    }
    return OpenSide(iPoint, nearest.first, nearest.second);
  }

private:
  /// The side of the nearest triangle; where several triangles around the nearest triangle's
  /// corners are as near (the nearest point is an edge or a vertex they share) and disagree,
  /// the rule of the shared edge or vertex decides.
  Side OpenSide(const Point& iPoint, const Point& iNearestPoint, typename KK::Face iNearest) const {
    std::vector<typename KK::Face> candidates;
    for (auto v : CGAL::vertices_around_face(m_Mesh.halfedge(iNearest), m_Mesh))
      for (auto f : CGAL::faces_around_target(m_Mesh.halfedge(v), m_Mesh))
        if (f != KK::Mesh::null_face() && std::find(candidates.begin(), candidates.end(), f) == candidates.end())
          candidates.push_back(f);
    std::vector<double> distance(candidates.size());
    double nearest = CGAL::to_double(CGAL::squared_distance(iPoint, typename K::Triangle_3(
                                                                         m_Mesh.point(m_Mesh.source(m_Mesh.halfedge(iNearest))),
                                                                         m_Mesh.point(m_Mesh.target(m_Mesh.halfedge(iNearest))),
                                                                         m_Mesh.point(m_Mesh.target(m_Mesh.next(m_Mesh.halfedge(iNearest)))))));
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const auto c = CornersOf<K>(m_Mesh, candidates[k]);
      distance[k] = CGAL::to_double(CGAL::squared_distance(iPoint, typename K::Triangle_3(c[0], c[1], c[2])));
      nearest = std::min(nearest, distance[k]);
    }
    // The distances select the triangles that share the nearest feature; a relative margin
    // absorbs the rounding of distances to one edge or vertex computed from two triangles.
    const double tie = nearest * (1.0 + 1e-9) + 1e-300;
    std::vector<typename KK::Face> tied;
    std::vector<CGAL::Orientation> signs;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (distance[k] > tie) continue;
      const auto c = CornersOf<K>(m_Mesh, candidates[k]);
      const CGAL::Orientation sign = CGAL::orientation(c[0], c[1], c[2], iPoint);
      if (sign == CGAL::COPLANAR) continue;
      tied.push_back(candidates[k]);
      signs.push_back(sign);
    }
    if (tied.empty()) return Side::eOn;
    if (std::all_of(signs.begin(), signs.end(), [&](CGAL::Orientation s) { return s == signs.front(); }))
      return signs.front() == CGAL::POSITIVE ? Side::eFront : Side::eBehind;
    if (tied.size() == 2) {
      // Two triangles across an edge: the edge is convex when the far corner of the second lies
      // behind the first; then the point is in front when in front of either, else of both.
      const auto first = CornersOf<K>(m_Mesh, tied[0]);
      const auto second = CornersOf<K>(m_Mesh, tied[1]);
      int shared = 0;
      std::optional<Point> far;
      for (const Point& p : second) {
        if (std::find(first.begin(), first.end(), p) != first.end()) ++shared;
        else far = p;
      }
      if (shared == 2 && far) {
        const bool convex = CGAL::orientation(first[0], first[1], first[2], *far) == CGAL::NEGATIVE;
        const bool front0 = signs[0] == CGAL::POSITIVE, front1 = signs[1] == CGAL::POSITIVE;
        return (convex ? (front0 || front1) : (front0 && front1)) ? Side::eFront : Side::eBehind;
      }
    }
    // A vertex shared by triangles that disagree: the angle-weighted normal of the fan decides
    // (in double precision; only this tie reaches here).
    const double qx = CGAL::to_double(iNearestPoint.x()), qy = CGAL::to_double(iNearestPoint.y()),
                 qz = CGAL::to_double(iNearestPoint.z());
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (auto f : tied) {
      const auto c = CornersOf<K>(m_Mesh, f);
      std::array<std::array<double, 3>, 3> d;
      for (int k = 0; k < 3; ++k)
        d[k] = {CGAL::to_double(c[k].x()), CGAL::to_double(c[k].y()), CGAL::to_double(c[k].z())};
      const std::array<double, 3> u{d[1][0] - d[0][0], d[1][1] - d[0][1], d[1][2] - d[0][2]};
      const std::array<double, 3> w{d[2][0] - d[0][0], d[2][1] - d[0][1], d[2][2] - d[0][2]};
      std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(length > 0.0)) continue;
      // The corner nearest to the nearest point carries the angle.
      int corner = 0;
      double best = HUGE_VAL;
      for (int k = 0; k < 3; ++k) {
        const double e = (d[k][0] - qx) * (d[k][0] - qx) + (d[k][1] - qy) * (d[k][1] - qy) + (d[k][2] - qz) * (d[k][2] - qz);
        if (e < best) best = e, corner = k;
      }
      const auto& o = d[corner];
      const auto& a = d[(corner + 1) % 3];
      const auto& b = d[(corner + 2) % 3];
      const std::array<double, 3> oa{a[0] - o[0], a[1] - o[1], a[2] - o[2]}, ob{b[0] - o[0], b[1] - o[1], b[2] - o[2]};
      const double la = std::sqrt(oa[0] * oa[0] + oa[1] * oa[1] + oa[2] * oa[2]);
      const double lb = std::sqrt(ob[0] * ob[0] + ob[1] * ob[1] + ob[2] * ob[2]);
      const double cosine = (la > 0.0 && lb > 0.0) ? (oa[0] * ob[0] + oa[1] * ob[1] + oa[2] * ob[2]) / (la * lb) : 1.0;
      const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
      nx += angle * n[0] / length;
      ny += angle * n[1] / length;
      nz += angle * n[2] / length;
    }
    const double dot = (CGAL::to_double(iPoint.x()) - qx) * nx + (CGAL::to_double(iPoint.y()) - qy) * ny +
                       (CGAL::to_double(iPoint.z()) - qz) * nz;
    return dot > 0.0 ? Side::eFront : Side::eBehind;
  }

  const typename KK::Mesh& m_Mesh;
  typename KK::Tree m_Tree;
  bool m_Closed = false;
  bool m_PointsIn = false;
  std::optional<CGAL::Side_of_triangle_mesh<typename KK::Mesh, K>> m_Inside;
};

/// For every face of a corefined mesh, its patch (faces joined across edges that are neither
/// intersection curves nor borders); returns the number of patches.
template <class K, class CurveMap>
std::size_t Patches(typename Kernel<K>::Mesh& ioMesh, const CurveMap& iCurves, std::vector<std::size_t>& oPatch) {
  auto patch = ioMesh.template add_property_map<typename Kernel<K>::Face, std::size_t>("f:patch", 0).first;
  const std::size_t count = PMP::connected_components(ioMesh, patch, CGAL::parameters::edge_is_constrained_map(iCurves));
  oPatch.assign(ioMesh.number_of_faces() + ioMesh.number_of_removed_faces(), 0);
  for (auto f : ioMesh.faces()) oPatch[f.idx()] = patch[f];
  ioMesh.remove_property_map(patch);
  return count;
}

/// Which patches of one corefined operand are kept against the other (see the header), and
/// whether they are turned over.
template <class K>
std::vector<bool> KeptPatches(const typename Kernel<K>::Mesh& iMesh, const std::vector<std::size_t>& iPatch,
                              std::size_t iCount, const SideOracle<K>& iOther, const typename Kernel<K>::Mesh& iOtherMesh,
                              bool iFirst, int iSides) {
  // The largest triangle of each patch carries the patch's side.
  std::vector<double> largest(iCount, -1.0);
  std::vector<typename Kernel<K>::Face> representative(iCount);
  for (auto f : iMesh.faces()) {
    const auto c = CornersOf<K>(iMesh, f);
    const double area = CGAL::to_double(CGAL::squared_area(c[0], c[1], c[2]));
    const std::size_t p = iPatch[f.idx()];
    if (area > largest[p]) largest[p] = area, representative[p] = f;
  }
  std::vector<bool> kept(iCount, false);
  for (std::size_t p = 0; p < iCount; ++p) {
    if (largest[p] < 0.0) continue;
    const auto c = CornersOf<K>(iMesh, representative[p]);
    typename Kernel<K>::Face nearest;
    const Side side = iOther.SideOf(CGAL::centroid(c[0], c[1], c[2]), nearest);
    if (side == Side::eOn) {
      if (iFirst) {
        const bool same = SameFacing<K>(c, CornersOf<K>(iOtherMesh, nearest));
        kept[p] = iSides == VELPolyBodyCombine::eSidesInner ? same : !same;
      }
      continue;
    }
    const bool wantFront = iFirst && iSides == VELPolyBodyCombine::eSidesFirstFront;
    kept[p] = (side == Side::eFront) == wantFront;
  }
  return kept;
}

/// The operand with its borders that lie on the other operand carried across it: every border
/// edge whose two ends are within iTolerance of the other operand gets a strip of width iLength
/// beyond it, continuing its triangle's plane (each border vertex moves along the mean of its
/// border edges' outward directions), so that a wall ending on a surface, its ends rounded a
/// hair above or below it, crosses the surface and is cut along one closed curve. The strips lie
/// in front of the surface and are not kept.
TriangleSoup ExtendBordersOnto(const TriangleSoup& iSoup, const TriangleSoup& iOther, double iTolerance, double iLength) {
  using Mesh = Kernel<Epick>::Mesh;
  Mesh other;
  ToMesh<Epick>(iOther, other);
  Kernel<Epick>::Tree tree(faces(other).first, faces(other).second, other);
  tree.accelerate_distance_queries();
  // Border edges: directed edges whose reverse no triangle holds.
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t t = 0; t < iSoup.m_Triangles.size(); ++t)
    for (int k = 0; k < 3; ++k)
      directed[{iSoup.m_Triangles[t][k], iSoup.m_Triangles[t][(k + 1) % 3]}] = static_cast<int>(t);
  std::map<int, bool> near;
  auto isNear = [&](int iVertex) {
    auto [it, inserted] = near.emplace(iVertex, false);
    if (inserted) {
      const VELMathPoint& p = iSoup.m_Positions[iVertex];
      it->second = tree.squared_distance(Epick::Point_3(p.x, p.y, p.z)) <= iTolerance * iTolerance;
    }
    return it->second;
  };
  std::vector<std::array<int, 3>> borders;  // from, to, triangle
  std::map<int, VELMathVector> outward;
  for (const auto& [edge, t] : directed) {
    if (directed.count({edge.second, edge.first}) || !isNear(edge.first) || !isNear(edge.second)) continue;
    const std::array<int, 3>& tri = iSoup.m_Triangles[t];
    int opposite = tri[0];
    for (int v : tri)
      if (v != edge.first && v != edge.second) opposite = v;
    const VELMathPoint& a = iSoup.m_Positions[edge.first];
    const VELMathPoint& b = iSoup.m_Positions[edge.second];
    const VELMathVector along = b - a, normal = along ^ (iSoup.m_Positions[opposite] - a);
    VELMathVector away = along ^ normal;  // in the triangle's plane, away from the opposite corner
    const double length = std::sqrt(away * away);
    if (!(length > 0.0)) continue;
    away = away * (1.0 / length);
    borders.push_back({edge.first, edge.second, t});
    for (int v : {edge.first, edge.second}) {
      auto [it, inserted] = outward.emplace(v, away);
      if (!inserted) it->second = it->second + away;
    }
  }
  if (borders.empty()) return iSoup;
  TriangleSoup extended = iSoup;
  std::map<int, int> moved;
  // The moved copy of a border vertex, made on first use; -1 when its directions cancel out.
  auto movedOf = [&](int iVertex) {
    auto [it, inserted] = moved.emplace(iVertex, -1);
    if (inserted) {
      const VELMathVector& direction = outward[iVertex];
      const double length = std::sqrt(direction * direction);
      if (length > 0.0) {
        it->second = static_cast<int>(extended.m_Positions.size());
        extended.m_Positions.push_back(iSoup.m_Positions[iVertex] + direction * (iLength / length));
      }
    }
    return it->second;
  };
  for (const std::array<int, 3>& border : borders) {
    // The border runs a -> b in its triangle; the strip holds b -> a.
    const int a = border[0], b = border[1], a2 = movedOf(a), b2 = movedOf(b);
    if (a2 < 0 || b2 < 0) continue;
    extended.m_Triangles.push_back({b, a, a2});
    extended.m_Triangles.push_back({b, a2, b2});
  }
  return extended;
}

/// Flat triangles left by the rounding (a corner within iWeld of the line through the two
/// others, as when the cut points of a wall ending on a tilted surface round next to the line of
/// its border, folding the sliver over its neighbours) are flipped away: the corner b lying
/// between the two others a and c is put on the edge a-c of the triangle across it, (a, c, d),
/// which becomes (a, b, d) and (b, c, d). Each flip keeps every edge held by two triangles running
/// opposite ways and removes one sliver; a sliver without a neighbour to flip with is left for the
/// solid check to refuse.
void FlipFlatTriangles(TriangleSoup& ioSoup, double iWeld) {
  auto point = [&](int iVertex) {
    const VELMathPoint& p = ioSoup.m_Positions[iVertex];
    return Epick::Point_3(p.x, p.y, p.z);
  };
  // Whether b lies within iWeld of the segment a-c, strictly between its ends.
  auto between = [&](int iA, int iB, int iC) {
    const Epick::Point_3 a = point(iA), b = point(iB), c = point(iC);
    if (a == c || CGAL::angle(a, b, c) != CGAL::OBTUSE) return false;
    return CGAL::squared_distance(b, Epick::Line_3(a, c)) <= iWeld * iWeld;
  };
  std::vector<std::array<int, 3>>& triangles = ioSoup.m_Triangles;
  std::vector<bool> removed(triangles.size(), false);
  std::map<std::pair<int, int>, std::size_t> holder;  // directed edge -> triangle
  for (std::size_t t = 0; t < triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) holder[{triangles[t][k], triangles[t][(k + 1) % 3]}] = t;
  // Each flip removes one sliver and may make at most two: the bound stops a cycle.
  std::size_t budget = 4 * triangles.size() + 4;
  for (std::size_t t = 0; t < triangles.size() && budget > 0; ++t) {
    if (removed[t]) continue;
    const std::array<int, 3> tri = triangles[t];
    int k = 0;
    while (k < 3 && !between(tri[(k + 2) % 3], tri[k], tri[(k + 1) % 3])) ++k;
    if (k == 3) continue;
    // tri = (b, c, a) from b: its edge c -> a is the one b lies on.
    const int b = tri[k], c = tri[(k + 1) % 3], a = tri[(k + 2) % 3];
    const auto across = holder.find({a, c});
    if (across == holder.end() || removed[across->second] || across->second == t) continue;
    const std::size_t u = across->second;
    int d = -1;
    for (int v : triangles[u])
      if (v != a && v != c) d = v;
    if (d < 0 || d == b) continue;
    --budget;
    for (std::size_t r : {t, u}) {
      removed[r] = true;
      for (int j = 0; j < 3; ++j) holder.erase({triangles[r][j], triangles[r][(j + 1) % 3]});
    }
    for (const std::array<int, 3>& added : {std::array<int, 3>{a, b, d}, std::array<int, 3>{b, c, d}}) {
      for (int j = 0; j < 3; ++j) holder[{added[j], added[(j + 1) % 3]}] = triangles.size();
      triangles.push_back(added);
      removed.push_back(false);
    }
  }
  std::vector<std::array<int, 3>> kept;
  for (std::size_t t = 0; t < triangles.size(); ++t)
    if (!removed[t]) kept.push_back(triangles[t]);
  triangles = std::move(kept);
}

/// The combine on kernel K; false when the library refuses it. The result is rounded to doubles
/// and its vertices merged by position.
template <class K>
bool Combine(const TriangleSoup& iA, const TriangleSoup& iB, int iSides, double iTolerance, double iWeld,
             TriangleSoup& oResult) {
  using KK = Kernel<K>;
  typename KK::Mesh a, b;
  ToMesh<K>(ExtendBordersOnto(iA, iB, iTolerance, 10.0 * iTolerance), a);
  ToMesh<K>(ExtendBordersOnto(iB, iA, iTolerance, 10.0 * iTolerance), b);
  auto curvesA = a.template add_property_map<typename KK::Edge, bool>("e:curve", false).first;
  auto curvesB = b.template add_property_map<typename KK::Edge, bool>("e:curve", false).first;
  PMP::corefine(a, b, CGAL::parameters::edge_is_constrained_map(curvesA).throw_on_self_intersection(true),
                CGAL::parameters::edge_is_constrained_map(curvesB));
  std::vector<std::size_t> patchA, patchB;
  const std::size_t countA = Patches<K>(a, curvesA, patchA);
  const std::size_t countB = Patches<K>(b, curvesB, patchB);
  std::vector<bool> keptA, keptB;
  {
    const SideOracle<K> sideOfB(b);
    keptA = KeptPatches<K>(a, patchA, countA, sideOfB, b, true, iSides);
  }
  {
    const SideOracle<K> sideOfA(a);
    keptB = KeptPatches<K>(b, patchB, countB, sideOfA, a, false, iSides);
  }
  oResult = {};
  std::map<std::array<double, 3>, int> index;
  auto vertexOf = [&](const typename KK::Point& iPoint) {
    const std::array<double, 3> key{CGAL::to_double(iPoint.x()), CGAL::to_double(iPoint.y()), CGAL::to_double(iPoint.z())};
    auto [it, inserted] = index.emplace(key, static_cast<int>(oResult.m_Positions.size()));
    if (inserted) oResult.m_Positions.emplace_back(key[0], key[1], key[2]);
    return it->second;
  };
  auto append = [&](const typename KK::Mesh& iMesh, const std::vector<std::size_t>& iPatch,
                    const std::vector<bool>& iKept, bool iTurn) {
    for (auto f : iMesh.faces()) {
      if (!iKept[iPatch[f.idx()]]) continue;
      const auto c = CornersOf<K>(iMesh, f);
      std::array<int, 3> t{vertexOf(c[0]), vertexOf(c[1]), vertexOf(c[2])};
      if (iTurn) std::swap(t[1], t[2]);
      oResult.m_Triangles.push_back(t);
    }
  };
  append(a, patchA, keptA, false);
  append(b, patchB, keptB, iSides == VELPolyBodyCombine::eSidesFirstFront);
  // Intersection points a hair from a vertex (a wall ending on a surface) round onto it or next
  // to it: points closer than the weld distance are one, and the triangles that collapse go.
  if (iWeld > 0.0) {
    std::vector<int> representative;
    if (FAILED(vel::meshops::WeldPoints(oResult.m_Positions, iWeld, representative))) return false;
    std::vector<std::array<int, 3>> kept;
    for (std::array<int, 3> t : oResult.m_Triangles) {
      for (int& v : t) v = representative[v];
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) kept.push_back(t);
    }
    oResult.m_Triangles = std::move(kept);
  }
  FlipFlatTriangles(oResult, iWeld);
  // CGAL's corefinement orders its faces by memory addresses: the canonical order makes the
  // result the same from run to run.
  vel::meshops::CanonicalizeSoup(oResult);
  return true;
}

}  // namespace

struct VELPolyBodyCombine::Operand {
  TriangleSoup m_Soup;
  int m_Index = 0;
};

VELPolyBodyCombine::VELPolyBodyCombine(const VELPolyBodyOverlayOptions* iOptions) {
  if (iOptions) m_Options = *iOptions;
}

VELPolyBodyCombine::~VELPolyBodyCombine() = default;

HRESULT VELPolyBodyCombine::AddOperand(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                                       int iIndex) {
  m_Ready = false;
  auto operand = std::make_unique<Operand>();
  operand->m_Index = iIndex;
  const HRESULT hr = vel::meshops::BuildCanonicalOperandSoup("VELPolyBodyCombine", m_Operands.size() + 1, iBody,
                                                             iTransformation, operand->m_Soup);
  m_Operands.push_back(std::move(operand));
  if (FAILED(hr)) m_BadOperand = true;
  return hr;
}

HRESULT VELPolyBodyCombine::Run() {
  m_Ready = false;
  if (vel::testing::ShouldFail("VELPolyBodyCombine::Run")) {
    VEL_LOG_ERROR("VELPolyBodyCombine: the geometry library failed");
    return E_FAIL;
  }
  if (const HRESULT hr = vel::meshops::CheckTwoValidOperands("VELPolyBodyCombine", m_Operands.size(), m_BadOperand);
      FAILED(hr))
    return hr;
  try {
    for (std::size_t k = 0; k < 2; ++k) {
      const TriangleSoup& soup = m_Operands[k]->m_Soup;
      if (soup.m_Triangles.empty()) continue;
      bool hasBorder = false;
      switch (vel::meshops::CheckSurfaceSoup(soup, hasBorder)) {
        case SoupCheck::eSound: break;
        case SoupCheck::eNotManifold:
          VEL_LOG_ERROR("VELPolyBodyCombine: operand " << k + 1 << " is not an oriented manifold surface");
          return VELPolyBodyBoolean::eOperandNotManifold;
        case SoupCheck::eSelfIntersecting:
          VEL_LOG_ERROR("VELPolyBodyCombine: operand " << k + 1 << " intersects itself");
          return VELPolyBodyBoolean::eOperandSelfIntersecting;
        default:
          VEL_LOG_ERROR("VELPolyBodyCombine: the check of operand " << k + 1 << " failed");
          return E_FAIL;
      }
    }
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyCombine: the operand check failed: " << iError.what());
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyCombine: the operand check failed");
    return E_FAIL;
  }
  m_Ready = true;
  return S_OK;
}

rpl::SharedPtr<VELPolyBody> VELPolyBodyCombine::GetResult(VELPolyBodyNaryObserver* iObserver, int iSides) {
  if (!m_Ready) {
    VEL_LOG_ERROR("VELPolyBodyCombine: no result without a successful Run");
    return nullptr;
  }
  if (iSides != eSidesFirstFront && iSides != eSidesInner) {
    VEL_LOG_ERROR("VELPolyBodyCombine: unknown sides value " << iSides);
    return nullptr;
  }
  const TriangleSoup& a = m_Operands[0]->m_Soup;
  const TriangleSoup& b = m_Operands[1]->m_Soup;
  const double tolerance = m_Options.GetNVTolerance().GetLength();
  TriangleSoup result;
  auto sound = [](const TriangleSoup& iResult) {
    return iResult.m_Triangles.empty() || vel::meshops::CheckSolidSoup(iResult) == SoupCheck::eSound;
  };
  try {
    if (a.m_Triangles.empty() || b.m_Triangles.empty()) {
      // Against an empty operand nothing is behind and everything is in front.
      if (iSides == eSidesFirstFront) result = a;
      if (!sound(result)) {
        VEL_LOG_ERROR("VELPolyBodyCombine: the first operand alone is no closed solid");
        return nullptr;
      }
    } else {
      bool done = false;
      try {
        done = Combine<Epick>(a, b, iSides, tolerance, 1e-6 * tolerance, result) && sound(result);
      } catch (const std::exception&) {
        // Rounded intersection points the library refuses: the exact constructions follow.
        done = false;
      }
      if (!done) {
        result = {};
        done = Combine<Epeck>(a, b, iSides, tolerance, 1e-6 * tolerance, result) && sound(result);
      }
      if (!done) {
        VEL_LOG_ERROR("VELPolyBodyCombine: the combine " << iSides << " of " << a.m_Triangles.size() << " and "
                                                         << b.m_Triangles.size()
                                                         << " triangles gave no closed solid");
        return nullptr;
      }
    }
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyCombine: the combine " << iSides << " failed: " << iError.what());
    return nullptr;
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyCombine: the combine " << iSides << " failed");
    return nullptr;
  }
  rpl::SharedPtr<VELPolyBody> body = vel::meshops::BodyOfSoup(result, true);
  if (!body) {
    VEL_LOG_ERROR("VELPolyBodyCombine: the result mesh could not be built");
    return nullptr;
  }
  if (iObserver) iObserver->ReactToResult(*body, iSides);
  return body;
}
