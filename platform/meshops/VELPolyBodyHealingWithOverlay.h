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
/// Results of `Run`: S_OK; E_INVALIDARG (one error line) for a negative or non-finite healing
///   tolerance or a non-finite coordinate; E_FAIL (one error line) when the geometry library
///   fails, when the soup still cannot be one polygon mesh after orienting, or on the failure
///   seam "VELPolyBodyHealingWithOverlay::Run".
/// Outputs: `GetResult()` after a `Run` that returned S_OK: the healed body (a new reference per
///   call); null before or after a failure.
/// Ownership: the options are copied at construction; the body is read, never changed or kept.
/// Thread-safety: one healer, one thread; bodies may be read by other threads meanwhile.
/// Cost: O(n log n) for n triangles (CGAL's soup repair sorts).
#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "math/VELTolerance.h"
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

class VELPolyBodyHealingWithOverlay {
public:
  explicit VELPolyBodyHealingWithOverlay(const VELPolyBodyHealingWithOverlaySurfacicOptions& iOptions)
      : m_Options(iOptions) {}
  HRESULT Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr, int iFlag = 0);
  rpl::SharedPtr<VELPolyBody> GetResult() const { return m_Result; }

private:
  HRESULT Heal(const VELPolyBody& iBody, const VELMathTransformation* iTransformation);

  VELPolyBodyHealingWithOverlaySurfacicOptions m_Options;
  rpl::SharedPtr<VELPolyBody> m_Result;
};
