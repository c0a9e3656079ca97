/*
 * Classifies triangles by the sign of their projected area in xy, and uses that one test both to
 * copy the triangles facing a required way and to count those facing the opposite way. A separate
 * pass rounds a mesh's vertex positions to single precision in place. Failures are logged here and
 * returned as null or an error code.
 */
#include "meshops/VELKIBMeshUtilities.h"

#include <cmath>
#include <exception>
#include <vector>

#include "exact/VELMathExactPredicates.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolyPrecision.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

/// The facing a zone of that direction requires.
int RequiredFacing(int iDirection) { return iDirection == 1 ? 1 : -1; }

}  // namespace

int VELKIBMeshUtilities::ComputeFacingZ(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC) {
  // Corner a is passed twice as the origin of both edge vectors, so no difference is rounded
  // before the exact test. For a = (0,0), b = (1,0), c = (0,1) the determinant is 1*1 - 0*0 = 1,
  // which faces up.
  return VELExpSignOfDeterminant(iA.x, iA.y, iB.x, iB.y, iA.x, iA.y, iC.x, iC.y);
}

bool VELKIBMeshUtilities::IsTriangleVertical(const std::array<VELMathPoint, 3>& iTriangle, double iSinTolerance) {
  if (ComputeFacingZ(iTriangle[0], iTriangle[1], iTriangle[2]) == 0) return true;
  // Written as a negated comparison so that a NaN tolerance also ends here.
  if (!(iSinTolerance > 0.0)) return false;
  const VELMathVector u = iTriangle[1] - iTriangle[0], v = iTriangle[2] - iTriangle[0];
  const VELMathVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
  // Comparing against the scaled length avoids dividing by it. With n = (10, 0, 0.5) and a
  // tolerance of 0.1, 0.5 is below about 1.001, so the triangle counts as vertical.
  return std::fabs(n.z) <= iSinTolerance * n.Norm();
}

rpl::SharedPtr<VELIPolyMesh> VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles(
    const VELIPolySurface* iMesh, int iDirection) {
  if (!iMesh) {
    VEL_LOG_NULLPOINTER("iMesh");
    return nullptr;
  }
  if (vel::testing::ShouldFail("VELKIBMeshUtilities::CopyMeshWithoutStrictlyVerticalAndUndercutTriangles")) {
    VEL_LOG_ERROR("VELKIBMeshUtilities: a triangle could not be added to the copy");
    return nullptr;
  }
  try {
    return CopyFacing(*iMesh, RequiredFacing(iDirection));
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELKIBMeshUtilities: the copy failed: " << iError.what());
    return nullptr;
  }
}

rpl::SharedPtr<VELIPolyMesh> VELKIBMeshUtilities::CopyFacing(const VELIPolySurface& iMesh, int iRequired) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  // Maps source vertex ids to copied ids; 0 marks a vertex not copied yet, which lets triangles
  // share their corners in the copy.
  std::vector<int> newId(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, 0);
  int corners[3];
  VELMathPoint p[3];
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    if (FAILED(iMesh.GetTriangle(t, corners))) continue;
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(corners[k], p[k]);
    // The facing test comes before any AddVertex, so a rejected triangle leaves no unused vertices
    // behind.
    if (ComputeFacingZ(p[0], p[1], p[2]) != iRequired) continue;
    int ids[3];
    for (int k = 0; k < 3; ++k) {
      if (newId[corners[k]] == 0 && FAILED(copy->AddVertex(p[k], newId[corners[k]]))) {
        VEL_LOG_ERROR("VELKIBMeshUtilities: a vertex could not be added to the copy");
        return nullptr;
      }
      ids[k] = newId[corners[k]];
    }
    int id = 0;
    if (FAILED(copy->AddTriangle(ids, id))) {
      VEL_LOG_ERROR("VELKIBMeshUtilities: a triangle could not be added to the copy");
      return nullptr;
    }
  }
  return copy;
}

int VELKIBMeshUtilities::CheckMeshNormalZOrientations(const VELIPolySurface* iMesh, int iDirection) {
  if (!iMesh) return 0;
  const int wrong = -RequiredFacing(iDirection);
  int count = 0;
  int corners[3];
  VELMathPoint p[3];
  for (int t = iMesh->GetNextTriangle(0); t != 0; t = iMesh->GetNextTriangle(t)) {
    if (FAILED(iMesh->GetTriangle(t, corners))) continue;
    for (int k = 0; k < 3; ++k) iMesh->GetVertexPosition(corners[k], p[k]);
    // A strictly vertical triangle has facing 0, which never equals wrong (1 or -1), so it is not
    // counted.
    if (ComputeFacingZ(p[0], p[1], p[2]) == wrong) ++count;
  }
  return count;
}

int VELKIBMeshUtilities::TwoWayDoubleFloatForMesh(VELIPolyMesh* ioMesh) {
  if (!ioMesh) {
    VEL_LOG_NULLPOINTER("ioMesh");
    return eKIBNullObject;
  }
  const bool injected = vel::testing::ShouldFail("VELKIBMeshUtilities::TwoWayDoubleFloatForMesh");
  for (int v = ioMesh->GetNextVertex(0); v != 0; v = ioMesh->GetNextVertex(v)) {
    VELMathPoint p;
    ioMesh->GetVertexPosition(v, p);
    const VELMathPoint rounded(Poly::RoundToSinglePrecision(p.x), Poly::RoundToSinglePrecision(p.y),
                               Poly::RoundToSinglePrecision(p.z));
    // An injected failure short-circuits before SetVertexPosition, so the first vertex stays
    // untouched. A mesh without vertices never gets here and returns eKIBNoError.
    if (injected || FAILED(ioMesh->SetVertexPosition(v, rounded))) {
      VEL_LOG_ERROR("VELKIBMeshUtilities: vertex " << v << " refused its single-precision position");
      return eKIBHostFailure;
    }
  }
  return eKIBNoError;
}
