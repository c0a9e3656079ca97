#pragma once
/// The geometric check of a body: `FullCheck` finds the defects that make a body unfit for the
/// support computation and reports each to the registered observers.
///
/// The body is read as one point set: vertices at exactly the same coordinates are one vertex,
/// within a face and across faces, so faces meeting along a line are one surface there. An edge
/// is a pair of distinct vertices that are successive corners of a triangle. Rules, in the order
/// of their codes (the order of the report):
///  1 eDegenerateTriangle: a triangle whose corners are collinear (exact test; two equal corners
///    included) or whose smallest altitude (VELPolyTriangleUtil) is below the height tolerance h.
///    Since every altitude is at most its bar, such a triangle also has an area below h * longest
///    bar / 2; a triangle with every altitude at least h has an area of at least h^2 / 2.
///  2 eDuplicateTriangle: a triangle with the same three vertices as an earlier one (in any
///    order or orientation); the earlier one is not reported.
///  3 eNonManifoldEdge: an edge held by more than two triangles (a fin, two solids touching
///    along an edge).
///  4 eInconsistentOrientation: an edge held by exactly two triangles that run through it in the
///    same direction (a flipped neighbour).
///  5 eNonManifoldVertex: a vertex whose triangles fall into more than one fan, triangles of one
///    fan being joined through edges at that vertex (a bow-tie, two solids touching at a corner).
///  6 eSelfIntersection: a pair of triangles that intersect by VELPolyBodySelfIntersector's rules.
///  7 eOpenSolid: an edge held by one triangle only, in a body typed solid or holding volumes
///    (a skin, such as a zone mesh, may have borders).
/// Triangles with two equal corners (rule 1) and the repeats of rule 2 take no part in rules 3
/// to 5 and 7, so a duplicate is reported as a duplicate only.
/// Within a rule, defects come in soup order: triangles face after face in ascending id, edges
/// and vertices by their smaller vertex in order of first use, pairs sorted.
/// Units/frame: h in the body's length unit. Tolerances: `FullCheck(body, height, tolerance)`:
///   h = height when it is 0 or more, else the model tolerance's length (0.001 mm by default).
///   Rules 2 to 7 are exact (no tolerance): vertices are one only when their coordinates are equal.
/// Options: `SetComputeCurves` is kept for the callers; no intersection curve is ever computed.
/// Outputs: `GetDefects` after `FullCheck`: every defect in report order; empty before.
/// Results of `FullCheck`: S_OK (no defect), eDefectsFound (E_FAIL: at least one defect, no
/// line written: the observers and VELPolyBodyDiagnosisPrinter report them), E_INVALIDARG (a
/// height that is NaN or a non-finite coordinate: one error line), eGeometryFailure
/// (E_UNEXPECTED: the self-intersection test failed: one error line, no defect reported).
/// Observer protocol: for each defect, in report order, one cell notification (the face of its
/// first triangle and the code), one point list and one point pair in the xy plane:
///   triangle defects (1, 2, 6): ReportTriangleDefect, ReportTrianglePoints (the three corners;
///     six for a pair, both triangles), ReportTriangleBox2D (the xy box of those points);
///   edge defects (3, 4, 7): ReportEdgeDefect, ReportEdgePoints (the two ends), ReportEdge2D;
///   vertex defects (5): ReportVertexDefect, ReportVertexPoints (the vertex), ReportVertex2D
///     (its xy twice).
/// After the last defect, EndCheck; OnProgress after each rule (fraction 1/7 ... 1).
/// Failure seam: "VELPolyBodyGeoChecker::FullCheck" (eGeometryFailure, as a failed test).
/// Ownership: observers are borrowed (the caller keeps them alive during FullCheck); the body is
/// read and not kept (defect faces point into it: valid while it lives).
/// Thread-safety: FullCheck only reads the body; distinct checkers may check one const body at
/// once. Cost: O(n log n) for n triangles, dominated by the self-intersection test.
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint2D.h"
#include "math/VELTolerance.h"
#include "system/VELKIBErrorTypes.h"

/// Receives the defects of a check. Every notification has an empty default.
class VELPolyBodyGeoCheckerObserver {
public:
  virtual ~VELPolyBodyGeoCheckerObserver() = default;
  virtual void ReportTriangleDefect(const VELPolyFace* iFace, int iCode) {}
  virtual void ReportTrianglePoints(const std::vector<VELMathPoint>& iPoints) {}
  virtual void ReportEdgePoints(const std::vector<VELMathPoint>& iPoints) {}
  virtual void ReportVertexPoints(const std::vector<VELMathPoint>& iPoints) {}
  virtual void ReportEdgeDefect(const VELPolyFace* iFace, int iCode) {}
  virtual void ReportVertexDefect(const VELPolyFace* iFace, int iCode) {}
  virtual void ReportTriangleBox2D(const VELMathPoint2D& iLow, const VELMathPoint2D& iHigh) {}
  virtual void ReportEdge2D(const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd) {}
  virtual void ReportVertex2D(const VELMathPoint2D& iPoint, const VELMathPoint2D& iSame) {}
  virtual void EndCheck(int iNbDefects) {}
  virtual void OnProgress(double iFraction) {}
};

class VELPolyBodyGeoChecker;
HRESULT VELPolyIsVELBodyReady(const VELPolyBody& iBody, const VELTolerance& iTolerance, int iLevel,
                              VELPolyBodyGeoCheckerObserver* iObserver, VELPolyBodyGeoCheckerObserver* iProgress);

class VELPolyBodyGeoChecker {
public:
  enum DefectCode : int {
    eDegenerateTriangle = 1,
    eDuplicateTriangle = 2,
    eNonManifoldEdge = 3,
    eInconsistentOrientation = 4,
    eNonManifoldVertex = 5,
    eSelfIntersection = 6,
    eOpenSolid = 7,
  };
  static constexpr HRESULT eDefectsFound = E_FAIL;
  static constexpr HRESULT eGeometryFailure = static_cast<HRESULT>(0x8000FFFFu);  // E_UNEXPECTED

  struct Defect {
    int m_Code = 0;
    const VELPolyFace* m_Face = nullptr;  ///< face of the first triangle involved
    std::vector<VELMathPoint> m_Points;   ///< corners, edge ends or the vertex, as reported
  };

  VELPolyBodyGeoChecker() = default;
  VELPolyBodyGeoChecker(const VELPolyBodyGeoChecker&) = delete;
  VELPolyBodyGeoChecker& operator=(const VELPolyBodyGeoChecker&) = delete;

  void SetComputeCurves(bool iCompute) { m_ComputeCurves = iCompute; }
  /// Adds an observer (borrowed; null is ignored). Observers are told in registration order.
  void RegisterObserver(VELPolyBodyGeoCheckerObserver* iObserver);

  HRESULT FullCheck(const VELPolyBody& iBody, double iHeightTolerance = -1.0,
                    const VELTolerance& iTolerance = VELGetDefaultTolerance());
  const std::vector<Defect>& GetDefects() const { return m_Defects; }
  /// The name of a defect code ("DegenerateTriangle", ...), "Unknown" otherwise.
  static const char* GetDefectName(int iCode);

private:
  friend HRESULT VELPolyIsVELBodyReady(const VELPolyBody&, const VELTolerance&, int, VELPolyBodyGeoCheckerObserver*,
                                       VELPolyBodyGeoCheckerObserver*);
  HRESULT CheckRules(const VELPolyBody& iBody, double iHeightTolerance, const VELTolerance& iTolerance,
                     bool iGeometricRules);
  HRESULT ApplyRules(const VELPolyBody& iBody, double iHeightTolerance, const VELTolerance& iTolerance,
                     bool iGeometricRules);
  void Notify(const Defect& iDefect) const;

  bool m_ComputeCurves = true;
  std::vector<VELPolyBodyGeoCheckerObserver*> m_Observers;
  std::vector<Defect> m_Defects;
};

/// Whether a body is ready for the support computation: 0 when it is, eDefectsFound otherwise,
/// or the checker's failure code. Level 1 (and above) applies every rule of
/// VELPolyBodyGeoChecker with the model tolerance's length as height, so it agrees with
/// `FullCheck(body, -1.0, tolerance)`; level 0 applies the exact topological rules 2 to 5 and 7
/// only. The observer (may be null) receives the defects as from FullCheck; the progress
/// observer (may be null) only its OnProgress calls.
HRESULT VELPolyIsVELBodyReady(const VELPolyBody& iBody, const VELTolerance& iTolerance, int iLevel,
                              VELPolyBodyGeoCheckerObserver* iObserver, VELPolyBodyGeoCheckerObserver* iProgress);
