#include "meshops/VELPolyDecimateOper.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Edge_collapse_visitor_base.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Bounded_normal_change_filter.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_cost.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_placement.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>
#include <boost/container/small_vector.hpp>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

namespace SMS = CGAL::Surface_mesh_simplification;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using EdgeIndex = SurfaceMesh::Edge_index;
using Triple = std::array<int, 3>;

/// A triangle's ids rotated so that the smallest comes first (orientation kept).
Triple Canonical(const Triple& iIds) {
  const int at = static_cast<int>(std::min_element(iIds.begin(), iIds.end()) - iIds.begin());
  return {iIds[at], iIds[(at + 1) % 3], iIds[(at + 2) % 3]};
}

/// The mesh as a CGAL surface mesh: every triangle that fits a manifold half-edge structure
/// (ascending id) with its vertices; the other triangles are set aside and their vertices pinned.
struct Conversion {
  SurfaceMesh m_Surface;
  SurfaceMesh::Property_map<VertexIndex, int> m_MeshId;
  SurfaceMesh::Property_map<VertexIndex, bool> m_Pinned;
  std::vector<int> m_SetAsideTriangles;
  // (canonical ids, triangle id), sorted by ids, each ids once: a sorted array, not a tree of
  // one node per triangle to build and free.
  std::vector<std::pair<Triple, int>> m_ConvertedTriangles;
  std::vector<int> m_ConvertedVertexIds;       // ids of the vertices put in m_Surface
  std::vector<VertexIndex> m_ByMeshId;         // mesh id -> vertex of m_Surface (or null)
};

void Convert(const VELIPolyMesh& iMesh, Conversion& oConversion) {
  SurfaceMesh& surface = oConversion.m_Surface;
  oConversion.m_MeshId = surface.add_property_map<VertexIndex, int>("v:velid", 0).first;
  oConversion.m_Pinned = surface.add_property_map<VertexIndex, bool>("v:pinned", false).first;
  std::vector<VertexIndex> byId(static_cast<size_t>(iMesh.GetMaxVertexIndex()) + 1);
  // A closed triangle mesh has 3/2 edges per triangle: room for all at once.
  const auto nbTriangles = static_cast<SurfaceMesh::size_type>(iMesh.GetNbTriangles());
  surface.reserve(static_cast<SurfaceMesh::size_type>(iMesh.GetNbVertices()), nbTriangles * 3 / 2 + 1, nbTriangles);
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    const VertexIndex vi = surface.add_vertex(Point3(p.x, p.y, p.z));
    oConversion.m_MeshId[vi] = v;
    byId[v] = vi;
  }
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    Triple ids{};
    iMesh.GetTriangle(t, ids);
    const bool repeated = ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2];
    const FaceIndex f = repeated ? SurfaceMesh::null_face() : surface.add_face(byId[ids[0]], byId[ids[1]], byId[ids[2]]);
    if (f == SurfaceMesh::null_face()) {
      oConversion.m_SetAsideTriangles.push_back(t);
      for (int id : ids) oConversion.m_Pinned[byId[id]] = true;
    } else {
      oConversion.m_ConvertedTriangles.emplace_back(Canonical(ids), t);
    }
  }
  // Triangles come in ascending id: of equal ids the first one is kept, as the surface kept it.
  std::vector<std::pair<Triple, int>>& converted = oConversion.m_ConvertedTriangles;
  std::sort(converted.begin(), converted.end());
  converted.erase(std::unique(converted.begin(), converted.end(),
                              [](const auto& iA, const auto& iB) { return iA.first == iB.first; }),
                  converted.end());
  // Vertices no converted triangle uses take no part (a half-edge structure holds none).
  for (VertexIndex v : surface.vertices())
    if (surface.is_isolated(v)) surface.remove_vertex(v);
  surface.collect_garbage();
  oConversion.m_ByMeshId.assign(byId.size(), SurfaceMesh::null_vertex());
  for (VertexIndex v : surface.vertices()) {
    oConversion.m_ConvertedVertexIds.push_back(oConversion.m_MeshId[v]);
    oConversion.m_ByMeshId[static_cast<std::size_t>(oConversion.m_MeshId[v])] = v;
  }
}

using Vector3 = Kernel::Vector_3;
using Triangle3 = Kernel::Triangle_3;

/// Memory for the coverage's many small arrays (the corners of its pieces, the lists of pieces
/// of its faces): blocks cut into chunks of a few sizes, a chunk given back kept for the next
/// array of its size. Cheaper than the general heap for arrays made and dropped at every
/// collapse, and the blocks go at once when the pool goes (after every array it gave: see
/// `InputCoverage`). Arrays larger than kLargest bytes come from the general heap. Under
/// AddressSanitizer the chunks not in use are poisoned, so that a use after release is caught.
class ChunkPool {
public:
  ChunkPool() = default;
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool() {
    for (const std::unique_ptr<std::byte[]>& block : m_Blocks) ASAN_UNPOISON_MEMORY_REGION(block.get(), kBlockBytes);
  }

  void* Allocate(std::size_t iBytes) {
    if (iBytes > kLargest) return ::operator new(iBytes);
    const std::size_t size = SizeClass(iBytes);
    std::vector<std::byte*>& free = m_Free[size];
    std::byte* chunk;
    if (!free.empty()) {
      chunk = free.back();
      free.pop_back();
    } else {
      const std::size_t bytes = size * kGrain;
      if (m_Left < bytes) {
        m_Blocks.push_back(std::make_unique<std::byte[]>(kBlockBytes));
        m_Next = m_Blocks.back().get();
        m_Left = kBlockBytes;
        ASAN_POISON_MEMORY_REGION(m_Next, kBlockBytes);
      }
      chunk = m_Next;
      m_Next += bytes;
      m_Left -= bytes;
    }
    ASAN_UNPOISON_MEMORY_REGION(chunk, iBytes);
    return chunk;
  }

  void Deallocate(void* iChunk, std::size_t iBytes) {
    if (iBytes > kLargest) {
      ::operator delete(iChunk);
      return;
    }
    if (m_IsDropping) return;  // the blocks go at once
    ASAN_POISON_MEMORY_REGION(iChunk, iBytes);
    m_Free[SizeClass(iBytes)].push_back(static_cast<std::byte*>(iChunk));
  }

  /// From now on chunks given back are not kept: the pool is about to go with its blocks.
  void Drop() { m_IsDropping = true; }

private:
  static constexpr std::size_t kGrain = 16;  // chunk sizes are multiples of the heap's alignment
  static constexpr std::size_t kLargest = 1024;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
  static std::size_t SizeClass(std::size_t iBytes) { return std::max<std::size_t>(1, (iBytes + kGrain - 1) / kGrain); }

  std::vector<std::unique_ptr<std::byte[]>> m_Blocks;
  std::byte* m_Next = nullptr;  // the unused end of the last block
  std::size_t m_Left = 0;
  std::array<std::vector<std::byte*>, kLargest / kGrain + 1> m_Free;  // per size class
  bool m_IsDropping = false;
};

/// An allocator of a ChunkPool; without one (default constructed) it uses the general heap.
/// Containers moved, swapped or assigned take the allocator of their source along with its
/// memory.
template <typename T>
struct PoolAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  PoolAllocator() = default;
  explicit PoolAllocator(ChunkPool* iPool) : m_Pool(iPool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& iOther) : m_Pool(iOther.m_Pool) {}  // NOLINT: conversion as std's

  T* allocate(std::size_t iCount) {
    const std::size_t bytes = iCount * sizeof(T);
    return static_cast<T*>(m_Pool ? m_Pool->Allocate(bytes) : ::operator new(bytes));
  }
  void deallocate(T* iArray, std::size_t iCount) {
    if (m_Pool) {
      m_Pool->Deallocate(iArray, iCount * sizeof(T));
    } else {
      ::operator delete(iArray);
    }
  }
  friend bool operator==(const PoolAllocator& iA, const PoolAllocator& iB) { return iA.m_Pool == iB.m_Pool; }

  ChunkPool* m_Pool = nullptr;
};

/// The corners of a piece, in the coverage's pool. (Holding them inline in a small vector was
/// measured: no gain.)
using Corners = std::vector<Point3, PoolAllocator<Point3>>;

/// A part of the input surface: a convex planar polygon, or, once smaller than the dust size,
/// the eight corners of a box that holds it. A box is never cut: it goes whole to every sector
/// it may reach.
struct Piece {
  Piece() = default;
  explicit Piece(ChunkPool* iPool) : m_Corners(PoolAllocator<Point3>(iPool)) {}

  Corners m_Corners;
  bool m_IsBox = false;
  // Polygons that came out of one merge of the parts of one plane and have not been cut since
  // share a group (0: none) of m_GroupSize polygons: no two of them have a convex union, nor
  // have all of them (their hull was tried, or their boxes do not link them), so a later merge
  // does not try these again.
  std::uint32_t m_Group = 0;
  std::uint32_t m_GroupSize = 0;

  /// The box of the corners, made when first asked (a piece is read by many stars and the
  /// nearness test reads the boxes of all their pieces). Whoever changes the corners resets it.
  const CGAL::Bbox_3& Box() const {
    if (!m_Box) m_Box = CGAL::bbox_3(m_Corners.begin(), m_Corners.end());
    return *m_Box;
  }
  mutable std::optional<CGAL::Bbox_3> m_Box;
};

double Diagonal(const CGAL::Bbox_3& iBox) {
  const double x = iBox.xmax() - iBox.xmin(), y = iBox.ymax() - iBox.ymin(), z = iBox.zmax() - iBox.zmin();
  return std::sqrt(x * x + y * y + z * z);
}

Piece BoxPiece(const CGAL::Bbox_3& iBox, ChunkPool* iPool) {
  Piece piece(iPool);
  piece.m_IsBox = true;
  piece.m_Corners.reserve(8);
  for (int k = 0; k < 8; ++k)
    piece.m_Corners.emplace_back(k & 1 ? iBox.xmax() : iBox.xmin(), k & 2 ? iBox.ymax() : iBox.ymin(),
                                 k & 4 ? iBox.zmax() : iBox.zmin());
  return piece;
}

/// The normal of a planar polygon, of length twice its area.
Vector3 NewellNormal(const Corners& iCorners) {
  Vector3 normal(0, 0, 0);
  for (std::size_t i = 1; i + 1 < iCorners.size(); ++i)
    normal = normal + CGAL::cross_product(iCorners[i] - iCorners[0], iCorners[i + 1] - iCorners[0]);
  return normal;
}

double TwiceArea(const Corners& iCorners) { return std::sqrt(NewellNormal(iCorners).squared_length()); }

/// Splits a piece by the plane through `iOrigin` with unit normal `iNormal` into the part on
/// its positive side and the part on its negative side. A piece that leaves one side by no more
/// than `iTolerance` goes whole to that side rather than leave a sliver on the other; a box
/// (never cut) that reaches both sides goes whole to both. The two parts always cover the piece.
/// Crossing points are computed once, for both parts, so the parts of a cut meet exactly.
void SplitByPlane(Piece iPiece, const Point3& iOrigin, const Vector3& iNormal, double iTolerance,
                  std::optional<Piece>& oPlus, std::optional<Piece>& oMinus) {
  const Corners& corners = iPiece.m_Corners;
  const std::size_t n = corners.size();
  if (n == 0) return;
  thread_local std::vector<double> side;
  side.resize(n);
  for (std::size_t i = 0; i < n; ++i) side[i] = (corners[i] - iOrigin) * iNormal;
  const auto [low, high] = std::minmax_element(side.begin(), side.end());
  if (*low >= -iTolerance) {
    oPlus = std::move(iPiece);
    return;
  }
  if (*high <= iTolerance) {
    oMinus = std::move(iPiece);
    return;
  }
  if (iPiece.m_IsBox) {
    oPlus = iPiece;
    oMinus = std::move(iPiece);
    return;
  }
  // A side keeps at most n - 1 corners and gains two crossings: one allocation per side.
  ChunkPool* const pool = iPiece.m_Corners.get_allocator().m_Pool;
  Piece plus(pool), minus(pool);
  plus.m_Corners.reserve(n + 1);
  minus.m_Corners.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    (side[i] >= 0 ? plus : minus).m_Corners.push_back(corners[i]);
    if ((side[i] >= 0) != (side[j] >= 0)) {
      const std::size_t from = std::min(i, j), to = std::max(i, j);
      const double t = side[from] / (side[from] - side[to]);
      const Point3 crossing = corners[from] + t * (corners[to] - corners[from]);
      plus.m_Corners.push_back(crossing);
      minus.m_Corners.push_back(crossing);
    }
  }
  oPlus = std::move(plus);
  oMinus = std::move(minus);
}

/// The convex hull of coplanar points, seen along `iDrop`, the axis the plane is least
/// inclined to; collinear points are dropped (Andrew's monotone chain). The hull goes to oHull
/// (empty when the points span no area), whose memory the caller may reuse. The points are
/// read in the plane of the two other axes, once each, and sorted there with their places.
void PlanarHull(const Corners& iPoints, int iDrop, Corners& oHull) {
  struct Seen {
    double m_U, m_V;
    std::uint32_t m_At;
  };
  thread_local std::vector<Seen> seen, chain;
  const int uAxis = (iDrop + 1) % 3, vAxis = (iDrop + 2) % 3;
  seen.clear();
  for (std::size_t i = 0; i < iPoints.size(); ++i)
    seen.push_back({iPoints[i][uAxis], iPoints[i][vAxis], static_cast<std::uint32_t>(i)});
  std::sort(seen.begin(), seen.end(),
            [](const Seen& a, const Seen& b) { return a.m_U < b.m_U || (a.m_U == b.m_U && a.m_V < b.m_V); });
  auto turn = [](const Seen& o, const Seen& a, const Seen& b) {
    return (a.m_U - o.m_U) * (b.m_V - o.m_V) - (a.m_V - o.m_V) * (b.m_U - o.m_U);
  };
  oHull.clear();
  if (seen.size() < 3) return;
  chain.resize(2 * seen.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    while (k >= 2 && turn(chain[k - 2], chain[k - 1], seen[i]) <= 0) --k;
    chain[k++] = seen[i];
  }
  for (std::size_t i = seen.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(chain[k - 2], chain[k - 1], seen[i]) <= 0) --k;
    chain[k++] = seen[i];
  }
  for (std::size_t i = 0; i + 1 < k; ++i) oHull.push_back(iPoints[chain[i].m_At]);
}

/// Whether two triangles of a surface, given with their vertex indices, meet anywhere but at the
/// vertices and edge they share. Exact: CGAL's filtered predicates on the input coordinates. Two
/// triangles sharing an edge meet only when they fold onto each other (coplanar, the far vertices
/// on the same side of the edge); sharing a vertex, they meet when the edge opposite the shared
/// vertex of one meets the other; the same three vertices are a duplicate face. A degenerate
/// triangle (collinear corners) counts as meeting whatever it touches: the caller refuses.
/// With iIsFirstProper, the caller has made sure that P is not degenerate.
bool DoTrianglesMeet(const std::array<Point3, 3>& iP, const std::array<VertexIndex, 3>& iIdP,
                     const std::array<Point3, 3>& iQ, const std::array<VertexIndex, 3>& iIdQ,
                     bool iIsFirstProper = false) {
  int shared = 0;
  std::array<int, 3> inQ{-1, -1, -1};  // for each corner of P, its place in Q or -1
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (iIdP[i] == iIdQ[j]) {
        inQ[i] = j;
        ++shared;
      }
  if (shared == 3) return true;
  if ((!iIsFirstProper && CGAL::collinear(iP[0], iP[1], iP[2])) || CGAL::collinear(iQ[0], iQ[1], iQ[2])) return true;
  if (shared == 0) return CGAL::do_intersect(Triangle3(iP[0], iP[1], iP[2]), Triangle3(iQ[0], iQ[1], iQ[2]));
  if (shared == 2) {
    const int r = inQ[0] < 0 ? 0 : (inQ[1] < 0 ? 1 : 2);  // P's corner off the shared edge
    const int s = (r + 1) % 3, t = (r + 2) % 3;
    const int u = 3 - inQ[s] - inQ[t];                      // Q's corner off the shared edge
    return CGAL::coplanar(iP[s], iP[t], iP[r], iQ[u]) &&
           CGAL::coplanar_orientation(iP[s], iP[t], iP[r], iQ[u]) == CGAL::POSITIVE;
  }
  const int a = inQ[0] >= 0 ? 0 : (inQ[1] >= 0 ? 1 : 2);  // the shared corner, in P and in Q
  const int b = inQ[a];
  // Sharing one corner, two proper triangles whose other corners of one lie strictly on one
  // side of the other's plane meet only at that corner: two orientations answer most pairs,
  // before the tests of the opposite edges.
  auto isOnOneSide = [](const std::array<Point3, 3>& iPlane, const Point3& iFirst, const Point3& iSecond) {
    const CGAL::Orientation first = CGAL::orientation(iPlane[0], iPlane[1], iPlane[2], iFirst);
    return first != CGAL::COPLANAR && CGAL::orientation(iPlane[0], iPlane[1], iPlane[2], iSecond) == first;
  };
  if (isOnOneSide(iP, iQ[(b + 1) % 3], iQ[(b + 2) % 3]) || isOnOneSide(iQ, iP[(a + 1) % 3], iP[(a + 2) % 3]))
    return false;
  const Kernel::Segment_3 oppositeP(iP[(a + 1) % 3], iP[(a + 2) % 3]), oppositeQ(iQ[(b + 1) % 3], iQ[(b + 2) % 3]);
  return CGAL::do_intersect(oppositeP, Triangle3(iQ[0], iQ[1], iQ[2])) ||
         CGAL::do_intersect(oppositeQ, Triangle3(iP[0], iP[1], iP[2]));
}

/// The faces of the current surface in a uniform grid of cubic cells, each face listed in every
/// cell its bounding box meets, so that a collapse can test its new triangles against the faces
/// near them and be refused when one would meet another face. A face whose box spans more than
/// kMaxCellsPerFace cells is kept in a list of large faces that every query reads. Queries hand
/// out faces in no particular order; the answer (does any face meet) does not depend on it.
class IntersectionGuard {
public:
  IntersectionGuard(const SurfaceMesh& iSurface, double iCellSize)
      : m_Surface(&iSurface),
        m_CellSize(iCellSize),
        m_Ranges(iSurface.num_faces()),
        m_Boxes(iSurface.num_faces()),
        m_Seen(iSurface.num_faces(), 0) {
    if (iSurface.number_of_vertices() > 0) {
      const CGAL::Bbox_3 box = CGAL::bbox_3(iSurface.points().begin(), iSurface.points().end());
      m_Origin = {box.xmin(), box.ymin(), box.zmin()};
    }
    for (FaceIndex f : iSurface.faces()) Register(f);
  }

  /// The triangle of face f, with its vertices.
  void FaceOf(FaceIndex iFace, std::array<Point3, 3>& oPoints, std::array<VertexIndex, 3>& oIds) const {
    auto h = m_Surface->halfedge(iFace);
    for (int k = 0; k < 3; ++k, h = m_Surface->next(h)) {
      oIds[k] = m_Surface->target(h);
      oPoints[k] = m_Surface->point(oIds[k]);
    }
  }

  /// Whether the triangle (iPoints, iIds), not degenerate, meets a face of the surface other
  /// than those of iIgnored (sorted).
  bool MeetsSurface(const std::array<Point3, 3>& iPoints, const std::array<VertexIndex, 3>& iIds,
                    const std::vector<FaceIndex>& iIgnored) {
    const CGAL::Bbox_3 box = CGAL::bbox_3(iPoints.begin(), iPoints.end());
    if (++m_Clock == 0) {
      std::fill(m_Seen.begin(), m_Seen.end(), 0);
      m_Clock = 1;
    }
    std::array<Point3, 3> other;
    std::array<VertexIndex, 3> otherIds;
    auto meets = [&](std::uint32_t f) {
      if (m_Seen[f] == m_Clock) return false;
      m_Seen[f] = m_Clock;
      if (!CGAL::do_overlap(box, m_Boxes[f])) return false;
      const FaceIndex face(f);
      if (std::binary_search(iIgnored.begin(), iIgnored.end(), face)) return false;
      FaceOf(face, other, otherIds);
      return DoTrianglesMeet(iPoints, iIds, other, otherIds, true);
    };
    for (std::uint32_t f : m_Large)
      if (meets(f)) return true;
    const std::optional<Range> range = CellsOf(box);
    if (!range) {
      // A box beyond the grid's reach: every face is a candidate.
      for (FaceIndex f : m_Surface->faces())
        if (meets(static_cast<std::uint32_t>(f))) return true;
      return false;
    }
    for (std::int64_t i = range->m_Low[0]; i <= range->m_High[0]; ++i)
      for (std::int64_t j = range->m_Low[1]; j <= range->m_High[1]; ++j)
        for (std::int64_t k = range->m_Low[2]; k <= range->m_High[2]; ++k) {
          const auto cell = m_Cells.find(Key(i, j, k));
          if (cell == m_Cells.end()) continue;
          for (std::uint32_t f : cell->second)
            if (meets(f)) return true;
        }
    return false;
  }

  /// Takes face f out of the cells it was listed in.
  void Unregister(FaceIndex iFace) {
    Listing& listing = m_Ranges[static_cast<std::uint32_t>(iFace)];
    const std::uint32_t f = static_cast<std::uint32_t>(iFace);
    auto drop = [f](boost::container::small_vector<std::uint32_t, 4>& ioFaces) {
      const auto at = std::find(ioFaces.begin(), ioFaces.end(), f);
      if (at != ioFaces.end()) {
        *at = ioFaces.back();
        ioFaces.pop_back();
      }
    };
    if (listing.m_IsLarge) {
      const auto at = std::find(m_Large.begin(), m_Large.end(), f);
      if (at != m_Large.end()) m_Large.erase(at);
    } else if (listing.m_IsListed) {
      const Range& r = listing.m_Range;
      for (std::int64_t i = r.m_Low[0]; i <= r.m_High[0]; ++i)
        for (std::int64_t j = r.m_Low[1]; j <= r.m_High[1]; ++j)
          for (std::int64_t k = r.m_Low[2]; k <= r.m_High[2]; ++k) {
            const auto cell = m_Cells.find(Key(i, j, k));
            if (cell != m_Cells.end()) drop(cell->second);
          }
    }
    listing = Listing{};
  }

  /// Lists face f in the cells its current triangle meets.
  void Register(FaceIndex iFace) {
    std::array<Point3, 3> points;
    std::array<VertexIndex, 3> ids;
    FaceOf(iFace, points, ids);
    const std::uint32_t f = static_cast<std::uint32_t>(iFace);
    Listing& listing = m_Ranges[f];
    m_Boxes[f] = CGAL::bbox_3(points.begin(), points.end());
    const std::optional<Range> range = CellsOf(m_Boxes[f]);
    if (!range || range->Count() > kMaxCellsPerFace) {
      listing.m_IsLarge = true;
      m_Large.push_back(f);
      return;
    }
    listing.m_IsListed = true;
    listing.m_Range = *range;
    for (std::int64_t i = range->m_Low[0]; i <= range->m_High[0]; ++i)
      for (std::int64_t j = range->m_Low[1]; j <= range->m_High[1]; ++j)
        for (std::int64_t k = range->m_Low[2]; k <= range->m_High[2]; ++k) m_Cells[Key(i, j, k)].push_back(f);
  }

  /// Whether the fan that replaces the star of the profile's edge when it collapses onto
  /// `iPlacement` is free of intersections: no new triangle meets a face outside the star, nor
  /// another new triangle beyond the vertex or edge they share. The star is kept for `Commit`.
  template <typename Profile>
  bool IsFanFree(const Profile& iProfile, const Point3& iPlacement) {
    PrepareStar(iProfile);
    m_Fan.clear();
    m_FanIds.clear();
    const auto& triangles = iProfile.triangles();
    const std::size_t skip = (iProfile.left_face_exists() ? 1 : 0) + (iProfile.right_face_exists() ? 1 : 0);
    // The new vertex takes the identity of v0: only faces of the star, ignored here, hold it now.
    for (std::size_t k = skip; k < triangles.size(); ++k) {
      m_Fan.push_back({m_Surface->point(triangles[k].v0), iPlacement, m_Surface->point(triangles[k].v2)});
      m_FanIds.push_back({triangles[k].v0, iProfile.v0(), triangles[k].v2});
    }
    for (std::size_t k = 0; k < m_Fan.size(); ++k) {
      if (CGAL::collinear(m_Fan[k][0], m_Fan[k][1], m_Fan[k][2])) return false;
      for (std::size_t l = 0; l < k; ++l)
        if (DoTrianglesMeet(m_Fan[k], m_FanIds[k], m_Fan[l], m_FanIds[l])) return false;
      if (MeetsSurface(m_Fan[k], m_FanIds[k], m_Star)) return false;
    }
    return true;
  }

  /// Keeps the star of the profile's edge for `Commit`, with no test (a collapse that leaves the
  /// surface the same point set).
  template <typename Profile>
  void PrepareStar(const Profile& iProfile) {
    m_Star.clear();
    for (VertexIndex end : {iProfile.v0(), iProfile.v1()})
      for (FaceIndex f : CGAL::faces_around_target(m_Surface->halfedge(end), *m_Surface))
        if (f != SurfaceMesh::null_face()) m_Star.push_back(f);
    std::sort(m_Star.begin(), m_Star.end());
    m_Star.erase(std::unique(m_Star.begin(), m_Star.end()), m_Star.end());
  }

  /// After the collapse that the last `IsFanFree` or `PrepareStar` saw: the faces of the old star leave the
  /// grid and the faces around the kept vertex enter it where they now are.
  void Commit(VertexIndex iKept) {
    for (FaceIndex f : m_Star) Unregister(f);
    for (FaceIndex f : CGAL::faces_around_target(m_Surface->halfedge(iKept), *m_Surface))
      if (f != SurfaceMesh::null_face()) Register(f);
  }

private:
  // A face spanning more cells than this goes to the list of large faces (every query reads it).
  static constexpr std::int64_t kMaxCellsPerFace = 512;
  // Cell indices are packed in 21 bits each.
  static constexpr std::int64_t kMaxCellIndex = (std::int64_t{1} << 20) - 1;

  struct Range {
    std::array<std::int64_t, 3> m_Low{}, m_High{};
    std::int64_t Count() const {
      return (m_High[0] - m_Low[0] + 1) * (m_High[1] - m_Low[1] + 1) * (m_High[2] - m_Low[2] + 1);
    }
  };
  struct Listing {
    Range m_Range;
    bool m_IsListed = false;
    bool m_IsLarge = false;
  };

  std::optional<Range> CellsOf(const CGAL::Bbox_3& iBox) const {
    Range range;
    for (int a = 0; a < 3; ++a) {
      const double low = std::floor((iBox.min(a) - m_Origin[a]) / m_CellSize);
      const double high = std::floor((iBox.max(a) - m_Origin[a]) / m_CellSize);
      if (!(low >= -kMaxCellIndex && high <= kMaxCellIndex)) return std::nullopt;
      range.m_Low[a] = static_cast<std::int64_t>(low);
      range.m_High[a] = static_cast<std::int64_t>(high);
    }
    return range;
  }

  static std::uint64_t Key(std::int64_t iI, std::int64_t iJ, std::int64_t iK) {
    auto part = [](std::int64_t v) { return static_cast<std::uint64_t>(v + kMaxCellIndex + 1) & 0x1FFFFF; };
    return part(iI) | (part(iJ) << 21) | (part(iK) << 42);
  }

  const SurfaceMesh* m_Surface;
  double m_CellSize;
  std::array<double, 3> m_Origin{};
  std::unordered_map<std::uint64_t, boost::container::small_vector<std::uint32_t, 4>> m_Cells;
  std::vector<std::uint32_t> m_Large;
  std::vector<Listing> m_Ranges;    // per face index
  std::vector<CGAL::Bbox_3> m_Boxes;  // per face index: the box of the face where it is listed
  std::vector<std::uint32_t> m_Seen;  // per face index: the query that last looked at it
  std::uint32_t m_Clock = 0;
  std::vector<FaceIndex> m_Star;  // sorted
  std::vector<std::array<Point3, 3>> m_Fan;
  std::vector<std::array<VertexIndex, 3>> m_FanIds;
};

/// What each face of the surface stands for: pieces of the input surface, each within the
/// deviation of that face. Every point of the input lies in some piece, so when every collapse
/// hands the pieces of the faces it removes or changes to the new faces, cut so that each part
/// is within the deviation of its new face, the whole input stays within the deviation of the
/// result. A piece is convex and its face is convex, so the distance to the face is convex over
/// the piece: checking the corners is checking the whole piece.
///
/// The pieces of the old star are cut by the angular sectors of the new fan about the axis of
/// its mean normal through the new vertex: planes that contain that axis and one spoke each.
/// The sectors tile the space around the axis exactly once when the fan, seen along the axis,
/// turns once about the new vertex with every triangle counter-clockwise; other fans are refused.
class InputCoverage {
public:
  /// The pieces a face stands for, in the pool.
  using PieceList = std::vector<Piece, PoolAllocator<Piece>>;

  InputCoverage(SurfaceMesh& ioSurface, double iDeviation)
      : m_Surface(&ioSurface),
        m_Deviation(iDeviation),
        m_SquaredDeviation(iDeviation * iDeviation),
        m_PlaneTolerance(1e-9 * iDeviation),
        m_CutTolerance(1e-9 * iDeviation),
        m_DustSize(1e-3 * iDeviation) {
    m_Pieces = ioSurface.add_property_map<FaceIndex, PieceList>("f:input").first;
    // Every face starts as the input it stands for.
    m_IsExact = ioSurface.add_property_map<FaceIndex, bool>("f:exact", true).first;
  }
  InputCoverage(const InputCoverage&) = delete;
  InputCoverage& operator=(const InputCoverage&) = delete;
  /// The pieces go with the pool that holds them, all at once, not array by array.
  ~InputCoverage() {
    m_Pool.Drop();
    m_Surface->remove_property_map(m_Pieces);
  }

  /// Whether every face of the star of the profile's edge stands for exactly itself.
  template <typename Profile>
  bool IsStarExact(const Profile& iProfile) const {
    for (VertexIndex end : {iProfile.v0(), iProfile.v1()})
      for (FaceIndex f : CGAL::faces_around_target(m_Surface->halfedge(end), *m_Surface))
        if (f != SurfaceMesh::null_face() && !m_IsExact[f]) return false;
    return true;
  }

  /// Prepares the collapse of the profile's edge that leaves the surface the same point set,
  /// its star made of faces that stand for exactly themselves: the new faces will too.
  template <typename Profile>
  void AcceptExact(const Profile& iProfile) {
    ClearPending();
    m_PendingEdge = {iProfile.v0(), iProfile.v1()};
    m_PendingIsExact = true;
  }

  /// Gathers the pieces of the faces of the star of the profile's edge (for `IsNearStar` and
  /// `Accepts` of the same edge).
  template <typename Profile>
  void CollectStar(const Profile& iProfile) {
    m_StarEdge = {iProfile.v0(), iProfile.v1()};
    m_StarPieces.clear();
    m_LastNear = 0;
    for (VertexIndex end : {iProfile.v0(), iProfile.v1()})
      for (FaceIndex f : CGAL::faces_around_target(m_Surface->halfedge(end), *m_Surface))
        if (f != SurfaceMesh::null_face() && std::find(m_OldStar.begin(), m_OldStar.end(), f) == m_OldStar.end())
          m_OldStar.push_back(f);
    // A face that stands for exactly itself lends its triangle as its one piece.
    // Their pieces reuse the memory of the last star's (the first m_NbExactPieces are in use).
    m_NbExactPieces = 0;
    for (FaceIndex f : m_OldStar)
      if (m_IsExact[f]) {
        if (m_NbExactPieces == m_ExactPieces.size()) m_ExactPieces.emplace_back(&m_Pool);
        Piece& piece = m_ExactPieces[m_NbExactPieces++];
        piece.m_Corners.clear();
        piece.m_Box.reset();
        for (VertexIndex v : CGAL::vertices_around_face(m_Surface->halfedge(f), *m_Surface))
          piece.m_Corners.push_back(m_Surface->point(v));
      }
    std::size_t exact = 0;
    for (FaceIndex f : m_OldStar) {
      if (m_IsExact[f]) {
        m_StarPieces.push_back(&m_ExactPieces[exact++]);
        continue;
      }
      for (const Piece& piece : m_Pieces[f]) m_StarPieces.push_back(&piece);
    }
    m_OldStar.clear();
  }

  /// Whether the point is within the deviation of a piece of the star gathered last (a piece
  /// that is a polygon, a part of the input surface; boxes of dust are not). A sufficient test
  /// of nearness to the input that reads a few nearby polygons instead of the whole input.
  /// The piece that answered last is tried first: the points of one collapse lie close together.
  bool IsNearStar(const Point3& iPoint) {
    const double d = m_Deviation;
    auto isNear = [&](std::size_t k) {
      const Piece& piece = *m_StarPieces[k];
      if (piece.m_IsBox) return false;
      const CGAL::Bbox_3& box = piece.Box();
      if (iPoint.x() < box.xmin() - d || iPoint.x() > box.xmax() + d || iPoint.y() < box.ymin() - d ||
          iPoint.y() > box.ymax() + d || iPoint.z() < box.zmin() - d || iPoint.z() > box.zmax() + d)
        return false;
      const auto& c = piece.m_Corners;
      for (std::size_t i = 1; i + 1 < c.size(); ++i)
        if (CGAL::squared_distance(iPoint, Triangle3(c[0], c[i], c[i + 1])) <= m_SquaredDeviation) return true;
      return false;
    };
    if (m_LastNear < m_StarPieces.size() && isNear(m_LastNear)) return true;
    for (std::size_t k = 0; k < m_StarPieces.size(); ++k)
      if (k != m_LastNear && isNear(k)) {
        m_LastNear = k;
        return true;
      }
    return false;
  }

  /// Whether every piece of the star of the profile's edge can be handed to the fan of
  /// triangles that replaces it when the edge collapses onto `iPlacement`. The parts found are
  /// kept for `Commit`.
  template <typename Profile>
  bool Accepts(const Profile& iProfile, const Point3& iPlacement) {
    ClearPending();
    m_PendingEdge = {iProfile.v0(), iProfile.v1()};
    m_PendingIsExact = false;
    const Point3& p = iPlacement;
    const auto& triangles = iProfile.triangles();
    const std::size_t skip = (iProfile.left_face_exists() ? 1 : 0) + (iProfile.right_face_exists() ? 1 : 0);
    for (std::size_t k = skip; k < triangles.size(); ++k) {
      const Point3& a = m_Surface->point(triangles[k].v0);
      const Point3& c = m_Surface->point(triangles[k].v2);
      m_Pending.push_back({triangles[k].v0, triangles[k].v2, Triangle3(a, p, c), SpareList()});
    }
    if (m_StarEdge != m_PendingEdge) CollectStar(iProfile);
    const std::vector<const Piece*>& pieces = m_StarPieces;
    if (pieces.empty()) return true;
    if (m_Pending.empty()) return false;

    // The axis: of the mean normal and the triangles' own normals, the one that sees every
    // triangle most squarely (the largest least cosine). Each triangle's spokes are then read
    // as angles about it.
    std::vector<Vector3>& normals = m_Normals;
    normals.clear();
    Vector3 mean(0, 0, 0);
    for (const NewTriangle& t : m_Pending) {
      const Vector3 n = CGAL::cross_product(t.m_Triangle[1] - t.m_Triangle[0], t.m_Triangle[2] - t.m_Triangle[0]);
      const double length = std::sqrt(n.squared_length());
      if (!(length > 0)) return false;
      normals.push_back(n / length);
      mean = mean + normals.back();
    }
    const double meanLength = std::sqrt(mean.squared_length());
    Vector3 axis(0, 0, 0);
    double bestCosine = -2;
    auto consider = [&](const Vector3& candidate) {
      double least = 2;
      for (const Vector3& n : normals) least = std::min(least, n * candidate);
      if (least > bestCosine) {
        bestCosine = least;
        axis = candidate;
      }
    };
    if (meanLength > 1e-9) consider(mean / meanLength);
    if (bestCosine < 0.5)
      for (const Vector3& n : normals) consider(n);
    if (!(bestCosine > 1e-9)) return false;
    const Vector3 helper = std::abs(axis.x()) < 0.6 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    Vector3 u = CGAL::cross_product(axis, helper);
    u = u / std::sqrt(u.squared_length());
    const Vector3 w = CGAL::cross_product(axis, u);
    auto angle = [&](const Vector3& s) { return std::atan2(s * w, s * u); };
    std::vector<double>& spans = m_Spans;
    spans.resize(m_Pending.size());
    for (std::size_t k = 0; k < m_Pending.size(); ++k) {
      const Vector3 sa = m_Pending[k].m_Triangle[0] - p, sc = m_Pending[k].m_Triangle[2] - p;
      const double scale = std::sqrt(sa.squared_length() * sc.squared_length());
      if (!(CGAL::cross_product(sc, sa) * axis > 1e-12 * scale)) return false;
      double span = angle(sa) - angle(sc);
      if (span < 0) span += 2 * M_PI;
      spans[k] = span;
    }
    // The fan in turning order: a closed fan must turn once, an open one less than once.
    std::size_t start = 0;
    bool closed = true;
    for (std::size_t k = 0; k < m_Pending.size() && closed; ++k) {
      closed = std::any_of(m_Pending.begin(), m_Pending.end(), [&](const NewTriangle& t) { return t.m_A == m_Pending[k].m_C; });
      if (!closed) start = k;
    }
    std::vector<std::size_t>& order = m_Order;
    order.assign(1, start);
    double turned = spans[start];
    while (order.size() < m_Pending.size()) {
      const VertexIndex next = m_Pending[order.back()].m_A;
      const auto found = std::find_if(m_Pending.begin(), m_Pending.end(), [&](const NewTriangle& t) { return t.m_C == next; });
      if (found == m_Pending.end()) return false;
      const std::size_t k = static_cast<std::size_t>(found - m_Pending.begin());
      if (std::find(order.begin(), order.end(), k) != order.end()) return false;
      order.push_back(k);
      turned += spans[k];
    }
    if (closed ? std::abs(turned - 2 * M_PI) > 1e-6 : turned >= 2 * M_PI - 1e-9) return false;
    if (closed && m_Pending[order.back()].m_A != m_Pending[order.front()].m_C) return false;

    // The sectors about the axis, as boundaries in turning order from the first spoke, each the
    // plane through the axis and a spoke, with the triangle of the sector that follows it (-1:
    // the gap of an open fan, whose parts may go to any triangle). The plane of the first spoke
    // also bounds the half turn opposite it: that boundary is added so that every split below
    // acts on a range of at most half a turn, where one plane divides the range in two.
    m_Boundaries.clear();
    for (std::size_t k : order)
      m_Boundaries.push_back({UnitNormal(axis, m_Pending[k].m_Triangle[2] - p), static_cast<int>(k)});
    if (!closed) m_Boundaries.push_back({UnitNormal(axis, m_Pending[order.back()].m_Triangle[0] - p), -1});
    std::size_t half = 0;
    double reached = 0;
    for (std::size_t k = 0; k < order.size() && reached < M_PI; ++k) {
      reached += spans[order[k]];
      half = k + 1;
    }
    // `half` is now the first boundary at half a turn or beyond.
    if (reached < M_PI) {
      half = m_Boundaries.size();  // half a turn lies in the gap after the last spoke
      m_Boundaries.push_back({-m_Boundaries.front().m_Normal, -1});
    } else if (reached > M_PI) {
      m_Boundaries.insert(m_Boundaries.begin() + static_cast<std::ptrdiff_t>(half),
                          {-m_Boundaries.front().m_Normal, m_Boundaries[half - 1].m_Sector});
    }
    m_Center = p;
    for (const Piece* piece : pieces) {
      std::optional<Piece> plus, minus;
      SplitByPlane(*piece, p, m_Boundaries.front().m_Normal, m_CutTolerance, plus, minus);
      if (plus && !Distribute(std::move(*plus), 0, half)) return false;
      if (minus && !Distribute(std::move(*minus), half, m_Boundaries.size())) return false;
    }
    // Parts are merged when the collapse is made (Commit), not for every collapse tried.
    for (const NewTriangle& t : m_Pending)
      if (t.m_Pieces.size() > kMaxPartsPerTriangle) return false;
    return true;
  }

  /// Hands the parts found by the last `Accepts` to the faces around the kept vertex.
  void Commit(VertexIndex iKept) {
    m_StarEdge = {};
    if (m_PendingIsExact) return;  // the faces around the kept vertex stand for themselves
    for (auto h : CGAL::halfedges_around_target(m_Surface->halfedge(iKept), *m_Surface)) {
      const FaceIndex f = m_Surface->face(h);
      if (f == SurfaceMesh::null_face()) continue;
      m_IsExact[f] = false;
      const VertexIndex a = m_Surface->source(h), c = m_Surface->target(m_Surface->next(h));
      const auto found = std::find_if(m_Pending.begin(), m_Pending.end(),
                                      [&](const NewTriangle& t) { return t.m_A == a && t.m_C == c; });
      if (found == m_Pending.end()) throw std::logic_error("collapse left a face the coverage does not know");
      Merge(*found);
      // The face's former list goes back with the pending triangle, to be reused.
      std::swap(m_Pieces[f], found->m_Pieces);
    }
    ClearPending();
    m_StarEdge = {};
  }

  /// The edge whose collapse the last `Accepts` prepared.
  std::pair<VertexIndex, VertexIndex> PendingEdge() const { return m_PendingEdge; }

private:
  // A new triangle handed many parts is refused: it bounds the cost of every later collapse.
  static constexpr std::size_t kMaxPartsPerTriangle = 256;

  struct NewTriangle {
    VertexIndex m_A, m_C;  // the triangle is (m_A, new vertex, m_C)
    Triangle3 m_Triangle;
    PieceList m_Pieces;
  };

  /// Forgets the pending triangles, keeping the memory of their lists for the next ones.
  void ClearPending() {
    for (NewTriangle& t : m_Pending) {
      t.m_Pieces.clear();
      // (A face's first list, swapped in by Commit, is on the general heap: not kept.)
      if (t.m_Pieces.get_allocator().m_Pool == &m_Pool) m_SpareLists.push_back(std::move(t.m_Pieces));
    }
    m_Pending.clear();
  }

  /// An empty list, in the pool, with the memory of an earlier one when there is one.
  PieceList SpareList() {
    if (m_SpareLists.empty()) return PieceList(PoolAllocator<Piece>(&m_Pool));
    PieceList list = std::move(m_SpareLists.back());
    m_SpareLists.pop_back();
    return list;
  }

  struct Boundary {
    Vector3 m_Normal;  // unit; positive on the side the turning goes on to
    int m_Sector;      // the triangle of the sector from this boundary to the next, -1 for a gap
  };

  /// Hands a part within the range of sectors from boundary `iFirst` to boundary `iEnd` (the
  /// first boundary again when `iEnd` is past the last), a range of at most half a turn, to the
  /// triangles of those sectors: split in two at a boundary inside the range until one sector
  /// is left. False when some part lies within the deviation of no new triangle.
  bool Distribute(Piece iPart, std::size_t iFirst, std::size_t iEnd) {
    while (iEnd - iFirst > 1) {
      const std::size_t middle = iFirst + (iEnd - iFirst) / 2;
      std::optional<Piece> plus, minus;
      SplitByPlane(std::move(iPart), m_Center, m_Boundaries[middle].m_Normal, m_CutTolerance, plus, minus);
      if (plus && minus && !Distribute(std::move(*minus), iFirst, middle)) return false;
      if (!plus && !minus) return true;
      if (plus) {
        iPart = std::move(*plus);
        iFirst = middle;
      } else {
        iPart = std::move(*minus);
        iEnd = middle;
      }
    }
    if (!iPart.m_IsBox) {
      const CGAL::Bbox_3 box = iPart.Box();
      if (Diagonal(box) <= m_DustSize) iPart = BoxPiece(box, &m_Pool);
    }
    const int sector = m_Boundaries[iFirst].m_Sector;
    int home = sector >= 0 && IsWithin(iPart.m_Corners, m_Pending[sector].m_Triangle) ? sector : -1;
    for (std::size_t k = 0; home < 0 && k < m_Pending.size(); ++k)
      if (IsWithin(iPart.m_Corners, m_Pending[k].m_Triangle)) home = static_cast<int>(k);
    if (home < 0) return false;
    m_Pending[home].m_Pieces.push_back(std::move(iPart));
    return true;
  }

  /// The unit normal of the plane through the axis and a spoke.
  static Vector3 UnitNormal(const Vector3& iAxis, const Vector3& iSpoke) {
    const Vector3 m = CGAL::cross_product(iAxis, iSpoke);
    return m / std::sqrt(m.squared_length());
  }

  bool IsWithin(const Corners& iCorners, const Triangle3& iTriangle) const {
    return std::all_of(iCorners.begin(), iCorners.end(),
                       [&](const Point3& q) { return CGAL::squared_distance(q, iTriangle) <= m_SquaredDeviation; });
  }

  /// Parts of one new triangle that lie in one plane and whose union is convex become one
  /// polygon, their hull: the distance to the triangle is convex, so the hull is within the
  /// deviation when the parts are. It keeps a face standing for a whole flat stretch of the
  /// input, a wall of many layers or a cap of many triangles, a few pieces. Parts are grouped
  /// by plane; a group whose hull is no larger than its parts becomes that hull, in other
  /// groups parts merge pair by pair while some pair has a convex union.
  void Merge(NewTriangle& ioTriangle) const {
    // The groups, the boxes of dust and the parts that span no area live in memory kept from one
    // merge to the next; the merged pieces go back into the triangle's own list.
    std::size_t nbPlanes = 0;
    std::vector<CGAL::Bbox_3>& boxes = m_MergeBoxes;
    boxes.clear();
    std::vector<Piece>& flat = m_MergeFlat;
    flat.clear();
    for (Piece& part : ioTriangle.m_Pieces) {
      if (part.m_IsBox) {
        // Dust joins a box of dust nearby when the joint box stays dust and within the deviation.
        const CGAL::Bbox_3 box = part.Box();
        auto near = std::find_if(boxes.begin(), boxes.end(), [&](const CGAL::Bbox_3& other) {
          return Diagonal(other + box) <= m_DustSize && IsWithin(BoxPiece(other + box, &m_Pool).m_Corners, ioTriangle.m_Triangle);
        });
        if (near == boxes.end()) {
          boxes.push_back(box);
        } else {
          *near = *near + box;
        }
        continue;
      }
      const Vector3 normal = NewellNormal(part.m_Corners);
      const double twiceArea = std::sqrt(normal.squared_length());
      if (!(twiceArea > 0)) {
        flat.push_back(std::move(part));
        continue;
      }
      auto on = [&](const MergePlane& plane) {
        return std::all_of(part.m_Corners.begin(), part.m_Corners.end(), [&](const Point3& q) {
          return std::abs((q - CGAL::ORIGIN) * plane.m_Normal - plane.m_Offset) <= m_PlaneTolerance;
        });
      };
      const auto inUse = m_MergePlanes.begin() + static_cast<std::ptrdiff_t>(nbPlanes);
      auto plane = std::find_if(m_MergePlanes.begin(), inUse, on);
      if (plane == inUse) {
        const Vector3 unit = normal / twiceArea;
        const double n[3] = {std::abs(unit.x()), std::abs(unit.y()), std::abs(unit.z())};
        if (nbPlanes == m_MergePlanes.size()) m_MergePlanes.emplace_back();
        plane = m_MergePlanes.begin() + static_cast<std::ptrdiff_t>(nbPlanes++);
        plane->m_Normal = unit;
        plane->m_Offset = (part.m_Corners[0] - CGAL::ORIGIN) * unit;
        plane->m_Drop = n[0] >= n[1] && n[0] >= n[2] ? 0 : (n[1] >= n[2] ? 1 : 2);
        plane->m_Members.clear();
      }
      plane->m_Members.push_back(std::move(part));
    }
    PieceList& merged = ioTriangle.m_Pieces;  // every part has been moved out
    merged.clear();
    for (Piece& part : flat) merged.push_back(std::move(part));
    // The hull of the parts when their union is convex (the hull is no larger than they are).
    // Most joins fail: their points and hull live in memory kept from one join to the next.
    auto join = [this](const Piece* const* iParts, std::size_t iCount, int iDrop) -> std::optional<Piece> {
      Corners& points = m_JoinPoints;
      points.clear();
      double area = 0;
      for (std::size_t k = 0; k < iCount; ++k) {
        const Piece* part = iParts[k];
        points.insert(points.end(), part->m_Corners.begin(), part->m_Corners.end());
        area += TwiceArea(part->m_Corners);
      }
      PlanarHull(points, iDrop, m_JoinHull);
      if (m_JoinHull.size() < 3 || TwiceArea(m_JoinHull) > area * (1 + 1e-9)) return std::nullopt;
      Piece hull;
      hull.m_Corners = Corners(m_JoinHull.begin(), m_JoinHull.end(), PoolAllocator<Point3>(&m_Pool));
      return hull;
    };
    for (std::size_t p = 0; p < nbPlanes; ++p) {
      MergePlane& plane = m_MergePlanes[p];
      std::vector<Piece>& parts = plane.m_Members;
      const std::uint32_t group = parts.front().m_Group;
      const bool tried = group != 0 && parts.size() == parts.front().m_GroupSize &&
                         std::all_of(parts.begin(), parts.end(), [group](const Piece& part) { return part.m_Group == group; });
      if (parts.size() > 1 && !tried && AreBoxesLinked(parts)) {
        std::vector<const Piece*>& all = m_JoinAll;
        all.clear();
        for (const Piece& part : parts) all.push_back(&part);
        if (std::optional<Piece> whole = join(all.data(), all.size(), plane.m_Drop)) parts.assign(1, std::move(*whole));
      }
      if (parts.size() == 1) {
        merged.push_back(std::move(parts.front()));
        continue;
      }
      // No two polygons of `joined` have a convex union; each part added keeps it so.
      std::vector<Piece>& joined = m_MergeJoined;
      joined.clear();
      for (Piece& part : parts) {
        Piece growing = std::move(part);
        for (bool grew = true; grew;) {
          grew = false;
          for (std::size_t k = 0; k < joined.size() && !grew; ++k) {
            if (growing.m_Group != 0 && joined[k].m_Group == growing.m_Group) continue;  // known apart
            // Polygons whose boxes do not meet are apart: their union is not convex.
            if (!CGAL::do_overlap(joined[k].Box(), growing.Box())) continue;
            if (const Piece* two[2] = {&joined[k], &growing}; std::optional<Piece> pair = join(two, 2, plane.m_Drop)) {
              growing = std::move(*pair);
              joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(k));
              grew = true;
            }
          }
        }
        joined.push_back(std::move(growing));
      }
      if (++m_NextGroup == 0) m_NextGroup = 1;
      for (Piece& piece : joined) {
        piece.m_Group = m_NextGroup;
        piece.m_GroupSize = static_cast<std::uint32_t>(joined.size());
        merged.push_back(std::move(piece));
      }
    }
    for (const CGAL::Bbox_3& box : boxes) merged.push_back(BoxPiece(box, &m_Pool));
  }

  /// Whether the boxes of the polygons link them all, box meeting box: else some of them are
  /// apart from the others and their union is not convex.
  bool AreBoxesLinked(const std::vector<Piece>& iParts) const {
    std::vector<std::size_t>& reached = m_Reached;  // the polygons reached, the first `read` read
    reached.assign(1, 0);
    m_IsReached.assign(iParts.size(), 0);
    m_IsReached[0] = 1;
    for (std::size_t read = 0; read < reached.size() && reached.size() < iParts.size(); ++read) {
      const CGAL::Bbox_3& box = iParts[reached[read]].Box();
      for (std::size_t k = 0; k < iParts.size(); ++k)
        if (!m_IsReached[k] && CGAL::do_overlap(box, iParts[k].Box())) {
          m_IsReached[k] = 1;
          reached.push_back(k);
        }
    }
    return reached.size() == iParts.size();
  }

  // The memory of the pieces and of their lists: first, so that it goes after every container
  // that uses it.
  mutable ChunkPool m_Pool;
  SurfaceMesh* m_Surface;
  double m_Deviation;
  double m_SquaredDeviation;
  // Parts whose corners are this near one plane are merged as if in it: the bound grows by
  // at most this much.
  double m_PlaneTolerance;
  // Cuts closer than this to a corner are not made (see ClipByPlane).
  double m_CutTolerance;
  // Parts smaller than this become boxes: a box is checked at its corners, which costs at most
  // this much of the deviation, and is never cut into ever smaller parts.
  double m_DustSize;
  SurfaceMesh::Property_map<FaceIndex, PieceList> m_Pieces;  // of faces not exact
  SurfaceMesh::Property_map<FaceIndex, bool> m_IsExact;  // the face stands for exactly itself
  std::vector<NewTriangle> m_Pending;
  std::vector<PieceList> m_SpareLists;  // empty, with their memory: see ClearPending
  bool m_PendingIsExact = false;
  std::vector<Piece> m_ExactPieces;  // the triangles of the exact faces of the star
  std::size_t m_NbExactPieces = 0;
  std::pair<VertexIndex, VertexIndex> m_PendingEdge;
  std::vector<FaceIndex> m_OldStar;
  std::pair<VertexIndex, VertexIndex> m_StarEdge;  // the edge whose star m_StarPieces holds
  std::vector<const Piece*> m_StarPieces;
  std::size_t m_LastNear = 0;  // the star piece that answered IsNearStar last
  std::vector<Boundary> m_Boundaries;
  Point3 m_Center;
  // Memory that Accepts reuses: the unit normals of the new triangles, the angle each spans
  // about the axis, the triangles in turning order.
  std::vector<Vector3> m_Normals;
  std::vector<double> m_Spans;
  std::vector<std::size_t> m_Order;
  // Memory that Merge and its joins reuse.
  struct MergePlane {
    Vector3 m_Normal;  // unit
    double m_Offset = 0;
    int m_Drop = 0;  // the axis the plane is least inclined to
    std::vector<Piece> m_Members;
  };
  mutable std::vector<MergePlane> m_MergePlanes;  // the first ones are the groups of a merge
  mutable std::vector<CGAL::Bbox_3> m_MergeBoxes;
  mutable std::vector<Piece> m_MergeFlat, m_MergeJoined;
  mutable Corners m_JoinPoints, m_JoinHull;
  mutable std::vector<std::size_t> m_Reached;
  mutable std::vector<std::uint8_t> m_IsReached;
  mutable std::vector<const Piece*> m_JoinAll;
  mutable std::uint32_t m_NextGroup = 0;  // the last group given to merged polygons
};

/// Collapses that leave the surface the same point set, found with exact predicates: removing a
/// vertex v by moving it onto a neighbour u, where
/// - every face around v lies in one plane (a flat region, a cap), or in two planes that meet
///   along the line through u, v and another neighbour w, v strictly between u and w (a crease
///   of straight wall strips: walls of consecutive layers over one outline);
/// - every face that keeps v turns, with u in place of v, into a proper triangle on the same
///   side of its far edge as before (u and v on one side of it, in its plane).
/// Then the faces about v tile the same polygons before and after. Such collapses need no
/// deviation check and cannot make triangles meet. v must be inside the surface and free: not
/// on a border, a frozen edge or a pinned vertex.
class ExactRemovals {
public:
  using Constraints = SurfaceMesh::Property_map<EdgeIndex, bool>;

  ExactRemovals(const SurfaceMesh& iSurface, Constraints iConstrained)
      : m_Surface(&iSurface), m_Constrained(iConstrained), m_Stars(iSurface.number_of_vertices()) {}

  /// Whether an edge at the vertex is constrained or on a border.
  bool HasConstrainedEdge(VertexIndex iVertex) const { return EdgeKinds(iVertex) != 0; }

  /// Whether an edge at the vertex is constrained, or, with iBorderHolds, on a border: the
  /// vertex may not move.
  bool IsHeld(VertexIndex iVertex, bool iBorderHolds) const {
    const std::int8_t kinds = EdgeKinds(iVertex);
    return (kinds & kConstrainedEdge) != 0 || (iBorderHolds && (kinds & kBorderEdge) != 0);
  }

  /// Forgets what is known of the vertex and its neighbours, whose stars a collapse onto it
  /// changed.
  void Forget(VertexIndex iKept) {
    m_Answers = {};
    m_Stars[static_cast<std::size_t>(iKept)] = Star{};
    for (VertexIndex v : CGAL::vertices_around_target(m_Surface->halfedge(iKept), *m_Surface))
      m_Stars[static_cast<std::size_t>(v)] = Star{};
  }

  /// Whether moving iRemoved onto iKept, its neighbour, leaves the surface the same point set.
  /// What the star of iRemoved is (flat, a straight crease, neither) is kept until `Forget`:
  /// the tests of exact coplanarity are the dear ones (a filter cannot decide an exact zero),
  /// and the edges about a vertex are asked again at every change near it.
  bool IsExact(VertexIndex iRemoved, VertexIndex iKept) const {
    Star& star = m_Stars[static_cast<std::size_t>(iRemoved)];
    if (star.m_Kind == kUnknown) Classify(iRemoved, star);
    if (star.m_Kind == kNever) return false;
    // The cost and the filter ask again what the placement has just asked.
    for (const Answer& answer : m_Answers)
      if (answer.m_Removed == iRemoved && answer.m_Kept == iKept) return answer.m_IsExact;
    const bool exact = IsExactNow(iRemoved, iKept, star);
    m_Answers[m_NextAnswer] = {iRemoved, iKept, exact};
    m_NextAnswer = 1 - m_NextAnswer;
    return exact;
  }

private:
  static constexpr std::int8_t kUnknown = -1, kNever = 0, kFlat = 1, kCrease = 2;

  // What edges a vertex has, as bits (kUnknown until asked).
  static constexpr std::int8_t kConstrainedEdge = 1, kBorderEdge = 2;

  struct Star {
    std::int8_t m_Kind = kUnknown;
    std::int8_t m_EdgeKinds = kUnknown;  // kConstrainedEdge | kBorderEdge, of the edges at the vertex
    std::array<VertexIndex, 2> m_Crease{};  // for a crease: the two neighbours along it
  };
  struct Answer {
    VertexIndex m_Removed, m_Kept;
    bool m_IsExact = false;
  };

  /// The kinds of the edges at the vertex, kept until `Forget`: the placement asks them of both
  /// ends of every edge it places.
  std::int8_t EdgeKinds(VertexIndex iVertex) const {
    std::int8_t& kinds = m_Stars[static_cast<std::size_t>(iVertex)].m_EdgeKinds;
    if (kinds == kUnknown) {
      kinds = 0;
      for (auto h : CGAL::halfedges_around_target(m_Surface->halfedge(iVertex), *m_Surface)) {
        if (m_Constrained[m_Surface->edge(h)]) kinds |= kConstrainedEdge;
        if (m_Surface->is_border(m_Surface->edge(h))) kinds |= kBorderEdge;
      }
    }
    return kinds;
  }

  bool IsExactNow(VertexIndex iRemoved, VertexIndex iKept, const Star& star) const {
    const SurfaceMesh& s = *m_Surface;
    const Point3& v = s.point(iRemoved);
    const Point3& u = s.point(iKept);
    if (star.m_Kind == kCrease) {
      const VertexIndex w = star.m_Crease[0] == iKept ? star.m_Crease[1]
                            : star.m_Crease[1] == iKept ? star.m_Crease[0]
                                                        : SurfaceMesh::null_vertex();
      if (w == SurfaceMesh::null_vertex() || !CGAL::collinear_are_strictly_ordered_along_line(u, v, s.point(w)))
        return false;
    }
    // u lies in the plane of every face that keeps v (a neighbour in a flat star; a crease
    // vertex, in both planes, in a crease).
    for (auto h : CGAL::halfedges_around_target(s.halfedge(iRemoved), s)) {
      const VertexIndex cv = s.source(h), bv = s.target(s.next(h));
      if (bv == iKept || cv == iKept) continue;  // the faces on the collapsed edge go
      const Point3& b = s.point(bv);
      const Point3& c = s.point(cv);
      // u on v's side of the line b-c (not on it): the face stays a proper triangle and does
      // not turn over.
      if (!IsOnSameSide(b, c, v, u)) return false;
    }
    return true;
  }

  /// Whether u, in the plane of the proper triangle (b, c, v), lies strictly on v's side of the
  /// line b-c. Exact: the sides are read as the signs of the orientations of (b, c, v, q) and
  /// (b, c, u, q) for a point q off that plane, which for points in the plane tell the side of
  /// b-c whatever q is (q is built from the normal and only needs to be off the plane). Unlike
  /// CGAL's coplanar_orientation, which projects on a coordinate plane and so meets exact zeros
  /// (that no filter decides) for every vertical wall, these orientations are far from zero.
  static bool IsOnSameSide(const Point3& iB, const Point3& iC, const Point3& iV, const Point3& iU) {
    const Point3 q = iB + CGAL::cross_product(iC - iB, iV - iB);
    const CGAL::Orientation side = CGAL::orientation(iB, iC, iV, q);
    if (side == CGAL::COPLANAR) return CGAL::coplanar_orientation(iB, iC, iV, iU) == CGAL::POSITIVE;
    return CGAL::orientation(iB, iC, iU, q) == side;
  }

  /// Whether the star of v is flat, a straight crease (two planes meeting along a line through
  /// v, and two crease edges on that line), or neither; a vertex on a border, a constrained edge
  /// or a degenerate face is neither.
  void Classify(VertexIndex iVertex, Star& oStar) const {
    const SurfaceMesh& s = *m_Surface;
    oStar.m_Kind = kNever;
    if (HasConstrainedEdge(iVertex)) return;
    const Point3& v = s.point(iVertex);
    // The faces c -> v -> b about v, as (c, b), each sharing v-b with the next.
    m_Faces.clear();
    for (auto h : CGAL::halfedges_around_target(s.halfedge(iVertex), s)) {
      if (s.is_border(h)) return;
      m_Faces.push_back({s.source(h), s.target(s.next(h))});
    }
    // Each face -> plane 0 or plane 1, given by their first faces. A face lies in a plane when
    // both its far corners do; face k's corner c is face k-1's corner b, so each ring vertex is
    // tested once per plane (m_InPlane: bit p set when known in plane p, bit p + 2 when known
    // off it).
    int planes = 0;
    std::array<std::array<VertexIndex, 2>, 2> reference{};
    const std::size_t n = m_Faces.size();
    m_Plane.assign(n, -1);
    m_InPlane.assign(n, 0);  // per face k: of its corner b (the next face's corner c)
    auto inPlane = [&](std::size_t iCorner, int iPlane) {
      std::uint8_t& known = m_InPlane[iCorner];
      if (!(known & (5 << iPlane))) {
        const Point3& rb = s.point(reference[static_cast<std::size_t>(iPlane)][0]);
        const Point3& rc = s.point(reference[static_cast<std::size_t>(iPlane)][1]);
        known |= CGAL::coplanar(v, rb, rc, s.point(m_Faces[iCorner][1])) ? (1 << iPlane) : (4 << iPlane);
      }
      return (known & (1 << iPlane)) != 0;
    };
    for (std::size_t k = 0; k < n; ++k) {
      const Point3& b = s.point(m_Faces[k][0]);
      const Point3& c = s.point(m_Faces[k][1]);
      if (CGAL::collinear(v, b, c)) return;
      // Face k's corners: c is the b of face k-1, b its own.
      const std::size_t previous = (k + n - 1) % n;
      for (int p = 0; p < planes && m_Plane[k] < 0; ++p)
        if (inPlane(previous, p) && inPlane(k, p)) m_Plane[k] = p;
      if (m_Plane[k] < 0) {
        if (planes == 2) return;
        reference[static_cast<std::size_t>(planes)] = m_Faces[k];
        // Its own corners lie in its plane.
        m_InPlane[previous] |= static_cast<std::uint8_t>(1 << planes);
        m_InPlane[k] |= static_cast<std::uint8_t>(1 << planes);
        m_Plane[k] = planes++;
      }
    }
    if (planes == 1) {
      oStar.m_Kind = kFlat;
      return;
    }
    // Exactly two crease edges, where the plane changes about v, on one line through v.
    int creases = 0;
    for (std::size_t k = 0; k < m_Faces.size(); ++k) {
      if (m_Plane[k] == m_Plane[(k + 1) % m_Faces.size()]) continue;
      if (creases == 2) return;
      // Face k runs c -> v -> b and the next face c' -> v -> b' with c' = b: they share v-b.
      oStar.m_Crease[static_cast<std::size_t>(creases++)] = m_Faces[k][1];
    }
    if (creases != 2 || !CGAL::collinear(s.point(oStar.m_Crease[0]), v, s.point(oStar.m_Crease[1]))) return;
    oStar.m_Kind = kCrease;
  }

  const SurfaceMesh* m_Surface;
  Constraints m_Constrained;
  mutable std::vector<Star> m_Stars;  // per vertex
  mutable std::array<Answer, 2> m_Answers{};  // the last two answers, until the next collapse
  mutable int m_NextAnswer = 0;
  mutable std::vector<std::array<VertexIndex, 2>> m_Faces;
  mutable std::vector<int> m_Plane;
  mutable std::vector<std::uint8_t> m_InPlane;
};

/// Lindstrom-Turk's placement and cost of an edge from one reading of its star. The collapse asks
/// the cost of an edge right after its placement, of the same profile: the data the placement
/// read (the star's triangles and border edges, which is most of the work of both) serve the
/// cost too, where CGAL's two policies would each read them. The cost of any other profile
/// reads its own. Same numbers as the two policies.
class SharedLindstromTurk {
public:
  using Profile = SMS::Edge_profile<SurfaceMesh>;

  boost::optional<Point3> Placement(const Profile& iProfile) {
    Forget();
    m_Core.emplace(m_Params, iProfile);
    m_Of = &iProfile;
    m_Edge = iProfile.v0_v1();
    return m_Core->compute_placement();
  }

  boost::optional<double> Cost(const Profile& iProfile, const boost::optional<Point3>& iPlacement) {
    if (m_Core && m_Of == &iProfile && m_Edge == iProfile.v0_v1()) {
      const boost::optional<double> cost = m_Core->compute_cost(iPlacement);
      Forget();
      return cost;
    }
    Forget();
    return Core(m_Params, iProfile).compute_cost(iPlacement);
  }

  /// Drops the data of the last placement (the profile it read may be gone).
  void Forget() {
    m_Core.reset();
    m_Of = nullptr;
  }

private:
  using Core = SMS::internal::LindstromTurkCore<SurfaceMesh, Profile>;

  SMS::internal::LindstromTurk_params m_Params;
  std::optional<Core> m_Core;  // of the profile m_Of, edge m_Edge
  const Profile* m_Of = nullptr;
  SurfaceMesh::Halfedge_index m_Edge;
};

/// The placement: an exact removal when the edge allows one (its end that stays is the other
/// end), else Lindstrom-Turk's placement. An edge whose two ends are both held (on a border, a
/// frozen edge or at a pinned vertex) is not collapsed: either end would move the other.
class ExactFirstPlacement {
public:
  ExactFirstPlacement(const ExactRemovals& iExact, bool iFreezeBorder, SharedLindstromTurk& ioLindstromTurk)
      : m_Exact(&iExact), m_FreezeBorder(iFreezeBorder), m_LindstromTurk(&ioLindstromTurk) {}

  boost::optional<Point3> operator()(const SharedLindstromTurk::Profile& iProfile) const {
    m_LindstromTurk->Forget();
    if (m_Exact->IsExact(iProfile.v0(), iProfile.v1())) return iProfile.p1();
    if (m_Exact->IsExact(iProfile.v1(), iProfile.v0())) return iProfile.p0();
    const bool held0 = m_Exact->IsHeld(iProfile.v0(), m_FreezeBorder), held1 = m_Exact->IsHeld(iProfile.v1(), m_FreezeBorder);
    if (held0 && held1) return boost::none;
    if (held0) return iProfile.p0();
    if (held1) return iProfile.p1();
    return m_LindstromTurk->Placement(iProfile);
  }

private:
  const ExactRemovals* m_Exact;
  bool m_FreezeBorder;
  SharedLindstromTurk* m_LindstromTurk;
};

/// The cost: 0 for an exact removal, so that every exact removal comes before any collapse that
/// changes the surface; else Lindstrom-Turk's cost.
class ExactFirstCost {
public:
  ExactFirstCost(const ExactRemovals& iExact, SharedLindstromTurk& ioLindstromTurk)
      : m_Exact(&iExact), m_LindstromTurk(&ioLindstromTurk) {}

  boost::optional<double> operator()(const SharedLindstromTurk::Profile& iProfile,
                                     const boost::optional<Point3>& iPlacement) const {
    if (!iPlacement) return boost::none;  // as Lindstrom-Turk's, without reading the star
    if ((*iPlacement == iProfile.p0() || *iPlacement == iProfile.p1()) && IsExactFor(iProfile, *iPlacement))
      return 0.0;
    return m_LindstromTurk->Cost(iProfile, iPlacement);
  }

  template <typename Profile>
  bool IsExactFor(const Profile& iProfile, const Point3& iPlacement) const {
    return iPlacement == iProfile.p1() ? m_Exact->IsExact(iProfile.v0(), iProfile.v1())
                                       : m_Exact->IsExact(iProfile.v1(), iProfile.v0());
  }

private:
  const ExactRemovals* m_Exact;
  SharedLindstromTurk* m_LindstromTurk;
};

/// Thrown from inside the collapses when the progress callback asks to stop; `Run` catches it.
struct StopRequested {};

/// Tells the progress callback how far the run has got, at most every
/// kProgressPeriodSeconds unless forced, and throws StopRequested when it answers S_FALSE.
class ProgressReporter {
public:
  explicit ProgressReporter(VELProgressCallback* iCallback) : m_Callback(iCallback) {}

  /// Cheap when no callback is set or the period has not passed: a clock read every
  /// kCallsPerClockRead calls.
  void Tick(double iFraction) {
    if (!m_Callback || ++m_Calls % kCallsPerClockRead != 0) return;
    if (std::chrono::steady_clock::now() - m_Last >= kPeriod) Report(iFraction);
  }

  void Report(double iFraction) {
    if (!m_Callback) return;
    m_Last = std::chrono::steady_clock::now();
    // The fraction never goes back (the collapses run in two passes, each collecting its edges).
    m_Reported = std::max(m_Reported, std::clamp(iFraction, 0.0, 1.0));
    if (m_Callback->SetProgress(m_Reported, 100.0) == S_FALSE) throw StopRequested{};
  }

private:
  // A collapse costs microseconds: reading the clock every 64 keeps the period to within far
  // less than a millisecond.
  static constexpr int kCallsPerClockRead = 64;
  static constexpr std::chrono::duration<double> kPeriod{VELPolyDecimateOper::kProgressPeriodSeconds};

  VELProgressCallback* m_Callback;
  std::chrono::steady_clock::time_point m_Last = std::chrono::steady_clock::now();
  int m_Calls = 0;
  double m_Reported = 0.0;
};

/// Keeps, through every collapse, the id of the end whose position the kept vertex took, so
/// that a vertex placed on a frozen one goes on under the frozen one's id.
struct IdKeepingVisitor : SMS::Edge_collapse_visitor_base<SurfaceMesh> {
  SurfaceMesh::Property_map<VertexIndex, int>* m_MeshId = nullptr;
  int* m_NbCollapses = nullptr;
  InputCoverage* m_Coverage = nullptr;
  IntersectionGuard* m_Guard = nullptr;
  ProgressReporter* m_Progress = nullptr;
  ExactRemovals* m_Exact = nullptr;
  // Progress: the edges' costs are collected (the first tenth), then edges are selected (up to
  // nine tenths, a selection per edge of the input, the selections of an edge after its star
  // changed counting again).
  std::size_t m_NbInputEdges = 1;
  std::size_t m_NbCollected = 0;
  std::size_t m_NbSelected = 0;

  void OnCollected(const SMS::Edge_profile<SurfaceMesh>&, const boost::optional<double>&) {
    m_Progress->Tick(0.1 * std::min(1.0, static_cast<double>(++m_NbCollected) / static_cast<double>(m_NbInputEdges)));
  }
  void OnSelected(const SMS::Edge_profile<SurfaceMesh>&, const boost::optional<double>&, std::size_t, std::size_t) {
    const double selected = static_cast<double>(++m_NbSelected) / static_cast<double>(m_NbInputEdges);
    m_Progress->Tick(0.1 + 0.8 * std::min(1.0, selected));
  }

  void OnCollapsed(const SMS::Edge_profile<SurfaceMesh>& iProfile, const VertexIndex& iKept) {
    ++*m_NbCollapses;
    // The filter accepted this very collapse last: its parts go to the new faces.
    if (m_Coverage->PendingEdge() != std::make_pair(iProfile.v0(), iProfile.v1()))
      throw std::logic_error("collapse without an accepted coverage");
    m_Coverage->Commit(iKept);
    if (m_Guard) m_Guard->Commit(iKept);
    m_Exact->Forget(iKept);
    const Point3& placed = iProfile.surface_mesh().point(iKept);
    const VertexIndex other = iKept == iProfile.v0() ? iProfile.v1() : iProfile.v0();
    const Point3& otherPoint = iKept == iProfile.v0() ? iProfile.p1() : iProfile.p0();
    if (placed == otherPoint) (*m_MeshId)[iKept] = (*m_MeshId)[other];
  }
};

/// The chordal bound of a collapse. The input stays within d of the result everywhere: the
/// pieces of the input the star stands for are handed to the new triangles (InputCoverage).
/// The result is checked against an AABB tree of the input triangles at sample points: the new
/// vertex, the centroid of every new triangle and the midpoint of every new edge lie within d
/// of the input surface (the other edges of the new triangles are edges of the mesh already,
/// checked when they were made). Applied after the normal-change filter (no triangle of the
/// star may turn by 90 degrees or more).
class ChordalDeviationFilter {
public:
  using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

  /// Without a guard (null), collapses are not tested for intersections.
  ChordalDeviationFilter(const Tree& iTree, double iDeviation, const ExactFirstCost& iCost, InputCoverage& ioCoverage,
                         IntersectionGuard* ioGuard)
      : m_Tree(&iTree), m_SquaredDeviation(iDeviation * iDeviation), m_Cost(&iCost), m_Coverage(&ioCoverage), m_Guard(ioGuard) {}

  template <typename Profile>
  boost::optional<Point3> operator()(const Profile& iProfile, boost::optional<Point3> iPlacement) const {
    // A collapse that leaves the surface the same point set, in a star of faces that stand for
    // exactly themselves: nothing to check, nothing to hand on.
    if (iPlacement && (*iPlacement == iProfile.p0() || *iPlacement == iProfile.p1()) &&
        m_Cost->IsExactFor(iProfile, *iPlacement) && m_Coverage->IsStarExact(iProfile)) {
      m_Coverage->AcceptExact(iProfile);
      if (m_Guard) m_Guard->PrepareStar(iProfile);
      return iPlacement;
    }
    iPlacement = m_Normals(iProfile, iPlacement);
    if (!iPlacement) return iPlacement;
    const Point3& p = *iPlacement;
    m_Coverage->CollectStar(iProfile);
    if (!IsNear(p)) return boost::none;
    // The star after the collapse: every triangle of the star but the two on the edge, with its
    // second vertex (the one of the edge) moved to p.
    const auto& triangles = iProfile.triangles();
    std::size_t skip = (iProfile.left_face_exists() ? 1 : 0) + (iProfile.right_face_exists() ? 1 : 0);
    // The far ends of the new edges at p, each once (on the stack for a star of common size).
    boost::container::small_vector<VertexIndex, 16> linked;
    for (std::size_t k = skip; k < triangles.size(); ++k) {
      const Point3& a = get(iProfile.vertex_point_map(), triangles[k].v0);
      const Point3& c = get(iProfile.vertex_point_map(), triangles[k].v2);
      if (!IsNear(CGAL::centroid(a, p, c))) return boost::none;
      for (VertexIndex end : {triangles[k].v0, triangles[k].v2})
        if (std::find(linked.begin(), linked.end(), end) == linked.end()) linked.push_back(end);
    }
    // The edges a-c of the star are edges of the current mesh, checked when they were made.
    for (VertexIndex end : linked)
      if (!IsNear(CGAL::midpoint(p, get(iProfile.vertex_point_map(), end)))) return boost::none;
    if (!m_Coverage->Accepts(iProfile, p)) return boost::none;
    // Last, as the dearest test and the one most collapses pass.
    if (m_Guard && !m_Guard->IsFanFree(iProfile, p)) return boost::none;
    return iPlacement;
  }

private:
  /// Traversal of the tree that stops at the first input triangle within d of the point and
  /// enters only nodes whose box is within d of it: a miss reads a few nodes near the point,
  /// where a closest-point query would search for the nearest one.
  struct WithinDistance {
    double m_SquaredDistance;
    bool m_IsFound = false;
    bool go_further() const { return !m_IsFound; }
    void intersection(const Point3& iPoint, const Primitive& iPrimitive) {
      if (CGAL::squared_distance(iPoint, iPrimitive.datum()) <= m_SquaredDistance) m_IsFound = true;
    }
    bool do_intersect(const Point3& iPoint, const CGAL::AABB_node<Tree::AABB_traits>& iNode) const {
      const CGAL::Bbox_3& box = iNode.bbox();
      double squared = 0;
      for (int a = 0; a < 3; ++a) {
        const double below = box.min(a) - iPoint[a], above = iPoint[a] - box.max(a);
        const double gap = below > 0 ? below : (above > 0 ? above : 0.0);
        squared += gap * gap;
      }
      return squared <= m_SquaredDistance;
    }
  };

  /// Within d of the input: of the star's own pieces first, else of the whole input (the tree).
  bool IsNear(const Point3& iPoint) const {
    if (m_Coverage->IsNearStar(iPoint)) return true;
    WithinDistance traversal{m_SquaredDeviation};
    m_Tree->traversal(iPoint, traversal);
    return traversal.m_IsFound;
  }

  const Tree* m_Tree;
  double m_SquaredDeviation;
  const ExactFirstCost* m_Cost;
  InputCoverage* m_Coverage;
  IntersectionGuard* m_Guard;
  SMS::Bounded_normal_change_filter<> m_Normals;
};

std::size_t CountBorderEdges(const SurfaceMesh& iSurface) {
  std::size_t count = 0;
  for (EdgeIndex e : iSurface.edges())
    if (iSurface.is_border(e)) ++count;
  return count;
}

/// The cell size of the intersection guard's grid: twice the mean edge length of the input, so
/// that an input face meets a few cells and a decimated one a few dozen.
double GridCellSize(const SurfaceMesh& iSurface) {
  double total = 0;
  for (EdgeIndex e : iSurface.edges())
    total += std::sqrt(CGAL::squared_distance(iSurface.point(iSurface.vertex(e, 0)), iSurface.point(iSurface.vertex(e, 1))));
  const double mean = iSurface.number_of_edges() > 0 ? total / static_cast<double>(iSurface.number_of_edges()) : 0.0;
  return mean > 0 && std::isfinite(mean) ? 2 * mean : 1.0;
}

/// Whether two triangles of the surface intersect, by the body checks' rules with vertices
/// identified by index (the platform's parallel pair search; faster than a serial scan on the
/// long, thin wall triangles that grooved layers make). Throws when the search fails.
bool DoesSurfaceSelfIntersect(const SurfaceMesh& iSurface) {
  vel::meshops::TriangleSoup soup;
  std::vector<int> soupVertex(iSurface.number_of_vertices() + iSurface.number_of_removed_vertices(), -1);
  soup.m_Positions.reserve(iSurface.number_of_vertices());
  for (VertexIndex v : iSurface.vertices()) {
    soupVertex[v.idx()] = static_cast<int>(soup.m_Positions.size());
    const Point3& p = iSurface.point(v);
    soup.m_Positions.push_back(VELMathPoint(p.x(), p.y(), p.z()));
  }
  soup.m_Triangles.reserve(iSurface.number_of_faces());
  for (FaceIndex f : iSurface.faces()) {
    const auto h = iSurface.halfedge(f);
    soup.m_Triangles.push_back({soupVertex[iSurface.source(h).idx()], soupVertex[iSurface.target(h).idx()],
                                soupVertex[iSurface.target(iSurface.next(h)).idx()]});
  }
  std::vector<std::array<int, 2>> pairs;
  if (FAILED(VELPolyBodySelfIntersector::FindIntersectingPairs(soup, true, pairs)))
    throw std::runtime_error("the self-intersection search failed");
  return !pairs.empty();
}

/// Whether the triangles of the mesh that enter the surface already intersect (read only when
/// the result does: the result is refused only for intersections the decimation made).
bool DoesInputSelfIntersect(const VELIPolyMesh& iMesh) {
  Conversion input;
  Convert(iMesh, input);
  return DoesSurfaceSelfIntersect(input.m_Surface);
}

/// Writes the decimated surface back into the mesh: unchanged triangles keep their ids, the
/// others are replaced, vertices follow the ids the surface carries.
HRESULT WriteBack(const Conversion& iConversion, VELIPolyMesh& ioMesh) {
  const SurfaceMesh& surface = iConversion.m_Surface;
  std::vector<Triple> added;
  const std::vector<std::pair<Triple, int>>& converted = iConversion.m_ConvertedTriangles;
  std::vector<std::uint8_t> kept(converted.size(), 0);  // per converted triangle
  for (FaceIndex f : surface.faces()) {
    Triple ids{};
    int k = 0;
    for (VertexIndex v : CGAL::vertices_around_face(surface.halfedge(f), surface)) {
      if (k == 3) return E_FAIL;
      ids[k++] = iConversion.m_MeshId[v];
    }
    if (k != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2] || ids[0] <= 0 || ids[1] <= 0 || ids[2] <= 0)
      return E_FAIL;
    const Triple canonical = Canonical(ids);
    const auto found = std::lower_bound(converted.begin(), converted.end(), canonical,
                                        [](const auto& iEntry, const Triple& iIds) { return iEntry.first < iIds; });
    if (found != converted.end() && found->first == canonical) {
      std::uint8_t& isKept = kept[static_cast<std::size_t>(found - converted.begin())];
      if (!isKept) {
        isKept = 1;
        continue;
      }
    }
    added.push_back(ids);
  }
  std::vector<std::uint8_t> alive(static_cast<size_t>(ioMesh.GetMaxVertexIndex()) + 1, 0);
  for (VertexIndex v : surface.vertices()) alive[iConversion.m_MeshId[v]] = 1;
  for (std::size_t k = 0; k < converted.size(); ++k)
    if (!kept[k] && FAILED(ioMesh.RemoveTriangle(converted[k].second, false))) return E_FAIL;
  for (VertexIndex v : surface.vertices()) {
    const Point3& p = surface.point(v);
    const int id = iConversion.m_MeshId[v];
    VELMathPoint old;
    ioMesh.GetVertexPosition(id, old);
    if (old.x != p.x() || old.y != p.y() || old.z != p.z())
      if (FAILED(ioMesh.SetVertexPosition(id, VELMathPoint(p.x(), p.y(), p.z())))) return E_FAIL;
  }
  for (const Triple& ids : added) {
    int triangle = 0;
    if (FAILED(ioMesh.AddTriangle(ids[0], ids[1], ids[2], triangle))) return E_FAIL;
  }
  for (int v : iConversion.m_ConvertedVertexIds)
    if (!alive[v] && FAILED(ioMesh.RemoveVertex(v))) return E_FAIL;
  return S_OK;
}

/// The exact removals, made before any other collapse and with no queue: on a layer stack most
/// vertices go this way (the rows of the wall strips of one outline, the centres of the end
/// caps), and a queue of every edge, each with its profile and cost, would be read for them
/// alone. The vertices are tried in index order, then again those about each removal (their
/// stars changed): a vertex goes onto the first neighbour, about it, onto which its removal is
/// exact (ExactRemovals) and keeps the surface a manifold of the same topology (CGAL's link
/// condition, as the queue tests it). A removal leaves the surface the same point set, so
/// there is nothing to check and, every face standing for exactly itself, nothing for the
/// coverage to hand on. Returns the number of removals.
int RemoveExactly(SurfaceMesh& ioSurface, ExactRemovals& ioExact, ExactRemovals::Constraints iConstrained,
                  SurfaceMesh::Property_map<VertexIndex, int> ioMeshId, ProgressReporter& ioProgress) {
  std::vector<VertexIndex> work;  // a queue: the vertices from `next` on are still to try
  work.reserve(2 * ioSurface.number_of_vertices());
  std::vector<std::uint8_t> queued(ioSurface.num_vertices(), 0);
  for (VertexIndex v : ioSurface.vertices()) {
    work.push_back(v);
    queued[static_cast<std::size_t>(v)] = 1;
  }
  const double nbVertices = static_cast<double>(std::max<std::size_t>(1, ioSurface.number_of_vertices()));
  int nbRemoved = 0;
  for (std::size_t next = 0; next < work.size(); ++next) {
    const VertexIndex v = work[next];
    queued[static_cast<std::size_t>(v)] = 0;
    ioProgress.Tick(0.1 * std::min(1.0, static_cast<double>(nbRemoved) / nbVertices));
    if (ioSurface.is_removed(v)) continue;
    VertexIndex kept = SurfaceMesh::null_vertex();
    for (auto h : CGAL::halfedges_around_target(ioSurface.halfedge(v), ioSurface)) {
      const VertexIndex u = ioSurface.source(h);
      if (!ioExact.IsExact(v, u) || !CGAL::Euler::does_satisfy_link_condition(ioSurface.edge(h), ioSurface)) continue;
      const Point3 target = ioSurface.point(u);
      const int id = ioMeshId[u];
      kept = CGAL::Euler::collapse_edge(ioSurface.edge(h), ioSurface, iConstrained);
      ioSurface.point(kept) = target;
      ioMeshId[kept] = id;
      break;
    }
    if (kept == SurfaceMesh::null_vertex()) continue;
    ++nbRemoved;
    ioExact.Forget(kept);
    auto enqueue = [&](VertexIndex iVertex) {
      if (queued[static_cast<std::size_t>(iVertex)]) return;
      queued[static_cast<std::size_t>(iVertex)] = 1;
      work.push_back(iVertex);
    };
    enqueue(kept);
    for (VertexIndex w : CGAL::vertices_around_target(ioSurface.halfedge(kept), ioSurface)) enqueue(w);
  }
  return nbRemoved;
}

}  // namespace

VELPolyDecimateOper::VELPolyDecimateOper(VELIPolyMesh* ioMesh) : m_Mesh(ioMesh) {}

HRESULT VELPolyDecimateOper::Run() {
  m_NbCollapsedEdges = 0;
  if (vel::testing::ShouldFail("VELPolyDecimateOper::Run")) {
    VEL_LOG_ERROR("decimation failed (injected)");
    return E_FAIL;
  }
  if (!m_Mesh) {
    VEL_LOG_NULLPOINTER("m_Mesh");
    return E_POINTER;
  }
  if (!std::isfinite(m_ChordalDeviation) || m_ChordalDeviation < 0.0) {
    VEL_LOG_ERROR("invalid chordal deviation " << m_ChordalDeviation);
    return E_INVALIDARG;
  }
  if (m_StoppingCriterion != eStopOnChordalDeviation) {
    VEL_LOG_ERROR("unsupported stopping criterion " << m_StoppingCriterion);
    return E_INVALIDARG;
  }
  if (m_ChordalDeviation == 0.0 || m_Mesh->GetNbTriangles() == 0) return S_OK;

  int nbCollapses = 0;
  try {
    ProgressReporter progress(m_Progress);
    progress.Report(0.0);
    Conversion conversion;
    Convert(*m_Mesh, conversion);
    SurfaceMesh& surface = conversion.m_Surface;
    auto vertexOf = [&](int iId) {
      return iId > 0 && static_cast<std::size_t>(iId) < conversion.m_ByMeshId.size()
                 ? conversion.m_ByMeshId[static_cast<std::size_t>(iId)]
                 : SurfaceMesh::null_vertex();
    };
    for (int id : m_FrozenVertices)
      if (const VertexIndex v = vertexOf(id); v != SurfaceMesh::null_vertex()) conversion.m_Pinned[v] = true;
    // Frozen edges: the border when asked, the edges given, and every edge at a pinned vertex (a
    // vertex of a set-aside triangle or a frozen one), so that none of these is moved or removed.
    auto constrained = surface.add_property_map<EdgeIndex, bool>("e:constrained", false).first;
    for (EdgeIndex e : surface.edges()) {
      const bool pinned = conversion.m_Pinned[surface.vertex(e, 0)] || conversion.m_Pinned[surface.vertex(e, 1)];
      constrained[e] = pinned || (m_FreezeBoundary && surface.is_border(e));
    }
    for (const auto& [first, second] : m_FrozenEdges) {
      const VertexIndex a = vertexOf(first), b = vertexOf(second);
      if (a == SurfaceMesh::null_vertex() || b == SurfaceMesh::null_vertex()) continue;
      const auto h = surface.halfedge(a, b);
      if (h != SurfaceMesh::null_halfedge()) constrained[surface.edge(h)] = true;
    }
    const std::size_t bordersBefore = CountBorderEdges(surface);

    // The tree of the input's own triangles: a tree of the fewer, longer triangles left by the
    // exact removals (the same point set) was measured slower to search.
    std::vector<Triangle3> input;
    input.reserve(surface.number_of_faces());
    for (FaceIndex f : surface.faces()) {
      const auto h = surface.halfedge(f);
      input.emplace_back(surface.point(surface.source(h)), surface.point(surface.target(h)),
                         surface.point(surface.target(surface.next(h))));
    }
    ChordalDeviationFilter::Tree tree(input.begin(), input.end());
    tree.build();
    const double cellSize = GridCellSize(surface);
    const std::size_t nbInputEdges = std::max<std::size_t>(1, surface.number_of_edges());
    progress.Report(0.0);
    // First the exact removals, with no queue; then all the edges in CGAL's queue, cheapest
    // first, exact removals first still (cost 0) as the other collapses make new ones.
    {
      ExactRemovals removals(surface, constrained);
      nbCollapses += RemoveExactly(surface, removals, constrained, conversion.m_MeshId, progress);
    }
    // Most of the input is gone: the queue and every later step read a compact surface (the
    // property maps follow; conversion.m_ByMeshId is not read again).
    surface.collect_garbage();
    ExactRemovals exact(surface, constrained);
    SharedLindstromTurk lindstromTurk;
    const ExactFirstPlacement placement(exact, m_FreezeBoundary, lindstromTurk);
    const ExactFirstCost cost(exact, lindstromTurk);
    InputCoverage coverage(surface, m_ChordalDeviation);
    IntersectionGuard guard(surface, cellSize);
    // The seam turns the guard off, so that tests reach the final check of the result.
    const bool guarded = !vel::testing::ShouldFail("VELPolyDecimateOper::IntersectionGuard");
    const ChordalDeviationFilter filter(tree, m_ChordalDeviation, cost, coverage, guarded ? &guard : nullptr);
    IdKeepingVisitor visitor;
    visitor.m_Coverage = &coverage;
    visitor.m_Guard = guarded ? &guard : nullptr;
    visitor.m_MeshId = &conversion.m_MeshId;
    visitor.m_NbCollapses = &nbCollapses;
    visitor.m_Progress = &progress;
    visitor.m_Exact = &exact;
    visitor.m_NbInputEdges = nbInputEdges;
    // A threshold of 0 edges never stops the collapses: only the rules above do.
    const SMS::Count_stop_predicate<SurfaceMesh> neverStop(0);
    SMS::edge_collapse(surface, neverStop,
                       CGAL::parameters::edge_is_constrained_map(constrained)
                           .get_cost(cost)
                           .get_placement(placement)
                           .filter(filter)
                           .visitor(visitor));

    progress.Report(0.9);
    // Checks of the result before it replaces anything.
    if (!CGAL::is_valid_polygon_mesh(surface) || !CGAL::is_triangle_mesh(surface)) {
      VEL_LOG_ERROR("decimated surface is not a valid triangle mesh (" << nbCollapses << " collapses)");
      return E_FAIL;
    }
    if (DoesSurfaceSelfIntersect(surface) && !DoesInputSelfIntersect(*m_Mesh)) {
      VEL_LOG_ERROR("decimated surface has intersecting triangles (" << nbCollapses << " collapses)");
      return E_FAIL;
    }
    const std::size_t bordersAfter = CountBorderEdges(surface);
    if (bordersAfter > bordersBefore || (m_FreezeBoundary && bordersAfter != bordersBefore)) {
      VEL_LOG_ERROR("decimation changed the border: " << bordersBefore << " border edges before, " << bordersAfter
                                                      << " after");
      return E_FAIL;
    }
    // The last chance to stop with the mesh as it was.
    progress.Report(0.95);
    if (nbCollapses > 0 && FAILED(WriteBack(conversion, *m_Mesh))) {
      VEL_LOG_ERROR("decimated surface could not be written back (" << nbCollapses << " collapses)");
      return E_FAIL;
    }
  } catch (const StopRequested&) {
    return S_FALSE;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("decimation failed: " << e.what());
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR("decimation failed: unknown exception");
    return E_FAIL;
  }
  m_NbCollapsedEdges = nbCollapses;
  if (m_Progress) m_Progress->SetProgress(1.0, 100.0);
  return S_OK;
}
