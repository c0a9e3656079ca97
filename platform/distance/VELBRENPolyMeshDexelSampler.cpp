// Dexel sampling of a mesh: for every triangle and every axis, the grid lines along the axis
// whose foot lies in the triangle's projection, found column by column so that the work follows
// the number of crossings rather than the projected box (a long diagonal sliver has a large box
// and few crossings).
#include "distance/VELBRENPolyMeshDexelSampler.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathPoint2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Corners = std::array<VELMathPoint, 3>;

/// Triangles per task: a triangle costs well under a microsecond when its projections are a few
/// steps wide, so a few thousand make a task worth scheduling.
constexpr std::size_t kTrianglesPerChunk = 4096;
/// Largest |coordinate| / step accepted: beyond it grid lines i * step stop being distinct
/// doubles (and line numbers would leave the integer range).
constexpr double kMaxLinesFromOrigin = 4.5e15;  // about 2^52

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

/// Projection of the triangle along axis iAxis onto the plane of the two other axes, in the
/// order (iAxis + 1, iAxis + 2).
std::array<VELMathPoint2D, 3> Project(const Corners& iCorners, int iAxis) {
  const int u = (iAxis + 1) % 3, v = (iAxis + 2) % 3;
  return {VELMathPoint2D(iCorners[0][u], iCorners[0][v]), VELMathPoint2D(iCorners[1][u], iCorners[1][v]),
          VELMathPoint2D(iCorners[2][u], iCorners[2][v])};
}

/// An upper bound of the crossings of one triangle along one axis, for the refusal test.
double EstimateCrossings(const std::array<VELMathPoint2D, 3>& q, double iStep) {
  const double area = std::abs((q[1] - q[0]).x * (q[2] - q[0]).y - (q[1] - q[0]).y * (q[2] - q[0]).x) / 2.0;
  const double spanU = std::max({q[0].x, q[1].x, q[2].x}) - std::min({q[0].x, q[1].x, q[2].x});
  const double spanV = std::max({q[0].y, q[1].y, q[2].y}) - std::min({q[0].y, q[1].y, q[2].y});
  return area / (iStep * iStep) + (spanU + spanV) / iStep + 4.0;
}

/// Appends the crossings of the lines along iAxis with one triangle, column by column.
void SampleTriangleAlongAxis(const Corners& iCorners, int iAxis, double iStep, const VELTORSPowderBedLayerAbstractMesher& iRange,
                             std::vector<VELMathPoint>& ioSamples) {
  const std::array<VELMathPoint2D, 3> q = Project(iCorners, iAxis);
  const int orientation = VELPolyExactOrientation2D(q[0], q[1], q[2]);
  if (orientation == 0) return;  // seen edge-on along this axis
  const double area2 = (q[1] - q[0]).x * (q[2] - q[0]).y - (q[1] - q[0]).y * (q[2] - q[0]).x;
  const double minU = std::min({q[0].x, q[1].x, q[2].x}), maxU = std::max({q[0].x, q[1].x, q[2].x});
  const double lowAlong = std::min({iCorners[0][iAxis], iCorners[1][iAxis], iCorners[2][iAxis]});
  const double highAlong = std::max({iCorners[0][iAxis], iCorners[1][iAxis], iCorners[2][iAxis]});
  // One column more on each side: i * step is rounded, the exact test below decides.
  const long long firstI = static_cast<long long>(std::floor(minU / iStep)) - 1;
  const long long lastI = static_cast<long long>(std::ceil(maxU / iStep)) + 1;
  for (long long i = firstI; i <= lastI; ++i) {
    const double u = static_cast<double>(i) * iStep;
    if (u < minU || u > maxU) continue;
    // The span of v over the triangle at this u, from the edges whose u range holds it.
    double minV = std::numeric_limits<double>::infinity(), maxV = -minV;
    for (int k = 0; k < 3; ++k) {
      const VELMathPoint2D& a = q[k];
      const VELMathPoint2D& b = q[(k + 1) % 3];
      if (u < std::min(a.x, b.x) || u > std::max(a.x, b.x)) continue;
      const double v = a.x == b.x ? a.y : a.y + (b.y - a.y) * (u - a.x) / (b.x - a.x);
      minV = std::min({minV, v, a.x == b.x ? b.y : v});
      maxV = std::max({maxV, v, a.x == b.x ? b.y : v});
    }
    if (minV > maxV) continue;
    const long long firstJ = static_cast<long long>(std::floor(minV / iStep)) - 1;
    const long long lastJ = static_cast<long long>(std::ceil(maxV / iStep)) + 1;
    for (long long j = firstJ; j <= lastJ; ++j) {
      const VELMathPoint2D foot(u, static_cast<double>(j) * iStep);
      // Inside the closed projection: no edge sees the foot on the side opposite the triangle.
      const int s0 = VELPolyExactOrientation2D(q[1], q[2], foot);
      const int s1 = VELPolyExactOrientation2D(q[2], q[0], foot);
      const int s2 = VELPolyExactOrientation2D(q[0], q[1], foot);
      if (s0 == -orientation || s1 == -orientation || s2 == -orientation) continue;
      // Barycentric weights from the sub-areas; the coordinate along the axis interpolated,
      // then kept within the triangle's own range against rounding.
      const double w0 = ((q[2] - q[1]).x * (foot - q[1]).y - (q[2] - q[1]).y * (foot - q[1]).x) / area2;
      const double w1 = ((q[0] - q[2]).x * (foot - q[2]).y - (q[0] - q[2]).y * (foot - q[2]).x) / area2;
      const double w2 = 1.0 - w0 - w1;
      const double along = std::clamp(w0 * iCorners[0][iAxis] + w1 * iCorners[1][iAxis] + w2 * iCorners[2][iAxis],
                                      lowAlong, highAlong);
      VELMathPoint sample;
      sample[iAxis] = along;
      sample[(iAxis + 1) % 3] = foot.x;
      sample[(iAxis + 2) % 3] = foot.y;
      if (iRange.IsInZRange(sample.z)) ioSamples.push_back(sample);
    }
  }
}

class VELBRENPolyMeshDexelSampler final : public VELTORSPowderBedLayerAbstractMesher {
public:
  VELBRENPolyMeshDexelSampler(double iStep, const VELIPolySurface* iMesh, const ZRange& iZRange)
      : VELTORSPowderBedLayerAbstractMesher(iStep, iZRange), m_Mesh(iMesh) {}

  std::vector<VELMathPoint> Sample() override {
    std::vector<VELMathPoint> samples;
    m_Failed = !Run(samples);
    if (m_Failed) samples.clear();
    return samples;
  }
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> SampleForDistanceMapDouble() override { return ToContainer<double>(); }
  rpl::SharedPtr<VELBRENDistanceMapPoints<float>> SampleForDistanceMapFloat() override { return ToContainer<float>(); }

private:
  template <class T>
  rpl::SharedPtr<VELBRENDistanceMapPoints<T>> ToContainer() {
    const std::vector<VELMathPoint> samples = Sample();
    if (m_Failed) return nullptr;
    rpl::SharedPtr<VELBRENDistanceMapPoints<T>> container = VELBRENBuildDistanceMapPoints<T>(samples);
    if (!container) VEL_LOG_ERROR("no room for " << samples.size() << " dexel samples");
    return container;
  }

  /// False (one error line) when the inputs are refused.
  bool Run(std::vector<VELMathPoint>& oSamples) const {
    if (vel::testing::ShouldFail("CreatePolyMeshSampleUsingDexels")) {
      VEL_LOG_ERROR("dexel sampling failed (injected)");
      return false;
    }
    const double step = GetStep();
    if (!m_Mesh) {
      VEL_LOG_NULLPOINTER("m_Mesh");
      return false;
    }
    if (!std::isfinite(step) || step <= 0.0) {
      VEL_LOG_ERROR("dexel step " << step << " is not a finite positive length");
      return false;
    }
    if (std::isnan(GetZRange().first) || std::isnan(GetZRange().second)) {
      VEL_LOG_ERROR("dexel z range [" << GetZRange().first << ", " << GetZRange().second << "] has a NaN end");
      return false;
    }
    std::vector<Corners> triangles;
    if (!ReadTriangles(triangles)) return false;
    double estimate = 0.0, farthest = 0.0;
    for (const Corners& corners : triangles) {
      for (int axis = 0; axis < 3; ++axis) estimate += EstimateCrossings(Project(corners, axis), step);
      for (const VELMathPoint& p : corners) farthest = std::max({farthest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    }
    if (farthest / step > kMaxLinesFromOrigin) {
      VEL_LOG_ERROR("dexel step " << step << " too small for coordinates up to " << farthest);
      return false;
    }
    if (!(estimate <= static_cast<double>(kMaxDexelSamples))) {
      VEL_LOG_ERROR("dexel step " << step << " too small: about " << estimate << " crossings for " << triangles.size()
                                  << " triangles, at most " << kMaxDexelSamples);
      return false;
    }
    const std::size_t nbChunks = (triangles.size() + kTrianglesPerChunk - 1) / kTrianglesPerChunk;
    std::vector<std::vector<VELMathPoint>> chunks(nbChunks);
    // Reads the triangles (const) and this sampler's step and range; writes only chunks[c] for
    // c in r. Chunks are fixed slices of the triangles, joined in order below: the result does
    // not depend on the number of threads.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nbChunks), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t c = r.begin(); c != r.end(); ++c) {
        const std::size_t end = std::min(triangles.size(), (c + 1) * kTrianglesPerChunk);
        for (std::size_t t = c * kTrianglesPerChunk; t < end; ++t) {
          for (int axis = 0; axis < 3; ++axis) SampleTriangleAlongAxis(triangles[t], axis, step, *this, chunks[c]);
        }
      }
    });
    std::size_t total = 0;
    for (const std::vector<VELMathPoint>& chunk : chunks) total += chunk.size();
    oSamples.reserve(total);
    for (const std::vector<VELMathPoint>& chunk : chunks) oSamples.insert(oSamples.end(), chunk.begin(), chunk.end());
    return true;
  }

  bool ReadTriangles(std::vector<Corners>& oTriangles) const {
    oTriangles.reserve(static_cast<std::size_t>(m_Mesh->GetNbTriangles()));
    for (int t = m_Mesh->GetNextTriangle(0); t != 0; t = m_Mesh->GetNextTriangle(t)) {
      int ids[3];
      Corners corners;
      bool readable = m_Mesh->GetTriangle(t, ids) == S_OK;
      for (int k = 0; readable && k < 3; ++k) {
        readable = m_Mesh->GetVertexPosition(ids[k], corners[k]) == S_OK && IsFinite(corners[k]);
      }
      if (!readable) {
        VEL_LOG_ERROR("triangle " << t << " has a corner that cannot be read or is not finite");
        return false;
      }
      oTriangles.push_back(corners);
    }
    return true;
  }

  const VELIPolySurface* m_Mesh;
  bool m_Failed = false;
};

}  // namespace

std::unique_ptr<VELTORSPowderBedLayerAbstractMesher> CreatePolyMeshSampleUsingDexels(
    double iStep, const VELIPolySurface* iMesh, const VELTORSPowderBedLayerAbstractMesher::ZRange& iZRange) {
  return std::make_unique<VELBRENPolyMeshDexelSampler>(iStep, iMesh, iZRange);
}
