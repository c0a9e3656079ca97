/*
 * Builds a double-precision mesh from the eight corners of a box, wraps it in a new body as a
 * single face and, on request, bounds a volume with that face. A box that is not finite or lacks
 * extent along an axis is refused before a mesh is made.
 */
#include "body/VELPolyBodyShapeBuilder.h"

#include <cmath>

#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELLogLines.h"

rpl::SharedPtr<VELPolyBody> VELPolyBodyShapeBuilder::BuildBox(const VELMathBox& iBox, bool iWithVolume) {
  const VELMathPoint& low = iBox.GetLow();
  const VELMathPoint& high = iBox.GetHigh();
  bool sound = !iBox.IsEmpty();
  for (int i = 0; i < 3 && sound; ++i)
    sound = std::isfinite(low[i]) && std::isfinite(high[i]) && low[i] < high[i];
  if (!sound) {
    VEL_LOG_ERROR("VELPolyBodyShapeBuilder::BuildBox: the box is empty, flat or not finite");
    return nullptr;
  }
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  // Corner k has x high when bit 0 is set, y high for bit 1, z high for bit 2.
  int ids[8];
  // Example: k = 5 is binary 101, which gives the corner (high.x, low.y, high.z).
  for (int k = 0; k < 8; ++k)
    mesh->AddVertex(VELMathPoint(k & 1 ? high.x : low.x, k & 2 ? high.y : low.y, k & 4 ? high.z : low.z), ids[k]);
  // Two triangles per side, counter-clockwise seen from outside.
  static constexpr int kTriangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  // The table names corners by k, and ids turns k into the id the mesh gave that vertex. {0, 2, 3}
  // is half of the low z side.
  for (const auto& t : kTriangles) {
    int id = 0;
    if (FAILED(mesh->AddTriangle(ids[t[0]], ids[t[1]], ids[t[2]], id))) {
      VEL_LOG_ERROR("VELPolyBodyShapeBuilder::BuildBox: a triangle could not be added");
      return nullptr;
    }
  }
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(iWithVolume);
  VELPolyFace* face = body->MakeFace(*mesh);
  if (iWithVolume) body->VolumeAddFace(body->MakeVolume(), face);
  Poly::SetSolidType(*body);
  return body;
}
