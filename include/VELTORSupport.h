#pragma once
/// The abstract base of the wire supports: no data; seven pure operations that the wire-support
/// interface specifies and its implementations provide, and `SetSpy`, which does nothing here.
/// Only derived classes construct it; objects are destroyed through the virtual destructor.
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELIPolyMesh.h"
#include "system/VELKIBErrorTypes.h"

class VELKIBPerfo;

class VELTOR_EXPORT VELTORSupport {
public:
  virtual ~VELTORSupport();

  /// Runs the support's pipeline.
  virtual VELKIBErrorTypes Run() = 0;
  /// The first face's envelope strip, or null.
  virtual VELKIBErrorTypes ComputeEnveloppe(VELIPolyMesh*& oMesh) = 0;
  /// Appends one envelope strip mesh per face.
  virtual VELKIBErrorTypes ComputeEnveloppes(std::vector<VELIPolyMesh*>& oMeshes) = 0;
  /// One mesh for all faces.
  virtual VELKIBErrorTypes ComputeMesh(VELIPolyMesh*& oMesh) = 0;
  /// Appends the loops of the first face's result mapped back to 3D.
  virtual VELKIBErrorTypes Compute3DPoints(std::vector<std::vector<VELMathPoint>>& oLoops) = 0;
  /// Cuts the support at the given heights: per height, a list of 2D point loops.
  virtual VELKIBErrorTypes ComputeSlices(const std::vector<double>& iHeights,
                                         std::vector<std::vector<std::vector<VELMathPoint2D>>>& oSlices) = 0;
  /// The support's 3D box.
  virtual VELKIBErrorTypes GetBoundingBox(VELMathBox& oBox) = 0;
  /// Stores a timing spy (owned by the caller); the base does nothing.
  virtual void SetSpy(VELKIBPerfo* iSpy);

protected:
  VELTORSupport() = default;
  VELTORSupport(const VELTORSupport&) = default;
  VELTORSupport& operator=(const VELTORSupport&) = default;
};
