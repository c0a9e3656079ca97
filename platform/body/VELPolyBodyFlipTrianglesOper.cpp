/*
 * Reverses triangle winding in place; the body overload applies the mesh overload to each face
 * that has a mesh and carries on past a failing face, keeping the first failure.
 */
#include "body/VELPolyBodyFlipTrianglesOper.h"

HRESULT VELPolyBodyFlipTrianglesOper::Run(VELIPolyMesh& ioMesh, int iFlipNormals) const {
  for (int t = ioMesh.GetNextTriangle(0); t != 0; t = ioMesh.GetNextTriangle(t)) {
    // A failure ends the run here: triangles already visited stay flipped and no normal has been
    // touched yet.
    const HRESULT hr = ioMesh.FlipTriangle(t);
    if (FAILED(hr)) return hr;
  }
  if (iFlipNormals != 0 && ioMesh.HasVertexNormals()) {
    VELMathVector normal;
    for (int v = ioMesh.GetNextVertex(0); v != 0; v = ioMesh.GetNextVertex(v)) {
      if (SUCCEEDED(ioMesh.GetVertexNormal(v, normal))) ioMesh.SetVertexNormal(v, -normal);
    }
  }
  return S_OK;
}

HRESULT VELPolyBodyFlipTrianglesOper::Run(VELPolyBody& ioBody, int iFlipNormals) const {
  HRESULT result = S_OK;
  for (int f = 0; f < ioBody.GetNbFaces(); ++f) {
    VELIPolyMesh* mesh = ioBody.GetFace(f)->GetMesh();
    if (!mesh) continue;
    const HRESULT hr = Run(*mesh, iFlipNormals);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}
