#pragma once
/// Cuts a top zone (a mesh) along the outlines of the areas where it lies tangent on a bottom zone
/// (a body), so that every tangent area of the top zone is bounded by cuts of its own. Run returns
/// the re-cut top zone as a new mesh, or the top zone object itself when there is nothing to cut.
///
/// Units/frame: the zones' own frame, mm.
/// Tolerance: SetTangencyTolerance (default 0.001 mm) bounds the distance at which a bottom
///   triangle is in contact with the top zone; the cutters reach 4 tolerances below and above the
///   contact outline. Zones are first tested for interference at the model tolerance
///   (VELGetDefaultTolerance, 0.001 mm), so at the defaults both tolerances agree.
/// Method: the contact operator gives, per interfering pair of objects, the bottom triangles in
///   contact; of those, only the triangles whose three corners and centroid lie within the
///   tolerance of the top zone are kept; border vertices of that contact mesh that stand off the
///   top zone (vertical gap above the tolerance and above the horizontal offset) are removed
///   with their triangles; each remaining component is projected on xy, and every projected face
///   of area kMinCutterArea (0.1 mm^2) or more gives one cutter body (a vertical band per loop).
///   The top zone's components are split by every cutter in turn (VELPolyBodySplitter), and the
///   pieces are joined into one mesh whose vertices at equal positions are merged, so the zone
///   stays one component along its cuts. Its triangles and vertices come in an order fixed by
///   their positions (see Determinism).
/// Determinism: a new result mesh is the same bytes whatever the number of threads and the
///   order in which the splitter reports its pieces; face identifiers are not kept.
/// Outcomes of Run:
///   - no top zone: null; no bottom zone, zones that do not interfere, or no contact mesh left:
///     the top zone object itself (the caller keeps the zone unchanged);
///   - contact meshes but no cutter (every projected face smaller than 0.1 mm^2): a new mesh
///     rebuilt from the top zone's components, uncut (the caller reads a new object as a re-cut);
///   - otherwise the new re-cut mesh. A split that fails prints the plain line
///     "[WARNING] VELTORZoneTangencyCleanerInternal error on the splitter" and the body keeps its
///     shape for the next cutter.
/// Dumps (switches read at load): `VELTORZoneTangencyCleanerSaveInput` traces the tolerance and
///   writes the zones and the result; `VELTORZoneTangencyCleanerDoDump` writes every intermediate
///   mesh.
/// Ownership: the cleaner holds a reference on each zone and owns the zones' search trees. Copies
///   share the zones and build search trees of their own. Run returns a new reference.
/// Thread-safety: one cleaner per thread; Run does not change the cleaner. Zones may be shared
///   by cleaners on other threads (they are only read).
/// Cost: one tree traversal for zones that do not touch; otherwise the contact search, one
///   deviation query per contact border vertex and a corefinement of the zone per cutter.
#include <memory>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "mesh/VELIPolyMesh.h"

class VELPolyBodyBVHTreeSet;

class VELTOR_EXPORT VELTORZoneTangencyCleaner {
public:
  static constexpr double kDefaultTangencyTolerance = 0.001;
  /// Projected contact faces smaller than this (mm^2) give no cutter.
  static constexpr double kMinCutterArea = 0.1;
  /// The cutter bands reach this many tangency tolerances below and above the contact outline.
  static constexpr double kCutterHalfHeightFactor = 4.0;

  VELTORZoneTangencyCleaner();
  VELTORZoneTangencyCleaner(const VELTORZoneTangencyCleaner& iOther);
  VELTORZoneTangencyCleaner& operator=(const VELTORZoneTangencyCleaner& iOther);
  virtual ~VELTORZoneTangencyCleaner();

  void SetTangencyTolerance(double iTolerance) { _TangencyTolerance = iTolerance; }
  double GetTangencyTolerance() const { return _TangencyTolerance; }
  /// Takes the mesh as top zone and builds its search tree; nothing happens when it is already
  /// the top zone.
  void SetTopZone(VELIPolyMesh& iMesh);
  /// Takes the body as bottom zone and builds its search tree; nothing happens when it is already
  /// the bottom zone.
  void SetBotZone(VELPolyBody& iBody);
  /// The cleaned top zone (see the header comment).
  rpl::SharedPtr<VELIPolyMesh> Run();

  /// The zones' search trees (borrowed; null until the zone is set), for tests and callers that
  /// reuse them.
  const VELPolyBodyBVHTreeSet* GetTopTreeSet() const { return _TopTreeSet.get(); }
  const VELPolyBodyBVHTreeSet* GetBotTreeSet() const { return _BotTreeSet.get(); }

private:
  /// The steps of Run (may throw; Run catches).
  rpl::SharedPtr<VELIPolyMesh> Clean() const;

  double _TangencyTolerance = kDefaultTangencyTolerance;
  rpl::SharedPtr<VELIPolyMesh> _TopZone;
  std::unique_ptr<VELPolyBodyBVHTreeSet> _TopTreeSet;
  rpl::SharedPtr<VELPolyBody> _BotZone;
  std::unique_ptr<VELPolyBodyBVHTreeSet> _BotTreeSet;
};
