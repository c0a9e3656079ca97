/*
 * Keeps a private double-precision copy of a mesh, cleans it by welding near vertices and dropping
 * the triangles that collapse or repeat, and hands it out as a body with one face. The constructor
 * makes the copy; if that fails, the working mesh stays unset, cleaning returns E_FAIL and results
 * are null. Cleaning builds a second mesh and puts it in place of the working one only at its end.
 * Each result is built on a new copy, so cleaning is optional and a result shows the working mesh
 * as it stands at that call.
 */
#include "meshops/VELPolyBodyCheckedEditor.h"

#include <algorithm>
#include <exception>
#include <map>

#include "mesh/VELPolyMeshCopier.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

rpl::SharedPtr<VELPolyBody> VELPolyBuildBodyOnMeshCopy(const VELIPolySurface& iMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  if (FAILED(VELPolyMeshCopier::Copy(iMesh, *copy, nullptr, nullptr, false))) return nullptr;
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(*copy);
  return body;
}

// Only the address of iTolerance is kept and it is read at each clean-up, so the caller's
// tolerance must outlive the editor.
VELPolyBodyCheckedEditor::VELPolyBodyCheckedEditor(const VELIPolySurface& iMesh, const VELTolerance& iTolerance,
                                                   int iMode)
    : m_Tolerance(&iTolerance), m_Mode(iMode) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  bool copied = false;
  try {
    copied = !vel::testing::ShouldFail("VELPolyBodyCheckedEditor::VELPolyBodyCheckedEditor") &&
             SUCCEEDED(VELPolyMeshCopier::Copy(iMesh, *copy, nullptr, nullptr, false));
  } catch (const std::exception&) {
    // A standard exception from the copy is treated like a failed copy, leaving an editor without
    // a working mesh.
    copied = false;
  }
  if (!copied) {
    VEL_LOG_ERROR("VELPolyBodyCheckedEditor: the working copy of " << iMesh.GetNbTriangles()
                                                                   << " triangles could not be made");
    return;
  }
  m_Working = copy;
}

rpl::SharedPtr<VELPolyBody> VELPolyBodyCheckedEditor::GetResult(int) const {
  return m_Working ? VELPolyBuildBodyOnMeshCopy(*m_Working) : nullptr;
}

HRESULT VELPolyBodyCheckedEditor::RemoveDuplicateMicroTopology() {
  try {
    return Clean();
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyCheckedEditor: the clean-up failed: " << iError.what());
    return E_FAIL;
  }
}

HRESULT VELPolyBodyCheckedEditor::Clean() {
  if (!m_Working || vel::testing::ShouldFail("VELPolyBodyCheckedEditor::RemoveDuplicateMicroTopology")) {
    VEL_LOG_ERROR("VELPolyBodyCheckedEditor: no working mesh to clean");
    return E_FAIL;
  }
  std::vector<int> ids;
  m_Working->GetVertexIds(ids);
  std::vector<VELMathPoint> points(ids.size());
  // Maps vertex ids to positions in points, since ids may have gaps; the extra entry makes the
  // highest id a valid index.
  std::vector<int> pointOfVertex(static_cast<std::size_t>(m_Working->GetMaxVertexIndex()) + 1, -1);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    m_Working->GetVertexPosition(ids[k], points[k]);
    pointOfVertex[ids[k]] = static_cast<int>(k);
  }
  std::vector<int> representative;
  if (FAILED(vel::meshops::WeldPoints(points, m_Tolerance->GetLength(), representative))) {
    VEL_LOG_ERROR("VELPolyBodyCheckedEditor: the weld refused the coordinates (tolerance " << m_Tolerance->GetLength()
                                                                                           << ")");
    return E_FAIL;
  }
  rpl::SharedPtr<VELPolyMeshImpl> cleaned = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  // Zero means the point has no vertex in the new mesh yet. Vertices are added when a kept
  // triangle first uses them, so points used by no kept triangle are left out.
  std::vector<int> newId(points.size(), 0);
  std::map<std::array<int, 3>, int> seen;
  int corners[3];
  for (int t = m_Working->GetNextTriangle(0); t != 0; t = m_Working->GetNextTriangle(t)) {
    m_Working->GetTriangle(t, corners);
    std::array<int, 3> reps{};
    for (int k = 0; k < 3; ++k) reps[k] = representative[pointOfVertex[corners[k]]];
    // The weld has collapsed this triangle: if corners 5, 6, 8 have representatives 5, 5, 8, only
    // a segment remains.
    if (reps[0] == reps[1] || reps[1] == reps[2] || reps[0] == reps[2]) continue;
    std::array<int, 3> key = reps;
    // Sorting makes the key blind to winding and starting corner, so 4, 7, 9 and 9, 7, 4 are
    // duplicates. The first one met stays, and it is built from reps rather than the key to keep
    // its own winding.
    std::sort(key.begin(), key.end());
    if (!seen.emplace(key, t).second) continue;
    int triangle[3];
    for (int k = 0; k < 3; ++k) {
      if (newId[reps[k]] == 0 && FAILED(cleaned->AddVertex(points[reps[k]], newId[reps[k]]))) return E_FAIL;
      triangle[k] = newId[reps[k]];
    }
    int id = 0, faceId = 0;
    if (FAILED(cleaned->AddTriangle(triangle, id))) return E_FAIL;
    m_Working->GetTriangleFaceId(t, faceId);
    if (faceId > 0) cleaned->SetTriangleFaceId(id, faceId);
  }
  // Replacing the mesh last means that every failure return above leaves the previous working mesh
  // untouched.
  m_Working = cleaned;
  return S_OK;
}
