/*
 * Joins the surfaces of a body's faces into one mesh, using a hash table from position to target
 * vertex id to share vertices. The table starts with the vertices already in the target and grows
 * as faces are read, so a corner added by one face is found again by the next. A failing target
 * call ends the run at once, and what was appended before it stays in the target.
 */
#include "body/VELPolyBodyToPolyMeshConverter.h"

#include <bit>
#include <cstdint>
#include <unordered_map>

namespace {

// Hash and equality of positions as == sees them: 0.0 and -0.0 are one key.
struct PositionHash {
  // Equal keys must hash alike, but 0.0 and -0.0 compare equal with different bits, so both are
  // hashed as 0.0.
  static std::uint64_t Bits(double iValue) { return std::bit_cast<std::uint64_t>(iValue == 0.0 ? 0.0 : iValue); }
  std::size_t operator()(const VELMathPoint& iPoint) const {
    std::uint64_t h = Bits(iPoint.x) * 0x9E3779B97F4A7C15ull;
    h ^= Bits(iPoint.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= Bits(iPoint.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

}  // namespace

HRESULT VELPolyBodyToPolyMeshConverter::Run(const VELPolyBody& iBody, VELIPolyMesh& ioTarget,
                                            std::vector<std::vector<int>>* oVertexMaps) {
  std::unordered_map<VELMathPoint, int, PositionHash> byPosition;
  VELMathPoint position;
  for (int v = ioTarget.GetNextVertex(0); v != 0; v = ioTarget.GetNextVertex(v)) {
    if (SUCCEEDED(ioTarget.GetVertexPosition(v, position))) byPosition.emplace(position, v);
  }
  if (oVertexMaps) oVertexMaps->assign(static_cast<std::size_t>(iBody.GetNbFaces()), {});
  std::vector<int> localMap;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface& surface = *iBody.GetFace(f)->GetSurface();
    std::vector<int>& map = oVertexMaps ? (*oVertexMaps)[f] : localMap;
    // Ids start at 1, so 0 marks an id without a target vertex. The assignment also clears what
    // the previous face left in localMap.
    map.assign(static_cast<std::size_t>(surface.GetMaxVertexIndex()) + 1, 0);
    ioTarget.Reserve(surface.GetNbVertices(), surface.GetNbTriangles());
    for (int v = surface.GetNextVertex(0); v != 0; v = surface.GetNextVertex(v)) {
      if (FAILED(surface.GetVertexPosition(v, position))) continue;
      const auto found = byPosition.find(position);
      if (found != byPosition.end()) {
        map[v] = found->second;
        continue;
      }
      int id = 0;
      const HRESULT hr = ioTarget.AddVertex(position, id);
      if (FAILED(hr)) return hr;
      // The target may round the position (single precision): key on what the file asked for.
      byPosition.emplace(position, id);
      map[v] = id;
    }
    int corners[3];
    for (int t = surface.GetNextTriangle(0); t != 0; t = surface.GetNextTriangle(t)) {
      if (FAILED(surface.GetTriangle(t, corners))) continue;
      int id = 0;
      HRESULT hr = ioTarget.AddTriangle(map[corners[0]], map[corners[1]], map[corners[2]], id);
      if (FAILED(hr)) return hr;
      hr = ioTarget.SetTriangleFaceId(id, f + 1);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}
