#pragma once
/// Healing of a body's surfaces into a new body: merge points, drop degenerate and duplicate
/// faces, orient, stitch borders.
///
/// `Run(body, transformation, flag)` reads every triangle of every face (vertices placed by the
/// transformation when one is given) as one triangle soup and builds the healed copy:
///  1. points closer than the healing tolerance are merged (vel::meshops::WeldPoints:
///     transitive, each cluster at its first point's position; 0 merges coincident points only);
///  2. triangles left with a repeated point or collinear corners (exact test) are dropped, and so
///     are repeated triangles (the same three points, in any order: the first is kept);
///  3. with eOrientSurfaces (bit 0 of m_Flags), the soup is oriented consistently per connected
///     piece (CGAL's orient_polygon_soup; a point where the pieces cannot agree is duplicated);
///     A soup that cannot be one polygon mesh (points or edges shared by more than one fan, or
///     orientations that disagree) is oriented that way even without the flag, which splits those
///     points: a bow-tie comes out as two fans on two copies of its point;
///  4. the soup becomes a CGAL surface mesh; with m_StitchBorders, border edges with equal ends
///     are stitched (CGAL's stitch_borders).
/// The result is a new body (`NewNative(false)`, skin) with one face holding the healed mesh
/// (VELPolyMeshImpl, double precision); an empty body when nothing is left.
/// Units/frame: the healing tolerance in the body's length unit (default 0: exact merges only).
/// Options (on the options object): m_Flags (bit 0 eOrientSurfaces, default 0), m_StitchBorders
///   (default false), the model tolerance (`SetNVTolerance`, kept for the callers; the merge
///   uses the healing tolerance), the software configuration and the contact mode (recorded).
///   The flag of `Run` is accepted and has no meaning here.
/// Results of a surfacic `Run`: S_OK; E_INVALIDARG (one error line) for a negative or non-finite
///   healing tolerance or a non-finite coordinate; E_FAIL (one error line) when the geometry library
///   fails, when the soup still cannot be one polygon mesh after orienting, or on the failure
///   seam "VELPolyBodyHealingWithOverlay::Run".
/// Outputs: `GetResult()` after a `Run` that returned S_OK: the healed body (a new reference per
///   call); null before or after a failure.
/// Ownership: the options are copied at construction; the body is read, never changed or kept;
///   the progress callback is borrowed for the runs.
/// Thread-safety: one healer, one thread; bodies may be read by other threads meanwhile.
/// Cost: O(n log n) for n triangles (CGAL's soup repair sorts).
///
/// Volumic healing (the healer built on VELPolyBodyHealingWithOverlayVolumicOptions): the repair of
/// a body meant to be a solid (a thickened support that self-intersects, has holes, degenerate
/// faces or a wrong orientation) into one closed, consistently oriented, intersection-free
/// surface, on CGAL Polygon Mesh Processing, in seven stages:
///  1. soup: steps 1 and 2 above, then CGAL's soup repair and orientation, into a surface mesh;
///  2. stitching of border edges with equal ends, and of duplicated vertices along borders;
///  3. degenerate faces (m_RemoveDegenerateFaces): needles whose shortest edge is below
///     m_MinEdgeLength are collapsed and caps with an angle above m_MaxAngle are flipped
///     (CGAL's remove_almost_degenerate_faces); exactly degenerate triangles are always gone
///     after stage 1;
///  4. self-intersections (m_RemoveSelfIntersections): when the surface self-intersects, it is
///     refined along its intersections and the patches inside the volume are removed (CGAL's
///     autorefine_and_remove_self_intersections), so two overlapping solids given as one soup
///     become the surface of their union;
///  5. holes: every border cycle whose length is at most m_MaxHoleSize (every cycle when it is
///     0 or less) is filled by the fill-hole methods in the order they were added, the first that
///     closes it winning: method 0 a minimal-area triangulation of the hole (CGAL's
///     triangulate_hole), method 1 that triangulation refined to the density of the hole's
///     border (triangulate_and_refine_hole), method 2 refined and faired
///     (triangulate_refine_and_fair_hole); with no method added, method 0;
///  6. orientation: a closed surface is oriented to bound its volume outward (always, and as
///     asked by eOrientOutward); an open one has each piece oriented consistently (eOrientSurfaces
///     has no further meaning here);
///  7. check: the surface must pass VELPolyMeshValidity (closed, oriented, no degenerate
///     triangle, no self-intersection, no empty shell).
/// The progress callback (SetProgressCallback, may be null) is told after each of stages 1 to 6,
/// through SetProgress(stages done / 7, 100); when it asks to stop, the healer stops there:
/// `Run` answers S_FALSE with one warning line naming the last stage done, and the result is the
/// surface as those stages left it (not checked). A limit on time is the callback's: it is honoured
/// to within one stage.
/// Host option values, as the thick cleaner sets them: m_MaxHoleSize 100.0 (holes up to 100 mm
/// of border), both flags on, bits 0x1 (eOrientSurfaces) and 0x20000 (eOrientOutward),
/// m_MinEdgeLength 0.001 (needles under a micrometre), m_MaxAngle pi (no triangle has an angle
/// above pi: caps are left alone); the model tolerance (`SetGMTolerance`), the software
/// configuration and the contact mode are recorded and have no meaning here; any other flag bit
/// is accepted and has no meaning here. The healing tolerance (SetHealingTolerance) joins points
/// in stage 1 as above.
/// Results of a volumic `Run`: S_OK (the result passed stage 7); S_FALSE (stopped by the
///   callback, see above); E_INVALIDARG as above, or an unknown fill-hole method or a non-finite
///   m_MaxHoleSize, m_MinEdgeLength or m_MaxAngle (one error line); E_FAIL (one error line, no
///   result) when a CGAL stage throws or the result fails stage 7 (the line says how), or on the
///   failure seam "VELPolyBodyHealingWithOverlay::Run". The result is a new solid body with one
///   volume holding its one face; an empty body when nothing is left (an empty input).
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "math/VELTolerance.h"
#include "stream/VELProgressCallback.h"
#include "stream/VELSoftwareConfiguration.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyHealingWithOverlaySurfacicOptions {
public:
  enum Flags : unsigned int { eOrientSurfaces = 0x1 };
  unsigned int m_Flags = 0;
  bool m_StitchBorders = false;

  void SetNVTolerance(const VELTolerance* iTolerance) { m_Tolerance = iTolerance; }
  const VELTolerance* GetNVTolerance() const { return m_Tolerance; }
  void SetHealingTolerance(double iTolerance) { m_HealingTolerance = iTolerance; }
  double GetHealingTolerance() const { return m_HealingTolerance; }
  void SetSoftwareConfiguration(rpl::SharedPtr<VELSoftwareConfiguration> iConfiguration) {
    m_Configuration = std::move(iConfiguration);
  }
  void SetContactMode(int iMode) { m_ContactMode = iMode; }
  int GetContactMode() const { return m_ContactMode; }

private:
  const VELTolerance* m_Tolerance = nullptr;
  double m_HealingTolerance = 0.0;
  rpl::SharedPtr<VELSoftwareConfiguration> m_Configuration;
  int m_ContactMode = 0;
};

/// The options of the volumic healing (see the header comment for each setting's meaning).
class VELPolyBodyHealingWithOverlayVolumicOptions : public VELPolyBodyHealingWithOverlaySurfacicOptions {
public:
  enum VolumicFlags : unsigned int { eOrientOutward = 0x20000 };
  double m_MaxHoleSize = 0.0;
  bool m_RemoveSelfIntersections = false;
  bool m_RemoveDegenerateFaces = false;
  double m_MinEdgeLength = 0.0;
  double m_MaxAngle = 3.141592653589793;

  /// Appends a fill-hole method (0, 1 or 2; others are refused by Run).
  void AddFillHoleMethod(int iMethod) { m_FillHoleMethods.push_back(iMethod); }
  const std::vector<int>& GetFillHoleMethods() const { return m_FillHoleMethods; }
  /// The model tolerance (recorded, as SetNVTolerance).
  void SetGMTolerance(const VELTolerance* iTolerance) { SetNVTolerance(iTolerance); }

private:
  std::vector<int> m_FillHoleMethods;
};

class VELPolyBodyHealingWithOverlay {
public:
  explicit VELPolyBodyHealingWithOverlay(const VELPolyBodyHealingWithOverlaySurfacicOptions& iOptions)
      : m_Options(iOptions) {}
  explicit VELPolyBodyHealingWithOverlay(const VELPolyBodyHealingWithOverlayVolumicOptions& iOptions)
      : m_Options(iOptions), m_Volumic(iOptions), m_IsVolumic(true) {}
  /// The callback told after each volumic stage (borrowed; may be null). The surfacic healing
  /// has one stage and does not call it.
  void SetProgressCallback(VELProgressCallback* iCallback) { m_Progress = iCallback; }
  HRESULT Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr, int iFlag = 0);
  rpl::SharedPtr<VELPolyBody> GetResult() const { return m_Result; }
  /// The volumic stages completed by the last Run (0 to 7).
  int GetNbStagesDone() const { return m_StagesDone; }
  static constexpr int eNbVolumicStages = 7;

private:
  HRESULT Heal(const VELPolyBody& iBody, const VELMathTransformation* iTransformation);
  HRESULT HealVolume(const VELPolyBody& iBody, const VELMathTransformation* iTransformation);

  VELPolyBodyHealingWithOverlaySurfacicOptions m_Options;
  VELPolyBodyHealingWithOverlayVolumicOptions m_Volumic;
  bool m_IsVolumic = false;
  VELProgressCallback* m_Progress = nullptr;
  int m_StagesDone = 0;
  rpl::SharedPtr<VELPolyBody> m_Result;
};
