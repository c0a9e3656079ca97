#pragma once
/// Steps the host may apply to a finished support mesh, and the healer that removes its needle
/// triangles and zero-length bars before it goes to the machine.
///
/// `VELTORSupportPostProcessorHealer::Run(mesh)` repairs the mesh in place, through its
/// interface only (it must tell its edits to observers: VELIPolyMeshObserver.h):
/// 1. every bar of length 0 (exactly) of a triangle with a bar of at most kFlatness is merged:
///    its second end into its first; the triangles the merge collapses are removed, then the
///    second end;
/// 2. then, one at a time, the first triangle (in id order) with every bar longer than kFlatness
///    and a height of at most kFlatness has its long bar split, the new vertex moved onto the
///    opposite vertex, and the triangles the split touched re-checked: their bars of length 0
///    are merged as in 1, until no touched triangle is left.
/// A split the mesh refuses is remembered and not tried again, and the passes of step 2 are
/// bounded (kMaxSplitPassesPerTriangle x the mesh's triangles, then one error line), so the run
/// always ends. It writes its trace lines on the output stream (the texts below are the
/// system's own, misspellings included): "ToMerge : n", "Merge OK" / "Merge KO",
/// "ToMergeNext : n", "SPLITING e1 e2 To s", "SPLIT OK" / "SPLIT KO", "Merge OK (a ,  b)",
/// " Traingle with bar to merge t", " Traingle with bar to split...", and the observer's lines
/// for the mesh's edits ("Add Triangle t", "Removed Triangle t", "Split Bar from Triangle ...",
/// "ReactToUpdateTriangle...", "Bad Position ?  v" for a vertex moved to x = 0).
/// Returns 0 in every case: refusals of the mesh show only in the lines.
///
/// Units: the mesh's; kFlatness bounds bar lengths, triangle heights and the reported distances.
/// Thread-safety: the mesh is edited in place; nobody else may use it during the run. A healer
/// holds only its list of zones and may heal any number of meshes, one at a time.
#include <utility>
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"

/// A step applied to a finished support mesh.
class VELTOR_EXPORT VELTORSupportPostProcessor {
public:
  /// Virtual: a step is deleted through this interface.
  virtual ~VELTORSupportPostProcessor() = default;
  /// Applies the step to the mesh in place; a host result code (0: done).
  virtual long Run(VELIPolyMesh& ioMesh) = 0;
};

class VELTOR_EXPORT VELTORSupportPostProcessorHealer : public VELTORSupportPostProcessor {
public:
  /// Bars and heights at most this long (model units) are flat.
  static constexpr double kFlatness = 1e-6;
  /// The split passes of a run stop after this many per triangle of the mesh (a safety net).
  static constexpr int kMaxSplitPassesPerTriangle = 10;
  /// The radius of every zone `AutoDetectZoneToHeal` returns.
  static constexpr double kHealingZoneRadius = 5.0;

  using HealingZone = std::pair<VELMathPoint, double>;  ///< centre, radius

  VELTORSupportPostProcessorHealer() = default;
  VELTORSupportPostProcessorHealer(const VELTORSupportPostProcessorHealer&) = default;
  VELTORSupportPostProcessorHealer(VELTORSupportPostProcessorHealer&&) noexcept = default;
  VELTORSupportPostProcessorHealer& operator=(const VELTORSupportPostProcessorHealer&) = default;
  VELTORSupportPostProcessorHealer& operator=(VELTORSupportPostProcessorHealer&&) noexcept = default;
  ~VELTORSupportPostProcessorHealer() override = default;

  /// Heals the whole mesh in place (see the file comment; the zones are not read). Returns 0.
  long Run(VELIPolyMesh& ioMesh) override;

  /// Replaces the list of healing zones.
  void SetHealingZone(std::vector<HealingZone> iZones) { m_Zones = std::move(iZones); }
  const std::vector<HealingZone>& GetHealingZone() const { return m_Zones; }

  /// The places of the mesh where defects lie: one zone of radius kHealingZoneRadius at every
  /// vertex (ascending id) of a triangle that the mesh checker finds bad, or that the
  /// self-intersection operator finds degenerate or intersecting another.
  /// THE MESH IS CHANGED, ALTHOUGH IT IS TAKEN BY CONST REFERENCE: every bar of length 0 that
  /// the checker reports is merged first (its second end into its first, collapsed triangles
  /// removed). Nothing is written; a mesh the checker cannot read gives an empty list (and the
  /// checker's error line).
  static std::vector<HealingZone> AutoDetectZoneToHeal(const VELIPolyMesh& iMesh);

private:
  std::vector<HealingZone> m_Zones;
};
