#pragma once
// Bodies with one named defect each, for the tests of the body checks and repairs, and a
// recording observer shaped like the support-zone computation's (cell codes, point lists, xy
// point pairs).
#include <map>
#include <string>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyGeoChecker.h"

namespace vel::fixtures {

/// A closed axis-aligned box with outward normals: 8 vertices, 12 triangles.
rpl::SharedPtr<VELPolyMeshImpl> MeshBox(const VELMathPoint& iLow, const VELMathPoint& iHigh);
/// A one-face body on the mesh.
rpl::SharedPtr<VELPolyBody> BodyOf(VELIPolyMesh& iMesh);
/// A body with one face per mesh.
rpl::SharedPtr<VELPolyBody> BodyOf(const std::vector<rpl::SharedPtr<VELPolyMeshImpl>>& iMeshes);

/// Three triangles on the edge (0,0,0)-(1,0,0) (a fin).
rpl::SharedPtr<VELPolyMeshImpl> MeshFin();
/// The unit square whose second triangle is reversed (a flipped neighbour).
rpl::SharedPtr<VELPolyMeshImpl> MeshFlippedNeighbour();
/// The unit square as four triangles around a vertex S placed 0.0005 below the diagonal
/// (0,0)-(1,1), plus the sliver (P0, P2, S) folded onto the triangle (P0, P1, P2): a sliver of
/// height 0.00035 that intersects its neighbour.
rpl::SharedPtr<VELPolyMeshImpl> MeshFoldedSliver();
/// The unit square with its first triangle repeated.
rpl::SharedPtr<VELPolyMeshImpl> MeshDuplicateTriangle();
/// The unit cube and the box [1,2]x[1,2]x[0,1], two faces touching along the edge x = y = 1.
rpl::SharedPtr<VELPolyBody> BodyBoxesTouchingAtEdge();
/// The box [0,2]^3 and the box [1,3]x[0.5,1.5]x[0.5,1.5] piercing it, two faces.
rpl::SharedPtr<VELPolyBody> BodyBoxPiercingBox();
/// A UV sphere of radius 1 (closed, outward), with iRings rings of 2 iRings segments.
rpl::SharedPtr<VELPolyMeshImpl> MeshSphere(int iRings);

/// The walls between a bottom loop and a top loop, built as the volume support builds them
/// (the quad B[k], B[k+1], T[k+1], T[k] split along its shorter diagonal, closed from the last
/// points back to the first), one mesh.
rpl::SharedPtr<VELPolyMeshImpl> MeshWallBetweenLoops(const std::vector<VELMathPoint>& iBottom,
                                                     const std::vector<VELMathPoint>& iTop);
/// A flat cap over a convex loop (a fan from its first point), counter-clockwise seen from
/// above when the loop is.
rpl::SharedPtr<VELPolyMeshImpl> MeshCap(const std::vector<VELMathPoint>& iLoop);

/// Everything a mesh holds, to compare before and after an operator.
struct MeshSnapshot {
  std::vector<VELMathPoint> m_Positions;
  std::vector<std::array<int, 3>> m_Triangles;
  bool operator==(const MeshSnapshot& iOther) const;
};
MeshSnapshot Snapshot(const VELIPolySurface& iMesh);
/// The mesh with its vertices and triangles added in reverse order, each triangle starting at
/// its second corner (the same surface, listed otherwise).
rpl::SharedPtr<VELPolyMeshImpl> Reversed(const VELIPolySurface& iMesh);

/// The defect codes of a check, in report order, each once.
std::vector<int> DistinctCodes(const std::vector<VELPolyBodyGeoChecker::Defect>& iDefects);

/// The number of error lines ("[E] ") in a captured text.
int CountErrorLines(const std::string& iText);

/// Collects what a checker reports, in the shapes of the support zones' defect report.
class RecordingGeoCheckerObserver final : public VELPolyBodyGeoCheckerObserver {
public:
  void ReportTriangleDefect(const VELPolyFace* iFace, int iCode) override { m_CellDefects[iFace].push_back(iCode); }
  void ReportTrianglePoints(const std::vector<VELMathPoint>& iPoints) override { m_PointLists.push_back(iPoints); }
  void ReportEdgePoints(const std::vector<VELMathPoint>& iPoints) override { m_PointLists.push_back(iPoints); }
  void ReportVertexPoints(const std::vector<VELMathPoint>& iPoints) override { m_PointLists.push_back(iPoints); }
  void ReportEdgeDefect(const VELPolyFace* iFace, int iCode) override { m_CellDefects[iFace].push_back(iCode); }
  void ReportVertexDefect(const VELPolyFace* iFace, int iCode) override { m_CellDefects[iFace].push_back(iCode); }
  void ReportTriangleBox2D(const VELMathPoint2D& iLow, const VELMathPoint2D& iHigh) override { Append(iLow, iHigh); }
  void ReportEdge2D(const VELMathPoint2D& iStart, const VELMathPoint2D& iEnd) override { Append(iStart, iEnd); }
  void ReportVertex2D(const VELMathPoint2D& iPoint, const VELMathPoint2D& iSame) override { Append(iPoint, iSame); }
  void EndCheck(int iNbDefects) override { m_EndedWith = iNbDefects; }
  void OnProgress(double iFraction) override { m_Progress.push_back(iFraction); }

  std::map<const VELPolyFace*, std::vector<int>> m_CellDefects;
  std::vector<std::vector<VELMathPoint>> m_PointLists;
  std::vector<VELMathPoint2D> m_Points2D;
  std::vector<double> m_Progress;
  int m_EndedWith = -1;

private:
  void Append(const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
    m_Points2D.push_back(iA);
    m_Points2D.push_back(iB);
  }
};

}  // namespace vel::fixtures
