/*
 * Appends one surface to another mesh, vertices first and then triangles. Each new vertex id is
 * recorded in a map indexed by source id, and triangle corners are translated through it.
 * Attribute layers are matched or added before the first vertex, so the loop just has to look up
 * the receiving layer.
 */
#include "mesh/VELPolyMeshCopier.h"

#include "mesh/VELPolyMeshImpl.h"

namespace {

// For each texture layer of the source, the target layer that receives it (-1: none).
std::vector<int> MatchTextureLayers(const VELIPolySurface& iSource, VELIPolyMesh& ioTarget) {
  std::vector<int> match(static_cast<std::size_t>(iSource.GetNbTextureCoordLayers()), -1);
  VELPolyMeshImpl* impl = VELPolyMeshImpl::Cast(&ioTarget);
  for (int layer = 0; layer < iSource.GetNbTextureCoordLayers(); ++layer) {
    const std::string& name = iSource.GetTextureCoordLayerName(layer);
    for (int target = 0; target < ioTarget.GetNbTextureCoordLayers(); ++target) {
      if (ioTarget.GetTextureCoordLayerName(target) == name) {
        match[layer] = target;
        break;
      }
    }
    // A layer can be added just to a VELPolyMeshImpl. For other targets, or when the dimension is
    // refused, the entry stays -1 and the copy loop passes over that layer.
    if (match[layer] < 0 && impl) impl->AddVertexTextureCoordLayer(name, iSource.GetTextureCoordDimension(layer), &match[layer]);
  }
  return match;
}

}  // namespace

HRESULT VELPolyMeshCopier::Copy(const VELIPolySurface& iSource, VELIPolyMesh& ioTarget, std::vector<int>* oVertexMap,
                                std::vector<int>* oTriangleMap, bool iCopyAttributes) {
  // Appending to the surface being walked would make GetNextVertex find the new vertices again and
  // again, so the loop would not end.
  if (static_cast<const VELIPolySurface*>(&ioTarget) == &iSource) return E_INVALIDARG;
  std::vector<int> localVertexMap;
  // The triangle loop needs the map even when the caller did not ask for it.
  std::vector<int>& vertexMap = oVertexMap ? *oVertexMap : localVertexMap;
  vertexMap.assign(static_cast<std::size_t>(iSource.GetMaxVertexIndex()) + 1, 0);
  if (oTriangleMap) oTriangleMap->assign(static_cast<std::size_t>(iSource.GetMaxTriangleIndex()) + 1, 0);

  bool copyNormals = false;
  std::vector<int> textureMatch;
  if (iCopyAttributes) {
    if (iSource.HasVertexNormals() && !ioTarget.HasVertexNormals()) {
      if (VELPolyMeshImpl* impl = VELPolyMeshImpl::Cast(&ioTarget)) impl->AddVertexNormalLayer();
    }
    copyNormals = iSource.HasVertexNormals() && ioTarget.HasVertexNormals();
    textureMatch = MatchTextureLayers(iSource, ioTarget);
  }

  ioTarget.Reserve(iSource.GetNbVertices(), iSource.GetNbTriangles());
  VELMathPoint position;
  VELMathVector normal;
  double coords[3];
  for (int v = iSource.GetNextVertex(0); v != 0; v = iSource.GetNextVertex(v)) {
    HRESULT hr = iSource.GetVertexPosition(v, position);
    if (FAILED(hr)) return hr;
    int id = 0;
    hr = ioTarget.AddVertex(position, id);
    if (FAILED(hr)) return hr;
    vertexMap[v] = id;
    // A source vertex whose normal was not set fails this read, and its copy stays unset too.
    if (copyNormals && SUCCEEDED(iSource.GetVertexNormal(v, normal))) ioTarget.SetVertexNormal(id, normal);
    for (std::size_t layer = 0; layer < textureMatch.size(); ++layer) {
      if (textureMatch[layer] >= 0 && SUCCEEDED(iSource.GetVertexTextureCoord(static_cast<int>(layer), v, coords))) {
        ioTarget.SetVertexTextureCoord(textureMatch[layer], id, coords);
      }
    }
  }
  int corners[3];
  for (int t = iSource.GetNextTriangle(0); t != 0; t = iSource.GetNextTriangle(t)) {
    HRESULT hr = iSource.GetTriangle(t, corners);
    if (FAILED(hr)) return hr;
    int id = 0;
    // If source vertices 2, 5 and 6 became 11, 12 and 13, triangle (5, 2, 6) is added as (12, 11,
    // 13), which keeps its orientation.
    hr = ioTarget.AddTriangle(vertexMap[corners[0]], vertexMap[corners[1]], vertexMap[corners[2]], id);
    if (FAILED(hr)) return hr;
    if (oTriangleMap) (*oTriangleMap)[t] = id;
    int faceId = 0;
    // Zero is the default for a new triangle, so skipping it spares the target a needless face id
    // table.
    if (SUCCEEDED(iSource.GetTriangleFaceId(t, faceId)) && faceId != 0) ioTarget.SetTriangleFaceId(id, faceId);
  }
  return S_OK;
}
