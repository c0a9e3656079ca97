#pragma once
/// Checks and repairs of support-zone meshes: removal of self-intersections from an input mesh,
/// repair of non-manifold vertices, and the geometric check of a body with its defect report.
///
/// Thread-safety: no shared state; the checks may run on many zone tasks at once, each on its
/// own meshes and reports.
#include <map>
#include <vector>

#include "VELTORSupportZone.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "mesh/VELIPolyMesh.h"

/// The defect report of the support-zone body checks.
struct BodyCheckReport_t {
  std::vector<VELMathPoint> m_NonManifoldPoints;               ///< the manifold check's vertices
  std::map<const VELPolyFace*, std::vector<std::int32_t>> m_CellDefects;  ///< defect codes by face
  std::vector<std::vector<VELMathPoint>> m_DefectPointLists;  ///< the point lists, one per notification
  std::vector<VELMathPoint2D> m_DefectPoints2D;               ///< the point pairs, flattened in order
};

namespace VELTORComputeSupportZoneImplQINTool {

/// Collects what a VELPolyBodyGeoChecker reports, in the shapes of BodyCheckReport_t.
class VELPolyBodyGeoCheckerObserverQIN final : public VELPolyBodyGeoCheckerObserver {
public:
  ~VELPolyBodyGeoCheckerObserverQIN() override = default;
  void ReportTriangleDefect(const VELPolyFace* iFace, int iCode) override { m_CellDefects[iFace].push_back(iCode); }
  void ReportTrianglePoints(const std::vector<VELMathPoint>& iPoints) override { m_DefectPointLists.push_back(iPoints); }
  void ReportEdgePoints(const std::vector<VELMathPoint>& iPoints) override { m_DefectPointLists.push_back(iPoints); }
  void ReportVertexPoints(const std::vector<VELMathPoint>& iPoints) override { m_DefectPointLists.push_back(iPoints); }
  void ReportEdgeDefect(const VELPolyFace* iFace, int iCode) override { m_CellDefects[iFace].push_back(iCode); }
  void ReportVertexDefect(const VELPolyFace* iFace, int iCode) override { m_CellDefects[iFace].push_back(iCode); }
  void ReportTriangleBox2D(const VELMathPoint2D& iLow, const VELMathPoint2D& iHigh) override { AddPair(iLow, iHigh); }
  void ReportEdge2D(const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd) override { AddPair(iStart, iEnd); }
  void ReportVertex2D(const VELMathPoint2D& iPoint, const VELMathPoint2D& iSame) override { AddPair(iPoint, iSame); }
  void EndCheck(int iNbDefects) override {}

  std::map<const VELPolyFace*, std::vector<std::int32_t>> m_CellDefects;
  std::vector<std::vector<VELMathPoint>> m_DefectPointLists;
  std::vector<VELMathPoint2D> m_DefectPoints2D;

private:
  void AddPair(const VELMathPoint2D& iFirst, const VELMathPoint2D& iSecond) {
    m_DefectPoints2D.push_back(iFirst);
    m_DefectPoints2D.push_back(iSecond);
  }
};

/// True when the body passes the full geometric check at the tolerance; the checker's defects
/// replace the report's cell defects, point lists and 2D points (the non-manifold points are
/// kept). A failed check prints the body's diagnosis.
bool CheckBodyWithGeoChecker(const VELPolyBody& iBody, BodyCheckReport_t& ioReport, const VELTolerance& iTolerance);

/// The mesh cleaned of the slivers that make it intersect itself when it does (with a warning
/// naming the zone), else the mesh itself; the caller holds the returned reference. Null for a
/// null mesh.
rpl::SharedPtr<VELIPolyMesh> CheckInputMesh(VELIPolyMesh* iMesh, const VELTORSupportZone::ZoneId& iZoneId);

/// Repairs every non-manifold vertex of the mesh in place: the triangles around it are grouped
/// into fans; each fan gets one new vertex per neighbour at 1 % of the edge from the vertex and
/// loses its triangles at the vertex. Failures give lines only; a failed repair leaves the mesh
/// as far as it got. Returns S_OK, E_POINTER for a null mesh or E_FAIL when a repair failed.
HRESULT FixNonManifold(VELIPolyMesh* ioMesh);

}  // namespace VELTORComputeSupportZoneImplQINTool
