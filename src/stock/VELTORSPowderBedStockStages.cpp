// The stock's steps under the names the host links against, each handed to its stage.
#include <algorithm>
#include <limits>

#include "VELTORSPowderBedDistanceAnalysis.h"
#include "distance/VELBRENDistanceMapPoints.h"
#include "VELTORSPowderBedStockImpl.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

// Hands the stock's steps to the stages that do the work, adding the state a stage does not hold:
// the layer records, the publisher, the smallest laser radius and the current layer. A sweeper is
// built for each call from the move's settings and keeps nothing afterwards, while m_Union and
// m_Mesher live as long as the stock. Within a move the sweeps and unions must come before
// ComputeWatertight3DMesh, which reads the records they fill and passes its result to m_Publisher.
// ComputeDistanceAnalysis later takes the mesh from that publisher.
VELKIBErrorTypes VELTORSPowderBedStock::ComputeSweepOnTrajectory_MFG(const VELKIBMoveToolSettings& iSettings,
                                                                    const VELTORPowderBedTrajectory& iTrajectory,
                                                                    const VELTORPBLaserTool* iTool,
                                                                    PolygonOwner& oPolygon) const {
  return VELTORSPowderBedTrajectorySweeper(iSettings).SweepToPolygon(iTrajectory, iTool, oPolygon);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSweepZones(const VELKIBMoveToolSettings& iSettings,
                                                         const VELTORPowderBedTrajectory& iTrajectory,
                                                         const VELTORPBLaserTool* iTool,
                                                         std::deque<VELMfg::OffsetZone2D>& oZones) const {
  return VELTORSPowderBedTrajectorySweeper(iSettings).SweepToZones(iTrajectory, iTool, oZones);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeNbDiscretizationPointsOnCircle(const VELKIBMoveToolSettings& iSettings,
                                                                             double iRadius, int& oNbPoints) const {
  return VELTORSPowderBedTrajectorySweeper(iSettings).ComputeNbPointsOnCircle(iRadius, oNbPoints);
}

VELKIBErrorTypes VELTORSPowderBedStock::DiscretizeCircle(const VELKIBMoveToolSettings& iSettings, VELMathPoint2D&& iCentre,
                                                        double iRadius, PolygonOwner& oPolygon,
                                                        std::vector<VELMathPoint2D>& oPoints) const {
  // A named rvalue reference is an lvalue, so the move is spelled out; the caller should treat its
  // point as given away.
  const VELMathPoint2D centre = std::move(iCentre);
  return VELTORSPowderBedTrajectorySweeper(iSettings).DiscretizeCircle(centre, iRadius, oPolygon, oPoints);
}

VELTORSPowderBedStock::Region2D VELTORSPowderBedStock::BuildRegion(const VELPolyPolygon2D& iPolygon) {
  return VELTORSPowderBedLayerUnion::BuildRegion(iPolygon);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSweepsAndUnionInLayer(const VELKIBMoveToolSettings& iSettings, int iZ,
                                                                    const ComputationList& iComputations) {
  // Before an initialisation the store is empty: every iZ is outside it (code 1, error line).
  return m_Union.SweepAndUniteLayer(iSettings, m_LayerRecords, iZ, iComputations);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeSweepsAndUnionInZIntervals(const VELKIBMoveToolSettings& iSettings,
                                                                         const WorkMap& iWork) {
  // The keys of iWork are indices into m_LayerRecords, not layer ids. One layer can span several Z
  // intervals, so the move drivers translate ids through the layer manager before they fill the
  // map.
  return m_Union.SweepAndUniteIntervals(iSettings, m_LayerRecords, iWork);
}

// Static, so it sees no stock state: all it works on comes through the arguments. The regions and
// boxes are passed as modifiable vectors, and a caller should not count on their contents
// afterwards.
int VELTORSPowderBedStock::fUnionReduction(double iXMin, double iXMax, double iYMin, double iYMax,
                                           std::vector<RegionOwner>& ioRegions, std::vector<VELMathBox2D>& ioBoxes,
                                           RegionOwner& oResult, int iDepth, bool iFlag, const UnionFunction& iUnion) {
  return VELTORSPowderBedLayerUnion::fUnionReduction(iXMin, iXMax, iYMin, iYMax, ioRegions, ioBoxes, oResult, iDepth,
                                                     iFlag, iUnion);
}

VELKIBErrorTypes VELTORSPowderBedStock::BuildBoundaryVertices(double iHeight, VELKIBPolyBoundaryEdgeObserver* ioObserver,
                                                              VELIPolyMesh* ioMesh,
                                                              VELKIBPolyBoundaryEdgeObserver* ioOther,
                                                              const ExistingVertices* iExisting) {
  return VELTORSPowderBedInterfaceMesher::BuildBoundaryVertices(iHeight, ioObserver, ioMesh, ioOther, iExisting);
}

// Const covers the stock only; ioMesh and ioTriangles belong to the caller and are open to change.
VELKIBErrorTypes VELTORSPowderBedStock::BuildWatertightCapPolygon(const VELKIBPolySymmetricDiffOperator& iOperator,
                                                                  VELIPolyMesh* ioMesh,
                                                                  std::vector<std::uint32_t>& ioTriangles) const {
  return VELTORSPowderBedInterfaceMesher::BuildCap(iOperator, ioMesh, ioTriangles);
}

VELKIBErrorTypes VELTORSPowderBedStock::BuildWatertightVerticalFacesBetweenLayers(
    VELKIBPolyBoundaryEdgeObserver* iBelow, VELKIBPolyBoundaryEdgeObserver* iAbove, VELIPolyMesh* ioMesh,
    std::vector<std::uint32_t>& ioTriangles) const {
  return VELTORSPowderBedInterfaceMesher::BuildWalls(iBelow, iAbove, ioMesh, ioTriangles);
}

double VELTORSPowderBedStock::ComputeSmallestLaserRadius() const {
  // Starting from the largest double lets the first laser radius win: radii 0.05 and 0.04 give
  // 0.04. Without a laser tool the start value is returned, so it acts as no limit at all.
  double radius = std::numeric_limits<double>::max();
  // Tool numbers start at 1, so 3 tools are visited as 3, 2, 1. A null scenario counts as 0 tools
  // and the loop does not run.
  for (int tool = m_Scenario ? m_Scenario->GetNbTools() : 0; tool >= 1; --tool) {
    VELTORPBLaserTool* laser = nullptr;
    // The order of the tests matters: the pointer is looked at only after a successful GetTool,
    // and its kind only when it is not null. Other tools are passed over so that their size cannot
    // lower the result.
    if (SUCCEEDED(m_Scenario->GetTool(tool, laser)) && laser && laser->IsLaserTool())
      radius = std::min(radius, laser->GetRadius());
  }
  return radius;
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeWatertight3DMesh(const VELKIBMoveToolSettings& iSettings,
                                                                unsigned int iFirst, unsigned int iLast) {
  // Serves as the initialisation test: ResetToUninitialized clears this pointer, so it is null
  // before the first initialisation and after a failed one. The mesher itself is not given the
  // arithmetic.
  if (!m_ExactArithmetic) return eKIBNullObject;
  // The radius is worked out again for each rebuild, so it follows the tools the scenario holds at
  // that moment.
  return m_Mesher.Rebuild(iSettings, m_LayerRecords, iFirst, iLast, ComputeSmallestLaserRadius(), m_Publisher);
}

VELKIBErrorTypes VELTORSPowderBedStock::ComputeDistanceAnalysis(VELBRENDistanceAnalysis& ioAnalysis) {
  if (!IsInitialized()) {
    VEL_LOG_ERROR("the stock is not initialised");
    // Both sample maps are cleared so that a caller reusing the record cannot read the distances
    // of an earlier analysis as the result of this call.
    ioAnalysis.m_TargetToSimulatedSamples.Reset();
    ioAnalysis.m_SimulatedToTargetSamples.Reset();
    return eKIBNullObject;
  }
  // The mesh pointer is null when the stock is initialised but no rebuild has published a mesh
  // yet, so Run can be reached without one.
  return VELTORSPowderBedDistanceAnalysis(m_Parameters)
      .Run(ioAnalysis, m_LayerRecords, *m_LayerManager, m_Publisher.GetMesh().Get(), m_CurrentLayerID);
}
