#pragma once
// The steps of the zone fragmentation that its tests reach directly (not exported).
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox.h"
#include "mesh/VELPolyMeshImpl.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace vel::wirecommon::fragment {

/// ioResult = iA (operation) iB, iOperation a VELPolyBooleanOper2DBase value; iB is fed only when
/// it is not the very object iA (so a polygon combined with itself is one operand). The first
/// failing call writes its "[FAILURE HR=...]" line and its result is returned; else S_OK.
HRESULT RunBoolean2D(const VELPolyExactArithmetic& iArithmetic, int iOperation, const VELPolyPolygon2D& iA,
                     const VELPolyPolygon2D& iB, VELPolyPolygon2D& ioResult);

/// A new polygon of the mesh's border loops seen from above, all in one face (the first loop
/// outer, the others inner); each loop reversed when iReverse.
VELPolyPolygon2D* MeshBorderToPolygon(const VELIPolyMesh& iMesh, bool iReverse);

/// Two triangles (0, 1, 2) and (0, 2, 3) over the box's xy rectangle at its lowest height,
/// counter-clockwise seen from above.
rpl::SharedPtr<VELPolyMeshImpl> BuildBottomQuad(const VELMathBox& iBox);

}  // namespace vel::wirecommon::fragment
