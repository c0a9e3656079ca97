// The mesh publisher of the stock: checked, decimated, checked again, then handed out.
#include "VELTORSPowderBedMeshPublisher.h"
#include "VELTORSPowderBedReportLines.h"

#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyDecimateOper.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELLogLines.h"

namespace {

rpl::SharedPtr<VELPolyMeshImpl> CopyOf(const VELIPolySurface& iMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New(1, false, false);
  if (!copy || FAILED(VELPolyMeshCopier::Copy(iMesh, *copy, nullptr, nullptr, true))) {
    VEL_LOG_ERROR("VELPolyMeshCopier::Copy");
    return nullptr;
  }
  return copy;
}

}  // namespace

VELKIBErrorTypes VELTORSPowderBedMeshPublisher::Check(const VELIPolySurface& iMesh, const char* iWhich,
                                                      const VELPolyMeshValidityChange* iChange) {
  VELPolyMeshValidityReport report;
  if (FAILED(VELPolyMeshValidity::Check(iMesh, report, iChange))) return eKIBGeometryFailed;  // its line written
  if (report.IsValid()) return eKIBNoError;
  VEL_LOG_ERROR("the " << iWhich << " stock mesh does not bound a solid: " << report.Describe()
                       << "; the mesh exported before is kept");
  return eKIBGeometryFailed;
}

VELKIBErrorTypes VELTORSPowderBedMeshPublisher::Publish(const VELIPolyMesh& iWorking, const double* iDeviation,
                                                        VELProgressCallback* iProgress, bool* oStopped) {
  if (oStopped) *oStopped = false;
  // What is published here is not made of the slabs: the next slab publication redoes them all.
  m_Slabs.Forget();
  rpl::SharedPtr<VELPolyMeshImpl> undecimated = CopyOf(iWorking);
  if (!undecimated) return eKIBGeometryFailed;
  if (!iDeviation) {
    m_Mesh = undecimated;
    return eKIBNoError;
  }
  rpl::SharedPtr<VELPolyMeshImpl> decimated = CopyOf(*undecimated);
  if (!decimated) return eKIBGeometryFailed;
  VELPolyDecimateOper decimation(decimated.Get());
  decimation.SetChordalDeviation(*iDeviation);
  decimation.SetStoppingCriterion(kDecimationStoppingCriterion);
  decimation.SetFreezeBoundary(true);
  decimation.SetProgressCallback(iProgress);
  const HRESULT run = decimation.Run();
  if (run == S_FALSE) {
    // Stopped by the host: the decimator left its copy as it was, the checked mesh itself.
    if (oStopped) *oStopped = true;
    m_Mesh = undecimated;
    return eKIBNoError;
  }
  if (FAILED(run)) {
    // The decimator wrote its error line. The undecimated copy is the checked mesh itself: the
    // host still gets the current stock.
    VEL_LOG_WARNING("the decimation failed: the stock mesh is published undecimated");
    m_Mesh = undecimated;
    return eKIBGeometryFailed;
  }
  if (const VELKIBErrorTypes code = Check(*decimated, "decimated"); code != eKIBNoError) return code;
  m_Mesh = decimated;
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedMeshPublisher::PublishSlabs(const VELIPolyMesh& iWorking,
                                                             const std::vector<std::vector<std::uint32_t>>& iSlabTriangles,
                                                             const std::vector<bool>& iStale, double iDeviation,
                                                             VELProgressCallback* iProgress, bool& oStopped) {
  rpl::SharedPtr<VELPolyMeshImpl> joined;
  std::optional<VELPolyMeshValidityChange> change;
  const VELKIBErrorTypes code =
      m_Slabs.Run(iWorking, iSlabTriangles, iStale, iDeviation, iProgress, oStopped, joined, change);
  if (oStopped || code != eKIBNoError) {
    // Stopped or failed: the checked working mesh itself goes to the host.
    rpl::SharedPtr<VELPolyMeshImpl> undecimated = CopyOf(iWorking);
    if (!undecimated) return eKIBGeometryFailed;
    if (code != eKIBNoError) VEL_LOG_WARNING("the decimation failed: the stock mesh is published undecimated");
    m_Mesh = undecimated;
    return code;
  }
  // Kept slabs were part of the joined mesh published last, which passed this check: only the
  // triangles near the redone slabs are tested in pairs.
  if (const VELKIBErrorTypes check = Check(*joined, "decimated", change ? &*change : nullptr); check != eKIBNoError) {
    m_Slabs.Forget();
    return check;
  }
  m_Mesh = joined;
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedMeshPublisher::Export(VELKIBMeshExporterSettings& ioSettings) const {
  if (!m_Mesh) return eKIBNoError;  // nothing simulated yet: nothing exported
  VELIPolyMesh* target = ioSettings.GetTargetMesh();
  if (!target) return eKIBNullObject;
  if (FAILED(VELPolyMeshCopier::Copy(*m_Mesh, *target, nullptr, nullptr, true))) {
    vel::stock::WritePlainLine("VELTORSPowderBedStock::ExportAsMesh", " : error in MeshCopier !!!");
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}
