#pragma once
/// The last stage of the stock: the mesh handed to the host. It takes the working mesh the
/// interface mesher built, decimates a copy of it within a chordal deviation and keeps the
/// result as the published mesh, and only ever publishes a mesh that bounds a solid
/// (VELPolyMeshValidity: closed, consistently oriented, no degenerate or intersecting
/// triangles).
///
/// State: the published mesh, null until a publication succeeds; a failed publication leaves
/// it as it was, so the host always reads the last mesh that passed the check.
/// Units: mm. Thread-safety: one thread at a time (the stock's host thread).
#include <cstdint>
#include <vector>

#include "VELTORSPowderBedSlabDecimator.h"
#include "mesh/VELIPolyMesh.h"
#include "meshops/VELPolyMeshValidity.h"
#include "scenario/VELKIBMeshExporterSettings.h"
#include "stream/VELProgressCallback.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELTORSPowderBedMeshPublisher {
public:
  /// Decimation of the published copy: collapses while one fits the chordal deviation, the
  /// border frozen.
  static constexpr int kDecimationStoppingCriterion = 2;

  /// 0 when iMesh bounds a solid; else 49 with one error line naming the mesh (iWhich:
  /// "rebuilt", "decimated") and the counts of its defects (or the check's own line when it
  /// could not read the mesh). iChange (may be null): what changed in iMesh since it last passed
  /// this check (VELPolyMeshValidity.h); only the triangles near the change are tested in pairs.
  static VELKIBErrorTypes Check(const VELIPolySurface& iMesh, const char* iWhich,
                                const VELPolyMeshValidityChange* iChange = nullptr);

  /// Publishes a copy of iWorking, which the caller has checked: as it is without iDeviation,
  /// else decimated within *iDeviation and checked again. Codes: 0; 49 (copy failed: nothing
  /// published; decimation failed: the undecimated copy published, the decimator's error line and a
  /// warning; the decimated
  /// copy fails the check: nothing published, error line with the counts).
  /// iProgress (not owned, may be null) hears from the decimation at least every
  /// VELPolyDecimateOper::kProgressPeriodSeconds; when it asks to stop, the decimation stops at
  /// once, the undecimated copy (the checked mesh itself) is published, *oStopped is set (when
  /// given) and the code is 0.
  VELKIBErrorTypes Publish(const VELIPolyMesh& iWorking, const double* iDeviation,
                           VELProgressCallback* iProgress = nullptr, bool* oStopped = nullptr);

  /// Publishes the decimated slabs of iWorking (VELTORSPowderBedSlabDecimator.h), which the
  /// caller has checked, joined and checked again; iSlabTriangles and iStale as the slab
  /// decimator takes them. Codes and stop as `Publish`: 0; 49 (a slab's decimation failed: the
  /// undecimated copy published with a warning; the joined mesh fails the check: nothing
  /// published, error line with the counts).
  VELKIBErrorTypes PublishSlabs(const VELIPolyMesh& iWorking, const std::vector<std::vector<std::uint32_t>>& iSlabTriangles,
                                const std::vector<bool>& iStale, double iDeviation, VELProgressCallback* iProgress,
                                bool& oStopped);
  /// Number of slabs the last `PublishSlabs` decimated.
  int GetNbDecimatedSlabs() const { return m_Slabs.GetNbDecimatedSlabs(); }

  /// A copy of the published mesh into the settings' target mesh (VELPolyMeshCopier). Codes: 0
  /// (also when nothing is published yet: nothing copied); 1 (no target mesh); 49 (the copy
  /// failed, for one into the published mesh itself among others, with a plain line).
  VELKIBErrorTypes Export(VELKIBMeshExporterSettings& ioSettings) const;

  /// The published mesh (null before the first publication).
  const rpl::SharedPtr<VELIPolyMesh>& GetMesh() const { return m_Mesh; }
  /// Replaces the published mesh (null to forget it).
  /// The decimated slabs are forgotten with it.
  void SetMesh(rpl::SharedPtr<VELIPolyMesh> iMesh) {
    m_Mesh = std::move(iMesh);
    m_Slabs.Forget();
  }

private:
  rpl::SharedPtr<VELIPolyMesh> m_Mesh;
  VELTORSPowderBedSlabDecimator m_Slabs;
};
