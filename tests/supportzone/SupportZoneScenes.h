#pragma once
// Small scenes of the support-zone tests, built in code: flat rectangles as top or bottom zone
// meshes, boxes of blocks, and the zones made from them.
#include <array>
#include <vector>

#include "VELTORSupportZone.h"
#include "fixtures/MeshFixtures.h"
#include "math/VELMathBox.h"

namespace vel::szscenes {

using ZoneId = VELTORSupportZone::ZoneId;

/// The rectangle [x0, x1] x [y0, y1] at height z as two triangles; up-facing (counter-clockwise
/// seen from above) unless iDownFacing.
inline rpl::SharedPtr<VELPolyMeshImpl> Rectangle(double iX0, double iY0, double iX1, double iY1, double iZ,
                                                 bool iDownFacing) {
  std::vector<std::array<int, 3>> triangles = {{1, 2, 3}, {1, 3, 4}};
  if (iDownFacing)
    for (auto& triangle : triangles) std::swap(triangle[1], triangle[2]);
  return vel::fixtures::MeshFrom({{iX0, iY0, iZ}, {iX1, iY0, iZ}, {iX1, iY1, iZ}, {iX0, iY1, iZ}}, triangles);
}

/// A zone of the given type on the mesh, part id 0.
inline VELTORSupportZone Zone(VELIPolyMesh* iMesh, ZoneId::TopBottom iType) {
  return VELTORSupportZone(iMesh, ZoneId(iType, 0));
}

/// A down-facing top zone on the rectangle.
inline VELTORSupportZone TopRectangle(double iX0, double iY0, double iX1, double iY1, double iZ) {
  return Zone(Rectangle(iX0, iY0, iX1, iY1, iZ, true).Get(), ZoneId::Top);
}

/// An up-facing bottom zone on the rectangle.
inline VELTORSupportZone BottomRectangle(double iX0, double iY0, double iX1, double iY1, double iZ) {
  return Zone(Rectangle(iX0, iY0, iX1, iY1, iZ, false).Get(), ZoneId::Bottom);
}

/// The box of a zone's mesh (empty without a mesh).
inline VELMathBox BoxOf(const VELTORSupportZone& iZone) {
  VELMathBox box;
  if (iZone.GetPolyMesh()) iZone.GetPolyMesh()->GetBoundingBox(box);
  return box;
}

}  // namespace vel::szscenes
