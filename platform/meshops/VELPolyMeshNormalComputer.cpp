// Angle-weighted vertex normals of meshes and bodies.
#include "meshops/VELPolyMeshNormalComputer.h"

#include <cmath>
#include <map>
#include <vector>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyNormalComputer.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"

namespace {

/// Adds the angle-weighted unit normal of triangle (a, b, c) to the sums of its corners.
void Accumulate(const VELMathPoint iCorners[3], VELMathVector* ioSums[3]) {
  // The corner order sets the side the normal points to: reversing two corners flips it. Its
  // length is twice the triangle's area, so it is scaled to unit length below to keep area out of
  // the weighting.
  const VELMathVector normal = (iCorners[1] - iCorners[0]) ^ (iCorners[2] - iCorners[0]);
  const double length = std::sqrt(normal * normal);
  // Written as a negated test so that NaN is rejected along with zero. Triangles without area,
  // including those that repeat a corner, add nothing to their vertices.
  if (!(length > 0.0)) return;
  const VELMathVector unit = normal * (1.0 / length);
  for (int k = 0; k < 3; ++k) {
    const VELMathVector u = iCorners[(k + 1) % 3] - iCorners[k], v = iCorners[(k + 2) % 3] - iCorners[k];
    const VELMathVector cross = u ^ v;
    // Gives the corner angle from 0 to pi and stays accurate near both ends, where an arccosine
    // would lose digits. Weighting by angle makes the sum independent of how a flat face is cut: a
    // square's corner split by the diagonal adds pi/4 + pi/4, the same pi/2 as an uncut corner.
    const double angle = std::atan2(std::sqrt(cross * cross), u * v);
    *ioSums[k] += unit * angle;
  }
}

/// The unit vector of a sum, false when it has no direction.
bool Unit(const VELMathVector& iSum, VELMathVector& oUnit) {
  const double length = std::sqrt(iSum * iSum);
  // The sum is zero when no triangle with area uses the vertex or when the contributions cancel
  // out. The output is left untouched on false.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  oUnit = iSum * (1.0 / length);
  return true;
}

/// Makes sure the surface can hold normals; E_NOTIMPL with a line otherwise.
HRESULT PrepareNormalLayer(VELIPolySurface& ioMesh) {
  if (ioMesh.HasVertexNormals()) return S_OK;
  // A layer can be added only to this implementation; any other surface must already have one. A
  // failed addition falls through to the same error.
  if (VELPolyMeshImpl* impl = VELPolyMeshImpl::Cast(&ioMesh)) {
    const HRESULT hr = impl->AddVertexNormalLayer();
    if (SUCCEEDED(hr)) return S_OK;
  }
  VEL_LOG_ERROR("VELPolyMeshNormalComputer: the surface cannot hold vertex normals");
  return E_NOTIMPL;
}

/// The positions of every vertex id (index = id), false when one is not finite.
bool Positions(const VELIPolySurface& iMesh, std::vector<VELMathPoint>& oPositions) {
  // Ids that are not live keep a default position, so the array can be indexed by id without a
  // remapping table.
  oPositions.assign(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, VELMathPoint());
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint& p = oPositions[v];
    iMesh.GetVertexPosition(v, p);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

}  // namespace

HRESULT VELPolyMeshNormalComputer::ComputeVertexNormals(VELIPolySurface& ioMesh, int iFlags) {
  std::vector<VELMathPoint> positions;
  // Checked before the normal layer is added, so a mesh rejected for its positions is not
  // modified.
  if (!Positions(ioMesh, positions)) {
    VEL_LOG_ERROR("VELPolyMeshNormalComputer: a vertex position is not finite");
    return E_INVALIDARG;
  }
  HRESULT hr = PrepareNormalLayer(ioMesh);
  if (FAILED(hr)) return hr;
  std::vector<VELMathVector> sums(positions.size(), VELMathVector(0, 0, 0));
  for (int t = ioMesh.GetNextTriangle(0); t != 0; t = ioMesh.GetNextTriangle(t)) {
    int corners[3] = {0, 0, 0};
    ioMesh.GetTriangle(t, corners);
    const VELMathPoint points[3] = {positions[corners[0]], positions[corners[1]], positions[corners[2]]};
    // These pointers stay valid because the sums are sized once and not resized during the loop.
    VELMathVector* targets[3] = {&sums[corners[0]], &sums[corners[1]], &sums[corners[2]]};
    Accumulate(points, targets);
  }
  bool missing = false;
  for (int v = ioMesh.GetNextVertex(0); v != 0; v = ioMesh.GetNextVertex(v)) {
    VELMathVector existing;
    // Kept normals are skipped only when writing: the triangles around them still count for their
    // neighbours, and a kept vertex is never reported as missing.
    if ((iFlags & eKeepSetNormals) && SUCCEEDED(ioMesh.GetVertexNormal(v, existing))) continue;
    VELMathVector normal;
    if (!Unit(sums[v], normal)) {
      // A vertex without a direction does not stop the run. Its normal is not written, and the
      // call ends with S_FALSE, which still passes SUCCEEDED.
      missing = true;
      continue;
    }
    hr = ioMesh.SetVertexNormal(v, normal);
    if (FAILED(hr)) {
      VEL_LOG_ERROR("VELPolyMeshNormalComputer: the normal of vertex " << v << " could not be set");
      // Vertices visited earlier keep their new normals; nothing is rolled back.
      return hr;
    }
  }
  return missing ? S_FALSE : S_OK;
}

HRESULT VELPolyBodyNormalComputer::ComputeVertexNormals(VELPolyBody& ioBody, double /*iSharpAngle*/, bool iAcrossFaces) {
  // Each face is computed alone here, so vertices of different faces at the same position can get
  // different normals, which keeps the edge between them visibly sharp.
  if (!iAcrossFaces) {
    HRESULT result = S_OK;
    for (int f = 0; f < ioBody.GetNbFaces(); ++f) {
      VELIPolySurface* surface = ioBody.GetFace(f)->GetSurface();
      if (!surface) continue;
      const HRESULT hr = VELPolyMeshNormalComputer::ComputeVertexNormals(*surface);
      if (FAILED(hr)) return hr;
      // Remembered while the remaining faces are still processed; a later S_OK does not clear it.
      if (hr == S_FALSE) result = S_FALSE;
    }
    return result;
  }
  // Across faces: the soup joins vertices at the same position, so one sum serves them all.
  vel::meshops::TriangleSoup soup;
  // The soup is built for the whole body before any face is changed, so a non-finite position
  // leaves every face as it was.
  if (FAILED(vel::meshops::BuildTriangleSoup(ioBody, soup))) {
    VEL_LOG_ERROR("VELPolyBodyNormalComputer: a vertex position is not finite");
    return E_INVALIDARG;
  }
  // One sum per soup vertex. At a cube's corner three faces each add pi/2 along their own axis,
  // giving (pi/2, pi/2, pi/2), so all three faces receive the same diagonal normal of about
  // (0.577, 0.577, 0.577).
  std::vector<VELMathVector> sums(soup.m_Positions.size(), VELMathVector(0, 0, 0));
  for (const std::array<int, 3>& t : soup.m_Triangles) {
    const VELMathPoint points[3] = {soup.m_Positions[t[0]], soup.m_Positions[t[1]], soup.m_Positions[t[2]]};
    VELMathVector* targets[3] = {&sums[t[0]], &sums[t[1]], &sums[t[2]]};
    Accumulate(points, targets);
  }
  HRESULT result = S_OK;
  for (int f = 0; f < ioBody.GetNbFaces(); ++f) {
    VELIPolySurface* surface = ioBody.GetFace(f)->GetSurface();
    if (!surface) continue;
    HRESULT hr = PrepareNormalLayer(*surface);
    if (FAILED(hr)) return hr;
    // Looked up by the face's index in the body, so faces skipped for having no surface must still
    // advance f.
    const std::vector<int>& soupVertex = soup.m_VertexOfFaceVertex[f];
    for (int v = surface->GetNextVertex(0); v != 0; v = surface->GetNextVertex(v)) {
      VELMathVector normal;
      // Maps the face's own vertex id to its soup vertex; ids beyond the table are treated as
      // having none.
      const int s = v < static_cast<int>(soupVertex.size()) ? soupVertex[v] : -1;
      // The sign test must come first, as it keeps a negative index from reaching the sums.
      if (s < 0 || !Unit(sums[s], normal)) {
        result = S_FALSE;
        continue;
      }
      hr = surface->SetVertexNormal(v, normal);
      if (FAILED(hr)) {
        VEL_LOG_ERROR("VELPolyBodyNormalComputer: the normal of vertex " << v << " of face " << f
                                                                         << " could not be set");
        return hr;
      }
    }
  }
  return result;
}
