// Operand soups, their surface and solid checks, and bodies made of soups.
#include "meshops/VELPolyBodySolidSoup.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodySelfIntersector.h"
#include "stream/VELLogLines.h"

namespace vel::meshops {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Epick::Point_3>;

// Finds the root of an item's class and shortens the path on the way: the item visited is hung on
// its grandparent before the walk goes on. With the chain 3 to 2 to 1 to 0, Find(3) hangs 3 on 1
// and returns 0. Roots are their own parent, so the parent list must start as 0, 1, 2 and so on.
int Find(std::vector<int>& ioParent, int iItem) {
  while (ioParent[iItem] != iItem) iItem = ioParent[iItem] = ioParent[ioParent[iItem]];
  return iItem;
}

/// Whether the triangles form an oriented 2-manifold (with or without border), as CGAL's
/// is_polygon_soup_a_polygon_mesh decides it, in sorted arrays instead of its ordered sets: three
/// distinct corners per triangle, no directed edge twice (so no edge of more than two triangles
/// and no two neighbours disagreeing), and the triangles around every vertex one fan (corners
/// joined across their shared edges fall into one class per vertex).
bool IsOrientedManifold(const TriangleSoup& iSoup) {
  const int nbTriangles = static_cast<int>(iSoup.m_Triangles.size());
  // A directed edge packed in one integer, so that sorting and searching compare single numbers.
  // Edge 2 to 5 has 2 in the upper 32 bits and 5 in the lower ones; its opposite 5 to 2 has the
  // halves swapped.
  struct HalfEdge {
    std::uint64_t m_Key;  // (from, to)
    int m_Corner;         // 3 t + k: the corner at "from"
  };
  std::vector<HalfEdge> halfEdges;
  halfEdges.reserve(3 * static_cast<std::size_t>(nbTriangles));
  for (int t = 0; t < nbTriangles; ++t) {
    const std::array<int, 3>& c = iSoup.m_Triangles[t];
    // Besides being a rule of the manifold, distinct corners ensure that an edge's key differs
    // from its twin's key, which the join below relies on to pick one side.
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return false;
    for (int k = 0; k < 3; ++k)
      halfEdges.push_back({(static_cast<std::uint64_t>(static_cast<std::uint32_t>(c[k])) << 32) |
                               static_cast<std::uint32_t>(c[(k + 1) % 3]),
                           3 * t + k});
  }
  std::sort(halfEdges.begin(), halfEdges.end(),
            [](const HalfEdge& iA, const HalfEdge& iB) { return iA.m_Key < iB.m_Key; });
  // Equal keys are neighbours after the sort. Three triangles on one edge are caught here too:
  // there are two directions, so at least two of the three run the same way.
  for (std::size_t k = 1; k < halfEdges.size(); ++k)
    if (halfEdges[k].m_Key == halfEdges[k - 1].m_Key) return false;
  // Join, across every edge held both ways, the corners of its two triangles at each end.
  std::vector<int> parent(halfEdges.size());
  std::iota(parent.begin(), parent.end(), 0);
  // The following corner of the same triangle: corner 4 (triangle 1, k = 1) gives 5, and corner 5
  // wraps round to 3.
  auto next = [](int iCorner) { return iCorner - iCorner % 3 + (iCorner % 3 + 1) % 3; };
  for (const HalfEdge& h : halfEdges) {
    const std::uint64_t twinKey = (h.m_Key << 32) | (h.m_Key >> 32);
    const auto twin = std::lower_bound(halfEdges.begin(), halfEdges.end(), twinKey,
                                       [](const HalfEdge& iA, std::uint64_t iKey) { return iA.m_Key < iKey; });
    // A border edge has no twin and joins nothing. An inner edge is met from both sides, and the
    // side with the larger key is skipped so that its corners are joined once.
    if (twin == halfEdges.end() || twin->m_Key != twinKey || h.m_Key > twinKey) continue;
    // h runs a -> b from corner h.m_Corner (at a); the twin runs b -> a from its corner at b.
    parent[Find(parent, h.m_Corner)] = Find(parent, next(twin->m_Corner));
    // The other end: the corner after h's own lies at b, where the twin starts.
    parent[Find(parent, next(h.m_Corner))] = Find(parent, twin->m_Corner);
  }
  // The first corner met at a vertex sets its class, and a later corner with another root means a
  // second fan, such as two cones touching at their tips. A vertex that no triangle uses stays at
  // -1 and does not fail the test.
  std::vector<int> classOfVertex(iSoup.m_Positions.size(), -1);
  for (int corner = 0; corner < 3 * nbTriangles; ++corner) {
    const int vertex = iSoup.m_Triangles[corner / 3][corner % 3];
    const int root = Find(parent, corner);
    if (classOfVertex[vertex] < 0) classOfVertex[vertex] = root;
    else if (classOfVertex[vertex] != root) return false;
  }
  return true;
}

/// The soup as a CGAL mesh; false when its triangles are no oriented 2-manifold.
bool ToMesh(const TriangleSoup& iSoup, Mesh& oMesh) {
  std::vector<Epick::Point_3> points;
  points.reserve(iSoup.m_Positions.size());
  for (const VELMathPoint& p : iSoup.m_Positions) points.emplace_back(p.x, p.y, p.z);
  std::vector<std::vector<std::size_t>> polygons;
  polygons.reserve(iSoup.m_Triangles.size());
  for (const std::array<int, 3>& t : iSoup.m_Triangles)
    polygons.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]), static_cast<std::size_t>(t[2])});
  // This must come before the conversion, which has a manifold soup as its precondition. On false,
  // oMesh is left as it was passed.
  if (!IsOrientedManifold(iSoup)) return false;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, oMesh);
  return true;
}

/// Whether the soup holds a pair of intersecting triangles (eSound when none).
SoupCheck CheckIntersections(const TriangleSoup& iSoup) {
  std::vector<std::array<int, 2>> pairs;
  // One pair settles the answer, so the search may stop at the first. A failed search has its own
  // result, because an empty pair list would otherwise read as sound.
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(iSoup, true, pairs))) return SoupCheck::eGeometryFailed;
  return pairs.empty() ? SoupCheck::eSound : SoupCheck::eSelfIntersecting;
}


/// The triangles of the soup listed in iTriangles, as a soup of their own (vertices renumbered
/// in order of first use).
TriangleSoup SubSoup(const TriangleSoup& iSoup, const std::vector<int>& iTriangles) {
  TriangleSoup part;
  // New number of an old vertex, -1 until it is copied. If the first triangle is (7, 2, 9), it
  // becomes (0, 1, 2), and later uses of vertex 2 find 1 here.
  std::vector<int> renumbered(iSoup.m_Positions.size(), -1);
  for (int t : iTriangles) {
    std::array<int, 3> corners{};
    for (int k = 0; k < 3; ++k) {
      int& v = renumbered[iSoup.m_Triangles[t][k]];
      if (v < 0) {
        v = static_cast<int>(part.m_Positions.size());
        part.m_Positions.push_back(iSoup.m_Positions[iSoup.m_Triangles[t][k]]);
      }
      corners[k] = v;
    }
    part.m_Triangles.push_back(corners);
  }
  return part;
}


}  // namespace

HRESULT BuildOperandSoup(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                         TriangleSoup& oSoup) {
  HRESULT hr = BuildTriangleSoup(iBody, oSoup);
  // The loop runs on after a non-finite result, so the soup ends up wholly transformed even when
  // the call fails; callers must go by the returned code.
  if (SUCCEEDED(hr) && iTransformation)
    for (VELMathPoint& p : oSoup.m_Positions) {
      p = *iTransformation * p;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) hr = E_INVALIDARG;
    }
  return hr;
}

HRESULT BuildCanonicalOperandSoup(const char* iOperator, std::size_t iPosition, const VELPolyBody& iBody,
                                  const VELMathTransformation* iTransformation, TriangleSoup& oSoup) {
  const HRESULT hr = BuildOperandSoup(iBody, iTransformation, oSoup);
  // Whatever code the build failed with, the caller gets E_INVALIDARG, and the soup is left
  // without canonical order.
  if (FAILED(hr)) {
    VEL_LOG_ERROR(iOperator << ": operand " << iPosition << " has a coordinate that is not finite");
    return E_INVALIDARG;
  }
  CanonicalizeSoup(oSoup);
  return S_OK;
}

HRESULT CheckTwoValidOperands(const char* iOperator, std::size_t iCount, bool iOneInvalid) {
  if (iCount == 2 && !iOneInvalid) return S_OK;
  VEL_LOG_ERROR(iOperator << ": two valid operands are needed, " << iCount << " given"
                          << (iOneInvalid ? " (one is invalid)" : ""));
  return E_INVALIDARG;
}

SoupCheck CheckSurfaceSoup(const TriangleSoup& iSoup, bool& oHasBorder) {
  Mesh mesh;
  oHasBorder = false;
  if (!ToMesh(iSoup, mesh)) return SoupCheck::eNotManifold;
  // Set before the intersection test, so the border flag also holds for a surface that turns out
  // to intersect itself.
  oHasBorder = !CGAL::is_closed(mesh);
  return CheckIntersections(iSoup);
}

// The tests run in a fixed order: manifold, closed, free of intersections, then orientation. The
// last needs a closed mesh, and its answer means little on a surface that crosses itself. iTouched
// must have an entry for each vertex the triangles use.
SoupCheck CheckResultSoup(const TriangleSoup& iSoup, const std::vector<bool>& iTouched) {
  Mesh mesh;
  if (!ToMesh(iSoup, mesh)) return SoupCheck::eNotManifold;
  if (!CGAL::is_closed(mesh)) return SoupCheck::eOpen;
  // The triangles with a touched vertex, then every triangle whose box meets one of theirs.
  using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, int>;
  const int nbTriangles = static_cast<int>(iSoup.m_Triangles.size());
  std::vector<Box> all, touched;
  all.reserve(nbTriangles);
  std::vector<bool> candidate(nbTriangles, false);
  for (int t = 0; t < nbTriangles; ++t) {
    const std::array<int, 3>& c = iSoup.m_Triangles[t];
    // A default box is empty, so adding the first corner makes it exactly that point and the other
    // two widen it.
    CGAL::Bbox_3 box;
    for (int v : c) {
      const VELMathPoint& p = iSoup.m_Positions[v];
      box += CGAL::Bbox_3(p.x, p.y, p.z, p.x, p.y, p.z);
    }
    // The triangle index travels inside the box because the box intersection reorders the ranges
    // it is given; a position in the list would no longer tell the triangle.
    all.emplace_back(box, t);
    if (iTouched[c[0]] || iTouched[c[1]] || iTouched[c[2]]) {
      touched.emplace_back(box, t);
      candidate[t] = true;
    }
  }
  // The callback receives the touched box first and the box from the full list second, so the
  // second one's triangle is marked. Boxes that merely touch count as meeting, which matters
  // because touching triangles count as intersecting.
  if (!touched.empty())
    CGAL::box_intersection_d(touched.begin(), touched.end(), all.begin(), all.end(),
                             [&](const Box&, const Box& iOther) { candidate[iOther.info()] = true; });
  std::vector<int> kept;
  for (int t = 0; t < nbTriangles; ++t)
    if (candidate[t]) kept.push_back(t);
  // With nothing touched there is no candidate and the test is skipped. The vertices are
  // renumbered in the sub-soup, which does no harm as the verdict alone is used, not the pair's
  // indices.
  if (!kept.empty()) {
    const SoupCheck intersections = CheckIntersections(SubSoup(iSoup, kept));
    if (intersections != SoupCheck::eSound) return intersections;
  }
  if (!PMP::is_outward_oriented(mesh)) return SoupCheck::eInsideOut;
  return SoupCheck::eSound;
}

SoupCheck CheckSolidSoup(const TriangleSoup& iSoup) {
  Mesh mesh;
  if (!ToMesh(iSoup, mesh)) return SoupCheck::eNotManifold;
  if (!CGAL::is_closed(mesh)) return SoupCheck::eOpen;
  // Here the whole soup is tested, since nothing is known about where its triangles came from. It
  // stands before the orientation test, which presumes a surface that does not cross itself.
  const SoupCheck intersections = CheckIntersections(iSoup);
  if (intersections != SoupCheck::eSound) return intersections;
  if (!PMP::is_outward_oriented(mesh)) return SoupCheck::eInsideOut;
  return SoupCheck::eSound;
}

void CanonicalizeSoup(TriangleSoup& ioSoup) {
  const std::size_t n = ioSoup.m_Positions.size();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  auto key = [&](int iVertex) {
    const VELMathPoint& p = ioSoup.m_Positions[iVertex];
    return std::array<double, 3>{p.x, p.y, p.z};
  };
  // Ties on coordinates are broken by index, which gives a total order, so std::sort has one
  // possible outcome.
  std::sort(order.begin(), order.end(), [&](int iA, int iB) { return key(iA) < key(iB) || (key(iA) == key(iB) && iA < iB); });
  std::vector<bool> used(n, false);
  for (const std::array<int, 3>& t : ioSoup.m_Triangles)
    for (int v : t) used[v] = true;
  std::vector<int> renumbered(n, -1);
  std::vector<VELMathPoint> positions;
  positions.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!used[order[k]]) continue;
    // Equal points are adjacent in this order, so comparing with the last kept one is enough.
    // Three used vertices sorted as p, p, q are numbered 0, 0, 1.
    if (positions.empty() || !(positions.back() == ioSoup.m_Positions[order[k]])) positions.push_back(ioSoup.m_Positions[order[k]]);
    renumbered[order[k]] = static_cast<int>(positions.size()) - 1;
  }
  for (std::array<int, 3>& t : ioSoup.m_Triangles) {
    for (int& v : t) v = renumbered[v];
    // Renumbering has to come first, as the smallest corner is chosen by the new numbers. Rotating
    // (5, 2, 7) gives (2, 7, 5): the cyclic order, and with it the normal, is kept, which sorting
    // the corners would not ensure.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  }
  std::sort(ioSoup.m_Triangles.begin(), ioSoup.m_Triangles.end());
  ioSoup.m_Positions = std::move(positions);
  // These lists describe the soup before its triangles were sorted and its vertices renumbered, so
  // they would no longer match.
  ioSoup.m_FaceOfTriangle.clear();
  ioSoup.m_IdOfTriangle.clear();
  ioSoup.m_VertexOfFaceVertex.clear();
}


std::vector<TriangleSoup> SplitIntoVolumeGroups(const TriangleSoup& iSoup) {
  // Shells: triangles joined through shared edges (union-find over the edges' first holders).
  const int nbTriangles = static_cast<int>(iSoup.m_Triangles.size());
  std::vector<int> parent(nbTriangles);
  std::iota(parent.begin(), parent.end(), 0);
  std::map<std::pair<int, int>, int> holder;
  for (int t = 0; t < nbTriangles; ++t)
    for (int k = 0; k < 3; ++k) {
      // The key ignores direction, as neighbours run through their shared edge in opposite ways:
      // (0, 1, 2) and (2, 1, 3) both give (1, 2) and are joined.
      const int a = iSoup.m_Triangles[t][k], b = iSoup.m_Triangles[t][(k + 1) % 3];
      auto [it, inserted] = holder.emplace(std::pair{std::min(a, b), std::max(a, b)}, t);
      if (!inserted) parent[Find(parent, t)] = Find(parent, it->second);
    }
  std::vector<std::vector<int>> shells;
  std::map<int, int> shellOfRoot;
  for (int t = 0; t < nbTriangles; ++t) {
    // Triangles are visited in ascending order, so shells are numbered by their first triangle and
    // list their triangles in ascending order.
    auto [it, inserted] = shellOfRoot.emplace(Find(parent, t), static_cast<int>(shells.size()));
    if (inserted) shells.emplace_back();
    shells[it->second].push_back(t);
  }
  const std::size_t nbShells = shells.size();
  std::vector<TriangleSoup> shellSoups(nbShells);
  // The side testers below refer to these meshes, so the list gets its full size here and must not
  // be resized or changed while they are in use.
  std::vector<Mesh> meshes(nbShells);
  std::vector<bool> outward(nbShells);
  // A shell of a solid soup is itself a closed manifold, which both the conversion and the
  // orientation test need.
  for (std::size_t s = 0; s < nbShells; ++s) {
    shellSoups[s] = SubSoup(iSoup, shells[s]);
    ToMesh(shellSoups[s], meshes[s]);
    outward[s] = PMP::is_outward_oriented(meshes[s]);
  }
  // Whether shell s lies inside shell o: its first vertex (shells of a solid do not touch).
  std::vector<std::optional<CGAL::Side_of_triangle_mesh<Mesh, Epick>>> inside(nbShells);
  auto isInside = [&](std::size_t s, std::size_t o) {
    if (!inside[o]) inside[o].emplace(meshes[o]);
    const VELMathPoint& p = shellSoups[s].m_Positions.front();
    return (*inside[o])(Epick::Point_3(p.x, p.y, p.z)) == CGAL::ON_BOUNDED_SIDE;
  };
  // The number of outward shells around a shell; cavities are not counted. Take a block A with a
  // cavity B, in it a loose block C with its own cavity D: the depths are A 0, B 1, C 1 and D 2.
  std::vector<int> depth(nbShells, 0);
  for (std::size_t s = 0; s < nbShells; ++s)
    for (std::size_t o = 0; o < nbShells; ++o)
      if (o != s && outward[o] && isInside(s, o)) ++depth[s];
  std::vector<std::vector<std::size_t>> members;
  std::vector<int> groupOfShell(nbShells, -1);
  // Groups for the outward shells are made in a pass of their own, because a cavity may be
  // numbered before the shell that holds it.
  for (std::size_t s = 0; s < nbShells; ++s)
    if (outward[s]) {
      groupOfShell[s] = static_cast<int>(members.size());
      members.push_back({s});
    }
  for (std::size_t s = 0; s < nbShells; ++s) {
    if (outward[s]) continue;
    // A cavity belongs to the innermost outward shell around it.
    for (std::size_t o = 0; o < nbShells; ++o)
      if (outward[o] && depth[o] == depth[s] - 1 && isInside(s, o)) {
        members[groupOfShell[o]].push_back(s);
        break;
      }
  }
  std::vector<TriangleSoup> groups;
  for (const std::vector<std::size_t>& group : members) {
    std::vector<int> triangles;
    for (std::size_t s : group) triangles.insert(triangles.end(), shells[s].begin(), shells[s].end());
    groups.push_back(SubSoup(iSoup, triangles));
  }
  return groups;
}

rpl::SharedPtr<VELPolyBody> BodyOfVolumeGroups(const std::vector<TriangleSoup>& iGroups) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  Poly::SetSolidType(*body);
  for (const TriangleSoup& group : iGroups) {
    rpl::SharedPtr<VELPolyBody> part = BodyOfSoup(group, true);
    // An empty group gives a part without a face, so it makes the whole call return null, as does
    // a mesh that could not be built.
    if (!part || part->GetNbFaces() != 1) return nullptr;
    VELPolyFace* face = body->MakeFace(part->GetFace(0)->GetSurface());
    body->VolumeAddFace(body->MakeVolume(), face);
  }
  return body;
}

rpl::SharedPtr<VELPolyBody> BodyOfSoup(const TriangleSoup& iSoup, bool iSolid) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  if (iSolid) Poly::SetSolidType(*body);
  if (iSoup.m_Triangles.empty()) return body;
  // Double precision matters: the soup is checked on its doubles, and coordinates rounded to a
  // shorter type could make vertices coincide or triangles cross afterwards.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  // The mesh hands out its own vertex ids, which need not equal the soup's indices, so triangles
  // are translated through this table.
  std::vector<int> idOf(iSoup.m_Positions.size(), 0);
  for (std::size_t v = 0; v < iSoup.m_Positions.size(); ++v)
    if (FAILED(mesh->AddVertex(iSoup.m_Positions[v], idOf[v]))) return nullptr;
  for (const std::array<int, 3>& t : iSoup.m_Triangles) {
    int id = 0;
    if (FAILED(mesh->AddTriangle(idOf[t[0]], idOf[t[1]], idOf[t[2]], id))) return nullptr;
  }
  body->MakeFace(*mesh);
  return body;
}

}  // namespace vel::meshops
