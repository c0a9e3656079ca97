// Deviation: CGAL AABB tree over the placed, non-degenerate triangles; closest point per point.
#include "meshops/VELPolyBodyDeviation.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>

#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using TriangleIterator = std::vector<Triangle3>::const_iterator;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, TriangleIterator>>>;

/// Points per task: enough work to amortise a task, small enough to balance eight threads.
constexpr std::size_t kPointGrain = 1024;

// Drops to CGAL's double-based kernel: predicates on these points are exact, but points and
// distances built from them are rounded.
Point3 ToPoint(const VELMathPoint& iPoint) { return Point3(iPoint.x, iPoint.y, iPoint.z); }

}  // namespace

// Stores both pointers even when one is null; Run checks them again, so ignoring this E_POINTER
// still ends in an error there and not in a null access.
HRESULT VELPolyBodyDeviation::Initialize(const VEL3DPointSetKDTree* iPoints, const VELPolyBodyBVHTree* iBody,
                                         const VELMathTransformation* iTransformation) {
  m_Points = iPoints;
  m_Body = iBody;
  m_HasTransformation = iTransformation != nullptr;
  if (iTransformation) m_Transformation = *iTransformation;
  m_Result.clear();
  return (iPoints && iBody) ? S_OK : E_POINTER;
}

HRESULT VELPolyBodyDeviation::Run() {
  m_Result.clear();
  // Comes before the pointer checks, so the seam fires even on an operator that was not
  // initialized.
  if (vel::testing::ShouldFail("VELPolyBodyDeviation::Run")) {
    VEL_LOG_ERROR("E_FAIL: VELPolyBodyDeviation::Run failed");
    return E_FAIL;
  }
  if (!m_Points || !m_Body) {
    // Names the first missing pointer: with m_Points set it must be m_Body, and with both null it
    // says m_Points.
    VEL_LOG_ERROR("Error Null Pointer : (" << (m_Points ? "m_Body" : "m_Points") << ")");
    return E_POINTER;
  }
  if (!m_Points->IsValid()) {
    VEL_LOG_ERROR("E_INVALIDARG: the point tree is not valid");
    return E_INVALIDARG;
  }
  try {
    std::vector<Triangle3> triangles;
    // Maps an offset in `triangles` back to the body's index. If triangle 1 of 0, 1, 2 is
    // degenerate, sources is {0, 2}, and a hit at offset 1 is reported as triangle 2.
    std::vector<int> sources;
    const auto& bodyTriangles = m_Body->GetTriangles();
    for (int i = 0; i < static_cast<int>(bodyTriangles.size()); ++i) {
      Point3 corners[3];
      for (int k = 0; k < 3; ++k) {
        const VELMathPoint& p = bodyTriangles[i].m_Corners[k];
        corners[k] = ToPoint(m_HasTransformation ? m_Transformation * p : p);
      }
      const Triangle3 triangle(corners[0], corners[1], corners[2]);
      // Tested after placement, so a triangle that the transformation flattens is dropped too.
      if (triangle.is_degenerate()) continue;
      triangles.push_back(triangle);
      sources.push_back(i);
    }
    const int n = m_Points->GetNbPoints();
    // Sized before the loop so that each task writes its own elements; growing the vector inside
    // the tasks would be a race.
    m_Result.resize(n);
    // CGAL's closest-point query needs a non-empty tree, so this case is answered without building
    // one.
    if (triangles.empty()) {
      for (int i = 0; i < n; ++i) m_Result[i] = {i, m_Points->GetPoint(i), HUGE_VAL, -1};
      return S_OK;
    }
    // The tree refers to `triangles` through iterators, so the vector must not change from here
    // on.
    Tree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();
    std::atomic<bool> failed{false};
    // Reads the tree (const after accelerate_distance_queries) and the points; writes only
    // m_Result[i] for i in r, and `failed` (atomic) when CGAL throws.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), kPointGrain),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        try {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) {
                            const Point3 query = ToPoint(m_Points->GetPoint(static_cast<int>(i)));
                            const auto [closest, primitive] = tree.closest_point_and_primitive(query);
                            VELPolyBodyDeviationRecord& record = m_Result[i];
                            record.m_PointIndex = static_cast<int>(i);
                            record.m_Point = {closest.x(), closest.y(), closest.z()};
                            // The distance is unsigned: it does not tell which side of the surface
                            // the point lies on.
                            record.m_Distance = std::sqrt(CGAL::squared_distance(query, closest));
                            // The primitive's id is an iterator into `triangles`; subtracting
                            // begin() gives the offset that `sources` expects.
                            record.m_Triangle = sources[primitive - triangles.begin()];
                          }
                        } catch (...) {
                          // The rest of this range stays unwritten, so a single failure makes the
                          // whole map unusable and it is cleared after the loop.
                          failed = true;
                        }
                      });
    if (failed) {
      m_Result.clear();
      VEL_LOG_ERROR("E_FAIL: the closest-point query failed");
      return E_FAIL;
    }
    return S_OK;
  } catch (const std::exception& e) {
    m_Result.clear();
    VEL_LOG_ERROR("E_FAIL: VELPolyBodyDeviation::Run: " << e.what());
    return E_FAIL;
  }
}
