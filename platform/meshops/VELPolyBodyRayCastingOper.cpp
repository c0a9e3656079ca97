// Rays against the triangle trees of a tree set: CGAL's filtered predicates decide which boxes
// and triangles a ray meets; the hit points are then computed and sorted along the ray.
#include "meshops/VELPolyBodyRayCastingOper.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "stream/VELLogLines.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Ray3 = Kernel::Ray_3;
using Triangle3 = Kernel::Triangle_3;
using Hit = VELPolyBodyRayCastingOper::Intersection;

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

Point3 ToPoint(const VELMathPoint& iPoint) { return {iPoint.x, iPoint.y, iPoint.z}; }

/// The ray parameter of a point: its distance from the origin along the unit direction.
double ParameterOf(const Point3& iPoint, const VELMathPoint& iOrigin, const VELMathVector& iUnit) {
  return (iPoint.x() - iOrigin.x) * iUnit.x + (iPoint.y() - iOrigin.y) * iUnit.y + (iPoint.z() - iOrigin.z) * iUnit.z;
}

/// Appends the hits of one ray on one tree, in any order.
void CastOnTree(const VELPolyBodyBVHTree& iTree, const Ray3& iRay, const VELMathPoint& iOrigin,
                const VELMathVector& iUnit, std::vector<Hit>& ioHits) {
  if (iTree.IsEmpty()) return;
  const std::vector<VELPolyBodyBVHTree::Node>& nodes = iTree.GetNodes();
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const VELPolyBodyBVHTree::Node& node = nodes[static_cast<std::size_t>(stack.back())];
    stack.pop_back();
    const CGAL::Bbox_3 box(node.m_Low[0], node.m_Low[1], node.m_Low[2], node.m_High[0], node.m_High[1],
                           node.m_High[2]);
    if (!CGAL::do_intersect(iRay, box)) continue;
    if (!node.IsLeaf()) {
      stack.push_back(node.m_Right);
      stack.push_back(node.m_Left);
      continue;
    }
    for (int k = node.m_Begin; k < node.m_End; ++k) {
      const VELPolyBodyBVHTree::Triangle& t = iTree.GetTriangles()[static_cast<std::size_t>(iTree.GetOrder()[k])];
      const Point3 a = ToPoint(t.m_Corners[0]), b = ToPoint(t.m_Corners[1]), c = ToPoint(t.m_Corners[2]);
      if (CGAL::collinear(a, b, c)) continue;
      // A ray lying in the triangle's plane grazes it: the triangles it crosses give the hits.
      if (CGAL::orientation(a, b, c, iRay.source()) == CGAL::COPLANAR &&
          CGAL::orientation(a, b, c, iRay.second_point()) == CGAL::COPLANAR)
        continue;
      const Triangle3 triangle(a, b, c);
      if (!CGAL::do_intersect(iRay, triangle)) continue;
      const auto shared = CGAL::intersection(iRay, triangle);
      if (!shared) continue;
      Point3 point;
      if (const Point3* p = boost::get<Point3>(&*shared)) {
        point = *p;
      } else {
        continue;
      }
      Hit hit;
      hit.m_Point = VELMathPoint(point.x(), point.y(), point.z());
      hit.m_Parameter = std::max(0.0, ParameterOf(point, iOrigin, iUnit));
      hit.m_ObjectId = iTree.GetObjectId();
      hit.m_Face = t.m_Face;
      hit.m_Triangle = t.m_Id;
      ioHits.push_back(hit);
    }
  }
}

/// Sorts the hits of one ray along it (ties by object, face, triangle so the order is fixed),
/// merges the hits of one object closer than the tolerance, and applies the limits.
void Finish(std::vector<Hit>& ioHits, double iTolerance, double iMaxLength, int iMaxHits) {
  std::sort(ioHits.begin(), ioHits.end(), [](const Hit& iA, const Hit& iB) {
    if (iA.m_Parameter != iB.m_Parameter) return iA.m_Parameter < iB.m_Parameter;
    if (iA.m_ObjectId != iB.m_ObjectId) return iA.m_ObjectId < iB.m_ObjectId;
    if (iA.m_Face != iB.m_Face) return iA.m_Face < iB.m_Face;
    return iA.m_Triangle < iB.m_Triangle;
  });
  std::vector<Hit> kept;
  for (const Hit& hit : ioHits) {
    if (iMaxLength >= 0.0 && hit.m_Parameter > iMaxLength) break;
    bool merged = false;
    // A hit is one with the last kept hit of its object when they are closer than the tolerance.
    for (auto it = kept.rbegin(); it != kept.rend() && hit.m_Parameter - it->m_Parameter < iTolerance; ++it)
      if (it->m_ObjectId == hit.m_ObjectId) {
        merged = true;
        break;
      }
    if (merged) continue;
    kept.push_back(hit);
  }
  if (iMaxHits >= 0 && kept.size() > static_cast<std::size_t>(iMaxHits)) kept.resize(static_cast<std::size_t>(iMaxHits));
  ioHits = std::move(kept);
}

}  // namespace

HRESULT VELPolyBodyRayCastingOper::CastMultipleRays(const std::vector<VELMathPoint>& iOrigins,
                                                    const std::vector<VELMathVector>& iDirections,
                                                    std::vector<std::vector<Intersection>>& oHits, double iMaxLength,
                                                    int iMaxHits) const {
  oHits.clear();
  const std::size_t n = iOrigins.size();
  if (n == 0) return S_OK;
  if (iDirections.size() != 1 && iDirections.size() != n) {
    VEL_LOG_ERROR("VELPolyBodyRayCastingOper: " << iDirections.size() << " directions for " << n << " rays");
    return E_INVALIDARG;
  }
  std::vector<VELMathVector> units(iDirections.size());
  for (std::size_t r = 0; r < iDirections.size(); ++r) {
    const VELMathVector& d = iDirections[r];
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!std::isfinite(length) || length == 0.0) {
      VEL_LOG_ERROR("VELPolyBodyRayCastingOper: direction " << r << " is null or not finite");
      return E_INVALIDARG;
    }
    units[r] = d / length;
  }
  for (std::size_t r = 0; r < n; ++r)
    if (!IsFinite(iOrigins[r])) {
      VEL_LOG_ERROR("VELPolyBodyRayCastingOper: origin " << r << " is not finite");
      return E_INVALIDARG;
    }
  std::vector<const VELPolyBodyBVHTree*> trees;
  for (int k = 0; k < m_Trees->GetNbTrees(); ++k) {
    const VELPolyBodyBVHTree* tree = m_Trees->GetTreeAt(k);
    if (tree && (m_ObjectId < 0 || tree->GetObjectId() == m_ObjectId)) trees.push_back(tree);
  }
  const double tolerance = m_Tolerance->GetLength();
  std::vector<std::vector<Intersection>> hits(n);
  std::atomic<bool> failed{false};
  // Reads the origins, the directions and the trees (all const here); writes only hits[r] for
  // the rays r of its own range, so no two tasks write one list.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 64), [&](const tbb::blocked_range<std::size_t>& iRange) {
    try {
      for (std::size_t r = iRange.begin(); r != iRange.end(); ++r) {
        const VELMathVector& unit = units[iDirections.size() == 1 ? 0 : r];
        const VELMathPoint& o = iOrigins[r];
        // The ray through the origin and the point one unit along it: every predicate is exact
        // on these two points.
        const Ray3 ray(ToPoint(o), ToPoint(VELMathPoint(o.x + unit.x, o.y + unit.y, o.z + unit.z)));
        for (const VELPolyBodyBVHTree* tree : trees) CastOnTree(*tree, ray, o, unit, hits[r]);
        Finish(hits[r], tolerance, iMaxLength, iMaxHits);
      }
    } catch (...) {
      failed = true;
    }
  });
  if (failed) {
    VEL_LOG_ERROR("VELPolyBodyRayCastingOper: the geometry library failed on " << n << " rays");
    return E_FAIL;
  }
  oHits = std::move(hits);
  return S_OK;
}
