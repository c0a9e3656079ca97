#pragma once
// Small bodies and measures shared by the perforation tests.
#include <vector>

#include "fixtures/MeshChecks.h"
#include "body/VELPolyBody.h"
#include "body/VELPolyBodyArea.h"
#include "body/VELPolyBodyShapeBuilder.h"
#include "math/VELMathBox.h"
#include "meshops/VELPolyBodyGeoChecker.h"

namespace perforation_fixtures {

// The enclosed volume of a body: the signed volumes of its faces' meshes added up.
inline double BodyVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  for (int i = 0; i < iBody.GetNbFaces(); ++i) volume += vel::fixtures::SignedVolume(*iBody.GetFace(i)->GetSurface());
  return volume;
}

inline int TriangleCount(const VELPolyBody& iBody) {
  int count = 0;
  for (int i = 0; i < iBody.GetNbFaces(); ++i) count += iBody.GetFace(i)->GetSurface()->GetNbTriangles();
  return count;
}

// True when the geometric checker finds no defect.
inline bool IsValidSolid(const VELPolyBody& iBody) {
  VELPolyBodyGeoChecker checker;
  checker.SetComputeCurves(false);
  return checker.FullCheck(iBody) == S_OK;
}

// True when every face's mesh is closed and consistently oriented.
inline bool IsClosed(const VELPolyBody& iBody) {
  for (int i = 0; i < iBody.GetNbFaces(); ++i)
    if (!vel::fixtures::DescribeClosedOrientedDefect(*iBody.GetFace(i)->GetSurface()).empty()) return false;
  return iBody.GetNbFaces() > 0;
}

inline rpl::SharedPtr<VELPolyBody> Box(VELMathPoint iLow, VELMathPoint iHigh) {
  return VELPolyBodyShapeBuilder::BuildBox(VELMathBox(iLow, iHigh), true);
}

}  // namespace perforation_fixtures

namespace perforation_fixtures {

// The total area of a mesh's triangles.
inline double MeshArea(const VELIPolySurface& iMesh) { return VELPolyBodyArea::ComputeSurfaceArea(iMesh); }

}  // namespace perforation_fixtures
