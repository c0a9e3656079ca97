// The planar section of a body: exact vertex sides, segments chained through shared edges and
// on-plane vertices, loops nested by exact point-in-loop tests.
#include "meshops/VELPolyBodyPlanarSectionOper.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "exact/VELPolySegmentIntersector2D.h"
#include "meshops/VELPolyBodySolidSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

// Cuts the triangles copied at construction by the plane given to Run and turns the cut into a 2D
// polygon with two side layers. Inside Run, vertex sides give nodes and segments, segments become
// chains, chains become cleaned point runs, and runs become outer loops, holes or wires. Indices
// tie these stages together: a run remembers its nodes and segments, and a segment its soup
// triangle, which is how 3D points and body triangles reach the layers. The helpers before Run
// decide nesting and check the finished bars. The bar layer is a map keyed by bar index, so it
// must be told when a bar goes away.
HRESULT VELPolyPolygonBarSurfaceLayer::SetOrigin(const VELPolyBar2D* iBar, const Origin& iOrigin) {
  if (!iBar) return E_POINTER;
  m_Origins[iBar->GetIndex()] = iOrigin;
  return S_OK;
}

// Leaves oOrigin untouched unless an origin is found. S_FALSE passes a SUCCEEDED test, so callers
// have to compare with S_OK before reading the result.
HRESULT VELPolyPolygonBarSurfaceLayer::GetOrigin(const VELPolyBar2D* iBar, Origin& oOrigin) const {
  if (!iBar) return E_POINTER;
  const auto it = m_Origins.find(iBar->GetIndex());
  if (it == m_Origins.end()) return S_FALSE;
  oOrigin = it->second;
  return S_OK;
}

HRESULT VELPolyPolygonBarSurfaceLayer::PrepareToRemoveBar(VELPolyBar2D* iBar) {
  // Entries go by index, not by pointer: one left behind would be returned for a later bar that
  // carried the same index.
  if (iBar) m_Origins.erase(iBar->GetIndex());
  return S_OK;
}

namespace {

/// A point of the section: an edge crossing the plane or a vertex on it.
struct Node {
  VELMathPoint m_Point;
  VELMathPoint2D m_Uv;
  // Empty when a triangle only touches the plane at this point, one at the end of an open chain,
  // two inside a chain; Run refuses more than two.
  std::vector<int> m_Segments;
};

/// One triangle's piece of the section, between two nodes.
struct Segment {
  int m_Nodes[2] = {0, 0};
  int m_Triangle = 0;  ///< soup triangle
};

/// A chain of nodes and the segments between consecutive ones (one more segment closes a loop).
struct Chain {
  std::vector<int> m_Nodes;
  std::vector<int> m_Segments;
  bool m_Closed = false;
};

/// Winding of a closed point list around a point, exact; 0 also when the point is on the list's
/// boundary (oOnBoundary tells).
int Winding(const VELPolyExactArithmetic& iArithmetic, const std::vector<VELMathPoint2D>& iLoop,
            const VELMathPoint2D& iPoint, bool& oOnBoundary) {
  int winding = 0;
  oOnBoundary = false;
  for (std::size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& a = iLoop[k];
    const VELMathPoint2D& b = iLoop[(k + 1) % iLoop.size()];
    const int side = iArithmetic.Orientation2D(a, b, iPoint);
    // Zero orientation only says the point is on the edge's line; the box test limits that to the
    // edge itself. The early return keeps boundary points out of the count below.
    if (side == 0 && std::min(a.x, b.x) <= iPoint.x && iPoint.x <= std::max(a.x, b.x) &&
        std::min(a.y, b.y) <= iPoint.y && iPoint.y <= std::max(a.y, b.y)) {
      oOnBoundary = true;
      return 0;
    }
    // Each edge owns its lower end but not its upper one, so a corner level with the point is
    // counted once. For a point at y = 1, the edge from y = 0 to 1 is skipped and the next one,
    // from 1 to 2, counts. Horizontal edges never count.
    if (a.y <= iPoint.y) {
      if (b.y > iPoint.y && side > 0) ++winding;
    } else if (b.y <= iPoint.y && side < 0) {
      --winding;
    }
  }
  return winding;
}

/// Whether loop iInner lies inside loop iOuter: its first vertex off iOuter's boundary decides.
bool LoopInside(const VELPolyExactArithmetic& iArithmetic, const std::vector<VELMathPoint2D>& iInner,
                const std::vector<VELMathPoint2D>& iOuter) {
  for (const VELMathPoint2D& p : iInner) {
    bool onBoundary = false;
    const int winding = Winding(iArithmetic, iOuter, p, onBoundary);
    // One vertex can speak for the whole loop only as long as the loops do not cross; BarsCross
    // checks that on the built polygon. Any nonzero winding means inside, so iOuter may run either
    // way round. If all vertices lie on iOuter's boundary, the answer is false.
    if (!onBoundary) return winding != 0;
  }
  return false;
}

/// Whether two bars of the built polygon cross, touch away from a shared end, or overlap.
bool BarsCross(const VELPolyPolygon2D& iPolygon, const VELPolyExactArithmetic& iArithmetic) {
  struct Bar {
    VELMathPoint2D m_A, m_B;
    const VELPolyVertex2D* m_Ends[2];
    double m_Low, m_High;
  };
  std::vector<Bar> bars;
  for (Poly::Index v = 0; v < iPolygon.GetMaxVertexIndex(); ++v) {
    VELPolyVertex2D* vertex = iPolygon.GetVertex(v);
    if (!vertex) continue;
    for (VELPolyBar2D* bar = vertex->GetFirstBar(); bar; bar = bar->GetNextBarAround(vertex)) {
      // A bar is reached from both of its ends; taking it only from its start vertex lists it
      // once.
      if (bar->GetStartVertex() != vertex) continue;
      const VELMathPoint2D& a = bar->GetStartVertex()->GetPosition();
      const VELMathPoint2D& b = bar->GetEndVertex()->GetPosition();
      bars.push_back({a, b, {bar->GetStartVertex(), bar->GetEndVertex()}, std::min(a.x, b.x), std::max(a.x, b.x)});
    }
  }
  // Sorting by lowest x lets the inner loop stop at the first bar that starts right of bar i. If
  // bar i spans x from 0 to 2, a bar starting at 2 is still tested, and one starting at 2.5 ends
  // the scan.
  std::sort(bars.begin(), bars.end(), [](const Bar& iA, const Bar& iB) { return iA.m_Low < iB.m_Low; });
  const VELPolySegmentIntersector2D intersector(iArithmetic);
  for (std::size_t i = 0; i < bars.size(); ++i)
    for (std::size_t j = i + 1; j < bars.size() && bars[j].m_Low <= bars[i].m_High; ++j) {
      const Bar& p = bars[i];
      const Bar& q = bars[j];
      // The comparison is strict, so bars whose y ranges just touch still get the exact test.
      if (std::max(p.m_A.y, p.m_B.y) < std::min(q.m_A.y, q.m_B.y) || std::max(q.m_A.y, q.m_B.y) < std::min(p.m_A.y, p.m_B.y))
        continue;
      int shared = 0;
      // Ends are compared as vertex objects, not as positions: two different vertices at one
      // position are not a shared end, so bars meeting there count as crossing.
      for (const VELPolyVertex2D* e : p.m_Ends)
        if (e == q.m_Ends[0] || e == q.m_Ends[1]) ++shared;
      const int meet = intersector.Intersect(p.m_A, p.m_B, q.m_A, q.m_B);
      if (shared == 0 && meet != VELPolySegmentIntersector2D::eNoIntersection) return true;
      // Bars with a common end always meet there, so only an overlap along their length is an
      // error.
      if (shared == 1 && meet == VELPolySegmentIntersector2D::eOverlapping) return true;
    }
  return false;
}

}  // namespace

VELPolyBodyPlanarSectionOper::VELPolyBodyPlanarSectionOper(const VELPolyBody& iBody,
                                                           const VELPolyExactArithmetic* iArithmetic,
                                                           const VELMathTransformation* iTransformation,
                                                           VELSoftwareConfiguration* iConfiguration)
    : m_Arithmetic(iArithmetic ? *iArithmetic : VELPolyExactArithmetic()),
      m_Configuration(iConfiguration) {
  // A constructor has no result to return, so the outcome is stored and reported by Run. Building
  // the soup here lets one operator cut the same body by several planes.
  m_SoupResult = vel::meshops::BuildOperandSoup(iBody, iTransformation, m_Soup);
}

HRESULT VELPolyBodyPlanarSectionOper::Run(const VELMathPlane& iPlane, std::unique_ptr<VELPolyPolygon2D>& oPolygon,
                                          std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl>& oPositions,
                                          std::unique_ptr<VELPolyPolygonBarSurfaceLayer>& oBars) {
  // Outputs are cleared before the first check and filled only in the last step, so every result
  // other than S_OK leaves them null.
  oPolygon.reset();
  oPositions.reset();
  oBars.reset();
  if (vel::testing::ShouldFail("VELPolyBodyPlanarSectionOper::Run")) {
    VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: the section failed");
    return E_FAIL;
  }
  if (FAILED(m_SoupResult)) {
    VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: the body has a coordinate that is not finite");
    return E_INVALIDARG;
  }
  const VELMathPoint origin = iPlane.GetOrigin();
  const VELMathVector u = iPlane.GetFirstDirection(), v = iPlane.GetSecondDirection();
  const VELMathPoint atU = origin + u, atV = origin + v;
  auto finite = [](const VELMathPoint& iP) { return std::isfinite(iP.x) && std::isfinite(iP.y) && std::isfinite(iP.z); };
  // The test uses the same three rounded points that later decide the sides. Far from zero a
  // direction can vanish in the sum: 1e17 + 1 is 1e17 in double precision, which makes the points
  // coincide although U is not null.
  if (!finite(origin) || !finite(atU) || !finite(atV) || m_Arithmetic.AreColinear(origin, atU, atV)) {
    VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: the plane is degenerate or not finite");
    return E_INVALIDARG;
  }
  try {
    // Sides of the vertices: exact, a vertex on the plane counting in front.
    const std::size_t nbVertices = m_Soup.m_Positions.size();
    std::vector<int> side(nbVertices);
    // Kept apart from side, which merges on-plane vertices with those in front; nodeAt needs the
    // difference to use the vertex itself instead of a computed crossing.
    std::vector<bool> onPlane(nbVertices);
    for (std::size_t k = 0; k < nbVertices; ++k) {
      const int s = m_Arithmetic.Orientation3D(origin, atU, atV, m_Soup.m_Positions[k]);
      onPlane[k] = s == 0;
      side[k] = s < 0 ? -1 : 1;
    }
    const VELMathVector normal = u ^ v;
    // Products of U and V for solving d = a U + b V when the two are neither unit length nor
    // perpendicular. With U = (2,0,0), V = (1,1,0) and d = (3,1,0): uu = 4, uv = 2, vv = 2, det =
    // 4, du = 6, dv = 4, so a = (12 - 8) / 4 = 1 and b = (16 - 12) / 4 = 1.
    const double uu = u * u, uv = u * v, vv = v * v, det = uu * vv - uv * uv;
    auto toUv = [&](const VELMathPoint& iPoint) {
      const VELMathVector d = iPoint - origin;
      const double du = d * u, dv = d * v;
      return VELMathPoint2D((du * vv - dv * uv) / det, (dv * uu - du * uv) / det);
    };
    std::vector<Node> nodes;
    std::vector<Segment> segments;
    std::map<std::pair<int, int>, int> nodeOf;
    // The node where edge (behind, front) meets the plane: the front end when it lies on it.
    auto nodeAt = [&](int iBehind, int iFront) {
      // The key makes neighbouring triangles share a node, which is what chains segments together.
      // The sorted pair gives one key for both directions of an edge; the doubled index gives one
      // key for all edges that reach the same on-plane vertex.
      const std::pair<int, int> key =
          onPlane[iFront] ? std::pair{iFront, iFront} : std::pair{std::min(iBehind, iFront), std::max(iBehind, iFront)};
      auto [it, inserted] = nodeOf.emplace(key, static_cast<int>(nodes.size()));
      if (inserted) {
        Node node;
        const VELMathPoint& a = m_Soup.m_Positions[iBehind];
        const VELMathPoint& b = m_Soup.m_Positions[iFront];
        if (onPlane[iFront]) {
          node.m_Point = b;
        } else {
          const double da = (a - origin) * normal, db = (b - origin) * normal;
          // The length of the normal cancels in the ratio: da = -1 and db = 3 give t = 0.25. The
          // sides are exact but these distances are rounded, so they can come out equal or with
          // the same sign; the 0.5 avoids a division by zero and the clamp keeps the point on the
          // edge.
          const double t = da == db ? 0.5 : std::clamp(da / (da - db), 0.0, 1.0);
          node.m_Point = a + (b - a) * t;
        }
        node.m_Uv = toUv(node.m_Point);
        nodes.push_back(node);
      }
      return it->second;
    };
    for (std::size_t t = 0; t < m_Soup.m_Triangles.size(); ++t) {
      const std::array<int, 3>& tri = m_Soup.m_Triangles[t];
      // A triangle lying in the plane has all its vertices in front and is skipped here too.
      if (side[tri[0]] == side[tri[1]] && side[tri[1]] == side[tri[2]]) continue;
      Segment segment;
      segment.m_Triangle = static_cast<int>(t);
      int found = 0;
      for (int e = 0; e < 3 && found < 2; ++e) {
        const int a = tri[e], b = tri[(e + 1) % 3];
        if (side[a] == side[b]) continue;
        // With mixed sides exactly two edges change side, so both slots get filled. The end behind
        // always goes first, whichever way the triangle runs along the edge.
        segment.m_Nodes[found++] = side[a] < 0 ? nodeAt(a, b) : nodeAt(b, a);
      }
      // Happens when the only front vertex lies on the plane: both edges lead to that vertex, and
      // the triangle touches the plane in a point.
      if (segment.m_Nodes[0] == segment.m_Nodes[1]) continue;
      for (int n : segment.m_Nodes) nodes[n].m_Segments.push_back(static_cast<int>(segments.size()));
      segments.push_back(segment);
    }
    if (segments.empty()) return S_FALSE;
    // The walk below takes the one unused segment at each node; a third segment would make that
    // choice arbitrary.
    for (const Node& node : nodes)
      if (node.m_Segments.size() > 2) {
        VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: a point of the section at (" << node.m_Point.x << ", "
                                                                                  << node.m_Point.y << ", "
                                                                                  << node.m_Point.z << ") lies on "
                                                                                  << node.m_Segments.size()
                                                                                  << " segments");
        return E_FAIL;
      }

    // Chains: first from the ends of open ones, then the closed ones, in segment order.
    std::vector<bool> used(segments.size(), false);
    std::vector<Chain> chains;
    auto walk = [&](int iStartNode, int iFirstSegment) {
      Chain chain;
      int node = iStartNode, segment = iFirstSegment;
      chain.m_Nodes.push_back(node);
      while (segment >= 0 && !used[segment]) {
        used[segment] = true;
        const Segment& s = segments[segment];
        node = s.m_Nodes[0] == node ? s.m_Nodes[1] : s.m_Nodes[0];
        chain.m_Segments.push_back(segment);
        int next = -1;
        for (int candidate : nodes[node].m_Segments)
          if (!used[candidate]) next = candidate;
        // The start node is not added again, so a closed chain has as many nodes as segments and
        // an open one has one node more.
        if (node == iStartNode) {
          chain.m_Closed = true;
          break;
        }
        chain.m_Nodes.push_back(node);
        segment = next;
      }
      chains.push_back(std::move(chain));
    };
    // Open chains have to start at an end: begun in the middle, a walk would reach one end only
    // and split the chain. The used test stops a second walk from the far end.
    for (std::size_t n = 0; n < nodes.size(); ++n)
      if (nodes[n].m_Segments.size() == 1 && !used[nodes[n].m_Segments[0]])
        walk(static_cast<int>(n), nodes[n].m_Segments[0]);
    // Only segments of closed chains are left, so any of them can serve as the start.
    for (std::size_t s = 0; s < segments.size(); ++s)
      if (!used[s]) walk(segments[s].m_Nodes[0], static_cast<int>(s));

    // Point lists with consecutive 2D repeats dropped; each kept point remembers the segment
    // that leaves it.
    struct Run2D {
      std::vector<int> m_Nodes;
      // Holds -1 at the last point of an open chain that no segment leaves.
      std::vector<int> m_Leaving;
      std::vector<VELMathPoint2D> m_Points;
      bool m_Closed = false;
    };
    std::vector<Run2D> runs;
    for (const Chain& chain : chains) {
      Run2D run;
      run.m_Closed = chain.m_Closed;
      for (std::size_t k = 0; k < chain.m_Nodes.size(); ++k) {
        const VELMathPoint2D& p = nodes[chain.m_Nodes[k]].m_Uv;
        const int leaving = k < chain.m_Segments.size() ? chain.m_Segments[k] : -1;
        if (!run.m_Points.empty() && run.m_Points.back() == p) {
          // The segment between two equal points has no bar, so the kept point takes over the next
          // one. For A, B, B, C with segments 0, 1, 2 the result is A, B, C leaving by 0 and 2.
          if (leaving >= 0) run.m_Leaving.back() = leaving;
          continue;
        }
        run.m_Nodes.push_back(chain.m_Nodes[k]);
        run.m_Leaving.push_back(leaving);
        run.m_Points.push_back(p);
      }
      // The repeat can also sit across the closing step. Popping the last point drops only the
      // segment of zero length: A, B, C, A with segments 0 to 3 becomes A, B, C, and the bar from
      // C to A keeps segment 2.
      if (run.m_Closed)
        while (run.m_Points.size() > 1 && run.m_Points.back() == run.m_Points.front()) {
          run.m_Points.pop_back();
          run.m_Nodes.pop_back();
          run.m_Leaving.pop_back();
        }
      if (run.m_Points.size() >= (run.m_Closed ? 3u : 2u)) runs.push_back(std::move(run));
    }
    // Also reached when the plane does cut triangles but every chain shrinks to too few distinct
    // 2D points.
    if (runs.empty()) return S_FALSE;

    // Nesting of the loops.
    std::vector<int> loops;
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (runs[r].m_Closed) loops.push_back(static_cast<int>(r));
    std::vector<int> depth(runs.size(), 0), parent(runs.size(), -1);
    for (int l : loops)
      for (int m : loops)
        if (l != m && LoopInside(m_Arithmetic, runs[l].m_Points, runs[m].m_Points)) ++depth[l];
    // Needs the final depths, hence a second pass. Of three loops nested in each other, with
    // depths 0, 1 and 2, the innermost lies in both others, but only the one of depth 1 is its
    // parent.
    for (int l : loops)
      for (int m : loops)
        if (l != m && depth[m] == depth[l] - 1 && LoopInside(m_Arithmetic, runs[l].m_Points, runs[m].m_Points))
          parent[l] = m;

    auto polygon = std::make_unique<VELPolyPolygon2D>();
    auto positions = std::make_unique<VELPolyPolygonVertex3DPositionLayerImpl>();
    auto bars = std::make_unique<VELPolyPolygonBarSurfaceLayer>();
    polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
    auto originOf = [&](int iSegment) {
      const int t = segments[iSegment].m_Triangle;
      return VELPolyPolygonBarSurfaceLayer::Origin{m_Soup.m_FaceOfTriangle[t], m_Soup.m_IdOfTriangle[t]};
    };
    // The vertices of a run (reversed when asked) and the origins of the bars between them.
    auto addVertices = [&](const Run2D& iRun, bool iReverse, std::vector<VELPolyVertex2D*>& oVertices) -> HRESULT {
      const std::size_t m = iRun.m_Points.size();
      oVertices.assign(m, nullptr);
      for (std::size_t k = 0; k < m; ++k) {
        HRESULT hr = polygon->AddVertex(iRun.m_Points[k], oVertices[k]);
        if (FAILED(hr)) return hr;
        positions->Set3DPosition(oVertices[k], nodes[iRun.m_Nodes[k]].m_Point);
      }
      // Reversed only after the 3D positions are set, because until then vertex k still matches
      // node k of the run.
      if (iReverse) std::reverse(oVertices.begin(), oVertices.end());
      return S_OK;
    };
    // Bar k of a run joins its points k and k + 1 (the last and the first for a loop); the
    // vertices are given in run order.
    auto setOrigins = [&](const Run2D& iRun, const std::vector<VELPolyVertex2D*>& iVertices) {
      const std::size_t m = iVertices.size();
      const std::size_t nbBars = iRun.m_Closed ? m : m - 1;
      for (std::size_t k = 0; k < nbBars; ++k) {
        VELPolyBar2D* bar = polygon->FindBar(iVertices[k], iVertices[(k + 1) % m]);
        if (bar && iRun.m_Leaving[k] >= 0) bars->SetOrigin(bar, originOf(iRun.m_Leaving[k]));
      }
    };
    std::map<int, VELPolyFace2D*> faceOf;
    // Outer loops go first so that the face of a hole's parent exists when the hole is added.
    for (int outer : {0, 1})
      for (int l : loops) {
        const bool isOuter = depth[l] % 2 == 0;
        if (isOuter != (outer == 0)) continue;
        const Run2D& run = runs[l];
        const int sign = m_Arithmetic.SignOfArea(run.m_Points.data(), run.m_Points.size());
        const bool reverse = isOuter ? sign < 0 : sign > 0;
        std::vector<VELPolyVertex2D*> vertices;
        HRESULT hr = addVertices(run, reverse, vertices);
        VELPolyLoop2D* loop = nullptr;
        if (SUCCEEDED(hr)) hr = polygon->AddLoop(vertices, loop);
        if (SUCCEEDED(hr)) {
          // Back to run order, since m_Leaving is indexed that way; otherwise bars would get the
          // origins of other segments.
          if (reverse) std::reverse(vertices.begin(), vertices.end());
          setOrigins(run, vertices);
        }
        if (SUCCEEDED(hr)) {
          if (isOuter) {
            VELPolyFace2D* face = nullptr;
            hr = polygon->AddFace(loop, face);
            faceOf[l] = face;
          } else {
            // A hole has odd depth, so its parent has even depth and got a face in the first pass.
            // A hole without such a parent fails the whole section.
            hr = parent[l] >= 0 && faceOf.count(parent[l]) ? polygon->FaceAddLoop(faceOf[parent[l]], loop) : E_FAIL;
          }
        }
        if (FAILED(hr)) {
          VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: the section polygon could not be built");
          return E_FAIL;
        }
      }
    for (const Run2D& run : runs) {
      if (run.m_Closed) continue;
      std::vector<VELPolyVertex2D*> vertices;
      VELPolyWire2D* wire = nullptr;
      HRESULT hr = addVertices(run, false, vertices);
      if (SUCCEEDED(hr)) hr = polygon->AddWire(vertices, wire);
      if (FAILED(hr)) {
        VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: the section polygon could not be built");
        return E_FAIL;
      }
      setOrigins(run, vertices);
    }
    // The earlier decisions are exact, but the 2D points are rounded, so the check runs on the
    // finished polygon, with loops and wires together.
    if (BarsCross(*polygon, m_Arithmetic)) {
      VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: rounding made bars of the section cross");
      return E_FAIL;
    }
    oPolygon = std::move(polygon);
    oPositions = std::move(positions);
    oBars = std::move(bars);
    return S_OK;
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyPlanarSectionOper: the section failed: " << iError.what());
    return E_FAIL;
  }
}
