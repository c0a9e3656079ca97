#include "VELTORSplitAlong2DPoly.h"

#include "VELTORDisjointTriangleBatches.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "boolean2d/VELPolyBooleanOper2D.h"
#include "exact/VELMathExactPredicates.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox2D.h"
#include "math/VELTolerance.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "mesh/VELIPolySurfaceVertexFacetNeighborhood.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyTriangleUtil.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

namespace {

// Vertices of the result closer than the length tolerance are welded into one: two points that
// close (cut points lifted a hair apart, crossings of the zone on a triangle's edge a hair from
// each other) would bound an edge shorter than the tolerance, and with it a triangle lower than
// the height below which the body checks refuse it.
double WeldDistance() { return VELGetDefaultTolerance().GetLength(); }
// A piece point closer than this to an edge of its triangle's projection lies on that edge (the
// crossings of the zone with the edge are rounded to doubles).
constexpr double kInnerMargin = 1e-9;
// A border triangle (two edges on the border) lower than the length tolerance (the height below
// which the body checks refuse a triangle) is a sliver of the cut, removed.
double EarHeight() { return VELGetDefaultTolerance().GetLength(); }
// The pieces are refined until their triangles are this many times the length tolerance high
// (where new points can make them so): the weld may still move their corners a little.
constexpr double kRefinedHeightMargin = 1.25;
// Inner loop points closer than this many times the length tolerance to their kept neighbour
// are dropped: the refinement keeps its points twice the refined height away from every other
// point, so closer loop points make triangles it cannot mend.
constexpr double kDropReachFactor = 2.0 * kRefinedHeightMargin;

struct Candidate {
  int m_Index = 0;
  std::array<int, 3> m_VertexIds{};
  std::array<VELMathPoint, 3> m_Points{};
  int m_Orientation = 0;  // exact sign of the xy projection's orientation
};

// A vertex of the result before welding: a source vertex (m_Source > 0) or a new point.
struct ResultVertex {
  int m_Source = 0;
  VELMathPoint m_Position;
};

VELMathPoint2D XY(const VELMathPoint& iPoint) { return {iPoint.x, iPoint.y}; }

int ComputeOrientation(const std::array<VELMathPoint, 3>& iPoints) {
  return VELExpSignOfDeterminant(iPoints[0].x, iPoints[0].y, iPoints[1].x, iPoints[1].y, iPoints[0].x, iPoints[0].y,
                                 iPoints[2].x, iPoints[2].y);
}

// The point of the triangle's plane above (x, y). The projection is not degenerate (exact
// orientation non-zero); should its normal's z still round to 0, the mean height is used.
VELMathPoint LiftOntoPlane(const Candidate& iOwner, const VELMathPoint2D& iPoint) {
  const VELMathPoint& p0 = iOwner.m_Points[0];
  const VELMathVector normal = (iOwner.m_Points[1] - p0) ^ (iOwner.m_Points[2] - p0);
  if (normal.z == 0.0)
    return {iPoint.x, iPoint.y, (p0.z + iOwner.m_Points[1].z + iOwner.m_Points[2].z) / 3.0};
  const double z = p0.z - (normal.x * (iPoint.x - p0.x) + normal.y * (iPoint.y - p0.y)) / normal.z;
  return {iPoint.x, iPoint.y, z};
}

// Asks the 2D engine for an exact run with face membership: it is told of every face, and
// does nothing with it.
class ExactRunObserver final : public VELPolyBooleanOper2DBase::Observer {};

class SplitRun {
public:
  SplitRun(const VELIPolyMesh& iMesh, const VELPolyPolygon2D& iPolygon,
           const VELTORSplitAlong2DPoly::TriangleFilter* iFilter)
      : m_Mesh(iMesh), m_Polygon(iPolygon), m_Filter(iFilter) {}

  rpl::SharedPtr<VELIPolyMesh> Run() {
    CollectCandidates();
    std::vector<std::array<VELMathPoint2D, 3>> projections;
    projections.reserve(m_Candidates.size());
    for (const Candidate& c : m_Candidates)
      projections.push_back({XY(c.m_Points[0]), XY(c.m_Points[1]), XY(c.m_Points[2])});
    for (const auto& batch : BuildDisjointTriangleBatches(projections, m_CandidatesBox)) IntersectBatch(batch);
    return BuildResult();
  }

private:
  void CollectCandidates() {
    VELMathBox2D zoneBox;
    Poly::ComputeBoundingBox(m_Polygon, zoneBox);
    if (zoneBox.IsEmpty()) return;
    HRESULT hr = S_OK;
    const VELIPolyMeshTriangleWithVertexCoordsRange range(m_Mesh, hr);
    if (hr != S_OK) return;
    for (const auto& t : range) {
      VELMathBox2D box;
      for (const VELMathPoint& p : t.m_Positions) box.AddInside(XY(p));
      if (!box.IsIntersecting(zoneBox, 0.0)) continue;
      if (m_Filter && !(*m_Filter)(t.m_Index, t.m_VertexIds, t.m_Positions)) continue;
      Candidate c;
      c.m_Index = t.m_Index;
      c.m_VertexIds = t.m_VertexIds;
      c.m_Points = t.m_Positions;
      c.m_Orientation = ComputeOrientation(c.m_Points);
      // A triangle whose projection has no area holds no part of the zone's area.
      if (c.m_Orientation == 0) continue;
      m_CandidatesBox.AddInside(box);
      m_Candidates.push_back(c);
    }
  }

  void IntersectBatch(const std::vector<std::size_t>& iBatch) {
    VELPolyPolygon2D pieces;
    for (std::size_t c : iBatch) {
      std::vector<VELPolyVertex2D*> loop(3, nullptr);
      for (int k = 0; k < 3; ++k) pieces.AddVertex(XY(m_Candidates[c].m_Points[k]), loop[k]);
      VELPolyFace2D* face = nullptr;
      pieces.AddFace(loop, face);
    }
    const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
    VELPolyBooleanOper2D boolean(&arithmetic);
    ExactRunObserver observer;
    HRESULT hr = boolean.Set(&pieces, 0);
    if (SUCCEEDED(hr)) hr = boolean.AddOperand(1, m_Polygon);
    if (SUCCEEDED(hr)) hr = boolean.Run(VELPolyBooleanOper2DBase::eBooleanInside, &observer);
    if (FAILED(hr)) {
      vel::log::WritePlain("[error] invalid intersection is not working!\n");
      return;
    }
    int invalid = 0;
    std::vector<int> fed;
    for (VELPolyFaceIter2D faces(pieces, 1); VELPolyFace2D* face = faces.Current(); faces.Next()) {
      // Each face of the result lies in exactly one batch triangle: the fed face that covers it.
      fed.clear();
      const std::size_t* owner = nullptr;
      if (SUCCEEDED(boolean.GetFaceMembership(face, fed)))
        for (int f : fed)
          if (f >= 0 && static_cast<std::size_t>(f) < iBatch.size()) {
            owner = &iBatch[static_cast<std::size_t>(f)];
            break;
          }
      if (!owner || !AddPiece(face, *owner)) ++invalid;
    }
    if (invalid > 0)
      vel::log::WritePlain(
          vel::log::Format([&](std::ostream& s) { s << "End Iterative propagation with faceinvalid=" << invalid << "\n"; }));
  }

  // Adds the piece iFace of candidate iOwner: the candidate itself when the piece is the whole
  // triangle, else the piece's triangles. False when the piece cannot be triangulated.
  bool AddPiece(const VELPolyFace2D* iFace, std::size_t iOwner) {
    const Candidate& owner = m_Candidates[iOwner];
    std::vector<std::vector<VELMathPoint2D>> loops;
    for (VELPolyFaceLoopIter2D it(iFace); VELPolyLoop2D* loop = it.Current(); it.Next()) {
      loops.emplace_back();
      for (VELPolyLoopVertexIter2D v(loop); VELPolyVertex2D* vertex = v.Current(); v.Next())
        loops.back().push_back(vertex->GetPosition());
    }
    SnapToCorners(owner, loops);
    if (loops.empty() || loops[0].size() < 3) return true;  // the piece was thinner than the tolerance
    if (loops.size() == 1 && loops[0].size() == 3) {
      int matched = 0;
      for (const auto& p : loops[0])
        for (const auto& q : owner.m_Points)
          if (p.x == q.x && p.y == q.y) {
            ++matched;
            break;
          }
      if (matched == 3) {
        m_WholeTriangles.push_back(iOwner);
        return true;
      }
    }
    // One index per position. No bar takes a new point: a bar along a side of the owner is
    // shared with the piece of the triangle across that side, a bar of the cut may be shared
    // with another piece of the owner (zone faces that touch), and a point added on one side
    // only would open the surface there.
    std::vector<VELMathPoint2D> points;
    std::map<std::pair<double, double>, int> indexOf;
    std::vector<std::vector<int>> indexLoops;
    std::vector<std::vector<char>> splittable;
    for (const auto& loop : loops) {
      indexLoops.emplace_back();
      for (const VELMathPoint2D& p : loop) {
        const auto [it, isNew] = indexOf.emplace(std::make_pair(p.x, p.y), static_cast<int>(points.size()));
        if (isNew) points.push_back(p);
        indexLoops.back().push_back(it->second);
      }
      splittable.emplace_back(loop.size(), 0);
    }
    // A piece with points close together along the cut (a rounded outline) triangulated without
    // new points joins them to far corners in needles under the length tolerance: the piece is
    // refined inside until no triangle is that thin where inner points can mend it.
    vel::triangulate2d::RefinementOptions options;
    options.m_MinHeight = kRefinedHeightMargin * VELGetDefaultTolerance().GetLength();
    std::vector<VELMathPoint2D> added;
    std::vector<std::array<int, 3>> triangles;
    const int code = vel::triangulate2d::TriangulateLoopsRefined(points, indexLoops, splittable, options, added, triangles);
    if (code == vel::triangulate2d::eTriangulationEmpty) return true;  // the piece covers no area
    if (code != vel::triangulate2d::eTriangulationOk) return false;
    for (const auto& triangle : triangles) {
      std::array<int, 3> refs{};
      for (int k = 0; k < 3; ++k) {
        const auto index = static_cast<std::size_t>(triangle[k]);
        refs[k] = VertexOf(owner, iOwner, index < points.size() ? points[index] : added[index - points.size()]);
      }
      // The triangles turn counter-clockwise: the piece takes its source's turn.
      if (owner.m_Orientation < 0) std::swap(refs[0], refs[2]);
      m_NewTriangles.push_back(refs);
    }
    return true;
  }

  // Moves the piece's points within the length tolerance of a corner of its owner onto that
  // corner: a cut a hair from a corner would leave an edge of that hair's length, and triangles
  // thinner than the tolerance the body checks refuse. Points repeated by the snap go; a loop
  // left without area goes (the outer loop first: then the whole piece).
  static void SnapToCorners(const Candidate& iOwner, std::vector<std::vector<VELMathPoint2D>>& ioLoops) {
    const double reach = VELGetDefaultTolerance().GetLength();
    for (std::size_t l = 0; l < ioLoops.size(); ++l) {
      std::vector<VELMathPoint2D> snapped;
      for (VELMathPoint2D p : ioLoops[l]) {
        for (const VELMathPoint& corner : iOwner.m_Points) {
          const VELMathPoint2D c = XY(corner);
          if (std::hypot(p.x - c.x, p.y - c.y) <= reach) {
            p = c;
            break;
          }
        }
        if (snapped.empty() || snapped.back().x != p.x || snapped.back().y != p.y) snapped.push_back(p);
      }
      while (snapped.size() > 1 && snapped.back().x == snapped.front().x && snapped.back().y == snapped.front().y)
        snapped.pop_back();
      DropInnerPointsNearNeighbours(iOwner, kDropReachFactor * reach, snapped);
      if (snapped.size() < 3) {
        if (l == 0) {
          ioLoops.clear();
          return;
        }
        ioLoops.erase(ioLoops.begin() + static_cast<std::ptrdiff_t>(l));
        --l;
        continue;
      }
      ioLoops[l] = std::move(snapped);
    }
  }

  // True when the point lies inside the owner's projection farther than kInnerMargin from each
  // of its edges: a point no other triangle's piece holds (points of the owner's edges are
  // shared with the neighbour across the edge).
  static bool IsInnerPoint(const Candidate& iOwner, const VELMathPoint2D& iPoint) {
    for (int k = 0; k < 3; ++k) {
      const VELMathPoint2D a = XY(iOwner.m_Points[k]);
      const VELMathPoint2D b = XY(iOwner.m_Points[(k + 1) % 3]);
      const int side = VELExpSignOfDeterminant(a.x, a.y, b.x, b.y, a.x, a.y, iPoint.x, iPoint.y);
      if (side != iOwner.m_Orientation) return false;
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      const double cross = (b.x - a.x) * (iPoint.y - a.y) - (b.y - a.y) * (iPoint.x - a.x);
      if (std::fabs(cross) <= kInnerMargin * length) return false;
    }
    return true;
  }

  // Drops the inner points of a loop within iReach of the point kept before them or of a
  // point on the owner's edges after them (zone corners a hair from each other or from where the
  // zone crosses the owner's edge): the short edges would make triangles thinner than the
  // tolerance, which no inner point mends. Each dropped point lies within iReach of a kept one
  // (a chain of close points is thinned, not eaten), so the loop moves by at most iReach. Points
  // on the owner's edges stay, so the pieces on both sides of an edge keep the same points there.
  static void DropInnerPointsNearNeighbours(const Candidate& iOwner, double iReach, std::vector<VELMathPoint2D>& ioLoop) {
    const std::size_t n = ioLoop.size();
    if (n <= 3) return;
    std::vector<char> inner(n, 0);
    std::size_t start = 0;
    for (std::size_t i = n; i-- > 0;) {
      inner[i] = IsInnerPoint(iOwner, ioLoop[i]) ? 1 : 0;
      if (!inner[i]) start = i;
    }
    auto near = [iReach](const VELMathPoint2D& a, const VELMathPoint2D& b) { return std::hypot(a.x - b.x, a.y - b.y) <= iReach; };
    std::vector<VELMathPoint2D> kept{ioLoop[start]};
    for (std::size_t k = 1; k < n; ++k) {
      const std::size_t i = (start + k) % n, next = (i + 1) % n;
      const bool drop = inner[i] && (near(ioLoop[i], kept.back()) || (!inner[next] && near(ioLoop[i], ioLoop[next])));
      if (!drop) kept.push_back(ioLoop[i]);
    }
    // The last kept point against the first one (kept: on an edge, or the loop's first point).
    if (kept.size() > 3 && inner[start] == 0 && IsInnerPoint(iOwner, kept.back()) && near(kept.back(), kept.front()))
      kept.pop_back();
    if (kept.size() >= 3) ioLoop = std::move(kept);
  }

  // The result vertex of a piece corner: the owner's vertex when the corner is one, else a new
  // vertex lifted onto the owner's plane (one per owner and position).
  int VertexOf(const Candidate& iOwner, std::size_t iOwnerSlot, const VELMathPoint2D& iPoint) {
    for (int k = 0; k < 3; ++k)
      if (iOwner.m_Points[k].x == iPoint.x && iOwner.m_Points[k].y == iPoint.y) return SourceVertex(iOwner, k);
    const auto key = std::make_tuple(iOwnerSlot, iPoint.x, iPoint.y);
    const auto found = m_NewVertexOf.find(key);
    if (found != m_NewVertexOf.end()) return found->second;
    const int ref = -static_cast<int>(m_NewPoints.size()) - 1;
    m_NewPoints.push_back(LiftOntoPlane(iOwner, iPoint));
    m_NewVertexOf.emplace(key, ref);
    return ref;
  }

  static int SourceVertex(const Candidate& iOwner, int iCorner) { return iOwner.m_VertexIds[iCorner]; }

  // Vertex slots of the result in order: source vertices ascending, then the new points.
  std::vector<ResultVertex> CollectResultVertices(std::map<int, int>& oSlotOfSource) const {
    for (std::size_t c : m_WholeTriangles)
      for (int id : m_Candidates[c].m_VertexIds) oSlotOfSource[id] = 0;
    for (const auto& t : m_NewTriangles)
      for (int ref : t)
        if (ref > 0) oSlotOfSource[ref] = 0;
    std::vector<ResultVertex> vertices;
    for (auto& [id, slot] : oSlotOfSource) {
      slot = static_cast<int>(vertices.size());
      ResultVertex v;
      v.m_Source = id;
      m_Mesh.GetVertexPosition(id, v.m_Position);
      vertices.push_back(v);
    }
    for (const VELMathPoint& p : m_NewPoints) vertices.push_back({0, p});
    return vertices;
  }

  // Welds the slots within WeldDistance(): from the smallest pending slot, its group is the
  // pending slots within reach; the group takes the smallest slot, and the position of its
  // source vertex when it has one (a source vertex is where the rest of the mesh meets the
  // piece, it stays), else the mean of its new points.
  static std::vector<int> WeldCloseVertices(std::vector<ResultVertex>& ioVertices) {
    const double reach = WeldDistance();
    std::vector<int> representative(ioVertices.size());
    for (std::size_t i = 0; i < ioVertices.size(); ++i) representative[i] = static_cast<int>(i);
    using CellKey = std::tuple<long long, long long, long long>;
    std::map<CellKey, std::vector<int>> cells;
    auto keyOf = [reach](const VELMathPoint& p) {
      return CellKey(static_cast<long long>(std::floor(p.x / reach)), static_cast<long long>(std::floor(p.y / reach)),
                     static_cast<long long>(std::floor(p.z / reach)));
    };
    for (std::size_t i = 0; i < ioVertices.size(); ++i) cells[keyOf(ioVertices[i].m_Position)].push_back(static_cast<int>(i));
    std::vector<char> done(ioVertices.size(), 0);
    std::vector<int> group;
    for (std::size_t v = 0; v < ioVertices.size(); ++v) {
      if (done[v]) continue;
      done[v] = 1;
      const VELMathPoint origin = ioVertices[v].m_Position;
      const CellKey key = keyOf(origin);
      group.assign(1, static_cast<int>(v));
      for (long long dx = -1; dx <= 1; ++dx)
        for (long long dy = -1; dy <= 1; ++dy)
          for (long long dz = -1; dz <= 1; ++dz) {
            const auto found = cells.find(CellKey(std::get<0>(key) + dx, std::get<1>(key) + dy, std::get<2>(key) + dz));
            if (found == cells.end()) continue;
            for (int other : found->second)
              if (!done[other] && ioVertices[other].m_Position.DistanceTo(origin) <= reach) {
                done[other] = 1;
                group.push_back(other);
              }
          }
      if (group.size() < 2) continue;
      std::sort(group.begin(), group.end());
      for (int g : group) representative[g] = static_cast<int>(v);
      // The source slots come first: the origin is a source when the group holds one.
      if (ioVertices[v].m_Source > 0) continue;
      VELMathVector sum(0, 0, 0);
      for (int g : group) sum = sum + (ioVertices[g].m_Position - VELMathPoint(0, 0, 0));
      ioVertices[v].m_Position = VELMathPoint(0, 0, 0) + sum * (1.0 / static_cast<double>(group.size()));
    }
    return representative;
  }

  rpl::SharedPtr<VELIPolyMesh> BuildResult() const {
    rpl::SharedPtr<VELPolyMeshImpl> result = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
    std::map<int, int> slotOfSource;
    std::vector<ResultVertex> vertices = CollectResultVertices(slotOfSource);
    const std::vector<int> representative = WeldCloseVertices(vertices);
    std::vector<int> idOfSlot(vertices.size(), 0);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      if (representative[i] != static_cast<int>(i)) continue;
      if (FAILED(result->AddVertex(vertices[i].m_Position, idOfSlot[i])))
        vel::log::WritePlain("invalid vertex add\n");
    }
    const std::size_t nbSources = slotOfSource.size();
    auto idOf = [&](int iRef) {
      const std::size_t slot = iRef > 0 ? static_cast<std::size_t>(slotOfSource.at(iRef))
                                        : nbSources + static_cast<std::size_t>(-iRef - 1);
      return idOfSlot[static_cast<std::size_t>(representative[slot])];
    };
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::size_t> whole(m_WholeTriangles);
    std::sort(whole.begin(), whole.end());
    for (std::size_t c : whole) {
      const auto& ids = m_Candidates[c].m_VertexIds;
      triangles.push_back({idOf(ids[0]), idOf(ids[1]), idOf(ids[2])});
    }
    for (const auto& t : m_NewTriangles) triangles.push_back({idOf(t[0]), idOf(t[1]), idOf(t[2])});
    for (const auto& t : triangles) {
      // A triangle collapsed by the weld (a repeated vertex) is no part of the surface.
      if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;
      int id = 0;
      if (FAILED(result->AddTriangle(t[0], t[1], t[2], id)))
        vel::log::WritePlain(vel::log::Format(
            [&](std::ostream& s) { s << "Cannot add triangle " << t[0] << " " << t[1] << " " << t[2] << "\n"; }));
    }
    FlipSliverDiagonals(*result);
    RemoveBorderEars(*result);
    return rpl::SharedPtr<VELIPolyMesh>(std::move(result));
  }

  // Flips, pass after pass, the longest edge of each triangle lower than the length tolerance
  // (a sliver of the source mesh kept whole, or one the weld made) when the edge is shared with
  // one other triangle: the pair's quadrilateral takes its other diagonal when both new
  // triangles turn the way the old ones did in plan (exact orientations, so no fold) and the
  // lower of them is higher than the lower of the old ones. The border does not change, so the
  // pieces keep their outline; a pass flips no two pairs with a common vertex, and the passes
  // stop when one flips none (each flip raises the pair's lowest height, but the passes are
  // capped all the same).
  static void FlipSliverDiagonals(VELIPolyMesh& ioMesh) {
    constexpr int kMaxPasses = 16;
    struct Corners {
      std::array<int, 3> m_Ids;
      std::array<VELMathPoint, 3> m_Points;
    };
    auto orientation = [](const VELMathPoint& a, const VELMathPoint& b, const VELMathPoint& c) {
      return VELExpSignOfDeterminant(a.x, a.y, b.x, b.y, a.x, a.y, c.x, c.y);
    };
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = ioMesh.GetVertexFacetNeighborhood();
      std::map<int, Corners> corners;
      std::vector<int> slivers;
      HRESULT hr = S_OK;
      for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(ioMesh, hr)) {
        corners[t.m_Index] = {t.m_VertexIds, t.m_Positions};
        if (VELPolyTriangleUtil::ComputeSmallestHeight(t.m_Positions[0], t.m_Positions[1], t.m_Positions[2]) < EarHeight())
          slivers.push_back(t.m_Index);
      }
      std::vector<char> usedVertex;
      auto used = [&usedVertex](int iVertex) {
        return static_cast<std::size_t>(iVertex) < usedVertex.size() && usedVertex[static_cast<std::size_t>(iVertex)];
      };
      auto use = [&usedVertex](int iVertex) {
        if (static_cast<std::size_t>(iVertex) >= usedVertex.size()) usedVertex.resize(static_cast<std::size_t>(iVertex) + 1, 0);
        usedVertex[static_cast<std::size_t>(iVertex)] = 1;
      };
      std::vector<int> onEdge;
      bool flipped = false;
      for (int t : slivers) {
        const Corners& sliver = corners.at(t);
        // The longest edge: from corner k to k + 1, opposite corner k + 2.
        int k = 0;
        for (int j = 1; j < 3; ++j)
          if (sliver.m_Points[j].DistanceTo(sliver.m_Points[(j + 1) % 3]) >
              sliver.m_Points[k].DistanceTo(sliver.m_Points[(k + 1) % 3]))
            k = j;
        const int a = sliver.m_Ids[k], b = sliver.m_Ids[(k + 1) % 3], c = sliver.m_Ids[(k + 2) % 3];
        if (used(a) || used(b) || used(c)) continue;
        neighborhood->GetEdgeFacets(a, b, onEdge);
        if (onEdge.size() != 2) continue;
        const int u = onEdge[0] == t ? onEdge[1] : onEdge[0];
        const auto found = corners.find(u);
        if (found == corners.end()) continue;
        const Corners& other = found->second;
        // The other triangle runs the edge from b to a (a consistently oriented pair).
        int m = 0;
        while (m < 3 && !(other.m_Ids[m] == b && other.m_Ids[(m + 1) % 3] == a)) ++m;
        if (m == 3) continue;
        const int d = other.m_Ids[(m + 2) % 3];
        if (d == c || used(d)) continue;
        neighborhood->GetEdgeFacets(c, d, onEdge);
        if (!onEdge.empty()) continue;
        const VELMathPoint &pa = sliver.m_Points[k], &pb = sliver.m_Points[(k + 1) % 3],
                           &pc = sliver.m_Points[(k + 2) % 3], &pd = other.m_Points[(m + 2) % 3];
        const int turn = orientation(pa, pb, pc);
        if (turn == 0 || orientation(pb, pa, pd) != turn || orientation(pc, pa, pd) != turn ||
            orientation(pd, pb, pc) != turn)
          continue;
        const double before = std::min(VELPolyTriangleUtil::ComputeSmallestHeight(pa, pb, pc),
                                       VELPolyTriangleUtil::ComputeSmallestHeight(pb, pa, pd));
        const double after = std::min(VELPolyTriangleUtil::ComputeSmallestHeight(pc, pa, pd),
                                      VELPolyTriangleUtil::ComputeSmallestHeight(pd, pb, pc));
        if (!(after > before)) continue;
        int id = 0;
        if (FAILED(ioMesh.RemoveTriangle(t, false))) continue;
        if (FAILED(ioMesh.RemoveTriangle(u, false))) {
          // The pair stays as it was: the sliver goes back rather than leave a hole.
          if (FAILED(ioMesh.AddTriangle(a, b, c, id))) vel::log::WritePlain("invalid triangle add\n");
          continue;
        }
        if (FAILED(ioMesh.AddTriangle(c, a, d, id)) || FAILED(ioMesh.AddTriangle(d, b, c, id)))
          vel::log::WritePlain(vel::log::Format(
              [&](std::ostream& s) { s << "Cannot add triangle " << c << " " << a << " " << d << " " << b << "\n"; }));
        for (int v : {a, b, c, d}) use(v);
        flipped = true;
      }
      if (!flipped) return;
    }
  }

  // Removes, pass after pass, the triangles with two edges on the border and a height below
  // the length tolerance (slivers along the cut), until a pass removes none.
  static void RemoveBorderEars(VELIPolyMesh& ioMesh) {
    for (bool removed = true; removed;) {
      removed = false;
      const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = ioMesh.GetVertexFacetNeighborhood();
      std::vector<int> ears;
      std::vector<int> onEdge;
      HRESULT hr = S_OK;
      for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(ioMesh, hr)) {
        int border = 0;
        for (int k = 0; k < 3; ++k) {
          neighborhood->GetEdgeFacets(t.m_VertexIds[k], t.m_VertexIds[(k + 1) % 3], onEdge);
          if (onEdge.size() == 1) ++border;
        }
        if (border >= 2 &&
            VELPolyTriangleUtil::ComputeSmallestHeight(t.m_Positions[0], t.m_Positions[1], t.m_Positions[2]) < EarHeight())
          ears.push_back(t.m_Index);
      }
      for (int t : ears) removed = SUCCEEDED(ioMesh.RemoveTriangle(t, false)) || removed;
    }
  }

  const VELIPolyMesh& m_Mesh;
  const VELPolyPolygon2D& m_Polygon;
  const VELTORSplitAlong2DPoly::TriangleFilter* m_Filter;
  std::vector<Candidate> m_Candidates;
  VELMathBox2D m_CandidatesBox;
  std::vector<std::size_t> m_WholeTriangles;           // candidate slots kept as themselves
  std::vector<std::array<int, 3>> m_NewTriangles;      // refs: > 0 source vertex id, < 0 new point
  std::vector<VELMathPoint> m_NewPoints;
  std::map<std::tuple<std::size_t, double, double>, int> m_NewVertexOf;
};

}  // namespace

rpl::SharedPtr<VELIPolyMesh> VELTORSplitAlong2DPoly::Run(const VELIPolyMesh& iMesh, const VELPolyPolygon2D& iPolygon,
                                                         bool /*iReverse*/) const {
  try {
    return SplitRun(iMesh, iPolygon, m_Filter).Run();
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the split along a 2D polygon failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the split along a 2D polygon failed");
  }
  return rpl::SharedPtr<VELIPolyMesh>(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
}
