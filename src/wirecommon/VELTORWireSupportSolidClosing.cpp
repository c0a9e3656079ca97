#include "VELTORWireSupportSolidClosing.h"

#include "VELTORWireSupportCommon.h"

#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "body/VELPolyBodyWithVolumesConvertor.h"

namespace VELTORWireSupportCommon::SolidClosing {

namespace {

/// Appends a copy of iMesh to ioBody as one new face (a deep copy: the caller's mesh is never
/// changed by what is later done to the body).
void AppendMeshCopy(VELIPolyMesh& iMesh, VELPolyBody& ioBody) {
  VELPolyBodyCopier(0).Run(*MeshesToSolidBody(iMesh, false), ioBody, nullptr, nullptr, nullptr);
}

}  // namespace

rpl::SharedPtr<VELPolyBody> BuildCapsBody(VELIPolyMesh* iTop, VELIPolyMesh* iBottom) {
  rpl::SharedPtr<VELPolyBody> caps = VELPolyBody::NewNative(false);
  if (iBottom) {
    AppendMeshCopy(*iBottom, *caps);
    // Only the bottom copy is in the body yet: the flip turns it alone over.
    VELPolyBodyFlipTrianglesOper().Run(*caps, 0);
  }
  if (iTop) AppendMeshCopy(*iTop, *caps);
  return caps;
}

void ClearDomainDimensions(VELPolyBody& ioBody) {
  if (VELPolyBodyDefaultAttributes* attributes = VELPolyBodyDefaultAttributes::Cast(ioBody.GetAttributes()))
    for (int dimension = 0; dimension <= 3; ++dimension) attributes->SetDomainDimension(dimension, false);
}

rpl::SharedPtr<VELPolyBody> ConvertToSolidWithVolumes(const rpl::SharedPtr<VELPolyBody>& ioCombined) {
  if (!ioCombined) return nullptr;
  ClearDomainDimensions(*ioCombined);
  Poly::SetSolidType(*ioCombined);
  return VELPolyBodyWithVolumesConvertor::Run(*ioCombined, nullptr, nullptr);
}

}  // namespace VELTORWireSupportCommon::SolidClosing
