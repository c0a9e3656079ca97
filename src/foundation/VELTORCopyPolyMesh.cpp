/*
 * Duplicates a mesh into a newly created double-precision one; a failed copy is only logged, and
 * the new mesh is returned all the same.
 */
#include "VELTORCopyPolyMesh.h"

#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELLogLines.h"

rpl::SharedPtr<VELIPolyMesh> CopyPolyMesh(const VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  const HRESULT result = VELPolyMeshCopier::Copy(iMesh, *copy, nullptr, nullptr, true);
  if (FAILED(result)) VEL_LOG_FAILUREOF("VELPolyMeshCopier::Copy(iMesh, *copy)");
  return copy;
}
