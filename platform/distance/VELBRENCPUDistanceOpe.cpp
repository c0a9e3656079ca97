// The CPU distance operator: CGAL AABB trees over a copy of the mesh's triangles (Epick: exact
// predicates, rounded constructions), queried in parallel over the points with oneTBB.
//
// Why two trees: CGAL projects a point on a degenerate triangle by choosing one of its three
// segments with a signed-component length test, which can pick a segment shorter than the
// triangle's span. Degenerate (collinear) triangles therefore go into a tree of segments, each
// the hull of the triangle's three corners, and the distance is the smaller of the two answers.
//
// Why our own ray loop for the side: CGAL's point-inside test retries random rays until one is
// not degenerate, without bound; a point that rounding left a hair off an edge could make it
// retry forever. The same traversal traits are used here with a bounded number of rays.
#include <CGAL/AABB_segment_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/internal/Side_of_triangle_mesh/Point_inside_vertical_ray_cast.h>
#include <CGAL/point_generators_3.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "distance/VELBRENManyPointsToMeshDistanceOpe.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using Segment3 = Kernel::Segment_3;
using Ray3 = Kernel::Ray_3;
using TriangleIterator = std::vector<Triangle3>::const_iterator;
using SegmentIterator = std::vector<Segment3>::const_iterator;
using TriangleTraits = CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, TriangleIterator>>;
using SegmentTraits = CGAL::AABB_traits<Kernel, CGAL::AABB_segment_primitive<Kernel, SegmentIterator>>;
using TriangleTree = CGAL::AABB_tree<TriangleTraits>;
using SegmentTree = CGAL::AABB_tree<SegmentTraits>;
using TreeHelper = CGAL::internal::Default_tree_helper<TriangleTree>;

/// Points per task of the parallel loop: large enough that a task outweighs its scheduling
/// (a query costs a few microseconds), small enough to balance 8 threads on 10^4 points.
constexpr std::size_t kPointGrain = 256;
/// Points between two progress calls at least, and the number of calls at most for large maps.
constexpr std::size_t kMinPointsPerProgressStep = std::size_t(1) << 16;
constexpr std::size_t kMaxProgressSteps = 100;
/// Random rays tried after the vertical one before a point is taken as lying on the surface.
/// A ray is degenerate only when it meets an edge or a vertex exactly, which random directions
/// do with probability zero unless the point itself lies on the surface.
constexpr int kMaxRandomRays = 32;
/// Fixed seed of the random rays: a point's answer never depends on the run.
constexpr unsigned int kRaySeed = 1340818006u;

const char* const kRunName = "VELBRENManyPointsToMeshDistanceOpe::Run";

Point3 ToCgal(const VELMathPoint& iPoint) { return Point3(iPoint.x, iPoint.y, iPoint.z); }

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

/// The mesh's triangles as read for the trees, and the positions of their corners.
struct MeshCopy {
  std::vector<Triangle3> m_Triangles;  // not degenerate
  std::vector<Segment3> m_Segments;    // hulls of the degenerate triangles
  std::vector<std::array<VELMathPoint, 3>> m_Corners;  // every triangle, for the closedness check
  int m_BadTriangle = 0;               // first triangle whose corners could not be read or are not finite
};

MeshCopy CopyMesh(const VELIPolySurface& iMesh) {
  MeshCopy copy;
  copy.m_Corners.reserve(static_cast<std::size_t>(iMesh.GetNbTriangles()));
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int ids[3];
    std::array<VELMathPoint, 3> corners;
    bool readable = iMesh.GetTriangle(t, ids) == S_OK;
    for (int k = 0; readable && k < 3; ++k) {
      readable = iMesh.GetVertexPosition(ids[k], corners[k]) == S_OK && IsFinite(corners[k]);
    }
    if (!readable) {
      copy.m_BadTriangle = t;
      return copy;
    }
    copy.m_Corners.push_back(corners);
  }
  for (const std::array<VELMathPoint, 3>& c : copy.m_Corners) {
    const Point3 a = ToCgal(c[0]), b = ToCgal(c[1]), d = ToCgal(c[2]);
    if (!CGAL::collinear(a, b, d)) {
      copy.m_Triangles.emplace_back(a, b, d);
      continue;
    }
    // The hull of three collinear points: the two farthest apart.
    const double ab = CGAL::squared_distance(a, b), ad = CGAL::squared_distance(a, d), bd = CGAL::squared_distance(b, d);
    if (ab >= ad && ab >= bd) copy.m_Segments.emplace_back(a, b);
    else if (ad >= bd) copy.m_Segments.emplace_back(a, d);
    else copy.m_Segments.emplace_back(b, d);
  }
  return copy;
}

/// Number of edges (pairs of distinct positions) held by an odd number of triangles.
std::size_t CountOddEdges(const std::vector<std::array<VELMathPoint, 3>>& iCorners) {
  std::vector<VELMathPoint> positions;
  positions.reserve(iCorners.size() * 3);
  for (const auto& c : iCorners) positions.insert(positions.end(), c.begin(), c.end());
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  auto idOf = [&](const VELMathPoint& p) {
    return static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), p) - positions.begin());
  };
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  edges.reserve(iCorners.size() * 3);
  for (const auto& c : iCorners) {
    const std::size_t ids[3] = {idOf(c[0]), idOf(c[1]), idOf(c[2])};
    for (int k = 0; k < 3; ++k) {
      const std::size_t u = ids[k], v = ids[(k + 1) % 3];
      if (u != v) edges.emplace_back(std::min(u, v), std::max(u, v));
    }
  }
  std::sort(edges.begin(), edges.end());
  std::size_t odd = 0;
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) ++j;
    if ((j - i) % 2 != 0) ++odd;
    i = j;
  }
  return odd;
}

/// The side of a point against the closed triangle set, by the parity of ray crossings.
class SideOracle {
public:
  explicit SideOracle(const TriangleTree& iTree) : m_Tree(iTree) {}

  /// ON_BOUNDED_SIDE, ON_UNBOUNDED_SIDE or ON_BOUNDARY (also when no ray was conclusive).
  CGAL::Bounded_side operator()(const Point3& iPoint) const {
    if (m_Tree.empty()) return CGAL::ON_UNBOUNDED_SIDE;
    const CGAL::Bbox_3 box = m_Tree.bbox();
    // The vertical ray towards the nearer z side of the box meets fewer boxes.
    const double dz = 2.0 * iPoint.z() < box.zmax() + box.zmin() ? -1.0 : 1.0;
    if (std::optional<CGAL::Bounded_side> side = Cast<true>(Ray3(iPoint, Kernel::Vector_3(0.0, 0.0, dz)))) return *side;
    CGAL::Random random(kRaySeed);
    CGAL::Random_points_on_sphere_3<Point3> directions(1.0, random);
    for (int attempt = 0; attempt < kMaxRandomRays; ++attempt, ++directions) {
      if (std::optional<CGAL::Bounded_side> side = Cast<false>(Ray3(iPoint, *directions - CGAL::ORIGIN))) return *side;
    }
    return CGAL::ON_BOUNDARY;
  }

private:
  template <bool kVertical>
  std::optional<CGAL::Bounded_side> Cast(const Ray3& iRay) const {
    std::pair<boost::logic::tribool, std::size_t> status(boost::logic::tribool(boost::logic::indeterminate), 0);
    CGAL::internal::Ray_3_Triangle_3_traversal_traits<TriangleTraits, Kernel, TreeHelper, CGAL::Boolean_tag<kVertical>>
        traits(status, m_Tree.traits(), TreeHelper());
    m_Tree.traversal(iRay, traits);
    if (boost::logic::indeterminate(status.first)) return std::nullopt;
    if (!status.first) return CGAL::ON_BOUNDARY;
    return (status.second & 1) == 1 ? CGAL::ON_BOUNDED_SIDE : CGAL::ON_UNBOUNDED_SIDE;
  }

  const TriangleTree& m_Tree;
};

class VELBRENCPUDistanceOpe final : public VELBRENManyPointsToMeshDistanceOpe {
public:
  void SetMesh(const VELIPolySurface* iMesh) override { m_Mesh = iMesh; }
  void SetPoints(VELBRENDistanceMapPoints<double>* ioPoints) override { m_Points = ioPoints; }
  void SetOption(int iOption) override { m_Option = iOption; }
  void SetCallable(const ProgressCallable& iCallable) override { m_Callable = iCallable; }

  int Run() override {
    if (vel::testing::ShouldFail(kRunName)) {
      VEL_LOG_ERROR("distance run failed (injected), points " << (m_Points ? m_Points->GetNbPoints() : 0));
      return eKIBGeometryFailed;
    }
    if (!m_Mesh) {
      VEL_LOG_NULLPOINTER("m_Mesh");
      return eKIBNullObject;
    }
    if (!m_Points) {
      VEL_LOG_NULLPOINTER("m_Points");
      return eKIBNullObject;
    }
    if (m_Option != eUnsignedDistance && m_Option != eSignedDistance) {
      VEL_LOG_ERROR("unknown distance option " << m_Option << " (0 unsigned, 1 signed)");
      return eKIBInvalidInput;
    }
    if (const int code = CheckPoints(); code != eKIBNoError) return code;
    if (m_Points->GetNbPoints() == 0) return eKIBNoError;
    try {
      return Measure();
    } catch (const std::exception& e) {
      VEL_LOG_ERROR("geometry failure while building the search tree: " << e.what() << ", triangles "
                                                                        << m_Mesh->GetNbTriangles());
      return eKIBGeometryFailed;
    }
  }

private:
  int CheckPoints() const {
    const std::size_t n = m_Points->GetNbPoints();
    const double* coordinates = m_Points->GetPointsData();
    for (std::size_t i = 0; i < n; ++i) {
      if (!IsFinite({coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]})) {
        VEL_LOG_ERROR("point " << i << " of " << n << " is not finite");
        return eKIBInvalidInput;
      }
    }
    return eKIBNoError;
  }

  int Measure() {
    const MeshCopy copy = CopyMesh(*m_Mesh);
    if (copy.m_BadTriangle != 0) {
      VEL_LOG_ERROR("triangle " << copy.m_BadTriangle << " has a corner that cannot be read or is not finite");
      return eKIBInvalidInput;
    }
    if (copy.m_Corners.empty()) {
      VEL_LOG_ERROR("the mesh has no triangle to measure against");
      return eKIBInvalidInput;
    }
    const bool isSigned = m_Option == eSignedDistance;
    if (isSigned) {
      if (const std::size_t odd = CountOddEdges(copy.m_Corners); odd != 0) {
        VEL_LOG_ERROR("signed distance needs a closed mesh: " << odd << " edges held by an odd number of triangles, of "
                                                              << copy.m_Corners.size() << " triangles");
        return eKIBInvalidInput;
      }
    }
    // Build both trees and their distance accelerators before the parallel section: the
    // queries below are then pure reads.
    TriangleTree triangles(copy.m_Triangles.begin(), copy.m_Triangles.end());
    SegmentTree segments(copy.m_Segments.begin(), copy.m_Segments.end());
    if (!triangles.empty()) {
      triangles.build();
      triangles.accelerate_distance_queries();
    }
    if (!segments.empty()) {
      segments.build();
      segments.accelerate_distance_queries();
    }
    const SideOracle side(triangles);

    const std::size_t n = m_Points->GetNbPoints();
    const double* coordinates = m_Points->GetPointsData();
    double* distances = m_Points->GetDistancesData();
    const std::size_t progressStep = std::max(kMinPointsPerProgressStep, (n + kMaxProgressSteps - 1) / kMaxProgressSteps);
    std::atomic<bool> failed{false};
    for (std::size_t begin = 0; begin < n; begin += progressStep) {
      const std::size_t end = std::min(n, begin + progressStep);
      // Reads the two trees (built above, const) and the coordinates of points [begin, end);
      // writes only distances[i] for i in r, and `failed` (atomic) when CGAL throws.
      tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, kPointGrain),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          try {
                            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                              const Point3 p(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]);
                              distances[i] = DistanceOf(p, triangles, segments, isSigned ? &side : nullptr);
                            }
                          } catch (...) {
                            failed.store(true, std::memory_order_relaxed);
                          }
                        });
      if (failed.load(std::memory_order_relaxed)) {
        VEL_LOG_ERROR("geometry failure while measuring points " << begin << " to " << end << " of " << n);
        return eKIBGeometryFailed;
      }
      if (m_Callable) {
        try {
          m_Callable(end, n);
        } catch (...) {
          VEL_LOG_ERROR("the progress callable threw after " << end << " of " << n << " points");
          return eKIBGeometryFailed;
        }
      }
    }
    return eKIBNoError;
  }

  static double DistanceOf(const Point3& iPoint, const TriangleTree& iTriangles, const SegmentTree& iSegments,
                           const SideOracle* iSide) {
    double squared = std::numeric_limits<double>::infinity();
    if (!iTriangles.empty()) squared = CGAL::squared_distance(iPoint, iTriangles.closest_point(iPoint));
    if (!iSegments.empty()) squared = std::min(squared, CGAL::squared_distance(iPoint, iSegments.closest_point(iPoint)));
    const double distance = std::sqrt(squared);
    if (!iSide || squared == 0.0) return distance;
    return (*iSide)(iPoint) == CGAL::ON_BOUNDED_SIDE ? -distance : distance;
  }

  const VELIPolySurface* m_Mesh = nullptr;
  VELBRENDistanceMapPoints<double>* m_Points = nullptr;
  int m_Option = eUnsignedDistance;
  ProgressCallable m_Callable;
};

}  // namespace

std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> VELBRENCreateCPUDistanceOpe() {
  if (vel::testing::ShouldFail("VELBRENCreateCPUDistanceOpe")) {
    VEL_LOG_ERROR("the distance operator cannot be created (injected)");
    return nullptr;
  }
  try {
    return std::make_unique<VELBRENCPUDistanceOpe>();
  } catch (const std::bad_alloc&) {
    VEL_LOG_ERROR("the distance operator cannot be allocated");
    return nullptr;
  }
}
