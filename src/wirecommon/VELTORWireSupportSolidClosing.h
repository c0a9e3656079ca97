#pragma once
// The two steps shared by the builders that close support walls with surfaces (the thick tube,
// the vertical extrapolator): the body of the caps handed to the combine, and the typing of the
// combine's result as a solid with volumes.
#include "body/VELPolyBody.h"
#include "mesh/VELIPolyMesh.h"

namespace VELTORWireSupportCommon::SolidClosing {

/// A new body (not solid) holding a copy of the bottom mesh turned over (facing down), then a copy
/// of the top mesh as it is; a null mesh is left out. The meshes are not changed.
rpl::SharedPtr<VELPolyBody> BuildCapsBody(VELIPolyMesh* iTop, VELIPolyMesh* iBottom);

/// Sets the domain dimensions 0 to 3 of the body's default attributes (when it has them) to 0.
void ClearDomainDimensions(VELPolyBody& ioBody);

/// Clears the domain dimensions 0 to 3 of ioCombined's default attributes, types it solid and
/// converts it into a new body with volumes; null when ioCombined is null or the convertor
/// refuses it (ioCombined stays typed solid).
rpl::SharedPtr<VELPolyBody> ConvertToSolidWithVolumes(const rpl::SharedPtr<VELPolyBody>& ioCombined);

}  // namespace VELTORWireSupportCommon::SolidClosing
