#include "VELTORWireSupport.h"

#include <exception>

#include "stream/VELLogLines.h"

VELTORWireSupport::~VELTORWireSupport() = default;

void VELTORWireSupport::ComputeBodysObserver::OnThickenDone(rpl::SharedPtr<VELPolyBody>) {}
void VELTORWireSupport::ComputeBodysObserver::OnRelimitationDone(rpl::SharedPtr<VELPolyBody>) {}
void VELTORWireSupport::ComputeBodysObserver::OnShrinkDone(rpl::SharedPtr<VELPolyBody>) {}
void VELTORWireSupport::ComputeBodysObserver::OnAnchorDone(rpl::SharedPtr<VELPolyBody>) {}
void VELTORWireSupport::ComputeBodysObserver::OnPerforationDone(rpl::SharedPtr<VELPolyBody>) {}

VELKIBErrorTypes VELTORWireSupport::ComputeBodys(std::vector<rpl::SharedPtr<VELPolyBody>>& oBodys,
                                                 rpl::SharedPtr<ComputeBodysObserver> iObserver) {
  std::vector<VELIPolyMesh*> meshes;
  VELKIBErrorTypes code = eKIBNoError;
  try {
    code = ComputeMeshes(meshes);
    for (VELIPolyMesh*& mesh : meshes) {
      if (!mesh) continue;
      rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
      body->MakeFace(*mesh);  // the face takes its own reference on the mesh
      // The list's reference: given up whatever happens next, so it is released once.
      std::exchange(mesh, nullptr)->Release();
      oBodys.push_back(std::move(body));
    }
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("Making the bodies of the wire support failed: " << e.what());
    code = eKIBGeometryFailed;
  }
  // Meshes not turned into bodies (after a failure) still hold the list's reference.
  for (VELIPolyMesh* mesh : meshes)
    if (mesh) mesh->Release();
  iObserver.Reset();
  return code;
}
