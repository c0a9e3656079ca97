#include "VELTORCZAutoOverlappingZoneDivider.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "exact/VELMathExactPredicates.h"
#include "math/VELMathBox.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELKIBMeshUtilities.h"
#include "spatial/VELKIBRaster.h"
#include "stream/VELKIBPerfo.h"
#include "stream/VELLogLines.h"

namespace {

// Margin of the box around the mesh before the grid is laid over it (mesh length unit).
constexpr double kGridBoxMargin = 0.001;
// Margin of the raster's cells (mesh length unit): conservative, so that no touching is missed.
constexpr double kRasterMargin = 0.0001;
const char* const kCategory = "VELTORCZAutoOverlappingZoneDivider";

// Starts a timer on the spy, when there is one, and stops it at the end of the scope.
class ScopedTimer {
public:
  ScopedTimer(VELKIBPerfo* iSpy, const char* iCategory, const char* iName)
      : m_Spy(iSpy), m_Category(iCategory), m_Name(iName) {
    if (m_Spy) m_Spy->StartTimer(m_Category, m_Name, 0);
  }
  ~ScopedTimer() {
    if (m_Spy) m_Spy->StopTimer(m_Category, m_Name);
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
  VELKIBPerfo* m_Spy;
  const char* m_Category;
  const char* m_Name;
};

using Points2 = std::array<VELMathPoint2D, 3>;

// Exact orientation of three 2D points: +1 counter-clockwise, -1 clockwise, 0 collinear.
int O(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC) {
  return VELExpSignOfDeterminant(iA.x, iA.y, iB.x, iB.y, iA.x, iA.y, iC.x, iC.y);
}

bool SamePosition(const VELMathPoint& iA, const VELMathPoint& iB) {
  return iA.x == iB.x && iA.y == iB.y && iA.z == iB.z;
}

// A vertex strictly inside the triangle as given, or inside one of its edges (signs >= 0, at
// most one of them 0): only a counter-clockwise triangle can contain a vertex this way.
bool ContainsVertex(const Points2& iTri, const Points2& iOther) {
  for (const VELMathPoint2D& p : iOther) {
    const int a = O(p, iTri[0], iTri[1]);
    const int b = O(p, iTri[1], iTri[2]);
    const int c = O(p, iTri[2], iTri[0]);
    if (a >= 0 && b >= 0 && c >= 0 && (a == 0) + (b == 0) + (c == 0) <= 1) return true;
  }
  return false;
}

Points2 CounterClockwise(const Points2& iTri, int iOrientation) {
  return iOrientation > 0 ? iTri : Points2{iTri[0], iTri[2], iTri[1]};
}

// True when some edge line of iTri (counter-clockwise) leaves all of iOther on its closed outer
// side. For two convex polygons, disjoint interiors always have such a separating edge line
// among the edges of one or the other.
bool HasSeparatingEdge(const Points2& iTri, const Points2& iOther) {
  for (int e = 0; e < 3; ++e) {
    const VELMathPoint2D& p = iTri[e];
    const VELMathPoint2D& q = iTri[(e + 1) % 3];
    if (O(p, q, iOther[0]) <= 0 && O(p, q, iOther[1]) <= 0 && O(p, q, iOther[2]) <= 0) return true;
  }
  return false;
}

// The fixed tree on the signs of t's vertices against u's edges, kept for degenerate
// projections (where the interior test has no interior to speak of).
class SignTree {
public:
  SignTree(const Points2& iP, const Points2& iQ) : P(iP), Q(iQ) {}

  bool Decide() const {
    int a[3], b[3], c[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = O(P[i], Q[0], Q[1]);
      b[i] = O(P[i], Q[1], Q[2]);
      c[i] = O(P[i], Q[2], Q[0]);
    }
    // Vertex stage.
    if (a[0] > 0) {
      if (b[0] > 0) {
        if (c[0] < 0) return V(c[1], c[2], 2, 0);
      } else if (b[0] < 0) {
        if (c[0] > 0) return V(b[1], b[2], 1, 2);
      }
    } else if (a[0] < 0) {
      if (b[0] > 0 && c[0] > 0 && V(a[1], a[2], 0, 1)) return true;
    }
    // Edge stage.
    if (a[0] > 0) return b[0] < 0 && c[0] < 0 ? E(c[1], c[2], b[1], b[2], 2, 0, 1) : false;
    if (a[0] == 0) return false;
    if (b[0] < 0) return c[0] > 0 ? E(b[1], b[2], a[1], a[2], 1, 2, 0) : false;
    if (b[0] == 0) return false;
    return c[0] < 0 ? E(a[1], a[2], c[1], c[2], 0, 1, 2) : false;
  }

private:
  bool V(int x, int y, int i, int j) const {
    if (x > 0) {
      if (O(Q[i], P[0], P[1]) <= 0) return false;
      const int s = O(P[0], Q[j], P[1]);
      if (s > 0) return true;
      if (s == 0) return false;
      return O(P[0], Q[j], P[2]) > 0 && O(P[1], P[2], Q[j]) > 0;
    }
    if (x < 0 && y > 0) return O(P[1], P[2], Q[i]) > 0 && O(P[0], Q[j], P[2]) > 0;
    return false;
  }

  bool E(int x, int y, int z, int w, int i, int j, int k) const {
    if (x == 0 || (x < 0 && y <= 0)) return false;
    if (x < 0) {
      const int s = O(P[1], P[2], Q[i]);
      if (s > 0) return O(P[2], P[0], Q[j]) > 0;
      if (s == 0) return false;
      return O(P[1], P[2], Q[k]) > 0 && w > 0;
    }
    if (z == 0) return false;
    if (z < 0) return O(P[0], Q[k], P[1]) < 0 && w > 0 && O(P[1], P[2], Q[k]) > 0;
    const int r = O(P[0], Q[j], P[1]);
    if (r > 0) return O(P[0], Q[k], P[1]) < 0;
    if (r == 0) return false;
    return O(P[0], Q[j], P[2]) > 0 && y > 0;
  }

  const Points2& P;
  const Points2& Q;
};

Points2 Project(const std::array<VELMathPoint, 3>& iPoints) {
  return {VELMathPoint2D(iPoints[0].x, iPoints[0].y), VELMathPoint2D(iPoints[1].x, iPoints[1].y),
          VELMathPoint2D(iPoints[2].x, iPoints[2].y)};
}

bool LexLess(const VELMathPoint& iA, const VELMathPoint& iB) {
  if (iA.x != iB.x) return iA.x < iB.x;
  if (iA.y != iB.y) return iA.y < iB.y;
  return iA.z < iB.z;
}

}  // namespace

bool VELTORCZAutoOverlappingZoneDivider::IsOverlapping(const std::array<VELMathPoint, 3>& iT,
                                                       const std::array<VELMathPoint, 3>& iU) {
  int shared = 0;
  for (const VELMathPoint& q : iU)
    if (SamePosition(q, iT[0]) || SamePosition(q, iT[1]) || SamePosition(q, iT[2])) ++shared;
  const Points2 p = Project(iT);
  const Points2 q = Project(iU);
  if (shared == 3) return true;
  const int sT = O(p[0], p[1], p[2]);
  const int sU = O(q[0], q[1], q[2]);
  if (shared == 0 && (ContainsVertex(q, p) || ContainsVertex(p, q))) return true;
  if (sT != 0 && sU != 0) {
    // Both have an interior: they overlap unless an edge line separates them. On a shared edge
    // this is "the third vertices lie on the same side", whatever the vertex order.
    const Points2 a = CounterClockwise(p, sT);
    const Points2 b = CounterClockwise(q, sU);
    return !HasSeparatingEdge(a, b) && !HasSeparatingEdge(b, a);
  }
  // A degenerate projection: the rules on the signs alone.
  if (shared == 2) return sT != sU;
  if (shared == 1) return false;
  return SignTree(p, q).Decide();
}

VELTORCZAutoOverlappingZoneDivider::VELTORCZAutoOverlappingZoneDivider(const VELIPolyMesh* iMesh)
    : m_InputMesh(iMesh) {
  if (m_InputMesh) m_Voisineur = m_InputMesh->GetVertexFacetNeighborhood();
}

void VELTORCZAutoOverlappingZoneDivider::SetVerticalAngleTolerance(double iAngle) {
  m_SinVerticalAngleTolerance = std::sin(iAngle);
  m_CheckVertical = true;
}

VELKIBErrorTypes VELTORCZAutoOverlappingZoneDivider::ReadTriangle(int iTriangle, std::array<int, 3>& oIds,
                                                                  std::array<VELMathPoint, 3>& oPoints) const {
  int ids[3] = {0, 0, 0};
  if (FAILED(m_InputMesh->GetTriangle(iTriangle, ids))) return eKIBInvalidInput;
  for (int k = 0; k < 3; ++k) {
    oIds[k] = ids[k];
    if (FAILED(m_InputMesh->GetVertexPosition(ids[k], oPoints[k]))) return eKIBInvalidInput;
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORCZAutoOverlappingZoneDivider::Run() {
  if (!m_InputMesh) {
    VEL_LOG_NULLPOINTER("m_InputMesh");
    return eKIBNullObject;
  }
  try {
    const ScopedTimer runTimer(m_Spy, kCategory, "Run");
    const int n = m_InputMesh->GetNbTriangles();
    // An empty mesh has nothing to divide (and no grid to lay).
    if (n <= 0) return eKIBNoError;

    // Grid: k x k cells with k about sqrt(n), so that a cell holds a few triangles of a typical
    // mesh and the grid's size stays linear in n.
    const int k = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    VELMathBox box;
    m_InputMesh->GetBoundingBox(box);
    box.Inflate(kGridBoxMargin);
    const VELMathPoint low = box.GetLow();
    const VELMathPoint high = box.GetHigh();
    const double dx = high.x - low.x;
    const double dy = high.y - low.y;
    const double wx = dx / k;
    const double wy = dy / k;
    const int nx = static_cast<int>(std::ceil(dx / wx));
    const int ny = static_cast<int>(std::ceil(dy / wy));
    const VELKIBRaster raster(low.x, low.y, wx, wy, nx, ny, kRasterMargin);
    const std::size_t nbCells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    if (m_CellTriangles.size() != nbCells) m_CellTriangles.assign(nbCells, {});
    const std::size_t idBound = static_cast<std::size_t>(m_InputMesh->GetMaxTriangleIndex()) + 1;
    if (m_TriangleToMesh.size() < idBound) m_TriangleToMesh.resize(idBound, -1);

    std::deque<int> order;
    const VELKIBErrorTypes orderCode = OrderTrianglesForMeshBrowsing(order);

    std::vector<int> candidates;
    std::vector<int> rowSpans;
    std::vector<int> counts;
    std::vector<std::uint64_t> meshOrder;
    for (const int t : order) {
      std::array<int, 3> ids{};
      std::array<VELMathPoint, 3> points{};
      if (ReadTriangle(t, ids, points) != eKIBNoError) continue;
      const Points2 p = Project(points);

      candidates.clear();
      {
        const ScopedTimer timer(m_Spy, "Run", "RasterTri");
        int rows[2] = {100000, -100000};
        if (raster.GetPixelsImpactedByTriangle(p[0], p[1], p[2], rows, rowSpans) > 0 && rows[0] <= rows[1]) {
          for (int r = rows[0]; r <= rows[1]; ++r) {
            for (int c = rowSpans[2 * r]; c <= rowSpans[2 * r + 1]; ++c) {
              std::vector<int>& cell = m_CellTriangles[static_cast<std::size_t>(r) * nx + c];
              candidates.insert(candidates.end(), cell.begin(), cell.end());
              cell.push_back(t);
            }
          }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      }

      if (m_ResultMeshes.empty()) {
        AddTriangleToMesh(t, CreateNewMesh());
        continue;
      }

      // Vertex neighbours already placed, counted per mesh (an edge neighbour counts twice).
      counts.assign(m_ResultMeshes.size(), 0);
      if (!m_Voisineur) {
        VEL_LOG_NULLPOINTER("m_Voisineur");
        return eKIBNullObject;
      }
      for (const int v : ids) {
        for (const int u : m_Voisineur->GetVertexFacetSpan(v)) {
          if (u == t || u <= 0 || static_cast<std::size_t>(u) >= m_TriangleToMesh.size()) continue;
          if (m_TriangleToMesh[u] >= 0) ++counts[static_cast<std::size_t>(m_TriangleToMesh[u])];
        }
      }
      meshOrder.resize(m_ResultMeshes.size());
      for (std::size_t m = 0; m < meshOrder.size(); ++m) meshOrder[m] = m;
      std::stable_sort(meshOrder.begin(), meshOrder.end(),
                       [&](std::uint64_t a, std::uint64_t b) { return counts[a] > counts[b]; });

      // Candidates grouped by their mesh; one missing from the map (its placement failed) is
      // counted in mesh 0.
      std::vector<std::vector<int>> groups(m_ResultMeshes.size());
      {
        const ScopedTimer timer(m_Spy, "Run", "InvertMap");
        for (const int u : candidates) {
          if (m_TriangleToMesh[u] < 0) m_TriangleToMesh[u] = 0;
          groups[static_cast<std::size_t>(m_TriangleToMesh[u])].push_back(u);
        }
      }

      bool placed = false;
      for (const std::uint64_t m : meshOrder) {
        bool overlaps = false;
        {
          const ScopedTimer timer(m_Spy, "Run", "none_of");
          for (const int u : groups[m]) {
            std::array<int, 3> uIds{};
            std::array<VELMathPoint, 3> uPoints{};
            if (ReadTriangle(u, uIds, uPoints) != eKIBNoError) continue;
            if (IsOverlapping(points, uPoints)) {
              overlaps = true;
              break;
            }
          }
        }
        if (!overlaps) {
          AddTriangleToMesh(t, m);
          placed = true;
          break;
        }
      }
      if (!placed) AddTriangleToMesh(t, CreateNewMesh());
    }
    // The triangles ordered before a failure of the ordering are placed; the failure is still
    // the run's result, so that no caller takes a partial division for a whole one.
    return orderCode;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the division failed: " << e.what());
    return eKIBInvalidInput;
  }
}

VELKIBErrorTypes VELTORCZAutoOverlappingZoneDivider::OrderTrianglesForMeshBrowsing(std::deque<int>& oOrder) {
  if (!m_InputMesh) {
    VEL_LOG_NULLPOINTER("m_InputMesh");
    return eKIBNullObject;
  }
  // Every triangle with its lowest vertex, sorted by that vertex (ties by triangle id, so that
  // the order does not depend on the sort).
  struct Entry {
    int m_Triangle;
    VELMathPoint m_Lowest;
  };
  std::vector<Entry> sorted;
  sorted.reserve(static_cast<std::size_t>(m_InputMesh->GetNbTriangles()));
  for (int t = m_InputMesh->GetNextTriangle(0); t > 0; t = m_InputMesh->GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    std::array<VELMathPoint, 3> points{};
    if (ReadTriangle(t, ids, points) != eKIBNoError) {
      VEL_LOG_ERROR("the triangle " << t << " cannot be read");
      return eKIBInvalidInput;
    }
    VELMathPoint lowest = points[0];
    for (int k = 1; k < 3; ++k)
      if (LexLess(points[k], lowest)) lowest = points[k];
    sorted.push_back({t, lowest});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
    if (LexLess(a.m_Lowest, b.m_Lowest)) return true;
    if (LexLess(b.m_Lowest, a.m_Lowest)) return false;
    return a.m_Triangle < b.m_Triangle;
  });
  if (sorted.empty()) return eKIBNoError;

  std::vector<char> visited(static_cast<std::size_t>(m_InputMesh->GetMaxTriangleIndex()) + 1, 0);
  std::deque<int> queue{sorted.front().m_Triangle};
  visited[static_cast<std::size_t>(sorted.front().m_Triangle)] = 1;
  std::size_t nextStart = 0;
  std::vector<int> adjacent;
  for (std::size_t processed = 0; processed < sorted.size(); ++processed) {
    if (queue.empty()) {
      while (nextStart < sorted.size() && visited[static_cast<std::size_t>(sorted[nextStart].m_Triangle)]) ++nextStart;
      if (nextStart == sorted.size()) {
        VEL_LOG_INFO("NextTriangles can't be found !!");
        return eKIBInvalidInputs;
      }
      queue.push_back(sorted[nextStart].m_Triangle);
      visited[static_cast<std::size_t>(sorted[nextStart].m_Triangle)] = 1;
    }
    const int t = queue.front();
    queue.pop_front();
    std::array<int, 3> ids{};
    std::array<VELMathPoint, 3> points{};
    ReadTriangle(t, ids, points);
    if (m_CheckVertical && VELKIBMeshUtilities::IsTriangleVertical(points, m_SinVerticalAngleTolerance)) {
      if (!m_VerticalTrianglesMesh) m_VerticalTrianglesMesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
      if (!m_VerticalTrianglesMesh) {
        VEL_LOG_NULLPOINTER("m_VerticalTrianglesMesh");
        return eKIBNullObject;
      }
      int vertical[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const PositionKey key{points[k].x, points[k].y, points[k].z};
        auto it = m_VerticalVertexMap.find(key);
        if (it == m_VerticalVertexMap.end()) {
          int id = -1;
          if (FAILED(m_VerticalTrianglesMesh->AddVertex(points[k], id))) VEL_LOG_ERROR("AddVertex failed");
          it = m_VerticalVertexMap.emplace(key, id).first;
        }
        vertical[k] = it->second;
      }
      int triangle = 0;
      if (FAILED(m_VerticalTrianglesMesh->AddTriangle(vertical[0], vertical[1], vertical[2], triangle))) {
        VEL_LOG_ERROR("AddTriangle failed");
        return eKIBInvalidInput;
      }
      continue;
    }
    oOrder.push_back(t);
    if (!m_Voisineur) {
      VEL_LOG_NULLPOINTER("m_Voisineur");
      return eKIBNullObject;
    }
    if (FAILED(m_Voisineur->GetAdjacentFacets(t, adjacent))) continue;
    for (const int u : adjacent) {
      if (u <= 0 || static_cast<std::size_t>(u) >= visited.size() || visited[static_cast<std::size_t>(u)]) continue;
      visited[static_cast<std::size_t>(u)] = 1;
      queue.push_back(u);
    }
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORCZAutoOverlappingZoneDivider::AddTriangleToMesh(int iTriangle, std::uint64_t iMesh) {
  if (iMesh >= m_ResultMeshes.size()) return eKIBIndexOutOfRange;
  const rpl::SharedPtr<VELIPolyMesh>& mesh = m_ResultMeshes[iMesh];
  if (!mesh) {
    VEL_LOG_NULLPOINTER("MeshToModify");
    return eKIBNullObject;
  }
  std::array<int, 3> ids{};
  std::array<VELMathPoint, 3> points{};
  if (ReadTriangle(iTriangle, ids, points) != eKIBNoError) {
    VEL_LOG_ERROR("the triangle " << iTriangle << " cannot be read");
    return eKIBInvalidInput;
  }
  VertexMap& map = m_MeshVertexMaps[iMesh];
  int vertices[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const PositionKey key{points[k].x, points[k].y, points[k].z};
    auto it = map.find(key);
    if (it == map.end()) {
      int id = -1;
      if (FAILED(mesh->AddVertex(points[k], id))) VEL_LOG_ERROR("AddVertex failed");
      it = map.emplace(key, id).first;
    }
    vertices[k] = it->second;
  }
  int triangle = 0;
  if (FAILED(mesh->AddTriangle(vertices[0], vertices[1], vertices[2], triangle))) {
    VEL_LOG_ERROR("AddTriangle failed");
    return eKIBInvalidInput;
  }
  m_TriangleToMesh[static_cast<std::size_t>(iTriangle)] = static_cast<std::int64_t>(iMesh);
  return eKIBNoError;
}

std::uint64_t VELTORCZAutoOverlappingZoneDivider::CreateNewMesh() {
  m_ResultMeshes.push_back(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
  m_MeshVertexMaps.emplace_back();
  return m_ResultMeshes.size() - 1;
}
