// The union of two plane regions on the integer backend, without a polygon in between.
#include "boolean2d/VELPolyRegionUnion2D.h"

#include <cmath>
#include <cstddef>

#include "boolean2d/VELPolyClipperBoolean2D.h"
#include "testing/FailureInjection.h"

namespace vel::boolean2d {
namespace {

// Every loop of the region becomes bars of one fill group of the operand, read even-odd: the
// faces of a region do not overlap, so even-odd over all its loops is their union, and one
// group spares the backend a clean-up pass per face.
bool AppendOperand(const Region2D& iRegion, int iOperand, OverlayInput2D& ioInput) {
  const int offset = int(ioInput.m_Vertices.size());
  const int count = int(iRegion.m_Points.size());
  for (const VELMathPoint2D& p : iRegion.m_Points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  ioInput.m_Vertices.insert(ioInput.m_Vertices.end(), iRegion.m_Points.begin(), iRegion.m_Points.end());
  for (const auto& face : iRegion.m_Faces)
    for (const std::vector<int>& loop : face)
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const int s = loop[k], e = loop[(k + 1) % loop.size()];
        if (s < 0 || s >= count || e < 0 || e >= count) return false;
        ioInput.m_Bars.push_back({offset + s, offset + e, iOperand, iOperand, 0});
      }
  return true;
}

}  // namespace

RegionCode UniteRegions2D(const Region2D& iA, const Region2D& iB, Region2D& oUnion) {
  oUnion = Region2D();
  if (vel::testing::ShouldFail("vel::boolean2d::UniteRegions2D")) return eRegionFailed;
  OverlayInput2D input;
  input.m_Vertices.reserve(iA.m_Points.size() + iB.m_Points.size());
  input.m_Bars.reserve(iA.m_Points.size() + iB.m_Points.size());
  if (!AppendOperand(iA, 0, input) || !AppendOperand(iB, 1, input)) return eRegionInvalidInput;
  FastResult2D result;
  if (RunIntegerBoolean2D(input, OverlayRule2D::eUnion, result) != eFastOk) return eRegionFailed;
  oUnion.m_Points.reserve(result.m_Vertices.size());
  for (const FastVertex2D& vertex : result.m_Vertices) oUnion.m_Points.push_back(vertex.m_Position);
  oUnion.m_Faces.reserve(result.m_Faces.size());
  for (FastFace2D& face : result.m_Faces) oUnion.m_Faces.push_back(std::move(face.m_Loops));
  return eRegionOk;
}

}  // namespace vel::boolean2d
