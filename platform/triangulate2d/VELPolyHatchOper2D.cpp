// The hatch operator on the polygon model: faces go to the hatch engine as loops of points, one
// line family per sub-pattern.
#include "triangulate2d/VELPolyHatchOper2D.h"

#include <cmath>
#include <new>

#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"
#include "triangulate2d/VELPolyHatchEngine2D.h"

HRESULT VELPolyHatchGenericPattern2D::AddHatchSubPattern(double iAngle, const VELMathPoint2D& iOrigin,
                                                         const VELMathVector2D& iDelta,
                                                         const std::vector<double>& iDashes) {
  // Nothing is checked here; a bad spacing or a dash list is only refused when Run reaches this
  // sub-pattern.
  m_SubPatterns.push_back({iAngle, iOrigin, iDelta, iDashes});
  return S_OK;
}

namespace {

// Copies the vertex positions into plain loops, so the engine never touches the polygon's objects.
// Outer and inner loops go into the same list without a mark, because the engine's even-odd
// reading tells the inside from the holes by itself.
std::vector<vel::hatch2d::Face2D> CollectFaces(const VELPolyPolygon2D& iPolygon) {
  std::vector<vel::hatch2d::Face2D> faces;
  VELPolyFaceIter2D faceIter(iPolygon, 1);
  for (VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) {
    vel::hatch2d::Face2D loops;
    VELPolyFaceLoopIter2D loopIter(face);
    for (VELPolyLoop2D* loop = loopIter.Current(); loop; loop = loopIter.Next()) {
      vel::hatch2d::Loop2D points;
      VELPolyLoopVertexIter2D vertexIter(loop);
      for (VELPolyVertex2D* v = vertexIter.Current(); v; v = vertexIter.Next()) points.push_back(Poly::Position(v));
      loops.push_back(std::move(points));
    }
    faces.push_back(std::move(loops));
  }
  return faces;
}

// Turns counter-clockwise about (0, 0): the point (2, 0) turned by a quarter turn lands at about
// (0, 2).
VELMathPoint2D Rotate(const VELMathPoint2D& iPoint, double iAngle) {
  if (iAngle == 0.0) return iPoint;
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  return {c * iPoint.x - s * iPoint.y, s * iPoint.x + c * iPoint.y};
}

// Keeps a plain pointer to the polygon and the result of the last Run. The polygon is read afresh
// at each Run, so edits made between two runs show in the second.
class HatchOper final : public VELIPolyHatchOper2D {
public:
  explicit HatchOper(const VELPolyPolygon2D* iPolygon) : m_Polygon(iPolygon) {}

  HRESULT Run(const VELPolyHatchGenericPattern2D& iPattern, double iAngle, double iScale) override {
    // Set before any check, so that each failure return below leaves zero dashes instead of those
    // of the previous run.
    m_Result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(new VELPolyHatchResult2D({}));
    if (vel::testing::ShouldFail("VELPolyHatchOper2D::Run")) {
      VEL_LOG_ERROR("hatching failed (injected)");
      return E_FAIL;
    }
    if (!m_Polygon) {
      VEL_LOG_NULLPOINTER("iPolygon");
      return E_POINTER;
    }
    if (!std::isfinite(iAngle) || !std::isfinite(iScale) || !(iScale > 0.0)) {
      VEL_LOG_ERROR("invalid hatch run: angle " << iAngle << ", scale " << iScale);
      return E_INVALIDARG;
    }
    try {
      // Collected once and shared by the sub-patterns, since only the line family differs between
      // them.
      const std::vector<vel::hatch2d::Face2D> faces = CollectFaces(*m_Polygon);
      std::vector<VELPolyHatchDash2D> dashes;
      const auto& subPatterns = iPattern.GetSubPatterns();
      for (std::size_t i = 0; i < subPatterns.size(); ++i) {
        const VELPolyHatchGenericPattern2D::SubPattern& sub = subPatterns[i];
        // Dashes of earlier sub-patterns are still in the local vector at this point, so a refusal
        // here drops them all and no partial result is seen.
        if (!sub.m_Dashes.empty()) {
          VEL_LOG_ERROR("sub-pattern " << i << " has " << sub.m_Dashes.size()
                                       << " dash lengths: only continuous lines are supported");
          return E_NOTIMPL;
        }
        vel::hatch2d::LineFamily2D family;
        family.m_Angle = sub.m_Angle + iAngle;
        // The origin is turned first and then scaled. The delta is only scaled, because it is
        // measured along and across the lines and so turns with them. With a quarter turn and
        // scale 2, origin (1, 0) becomes about (0, 2) and a spacing of 0.5 becomes 1.
        const VELMathPoint2D origin = Rotate(sub.m_Origin, iAngle);
        family.m_Origin = {origin.x * iScale, origin.y * iScale};
        family.m_Shift = sub.m_Delta.x * iScale;
        family.m_Spacing = sub.m_Delta.y * iScale;
        std::vector<vel::hatch2d::Dash2D> lineDashes;
        // The engine does not read the shift, so a shift that is not finite has to be caught here;
        // it is reported under the same code as a bad spacing.
        const int code = std::isfinite(family.m_Shift) ? vel::hatch2d::ComputeDashes(faces, family, m_IsBoundaryIncluded, lineDashes)
                                                       : int(vel::hatch2d::eHatchBadFamily);
        if (code != vel::hatch2d::eHatchOk) {
          VEL_LOG_ERROR("sub-pattern " << i << " refused (code " << code << ": 1 bad family, 2 more than "
                                       << vel::hatch2d::kMaxHatchLines << " lines): angle " << family.m_Angle
                                       << ", spacing " << family.m_Spacing);
          // Whichever code the engine gave, the caller gets this one result; the code itself
          // appears only in the log line.
          return E_INVALIDARG;
        }
        // The engine knows nothing of sub-patterns, so the index is added here while the line
        // number is passed on.
        for (const vel::hatch2d::Dash2D& d : lineDashes) dashes.push_back({d.m_Start, d.m_End, int(i), d.m_Line});
      }
      // Replaces the empty result only once every sub-pattern has succeeded. If this allocation
      // throws, the empty one stays in place.
      m_Result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(new VELPolyHatchResult2D(std::move(dashes)));
      return S_OK;
    } catch (const std::bad_alloc&) {
      VEL_LOG_ERROR("out of memory hatching " << m_Polygon->GetNbVertices() << " vertices");
      return E_OUTOFMEMORY;
    } catch (...) {
      VEL_LOG_ERROR("unexpected exception hatching " << m_Polygon->GetNbVertices() << " vertices");
      return E_FAIL;
    }
  }

  // Takes effect at the next Run; a result already computed does not change.
  void SetIncludeBoundary(bool iIsIncluded) override { m_IsBoundaryIncluded = iIsIncluded; }
  bool IsBoundaryIncluded() const override { return m_IsBoundaryIncluded; }

  VELPolyHatchResult2D* GetResult() const override {
    // Never null, because a result is made with the operator and Run only swaps it for another.
    // The added reference belongs to the caller, so a later Run cannot take the result away from
    // it.
    VELPolyHatchResult2D* result = m_Result.Get();
    result->AddRef();
    return result;
  }

private:
  const VELPolyPolygon2D* m_Polygon;
  bool m_IsBoundaryIncluded = false;
  rpl::SharedPtr<VELPolyHatchResult2D> m_Result =
      rpl::SharedPtr<VELPolyHatchResult2D>::Attach(new VELPolyHatchResult2D({}));
};

}  // namespace

VELIPolyHatchOper2D* VELCreatePolyHatchOper2D(const VELPolyPolygon2D* iPolygon, const VELTolerance*,
                                             VELSoftwareConfiguration*, const VELMathBox2D*) {
  // Gives null rather than throwing when there is no memory for the operator object, so the caller
  // must test the pointer.
  return new (std::nothrow) HatchOper(iPolygon);
}
